// The single pixel and the filled box. The pixel uses exact per-field
// arithmetic and never copies; the box is a hardware colour fill whenever
// nothing is blended, else software rows, two 16-bit pixels per word while
// blending coarsely.
#include "raster/shape/shape.h"
#include "raster/shape/shape_frame.h"

namespace shape {
namespace {

// The coarse 16-bit blends of the filled box on halved fields (the top four
// bits of each field survive). Pair doubles every constant for two pixels in
// one word; the low pixel's top carry is kept out of the high pixel.
struct HalfOps {
  int mode;
  uint32_t m[5];  // coarse masks of the layout
  uint32_t A, G, O;
  uint32_t S, H, k;  // S(c, n), the halved colour, 16 - n

  template <bool Pair>
  static constexpr uint32_t D(uint32_t v) {
    return Pair ? (v | (v << 16)) : v;
  }
  template <bool Pair>
  uint32_t Apply(uint32_t d) const {
    if (mode == 1) {
      uint32_t out = D<Pair>(S);
      if (k & 8) out += (d >> 1) & D<Pair>(m[1]);
      if (k & 4) out += (d >> 2) & D<Pair>(m[2]);
      if (k & 2) out += (d >> 3) & D<Pair>(m[3]);
      if (k & 1) out += (d >> 4) & D<Pair>(m[4]);
      return out;
    }
    if (mode == 2) {
      const uint32_t y = ((d >> 1) & D<Pair>(A)) + D<Pair>(H);
      const uint32_t t = y & D<Pair>(G);
      return ((t - (t >> 4)) << 1) | ((d | D<Pair>(S)) & D<Pair>(O)) | ((y << 1) & (Pair ? 0xFFFEFFFFu : ~0u));
    }
    const uint32_t x = ((d >> 1) | D<Pair>(G)) - D<Pair>(H);
    const uint32_t g = x & D<Pair>(G);
    return ((g - (g >> 4)) & x) << 1;
  }
};

void HalfRows(const Frame& f, const RECT& r, const Layout& l, int mode, uint32_t p) {
  const uint32_t n = (p + 1) >> 4;
  HalfOps op{mode, {l.m[0], l.m[1], l.m[2], l.m[3], l.m[4]}, 0, 0, 0, 0, 0, 16 - n};
  if (l.kind == LayoutKind::k565)
    op.A = 0x7BEF, op.G = 0x8410, op.O = 0x0821;
  else
    op.A = 0x3DEF, op.G = 0x4210, op.O = 0x0421;
  op.S = Coarse(l, f.c, n);
  op.H = (op.S >> 1) & op.A;
  const int width = r.right - r.left;
  const int lead = (reinterpret_cast<uintptr_t>(f.WriteAt(r.left, r.top)) & 3) ? 1 : 0;
  const int lead1 = lead < width ? lead : width;
  const int pairs = (width - lead1) >> 1;
  const int trail = width - lead1 - 2 * pairs;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* w = f.WriteAt(r.left, y);
    const uint8_t* rd = f.ReadAt(r.left, y);
    if (lead1) {
      Store<uint16_t>(w, op.Apply<false>(Load<uint16_t>(rd)));
      w += 2, rd += 2;
    }
    for (int i = 0; i < pairs; ++i, w += 4, rd += 4) Store<uint32_t>(w, op.Apply<true>(Load<uint32_t>(rd)));
    if (trail) Store<uint16_t>(w, op.Apply<false>(Load<uint16_t>(rd)));
  }
}

}  // namespace
}  // namespace shape

using namespace shape;

int G_DDraw_DestPixel(int x, int y, int colour) {
  Frame f;
  if (Begin(&f) != 0) return -1;
  if (!f.Inside(x, y)) return -1;
  Lock(&f, "転送先サーフェスのロックに失敗しました in G_DDraw_DestPixel ", nullptr);
  f.c = PrepareColour(colour);
  WithPlot(f, Arith::kExact, [&](const auto& plot) { plot.Point(x, y); });
  Unlock(f);
  return 0;
}

int G_DDraw_DrawFillBox(int x1, int y1, int x2, int y2, int colour) {
  Frame f;
  if (Begin(&f) != 0) return -1;
  f.c = PrepareColour(colour);
  RECT r{x1, y1, x2, y2};
  const RECT bounds{f.left, f.top, f.right, f.bottom};
  ClipRect(&r, &bounds);
  if (r.right <= r.left || r.bottom <= r.top) return 0;
  const RECT onSurface{r.left + f.ox, r.top + f.oy, r.right + f.ox, r.bottom + f.oy};
  const GraphDrawState& s = *f.s;
  if (s.BlendMode == 0 || f.bits == 8) {
    plat::BltDdColorFill(f.dest, &onSurface, f.c);
    return 0;
  }
  MakeWorkCopy(&f, r);
  Lock(&f, "転送先サーフェスのロックに失敗しました in G_DDraw_DrawFillBox ",
       "転送元サーフェスのロックに失敗しました in G_DDraw_DrawFillBox ");
  const uint32_t p = uint32_t(s.BlendParam) & 0xFF;
  const bool coarse = CoarseBlendFlag != 0;
  const bool blendMode = s.BlendMode >= 1 && s.BlendMode <= 3;
  if (s.BlendMode == 1 && GateOf(1, p, coarse) == Gate::kStore) {
    Unlock(f);
    plat::BltDdColorFill(f.dest, &onSurface, f.c);
    return 0;
  }
  if (blendMode && (f.bits == 16 || f.bits == 32) && GateOf(s.BlendMode, p, coarse) == Gate::kBlend) {
    const Layout l = ScreenLayout(f.bits);
    if (coarse && f.bits == 16 && l.kind != LayoutKind::kOther) {
      HalfRows(f, r, l, s.BlendMode, p);
    } else {
      WithPlot(f, Arith::kFillBox, [&](const auto& plot) {
        for (int y = r.top; y < r.bottom; ++y) plot.Span(y, r.left, r.right - 1);
      });
    }
  }
  Unlock(f);
  return 0;
}
