#pragma once
// The 2D graphics core's private header: the records only the graphics core
// shares (the manager block, masks, the device's own tables and settings)
// and the internal functions its parts call on each other. The records the
// drawing back ends read too (graphic records, drawing state, pieces, the
// device block, the back-end table) are in graphics/graphics_backend.h.
#include <cstdint>
#include <utility>

#include "gralt.h"
#include "graphics/graphics_api.h"
#include "graphics/graphics_backend.h"
#include "d3d/d3d.h"
#include "platform/ddraw.h"

// One pixel of a little-endian surface row of 8, 16, 24 or 32 bits; other
// depths read as 0 and write nothing.
inline uint32_t ReadPixel(const uint8_t* p, int bits) {
  switch (bits) {
    case 8:
      return p[0];
    case 16:
      return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 24:
      return static_cast<uint32_t>(p[0] | (p[1] << 8)) | (static_cast<uint32_t>(p[2]) << 16);
    case 32:
      return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
    default:
      return 0;
  }
}

inline void WritePixel(uint8_t* p, int bits, uint32_t v) {
  switch (bits) {
    case 8:
      p[0] = static_cast<uint8_t>(v);
      break;
    case 16:
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
      break;
    case 24:
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16);
      break;
    case 32:
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16),
      p[3] = static_cast<uint8_t>(v >> 24);
      break;
    default:
      break;
  }
}

struct MovieData;
struct FontManageData;

// ---------------------------------------------------------------------------
// Graphic records
// ---------------------------------------------------------------------------
constexpr int kMaxGraphs = 3000;
constexpr int kGraphHandleKind = 0x10000;

// ---------------------------------------------------------------------------
// Mask records (the mask screen's table in the manager block)
// ---------------------------------------------------------------------------
constexpr int kMaxMasks = 512;
struct MaskData {
  uint8_t* Pixels;
  int Pitch;
  int Width;
  int Height;
  int Used;
};

// ---------------------------------------------------------------------------
// The graphics manager's state block: zeroed at every manager start except
// the restore callback.
// ---------------------------------------------------------------------------
constexpr int kMaxFonts = 20;
struct GraphManageData {
  int Running;
  GraphData* Graph[kMaxGraphs];
  int GraphCount;
  int HighWater;  // one past the highest index in use
  int KeepOff3D;  // keep new graphics and primitives on DirectDraw
  int D3DUsable;
  GraphDrawState DrawState;
  FontManageData* Font[kMaxFonts];
  int DefaultFontHandle;
  // Mask screen.
  plat::DdSurface* MaskSurface;
  uint8_t* MaskBuffer;
  int MaskBufferPitch;
  int MaskScreenCreated;
  uint32_t MaskColorKey;
  MaskData Mask[kMaxMasks];
  int (*RestoreCallback)();
  int DibUse24Bit;       // stored by SetDibUse16BitFlag (flag != 1)
  int TopLeftTransColor;
  int FontCacheFlag;
};
extern GraphManageData GraphManage;

// ---------------------------------------------------------------------------
// Pieces and shared surfaces
// ---------------------------------------------------------------------------
constexpr int kMaxSurfaceManage = 12000;

struct SurfaceManageTableData {
  SurfaceManageData* Data[kMaxSurfaceManage];
  int Count;
};
extern SurfaceManageTableData SurfaceManageTable;

// A surface's rows copied out (null when it reports itself lost or the
// memory is not there), written into another surface of the same size and
// format (false when it differs), and freed (null is fine).
KeptSurfacePixels* CopySurfaceRows(plat::DdSurface* surface);
bool WriteSurfaceRows(const KeptSurfacePixels* kept, plat::DdSurface* surface);
void FreeSurfaceRows(KeptSurfacePixels* kept);

// ---------------------------------------------------------------------------
// The DirectDraw device's own tables and settings
// ---------------------------------------------------------------------------
struct DirectDrawDeviceInfo {
  const void* Guid;
  char DriverName[512];
  char Description[512];
  uint32_t TotalVideoMemory;
  int Has3D;
  int Used;
};

struct OverlayFormatEntry {
  plat::DdPixelFormat Format;
  const char* Name;
};
extern const OverlayFormatEntry OverlayFormatTable[5];

extern int UseFontCacheFlag;
extern int ScreenLockCount;
extern int32_t BlendMultiplyTable[256][256];

// Screen settings.
struct ScreenSettingData {
  int Width, Height, ColorDepth, RefreshRate;
  plat::DdPixelFormat PixelFormat;
  void Reset() { *this = ScreenSettingData{}; }
};
extern ScreenSettingData ScreenSetting;

// Device switches.
struct DeviceSwitchData {
  int VSyncWait;
  int GraphSystemMemory;
  int No3D;
  int No3DSurfaces;
  int GdiPresentMode;
  void Reset() { *this = DeviceSwitchData{}; }
};
extern DeviceSwitchData DeviceSwitch;

// ---------------------------------------------------------------------------
// The back-end table (its row type and the table: graphics_backend.h)
// ---------------------------------------------------------------------------
// Row picking (the rules of the table).
const GraphBackEndRow& BackEndOf(const GraphData* graph);
// Untextured primitives and shape slots.
const GraphBackEndRow& BackEndForShapes();
// Pixel sets, line sets and strings.
const GraphBackEndRow& BackEndForSets();

// ---------------------------------------------------------------------------
// Device, screen mode, settings (this module)
// ---------------------------------------------------------------------------
int CreateDirectDrawObject(plat::DdDevice** out);
int EnumDirectDrawDeviceCallback(const void* guid, const char* description, const char* driverName,
                                 DirectDrawDeviceInfo* records, void* monitor);
int CreateClipperForWindow(plat::DdDevice* device, plat::DdClipper** out, void* window);
int CreateOffscreenSurface(plat::DdDevice* device, plat::DdSurface** out, unsigned char* outInVideoMemory,
                           int systemMemoryOnly, int width, int height);
int SetCooperativeLevelAndDisplayMode(plat::DdDevice* device, int desktopWidth, int desktopHeight, int width,
                                      int height, int depth, int* outDepth, int* outCooperativeFlags,
                                      int windowMode, int* displayModeChanged, void* window);
int ApplyScreenModeSettings();
int RestoreDisplayModeIfExclusive();
int RestoreLostMainSurfaces();
const plat::DdPixelFormat* GetScreenPixelFormat();
const plat::DdPixelFormat* GetOverlayPixelFormat();
void* GetDirectDrawCaps(void* out380);

// Palette and pixel formats.
int CreateDefaultPalette();
int SetPaletteOnAttachedCallback(plat::DdSurface* surface, void* context);
extern const uint8_t DefaultPalette[256][3];

// Shared surfaces and pieces.
int AddBmpData(int width, int height, int xInGraph, int yInGraph, int owner, int pieceFlag, const BmpData* parent,
               int sourceX, int sourceY, int alphaFlag);
int InitBmpData(int width, int height, int xInGraph, int yInGraph, int owner, unsigned transparentColour,
                int depth, int alphaFlag, BmpData* record, plat::DdDevice* device, int pieceFlag,
                const BmpData* parent, int sourceX, int sourceY);
int DeleteBmpData(int index);
int DeleteAllBmpData();
int TransferImageToBmpData(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                           const RECT* sourceRect, int x, int y, int index, int isBitmap, const GraphImage* image,
                           const GraphImage* alphaImage);
int TransferBitmapToBmpData(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                            int sourceX, int sourceY, int index);
int TransferGraphImageToBmpData(const GraphImage* image, const GraphImage* alphaImage, int sourceX, int sourceY,
                                int index);
int TransferImageToBmpDataPiece(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                int sourceX, int sourceY, int index, int isBitmap, const GraphImage* image,
                                const GraphImage* alphaImage);
int CopyChannelToBytes(unsigned char* destination, int ignored, const unsigned char* source, int sourcePitch,
                       int width, int rows);
int LockBmpSurface(int target, int* outPitch, void** outPixels);
int UnlockBmpSurface(int target);
// The main surfaces are made anew (a loss of the display): locks of the
// screens the program still holds stay locked, and the lock count is the
// number of locks held. At the device's end those locks are let go.
void RecountLocksAfterRebuild();
void LetGoOfScreenLocks();
// Every screen and piece lock the program still holds, unlocked: the
// library's end, which frees what they show.
void UnlockEverySurface();

// Row 0 entries of this module (surfaces, screens, state no-ops).
int G_DDraw_InitGraphics(GraphDrawState* state);
int G_DDraw_CreateGraphSurfaces(GraphData* graph);
int G_DDraw_CreateDivGraphSurfaces(GraphData** list, int count, int xNum, int yNum, int width, int height);
int G_DDraw_CreateDerivedGraph(GraphData* graph, int srcX, int srcY, int width, int height, GraphData* parent);
int G_DDraw_DeleteGraphSurfaces(GraphData* graph);
int G_DDraw_TransferImageToGraph(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                 int srcX, int srcY, GraphData* graph, int isBitmap, const GraphImage* image,
                                 const GraphImage* alphaImage);
int G_DDraw_TransferImageToGraphRect(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                     const RECT* srcRect, int destX, int destY, GraphData* graph, int isBitmap,
                                     const GraphImage* image, const GraphImage* alphaImage);
int G_DDraw_TransferImageToDivGraph(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                    GraphData** list, int count, int isBitmap, const GraphImage* image,
                                    const GraphImage* alphaImage);
int G_DDraw_RestoreGraph(GraphData* graph);
int G_DDraw_ReloadLostGraphs();
int G_DDraw_CopyScreenToGraph(int x1, int y1, int x2, int y2, GraphData* graph, int drawScreenCoords);
int G_DDraw_LockGraph(intptr_t graphOrScreen, int* pitch, void** pixels);
int G_DDraw_UnlockGraph(intptr_t graphOrScreen);
int G_DDraw_SetGraphTransColor(GraphData* graph, int red, int green, int blue);
int G_DDraw_GetGraphColorFormat(ColorInfo* out, int alphaFlag);
int G_DDraw_ClearDrawScreen();
int G_DDraw_BeforeDrawRect(RECT rect);
int G_DDraw_AfterDrawRect(RECT rect);
int G_DDraw_TransferMovieFrame(MovieData* movie, GraphData* graph);

// Drawing state (internal part).
int SetGraphicsDisabled(int flag);

// ---------------------------------------------------------------------------
// Provided by the graphics manager, presentation and mask screen
// ---------------------------------------------------------------------------
int InitGraphicsManager();
int TermGraphicsManager();
int AddGraphData(int width, int height, int use3D, int divSetFlag, GraphData** out, int alphaFlag);
int RestoreAllGraphs();
int CopyBackToFront();
int PrepareMaskedDraw(const RECT* rect, plat::DdSurface* target);
int ApplyMaskedDraw(const RECT* rect, plat::DdSurface* target);
// Every pixel a draw handed this rectangle may touch: the mask steps and the
// white boxes of subtraction on Direct3D cover it.
RECT TouchedRect(RECT r);
int RestoreGraphFromFiles();

