#pragma once
// Row 0's drawing entries (the DirectDraw side of the back-end table), the
// records they hand to the rasterisers, and the movie hooks of the image
// front ends.
#include <cstdint>

#include "graphics/graphics.h"

// One corner handed to the triangle rasteriser: draw-screen position and
// texel position.
struct TriangleVertex {
  int x;
  int y;
  int u;
  int v;
};

// The 16-byte points of the pixel set (the fourth int is not read here).
struct PixelPoint {
  int x;
  int y;
  int colour;
  int extra;
};
static_assert(sizeof(PixelPoint) == 16);

// The 24-byte lines of the line set (alpha is not read here).
struct LineSegment {
  int x1;
  int y1;
  int x2;
  int y2;
  int colour;
  int alpha;
};
static_assert(sizeof(LineSegment) == 24);

// The plain and stretched software blits (called by name).
int G_DDraw_DrawGraph(int x, int y, int bmpIndex, int transFlag);
int G_DDraw_DrawExtendGraph(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag);

// Row 0 drawing slots.
int G_DDraw_DrawGraphData(int x, int y, GraphData* graph, int transFlag);
int G_DDraw_DrawRotaGraph(int x, int y, double scale, double angle, GraphData* graph, int transFlag, int turnFlag);
int G_DDraw_DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphData* graph,
                          int transFlag);
int G_DDraw_DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               GraphData* graph, int transFlag);
int G_DDraw_DrawChipMap(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                        GraphData** chips, int transFlag);
int G_DDraw_DrawTiledGraph(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                           GraphData* graph, int transFlag);
int G_DDraw_DrawPrimitive(const ScreenVertex* vertices, int count, int primitiveType, GraphData* texture,
                          int transFlag);
int G_DDraw_DrawPixel(const void* points16, int count);
int G_DDraw_DrawLineSet(const void* lines24, int count);

// The triangle scan converter: draws into memory the caller has locked.
int G_DDraw_RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                              int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                              int readPitch, int colour);

// Movie hooks of the image front ends: refresh a movie graphic's frame, move
// and show a hardware overlay, and the surface kind of a movie (1 overlay;
// -1 when there is no such movie).
int UpdateMovieFrame(int graphHandle);
int UpdateMovieOverlay(int x, int y, int scale, int movieHandle, int show);
int GetMovieSurfaceKind(int movieHandle);
