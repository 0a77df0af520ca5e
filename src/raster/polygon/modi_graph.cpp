// A whole graphic mapped onto a free quadrilateral, drawn in software as two
// textured triangles that share the diagonal from corner 2 to corner 3.
// Corners come in Z order: 1 takes the top-left texel, 2 the top-right,
// 3 the bottom-left and 4 the bottom-right.
#include <algorithm>
#include <cmath>

#include "d3d/d3d.h"
#include "raster/polygon/poly_frame.h"

// Returns -1 only when BeginSoftwareDraw refuses. It returns 0 otherwise, also when there is no
// piece, no destination or no visible box.
int G_DDraw_DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphData* graph,
                          int transFlag) {
  using namespace poly;
  BmpData* piece = FirstPiece(graph);
  GraphDrawState& s = DrawState();
  bool readsVideo = false;
  plat::DdSurface* dest = nullptr;
  if (!BeginSoftwareDraw(s, &dest, &readsVideo)) return -1;
  const int ox = s.ScreenArea.left, oy = s.ScreenArea.top;
  if (!piece || !dest) return 0;

  // The box is widened by 2 on the left and top and by 4 on the right and bottom, worked in 64
  // bits and clamped to the int range so corners near the int limits cannot wrap; corner x values
  // 10, 50, 12 and 48 give left 8 and right 54.
  auto clampBox = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  RECT box{clampBox(int64_t(std::min({x1, x2, x3, x4})) - 2), clampBox(int64_t(std::min({y1, y2, y3, y4})) - 2),
           clampBox(int64_t(std::max({x1, x2, x3, x4})) + 4), clampBox(int64_t(std::max({y1, y2, y3, y4})) + 4)};
  const RECT area = WritableArea(dest, s);
  ClipRect(&box, &area);
  // An empty clipped box returns before any surface is copied or locked.
  if (box.left >= box.right || box.top >= box.bottom) return 0;

  const int depth = GetScreenColorDepth();
  const bool plane = (piece->HasAlpha & 0xFF) != 0 && piece->AlphaBuffer;
  raster::DrawFrame locks;
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawModiGraph ",
      "転送元サーフェス１のロックに失敗しました in G_DDraw_DrawModiGraph ",
      "転送元サーフェス２のロックに失敗しました in G_DDraw_DrawModiGraph ",
  };
  // The destination is copied to the work surface only for a blend on a 16- or 32-bit screen that
  // reads video memory or uses the alpha plane; a true result means the piece's texels start at
  // (0, 0), so the SrcX, SrcY offset below is skipped.
  const bool srcCopy = CopyAndLockForImage(&locks, dest, box, ox, oy,
                                           s.BlendMode != 0 && depth != 8 && (readsVideo || plane), *piece, kTexts);

  const int bytes = depth / 8;
  // dst points at the draw-screen origin (ox, oy), so the corner coordinates passed on stay
  // relative to it.
  uint8_t* dst = locks.destBits + int64_t(oy) * locks.destPitch + int64_t(ox) * bytes;
  const uint8_t* src = srcCopy ? locks.sourceBits
                               : locks.sourceBits + int64_t(piece->SrcY) * locks.sourcePitch +
                                     int64_t(piece->SrcX) * bytes;
  const uint8_t* read = locks.work ? locks.workBits : dst;
  const int readPitch = locks.work ? locks.workPitch : locks.destPitch;
  const int w = graph->Width, h = graph->Height;
  // The first call takes corners 1, 2, 3 and the second corners 2, 3, 4 (v + 1), so both halves
  // share the 2–3 edge; each clips to the whole writable area, not to box.
  const TriangleVertex v[4] = {{x1, y1, 0, 0}, {x2, y2, w, 0}, {x3, y3, 0, h}, {x4, y4, w, h}};
  // A half the rasteriser refuses, such as a zero-area one or one with corners outside its range,
  // is left undrawn without affecting the other half.
  RasterizeTriangle(v, graph, transFlag, dst, locks.destPitch, src, locks.sourcePitch, read, readPitch, 0, area);
  RasterizeTriangle(v + 1, graph, transFlag, dst, locks.destPitch, src, locks.sourcePitch, read, readPitch, 0, area);
  raster::UnlockFrame(locks);
  return 0;
}

namespace {
// Truncation toward zero kept to the low 32 bits of the 64-bit result; a
// value no 64-bit integer holds gives 0.
int TruncFloat(float f) {
  // NaN, infinities and magnitudes of 2^63 or more give 0, because converting them to int64_t is
  // undefined.
  if (!std::isfinite(f) || std::fabs(f) >= 9223372036854775808.0f) return 0;
  // 4294967808.0f becomes 512 and -1.7f becomes -1.
  return int(uint32_t(uint64_t(int64_t(f))));
}
}  // namespace

// Each coordinate is truncated toward zero, not rounded: 10.9f gives 10 and -0.5f gives 0.
int G_DDraw_DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                               GraphData* graph, int transFlag) {
  return G_DDraw_DrawModiGraph(TruncFloat(x1), TruncFloat(y1), TruncFloat(x2), TruncFloat(y2), TruncFloat(x3),
                               TruncFloat(y3), TruncFloat(x4), TruncFloat(y4), graph, transFlag);
}
