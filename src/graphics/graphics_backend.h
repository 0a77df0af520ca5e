#pragma once
// What a drawing back end may use of the 2D graphics core: the row type of
// the back-end table, the records a row's entries are handed or read (graphic
// records, drawing state, pieces and shared surfaces, the DirectDraw device
// block, the screen's format) and the few calls they make back into the
// core. The back ends are the software rasterisers (src/raster/) and the
// Direct3D row (src/d3d/); everything else of graphics stays in its private
// headers, which include this one.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "gralt.h"
#include "platform/ddraw.h"

// A GDI bitmap handle as the transfer functions pass it on.
using BitmapHandle = HBITMAP;

// ---------------------------------------------------------------------------
// Graphic records
// ---------------------------------------------------------------------------
constexpr int kMaxGraphPieces = 64;

struct GraphData {
  uint8_t BackEnd;      // 0 DirectDraw, 1 Direct3D: the row of every operation
  uint8_t AlphaFlag;
  uint8_t ReverseFlag;
  int32_t Piece[kMaxGraphPieces];  // BmpData indices or texture tiles
  uint8_t PieceCount;
  char FileName[260];  // whole name for reloading; empty when it does not fit
  char LoadDirectory[257];
  // Where the pixels lie in the source image: a cell of a divided set may lie
  // past 65,535 in it, so the place takes an int.
  int32_t SrcX, SrcY;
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
// Pieces and shared surfaces
// ---------------------------------------------------------------------------
constexpr int kMaxBmpData = 3000;

struct KeptSurfacePixels;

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
  KeptSurfacePixels* Kept;  // the pixels held while a rebuild has no surface here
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
  plat::DdSurface* LockSurface;  // the surface locked, held until the unlock
  uint8_t* AlphaBuffer;  // one byte per surface pixel, shared with the parent
  int32_t AlphaPitch;
  uint8_t HasAlpha;
  int32_t SurfaceRecord;
  uint32_t TransColor;  // 0x00RRGGBB
};

struct BmpDataTableData {
  BmpData* Data[kMaxBmpData];
  int UsedLength;
  int Count;
};
extern BmpDataTableData BmpDataTable;

// ---------------------------------------------------------------------------
// The DirectDraw device block and the screen
// ---------------------------------------------------------------------------
struct MainSurfaceLock {
  uint8_t Locked;
  int Pitch;
  void* Pixels;
  plat::DdSurface* Surface;  // the surface locked
  plat::DdSurface* Held;     // what keeps its memory until the unlock: itself, or its flip chain's primary
};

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

extern int EndD3DSceneFirstFlag;
extern int MmxFlag;
extern int CoarseBlendFlag;
extern ColorInfo ScreenColorInfo;
extern int SurfaceTransferMethod;  // 0 BltFast, 1 GDI BitBlt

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

// The walk over a chip map both rows' DrawChipMap slots share: cells of the
// first chip's size, row by row, each cell drawn by draw(x, y, chip). Entries
// outside the list (or naming a graphic that is gone) are left empty rather
// than read past the list.
template <class DrawChip>
void ForEachChip(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                 GraphData* const* chips, DrawChip&& draw) {
  const int64_t cw = chips[0]->Width, ch = chips[0]->Height;
  int64_t at = 0;
  for (int row = 0; row < cellsY; ++row) {
    // A cell past the int range lies wholly off every screen.
    const int64_t cellY = y + row * ch;
    if (cellY > INT_MAX) break;
    for (int cell = 0; cell < cellsX; ++cell) {
      const int value = map[at++];
      const int64_t cellX = x + cell * cw;
      if (value < 0 || value >= chipCount || !chips[value] || cellX > INT_MAX) continue;
      draw(int(cellX), int(cellY), chips[value]);
    }
    at += mapPitch - cellsX;
  }
}

// How both rows' DrawTiledGraph slots lay out a tiling: the corners are
// ordered, and the result is the odd number of tiles along each side of the
// grid centred on the rectangle; 0 when there is nothing to draw (a graphic
// or a rectangle without pixels); -1 for a scale that is not above 0 or is
// not finite, or that makes a tile less than a pixel on its shorter side:
// the tiles that reach one pixel would then grow without bound.
inline int64_t NormaliseTiling(int* x1, int* y1, int* x2, int* y2, double scale, const GraphData* graph) {
  if (!(scale > 0) || !std::isfinite(scale)) return -1;
  if (*x1 > *x2) std::swap(*x1, *x2);
  if (*y1 > *y2) std::swap(*y1, *y2);
  const double w = double(*x2) - *x1, h = double(*y2) - *y1;
  if (graph->Width == 0 || graph->Height == 0 || w == 0 || h == 0) return 0;
  const double side = std::min(graph->Width, graph->Height) * scale;
  if (side < 1) return -1;
  // At most the rectangle's diagonal in pixels, plus 3.
  const int64_t n = int64_t(std::sqrt(w * w + h * h) / side + 2);
  return n % 2 == 0 ? n + 1 : n;
}

// One tile of a tiling as its row lays it: (x, y) is where the row's
// arithmetic puts the tile's first corner, and the box holds the four
// corners as they are handed to the quad draw.
struct TileSpot {
  double x, y;
  double left, top, right, bottom;
};
// Where tile (row, col) of a row's grid lies. Along a row and down a
// column each coordinate of the spot must move one way only (sums of one
// step do, rounded or not), so that a block of tiles lies within the boxes
// of its four corner tiles.
using TileSpotOf = TileSpot (*)(const void* grid, int64_t row, int64_t col);
// Columns first to last of one row of a grid.
struct TileRun {
  int64_t row, first, last;
};
// The tiles of an n x n grid that can reach the clip rectangle (the
// tiling's rectangle cut to the draw area), row by row in the order the
// grid is drawn, so that a tiling costs what it shows, not what it lays.
// With runningSums, a row's spots follow from its spot in the column
// before (as single-precision running sums do), so rows that meet in a
// column lay the same tiles from there on and the first of them stands
// for all.
std::vector<TileRun> VisibleTileRuns(int64_t n, const RECT& clip, TileSpotOf spotOf, const void* grid,
                                     bool runningSums);
// x after count additions of step, each rounded to float as x += step
// rounds it, in time that grows with the binades crossed, not with count.
float RunningSum(float x, float step, int64_t count);
// The tiles VisibleTileRuns has handed to the rows, for tests that count
// them across a call; nothing clears it.
struct TileGridRecord {
  int64_t TilesHandedOver = 0;
};
extern TileGridRecord TileGrid;

// Row 0 entries of graphics' own that the rasterisers and the Direct3D row
// hand draws on to.
int G_DDraw_DrawGraphData(int x, int y, GraphData* graph, int transFlag);
int G_DDraw_DrawPixel(const void* points16, int count);
// G_DDraw_DrawLineSet reads the line set's LineSegment records (alpha is not read here).
int G_DDraw_DrawLineSet(const void* lines24, int count);
int G_DDraw_DrawString(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                       int verticalFlag);

// ---------------------------------------------------------------------------
// Calls of the back ends into the core
// ---------------------------------------------------------------------------
// The drawing state, graphic records and handles.
GraphDrawState* GetDrawStateData();
GraphData* GetGraphData(int handle);
int GetGraphHandleFromData(const GraphData* graph);
// Whether row 1 started with the manager (its entries may be called at all).
int GetD3DUsableFlag();
// Whether new graphics and untextured primitives go to row 1: Direct3D
// started, nothing keeps them on DirectDraw, and the screen has 3D surfaces.
bool Row1TakesNewDrawing();

// Surfaces and the screen's format.
plat::DdSurface* GetBackSurface();
plat::DdSurface* GetDrawTargetSurface();
plat::DdSurface* GetMaskSurface();
const ColorInfo* GetScreenColorInfo();
int ColorInfoFromPixelFormat(const plat::DdPixelFormat* format, ColorInfo* out);
int TransferSurfaceRect(plat::DdSurface* destination, plat::DdSurface* source, int x, int y,
                        const RECT* sourceRect);

// Shared surfaces (the Direct3D row's texture sets).
int AddSurfaceManageData(int count, int kind, int width, int height);
int DeleteSurfaceManageData(int index);
int AddSurfaceManageRef(int index);
int ReleaseSurfaceManageRef(int index);
SurfaceManageData* GetSurfaceManageData(int index);
int ResetSurfaceManageVisitFlags();
int LockSurfaceManageData(int index, int* outPitch, void** outPixels);
int UnlockSurfaceManageData(int index);
// Around a rebuild of the device: the pixels of a shared surface are kept
// before its surface is released and put back into the surface made in its
// place, so that a switch away from full screen, which loses nothing here,
// costs no graphic its pixels (graphics made from memory cannot be reloaded).
// A surface that reports itself lost keeps nothing; its graphics come back
// through the restore callback. PutBack answers whether pixels were put back:
// not when none were kept or the new surface differs in size or format.
void KeepSurfacePixels(int index, plat::DdSurface* surface);
bool PutBackSurfacePixels(int index, plat::DdSurface* surface);
// A system-memory surface (`caps` adds the kind: plain or texture) of
// `source`'s size, pixel format and colour key, holding `block` of it at the
// same place, or all of it for null: what a draw reads when it writes the
// surface it reads. Null when it cannot be made.
plat::DdSurface* CopySurfaceAside(plat::DdSurface* source, uint32_t caps, const RECT* block);

// Strings through a font's cache: whether the font keeps its cache in a
// texture (a bad handle ends the program, as every font query does), and
// the drawing itself.
int GetFontTextureCacheFlagToHandle(int fontHandle);
// Measures (drawFlag 0) or draws (1) a string through the cache; the
// advance along the string's direction.
int FontCacheStringDrawToHandle(int drawFlag, int x, int y, const char* string, int colour,
                                plat::DdSurface* destSurface, uint8_t* alphaBuffer, int alphaPitch,
                                const RECT* clipRect, int destBits, int transFlag, int fontHandle, int edgeColour,
                                int length, int verticalFlag, int* outSize);

// What the Direct3D row reads of a movie: its last picture in the sample
// surface, where it lies there, and its format (named as in the movie record).
struct MovieData;
struct MovieFrame {
  plat::DdSurface* SampleSurface;
  RECT SampleRect;
  ColorInfo FrameFormat;
};
MovieFrame GetMovieFrame(const MovieData* movie);

// Image-to-surface conversion.
int ConvertImageToSurface(void* destBits, int destPitch, const ColorInfo* destFormat, const void* srcBits,
                          int srcPitch, const ColorInfo* srcFormat, const void* alphaBits, int alphaPitch,
                          const ColorInfo* alphaFormat, int destX, int destY, const RECT* srcRect, int mirrorFlag,
                          int keyFlag, int keyColour, int ditherMode, int alphaOnly);
int ConvertBitmapToSurface(void* destBits, int destPitch, ColorInfo destFormat, int destX, int destY,
                           const void* srcBits, const void* alphaBits, int srcPitch, ColorInfo srcFormat,
                           RECT srcRect);
