#pragma once
// Row 0's drawing entries that only graphics calls (the DirectDraw side of
// the back-end table; the rasterisers' own entries are in raster/raster_api.h,
// those the other back ends call too in graphics/graphics_backend.h) and the
// movie hooks of the image front ends.
#include <cstdint>

#include "graphics/graphics.h"
#include "raster/raster_api.h"

// Row 0 drawing slots of graphics' own.
int G_DDraw_DrawChipMap(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                        GraphData** chips, int transFlag);
int G_DDraw_DrawTiledGraph(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                           GraphData* graph, int transFlag);
int G_DDraw_DrawPrimitive(const ScreenVertex* vertices, int count, int primitiveType, GraphData* texture,
                          int transFlag);

// Movie hooks of the image front ends: refresh a movie graphic's frame, move
// and show a hardware overlay, and the surface kind of a movie (1 overlay;
// -1 when there is no such movie).
int UpdateMovieFrame(int graphHandle);
int UpdateMovieOverlay(int x, int y, int scale, int movieHandle, int show);
int GetMovieSurfaceKind(int movieHandle);
