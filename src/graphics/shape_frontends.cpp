// The public shape drawing functions: thin front ends over the shape slots
// of the back-end table. Each checks the state, waits while the program is
// inactive, wraps the slot call in the mask screen's before and after steps
// and passes its arguments on unchanged: the back ends clip.
#include <climits>
#include <cstdlib>
#include <utility>

#include "d3d/d3d.h"
#include "graphics/front_dispatch.h"
#include "graphics/graph_manage.h"
#include "raster/raster_api.h"

namespace {

GraphDrawState& St() { return GraphManage.DrawState; }

int ClampInt(int64_t v) { return int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

}  // namespace

int DrawLine(int x1, int y1, int x2, int y2, int colour) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  return DispatchInMaskSteps(row, RECT{x1, y1, x2, y2},
                             [&](const GraphBackEndRow& r) { return r.DrawLine(x1, y1, x2, y2, colour); });
}

int DrawFillBox(int x1, int y1, int x2, int y2, int colour) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  return DispatchInMaskSteps(row, RECT{x1, y1, x2, y2},
                             [&](const GraphBackEndRow& r) { return r.DrawFillBox(x1, y1, x2, y2, colour); });
}

int DrawLineBox(int x1, int y1, int x2, int y2, int colour) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  return DispatchInMaskSteps(row, RECT{x1, y1, x2, y2},
                             [&](const GraphBackEndRow& r) { return r.DrawLineBox(x1, y1, x2, y2, colour); });
}

int DrawBox(int x1, int y1, int x2, int y2, int colour, int fillFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  WaitActiveAndRestore();
  return fillFlag ? DrawFillBox(x1, y1, x2, y2, colour) : DrawLineBox(x1, y1, x2, y2, colour);
}

int DrawCircle(int x, int y, int radius, int colour, int fillFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  if (radius < 0) return 0;
  const int64_t r = radius;
  const RECT rect{ClampInt(x - r - 1), ClampInt(y - r - 1), ClampInt(x + r + 1), ClampInt(y + r + 1)};
  return DispatchInMaskSteps(row, rect,
                             [&](const GraphBackEndRow& r) { return r.DrawCircle(x, y, radius, colour, fillFlag); });
}

int DrawFillCircle(int x, int y, int radius, int colour) { return DrawCircle(x, y, radius, colour, 1); }

int DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  if (radiusX < 0 && radiusY < 0) return 0;
  // The rectangle of the oval the row draws: a negative radius draws as its
  // size, and a thin tall oval reaches rows beyond ry (worked out only when
  // the rectangle is used).
  const int64_t rx = std::llabs(int64_t(radiusX)), ry = std::llabs(int64_t(radiusY));
  int64_t reach = ry;
  if (rx > 0 && ry > rx && ((St().MaskUse && GraphManage.MaskSurface) || St().BlendMode == 3))
    reach = shape::OvalPath(rx, ry).EndRow();
  const RECT rect{ClampInt(x - rx - 1), ClampInt(y - reach - 1), ClampInt(x + rx + 1), ClampInt(y + reach + 1)};
  return DispatchInMaskSteps(
      row, rect, [&](const GraphBackEndRow& r) { return r.DrawOval(x, y, radiusX, radiusY, colour, fillFlag); });
}

int DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  // The bounding box; the minimum starts high and the maximum at 0.
  RECT rect{0xFFFFFF, 0xFFFFFF, 0, 0};
  for (auto [x, y] : {std::pair{x1, y1}, {x2, y2}, {x3, y3}}) {
    if (x < rect.left) rect.left = x;
    if (x > rect.right) rect.right = x;
    if (y < rect.top) rect.top = y;
    if (y > rect.bottom) rect.bottom = y;
  }
  return DispatchInMaskSteps(
      row, rect, [&](const GraphBackEndRow& r) { return r.DrawTriangle(x1, y1, x2, y2, x3, y3, colour, fillFlag); });
}

int DrawPixel(int x, int y, int colour) {
  if (DrawRefused()) return DrawRefusedAnswer();
  const GraphBackEndRow& row = BackEndForShapes();
  WaitActiveAndRestore();
  const RECT rect{x, y, ClampInt(int64_t(x) + 1), ClampInt(int64_t(y) + 1)};
  return DispatchInMaskSteps(row, rect, [&](const GraphBackEndRow& r) { return r.DestPixel(x, y, colour); });
}

// The sets skip the 3D-surfaces test: their Direct3D entries draw without it.
// The mask and the white boxes of subtraction cover the whole draw screen.
int DrawPixelSet(const PixelPoint* points, int count) {
  if (DrawRefused()) return DrawRefusedAnswer();
  if (points == nullptr && count > 0) return -1;
  const GraphBackEndRow& row = BackEndForSets();
  WaitActiveAndRestore();
  const RECT rect{0, 0, St().DrawScreenWidth, St().DrawScreenHeight};
  return DispatchInMaskSteps(row, rect, [&](const GraphBackEndRow& r) { return r.DrawPixel(points, count); });
}

int DrawLineSet(const LineSegment* lines, int count) {
  if (DrawRefused()) return DrawRefusedAnswer();
  if (lines == nullptr && count > 0) return -1;
  const GraphBackEndRow& row = BackEndForSets();
  WaitActiveAndRestore();
  const RECT rect{0, 0, St().DrawScreenWidth, St().DrawScreenHeight};
  return DispatchInMaskSteps(row, rect, [&](const GraphBackEndRow& r) { return r.DrawLineSet(lines, count); });
}
