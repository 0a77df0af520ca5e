#pragma once
// The pixel foundation of every software rasteriser: the plain and
// stretched blits, the rotation and triangle rasterisers, the shapes and
// the software Direct3D device. What it offers:
//
//  - Load<P> / Store<P>: unaligned pixel access (P = uint8_t, uint16_t or
//    uint32_t), and PixelAt / RowAt for row and pitch addressing.
//  - Layout traits, Traits<Layout::K>: the fields (0 red, 1 green, 2 blue,
//    3 alpha where the layout has one), their masks, shifts and widths,
//    Get / Put of a field value, and the constants of the packed forms (the
//    sixteenths masks M(k), the guard-bit add and subtract, the halving
//    forms). Layouts: X8R8G8B8 and A8R8G8B8, 5-6-5, 5-5-5, any other 16-bit
//    layout described by a ColorInfo (General16, constants made at run time
//    by MakeGeneral16), 8-bit palette indices, and the texture layouts
//    A4R4G4B4 and A1R5G5B5 (alpha as field 3, as in A8R8G8B8).
//  - Per-channel arithmetic (TableBright, Scale, TableAlpha, the coarse
//    sums, the lerps, PackedAdd / PackedSub, the halving and lane forms),
//    each written once over the value type: uint32_t computes one pixel, a
//    lane vector of raster/simd.h computes several with the same bits.
//    Field values stay in their own width (5 or 6 bits at 16 bits); a
//    product a * b >> 8 of two 8-bit values is BlendMultiplyTable[a][b].
//  - BlendState: the drawing state a draw reads once (mode, parameter and
//    its sixteenths, brightness factors, the coarse and MMX flags).
//
// Beside it: raster/simd.h (the lane vectors: Lanes, eight pixels in 32-bit
// lanes; NarrowLanes, sixteen 16-bit pixels; the 32-bit pixels' bytes in
// 16-bit lanes; the AVX2 choice), raster/rows.h (the row loops over a pixel
// operation: PixelOp / SpanOp, DrawRows, DrawSpan, FillRows, CopyRows), and
// raster/draw_frame.h (the per-draw record of surfaces, locks and work
// copies of the DirectDraw back end). Whatever a loop calls on lanes must be
// inlined into it (RASTER_INLINE, and RASTER_LAMBDA on lambdas): an AVX2
// loop and a baseline function pass 32-byte vectors differently.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gralt.h"
#include "raster/simd.h"

namespace raster {

// ---------------------------------------------------------------------------
// Pixel access and addressing
// ---------------------------------------------------------------------------
template <class P>
RASTER_INLINE uint32_t Load(const uint8_t* p) {
  P v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class P>
RASTER_INLINE void Store(uint8_t* p, uint32_t v) {
  const P w = P(v);
  std::memcpy(p, &w, sizeof w);
}

// Row y of a surface, and pixel (x, y) of bytes-per-pixel size.
inline uint8_t* RowAt(uint8_t* bits, int pitch, int64_t y) { return bits + y * pitch; }
inline const uint8_t* RowAt(const uint8_t* bits, int pitch, int64_t y) { return bits + y * pitch; }
inline uint8_t* PixelAt(uint8_t* bits, int pitch, int bytes, int64_t x, int64_t y) {
  return bits + y * pitch + x * bytes;
}
inline const uint8_t* PixelAt(const uint8_t* bits, int pitch, int bytes, int64_t x, int64_t y) {
  return bits + y * pitch + x * bytes;
}

// ---------------------------------------------------------------------------
// Scalar forms of the lane operations (raster/simd.h has the vector ones)
// ---------------------------------------------------------------------------
// a * b where the product fits 16 bits (field values, factors up to 256).
inline uint32_t Mul16(uint32_t a, uint32_t b) { return a * b; }
// a * b modulo 2^32.
inline uint32_t Mul32(uint32_t a, uint32_t b) { return a * b; }
inline bool Eq(uint32_t a, uint32_t b) { return a == b; }
inline uint32_t Select(bool m, uint32_t a, uint32_t b) { return m ? a : b; }
inline uint32_t MinU(uint32_t a, uint32_t b) { return a < b ? a : b; }
// Unsigned a >= b.
inline bool GeU(uint32_t a, uint32_t b) { return a >= b; }

// k as a T: a value of T as it is, a constant in every lane.
template <class T, class K>
RASTER_INLINE T Widen(K k) {
  if constexpr (std::is_same_v<K, T>) {
    return k;
  } else {
    return Splat<T>(uint32_t(k));
  }
}

// ---------------------------------------------------------------------------
// Layouts
// ---------------------------------------------------------------------------
enum class Layout { kIndex8, kRgb565, kRgb555, kGeneral16, kXrgb8888, kArgb8888, kArgb4444, kArgb1555 };

template <Layout K>
struct Traits;

// Constants of the fixed 16-bit layouts (red and blue 5 bits, green 5 or 6).
template <uint32_t RM, uint32_t GM, int GS, int GW, uint32_t M1, uint32_t M2, uint32_t M3, uint32_t M4, uint32_t AM,
          uint32_t GD, uint32_t LO, uint32_t HT, uint32_t HL>
struct Fixed16 {
  using Pixel = uint16_t;
  static constexpr int kBytes = 2;
  static constexpr bool kSixteen = true;
  static constexpr bool kGeneral = false;
  static constexpr bool kHasAlpha = false;
  static constexpr uint32_t kMask[3] = {RM, GM, 0x1F};
  static constexpr int kShift[3] = {GS + GW, GS, 0};
  static constexpr int kWidth[3] = {5, GW, 5};
  static constexpr uint32_t kM[5] = {0xFFFF, M1, M2, M3, M4};
  static constexpr uint32_t Mask(int c) { return kMask[c]; }
  static constexpr int Shift(int c) { return kShift[c]; }
  static constexpr int Width(int c) { return kWidth[c]; }
  static constexpr uint32_t Max(int c) { return kMask[c] >> kShift[c]; }
  template <class T>
  RASTER_INLINE static T Get(T p, int c) {
    return (p & kMask[c]) >> kShift[c];
  }
  template <class T>
  RASTER_INLINE static T Put(T v, int c) {
    return v << kShift[c];
  }
  // Sixteenths masks: M(0) the whole pixel, M(k) the fields shifted down by k.
  static constexpr uint32_t M(int k) { return kM[k]; }
  // Guard-bit add and subtract: A every field bit but the guard bits, G the
  // bit above each field, L the lowest bits of red and green, and how far a
  // guard bit is smeared down to saturate.
  static constexpr uint32_t A() { return AM; }
  static constexpr uint32_t G() { return GD; }
  static constexpr uint32_t L() { return LO; }
  static constexpr int Fill() { return 5; }
  // Halving add and subtract (see HalvingAdd).
  static constexpr uint32_t Hm(bool) { return M1; }
  static constexpr uint32_t Ht() { return HT; }
  static constexpr uint32_t Hl() { return HL; }
  static constexpr int HShift() { return 4; }
  static constexpr int HKShift() { return 15; }  // K = 0x7FFF
};

template <>
struct Traits<Layout::kRgb565>
    : Fixed16<0xF800, 0x07E0, 5, 6, 0x7BEF, 0x39E7, 0x18E3, 0x0861, 0xF7DF, 0x10820, 0x0820, 0x8410, 0x0821> {};
template <>
struct Traits<Layout::kRgb555>
    : Fixed16<0x7C00, 0x03E0, 5, 5, 0x3DEF, 0x1CE7, 0x0C63, 0x0421, 0x7BDF, 0x8420, 0x0420, 0x4210, 0x0421> {};

// X8R8G8B8 screens; the top byte is no field but takes part where a formula
// works on the whole pixel.
template <>
struct Traits<Layout::kXrgb8888> {
  using Pixel = uint32_t;
  static constexpr int kBytes = 4;
  static constexpr bool kSixteen = false;
  static constexpr bool kGeneral = false;
  static constexpr bool kHasAlpha = false;
  static constexpr uint32_t kM[5] = {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
  static constexpr uint32_t Mask(int c) { return 0xFFu << (16 - 8 * c); }
  static constexpr int Shift(int c) { return 16 - 8 * c; }
  static constexpr int Width(int) { return 8; }
  static constexpr uint32_t Max(int) { return 0xFF; }
  template <class T>
  RASTER_INLINE static T Get(T p, int c) {
    return (p >> (16 - 8 * c)) & 0xFFu;
  }
  template <class T>
  RASTER_INLINE static T Put(T v, int c) {
    return v << (16 - 8 * c);
  }
  static constexpr uint32_t M(int k) { return kM[k]; }
  static constexpr uint32_t A() { return 0xFEFEFF; }
  static constexpr uint32_t G() { return 0x1010100; }
  static constexpr uint32_t L() { return 0x010100; }
  static constexpr int Fill() { return 8; }
  static constexpr uint32_t Hm(bool subtract) { return subtract ? 0x7F7F7F7F : 0x7F7F7F; }
  static constexpr uint32_t Ht() { return 0x808080; }
  static constexpr uint32_t Hl() { return 0x010101; }
  static constexpr int HShift() { return 7; }
  static constexpr int HKShift() { return 31; }  // K = 0x7FFFFFFF
};

// A8R8G8B8 textures: X8R8G8B8 with the top byte as field 3.
template <>
struct Traits<Layout::kArgb8888> : Traits<Layout::kXrgb8888> {
  static constexpr bool kHasAlpha = true;
  static constexpr uint32_t Mask(int c) { return c == 3 ? 0xFF000000u : 0xFFu << (16 - 8 * c); }
  static constexpr int Shift(int c) { return c == 3 ? 24 : 16 - 8 * c; }
  template <class T>
  RASTER_INLINE static T Get(T p, int c) {
    return (p >> Shift(c)) & 0xFFu;
  }
  template <class T>
  RASTER_INLINE static T Put(T v, int c) {
    return v << Shift(c);
  }
};

// The 16-bit texture layouts with alpha, A4R4G4B4 and A1R5G5B5: four fields,
// alpha as field 3. Only the 3D device reads and writes them.
template <uint32_t RM, uint32_t GM, uint32_t BM, uint32_t AM>
struct Alpha16 {
  using Pixel = uint16_t;
  static constexpr int kBytes = 2;
  static constexpr bool kSixteen = true;
  static constexpr bool kGeneral = false;
  static constexpr bool kHasAlpha = true;
  static constexpr uint32_t kMask[4] = {RM, GM, BM, AM};
  static constexpr uint32_t Mask(int c) { return kMask[c]; }
  static constexpr int Shift(int c) { return __builtin_ctz(kMask[c]); }
  static constexpr int Width(int c) { return __builtin_popcount(kMask[c]); }
  static constexpr uint32_t Max(int c) { return kMask[c] >> Shift(c); }
  template <class T>
  static T Get(T p, int c) {
    return (p & kMask[c]) >> Shift(c);
  }
  template <class T>
  static T Put(T v, int c) {
    return v << Shift(c);
  }
};
template <>
struct Traits<Layout::kArgb4444> : Alpha16<0x0F00, 0x00F0, 0x000F, 0xF000> {};
template <>
struct Traits<Layout::kArgb1555> : Alpha16<0x7C00, 0x03E0, 0x001F, 0x8000> {};

// Palette indices: no fields, no arithmetic.
template <>
struct Traits<Layout::kIndex8> {
  using Pixel = uint8_t;
  static constexpr int kBytes = 1;
  static constexpr bool kSixteen = false;
  static constexpr bool kGeneral = false;
  static constexpr bool kHasAlpha = false;
};

// Any other 16-bit layout: masks and shifts from a ColorInfo, the packed
// constants derived from them. Fields must be 1 to 8 bits wide inside the
// low 16 bits (a wider field could not index a row of the multiply table).
struct General16Info {
  uint32_t mask[3];
  int shift[3];
  int width[3];
  uint32_t guard;  // the bit just above every field
  uint32_t add;    // every field bit except the guard bits
  uint32_t low;    // the lowest bit of every field
  int fill;        // how far a guard bit is smeared down to saturate
};
// False (info left unusable) when a field breaks the rule above.
bool MakeGeneral16(const ColorInfo& format, int fill, General16Info* info);

template <>
struct Traits<Layout::kGeneral16> {
  using Pixel = uint16_t;
  static constexpr int kBytes = 2;
  static constexpr bool kSixteen = true;
  static constexpr bool kGeneral = true;
  static constexpr bool kHasAlpha = false;
  General16Info info;  // held by value: the pixel loops keep it in registers
  explicit Traits(const General16Info& i) : info(i) {}
  uint32_t Mask(int c) const { return info.mask[c]; }
  int Shift(int c) const { return info.shift[c]; }
  int Width(int c) const { return info.width[c]; }
  uint32_t Max(int c) const { return info.mask[c] >> info.shift[c]; }
  template <class T>
  RASTER_INLINE T Get(T p, int c) const {
    return (p & info.mask[c]) >> info.shift[c];
  }
  template <class T>
  RASTER_INLINE T Put(T v, int c) const {
    return (v << info.shift[c]) & info.mask[c];
  }
  uint32_t A() const { return info.add; }
  uint32_t G() const { return info.guard; }
  uint32_t L() const { return info.low; }
  int Fill() const { return info.fill; }
};

// Which 16-bit layout a format is: 5-6-5, 5-5-5 or general.
Layout Layout16Of(const ColorInfo& format);

// Calls fn(traits) for one of the layouts without alpha that screens and the
// 3D device's targets have (565, 555, X8R8G8B8); false for any other, so that
// only these are made into loops.
template <class Fn>
bool WithOpaqueLayout(Layout k, Fn&& fn) {
  switch (k) {
    case Layout::kRgb565:
      fn(Traits<Layout::kRgb565>{});
      return true;
    case Layout::kRgb555:
      fn(Traits<Layout::kRgb555>{});
      return true;
    case Layout::kXrgb8888:
      fn(Traits<Layout::kXrgb8888>{});
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Per-channel arithmetic. l is a layout's traits, T uint32_t or a lane
// vector; every form gives one pixel's bits whichever T computes it.
// ---------------------------------------------------------------------------

// Per field (k * v_c) >> 8 for k up to 255: T[k][v_c], the table scaling
// (k a constant or one factor per lane).
template <class L, class T, class K>
RASTER_INLINE T Scale(const L& l, T v, K k) {
  T out = l.Put(Mul16(l.Get(v, 0), k) >> 8, 0);
  out = out | l.Put(Mul16(l.Get(v, 1), k) >> 8, 1);
  return out | l.Put(Mul16(l.Get(v, 2), k) >> 8, 2);
}

// Brightness through the table: each field scaled by its own factor / 256.
template <class L, class T>
RASTER_INLINE T TableBright(const L& l, const uint32_t factor[3], T s) {
  T out = l.Put(Mul16(l.Get(s, 0), factor[0]) >> 8, 0);
  out = out | l.Put(Mul16(l.Get(s, 1), factor[1]) >> 8, 1);
  return out | l.Put(Mul16(l.Get(s, 2), factor[2]) >> 8, 2);
}

// The coarse sums over the sixteenths masks of a layout, with the terms an
// n in sixteenths selects made once: Sum(x) adds (x >> k) & M_k for every
// bit 16 >> k of n, k = 0 being x & M(0) (or the whole x, see below).
struct CoarseTerms {
  int count;         // terms in use
  int shift[5];      // k of each
  uint32_t mask[5];  // M_k of each
  template <class T>
  RASTER_INLINE T Sum(T x) const {
    T out{};
    for (int i = 0; i < count; ++i) out = out + ((x >> shift[i]) & mask[i]);
    return out;
  }
};
// wholeMask is what bit 16 of n keeps of x: M(0), or all bits for the forms
// that add the whole pixel.
template <class L>
RASTER_INLINE CoarseTerms MakeCoarseTerms(const L& l, uint32_t n, uint32_t wholeMask) {
  CoarseTerms t{};
  for (int k = 0; k < 5; ++k)
    if (n & (16u >> k)) {
      t.shift[t.count] = k;
      t.mask[t.count] = k == 0 ? wholeMask : l.M(k);
      ++t.count;
    }
  return t;
}

// Brightness in sixteenths by shifts and masks: the sum over k of
// ((s >> k) & mask[k]), mask[k] holding the fields whose factor has the
// bit 16 >> k (k = 0 the whole field).
using CoarseBrightMasks = CoarseTerms;
template <class L>
RASTER_INLINE CoarseBrightMasks MakeCoarseBright(const L& l, const uint32_t factor[3]) {
  CoarseTerms m{};
  for (int k = 0; k < 5; ++k) {
    uint32_t mask = 0;
    for (int c = 0; c < 3; ++c)
      if (((factor[c] + 1) >> 4) & (16u >> k)) mask |= (l.Mask(c) >> k) & l.Mask(c);
    if (mask) {
      m.shift[m.count] = k;
      m.mask[m.count] = mask;
      ++m.count;
    }
  }
  return m;
}
template <class T>
RASTER_INLINE T CoarseBright(const CoarseBrightMasks& m, T s) {
  return m.Sum(s);
}

// out_c = T[p][s_c] + T[q][d_c]; never carries into the next field.
template <class L, class T>
RASTER_INLINE T TableAlpha(const L& l, uint32_t p, uint32_t q, T s, T d) {
  T out{};
  for (int c = 0; c < 3; ++c)
    out = out | l.Put((Mul16(l.Get(s, c), p) >> 8) + (Mul16(l.Get(d, c), q) >> 8), c);
  return out;
}

// Per field (x_c * k + d_c * (255 - k)) >> 8, k per lane up to 255.
template <class L, class T>
RASTER_INLINE T Mix255(const L& l, T x, T d, T k) {
  const T kq = 255u - k;
  T out{};
  for (int c = 0; c < 3; ++c) out = out | l.Put((Mul16(l.Get(x, c), k) + Mul16(l.Get(d, c), kq)) >> 8, c);
  return out;
}

// The source half of a coarse blend, and the coarse scaling of add and
// subtract: sum over k = 0..4 of (x >> k) & M_k for the bits 16 >> k of n.
template <class L, class T>
RASTER_INLINE T CoarseSum(const L& l, T x, uint32_t n) {
  return MakeCoarseTerms(l, n, l.M(0)).Sum(x);
}

// The coarse blend of s and d: n sixteenths of s and 16 - n of d, each by
// shifts and masks; at n = 16 (or 0) the whole s (or d) is added.
template <class L>
struct CoarseBlender {
  CoarseTerms s, d;
  CoarseBlender(const L& l, uint32_t n) : s(MakeCoarseTerms(l, n, ~0u)), d(MakeCoarseTerms(l, 16 - n, ~0u)) {}
  template <class T>
  RASTER_INLINE T operator()(T x, T y) const {
    return s.Sum(x) + d.Sum(y);
  }
};
template <class L, class T>
RASTER_INLINE T CoarseBlend(const L& l, T s, T d, uint32_t n) {
  return CoarseBlender<L>(l, n)(s, d);
}

// The sum of the halves: ((s >> 1) & M_1) + ((d >> 1) & M_1).
template <class L, class T>
RASTER_INLINE T HalfSum(const L& l, T s, T d) {
  return ((s >> 1) & l.M(1)) + ((d >> 1) & l.M(1));
}
// The per-field average rounded down: (s & d) + (((s ^ d) >> 1) & M_1).
template <class L, class T>
RASTER_INLINE T Average(const L& l, T s, T d) {
  return (s & d) + (((s ^ d) >> 1) & l.M(1));
}

// Lerp of the fields from d towards x by k / 256 with the whole d added
// before masking, so lower fields of d take part in the rounding of the upper.
template <class L, class T, class K>
RASTER_INLINE T PackedLerp(const L& l, T x, T d, K k) {
  T out{};
  for (int c = 0; c < 3; ++c) {
    const uint32_t f = l.Mask(c);
    out = out | (((Mul32((x & f) - (d & f), Widen<T>(k)) >> 8) + d) & f);
  }
  return out;
}

// Exact per-field lerp: d_c + (x_c - d_c) * k / 256 rounded down, computed
// as (d_c * (256 - k) + x_c * k) >> 8 (k from 0 to 255).
template <class L, class T, class K>
RASTER_INLINE T ExactLerp(const L& l, T x, T d, K k) {
  const T kk = Widen<T>(k);
  const T kq = 256u - kk;
  T out{};
  for (int c = 0; c < 3; ++c) out = out | l.Put((Mul16(l.Get(d, c), kq) + Mul16(l.Get(x, c), kk)) >> 8, c);
  return out;
}

// Saturating whole-pixel add through the guard bits; the lowest bits of red
// and green come from d | o (o is s in the plain form).
template <class T>
RASTER_INLINE T PackedAdd(T d, T s, T o, uint32_t A, uint32_t G, uint32_t L, int fill) {
  const T t = (d & A) + (s & A);
  const T c = t & G;
  return t | ((d | o) & L) | (c - (c >> fill));
}
template <class T>
RASTER_INLINE T PackedAdd(T d, T s, uint32_t A, uint32_t G, uint32_t L, int fill) {
  return PackedAdd(d, s, s, A, G, L, fill);
}
// Saturating whole-pixel subtract; subMask is what of s is subtracted (the
// add mask A, or everything but the guard bits).
template <class T>
RASTER_INLINE T PackedSub(T d, T s, uint32_t subMask, uint32_t G, int fill) {
  const T x = (d | G) - (s & subMask);
  const T g = x & G;
  return x & (g - (g >> fill));
}

// The halving forms of add and subtract: they work on halves so that no
// guard bit above the top field is needed. e * K is formed as
// (e << HKShift) - e, K being 2^HKShift - 1.
template <class L, class T>
RASTER_INLINE T HalvingAdd(const L& l, T d, T s) {
  const uint32_t hm = l.Hm(false);
  const T h = ((d >> 1) & hm) + ((s >> 1) & hm);
  const T c = h & l.Ht();
  const T e = c >> l.HShift();
  return ((((e << l.HKShift()) - e) + c) << 1) | ((d | s) & l.Hl()) | (h << 1);
}
template <class L, class T>
RASTER_INLINE T HalvingSub(const L& l, T d, T s) {
  const T x = ((d >> 1) | l.Ht()) - ((s >> 1) & l.Hm(true));
  const T g = x & l.Ht();
  const T e = g >> l.HShift();
  return ((((e << l.HKShift()) - e) + g) << 1) & (x << 1);
}

// The lane forms of alpha and add (what the MMX loops compute): at 32 bits
// every byte in its own lane, the top byte too; at 16 bits the fields.
// (The lanes saturate at 255, which s_c * p + d_c * q with q = 256 - p at 32
// bits, or 255 - p on fields below 8 bits, never exceeds after the shift.)
template <class T>
RASTER_INLINE T LaneAlpha32(T s, T d, uint32_t p) {
  T out{};
  for (int i = 0; i < 32; i += 8)
    out = out | (((Mul16((s >> i) & 0xFFu, p) + Mul16((d >> i) & 0xFFu, 256 - p)) >> 8) << i);
  return out;
}
// LaneAlpha32 at p = 128, (s_i + d_i) >> 1 in every byte, the top one too:
// the floor average by bits, with no carry between bytes.
template <class T>
RASTER_INLINE T ByteAverage(T s, T d) {
  return (s & d) + (((s ^ d) >> 1) & 0x7F7F7F7Fu);
}
template <class L, class T>
RASTER_INLINE T LaneAlpha16(const L& l, T s, T d, uint32_t p) {
  T out{};
  for (int c = 0; c < 3; ++c) out = out | l.Put((Mul16(l.Get(s, c), p) + Mul16(l.Get(d, c), 255 - p)) >> 8, c);
  return out;
}
template <class T>
RASTER_INLINE T LaneAdd32(T s, T d, uint32_t p) {
  const T cap = Splat<T>(255);
  T out{};
  for (int i = 0; i < 32; i += 8)
    out = out | (MinU(((d >> i) & 0xFFu) + (Mul16((s >> i) & 0xFFu, p) >> 8), cap) << i);
  return out;
}
template <class L, class T>
RASTER_INLINE T LaneAdd16(const L& l, T s, T d, uint32_t p) {
  T out{};
  for (int c = 0; c < 3; ++c)
    out = out | l.Put(MinU(l.Get(d, c) + (Mul16(l.Get(s, c), p) >> 8), Splat<T>(l.Max(c))), c);
  return out;
}

// Per field, the exact blend of a colour's fields cf with d: 1 alpha
// (d_c * (255 - p) + c_c * p) >> 8, 2 add (d_c * 256 + c_c * p) >> 8 up to
// the field's maximum, 3 subtract (d_c * 256 - c_c * p) >> 8 down to 0.
template <class L, class T>
RASTER_INLINE T ExactBlend(const L& l, int mode, uint32_t p, const uint32_t cf[3], T d) {
  T out{};
  for (int c = 0; c < 3; ++c) {
    const T fd = l.Get(d, c);
    const uint32_t cp = cf[c] * p;
    T v;
    if (mode == 1) {
      v = (Mul16(fd, 255 - p) + cp) >> 8;
    } else if (mode == 2) {
      v = MinU(fd + (cp >> 8), Splat<T>(l.Max(c)));
    } else {
      const T hi = fd << 8;
      v = Select(GeU(hi, Splat<T>(cp)), (hi - cp) >> 8, T{});
    }
    out = out | l.Put(v, c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The channel forms of 32-bit pixels on lanes, computed byte-wise (each
// channel in a 16-bit lane): the same bits as the forms above, four times
// as many channels per operation.
// ---------------------------------------------------------------------------
using Xrgb = Traits<Layout::kXrgb8888>;
constexpr uint32_t kXrgbFields = 0x00FFFFFF;

template <>
RASTER_INLINE Lanes LaneAlpha32<Lanes>(Lanes s, Lanes d, uint32_t p) {
  const ByteHalves S = SplitBytes(s), D = SplitBytes(d);
  const uint16_t P = uint16_t(p), Q = uint16_t(256 - p);
  return JoinBytes((S.lo * P + D.lo * Q) >> 8, (S.hi * P + D.hi * Q) >> 8);
}
template <>
RASTER_INLINE Lanes LaneAdd32<Lanes>(Lanes s, Lanes d, uint32_t p) {
  const ByteHalves S = SplitBytes(s), D = SplitBytes(d);
  const uint16_t P = uint16_t(p);
  const Narrow16 lo = D.lo + ((S.lo * P) >> 8), hi = D.hi + ((S.hi * P) >> 8);
  const Narrow16 cap = Narrow16{} + 255;
  return JoinBytes(lo < cap ? lo : cap, hi < cap ? hi : cap);
}
RASTER_INLINE Lanes TableAlpha(const Xrgb&, uint32_t p, uint32_t q, Lanes s, Lanes d) {
  const ByteHalves S = SplitBytes(s), D = SplitBytes(d);
  const uint16_t P = uint16_t(p), Q = uint16_t(q);
  return JoinBytes(((S.lo * P) >> 8) + ((D.lo * Q) >> 8), ((S.hi * P) >> 8) + ((D.hi * Q) >> 8)) & kXrgbFields;
}
RASTER_INLINE Lanes Scale(const Xrgb&, Lanes v, uint32_t k) {
  const ByteHalves V = SplitBytes(v);
  const uint16_t K = uint16_t(k);
  return JoinBytes((V.lo * K) >> 8, (V.hi * K) >> 8) & kXrgbFields;
}
RASTER_INLINE Lanes Scale(const Xrgb&, Lanes v, Lanes k) {
  const ByteHalves V = SplitBytes(v), F = SplitFactor(k);
  return JoinBytes((V.lo * F.lo) >> 8, (V.hi * F.hi) >> 8) & kXrgbFields;
}
RASTER_INLINE Lanes TableBright(const Xrgb&, const uint32_t factor[3], Lanes s) {
  const ByteHalves S = SplitBytes(s);
  const Narrow16 F = ChannelFactors(factor[2], factor[1], factor[0], 0);
  return JoinBytes((S.lo * F) >> 8, (S.hi * F) >> 8);
}
template <class K>
RASTER_INLINE Lanes ExactLerp(const Xrgb&, Lanes x, Lanes d, K k) {
  const ByteHalves X = SplitBytes(x), D = SplitBytes(d), F = SplitFactor(Widen<Lanes>(k));
  return JoinBytes((D.lo * (256 - F.lo) + X.lo * F.lo) >> 8, (D.hi * (256 - F.hi) + X.hi * F.hi) >> 8) & kXrgbFields;
}
RASTER_INLINE Lanes Mix255(const Xrgb&, Lanes x, Lanes d, Lanes k) {
  const ByteHalves X = SplitBytes(x), D = SplitBytes(d), F = SplitFactor(k);
  return JoinBytes((X.lo * F.lo + D.lo * (255 - F.lo)) >> 8, (X.hi * F.hi + D.hi * (255 - F.hi)) >> 8) & kXrgbFields;
}

// ---------------------------------------------------------------------------
// The drawing state one draw reads, once
// ---------------------------------------------------------------------------
struct BlendState {
  int mode;
  uint32_t p;          // the parameter, 0..255
  uint32_t n;          // p in sixteenths, (p + 1) >> 4
  bool bright;         // brightness other than 0xFFFFFFFF
  uint32_t factor[3];  // red, green, blue brightness factors
  bool coarse;         // CoarseBlendFlag
  bool mmx;            // MmxFlag
};

}  // namespace raster
