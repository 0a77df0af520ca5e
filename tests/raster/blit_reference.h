/*
 * Predicts the pixel a blit writes. PlainPixel and StretchPixel pick a formula from the mode,
 * parameter, brightness, coarse and mmx flags, whether a plane byte applies and the format's kind.
 * They compute it with the helpers here, which either hand each channel to chref or work on the
 * packed fields where they lie. The packed and halving forms take their masks from ConstsOf: fixed
 * for 5-6-5, 5-5-5 and 32 bits, and built from the shifts and widths otherwise. A returned nullopt
 * means the destination pixel must be left untouched.
 */
#pragma once
// A plain model of the software blits' pixel arithmetic, written channel by
// channel from the formulas over the shared per-channel reference (no code
// shared with the library's templates), used to predict every destination
// pixel of a draw.
#include <cstdint>
#include <optional>

#include "channel_reference.h"

namespace ref {

using chref::Fmt;
using chref::k32;
using chref::k555;
using chref::k565;
using chref::kGeneral;
using chref::Kind;

inline uint32_t Get(const Fmt& f, uint32_t v, int c) { return f.Get(v, c); }
inline uint32_t Max(const Fmt& f, int c) { return f.Max(c); }
using chref::T;

template <class F>
uint32_t PerCh(const Fmt& f, F fn) {
  return chref::PerChannel(f, fn);
}

// Drawing settings of one case.
struct Settings {
  // 0 copies, 1 blends, 2 adds, 3 subtracts and 7 XORs; every other value draws nothing, and
  // StretchPixel draws nothing for 7 too.
  int mode;
  // The parameter runs from 0 to 255; the coarse forms use n = (p + 1) >> 4, so 255 gives 16, 127
  // gives 8, 15 gives 1 and 14 gives 0.
  uint32_t p;
  bool bright;
  uint32_t b[3];  // red, green, blue factors
  bool coarse;
  // Picks LaneAlpha or LaneAdd over TA or TableScale, and only where coarse is off.
  bool mmx;
};

inline uint32_t TB(const Fmt& f, const Settings& s, uint32_t v) { return chref::TableBright(f, s.b, v); }
inline uint32_t CBr(const Fmt& f, const Settings& s, uint32_t v) { return chref::CoarseBright(f, s.b, v); }
inline uint32_t TA(const Fmt& f, uint32_t p, uint32_t q, uint32_t s, uint32_t d) {
  return chref::TableAlpha(f, p, q, s, d);
}
// Coarse blend for n from 1 to 15.
inline uint32_t CBl(const Fmt& f, uint32_t s, uint32_t d, uint32_t n) {
  return PerCh(f, [&](int c) {
    uint32_t sum = 0;
    for (int k = 1; k < 5; ++k) {
      if (n & (16u >> k)) sum += Get(f, s, c) >> k;
      if ((16 - n) & (16u >> k)) sum += Get(f, d, c) >> k;
    }
    return sum;
  });
}
// Scales v by n/16 the same way; bit 16 adds the whole channel, so n = 16 returns v, and n = 12 of
// 31 gives 22.
inline uint32_t CSum(const Fmt& f, uint32_t v, uint32_t n) {
  return PerCh(f, [&](int c) {
    uint32_t sum = (n & 16) ? Get(f, v, c) : 0;
    for (int k = 1; k < 5; ++k)
      if (n & (16u >> k)) sum += Get(f, v, c) >> k;
    return sum;
  });
}
inline uint32_t MulS(const Fmt& f, uint32_t v, uint32_t k) { return chref::MulScale(f, v, k); }
inline uint32_t Exact(const Fmt& f, uint32_t x, uint32_t d, uint32_t k) { return chref::ExactLerp(f, x, d, k); }
// Interpolates each field in place, without shifting it down: the unsigned difference is scaled by
// k/256 and added to d, and the mask drops what spilled out of the field. Bits outside the three
// masks come out zero.
inline uint32_t PLerp(const Fmt& f, uint32_t x, uint32_t d, uint32_t k) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t m = f.mask[c];
    out |= (((((x & m) - (d & m)) * k) >> 8) + d) & m;
  }
  return out;
}

// Constants of the packed and halving forms.
struct Consts {
  uint32_t A, G, L;
  int fill;
  uint32_t hmAdd, hmSub, ht, hl;
  int hs;
  uint32_t K;
};
// The general case builds only A, G, L and fill, and the halving members stay zero. For example,
// shifts 0, 5, 11 with widths 5, 6, 5 give G bits 5, 11, 16 and L bits 0, 5, 11.
inline Consts ConstsOf(const Fmt& f, int generalFill) {
  switch (f.kind) {
    case k565: return {0xF7DF, 0x10820, 0x0820, 5, 0x7BEF, 0x7BEF, 0x8410, 0x0821, 4, 0x7FFF};
    case k555: return {0x7BDF, 0x8420, 0x0420, 5, 0x3DEF, 0x3DEF, 0x4210, 0x0421, 4, 0x7FFF};
    case k32: return {0xFEFEFF, 0x1010100, 0x010100, 8, 0x7F7F7F, 0x7F7F7F7F, 0x808080, 0x010101, 7, 0x7FFFFFFF};
    default: {
      Consts k{};
      for (int c = 0; c < 3; ++c) {
        k.G |= 1u << (f.shift[c] + f.width[c]);
        k.L |= 1u << f.shift[c];
      }
      k.A = (f.mask[0] | f.mask[1] | f.mask[2]) & ~k.G;
      k.fill = generalFill;
      return k;
    }
  }
}
inline uint32_t PAdd(const Consts& k, uint32_t d, uint32_t s) {
  // A field's carry lands in its guard bit, and c - (c >> fill) sets the whole field: a 5-6-5 red
  // carry gives 0x10000 - 0x800 = 0xF800, which is red at its maximum.
  uint32_t t = (d & k.A) + (s & k.A), c = t & k.G;
  return t | ((d | s) & k.L) | (c - (c >> k.fill));
}
inline uint32_t PSub(const Consts& k, uint32_t d, uint32_t s) {
  // Every guard bit is set before subtracting, so a guard bit that is still set means its field
  // did not borrow. g - (g >> fill) keeps only those fields, and a field that went below zero
  // becomes 0. For example, 5-6-5 blue with g = 0x20 gives mask 0x1F.
  uint32_t x = (d | k.G) - (s & k.A), g = x & k.G;
  return x & (g - (g >> k.fill));
}
inline uint32_t HAdd(const Consts& k, uint32_t d, uint32_t s) {
  // Both values are halved so each field's sum stays below its ht bit, and a correction is derived
  // from the bits that reached ht. The result is then doubled back, with the low bits (hl) that
  // halving dropped ORed in from either input.
  uint32_t h = ((d >> 1) & k.hmAdd) + ((s >> 1) & k.hmAdd), c = h & k.ht, e = c >> k.hs;
  return ((e * k.K + c) << 1) | ((d | s) & k.hl) | (h << 1);
}
inline uint32_t HSub(const Consts& k, uint32_t d, uint32_t s) {
  uint32_t x = ((d >> 1) | k.ht) - ((s >> 1) & k.hmSub), g = x & k.ht, e = g >> k.hs;
  return ((e * k.K + g) << 1) & (x << 1);
}
inline uint32_t LaneAlpha(const Fmt& f, uint32_t s, uint32_t d, uint32_t p) {
  // At 32 bits all four bytes, the top one included, use weights p and 256 - p; other formats
  // weight d by 255 - p. For example, p = 128, s = 200 and d = 100 give (25600 + 12800) >> 8 =
  // 150.
  if (f.kind == k32) {
    uint32_t out = 0;
    for (int i = 0; i < 32; i += 8) out |= ((((s >> i) & 255) * p + ((d >> i) & 255) * (256 - p)) >> 8) << i;
    return out;
  }
  return PerCh(f, [&](int c) { return (Get(f, s, c) * p + Get(f, d, c) * (255 - p)) >> 8; });
}
inline uint32_t LaneAdd(const Fmt& f, uint32_t s, uint32_t d, uint32_t p) {
  // Adds s scaled by p/256 and clamps: d = 200, s = 255 and p = 128 give 327, which is kept at
  // 255.
  if (f.kind == k32) {
    uint32_t out = 0;
    for (int i = 0; i < 32; i += 8) {
      uint32_t v = ((d >> i) & 255) + ((((s >> i) & 255) * p) >> 8);
      out |= (v > 255 ? 255 : v) << i;
    }
    return out;
  }
  return PerCh(f, [&](int c) {
    uint32_t v = Get(f, d, c) + ((Get(f, s, c) * p) >> 8);
    return v > Max(f, c) ? Max(f, c) : v;
  });
}

// The plain blit: the pixel written for source s (raw, not keyed), plane
// byte a and destination d; nullopt leaves the destination pixel alone.
inline std::optional<uint32_t> PlainPixel(const Fmt& f, Settings st, bool plane, uint32_t s, uint32_t a,
                                          uint32_t d) {
  const bool is32 = f.kind == k32;
  // q is the destination weight handed to TA: 256 - p at 32 bits and 255 - p otherwise.
  const uint32_t p = st.p, n = (p + 1) >> 4, q = is32 ? 256 - p : 255 - p;
  const Consts k = ConstsOf(f, f.width[0]);
  // A general layout is modelled without plane or brightness, whatever the caller passes.
  if (f.kind == kGeneral) {
    plane = false;
    st.bright = false;
  }
  // This is mode 0, and the fallback of the full-strength blends: with a plane, byte 0 skips the
  // pixel, 255 copies it, and any other byte interpolates toward d.
  auto mode0 = [&](bool coarse) -> std::optional<uint32_t> {
    if (plane) {
      if (a == 0) return std::nullopt;
      if (st.bright) return a == 255 ? TB(f, st, s) : Exact(f, TB(f, st, s), d, a);
      return a == 255 ? s : PLerp(f, s, d, a);
    }
    if (st.bright) return coarse ? CBr(f, st, s) : TB(f, st, s);
    return s;
  };
  switch (st.mode) {
    case 0:
      return mode0(st.coarse);
    case 1:
      // Parameter 0 draws nothing when coarse is off; under coarse, n decides instead.
      if (!st.coarse && p == 0) return std::nullopt;
      if (f.kind == kGeneral) {
        if (st.coarse && n == 0) return std::nullopt;
        if (st.coarse ? n == 16 : p == 255) return s;
        return st.mmx && !st.coarse ? LaneAlpha(f, s, d, p) : TA(f, p, q, s, d);
      }
      if (plane) {
        if (!st.coarse && p == 255) return mode0(false);
        if (st.bright) {
          if (a == 0) return std::nullopt;
          // The plane byte scales the parameter: a = 128 and p = 200 give kk = 100.
          uint32_t kk = (a * p) >> 8, x = TB(f, st, s);
          return PerCh(f, [&](int c) { return (Get(f, x, c) * kk + Get(f, d, c) * (255 - kk)) >> 8; });
        }
        if (!st.coarse) {
          if (a == 0) return std::nullopt;
          return a == 255 ? TA(f, p, q, s, d) : PLerp(f, s, d, (a * p) >> 8);
        }
        if (n == 0) return std::nullopt;
        if (n == 16) return mode0(false);
        if (a == 0) return std::nullopt;
        // n is 8 for p from 127 to 142, and then each channel takes the halves of s and d, each
        // rounded down.
        if (n == 8)
          return a == 255 ? PerCh(f, [&](int c) { return (Get(f, s, c) >> 1) + (Get(f, d, c) >> 1); })
                          : PLerp(f, s, d, a >> 1);
        return a == 255 ? CBl(f, s, d, n) : PLerp(f, s, d, (a * p) >> 8);
      }
      if (st.coarse) {
        if (n == 0) return std::nullopt;
        if (st.bright) return n == 16 ? CBr(f, st, s) : CBl(f, CBr(f, st, s), d, n);
        if (n == 16) return s;
        if (n == 8) return PerCh(f, [&](int c) { return (Get(f, s, c) >> 1) + (Get(f, d, c) >> 1); });
        return CBl(f, s, d, n);
      }
      if (st.bright) return p == 255 ? TB(f, st, s) : TA(f, p, q, TB(f, st, s), d);
      if (p == 255) return s;
      return st.mmx ? LaneAlpha(f, s, d, p) : TA(f, p, q, s, d);
    case 2:
    case 3: {
      const bool add = st.mode == 2;
      auto packed = [&](uint32_t x) { return add ? PAdd(k, d, x) : PSub(k, d, x); };
      auto halving = [&](uint32_t x) { return add ? HAdd(k, d, x) : HSub(k, d, x); };
      if (plane) {
        if (p == 0 || (st.coarse && !st.bright && n == 0)) return std::nullopt;
        if (a == 0) return std::nullopt;
        if (st.bright) return packed(MulS(f, TB(f, st, s), (a * p) >> 8));
        if (!st.coarse) return packed(a == 255 ? chref::TableScale(f, p, s)
                                               : MulS(f, s, (a * p) >> 8));
        if (n == 16) return packed(a == 255 ? s : MulS(f, s, a));
        return packed(a == 255 ? CSum(f, s, n & 15) : MulS(f, s, (a * p) >> 8));
      }
      // Without a plane, the coarse form gates on n and the exact form gates on p.
      if (st.coarse ? n == 0 : p == 0) return std::nullopt;
      if (f.kind == kGeneral) {
        if (add && st.mmx && !st.coarse) return LaneAdd(f, s, d, p);
        return packed(chref::TableScale(f, p, s));
      }
      if (st.bright)
        return st.coarse ? halving(CSum(f, CBr(f, st, s), n))
                         : packed(chref::TableScale(f, p, TB(f, st, s)));
      if (!st.coarse) {
        if (add && st.mmx) return LaneAdd(f, s, d, p);
        return packed(chref::TableScale(f, p, s));
      }
      return halving(p == 255 ? s : CSum(f, s, n & 15));
    }
    case 7:
      // At 32 bits, mode 7 leaves the pixel as it was.
      if (is32) return std::nullopt;
      return s ^ d;
    default:
      return std::nullopt;
  }
}

// The stretched blit: the same for one pixel of a texel's footprint.
// *plainCopy tells whether the plain copy loop drew it (keyed by bit 0 of
// the flag only).
inline std::optional<uint32_t> StretchPixel(const Fmt& f, Settings st, bool plane, uint32_t s, uint32_t a, uint32_t d,
                                            bool* plainCopy) {
  const uint32_t p = st.p, n = (p + 1) >> 4;
  // A general layout uses fill 5 here, where PlainPixel uses the red width.
  const Consts k = ConstsOf(f, 5);
  *plainCopy = false;
  const bool general = f.kind == kGeneral;
  // Unlike PlainPixel, a general layout keeps its brightness when a plane applies.
  if (general && !plane) st.bright = false;
  const uint32_t sb = st.bright ? TB(f, st, s) : s;
  // Only the unbrightened copy without a plane sets plainCopy, which tells the caller to key by
  // bit 0 of the flag alone.
  auto mode0NoPlane = [&](bool coarse) -> std::optional<uint32_t> {
    if (!st.bright) {
      *plainCopy = true;
      return s;
    }
    return coarse ? CBr(f, st, s) : TB(f, st, s);
  };
  auto mode0Plane = [&]() -> std::optional<uint32_t> {
    if (a == 0) return std::nullopt;
    return a == 255 ? sb : Exact(f, sb, d, a);
  };
  switch (st.mode) {
    case 0:
      return plane ? mode0Plane() : mode0NoPlane(st.coarse && !general);
    case 1:
      if (plane) {
        if (p == 0) return std::nullopt;
        if (p == 255) return mode0Plane();
        if (a == 0) return std::nullopt;
        return a == 255 ? TA(f, p, 255 - p, sb, d) : Exact(f, sb, d, (a * p) >> 8);
      }
      if (st.coarse) {
        if (n == 0) return std::nullopt;
        if (n == 16) return mode0NoPlane(!general);
        if (!general) {
          if (st.bright) return CBl(f, CBr(f, st, s), d, n);
          if (n == 8) {
            // Bits outside the fields (the top byte, 5-5-5's bit 15) are those of s & d.
            const uint32_t fields = f.mask[0] | f.mask[1] | f.mask[2];
            uint32_t out = PerCh(f, [&](int c) { return (Get(f, s, c) + Get(f, d, c)) >> 1; });
            return out | (s & d & ~fields);
          }
          return CBl(f, s, d, n);
        }
      } else {
        if (p == 0) return std::nullopt;
        if (p == 255) return mode0NoPlane(false);
      }
      return TA(f, p, 255 - p, sb, d);
    case 2:
    case 3: {
      const bool add = st.mode == 2;
      auto packed = [&](uint32_t x) { return add ? PAdd(k, d, x) : PSub(k, d, x); };
      // Computed for every add or subtract, but used only with a plane, with coarse off, or on a
      // general layout.
      auto scaled = chref::TableScale(f, p, sb);
      if (plane) {
        if (p == 0 || a == 0) return std::nullopt;
        return packed(a == 255 ? scaled : MulS(f, scaled, a));
      }
      if (st.coarse ? n == 0 : p == 0) return std::nullopt;
      if (st.coarse && !general) {
        if (st.bright) return packed(CSum(f, CBr(f, st, s), n));
        return packed(n == 16 ? s : CSum(f, s, n));
      }
      return packed(scaled);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace ref
