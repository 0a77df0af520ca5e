// Untextured shapes on the device: boxes, lines, box outlines, points and
// sets of them, circles and ellipses stepped on the processor (outlines as
// points, fills as one line per row, each row once; only the steps that can
// reach the clip), and triangles.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "d3d/d3d_internal.h"
#include "raster/raster_api.h"

namespace {

// The untransformed coloured vertex of every shape (x, y, z, rhw, diffuse).
struct ScreenColorVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
};
// Twenty bytes per vertex, the stride Draw's vertices have under kFvfScreenColor.
static_assert(sizeof(ScreenColorVertex) == 20);

GraphDrawState& DrawState() { return D3D.DrawState ? *D3D.DrawState : *GetDrawStateData(); }

ScreenColorVertex At(int x, int y, uint32_t diffuse) {
  // The origin is added in 64 bits, so coordinates near the int limits cannot overflow before the
  // float conversion.
  return {float(int64_t(x) + OriginX()), float(int64_t(y) + OriginY()), 0.0f, 1.0f, diffuse};
}

void Draw(uint32_t type, const ScreenColorVertex* v, int count) {
  // Without a usable record for the current device, nothing is drawn.
  if (D3DDeviceRecord* r = UsableRecord(CurrentDevice()))
    plat::DrawD3dPrimitive(r->Device, type, plat::kFvfScreenColor, v, uint32_t(count), 0);
}

// Frame steps 5 and 6 (scene, no texture).
void SceneWithoutTexture() {
  FrameBeginScene();
  SetDeviceTexture(nullptr, CurrentDevice());
}

// The front end's first steps: viewport, flush; then whether this row
// draws at all (-1 without Direct3D) or hands over (1).
enum FrameStart { kDraw, kNoDevice, kHandOver };
FrameStart StartFrame(bool viewport) {
  // The circle passes false and skips the viewport rule; every other shape applies it.
  if (viewport) ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  if (RowOff()) return kNoDevice;
  if (D3D.DDrawOnlyTargetFlag) return kHandOver;
  return kDraw;
}

// Truncation toward zero as the processor does it for a double: a value
// with no int (infinite, not a number, too large) becomes INT_MIN.
int Trunc(double v) {
  // Every double whose truncation fits an int lies strictly between these bounds. The negated test
  // also catches NaN, for which both comparisons are false.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT_MIN;
  return int(v);
}

// The 8-bit value of a channel field of a screen pixel, as the sets use it.
uint32_t SetChannel(uint32_t colour, uint32_t mask, int shift, int width) {
  const uint32_t v = (colour & mask) >> shift;
  if (v == 0 || width <= 0) return 0;
  // A field of width bits is stretched to 0..255. A 5-bit field at 31 gives (31 * 256 - 1) / 31 =
  // 255, and at 1 gives 255 / 31 = 8. A zero field stays 0.
  return (v * 256 - 1) / ((1u << width) - 1);
}

// Unlike ShapeDiffuse, the screen colour and alpha of each record are used as given, with no
// Bright scaling.
uint32_t SetDiffuse(uint32_t colour, int alpha) {
  const ColorInfo& c = *GetScreenColorInfo();
  return uint32_t(alpha & 0xFF) << 24 | (SetChannel(colour, c.RedMask, c.RedShift, c.RedWidth) & 0xFF) << 16 |
         (SetChannel(colour, c.GreenMask, c.GreenShift, c.GreenWidth) & 0xFF) << 8 |
         (SetChannel(colour, c.BlueMask, c.BlueShift, c.BlueWidth) & 0xFF);
}

// Clip rectangle of circles and ellipses in target coordinates, inclusive.
struct ClipBox {
  int left, top, right, bottom;
};
ClipBox ShapeClip() {
  const RECT& a = DrawState().DrawArea;
  // DrawArea's right and bottom are exclusive, hence the minus one. An area of 0,0,640,480 with
  // origin 0 clips to 0..639 by 0..479.
  return {a.left + OriginX(), a.top + OriginY(), a.right + OriginX() - 1, a.bottom + OriginY() - 1};
}

// The clip as offsets from a curve's centre: only the steps that can reach
// it are taken.
shape::CurveBox Box(const ClipBox& clip, int64_t cx, int64_t cy) {
  // Offsets in 64 bits from the curve's centre, the form the walks take.
  return {clip.left - cx, clip.top - cy, clip.right - cx, clip.bottom - cy};
}

// Outline points, sent 40 at a time.
class PointSink {
 public:
  // Points arrive in target coordinates, already offset by the origin. They are buffered and drawn
  // every 40.
  PointSink(const ClipBox& clip, uint32_t diffuse) : clip_(clip), diffuse_(diffuse) {}
  // The destructor draws the last partial buffer. Each caller scopes its sink inside a block, so
  // those points are drawn before EndSceneAfterDraw.
  ~PointSink() { Send(); }
  void Point(int64_t x, int64_t y) {
    // Points outside the inclusive clip are dropped without a vertex.
    if (x < clip_.left || x > clip_.right || y < clip_.top || y > clip_.bottom) return;
    buffer_[count_++] = {float(x), float(y), 0.0f, 1.0f, diffuse_};
    if (count_ == 40) Send();
  }

 private:
  void Send() {
    if (count_) Draw(plat::kPointList, buffer_, count_);
    count_ = 0;
  }
  ClipBox clip_;
  uint32_t diffuse_;
  ScreenColorVertex buffer_[40];
  int count_ = 0;
};

// Filled rows, each drawn once as a line one past its last pixel.
class RowSink {
 public:
  // One byte per row from 0 to the clip bottom marks the rows already drawn. A clip with no rows,
  // or with its bottom above row 0, leaves rows_ null, and every span is then dropped.
  RowSink(const ClipBox& clip, uint32_t diffuse) : clip_(clip), diffuse_(diffuse) {
    if (clip.bottom >= 0 && clip.bottom >= clip.top) {
      rows_ = static_cast<uint8_t*>(std::calloc(size_t(clip.bottom) + 1, 1));
      // A failed allocation ends the program.
      if (!rows_) ExitWithError("メモリの確保に失敗しました in G_D3D_DrawCircle");
    }
  }
  ~RowSink() { std::free(rows_); }
  void Span(int64_t y, int64_t xa, int64_t xb) {
    // Rows above 0 have no mark and are skipped. A row that is already marked is skipped too, so
    // only the first span that reaches a row draws.
    if (!rows_ || xb < clip_.left || xa > clip_.right || y < clip_.top || y > clip_.bottom || y < 0 || rows_[y])
      return;
    // The span is cut to the clip, and the line ends one past its last pixel because the line
    // leaves that end out. Span 3..5 draws from 3 to 6, covering pixels 3, 4 and 5.
    const ScreenColorVertex line[2] = {{float(std::max<int64_t>(xa, clip_.left)), float(y), 0.0f, 1.0f, diffuse_},
                                       {float(std::min<int64_t>(xb, clip_.right) + 1), float(y), 0.0f, 1.0f, diffuse_}};
    Draw(plat::kLineList, line, 2);
    rows_[y] = 1;
  }

 private:
  ClipBox clip_;
  uint32_t diffuse_;
  uint8_t* rows_ = nullptr;
};

}  // namespace

int G_D3D_DrawFillBox(int x1, int y1, int x2, int y2, int colour) {
  switch (StartFrame(true)) {
    case kNoDevice:
      return -1;
    case kHandOver:
      return G_DDraw_DrawFillBox(x1, y1, x2, y2, colour);
    case kDraw:
      break;
  }
  if (x1 > x2 || y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  FrameBeginScene();
  const uint32_t diffuse = ShapeDiffuse(colour);
  ScreenColorVertex v[4] = {At(x1, y1, diffuse), At(x2, y1, diffuse), At(x1, y2, diffuse), At(x2, y2, diffuse)};
  // The two triangles of the strip are (0,1,2) and (1,2,3), and c1 and c2 are their cross
  // products. For 0,0,10,10: v0 (0,0), v1 (10,0), v2 (0,10) give c1 = 10 * 10 - 0 * 0 = 100, so
  // nothing is swapped.
  const float c1 = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y);
  const float c2 = (v[2].x - v[3].x) * (v[1].y - v[3].y) - (v[1].x - v[3].x) * (v[2].y - v[3].y);
  // Only when both products are zero or negative do vertices 1 and 2 trade places, reversing the
  // strip's winding.
  if (c1 <= 0 && c2 <= 0) std::swap(v[1], v[2]);
  SetDeviceTexture(nullptr, CurrentDevice());
  Draw(plat::kTriangleStrip, v, 4);
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DrawLine(int x1, int y1, int x2, int y2, int colour) {
  switch (StartFrame(true)) {
    case kNoDevice:
      return -1;
    case kHandOver:
      return G_DDraw_DrawLine(x1, y1, x2, y2, colour);
    case kDraw:
      break;
  }
  if (x1 > x2 || y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  // m is the slope and k its inverse. A vertical or horizontal line makes one of them infinite,
  // and Trunc maps an intercept with no int value to INT_MIN.
  const double m = dy / dx, k = dx / dy;
  const int bY = Trunc(y1 - x1 * m), bX = Trunc(x1 - y1 * k);
  const RECT& a = DrawState().DrawArea;
  const int L = a.left, T = a.top, R = a.right, B = a.bottom;
  // A line whose bounding box misses the draw area returns 0 without drawing.
  if (L > std::max(x1, x2) || T > std::max(y1, y2) || R < std::min(x1, x2) || B < std::min(y1, y2)) return 0;
  // Endpoints outside the area are moved onto its edges along the line, x edges first, then y.
  // From (-10,0) to (10,20) with L = 0: m = 1, bY = 0 - (-10) = 10, so the start becomes (0, 10).
  if (x1 < L) x1 = L, y1 = Trunc(L * m + bY);
  if (x1 >= R) x1 = R, y1 = Trunc(R * m + bY);
  if (x2 < L) x2 = L, y2 = Trunc(L * m + bY);
  if (x2 >= R) x2 = R, y2 = Trunc(R * m + bY);
  if (y1 < T) y1 = T, x1 = Trunc(T * k + bX);
  if (y1 >= B) y1 = B, x1 = Trunc(B * k + bX);
  if (y2 < T) y2 = T, x2 = Trunc(T * k + bX);
  if (y2 >= B) y2 = B, x2 = Trunc(B * k + bX);
  // A line cut down to a single point draws nothing.
  if (x1 == x2 && y1 == y2) return 0;
  FrameBeginScene();
  const uint32_t diffuse = ShapeDiffuse(colour);
  // The clip works in draw-area coordinates. The origin is added only here, by At.
  const ScreenColorVertex v[2] = {At(x1, y1, diffuse), At(x2, y2, diffuse)};
  SetDeviceTexture(nullptr, CurrentDevice());
  Draw(plat::kLineStrip, v, 2);
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DrawLineBox(int x1, int y1, int x2, int y2, int colour) {
  switch (StartFrame(true)) {
    case kNoDevice:
      return -1;
    case kHandOver:
      return G_DDraw_DrawLineBox(x1, y1, x2, y2, colour);
    case kDraw:
      break;
  }
  FrameBeginScene();
  const uint32_t d = ShapeDiffuse(colour);
  if (x1 > x2 || y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  // The bottom edge runs one further so that the corner pixel is reached
  // although every line leaves out its last pixel. An edge at INT_MIN has no
  // pixel before it: it stays at the limit, as far off the screen.
  const int xr = x2 == INT_MIN ? x2 : x2 - 1, yb = y2 == INT_MIN ? y2 : y2 - 1;
  // Four separate lines: top, right, bottom, left. The box 0,0,10,10 gives a top line from 0 to 9,
  // a right line at x 9 from 0 to 9, a bottom line at y 9 from 0 to 10, and a left line at x 0
  // from 0 to 9.
  const ScreenColorVertex v[8] = {At(x1, y1, d), At(xr, y1, d), At(xr, y1, d), At(xr, yb, d),
                                  At(x1, yb, d), At(x2, yb, d), At(x1, y1, d), At(x1, yb, d)};
  SetDeviceTexture(nullptr, CurrentDevice());
  Draw(plat::kLineList, v, 8);
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DestPixel(int x, int y, int colour) {
  switch (StartFrame(true)) {
    case kNoDevice:
      return -1;
    case kHandOver:
      return G_DDraw_DestPixel(x, y, colour);
    case kDraw:
      break;
  }
  SceneWithoutTexture();
  const ScreenColorVertex v = At(x, y, ShapeDiffuse(colour));
  Draw(plat::kPointList, &v, 1);
  EndSceneAfterDraw();
  return 0;
}

namespace {

// The 16-byte records of the caller's point array. colour is a screen pixel value, decoded per
// channel by SetDiffuse.
struct PointRecord {
  int32_t x, y;
  uint32_t colour;
  int32_t alpha;
};
static_assert(sizeof(PointRecord) == 16);
// The 24-byte records of a line set, with one colour and alpha for both ends.
struct LineRecord {
  int32_t x1, y1, x2, y2;
  uint32_t colour;
  int32_t alpha;
};
static_assert(sizeof(LineRecord) == 24);

}  // namespace

int G_D3D_DrawPixel(const void* points16, int count) {
  // A target only DirectDraw can draw on takes the set in software.
  if (D3D.DDrawOnlyTargetFlag) return G_DDraw_DrawPixel(points16, count);
  ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  SceneWithoutTexture();
  // The stack buffer is drawn each time it fills and once more at the end. A count of zero or less
  // draws nothing.
  ScreenColorVertex buffer[1000];
  int n = 0;
  const auto* p = static_cast<const PointRecord*>(points16);
  for (int i = 0; i < count; ++i) {
    buffer[n++] = At(p[i].x, p[i].y, SetDiffuse(p[i].colour, p[i].alpha));
    if (n == 1000) Draw(plat::kPointList, buffer, n), n = 0;
  }
  if (n) Draw(plat::kPointList, buffer, n);
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DrawLineSet(const void* lines24, int count) {
  if (D3D.DDrawOnlyTargetFlag) return G_DDraw_DrawLineSet(lines24, count);
  ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  SceneWithoutTexture();
  ScreenColorVertex buffer[1000];
  int n = 0;
  const auto* l = static_cast<const LineRecord*>(lines24);
  for (int i = 0; i < count; ++i) {
    const uint32_t d = SetDiffuse(l[i].colour, l[i].alpha);
    buffer[n++] = At(l[i].x1, l[i].y1, d);
    buffer[n++] = At(l[i].x2, l[i].y2, d);
    // Each line adds two vertices and 1000 is even, so the buffer fills exactly at 1000 and never
    // overruns.
    if (n == 1000) Draw(plat::kLineList, buffer, n), n = 0;
  }
  if (n) Draw(plat::kLineList, buffer, n);
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DrawCircle(int x, int y, int radius, int colour, int fillFlag) {
  switch (StartFrame(false)) {
    case kNoDevice:
      return -1;
    case kHandOver:
      return G_DDraw_DrawCircle(x, y, radius, colour, fillFlag);
    case kDraw:
      break;
  }
  SceneWithoutTexture();
  const uint32_t diffuse = ShapeDiffuse(colour);
  const ClipBox clip = ShapeClip();
  // The centre is computed in 64 bits with the origin added. Clip and centre both feed the walk,
  // so it takes only the steps that can reach the clip.
  const int64_t cx = int64_t(x) + OriginX(), cy = int64_t(y) + OriginY(), r = radius;
  shape::CircleWalk c(r, Box(clip, cx, cy), fillFlag != 0);
  if (!fillFlag) {
    PointSink out(clip, diffuse);
    // The four points on the axes are set before the walk.
    out.Point(cx - r, cy);
    out.Point(cx + r, cy);
    out.Point(cx, cy + r);
    out.Point(cx, cy - r);
    while (c.Next()) {
      const int64_t X = c.step.X, Y = c.step.Y;
      // Each step is reflected into all eight octants around the centre.
      out.Point(cx - Y, cy + X);
      out.Point(cx + Y, cy + X);
      out.Point(cx + X, cy + Y);
      out.Point(cx - X, cy + Y);
      out.Point(cx + Y, cy - X);
      out.Point(cx - Y, cy - X);
      out.Point(cx + X, cy - Y);
      out.Point(cx - X, cy - Y);
    }
  } else {
    RowSink out(clip, diffuse);
    // The middle row is drawn across the full diameter first.
    out.Span(cy, cx - r, cx + r);
    // The top and bottom rows get their centre pixel here only when the walk's first d is not
    // negative.
    if (c.step.d >= 0) {
      out.Span(cy + r, cx, cx);
      out.Span(cy - r, cx, cx);
    }
    while (c.Next()) {
      const int64_t X = c.step.X, Y = c.step.Y;
      // The rows at ±X take the step's wide span. When d is not negative, the rows at ±Y also take
      // the narrow span.
      out.Span(cy + X, cx - Y, cx + Y);
      out.Span(cy - X, cx - Y, cx + Y);
      if (c.step.d >= 0) {
        out.Span(cy + Y, cx - X, cx + X);
        out.Span(cy - Y, cx - X, cx + X);
      }
    }
  }
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag) {
  // No viewport rule is applied. A zero radius returns -1 even before a DirectDraw-only target
  // could take over.
  FlushVertexBatch(CurrentDevice());
  if (RowOff()) return -1;
  if (radiusX == 0 || radiusY == 0) return -1;
  if (D3D.DDrawOnlyTargetFlag) return G_DDraw_DrawOval(x, y, radiusX, radiusY, colour, fillFlag);
  SceneWithoutTexture();
  const uint32_t diffuse = ShapeDiffuse(colour);
  const ClipBox clip = ShapeClip();
  const int64_t cx = int64_t(x) + OriginX(), cy = int64_t(y) + OriginY();
  // Negative radii are used by their size.
  const int64_t rx = std::llabs(int64_t(radiusX)), ry = std::llabs(int64_t(radiusY));
  // The stepping of the software ellipse.
  shape::OvalWalk walk(rx, ry, Box(clip, cx, cy), fillFlag != 0);
  if (!fillFlag) {
    PointSink out(clip, diffuse);
    out.Point(cx - rx, cy);
    // The two points on the horizontal axis come first; each step is then mirrored into four
    // quadrants.
    out.Point(cx + rx, cy);
    while (walk.Next()) {
      out.Point(cx - walk.i, cy + walk.j);
      out.Point(cx + walk.i, cy + walk.j);
      out.Point(cx - walk.i, cy - walk.j);
      out.Point(cx + walk.i, cy - walk.j);
    }
    // The centre-column points at ±EndRow are drawn only when the walk reports that they show.
    if (walk.EndShows()) {
      const int64_t end = walk.EndRow();
      out.Point(cx, cy - end);
      out.Point(cx, cy + end);
    }
  } else {
    RowSink out(clip, diffuse);
    // The middle row spans the full width; each step then fills the rows above and below it at the
    // same width.
    out.Span(cy, cx - rx, cx + rx);
    while (walk.Next()) {
      out.Span(cy + walk.j, cx - walk.i, cx + walk.i);
      out.Span(cy - walk.j, cx - walk.i, cx + walk.i);
    }
    if (walk.EndShows()) {
      const int64_t end = walk.EndRow();
      out.Span(cy - end, cx, cx);
      out.Span(cy + end, cx, cx);
    }
  }
  EndSceneAfterDraw();
  return 0;
}

int G_D3D_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag) {
  switch (StartFrame(true)) {
    case kNoDevice:
      return -1;
    case kHandOver:
      return G_DDraw_DrawTriangle(x1, y1, x2, y2, x3, y3, colour, fillFlag);
    case kDraw:
      break;
  }
  FrameBeginScene();
  const uint32_t d = ShapeDiffuse(colour);
  ScreenColorVertex v[4] = {At(x1, y1, d), At(x2, y2, d), At(x3, y3, d), At(x1, y1, d)};
  // Products of differences across the whole int range need more than 64 bits.
  const __int128 c = __int128(int64_t(x2) - x1) * (int64_t(y3) - y1) - __int128(int64_t(x3) - x1) * (int64_t(y2) - y1);
  // Zero or negative c swaps vertices 1 and 2 so that the winding reverses. v[3] stays a copy of
  // the first vertex, and it closes the outline strip.
  if (c <= 0) std::swap(v[1], v[2]);
  SetDeviceTexture(nullptr, CurrentDevice());
  if (fillFlag) Draw(plat::kTriangleList, v, 3);
  else Draw(plat::kLineStrip, v, 4);
  EndSceneAfterDraw();
  return 0;
}
