// The software oval: an integer stepping from (rx, 0) to (0, j) in which
// one axis moves freely and the other only when an accumulator reaches a
// threshold (the wide stepping when rx >= ry, else the tall one), mirrored
// into outline points or into filled rows, each row drawn once. Only the
// steps that can reach the draw area are taken.
#include <cstdlib>

#include "raster/raster_api.h"
#include "raster/shape/shape.h"
#include "raster/shape/shape_frame.h"

namespace shape {
namespace {

template <class Plot>
void OvalOutline(const Frame& f, const Plot& plot, OvalWalk& walk, int64_t x, int64_t y, int64_t rx) {
  auto point = [&](int64_t px, int64_t py) {
    if (f.Inside(px, py)) plot.Point(int(px), int(py));
  };
  point(x - rx, y);
  point(x + rx, y);
  while (walk.Next()) {
    point(x - walk.i, y + walk.j);
    point(x + walk.i, y + walk.j);
    point(x - walk.i, y - walk.j);
    point(x + walk.i, y - walk.j);
  }
  if (walk.EndShows()) {
    const int64_t end = walk.EndRow();
    point(x, y - end);
    point(x, y + end);
  }
}

template <class Plot>
void OvalFill(const Frame& f, const Plot& plot, uint8_t* rows, OvalWalk& walk, int64_t x, int64_t y, int64_t rx) {
  auto span = [&](int64_t row, int64_t half) {
    if (x + half < f.left || x - half > f.right - 1 || row < f.top || row > f.bottom - 1 || rows[row]) return;
    rows[row] = 1;
    const int64_t a = x - half, b = x + half;
    plot.Span(int(row), int(a < f.left ? f.left : a), int(b > f.right - 1 ? f.right - 1 : b));
  };
  span(y, rx);
  while (walk.Next()) {
    span(y + walk.j, walk.i);
    span(y - walk.j, walk.i);
  }
  if (walk.EndShows()) {
    const int64_t end = walk.EndRow();
    span(y - end, 0);
    span(y + end, 0);
  }
}

int ClampInt(int64_t v) { return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); }

}  // namespace
}  // namespace shape

using namespace shape;

int G_DDraw_DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag) {
  // A zero radius is refused before the Direct3D scene is touched.
  if (DDrawData.D3DTarget || !DDrawData.Device || radiusX == 0 || radiusY == 0) return -1;
  Frame f;
  if (Begin(&f) != 0) return -1;
  const int64_t rx = std::llabs(int64_t(radiusX)), ry = std::llabs(int64_t(radiusY));
  f.c = PrepareColour(colour);
  OvalWalk walk(rx, ry, f.AroundCentre(x, y), fillFlag != 0);
  // Blends read old pixels from the copy: it covers every row the stepping
  // reaches, which for thin tall ovals is more than ry.
  const GraphDrawState& s = *f.s;
  if (s.BlendMode != 0 && f.bits != 8 && f.destInVideo) {
    const int64_t reach = rx < ry ? walk.EndRow() : ry;
    MakeWorkCopy(&f,
                 RECT{ClampInt(x - rx - 1), ClampInt(y - reach - 1), ClampInt(x + rx + 1), ClampInt(y + reach + 1)});
  }
  Lock(&f, "転送先サーフェスのロックに失敗しました in G_DDraw_DrawOval ",
       "転送元サーフェスのロックに失敗しました in G_DDraw_DrawOval");
  if (fillFlag) {
    uint8_t* rows = AllocRowTable(s.DrawArea.bottom);
    if (f.bottom > f.top)
      WithPlot(f, Arith::kStandard, [&](const auto& plot) RASTER_LAMBDA { OvalFill(f, plot, rows, walk, x, y, rx); });
    FreeRowTable(rows);
  } else if (f.bottom > f.top && f.right > f.left) {
    WithPlot(f, Arith::kStandard, [&](const auto& plot) RASTER_LAMBDA { OvalOutline(f, plot, walk, x, y, rx); });
  }
  Unlock(f);
  return 0;
}
