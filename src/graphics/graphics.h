#pragma once
// The 2D graphics core's private header: the records every part of the
// graphics core shares (device block, graphic records, drawing state,
// pieces and shared surfaces, the back-end table) and the internal
// functions they call on each other.
#include <cstdint>
#include <utility>

#include "gralt.h"
#include "graphics/graphics_api.h"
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

// A GDI bitmap handle as the transfer functions pass it on.
using BitmapHandle = HBITMAP;

struct MovieData;
struct FontManageData;
struct ScreenVertex;
struct WorldVertex;

// ---------------------------------------------------------------------------
// Graphic records
// ---------------------------------------------------------------------------
constexpr int kMaxGraphs = 3000;
constexpr int kMaxGraphPieces = 64;
constexpr int kGraphHandleKind = 0x10000;

struct GraphData {
  uint8_t BackEnd;      // 0 DirectDraw, 1 Direct3D: the row of every operation
  uint8_t AlphaFlag;
  uint8_t ReverseFlag;
  int32_t Piece[kMaxGraphPieces];  // BmpData indices or texture tiles
  uint8_t PieceCount;
  char FileName[260];  // whole name for reloading; empty when it does not fit
  char LoadDirectory[257];
  uint16_t SrcX, SrcY;
  uint16_t Width, Height;
  ColorInfo ColorFormat;
  int32_t MovieHandle;  // -1 for none
  uint8_t DivSetFlag;
  uint8_t ReloadNeeded;
};

// ---------------------------------------------------------------------------
// Drawing state
// ---------------------------------------------------------------------------
struct GraphDrawState {
  int DrawScreen;           // -4 front, -2 back, or a graph handle
  int TargetInVideoMemory;  // 0x4000 when the draw target lies in video memory
  RECT ScreenArea;          // where pixel (0, 0) of the draw screen lies
  RECT DrawArea;            // clip rectangle, normalised, inside the screen
  int DrawScreenWidth, DrawScreenHeight;
  int DrawMode;
  int BlendMode;
  int BlendParam;
  uint32_t Bright;  // bytes 1..3 red, green, blue; byte 0 stays 0xFF
  int MaskUse;
  int MaskSurfaceInVideoMemory;
  int CreateGraphAlpha;
  int GraphicsDisabled;
  int AreaEmpty;
  uint32_t TransColor;  // 0x00RRGGBB for new graphics
  TransformMatrix View;
  TransformMatrix World;
  TransformMatrix Projection;
};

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
constexpr int kMaxBmpData = 3000;

struct SurfaceManageData {
  int32_t* User;  // count ints, zero-filled
  plat::DdSurface* Surface;
  uint16_t Width, Height;
  uint16_t RefCount;
  uint8_t Kind;  // 0 one piece or texture with sharers, 1 divided texture set
  int Visited;
  int LockPitch;
  void* LockPixels;
  int LockCount;
};

struct BmpData {
  plat::DdSurface* Surface;
  uint16_t XInGraph, YInGraph;
  uint16_t SrcX, SrcY;  // top-left of the piece within the surface
  uint16_t SurfaceWidth, SurfaceHeight;
  uint16_t Width, Height;  // the piece's rectangle
  int32_t Owner;           // graph handle; -1 for a font cache piece
  uint8_t InVideoMemory;
  uint8_t Locked;
  int32_t LockPitch;
  void* LockPixels;
  uint8_t* AlphaBuffer;  // one byte per surface pixel, shared with the parent
  int32_t AlphaPitch;
  uint8_t HasAlpha;
  int32_t SurfaceRecord;
  uint32_t TransColor;  // 0x00RRGGBB
};

struct SurfaceManageTableData {
  SurfaceManageData* Data[kMaxSurfaceManage];
  int Count;
};
struct BmpDataTableData {
  BmpData* Data[kMaxBmpData];
  int UsedLength;
  int Count;
};
extern SurfaceManageTableData SurfaceManageTable;
extern BmpDataTableData BmpDataTable;

// ---------------------------------------------------------------------------
// The DirectDraw device block
// ---------------------------------------------------------------------------
struct MainSurfaceLock {
  uint8_t Locked;
  int Pitch;
  void* Pixels;
};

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

struct DDrawDeviceData {
  plat::DdDevice* Device;
  plat::DdSurface* Primary;
  plat::DdSurface* Back;
  plat::DdSurface* Work1;
  plat::DdSurface* Work2;
  plat::DdClipper* Clipper;
  int CooperativeFlags;
  int DisplayModeChanged;
  int MultiThread;
  const void* DeviceGuid;
  uint8_t Initialized;
  int OverlayFormatIndex;
  uint8_t SavedCaps[380];
  MainSurfaceLock Lock[3];  // primary, back buffer, work surface 1
  // Row 0's drawing target (kept by G_DDraw_SetDrawScreen).
  GraphDrawState* State;
  plat::DdSurface* DrawTarget;
  int D3DTarget;
  // Palette of 8-bit screens.
  plat::DdPalette* Palette;
  uint8_t PaletteEntries[256][4];
  void Reset() { *this = DDrawDeviceData{}; }
};
extern DDrawDeviceData DDrawData;

extern int UseFontCacheFlag;
extern int EndD3DSceneFirstFlag;
extern int MmxFlag;
extern int ScreenLockCount;
extern int CoarseBlendFlag;
extern int32_t BlendMultiplyTable[256][256];

// Screen settings.
struct ScreenSettingData {
  int Width, Height, ColorDepth, RefreshRate;
  plat::DdPixelFormat PixelFormat;
  void Reset() { *this = ScreenSettingData{}; }
};
extern ScreenSettingData ScreenSetting;
extern ColorInfo ScreenColorInfo;
extern int SurfaceTransferMethod;  // 0 BltFast, 1 GDI BitBlt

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
// Drawing back-end table: two rows of 53 slots (row 0 DirectDraw, row 1
// Direct3D), laid out as one flat array of 106 pointers.
// ---------------------------------------------------------------------------
struct GraphBackEndRow {
  int (*InitGraphics)(GraphDrawState* state);                                       // 0
  int (*CreateGraphSurfaces)(GraphData* graph);                                     // 1
  int (*CreateDivGraphSurfaces)(GraphData** list, int count, int xNum, int yNum, int width, int height);  // 2
  int (*CreateDerivedGraph)(GraphData* graph, int srcX, int srcY, int width, int height, GraphData* parent);  // 3
  int (*DeleteGraphSurfaces)(GraphData* graph);                                     // 4
  int (*TransferImageToGraph)(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                              int srcX, int srcY, GraphData* graph, int isBitmap, const GraphImage* image,
                              const GraphImage* alphaImage);                        // 5
  int (*TransferImageToGraphRect)(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                  const RECT* srcRect, int destX, int destY, GraphData* graph, int isBitmap,
                                  const GraphImage* image, const GraphImage* alphaImage);  // 6
  int (*TransferImageToDivGraph)(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                 GraphData** list, int count, int isBitmap, const GraphImage* image,
                                 const GraphImage* alphaImage);                     // 7
  int (*RestoreGraph)(GraphData* graph);                                            // 8
  int (*ReloadLostGraphs)();                                                        // 9
  int (*SetFilterMode)(int drawMode);                                               // 10
  int (*SetBlendMode)(int mode, int param);                                         // 11
  int (*SetDrawBright)(int red, int green, int blue);                               // 12
  int (*SetDrawArea)(const RECT* area);                                             // 13
  int (*DrawGraphData)(int x, int y, GraphData* graph, int transFlag);              // 14
  int (*DrawExtendGraph)(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag);  // 15
  int (*DrawRotaGraph)(int x, int y, double scale, double angle, GraphData* graph, int transFlag,
                       int turnFlag);                                               // 16
  int (*DrawModiGraph)(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphData* graph,
                       int transFlag);                                              // 17
  int (*DrawModiGraphFloat)(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                            GraphData* graph, int transFlag);                       // 18
  int (*DrawChipMap)(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                     GraphData** chips, int transFlag);                             // 19
  int (*DrawTiledGraph)(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                        GraphData* graph, int transFlag);                           // 20
  int (*DrawPrimitive)(const ScreenVertex* vertices, int count, int primitiveType, GraphData* texture,
                       int transFlag);                                              // 21
  int (*DrawIndexedPrimitive)(const ScreenVertex* vertices, int vertexCount, const uint16_t* indices,
                              int indexCount, int primitiveType, GraphData* texture, int transFlag);  // 22
  int (*DrawPrimitive3D)(const WorldVertex* vertices, int count, int primitiveType, GraphData* texture,
                         int transFlag);                                            // 23
  int (*DrawIndexedPrimitive3D)(const WorldVertex* vertices, int vertexCount, const uint16_t* indices,
                                int indexCount, int primitiveType, GraphData* texture, int transFlag);  // 24
  int (*CopyScreenToGraph)(int x1, int y1, int x2, int y2, GraphData* graph, int drawScreenCoords);  // 25
  // Slots 26 and 27 take a GraphData* or a screen value -4, -3, -2 as an int.
  int (*LockGraph)(intptr_t graphOrScreen, int* pitch, void** pixels);             // 26
  int (*UnlockGraph)(intptr_t graphOrScreen);                                       // 27
  int (*SetDrawScreen)(int screen);                                                 // 28
  int (*SetGraphTransColor)(GraphData* graph, int red, int green, int blue);        // 29
  int (*GetGraphColorFormat)(ColorInfo* out, int alphaFlag);                        // 30
  int (*ClearDrawScreen)();                                                         // 31
  int (*DrawFillBox)(int x1, int y1, int x2, int y2, int colour);                   // 32
  int (*DrawLine)(int x1, int y1, int x2, int y2, int colour);                      // 33
  int (*DrawLineBox)(int x1, int y1, int x2, int y2, int colour);                   // 34
  int (*DrawCircle)(int x, int y, int radius, int colour, int fillFlag);            // 35
  int (*DrawOval)(int x, int y, int radiusX, int radiusY, int colour, int fillFlag);  // 36
  int (*DrawTriangle)(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag);  // 37
  int (*DestPixel)(int x, int y, int colour);                                       // 38
  int (*DrawPixel)(const void* points16, int count);                                // 39
  int (*DrawLineSet)(const void* lines24, int count);                               // 40
  int (*DrawString)(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                    int verticalFlag);                                              // 41
  int (*SetMaskScreenUse)(int useFlag);                                             // 42
  int (*BeforeDrawRect)(RECT rect);                                                 // 43
  int (*AfterDrawRect)(RECT rect);                                                  // 44
  int (*SetWorldTransform)(const TransformMatrix* matrix);                          // 45
  int (*SetViewTransform)(const TransformMatrix* matrix);                           // 46
  int (*SetProjectionTransform)(const TransformMatrix* matrix);                     // 47
  int (*SetLight)(int index, const void* light);                                    // 48
  int (*EnableLight)(int index, int enable);                                        // 49
  int (*SetMaterial)(const void* material);                                         // 50
  int (*SetCullMode)(int cullFlag);                                                 // 51
  int (*SetAmbient)(int colour);                                                    // 52
};
constexpr int kBackEndSlots = 53;
static_assert(sizeof(GraphBackEndRow) == kBackEndSlots * sizeof(void*), "53 pointer slots per row");
extern const GraphBackEndRow GraphBackEndTable[2];

// Row picking (the rules of the table).
const GraphBackEndRow& BackEndOf(const GraphData* graph);
// Untextured primitives and shape slots.
const GraphBackEndRow& BackEndForShapes();
// Pixel sets, line sets and strings.
const GraphBackEndRow& BackEndForSets();

// The walk over a chip map both rows' DrawChipMap slots share: cells of the
// first chip's size, row by row, each cell drawn by draw(x, y, chip). Entries
// outside the list (or naming a graphic that is gone) are left empty rather
// than read past the list.
template <class DrawChip>
void ForEachChip(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                 GraphData* const* chips, DrawChip&& draw) {
  const int cw = chips[0]->Width, ch = chips[0]->Height;
  int64_t at = 0;
  for (int row = 0; row < cellsY; ++row) {
    for (int cell = 0; cell < cellsX; ++cell) {
      const int value = map[at++];
      if (value < 0 || value >= chipCount || !chips[value]) continue;
      draw(x + cell * cw, y + row * ch, chips[value]);
    }
    at += mapPitch - cellsX;
  }
}

// The arguments both rows' DrawTiledGraph slots normalise alike: a scale of
// 0 or less becomes tiny and the corners are ordered; false when the graphic
// has no size (nothing is drawn).
inline bool NormaliseTiling(int* x1, int* y1, int* x2, int* y2, double* scale, const GraphData* graph) {
  if (*scale <= 0) *scale = 0.0001;
  if (*x1 > *x2) std::swap(*x1, *x2);
  if (*y1 > *y2) std::swap(*y1, *y2);
  return graph->Width != 0 && graph->Height != 0;
}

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
plat::DdSurface* GetBackSurface();
plat::DdSurface* GetDrawTargetSurface();
const plat::DdPixelFormat* GetScreenPixelFormat();
const plat::DdPixelFormat* GetOverlayPixelFormat();
void* GetDirectDrawCaps(void* out380);
const ColorInfo* GetScreenColorInfo();

// Palette and pixel formats.
int CreateDefaultPalette();
int SetPaletteOnAttachedCallback(plat::DdSurface* surface, void* context);
int ColorInfoFromPixelFormat(const plat::DdPixelFormat* format, ColorInfo* out);
extern const uint8_t DefaultPalette[256][3];

// Shared surfaces and pieces.
int AddSurfaceManageData(int count, int kind, int width, int height);
int DeleteSurfaceManageData(int index);
int AddSurfaceManageRef(int index);
int ReleaseSurfaceManageRef(int index);
SurfaceManageData* GetSurfaceManageData(int index);
int ResetSurfaceManageVisitFlags();
int LockSurfaceManageData(int index, int* outPitch, void** outPixels);
int UnlockSurfaceManageData(int index);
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

// Image-to-surface conversion.
int ConvertImageToSurface(void* destBits, int destPitch, const ColorInfo* destFormat, const void* srcBits,
                          int srcPitch, const ColorInfo* srcFormat, const void* alphaBits, int alphaPitch,
                          const ColorInfo* alphaFormat, int destX, int destY, const RECT* srcRect, int mirrorFlag,
                          int keyFlag, int keyColour, int ditherMode, int alphaOnly);
int ConvertBitmapToSurface(void* destBits, int destPitch, ColorInfo destFormat, int destX, int destY,
                           const void* srcBits, const void* alphaBits, int srcPitch, ColorInfo srcFormat,
                           RECT srcRect);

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
GraphDrawState* GetDrawStateData();
GraphData* GetGraphData(int handle);
int GetGraphHandleFromData(const GraphData* graph);

// ---------------------------------------------------------------------------
// Provided by the graphics manager, presentation and mask screen
// ---------------------------------------------------------------------------
int InitGraphicsManager();
int TermGraphicsManager();
int AddGraphData(int width, int height, int use3D, int divSetFlag, GraphData** out, int alphaFlag);
int RestoreAllGraphs();
int CopyBackToFront();
int TransferSurfaceRect(plat::DdSurface* destination, plat::DdSurface* source, int x, int y,
                        const RECT* sourceRect);
int PrepareMaskedDraw(const RECT* rect, plat::DdSurface* target);
int ApplyMaskedDraw(const RECT* rect, plat::DdSurface* target);
int RestoreGraphFromFiles();

