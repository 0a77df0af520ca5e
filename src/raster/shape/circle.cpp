// The software circle: one octant of integer midpoint stepping, mirrored
// into an outline of single points or into a disc of horizontal rows, each
// row drawn once at its full width (a row table remembers which are done).
// Only the steps that can reach the draw area are taken.
#include "raster/raster_api.h"
#include "raster/shape/shape.h"
#include "raster/shape/shape_frame.h"

namespace shape {
namespace {

template <class Plot>
void CircleOutline(const Frame& f, const Plot& plot, int64_t x, int64_t y, int64_t r) {
  auto point = [&](int64_t px, int64_t py) {
    if (f.Inside(px, py)) plot.Point(int(px), int(py));
  };
  CircleWalk c(r, f.AroundCentre(x, y), false);
  point(x - r, y);
  point(x + r, y);
  point(x, y + r);
  point(x, y - r);
  while (c.Next()) {
    const int64_t X = c.step.X, Y = c.step.Y;
    point(x - Y, y + X);
    point(x + Y, y + X);
    point(x - Y, y - X);
    point(x + Y, y - X);
    point(x - X, y + Y);
    point(x + X, y + Y);
    point(x - X, y - Y);
    point(x + X, y - Y);
  }
}

template <class Plot>
void CircleDisc(const Frame& f, const Plot& plot, uint8_t* rows, int64_t x, int64_t y, int64_t r) {
  auto span = [&](int64_t row, int64_t a, int64_t b) {
    if (b < f.left || a > f.right - 1 || row < f.top || row > f.bottom - 1 || rows[row]) return;
    rows[row] = 1;
    plot.Span(int(row), int(a < f.left ? f.left : a), int(b > f.right - 1 ? f.right - 1 : b));
  };
  CircleWalk c(r, f.AroundCentre(x, y), true);
  span(y, x - r, x + r);
  if (c.step.d >= 0) {
    span(y + r, x, x);
    span(y - r, x, x);
  }
  while (c.Next()) {
    const int64_t X = c.step.X, Y = c.step.Y;
    span(y + X, x - Y, x + Y);
    span(y - X, x - Y, x + Y);
    if (c.step.d >= 0) {
      span(y + Y, x - X, x + X);
      span(y - Y, x - X, x + X);
    }
  }
}

}  // namespace
}  // namespace shape

using namespace shape;

int G_DDraw_DrawCircle(int x, int y, int radius, int colour, int fillFlag) {
  Frame f;
  if (Begin(&f) != 0) return -1;
  f.c = PrepareColour(colour);
  // A negative radius never comes from the front end; it draws nothing.
  if (radius < 0) return 0;
  const int64_t r = radius;
  auto clampInt = [](int64_t v) { return int(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
  MakeWorkCopy(&f, RECT{clampInt(x - r - 1), clampInt(y - r - 1), clampInt(x + r + 1), clampInt(y + r + 1)});
  Lock(&f, "転送先サーフェスのロックに失敗しました in G_DDraw_DrawCircle ",
       "転送元サーフェスのロックに失敗しました in G_DDraw_DrawCircle");
  if (fillFlag) {
    uint8_t* rows = AllocRowTable(f.s->DrawArea.bottom);
    if (f.bottom > f.top) WithPlot(f, Arith::kStandard, [&](const auto& plot) RASTER_LAMBDA { CircleDisc(f, plot, rows, x, y, r); });
    FreeRowTable(rows);
  } else if (f.bottom > f.top && f.right > f.left) {
    WithPlot(f, Arith::kStandard, [&](const auto& plot) RASTER_LAMBDA { CircleOutline(f, plot, x, y, r); });
  }
  Unlock(f);
  return 0;
}
