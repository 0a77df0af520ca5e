#pragma once
// What the rotated drawing, the quadrilaterals and the triangle primitive
// share around their pixel loops: the drawing state, the destination, the
// writable area, the work copies and the locks with their fatal texts.
#include <cstdint>

#include "graphics/graphics.h"
#include "graphics/ddraw_drawing.h"
#include "raster/polygon/poly_kernels.h"

namespace poly {

// The drawing state handed to row 0 when it started.
GraphDrawState& DrawState();

// The mask surface while masking is on and one exists, else the draw
// target. *readsVideo: reading it would read video memory.
plat::DdSurface* ChooseDestination(const GraphDrawState& s, bool* readsVideo);

// The draw area cut to what the surface holds at the draw origin, so that
// a target smaller than the area is never written outside.
RECT WritableArea(plat::DdSurface* surface, const GraphDrawState& s);

// The graphic's first piece, or null.
BmpData* FirstPiece(const GraphData* graph);

// Does the rectangle lie inside the screen-sized work surfaces?
bool InsideWorkSurface(const RECT& r);

// Destination, source (null for none) and work surface 1 (null when the
// destination is read in place), locked in that order; a failure unlocks
// what is held and ends the program with texts[0], [1] or [2].
struct Locks {
  plat::DdSurface* dest = nullptr;
  plat::DdSurface* source = nullptr;
  plat::DdSurface* work = nullptr;
  uint8_t* destBits = nullptr;
  uint8_t* sourceBits = nullptr;
  uint8_t* workBits = nullptr;
  int destPitch = 0, sourcePitch = 0, workPitch = 0;
};
void LockAll(Locks* l, const char* const texts[3]);

// The work copies and locks of an image draw into box (in draw-screen
// coordinates, origin ox, oy): the destination box goes to work surface 1
// when copyDest holds and it fits, a video-memory piece that fits the screen
// to work surface 2 (returned true: its texels then start at (0, 0)).
bool CopyAndLockForImage(Locks* l, plat::DdSurface* dest, const RECT& box, int ox, int oy, bool copyDest,
                         const BmpData& piece, const char* const texts[3]);
void UnlockAll(const Locks& l);

// The piece's colour key as a screen pixel value.
uint32_t ScreenKeyOf(const BmpData& piece);

// Triangle rasteriser with an explicit clip area (the public entry clips to
// the state's draw area).
int RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                      int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                      int readPitch, uint32_t colour, const RECT& area);

}  // namespace poly
