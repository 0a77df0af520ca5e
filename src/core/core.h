#pragma once
// The library core's internal functions: start-up steps, the main window and
// its procedure, the system report, and the steps of other subsystems that
// start-up, shut-down and the window procedure call.
#include <cstdint>

#include "gralt.h"

namespace plat {
struct DdDevice;
struct DdSurface;
}

// ---- core ----------------------------------------------------------------------
int InitCom();
int TermCom();
int CreateMainWindow();
int DestroyMainWindow();
int OnWindowMoved(intptr_t lParam);
// Paints `InactiveBitmap` into a context over the front surface (plat::Dc).
int PaintInactiveBitmap(void* deviceContext);
intptr_t MainWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int ReportSystem();
// The window-mode switch shared by ChangeWindowMode and the deferred switch
// of message servicing; returns the screen-mode change's result.
int SwitchWindowMode(int windowMode);

// The class name of the main window (also its default caption).
inline constexpr const char* kMainWindowClass = "Gralt";
// The library's own version code (2.12d).
inline constexpr int kLibraryVersion = 0x212D;

// ---- other subsystems ----------------------------------------------------------
// Input (typed characters, the key flags, devices).
int InitInputDevices();
int TermInputDevices();
int SetF10Flag();
int ClearF10Flag();
int SetF12Flag();
int ClearF12Flag();
int GetPadInputBits(int type);
int GetFirstPressedKey();
int InitCharBuffer();
int PushInputChar(unsigned char code);
// The IME of text input: whether it is in use, and the window procedure's
// handling of its messages while it is.
int GetImeUse();
int OnImeMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int InitScreenConsole();

// 2D device, screen, drawing state, masks, movies.
int PrepareDirectDrawInit();
int InitDirectDraw();
int TermDirectDraw();
int ChangeScreenMode(int width, int height, int depth, int force, int refreshRate);
int SetVSyncWaitFlag(int flag);
int GetScreenSize(int* width, int* height);
int GetScreenState(int* width, int* height, int* bits);
int SetDrawArea(int x1, int y1, int x2, int y2);
int GetDrawScreen();
int SetRestoreGraphCallback(int (*callback)());
int GetGdiPresentMode();
int GetDisplayModeChanged();
plat::DdDevice* GetDirectDraw();
plat::DdSurface* GetPrimarySurface();
int GetMaskScreenUseFlag();
int SetMaskScreenUse(int flag);
int SetScreenAreaRect(const RECT* area);
int ReleaseMaskScreen();
int RestoreMaskScreen();
int ReleaseMainSurfaces();
int ReleaseDirectDraw();
int RecreateDirectDraw();
int CreateMainSurfaces();
int RecreatePalette();
int G_DDraw_SetDrawScreen(int screen);
int ClearDrawScreen();
int FlipScreen();
int ResetGraphicsAfterDeviceLoss();
int ReleaseAllMovies();
int ReopenAllMovies();
int PauseAllMovies();
int ResumeAllMovies();

// Sound and music.
int InitSoundDevice();
int TermSoundDevice();
int RefillAllStreamSounds();
int StopMidi();
int StopMusicFileAtExit();
int OnMidiNotify();
int HandleMusicFileEvent();
int PauseMusicFile();
int ResumeMusicFile();

// Direct3D and the network have headers of their own.
#include "d3d/d3d.h"
#include "net/net.h"
