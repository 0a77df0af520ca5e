#pragma once
// The pixel arithmetic of the software blitters, written once as templates
// over the pixel layout: 16-bit 5-6-5 and 5-5-5 with constant fields, any
// other 16-bit layout read from the screen format, and 32-bit X8R8G8B8.
// Channel values stay in their own field width (5 or 6 bits at 16 bits);
// BlendMultiplyTable is indexed with them directly. Whole pixels are added
// and subtracted in one integer operation, with guard bits between fields.
#include <cstdint>

#include "graphics/graphics.h"

namespace blit {

// The screen's fields as the general 16-bit layout reads them (0 red,
// 1 green, 2 blue), and the constants of its packed add and subtract.
struct LayoutInfo {
  uint32_t mask[3];
  int shift[3];
  int width[3];
  uint32_t guard;  // the bit just above every field
  uint32_t add;    // every field bit except the guard bits
  uint32_t low;    // the lowest bit of every field
  int fillShift;   // how far a guard bit is smeared down to saturate
};

// Fills info from ScreenColorInfo; fillShift is the caller's.
void MakeLayoutInfo(LayoutInfo* info, int fillShift);

enum class Layout { k565, k555, kGeneral, k32 };

// Which of the three layouts a 16-bit screen format is.
Layout Layout16Of(const ColorInfo& format);

template <Layout K>
struct Lay;

// Common body of the two fixed 16-bit layouts.
template <uint32_t RM, uint32_t GM, int GS, int GW, uint32_t M1, uint32_t M2, uint32_t M3, uint32_t M4, uint32_t AM,
          uint32_t GD, uint32_t LO, uint32_t HT, uint32_t HL>
struct Fixed16 {
  using Pixel = uint16_t;
  static constexpr bool kSixteen = true;
  static constexpr uint32_t kMask[3] = {RM, GM, 0x1F};
  static constexpr int kShift[3] = {GS + GW, GS, 0};
  static constexpr int kWidth[3] = {5, GW, 5};
  static constexpr uint32_t kM[5] = {0xFFFF, M1, M2, M3, M4};
  explicit Fixed16(const LayoutInfo*) {}
  static constexpr uint32_t Mask(int c) { return kMask[c]; }
  static constexpr uint32_t Get(uint32_t p, int c) { return (p & kMask[c]) >> kShift[c]; }
  static constexpr uint32_t Put(uint32_t v, int c) { return v << kShift[c]; }
  static constexpr uint32_t Max(int c) { return kMask[c] >> kShift[c]; }
  static constexpr uint32_t M(int k) { return kM[k]; }
  static constexpr uint32_t A() { return AM; }
  static constexpr uint32_t G() { return GD; }
  static constexpr uint32_t L() { return LO; }
  static constexpr int Fill() { return 5; }
  static constexpr uint32_t Hm(bool) { return M1; }
  static constexpr uint32_t Ht() { return HT; }
  static constexpr uint32_t Hl() { return HL; }
  static constexpr int HShift() { return 4; }
  static constexpr uint32_t HK() { return 0x7FFF; }
  static constexpr uint32_t HKeep() { return 0xFFFFFFFF; }
};

template <>
struct Lay<Layout::k565>
    : Fixed16<0xF800, 0x07E0, 5, 6, 0x7BEF, 0x39E7, 0x18E3, 0x0861, 0xF7DF, 0x10820, 0x0820, 0x8410, 0x0821> {
  using Fixed16::Fixed16;
};
template <>
struct Lay<Layout::k555>
    : Fixed16<0x7C00, 0x03E0, 5, 5, 0x3DEF, 0x1CE7, 0x0C63, 0x0421, 0x7BDF, 0x8420, 0x0420, 0x4210, 0x0421> {
  using Fixed16::Fixed16;
};

template <>
struct Lay<Layout::kGeneral> {
  using Pixel = uint16_t;
  static constexpr bool kSixteen = true;
  const LayoutInfo* info;
  explicit Lay(const LayoutInfo* i) : info(i) {}
  uint32_t Mask(int c) const { return info->mask[c]; }
  uint32_t Get(uint32_t p, int c) const { return (p & info->mask[c]) >> info->shift[c]; }
  uint32_t Put(uint32_t v, int c) const { return v << info->shift[c]; }
  uint32_t Max(int c) const { return info->mask[c] >> info->shift[c]; }
  uint32_t A() const { return info->add; }
  uint32_t G() const { return info->guard; }
  uint32_t L() const { return info->low; }
  int Fill() const { return info->fillShift; }
};

template <>
struct Lay<Layout::k32> {
  using Pixel = uint32_t;
  static constexpr bool kSixteen = false;
  static constexpr uint32_t kM[5] = {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
  explicit Lay(const LayoutInfo*) {}
  static constexpr uint32_t Mask(int c) { return 0xFFu << (16 - 8 * c); }
  static constexpr uint32_t Get(uint32_t p, int c) { return (p >> (16 - 8 * c)) & 0xFF; }
  static constexpr uint32_t Put(uint32_t v, int c) { return v << (16 - 8 * c); }
  static constexpr uint32_t Max(int) { return 0xFF; }
  static constexpr uint32_t M(int k) { return kM[k]; }
  static constexpr uint32_t A() { return 0xFEFEFF; }
  static constexpr uint32_t G() { return 0x1010100; }
  static constexpr uint32_t L() { return 0x010100; }
  static constexpr int Fill() { return 8; }
  static constexpr uint32_t Hm(bool subtract) { return subtract ? 0x7F7F7F7F : 0x7F7F7F; }
  static constexpr uint32_t Ht() { return 0x808080; }
  static constexpr uint32_t Hl() { return 0x010101; }
  static constexpr int HShift() { return 7; }
  static constexpr uint32_t HK() { return 0x7FFFFFFF; }
  static constexpr uint32_t HKeep() { return 0xFFFFFFFF; }
};

// A fixed 16-bit layout seen two pixels at a time in one 32-bit word: every
// constant doubled into both halves. The halving add's top carry of the low
// pixel is kept out of the high pixel's lowest bit, so a pair gives exactly
// the two pixels the one-pixel form gives.
template <class L>
struct PairLay {
  static constexpr uint32_t D(uint32_t v) { return v | (v << 16); }
  static constexpr uint32_t M(int k) { return D(L::M(k)); }
  static constexpr uint32_t Hm(bool subtract) { return D(L::Hm(subtract)); }
  static constexpr uint32_t Ht() { return D(L::Ht()); }
  static constexpr uint32_t Hl() { return D(L::Hl()); }
  static constexpr int HShift() { return L::HShift(); }
  static constexpr uint32_t HK() { return 0x7FFFFFFF; }
  static constexpr uint32_t HKeep() { return 0xFFFEFFFF; }
};

// Row a of the multiply table: T[a][b] = (a * b) >> 8.
inline const int32_t* TableRow(uint32_t a) { return BlendMultiplyTable[a]; }

// ---------------------------------------------------------------------------
// Formula families
// ---------------------------------------------------------------------------

// Brightness through the table: each field scaled by its factor / 256.
struct TableBrightRows {
  const int32_t* row[3];
};
template <class L>
inline uint32_t TableBright(const L& l, const TableBrightRows& b, uint32_t s) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= l.Put(uint32_t(b.row[c][l.Get(s, c)]), c);
  return out;
}

// Brightness in sixteenths by shifts and masks: s' = sum over k of
// ((s >> k) & mask[k]), mask[k] holding the fields whose factor has bit 16 >> k.
struct CoarseBrightMasks {
  uint32_t mask[5];
};
template <class L>
inline CoarseBrightMasks MakeCoarseBright(const L& l, const uint32_t factor[3]) {
  CoarseBrightMasks m{};
  for (int c = 0; c < 3; ++c) {
    const uint32_t n = (factor[c] + 1) >> 4;
    for (int k = 0; k < 5; ++k)
      if (n & (16u >> k)) m.mask[k] |= (l.Mask(c) >> k) & l.Mask(c);
  }
  return m;
}
inline uint32_t CoarseBright(const CoarseBrightMasks& m, uint32_t s) {
  uint32_t out = 0;
  for (int k = 0; k < 5; ++k) out += (s >> k) & m.mask[k];
  return out;
}

// out_c = P[s_c] + Q[d_c] with P, Q rows of the table; never carries.
template <class L>
inline uint32_t TableAlpha(const L& l, const int32_t* P, const int32_t* Q, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= l.Put(uint32_t(P[l.Get(s, c)] + Q[l.Get(d, c)]), c);
  return out;
}

// Per field P[s_c] (a scaling of the source through one table row).
template <class L>
inline uint32_t TableScale(const L& l, const int32_t* P, uint32_t s) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= l.Put(uint32_t(P[l.Get(s, c)]), c);
  return out;
}

// Per field (s_c * k) >> 8 for a factor k up to 255 (a product, no table).
template <class L>
inline uint32_t MulScale(const L& l, uint32_t s, uint32_t k) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= l.Put((l.Get(s, c) * k) >> 8, c);
  return out;
}

// The source half of a coarse blend: sum over k = 1..4 of (x >> k) & M_k for
// the bits 16 >> k of n (k = 0, the whole pixel, when n is 16).
template <class L>
inline uint32_t CoarseSum(const L& l, uint32_t x, uint32_t n) {
  uint32_t out = 0;
  if (n & 16) out += x & l.M(0);
  for (int k = 1; k < 5; ++k)
    if (n & (16u >> k)) out += (x >> k) & l.M(k);
  return out;
}

// The coarse blend of source and destination in sixteenths.
template <class L>
inline uint32_t CoarseBlend(const L& l, uint32_t s, uint32_t d, uint32_t n) {
  const uint32_t m = 16 - n;
  uint32_t out = 0;
  for (int k = 1; k < 5; ++k) {
    if (n & (16u >> k)) out += (s >> k) & l.M(k);
    if (m & (16u >> k)) out += (d >> k) & l.M(k);
  }
  if (n == 16) out += s;
  if (m == 16) out += d;
  return out;
}

// Lerp of the fields from d towards x by k / 256 with the whole d added
// before masking, so lower fields of d take part in the rounding of the upper.
template <class L>
inline uint32_t PackedLerp(const L& l, uint32_t x, uint32_t d, uint32_t k) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const uint32_t f = l.Mask(c);
    out |= (((((x & f) - (d & f)) * k) >> 8) + d) & f;
  }
  return out;
}

// Exact per-field lerp: d_c + (x_c - d_c) * k / 256 rounded down.
template <class L>
inline uint32_t ExactLerp(const L& l, uint32_t x, uint32_t d, uint32_t k) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t dc = int32_t(l.Get(d, c)), xc = int32_t(l.Get(x, c));
    out |= l.Put(uint32_t((256 * dc + (xc - dc) * int32_t(k)) >> 8), c);
  }
  return out;
}

// Saturating whole-pixel add and subtract through the guard bits.
inline uint32_t PackedAdd(uint32_t d, uint32_t s, uint32_t A, uint32_t G, uint32_t L, int fill) {
  const uint32_t t = (d & A) + (s & A);
  const uint32_t c = t & G;
  return t | ((d | s) & L) | (c - (c >> fill));
}
inline uint32_t PackedSub(uint32_t d, uint32_t s, uint32_t A, uint32_t G, int fill) {
  const uint32_t x = (d | G) - (s & A);
  const uint32_t g = x & G;
  return x & (g - (g >> fill));
}

// The halving forms of add and subtract: work on halves so that no guard
// bit above the top field is needed.
template <class L>
inline uint32_t HalvingAdd(const L& l, uint32_t d, uint32_t s) {
  const uint32_t hm = l.Hm(false);
  const uint32_t h = ((d >> 1) & hm) + ((s >> 1) & hm);
  const uint32_t c = h & l.Ht();
  const uint32_t e = c >> l.HShift();
  return ((e * l.HK() + c) << 1) | ((d | s) & l.Hl()) | ((h << 1) & l.HKeep());
}
template <class L>
inline uint32_t HalvingSub(const L& l, uint32_t d, uint32_t s) {
  const uint32_t x = ((d >> 1) | l.Ht()) - ((s >> 1) & l.Hm(true));
  const uint32_t g = x & l.Ht();
  const uint32_t e = g >> l.HShift();
  return ((e * l.HK() + g) << 1) & (x << 1);
}

// The lane forms of alpha and add (what the MMX loops compute): at 32 bits
// every byte in its own lane, the top byte too; at 16 bits the fields.
inline uint32_t LaneAlpha32(uint32_t s, uint32_t d, uint32_t p) {
  const uint32_t q = 256 - p;
  uint32_t out = 0;
  for (int i = 0; i < 32; i += 8) {
    uint32_t v = (((s >> i) & 0xFF) * p + ((d >> i) & 0xFF) * q) >> 8;
    out |= (v > 255 ? 255 : v) << i;
  }
  return out;
}
template <class L>
inline uint32_t LaneAlpha16(const L& l, uint32_t s, uint32_t d, uint32_t p) {
  const uint32_t q = 255 - p;
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t v = (l.Get(s, c) * p + l.Get(d, c) * q) >> 8;
    out |= l.Put(v > 255 ? 255 : v, c);
  }
  return out;
}
inline uint32_t LaneAdd32(uint32_t s, uint32_t d, uint32_t p) {
  uint32_t out = 0;
  for (int i = 0; i < 32; i += 8) {
    uint32_t v = ((d >> i) & 0xFF) + ((((s >> i) & 0xFF) * p) >> 8);
    out |= (v > 255 ? 255 : v) << i;
  }
  return out;
}
template <class L>
inline uint32_t LaneAdd16(const L& l, uint32_t s, uint32_t d, uint32_t p) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const uint32_t max = l.Max(c);
    uint32_t v = l.Get(d, c) + ((l.Get(s, c) * p) >> 8);
    out |= l.Put(v > max ? max : v, c);
  }
  return out;
}

}  // namespace blit
