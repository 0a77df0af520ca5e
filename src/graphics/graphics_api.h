#pragma once
// What the core calls of the 2D graphics subsystem beyond the public API
// (include/gralt.h): the DirectDraw device's start and end, the steps the
// main window procedure runs when the display changes or the surfaces are
// lost, the movies' release and pause around those, the removal of the
// work graphics of the text-input fields, and the screen console's check of
// its font slot. The drawing back ends that fill the rows of the back-end
// table (raster/, d3d/) share the subsystem's records through
// graphics/graphics_backend.h.
#include "gralt.h"

namespace plat {
struct DdDevice;
struct DdSurface;
}
struct FontManageData;

// ---- device -----------------------------------------------------------------
int InitDirectDraw();
int TermDirectDraw();
int ChangeScreenMode(int width, int height, int depth, int force, int refreshRate);
// Whether a lock the program holds (a screen, or a graphic of either row)
// keeps the screen mode from being set up again: the calls that rebuild the
// screen on purpose (screen mode, refresh rate, 3D surfaces, window mode)
// ask it first and answer -1 instead.
bool IsScreenModeHeldByLock();
plat::DdDevice* GetDirectDraw();
plat::DdSurface* GetPrimarySurface();

// ---- display change and lost surfaces -----------------------------------------
int ReleaseMainSurfaces();
int CreateMainSurfaces();
// Around a rebuild of the device: the front's and the back buffer's
// pictures are kept before the surfaces go, the new ones take them back
// (CreateMainSurfaces), and the front then shows its picture again; a
// screen that kept none is cleared and shown cleared, as a new one.
int KeepScreenPictures();
int ShowScreenAfterRebuild();
int ReleaseDirectDraw();
int RecreateDirectDraw();
int RecreatePalette();
int ReleaseMaskScreen();
int RestoreMaskScreen();
int GetMaskScreenUseFlag();
int SetScreenAreaRect(const RECT* area);
int G_DDraw_SetDrawScreen(int screen);
int ResetGraphicsAfterDeviceLoss();
// Waits until the program is active again and restores the graphics.
void WaitActiveAndRestore();

// ---- movies -------------------------------------------------------------------
int ReleaseAllMovies();
int ReopenAllMovies();
int PauseAllMovies();
int ResumeAllMovies();

// ---- graphics -------------------------------------------------------------------
int DeleteGraphData(int handle, int logFlag);

// ---- fonts -------------------------------------------------------------------
// What the screen console checks of its font slot: the record there (null for
// a free slot or a handle out of range; compared, never read) and what it was
// made with, so a reset keeps the console's font while the slot still holds it.
struct FontSlotInfo {
  const FontManageData* Record;
  const char* FaceName;  // empty for the default face
  int Size, Thickness, FontType;
};
FontSlotInfo GetFontSlotInfo(int fontHandle);
