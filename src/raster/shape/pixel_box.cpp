// The single pixel and the filled box. The pixel uses exact per-field
// arithmetic and never copies; the box is a hardware colour fill whenever
// nothing is blended, else software rows (on halved fields while blending
// coarsely at 16 bits).
#include "raster/shape/shape.h"
#include "raster/shape/shape_frame.h"

namespace shape {
namespace {

// The coarse 16-bit blends of the filled box on halved fields (the top four
// bits of each field survive): S the coarse colour, H its half.
void HalfRows(const Frame& f, const RECT& r, int mode, uint32_t p, bool is565) {
  using namespace raster;
  const uint32_t n = (p + 1) >> 4;
  const uint32_t A = is565 ? 0x7BEF : 0x3DEF, G = is565 ? 0x8410 : 0x4210, O = is565 ? 0x0821 : 0x0421;
  uint32_t S = 0;
  CoarseTerms dest{};
  if (is565) {
    S = CoarseSum(Traits<Layout::kRgb565>{}, f.c, n);
    dest = MakeCoarseTerms(Traits<Layout::kRgb565>{}, 16 - n, 0);
  } else {
    S = CoarseSum(Traits<Layout::kRgb555>{}, f.c, n);
    dest = MakeCoarseTerms(Traits<Layout::kRgb555>{}, 16 - n, 0);
  }
  const uint32_t H = (S >> 1) & A;
  auto rows = [&](auto op) RASTER_LAMBDA {
    for (int y = r.top; y < r.bottom; ++y) DrawSpan<uint16_t>(f.WriteAt(r.left, y), f.ReadAt(r.left, y), r.right - r.left, op);
  };
  if (mode == 1) {
    rows(MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return S + dest.Sum(d); }));
  } else if (mode == 2) {
    rows(MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA {
      const auto y = ((d >> 1) & A) + H;
      const auto t = y & G;
      return ((t - (t >> 4)) << 1) | ((d | S) & O) | (y << 1);
    }));
  } else {
    rows(MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA {
      const auto x = ((d >> 1) | G) - H;
      const auto g = x & G;
      return ((g - (g >> 4)) & x) << 1;
    }));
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
  WithPlot(f, Arith::kExact, [&](const auto& plot) RASTER_LAMBDA { plot.Point(x, y); });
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
    plat::BltDdColorFill(f.surfaces.dest, &onSurface, f.c);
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
    plat::BltDdColorFill(f.surfaces.dest, &onSurface, f.c);
    return 0;
  }
  if (blendMode && (f.bits == 16 || f.bits == 32) && GateOf(s.BlendMode, p, coarse) == Gate::kBlend) {
    const raster::Layout l16 = raster::Layout16Of(ScreenColorInfo);
    if (coarse && f.bits == 16 && l16 != raster::Layout::kGeneral16) {
      HalfRows(f, r, s.BlendMode, p, l16 == raster::Layout::kRgb565);
    } else {
      WithPlot(f, Arith::kFillBox, [&](const auto& plot) RASTER_LAMBDA {
        for (int y = r.top; y < r.bottom; ++y) plot.Span(y, r.left, r.right - 1);
      });
    }
  }
  Unlock(f);
  return 0;
}
