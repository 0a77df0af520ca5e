#pragma once
// What the rotated drawing, the quadrilaterals and the triangle primitive
// share around their pixel loops: the graphic's piece, the work copies and
// locks of an image draw, and the triangle rasteriser with its clip area.
#include <cstdint>

#include "graphics/graphics_backend.h"
#include "raster/draw_frame.h"
#include "raster/polygon/poly_kernels.h"
#include "raster/raster_api.h"

namespace poly {

using raster::BeginSoftwareDraw;
using raster::DrawState;
using raster::InsideWorkSurface;
using raster::ScreenKeyOf;
using raster::WritableArea;

// The graphic's first piece, or null.
BmpData* FirstPiece(const GraphData* graph);

// The work copies and locks of an image draw into box (in draw-screen
// coordinates, origin ox, oy): the destination box goes to work surface 1
// at the same place when copyDest holds and it fits, and the piece is read
// as PlaceSource places it, a video-memory piece from work surface 2 where
// it fits the screen (returned true: its texels then start at (0, 0)).
bool CopyAndLockForImage(raster::DrawFrame* f, plat::DdSurface* dest, const RECT& box, int ox, int oy,
                         bool copyDest, const BmpData& piece, const char* const texts[3]);

// Triangle rasteriser with an explicit clip area (the public entry clips to
// the state's draw area).
int RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                      int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                      int readPitch, uint32_t colour, const RECT& area);

}  // namespace poly
