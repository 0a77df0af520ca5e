#pragma once
// The textured pixel operations of the rotation and triangle rasterisers,
// chosen once per call from the drawing state: the blend mode, the alpha
// plane, brightness (by table or, under the coarse flag, by shifts) and
// the table or coarse style of blending. Each is a raster::PixelOp over the
// texel s, its plane byte a and the destination as read d.
#include <cstdint>
#include <type_traits>

#include "raster/rows.h"

namespace poly {

using raster::BlendState;

// Calls visit(op) with the textured operation of the drawing state; false
// when the state draws nothing. General 16-bit layouts always blend in the
// table style and apply brightness only with an alpha plane.
template <class L, class V>
bool SelectTextured(const L l, const BlendState& b, bool plane, V&& visit) {
  using namespace raster;
  constexpr bool kGeneral = L::kGeneral;
  int mode = b.mode;
  if (mode < 0 || mode > 3) return false;
  if (mode != 0) {
    if (plane || !b.coarse) {
      if (b.p == 0) return false;
      if (mode == 1 && b.p == 255) mode = 0;
    } else {
      if (b.n == 0) return false;
      if (mode == 1 && b.n == 16) mode = 0;
    }
  }
  const uint32_t p = b.p, n = b.n;
  const uint32_t f0 = b.factor[0], f1 = b.factor[1], f2 = b.factor[2];
  auto tableBright = [=](auto s) RASTER_LAMBDA {
    const uint32_t f[3] = {f0, f1, f2};
    return TableBright(l, f, s);
  };
  // Calls fn(brightness step) with the table brightness or none.
  auto withTableBright = [&](auto fn) RASTER_LAMBDA {
    if (b.bright) fn(tableBright);
    else fn([](auto s) RASTER_LAMBDA { return s; });
  };

  if (mode == 0) {
    if (plane) {
      withTableBright([&](auto br) RASTER_LAMBDA {
        visit(MakeOp<true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
          const auto x = br(s);
          return Select(Eq(a, 255u), x, ExactLerp(l, x, d, a));
        }));
      });
    } else if (!b.bright || kGeneral) {
      visit(MakeOp<false, false>([](auto s, auto, auto) RASTER_LAMBDA { return s; }));
    } else if constexpr (!kGeneral) {
      if (b.coarse) {
        const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
        visit(MakeOp<false, false>([=](auto s, auto, auto) RASTER_LAMBDA { return CoarseBright(cb, s); }));
      } else {
        visit(MakeOp<false, false>([=](auto s, auto, auto) RASTER_LAMBDA { return tableBright(s); }));
      }
    }
    return true;
  }
  if (mode == 1) {
    if (plane) {
      withTableBright([&](auto br) RASTER_LAMBDA {
        visit(MakeOp<true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
          const auto x = br(s);
          return Select(Eq(a, 255u), TableAlpha(l, p, 255 - p, x, d), ExactLerp(l, x, d, Mul16(a, p) >> 8));
        }));
      });
    } else if (kGeneral) {
      visit(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return TableAlpha(l, p, 255 - p, s, d); }));
    } else if constexpr (!kGeneral) {
      const CoarseBlender<L> blend(l, n);
      if (!b.coarse) {
        withTableBright([&](auto br) RASTER_LAMBDA {
          visit(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return TableAlpha(l, p, 255 - p, br(s), d); }));
        });
      } else if (b.bright) {
        const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
        visit(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return blend(CoarseBright(cb, s), d); }));
      } else if (n == 8) {
        visit(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return Average(l, s, d); }));
      } else {
        visit(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return blend(s, d); }));
      }
    }
    return true;
  }
  // Add and subtract: the source scaled (by the table, by sixteenths, not at
  // all, or by the table and the plane byte), then the guard-bit forms.
  const bool add = mode == 2;
  auto combine = [&](auto planeTag, auto source) RASTER_LAMBDA {
    constexpr bool kPlane = decltype(planeTag)::value;
    if (add)
      visit(MakeOp<true, kPlane>(
          [=](auto s, auto a, auto d) RASTER_LAMBDA { return PackedAdd(d, source(s, a), l.A(), l.G(), l.L(), l.Fill()); }));
    else
      visit(MakeOp<true, kPlane>(
          [=](auto s, auto a, auto d) RASTER_LAMBDA { return PackedSub(d, source(s, a), ~l.G(), l.G(), l.Fill()); }));
  };
  using Yes = std::true_type;
  using No = std::false_type;
  if (plane) {
    withTableBright([&](auto br) RASTER_LAMBDA {
      combine(Yes{}, [=](auto s, auto a) RASTER_LAMBDA {
        const auto x = Scale(l, br(s), p);
        return Select(Eq(a, 255u), x, Scale(l, x, a));
      });
    });
  } else if (kGeneral) {
    combine(No{}, [=](auto s, auto) RASTER_LAMBDA { return Scale(l, s, p); });
  } else if constexpr (!kGeneral) {
    if (!b.coarse) {
      withTableBright([&](auto br) RASTER_LAMBDA { combine(No{}, [=](auto s, auto) RASTER_LAMBDA { return Scale(l, br(s), p); }); });
    } else {
      const CoarseTerms terms = MakeCoarseTerms(l, n, L::M(0));
      if (b.bright) {
        const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
        combine(No{}, [=](auto s, auto) RASTER_LAMBDA { return terms.Sum(CoarseBright(cb, s)); });
      } else if (n == 16) {
        combine(No{}, [](auto s, auto) RASTER_LAMBDA { return s; });
      } else {
        combine(No{}, [=](auto s, auto) RASTER_LAMBDA { return terms.Sum(s); });
      }
    }
  }
  return true;
}

}  // namespace poly
