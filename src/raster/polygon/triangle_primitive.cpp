// The triangle primitive of the software back end: an outline of three
// plain lines, or a triangle of one brightened colour filled through the
// flat spans of the rasteriser.
#include <algorithm>

#include "d3d/d3d.h"
#include "raster/raster_api.h"
#include "raster/polygon/poly_frame.h"

int G_DDraw_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag) {
  using namespace poly;
  if (DDrawData.D3DTarget) return -1;
  if (!fillFlag) {
    const LineSegment lines[3] = {{x1, y1, x2, y2, colour, 255}, {x2, y2, x3, y3, colour, 255},
                                  {x3, y3, x1, y1, colour, 255}};
    G_DDraw_DrawLineSet(lines, 3);
    return 0;
  }
  GraphDrawState& s = DrawState();
  bool readsVideo = false;
  plat::DdSurface* dest = nullptr;
  if (!BeginSoftwareDraw(s, &dest, &readsVideo)) return -1;
  if (!dest) return 0;
  const int ox = s.ScreenArea.left, oy = s.ScreenArea.top;
  const int depth = GetScreenColorDepth();

  // The brightness is applied to the colour once. On an 8-bit screen a value
  // that names no palette entry is drawn as it is.
  int r = 0, g = 0, b = 0;
  uint32_t fill = uint32_t(colour);
  if (ScreenColorToRgb(colour, &r, &g, &b) == 0) {
    const uint32_t bright = s.Bright;
    fill = uint32_t(RgbToScreenColor(r * int((bright >> 8) & 0xFF) / 255, g * int((bright >> 16) & 0xFF) / 255,
                                     b * int((bright >> 24) & 0xFF) / 255));
  }

  const RECT area = WritableArea(dest, s);
  raster::DrawFrame locks;
  locks.dest = dest;
  if (s.BlendMode != 0 && depth != 8 && readsVideo) {
    auto widen = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    RECT box{widen(int64_t(std::min({x1, x2, x3})) - 2), widen(int64_t(std::min({y1, y2, y3})) - 2),
             widen(int64_t(std::max({x1, x2, x3})) + 4), widen(int64_t(std::max({y1, y2, y3})) + 4)};
    ClipRect(&box, &area);
    // A box the work surface cannot hold is read in place.
    if (box.left < box.right && box.top < box.bottom && InsideWorkSurface(box)) {
      raster::ReadDestFromWork(&locks, RECT{box.left + ox, box.top + oy, box.right + ox, box.bottom + oy}, box.left,
                               box.top);
    }
  }
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawOval ",
      "",
      "転送元サーフェスのロックに失敗しました in G_DDraw_DrawOval",
  };
  raster::LockFrame(&locks, plat::kLockReadOnly, kTexts);
  uint8_t* dst = locks.destBits + int64_t(oy) * locks.destPitch + int64_t(ox) * (depth / 8);
  const uint8_t* read = locks.work ? locks.workBits : dst;
  const int readPitch = locks.work ? locks.workPitch : locks.destPitch;
  const TriangleVertex v[3] = {{x1, y1, 0, 0}, {x2, y2, 0, 0}, {x3, y3, 0, 0}};
  RasterizeTriangle(v, nullptr, 0, dst, locks.destPitch, nullptr, 0, read, readPitch, fill, area);
  raster::UnlockFrame(locks);
  return 0;
}
