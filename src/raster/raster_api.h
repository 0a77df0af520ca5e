#pragma once
// What the rest of the library calls of the software rasterisers: the choice
// of vector unit when the DirectDraw device starts, and row 0's entries of
// the drawing back-end table that the rasterisers provide (shapes, blits,
// rotated and four-cornered drawing, the triangle scan converter), and the
// circle and ellipse stepping the Direct3D row shares. Everything else is private to
// src/raster/.
#include <cstdint>

struct GraphData;

namespace raster {
// Chooses the vector unit of the pixel loops from what the processor
// reports (AVX2 when it has it); until then SSE2.
void SelectVectorUnit();
}  // namespace raster

// Row 0's shapes: one colour, the current bright and blend mode, drawn into
// the locked draw target (or the mask screen while masking is on), in
// draw-area coordinates.
int G_DDraw_DestPixel(int x, int y, int colour);
// Right and bottom exclusive.
int G_DDraw_DrawFillBox(int x1, int y1, int x2, int y2, int colour);
// The end point is never drawn.
int G_DDraw_DrawLine(int x1, int y1, int x2, int y2, int colour);
// The outline of x1..x2-1 by y1..y2-1.
int G_DDraw_DrawLineBox(int x1, int y1, int x2, int y2, int colour);
int G_DDraw_DrawCircle(int x, int y, int radius, int colour, int fillFlag);
int G_DDraw_DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag);
int G_DDraw_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag);

// Around the pieces of a tiling or a chip map: where some of the graphics
// lie on the surface they are drawn into (a graphic tiled onto itself, or
// onto one sharing its surface), every piece reads them from one copy of
// their blocks taken here, before the first piece writes. True when a copy
// was taken; ReleaseOwnBlockCopy lets it go.
bool HoldOwnBlockCopy(GraphData* const* graphs, int count);
void ReleaseOwnBlockCopy();

// The plain and stretched software blits (called by name).
int G_DDraw_DrawGraph(int x, int y, int bmpIndex, int transFlag);
int G_DDraw_DrawExtendGraph(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag);

// Row 0's rotated and four-cornered drawing.
int G_DDraw_DrawRotaGraph(int x, int y, double scale, double angle, GraphData* graph, int transFlag, int turnFlag);
int G_DDraw_DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphData* graph,
                          int transFlag);
int G_DDraw_DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               GraphData* graph, int transFlag);

// One corner handed to the triangle rasteriser: draw-screen position and
// texel position.
struct TriangleVertex {
  int x;
  int y;
  int u;
  int v;
};

// The triangle scan converter: draws into memory the caller has locked.
int G_DDraw_RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                              int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                              int readPitch, int colour);

// The stepping of a circle, shared by the software circle and the 3D
// device's: one octant of integer midpoint stepping from (0, r), mirrored by
// the caller into points or rows.
namespace shape {

struct CircleStepper {
  int64_t X = 0, Y, d;  // d: the decision; d >= 0 after a step that moved Y

  explicit CircleStepper(int64_t r) : Y(r), d(3 - 2 * r) {}

  // One step (the decision uses the X and Y of the step); false once the
  // octant is done.
  bool Step() {
    if (d < 0) {
      d += 4 * X + 6;
    } else {
      d += 4 * (X - Y) + 10;
      --Y;
    }
    ++X;
    return X <= Y;
  }
};

}  // namespace shape

// The stepping of an ellipse, shared by the software ellipse and the 3D
// device's: from (rx, 0) towards (0, j), one axis moving freely and the
// other only when an accumulator reaches a threshold (the wide stepping
// when rx >= ry, else the tall one).
namespace shape {

// All in 64 bits: the threshold is a square of a radius.
struct OvalStepper {
  bool wide;
  int64_t rx, ry;
  int64_t i, j, d1, d2, acc, t;

  OvalStepper(int64_t radiusX, int64_t radiusY)
      : wide(radiusX >= radiusY),
        rx(radiusX),
        ry(radiusY),
        i(radiusX),
        j(0),
        d1(3 - 2 * radiusX),
        d2(3 - 4 * radiusX),
        acc(0),
        t(wide ? radiusX * radiusX / radiusY : radiusY * radiusY / radiusX) {}

  // One step; tells whether the column and the row moved.
  void Step(bool* movedColumn, bool* movedRow) {
    const int64_t i0 = i, j0 = j;
    if (wide) {
      if (d1 < 0) {
        acc += ry;
        if (acc >= t) ++j, acc -= t;
        d1 += 4 * j + 2;
        d2 += 4 * j;
      } else {
        --i;
        if (d2 >= 0) {
          d1 -= 4 * i;
          d2 += 2 - 4 * i;
        } else {
          acc += ry;
          if (acc >= t) ++j, acc -= t;
          d1 += 4 * (j - i) + 2;
          d2 += 4 * (j - i) + 2;
        }
      }
    } else {
      if (d1 < 0) {
        ++j;
        d1 += 4 * j + 2;
        d2 += 4 * j;
      } else {
        acc += rx;
        if (acc >= t) acc -= t, --i;
        if (d2 >= 0) {
          d1 -= 4 * i;
          d2 += 2 - 4 * i;
        } else {
          ++j;
          d1 += 4 * (j - i) + 2;
          d2 += 4 * (j - i) + 2;
        }
      }
    }
    *movedColumn = i != i0;
    *movedRow = j != j0;
  }
};

}  // namespace shape
