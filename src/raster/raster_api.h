#pragma once
// What the rest of the library calls of the software rasterisers: the choice
// of vector unit when the DirectDraw device starts, and row 0's entries of
// the drawing back-end table that the rasterisers provide (shapes, blits,
// rotated and four-cornered drawing, the triangle scan converter), and the
// circle and ellipse stepping the Direct3D row shares, with the walks that
// keep it to what a box can show. Everything else is private to src/raster/.
#include <cstdint>
#include <vector>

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
// their blocks taken here, before the first piece writes (the Direct3D
// graphics of a list of both rows are passed over). True when a copy was
// taken; ReleaseOwnBlockCopy lets it go.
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

// Which steps of a circle or an ellipse can show in a box. The steppings
// above run over the whole curve, billions of steps for a radius near the int
// limits, nearly all of them far outside any screen. These walks give, in the
// stepping's own order and with its own values, the steps that can put a
// point or a row into the box, and jump over the others with the stepping's
// state worked out in closed form.
namespace shape {

// The offsets from a curve's centre that a box covers, both ends included.
struct CurveBox {
  int64_t left, top, right, bottom;
};

// The offsets k >= 0 for which k or -k lies in a range: at most two runs.
struct MirroredRuns {
  int count = 0;
  int64_t first[2] = {}, last[2] = {};

  MirroredRuns(int64_t from, int64_t to);
  bool Holds(int64_t k) const {
    return (count > 0 && k >= first[0] && k <= last[0]) || (count > 1 && k >= first[1] && k <= last[1]);
  }
  // The least offset >= k in a run, or INT64_MAX.
  int64_t NextFrom(int64_t k) const;
  // The greatest offset <= k in a run, or -1.
  int64_t PrevFrom(int64_t k) const;
  // The last offset of the run that holds k, or -1.
  int64_t RunEnd(int64_t k) const;
};

// The steps after the first (X from 1 to the diagonal) of a circle of
// radius r >= 0 whose points (outline) or rows (disc) can lie in a box.
class CircleWalk {
 public:
  CircleWalk(int64_t r, const CurveBox& box, bool disc);
  // Moves `step` to the next such step; false when none is left. Within a
  // run of such steps it is the plain step.
  bool Next() {
    if (step.X < runEnd_) return step.Step();
    return NextRun();
  }
  CircleStepper step;

 private:
  bool NextRun();
  int64_t NextCandidate(int64_t from);
  void JumpTo(int64_t x);

  int64_t r_;
  bool disc_;
  int64_t last_;  // the last step's X (0: the octant has no step after the first)
  int64_t runEnd_ = 0;   // steps up to here are all taken
  int64_t rowEnd_ = -1;  // the next step that ends a disc row in the box
  MirroredRuns columns_, rows_;
};

// The ellipse's stepping as a path of (h, v): h counts the moves along the
// free axis of the wide stepping (columns) or the fed one of the tall
// stepping, v the fed moves of the wide stepping or the rows of the tall
// one. Every value of the stepping is a closed form of (h, v), and the path
// follows from two decision boundaries; this answers where it enters a given
// h or v without walking there.
class OvalPath {
 public:
  OvalPath(int64_t rx, int64_t ry);

  bool wide;
  int64_t rx, ry, t;
  int64_t hEnd;  // the h at which i reaches 0, where the stepping ends

  int64_t I(int64_t h) const;
  int64_t J(int64_t v) const;
  // The stepping's state at (h, v).
  void StateAt(int64_t h, int64_t v, OvalStepper* st) const;
  // The first v of the path at h (h <= hEnd), and the first h at v.
  int64_t EnterColumn(int64_t h);
  int64_t EnterRow(int64_t v);
  // The first v whose row offset is at least j, and the first h whose
  // column offset is at most i.
  int64_t FirstVOfRow(int64_t j) const;
  int64_t FirstHOfColumn(int64_t i) const;
  // The row offset where the stepping ends, the farthest row it reaches:
  // beyond ry for a thin tall ellipse.
  int64_t EndRow();

 private:
  __int128 S(int64_t n) const;
  __int128 P(int64_t h) const;
  __int128 R(int64_t v) const;
  __int128 Gap(int64_t h, int64_t v) const;
  __int128 D1(int64_t h, int64_t v) const;
  __int128 A1(int64_t v) const;
  int64_t G(int64_t h) const;
  int64_t G2(int64_t h) const;
  int64_t K(int64_t v, int64_t from) const;
  int64_t DiagonalRun(int64_t h, int64_t v) const;
  void Run(int64_t* h, int64_t* v) const;
  bool FitsColumns(int64_t h) const;
  void Settle();

  int64_t feed_;
  bool settled_ = false;
  // Columns up to lastColumn_ are left where the first decision turns; then
  // comes a short walk, kept as its corners; from row syncRow_ on, rows end
  // where the second decision turns.
  int64_t lastColumn_ = 0, lastColumnExit_ = 0;
  std::vector<int64_t> cornersH_, cornersV_;
  bool rowsFollow_ = false;
  int64_t syncColumn_ = 0, syncRow_ = 0;
};

// The states the ellipse's stepping draws (after a step that moved the
// column or, for a filled ellipse, the row; i > 0) that can show in a box,
// in the stepping's order, as offsets i and j. Radii are positive.
class OvalWalk {
 public:
  OvalWalk(int64_t rx, int64_t ry, const CurveBox& box, bool fill);
  // Moves to the next such state; false when none is left. A plain step
  // when it lands on one.
  bool Next() {
    if (done_) return false;
    bool movedColumn = false, movedRow = false;
    StepOnce(&movedColumn, &movedRow);
    if (h_ < path_.hEnd && Drawn(movedColumn, movedRow) && Shows()) {
      i = st_.i, j = st_.j;
      return true;
    }
    return Continue(movedColumn, movedRow);
  }
  int64_t i = 0, j = 0;
  // Whether the end (where i is 0) can show: its column is the centre's.
  bool EndShows() const { return columns_.Holds(0); }
  // The row offset of the end.
  int64_t EndRow();

 private:
  bool Drawn(bool movedColumn, bool movedRow) const { return fill_ ? movedRow : movedColumn || movedRow; }
  bool Shows() const { return rows_.Holds(st_.j) && (fill_ ? st_.i >= minI_ : columns_.Holds(st_.i)); }
  void StepOnce(bool* movedColumn, bool* movedRow) {
    const bool down = st_.d1 < 0, across = !down && st_.d2 >= 0;
    st_.Step(movedColumn, movedRow);
    if (down) ++v_;
    else if (across) ++h_;
    else ++h_, ++v_;
  }
  bool Continue(bool movedColumn, bool movedRow);
  void PassQuietRun();
  void SetAt(int64_t h, int64_t v);
  void Advance();
  bool SkipHidden();
  bool JumpToShown();
  int64_t LastV();

  OvalPath path_;
  bool fill_;
  MirroredRuns columns_, rows_;
  int64_t minI_;  // a filled row with a smaller half-width misses the box
  OvalStepper st_;
  int64_t h_ = 0, v_ = 0;
  int64_t lastV_ = -1;
  bool done_ = false;
};

}  // namespace shape
