// Lines and box outlines. A line is clipped through its equation, then
// stepped from its first point towards its second, which it never draws;
// the box outline is four such lines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "d3d/d3d.h"
#include "raster/shape/shape.h"
#include "raster/shape/shape_frame.h"

namespace {

// Truncation toward zero that stays defined for values an int cannot hold.
int Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

}  // namespace

using namespace shape;

int G_DDraw_DrawLine(int x1, int y1, int x2, int y2, int colour) {
  if (DDrawData.D3DTarget) return -1;
  {
    const RECT& a = State().DrawArea;
    const bool touches = (x1 >= a.left && x1 < a.right) || (x2 >= a.left && x2 < a.right) ||
                         (y1 >= a.top && y1 < a.bottom) || (y2 >= a.top && y2 < a.bottom);
    if (!touches) return 0;
  }
  Frame f;
  if (Begin(&f) != 0) return -1;
  f.c = PrepareColour(colour);
  const int L = f.left, T = f.top, R = f.right, B = f.bottom;
  if (R <= L || B <= T) return 0;

  const double dx = double(x2) - double(x1), dy = double(y2) - double(y1);
  const double m = dy / dx, b = double(y1) - m * double(x1);
  const double u = dx / dy, a = double(x1) - u * double(y1);
  if (L > std::max(x1, x2) || T > std::max(y1, y2) || R <= std::min(x1, x2) || B <= std::min(y1, y2)) return 0;

  if (x1 < L) x1 = L, y1 = Trunc(m * L + b);
  if (x1 >= R) x1 = R - 1, y1 = Trunc(m * (R - 1) + b);
  if (x2 < L) x2 = L - 1, y2 = Trunc(m * (double(L) - 1) + b);
  if (x2 >= R) x2 = R, y2 = Trunc(m * R + b);
  if (y1 < T) y1 = T, x1 = Trunc(u * T + a);
  if (y1 >= B) y1 = B - 1, x1 = Trunc(u * (B - 1) + a);
  if (y2 < T) y2 = T - 1, x2 = Trunc(u * (double(T) - 1) + a);
  if (y2 >= B) y2 = B, x2 = Trunc(u * B + a);
  x1 = std::clamp(x1, L, R - 1);
  y1 = std::clamp(y1, T, B - 1);
  x2 = std::clamp(x2, L - 1, R);
  y2 = std::clamp(y2, T - 1, B);
  if (x1 == x2 && y1 == y2) return 0;

  const int lx = std::abs(x2 - x1), ly = std::abs(y2 - y1);
  const int sx = x2 < x1 ? -1 : 1, sy = y2 < y1 ? -1 : 1;
  const bool xMajor = lx >= ly;
  const int count = xMajor ? lx : ly;
  // The last pixel drawn, for the work copy's rectangle.
  int lastX, lastY;
  if (xMajor) {
    lastX = x1 + sx * (count - 1);
    lastY = y1 + sy * int(int64_t(count - 1) * ly / lx);
  } else {
    lastX = x1 + sx * int(int64_t(count - 1) * lx / ly);
    lastY = y1 + sy * (count - 1);
  }
  MakeWorkCopy(&f, RECT{std::min(x1, lastX), std::min(y1, lastY), std::max(x1, lastX) + 1, std::max(y1, lastY) + 1});
  Lock(&f, "転送先サーフェスのロックに失敗しました in G_DDraw_DrawLine ",
       "転送元サーフェスのロックに失敗しました in G_DDraw_DrawLine");
  WithPlot(f, Arith::kStandard, [&](const auto& plot) RASTER_LAMBDA {
    int x = x1, y = y1, error = 0;
    if (xMajor) {
      for (int k = 0; k < count; ++k) {
        plot.Point(x, y);
        x += sx;
        error += ly;
        if (error >= lx) y += sy, error -= lx;
      }
    } else {
      for (int k = 0; k < count; ++k) {
        plot.Point(x, y);
        y += sy;
        error += lx;
        if (error >= ly) x += sx, error -= ly;
      }
    }
  });
  Unlock(f);
  return 0;
}

int G_DDraw_DrawLineBox(int x1, int y1, int x2, int y2, int colour) {
  if (!DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  // An edge at INT_MIN has no pixel before it: the line back stays at the
  // limit, as far off the screen.
  const int xr = x2 == INT_MIN ? x2 : x2 - 1, yb = y2 == INT_MIN ? y2 : y2 - 1;
  G_DDraw_DrawLine(x1, y1, x2, y1, colour);
  G_DDraw_DrawLine(xr, y1, x2, y2, colour);
  G_DDraw_DrawLine(xr, yb, x1, y2, colour);
  G_DDraw_DrawLine(x1, yb, x1, y1, colour);
  return 0;
}
