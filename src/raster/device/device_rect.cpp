// The axis-aligned rectangle of the 3D device: the two triangles of a
// sprite drawn at once. The texel of every column and row is found once;
// the pixels then go through one of a few loops chosen per rectangle, each
// driven by tables made from the same per-channel arithmetic as the general
// path (device_pixel.h), so that the pixels are those of the two triangles.
#include <immintrin.h>

#include <cstring>
#include <type_traits>
#include <vector>

#include "raster/device/device_pixel.h"
#include "raster/device/device_setup.h"
#include "raster/rows.h"
#include "raster/simd.h"

namespace draster {

namespace {

using raster::Layout;
using raster::Traits;

// Byte equality of two keys (zeroed before they are filled, so padding
// compares too), a word at a time inline rather than through a library call
// on every rectangle.
template <class T>
bool SameBytes(const T& a, const T& b) {
  static_assert(sizeof(T) % 4 == 0);
  constexpr size_t kWords = sizeof(T) / 4;
  uint32_t x[kWords], y[kWords];
  std::memcpy(x, &a, sizeof(T));
  std::memcpy(y, &b, sizeof(T));
  uint32_t diff = 0;
  for (size_t i = 0; i < kWords; ++i) diff |= x[i] ^ y[i];
  return diff == 0;
}

// Scratch of the rectangle being drawn.
struct Scratch {
  std::vector<int64_t> colU, rowV;
  std::vector<int32_t> colOffset;  // byte offset of each column's texel in its row
  std::vector<int32_t> rowIndex;   // texel row of each pixel row
};

// ---------------------------------------------------------------------------
// The stage as four per-channel functions of the texel's channels: with the
// vertex colours constant over a rectangle, each output channel depends on
// its own texel channel alone.
// ---------------------------------------------------------------------------
struct StageKey {
  uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
  uint32_t diffuse, specular, factor;
  bool addSpecular;
  bool operator==(const StageKey& o) const { return SameBytes(*this, o); }
};

struct StageTables {
  StageKey key;
  bool valid = false;
  uint8_t f[4][256];   // red, green, blue, alpha out of the texel channel
  bool identity;       // red, green and blue pass through
  bool products;       // each colour channel is texel * f(255) / 255
  bool alphaProduct;   // and so is alpha
};

// Calls fn(traits) for every layout the rectangle loops know: the target
// layouts (raster::WithOpaqueLayout) and the texture layouts with alpha.
template <class Fn>
bool WithLayout(Layout k, Fn&& fn) {
  if (raster::WithOpaqueLayout(k, fn)) return true;
  switch (k) {
    case Layout::kArgb8888:
      fn(Traits<Layout::kArgb8888>{});
      return true;
    case Layout::kArgb4444:
      fn(Traits<Layout::kArgb4444>{});
      return true;
    case Layout::kArgb1555:
      fn(Traits<Layout::kArgb1555>{});
      return true;
    default:
      return false;
  }
}

// Field values of a layout's channel and what they widen to.
struct Field {
  int shift, width;
  uint32_t mask;
};

template <class L>
Field FieldOf(const L& l, int c) {
  return {l.Shift(c), l.Width(c), l.Mask(c)};
}

// The tables of a rectangle's loop: for each channel, what a texel field
// value and what a destination field value contribute.
struct Tables {
  uint32_t src[3][256];   // output bits, or the 8-bit source term
  uint16_t dst[3][256];   // the 8-bit destination term
  uint8_t widen[3][256];  // destination field value to 8 bits
  uint8_t srcAlpha[256];  // texel alpha field value to the stage's alpha
  uint8_t srcColour[3][256];
};

enum class Loop {
  kNone,       // the target stays as it is
  kCopy,       // the texel is the pixel
  kMap,        // the pixel from the texel's fields, no blending
  kSplit,      // min(255, source term + destination term) per channel
  kScale32,    // 8-bit channels: min(255, s * ks / 255 + d * kd / 255), constant ks, kd
  kTexAlpha,   // blending with the alpha of each texel
  kBlend16,    // 16-bit layouts blended in vector lanes (stage colours and alpha as products)
  kFill,       // one colour, no blending
  kDestOnly,   // one source colour blended: a function of the destination
};

struct Plan {
  Loop loop;
  uint32_t fill;  // kFill
  uint32_t srcFactor, dstFactor;
  uint32_t ks, kd;  // kScale32
  // kBlend16: colour = texel * k / 255 per channel; alpha = texel alpha *
  // kA / 255, or constA; factors 0 zero, 1 one, 2 alpha, 3 255 - alpha.
  uint16_t k[3], kA, constA;
  bool alphaFromTexel;
  uint8_t fs, fd;
};

struct PlanKey {
  StageKey stage;
  Layout dst, tex;
  bool textured, blend;
  uint32_t srcBlend, destBlend;
  bool operator==(const PlanKey& o) const { return SameBytes(*this, o); }
};

struct PlanCache {
  bool valid = false;
  bool usable = false;
  PlanKey key;
  Plan plan;
  Tables tables;
};

// The file's state: the scratch of the rectangle being drawn and the caches
// of stage tables and plans (one thread draws). Nothing resets it: a cache
// entry is keyed by every value it was made from, so it never goes stale
// across frames, devices or start-ups, and each draw sizes the scratch it
// uses.
struct RectRasterState {
  Scratch work;
  std::vector<uint16_t> gathered;  // texels of a scaled or mirrored 16-bit row
  StageTables stages[4];           // kept round-robin
  int nextStage = 0;
  // A few plans are kept, since sprites of several kinds alternate within a
  // frame.
  PlanCache plans[8];  // kept round-robin
  int nextPlan = 0;
  int lastPlan = 0;  // the one last used: runs of alike sprites ask for it again
  // What the last plan was asked for with: a draw's rectangles share its
  // states, and mostly their colours.
  uint32_t lastSerial = 0, lastDiffuse = 0, lastSpecular = 0;
} RectRaster;

StageKey KeyOf(const State& s, uint32_t diffuse, uint32_t specular) {
  StageKey k;
  std::memset(&k, 0, sizeof k);
  k.colorOp = s.colorOp, k.colorArg1 = s.colorArg1, k.colorArg2 = s.colorArg2;
  k.alphaOp = s.alphaOp, k.alphaArg1 = s.alphaArg1, k.alphaArg2 = s.alphaArg2;
  k.diffuse = diffuse, k.specular = specular, k.factor = s.textureFactor;
  k.addSpecular = s.specular;
  return k;
}

const StageTables& Stage(const State& s, uint32_t diffuse, uint32_t specular) {
  const StageKey key = KeyOf(s, diffuse, specular);
  for (const StageTables& k : RectRaster.stages)
    if (k.valid && k.key == key) return k;
  StageTables& t = RectRaster.stages[RectRaster.nextStage];
  RectRaster.nextStage = (RectRaster.nextStage + 1) % 4;
  t.key = key;
  t.valid = true;
  t.identity = true;
  for (uint32_t v = 0; v < 256; ++v) {
    // A texel whose every channel is v gives every output channel of v.
    const uint32_t out = StageColor(s, v * 0x01010101u, diffuse, specular);
    for (int c = 0; c < 3; ++c) {
      t.f[c][v] = uint8_t(out >> (16 - 8 * c));
      if (t.f[c][v] != v) t.identity = false;
    }
    t.f[3][v] = uint8_t(out >> 24);
  }
  t.products = t.alphaProduct = true;
  for (uint32_t v = 0; v < 256; ++v) {
    for (int c = 0; c < 3; ++c)
      if (t.f[c][v] != Mul255(v, t.f[c][255])) t.products = false;
    if (t.f[3][v] != Mul255(v, t.f[3][255])) t.alphaProduct = false;
  }
  return t;
}

// ---------------------------------------------------------------------------
// Blending as a function of the source channel and the destination channel,
// split in two where the factors allow it.
// ---------------------------------------------------------------------------
// A factor that reads only the source (and the constant source alpha).
bool SourceOnly(uint32_t f) { return f != kFactorDestColor && f != kFactorInvDestColor; }
// A factor that reads only the destination.
bool DestOnly(uint32_t f) { return f != kFactorSrcColor && f != kFactorInvSrcColor; }

// ---------------------------------------------------------------------------
// The loops, over a destination layout D and a texture layout S.
// ---------------------------------------------------------------------------
struct Rows {
  uint8_t* dst;  // first pixel of the first row
  int dstPitch;
  int width, height;
  const uint8_t* tex;  // texture rows
  int texPitch;
  const int32_t* colOffset;
  const int32_t* rowIndex;  // null: the rows of tex in order
  bool contiguous;  // colOffset[i] = colOffset[0] + i * texel size
  bool keyed;
  uint32_t keyMask, keyLow, keyHigh;
  uint32_t fieldMask;  // the target's field bits: what a copied texel keeps
};

// The texel row of pixel row y.
inline const uint8_t* TexRow(const Rows& r, int y) {
  return r.tex + int64_t(r.rowIndex ? r.rowIndex[y] : y) * r.texPitch;
}

template <class D, class S, bool Keyed, bool Contiguous, class F>
void ForEachTexel(const Rows& r, F&& f) {
  using DP = typename D::Pixel;
  using SP = typename S::Pixel;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* row = TexRow(r, y);
    const uint8_t* first = row + r.colOffset[0];
    for (int x = 0; x < r.width; ++x, d += sizeof(DP)) {
      const uint32_t t = raster::Load<SP>(Contiguous ? first + x * int(sizeof(SP)) : row + r.colOffset[x]);
      if constexpr (Keyed) {
        const uint32_t k = t & r.keyMask;
        if (k >= r.keyLow && k <= r.keyHigh) continue;
      }
      raster::Store<DP>(d, f(t, uint32_t(raster::Load<DP>(d))));
    }
  }
}

// The texel is the pixel: whole rows, a vector of VB bytes at a time, the
// key selecting the destination where it matches. Bits of no field are
// cleared.
template <class P, int VB>
struct VecOf;
template <>
struct VecOf<uint16_t, 16> {
  typedef uint16_t T __attribute__((vector_size(16)));
};
template <>
struct VecOf<uint32_t, 16> {
  typedef uint32_t T __attribute__((vector_size(16)));
};
template <>
struct VecOf<uint16_t, 32> {
  typedef uint16_t T __attribute__((vector_size(32)));
};
template <>
struct VecOf<uint32_t, 32> {
  typedef uint32_t T __attribute__((vector_size(32)));
};

template <class P, int VB, bool Keyed, bool SingleKey>
__attribute__((always_inline)) inline void CopyRowBody(uint8_t* d, const uint8_t* s, int width, const Rows& r) {
  using V = typename VecOf<P, VB>::T;
  constexpr int kStep = int(VB / sizeof(P));
  const V fields = V{} + P(r.fieldMask), mask = V{} + P(r.keyMask);
  const V lo = V{} + P(r.keyLow), hi = V{} + P(r.keyHigh);
  int x = 0;
  for (; x + kStep <= width; x += kStep) {
    V t;
    std::memcpy(&t, s + x * int(sizeof(P)), VB);
    V out = t & fields;
    if constexpr (Keyed) {
      // A select rather than and-or: one blend instruction.
      const V k = t & mask;
      V old;
      std::memcpy(&old, d + x * int(sizeof(P)), VB);
      if constexpr (SingleKey) out = k == lo ? old : out;
      else out = (k >= lo) & (k <= hi) ? old : out;
    }
    std::memcpy(d + x * int(sizeof(P)), &out, VB);
  }
  for (; x < width; ++x) {
    const uint32_t t = raster::Load<P>(s + x * int(sizeof(P)));
    if constexpr (Keyed) {
      const uint32_t k = t & r.keyMask;
      if (k >= r.keyLow && k <= r.keyHigh) continue;
    }
    raster::Store<P>(d + x * int(sizeof(P)), t & r.fieldMask);
  }
}

// Every row of a contiguous run. The rows are read from a local copy, which
// the pixel stores cannot reach, so that the vector constants are made once.
template <class P, int VB, bool Keyed, bool SingleKey>
__attribute__((always_inline)) inline void CopyRunBody(const Rows& rows) {
  const Rows r = rows;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* s = TexRow(r, y) + r.colOffset[0];
    CopyRowBody<P, VB, Keyed, SingleKey>(d, s, r.width, r);
  }
}

template <class P, bool Keyed, bool SingleKey>
void CopyRun(const Rows& r) {
  CopyRunBody<P, 16, Keyed, SingleKey>(r);
}
template <class P, bool Keyed, bool SingleKey>
__attribute__((target("avx2"))) void CopyRunAvx2(const Rows& r) {
  CopyRunBody<P, 32, Keyed, SingleKey>(r);
}

// With AVX-512 the key decides which pixels a masked store writes: the
// target is never read, and the end of a row takes a shorter mask instead
// of a pixel loop. Masked-out texels are not read either.
#define RECT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

template <class P>
RECT_AVX512 __attribute__((always_inline)) inline __m512i Splat512(uint32_t v) {
  if constexpr (sizeof(P) == 4) return _mm512_set1_epi32(int(v));
  else return _mm512_set1_epi16(short(v));
}

template <class P, bool Keyed, bool SingleKey>
RECT_AVX512 __attribute__((always_inline)) inline void CopyMasked(uint8_t* d, const uint8_t* s, uint64_t m,
                                                                  __m512i fields, __m512i mask, __m512i lo,
                                                                  __m512i hi) {
  if constexpr (sizeof(P) == 4) {
    const __m512i t = _mm512_maskz_loadu_epi32(__mmask16(m), s);
    __mmask16 write = __mmask16(m);
    if constexpr (Keyed) {
      const __m512i k = _mm512_and_si512(t, mask);
      if constexpr (SingleKey) write = _mm512_mask_cmpneq_epu32_mask(write, k, lo);
      else write = _mm512_mask_cmplt_epu32_mask(write, k, lo) | _mm512_mask_cmpgt_epu32_mask(write, k, hi);
    }
    _mm512_mask_storeu_epi32(d, write, _mm512_and_si512(t, fields));
  } else {
    const __m512i t = _mm512_maskz_loadu_epi16(__mmask32(m), s);
    __mmask32 write = __mmask32(m);
    if constexpr (Keyed) {
      const __m512i k = _mm512_and_si512(t, mask);
      if constexpr (SingleKey) write = _mm512_mask_cmpneq_epu16_mask(write, k, lo);
      else write = _mm512_mask_cmplt_epu16_mask(write, k, lo) | _mm512_mask_cmpgt_epu16_mask(write, k, hi);
    }
    _mm512_mask_storeu_epi16(d, write, _mm512_and_si512(t, fields));
  }
}

template <class P, bool Keyed, bool SingleKey>
RECT_AVX512 void CopyRunAvx512(const Rows& rows) {
  const Rows r = rows;
  constexpr int kStep = 64 / int(sizeof(P));
  const __m512i fields = Splat512<P>(r.fieldMask), mask = Splat512<P>(r.keyMask), lo = Splat512<P>(r.keyLow),
                hi = Splat512<P>(r.keyHigh);
  const int whole = r.width / kStep;
  const uint64_t all = sizeof(P) == 4 ? 0xFFFFu : 0xFFFFFFFFu, rest = (uint64_t(1) << (r.width % kStep)) - 1;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* s = TexRow(r, y) + r.colOffset[0];
    for (int i = 0; i < whole; ++i, d += 64, s += 64) CopyMasked<P, Keyed, SingleKey>(d, s, all, fields, mask, lo, hi);
    if (rest) CopyMasked<P, Keyed, SingleKey>(d, s, rest, fields, mask, lo, hi);
  }
}

template <class D, bool Keyed>
void CopyRows(const Rows& r) {
  using P = typename D::Pixel;
  const bool whole = r.fieldMask == (sizeof(P) == 2 ? 0xFFFFu : 0xFFFFFFFFu);
  if (r.contiguous && (Keyed || !whole)) {
    const bool single = r.keyLow == r.keyHigh;
    // Rows shorter than a wide vector take the baseline: its set-up costs
    // less, and it copies them a pixel at a time all the same.
    const bool wide = r.width * int(sizeof(P)) >= 32;
    if (wide && raster::UseAvx512()) single ? CopyRunAvx512<P, Keyed, true>(r) : CopyRunAvx512<P, Keyed, false>(r);
    else if (wide && raster::UseAvx2()) single ? CopyRunAvx2<P, Keyed, true>(r) : CopyRunAvx2<P, Keyed, false>(r);
    else single ? CopyRun<P, Keyed, true>(r) : CopyRun<P, Keyed, false>(r);
    return;
  }
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* row = TexRow(r, y);
    if (r.contiguous) {
      std::memcpy(d, row + r.colOffset[0], size_t(r.width) * sizeof(P));
      continue;
    }
    for (int x = 0; x < r.width; ++x) {
      const uint32_t t = raster::Load<P>(row + r.colOffset[x]);
      if constexpr (Keyed) {
        const uint32_t k = t & r.keyMask;
        if (k >= r.keyLow && k <= r.keyHigh) continue;
      }
      raster::Store<P>(d + x * int(sizeof(P)), t & r.fieldMask);
    }
  }
}

// Both surfaces X8R8G8B8, the texel passing through the stage, constant
// factors: every channel byte scaled in 16-bit lanes, VB bytes of pixels at
// a time. The rounding is Mul255's.
template <int VB>
struct ScaleVec {
  typedef uint8_t B __attribute__((vector_size(VB)));
  typedef uint16_t W __attribute__((vector_size(2 * VB)));
  typedef uint32_t P __attribute__((vector_size(VB)));
};

template <int VB, bool Keyed>
__attribute__((always_inline)) inline void ScaleRowBody(uint8_t* d, const uint8_t* s, int width, const Plan& p,
                                                        const Rows& r) {
  using V = ScaleVec<VB>;
  constexpr int kStep = VB / 4;
  const typename V::W ks = typename V::W{} + uint16_t(p.ks), kd = typename V::W{} + uint16_t(p.kd);
  const typename V::W half = typename V::W{} + uint16_t(128), cap = typename V::W{} + uint16_t(255);
  const typename V::P fields = typename V::P{} + r.fieldMask, mask = typename V::P{} + r.keyMask;
  const typename V::P key = typename V::P{} + r.keyLow;
  int x = 0;
  for (; x + kStep <= width; x += kStep) {
    typename V::B sb, db;
    std::memcpy(&sb, s + x * 4, VB);
    std::memcpy(&db, d + x * 4, VB);
    const typename V::W sw = __builtin_convertvector(sb, typename V::W);
    const typename V::W dw = __builtin_convertvector(db, typename V::W);
    typename V::W ts = sw * ks + half, td = dw * kd + half;
    ts = (ts + (ts >> 8)) >> 8;
    td = (td + (td >> 8)) >> 8;
    typename V::W sum = ts + td;
    sum = sum > cap ? cap : sum;
    typename V::P out = (typename V::P)__builtin_convertvector(sum, typename V::B) & fields;
    if constexpr (Keyed) {
      const typename V::P keep = (typename V::P)(((typename V::P)sb & mask) == key);
      out = ((typename V::P)db & keep) | (out & ~keep);
    }
    std::memcpy(d + x * 4, &out, VB);
  }
  for (; x < width; ++x) {
    const uint32_t t = raster::Load<uint32_t>(s + x * 4);
    if constexpr (Keyed) {
      if ((t & r.keyMask) == r.keyLow) continue;
    }
    const uint32_t old = raster::Load<uint32_t>(d + x * 4);
    uint32_t out = 0;
    for (int c = 0; c < 24; c += 8) {
      const uint32_t v = Mul255((t >> c) & 0xFF, p.ks) + Mul255((old >> c) & 0xFF, p.kd);
      out |= (v > 255 ? 255 : v) << c;
    }
    raster::Store<uint32_t>(d + x * 4, out & r.fieldMask);
  }
}

template <bool Keyed>
void ScaleRow(uint8_t* d, const uint8_t* s, int width, const Plan& p, const Rows& r) {
  ScaleRowBody<16, Keyed>(d, s, width, p, r);
}
template <bool Keyed>
__attribute__((target("avx2"))) void ScaleRowAvx2(uint8_t* d, const uint8_t* s, int width, const Plan& p,
                                                  const Rows& r) {
  ScaleRowBody<32, Keyed>(d, s, width, p, r);
}

void ScaleRows(const Plan& p, const Rows& r) {
  const bool avx2 = raster::UseAvx2();
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* s = TexRow(r, y) + r.colOffset[0];
    if (r.keyed) avx2 ? ScaleRowAvx2<true>(d, s, r.width, p, r) : ScaleRow<true>(d, s, r.width, p, r);
    else avx2 ? ScaleRowAvx2<false>(d, s, r.width, p, r) : ScaleRow<false>(d, s, r.width, p, r);
  }
}

// ---------------------------------------------------------------------------
// 16-bit layouts blended in 16-bit lanes. Fields widen exactly as Widen
// does (5 bits: (v * 527 + 23) >> 6; 6 bits: (v * 259 + 33) >> 6; 4 bits:
// v * 17; 1 bit: v * 255), products round as Mul255.
// ---------------------------------------------------------------------------
template <int VB>
struct Lanes16Of {
  typedef uint16_t V __attribute__((vector_size(VB)));
};

template <class V>
__attribute__((always_inline)) inline V Mul255V(V x, V k) {
  const V t = x * k + 128;
  return (t + (t >> 8)) >> 8;
}

template <class L, int C, class V>
__attribute__((always_inline)) inline V WidenField(V p) {
  constexpr int kShift = L::Shift(C), kWidth = L::Width(C);
  const V v = (p >> kShift) & uint16_t((1u << kWidth) - 1);
  if constexpr (kWidth == 5) return (v * 527 + 23) >> 6;
  else if constexpr (kWidth == 6) return (v * 259 + 33) >> 6;
  else if constexpr (kWidth == 4) return v * 17;
  else if constexpr (kWidth == 1) return v * 255;
  else return v;
}

// Whole vectors only; returns where it stopped.
template <class S, class D, int VB, bool Keyed, bool Modulate>
__attribute__((always_inline)) inline int Blend16Vectors(uint8_t* d, const uint8_t* src, int width, const Plan& p,
                                                         const Rows& r) {
  using V = typename Lanes16Of<VB>::V;
  constexpr int kStep = VB / 2;
  const V k0 = V{} + p.k[0], k1 = V{} + p.k[1], k2 = V{} + p.k[2], kA = V{} + p.kA, constA = V{} + p.constA;
  const V full = V{} + 255;
  const V keyMask = V{} + uint16_t(r.keyMask), key = V{} + uint16_t(r.keyLow);
  // Ordinary alpha blending of texels whose alpha is all or nothing is a
  // choice between the texel and the pixel (the products give the same).
  const bool choice = S::kHasAlpha && p.alphaFromTexel && p.fs == 2 && p.fd == 3;
  auto factor = [&](uint8_t kind, V a) __attribute__((always_inline)) {
    switch (kind) {
      case 0:
        return V{};
      case 1:
        return full;
      case 2:
        return a;
      default:
        return full - a;
    }
  };
  auto stage = [&](V v, V k) __attribute__((always_inline)) {
    if constexpr (Modulate) return Mul255V(v, k);
    else return v;
  };
  auto pack = [&](V o0, V o1, V o2) __attribute__((always_inline)) {
    return ((o0 >> (8 - D::Width(0))) << D::Shift(0)) | ((o1 >> (8 - D::Width(1))) << D::Shift(1)) |
           ((o2 >> (8 - D::Width(2))) << D::Shift(2));
  };
  int x = 0;
  for (; x + kStep <= width; x += kStep) {
    V t, old;
    std::memcpy(&t, src + x * 2, VB);
    std::memcpy(&old, d + x * 2, VB);
    V a;
    if constexpr (S::kHasAlpha) {
      if (!p.alphaFromTexel) a = constA;
      else if (p.kA == 255) a = WidenField<S, 3>(t);  // the product is the texel's own alpha
      else a = Mul255V(WidenField<S, 3>(t), kA);
    } else {
      a = constA;
    }
    const V c0 = stage(WidenField<S, 0>(t), k0), c1 = stage(WidenField<S, 1>(t), k1),
            c2 = stage(WidenField<S, 2>(t), k2);
    V out{};  // every path below sets it; the zero only quiets clang
    bool chosen = false;
    if (choice) {
      const V opaque = (V)(a == full), clear = (V)(a == V{});
      const V other = ~(opaque | clear);
      uint64_t any[VB / 8];
      std::memcpy(any, &other, VB);
      uint64_t bits = 0;
      for (uint64_t w : any) bits |= w;
      if (bits == 0) {
        uint64_t none[VB / 8];
        std::memcpy(none, &opaque, VB);
        uint64_t drawn = 0;
        for (uint64_t w : none) drawn |= w;
        if (drawn == 0) continue;  // every texel here is clear
        out = (pack(c0, c1, c2) & opaque) | (old & clear);
        chosen = true;
      }
    }
    if (!chosen) {
      const V fs = factor(p.fs, a), fd = factor(p.fd, a);
      V o0 = Mul255V(c0, fs) + Mul255V(WidenField<D, 0>(old), fd);
      V o1 = Mul255V(c1, fs) + Mul255V(WidenField<D, 1>(old), fd);
      V o2 = Mul255V(c2, fs) + Mul255V(WidenField<D, 2>(old), fd);
      o0 = o0 > full ? full : o0;
      o1 = o1 > full ? full : o1;
      o2 = o2 > full ? full : o2;
      out = pack(o0, o1, o2);
    }
    if constexpr (Keyed) {
      const V keep = (V)((t & keyMask) == key);
      out = (old & keep) | (out & ~keep);
    }
    std::memcpy(d + x * 2, &out, VB);
  }
  return x;
}

template <class S, class D, int VB, bool Keyed, bool Modulate>
__attribute__((always_inline)) inline void Blend16Body(uint8_t* d, const uint8_t* src, int width, const Plan& p,
                                                       const Rows& r) {
  const int x = Blend16Vectors<S, D, VB, Keyed, Modulate>(d, src, width, p, r);
  // The rest through the same lanes, from a copy.
  if (x < width) {
    alignas(32) uint8_t tail[2][VB] = {};
    const int n = width - x;
    std::memcpy(tail[0], src + x * 2, size_t(n) * 2);
    std::memcpy(tail[1], d + x * 2, size_t(n) * 2);
    Blend16Vectors<S, D, VB, Keyed, Modulate>(tail[1], tail[0], VB / 2, p, r);
    std::memcpy(d + x * 2, tail[1], size_t(n) * 2);
  }
}

template <class S, class D, bool Keyed, bool Modulate>
void Blend16Row(uint8_t* d, const uint8_t* s, int width, const Plan& p, const Rows& r) {
  Blend16Body<S, D, 16, Keyed, Modulate>(d, s, width, p, r);
}
template <class S, class D, bool Keyed, bool Modulate>
__attribute__((target("avx2"))) void Blend16RowAvx2(uint8_t* d, const uint8_t* s, int width, const Plan& p,
                                                    const Rows& r) {
  Blend16Body<S, D, 32, Keyed, Modulate>(d, s, width, p, r);
}

template <class S, class D, bool Modulate>
void Blend16Row(bool avx2, bool keyed, uint8_t* d, const uint8_t* s, int width, const Plan& p, const Rows& r) {
  if (avx2) keyed ? Blend16RowAvx2<S, D, true, Modulate>(d, s, width, p, r)
                  : Blend16RowAvx2<S, D, false, Modulate>(d, s, width, p, r);
  else keyed ? Blend16Row<S, D, true, Modulate>(d, s, width, p, r) : Blend16Row<S, D, false, Modulate>(d, s, width, p, r);
}

// Rows of a 16-bit texture on a 16-bit target; the texels of scaled or
// mirrored rows are gathered first.
template <class S, class D>
void Blend16Rows(const Plan& p, const Rows& r) {
  std::vector<uint16_t>& gathered = RectRaster.gathered;
  if (!r.contiguous) gathered.resize(size_t(r.width));
  const bool avx2 = raster::UseAvx2();
  const bool modulate = p.k[0] != 255 || p.k[1] != 255 || p.k[2] != 255;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* row = TexRow(r, y);
    const uint8_t* s = row + r.colOffset[0];
    if (!r.contiguous) {
      // Rows that repeat a texel row (a sprite stretched down) reuse it.
      if (y == 0 || !r.rowIndex || r.rowIndex[y] != r.rowIndex[y - 1])
        for (int x = 0; x < r.width; ++x) gathered[size_t(x)] = uint16_t(raster::Load<uint16_t>(row + r.colOffset[x]));
      s = reinterpret_cast<const uint8_t*>(gathered.data());
    }
    if (modulate) Blend16Row<S, D, true>(avx2, r.keyed, d, s, r.width, p, r);
    else Blend16Row<S, D, false>(avx2, r.keyed, d, s, r.width, p, r);
  }
}

template <class D, class S, bool Keyed, bool Contiguous>
void RunLoop(const Plan& p, const Tables& tb, const Rows& r) {
  const D dl{};
  const S sl{};
  switch (p.loop) {
    case Loop::kMap:
      ForEachTexel<D, S, Keyed, Contiguous>(r, [&](uint32_t t, uint32_t) {
        return tb.src[0][sl.Get(t, 0)] | tb.src[1][sl.Get(t, 1)] | tb.src[2][sl.Get(t, 2)];
      });
      break;
    case Loop::kSplit:
      ForEachTexel<D, S, Keyed, Contiguous>(r, [&](uint32_t t, uint32_t d) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
          const uint32_t v = tb.src[c][sl.Get(t, c)] + tb.dst[c][dl.Get(d, c)];
          out |= dl.Put((v > 255 ? 255 : v) >> (8 - dl.Width(c)), c);
        }
        return out;
      });
      break;
    case Loop::kTexAlpha:
      ForEachTexel<D, S, Keyed, Contiguous>(r, [&](uint32_t t, uint32_t d) {
        uint32_t a = 255;
        if constexpr (S::kHasAlpha) a = tb.srcAlpha[sl.Get(t, 3)];
        else a = tb.srcAlpha[0];
        const uint32_t fs = p.srcFactor == kFactorSrcAlpha ? a : p.srcFactor == kFactorInvSrcAlpha ? 255 - a
                            : p.srcFactor == kFactorOne                                        ? 255
                                                                                               : 0;
        const uint32_t fd = p.dstFactor == kFactorSrcAlpha ? a : p.dstFactor == kFactorInvSrcAlpha ? 255 - a
                            : p.dstFactor == kFactorOne                                        ? 255
                                                                                               : 0;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
          const uint32_t v = Mul255(tb.srcColour[c][sl.Get(t, c)], fs) + Mul255(tb.widen[c][dl.Get(d, c)], fd);
          out |= dl.Put((v > 255 ? 255 : v) >> (8 - dl.Width(c)), c);
        }
        return out;
      });
      break;
    default:
      break;
  }
}

// Loops without a texture: one colour.
template <class D>
void RunColour(const Plan& p, const Tables& tb, const Rows& r) {
  using P = typename D::Pixel;
  const D dl{};
  if (p.loop == Loop::kFill) {
    raster::FillRows<P>(r.dst, r.dstPitch, r.width, r.height, p.fill);
    return;
  }
  for (int y = 0; y < r.height; ++y) {
    uint8_t* d = r.dst + int64_t(y) * r.dstPitch;
    for (int x = 0; x < r.width; ++x, d += sizeof(P)) {
      const uint32_t old = raster::Load<P>(d);
      raster::Store<P>(d, tb.src[0][dl.Get(old, 0)] | tb.src[1][dl.Get(old, 1)] | tb.src[2][dl.Get(old, 2)]);
    }
  }
}

// The general loop instantiated for the rows' keying and texel stepping.
template <class D, class S>
void RunLoopFor(const Plan& p, const Tables& tb, const Rows& r) {
  if (r.keyed) {
    if (r.contiguous) RunLoop<D, S, true, true>(p, tb, r);
    else RunLoop<D, S, true, false>(p, tb, r);
  } else {
    if (r.contiguous) RunLoop<D, S, false, true>(p, tb, r);
    else RunLoop<D, S, false, false>(p, tb, r);
  }
}

template <class D, class S>
void Dispatch(const Plan& p, const Tables& tb, const Rows& r) {
  if (p.loop == Loop::kBlend16) {
    if constexpr (D::kBytes == 2 && S::kBytes == 2 && !D::kHasAlpha) {
      if (!r.keyed || r.keyLow == r.keyHigh) {
        Blend16Rows<S, D>(p, r);
        return;
      }
    }
    // Elsewhere the same pixels per texel: the plan keeps its tables.
    Plan general = p;
    general.loop = Loop::kTexAlpha;
    RunLoopFor<D, S>(general, tb, r);
    return;
  }
  if (p.loop == Loop::kScale32) {
    if constexpr (std::is_same_v<D, Traits<Layout::kXrgb8888>> && std::is_same_v<S, D>) {
      if (r.contiguous && (!r.keyed || r.keyLow == r.keyHigh)) {
        ScaleRows(p, r);
        return;
      }
    }
    // Otherwise the same sums through the split tables.
    Plan split = p;
    split.loop = Loop::kSplit;
    RunLoopFor<D, S>(split, tb, r);
    return;
  }
  if (p.loop == Loop::kCopy) {
    if (r.keyed) CopyRows<D, true>(r);
    else CopyRows<D, false>(r);
    return;
  }
  RunLoopFor<D, S>(p, tb, r);
}

template <class D>
bool DispatchTexture(Layout tex, const Plan& p, const Tables& tb, const Rows& r) {
  return WithLayout(tex, [&](auto t) { Dispatch<D, decltype(t)>(p, tb, r); });
}

// ---------------------------------------------------------------------------
// Planning: which loop a rectangle takes and its tables.
// ---------------------------------------------------------------------------
template <class L>
void FieldsOf(const L& l, Field out[4]) {
  for (int c = 0; c < 3; ++c) out[c] = FieldOf(l, c);
  if constexpr (L::kHasAlpha) out[3] = FieldOf(l, 3);
  else out[3] = {0, 0, 0};
}

bool Fields(Layout k, Field out[4]) {
  return WithLayout(k, [&](auto l) { FieldsOf(l, out); });
}

// The constant factor of a blend with a constant source colour s (channel)
// and alpha a, for a destination channel d (and destination alpha 255: the
// targets here have no alpha).
uint32_t BlendChannel(const State& st, uint32_t s, uint32_t a, uint32_t d) {
  const uint32_t v = Mul255(s, Factor(st.srcBlend, s, d, a, 255)) + Mul255(d, Factor(st.destBlend, s, d, a, 255));
  return v > 255 ? 255 : v;
}

// The plan of a rectangle, made again only when its states change.
const PlanCache& MakePlan(const State& s, uint32_t diffuse, uint32_t specular) {
  if (s.serial != 0 && s.serial == RectRaster.lastSerial && diffuse == RectRaster.lastDiffuse &&
      specular == RectRaster.lastSpecular)
    return RectRaster.plans[RectRaster.lastPlan];
  RectRaster.lastSerial = s.serial;
  RectRaster.lastDiffuse = diffuse;
  RectRaster.lastSpecular = specular;
  PlanKey key;
  std::memset(&key, 0, sizeof key);
  key.stage = KeyOf(s, diffuse, specular);
  key.dst = s.target.format.layout;
  key.tex = s.texture ? s.texture->format.layout : Layout::kIndex8;
  key.textured = s.texture != nullptr;
  key.blend = s.blend;
  key.srcBlend = s.srcBlend;
  key.destBlend = s.destBlend;
  const PlanCache& last = RectRaster.plans[RectRaster.lastPlan];
  if (last.valid && last.key == key) return last;
  for (int i = 0; i < 8; ++i) {
    const PlanCache& kept = RectRaster.plans[i];
    if (kept.valid && kept.key == key) {
      RectRaster.lastPlan = i;
      return kept;
    }
  }
  RectRaster.lastPlan = RectRaster.nextPlan;
  PlanCache& c = RectRaster.plans[RectRaster.nextPlan];
  RectRaster.nextPlan = (RectRaster.nextPlan + 1) % 8;
  c.valid = true;
  c.key = key;
  c.usable = false;
  Field df[4], tf[4];
  if (!Fields(key.dst, df) || df[3].width != 0) return c;  // targets with alpha: the general path
  Tables& tb = c.tables;
  Plan& p = c.plan;
  if (!key.textured) {
    const uint32_t colour = StageColor(s, 0xFFFFFFFFu, diffuse, specular);
    if (!s.blend) {
      p.loop = Loop::kFill;
      p.fill = Pack(s.target.format, colour);
    } else {
      p.loop = Loop::kDestOnly;
      for (int ch = 0; ch < 3; ++ch)
        for (uint32_t u = 0; u < (1u << df[ch].width); ++u) {
          const uint32_t v = BlendChannel(s, (colour >> (16 - 8 * ch)) & 0xFF, colour >> 24, Widen(u, df[ch].width, 0));
          tb.src[ch][u] = (v >> (8 - df[ch].width)) << df[ch].shift;
        }
    }
    c.usable = true;
    return c;
  }
  if (!Fields(key.tex, tf)) return c;
  const StageTables& st = Stage(s, diffuse, specular);
  uint8_t alphaOf[256];
  bool alphaConstant = true;
  const uint32_t alphaRange = tf[3].width ? (1u << tf[3].width) : 1;
  for (uint32_t v = 0; v < alphaRange; ++v) {
    alphaOf[v] = st.f[3][tf[3].width ? Widen(v, tf[3].width, 255) : 255];
    if (alphaOf[v] != alphaOf[0]) alphaConstant = false;
  }
  // With one alpha for the whole rectangle, factors that come to 255 or 0
  // are ONE or ZERO: blending ONE, ZERO is no blending, ZERO, ONE leaves the
  // target as it is (the products are exact there).
  State eff = s;
  if (s.blend && alphaConstant) {
    auto reduce = [&](uint32_t f) {
      if (!SourceOnly(f) || !DestOnly(f)) return f;
      const uint32_t v = Factor(f, 0, 0, alphaOf[0], 255);
      return v == 255 ? uint32_t(kFactorOne) : v == 0 ? uint32_t(kFactorZero) : f;
    };
    eff.srcBlend = reduce(s.srcBlend);
    eff.destBlend = reduce(s.destBlend);
    if (eff.srcBlend == kFactorOne && eff.destBlend == kFactorZero) eff.blend = false;
    if (eff.srcBlend == kFactorZero && eff.destBlend == kFactorOne) {
      p.loop = Loop::kNone;
      c.usable = true;
      return c;
    }
  }
  if (!eff.blend) {
    bool sameLayout = key.dst == key.tex;
    if (sameLayout && st.identity) {
      p.loop = Loop::kCopy;
    } else {
      p.loop = Loop::kMap;
      for (int ch = 0; ch < 3; ++ch)
        for (uint32_t v = 0; v < (1u << tf[ch].width); ++v)
          tb.src[ch][v] = (uint32_t(st.f[ch][Widen(v, tf[ch].width, 0)]) >> (8 - df[ch].width)) << df[ch].shift;
    }
    c.usable = true;
    return c;
  }
  auto simple = [](uint32_t f) {
    return f == kFactorSrcAlpha || f == kFactorInvSrcAlpha || f == kFactorOne || f == kFactorZero;
  };
  auto kindOf = [](uint32_t f) -> uint8_t {
    return f == kFactorZero ? 0 : f == kFactorOne ? 1 : f == kFactorSrcAlpha ? 2 : 3;
  };
  // The stage as products (texel * k / 255) or, for alpha, a constant.
  const bool products = st.products, alphaProduct = st.alphaProduct;
  const bool sixteen = (key.dst == Layout::kRgb565 || key.dst == Layout::kRgb555) &&
                       (key.tex == Layout::kRgb565 || key.tex == Layout::kRgb555 || key.tex == Layout::kArgb4444 ||
                        key.tex == Layout::kArgb1555);
  if (sixteen && products && (alphaConstant || alphaProduct) && simple(eff.srcBlend) && simple(eff.destBlend)) {
    p.loop = Loop::kBlend16;
    for (int ch = 0; ch < 3; ++ch) p.k[ch] = st.f[ch][255];
    p.alphaFromTexel = !alphaConstant;
    p.kA = st.f[3][255];
    p.constA = alphaOf[0];
    p.fs = kindOf(eff.srcBlend);
    p.fd = kindOf(eff.destBlend);
    p.srcFactor = eff.srcBlend;
    p.dstFactor = eff.destBlend;
    // The per-texel tables as well, for rows the lanes do not take.
    for (uint32_t v = 0; v < alphaRange; ++v) tb.srcAlpha[v] = alphaOf[v];
    for (int ch = 0; ch < 3; ++ch) {
      for (uint32_t v = 0; v < (1u << tf[ch].width); ++v) tb.srcColour[ch][v] = st.f[ch][Widen(v, tf[ch].width, 0)];
      for (uint32_t u = 0; u < (1u << df[ch].width); ++u) tb.widen[ch][u] = uint8_t(Widen(u, df[ch].width, 0));
    }
    c.usable = true;
    return c;
  }
  if (alphaConstant && SourceOnly(eff.srcBlend) && DestOnly(eff.destBlend)) {
    p.loop = Loop::kSplit;
    const uint32_t a = alphaOf[0];
    auto constant = [](uint32_t f) {
      return f == kFactorSrcAlpha || f == kFactorInvSrcAlpha || f == kFactorOne || f == kFactorZero;
    };
    if (key.dst == Layout::kXrgb8888 && key.tex == Layout::kXrgb8888 && st.identity && constant(eff.srcBlend) &&
        constant(eff.destBlend)) {
      p.loop = Loop::kScale32;
      p.ks = Factor(eff.srcBlend, 0, 0, a, 255);
      p.kd = Factor(eff.destBlend, 0, 0, a, 255);
    }
    for (int ch = 0; ch < 3; ++ch) {
      for (uint32_t v = 0; v < (1u << tf[ch].width); ++v) {
        const uint32_t sv = st.f[ch][Widen(v, tf[ch].width, 0)];
        tb.src[ch][v] = Mul255(sv, Factor(eff.srcBlend, sv, 0, a, 255));
      }
      for (uint32_t u = 0; u < (1u << df[ch].width); ++u) {
        const uint32_t dv = Widen(u, df[ch].width, 0);
        tb.dst[ch][u] = uint16_t(Mul255(dv, Factor(eff.destBlend, 0, dv, a, 255)));
      }
    }
    c.usable = true;
    return c;
  }
  if (simple(eff.srcBlend) && simple(eff.destBlend)) {
    p.loop = Loop::kTexAlpha;
    p.srcFactor = eff.srcBlend;
    p.dstFactor = eff.destBlend;
    for (uint32_t v = 0; v < alphaRange; ++v) tb.srcAlpha[v] = alphaOf[v];
    for (int ch = 0; ch < 3; ++ch) {
      for (uint32_t v = 0; v < (1u << tf[ch].width); ++v) tb.srcColour[ch][v] = st.f[ch][Widen(v, tf[ch].width, 0)];
      for (uint32_t u = 0; u < (1u << df[ch].width); ++u) tb.widen[ch][u] = uint8_t(Widen(u, df[ch].width, 0));
    }
    c.usable = true;
  }
  return c;
}

// Draws the pixels with a planned loop; false when none applies.
bool FastRectangle(const State& s, const Rows& rows, uint32_t diffuse, uint32_t specular) {
  const PlanCache& c = MakePlan(s, diffuse, specular);
  if (!c.usable) return false;
  if (c.plan.loop == Loop::kNone) return true;
  const Layout target = s.target.format.layout;
  if (!s.texture)
    return raster::WithOpaqueLayout(target, [&](auto d) { RunColour<decltype(d)>(c.plan, c.tables, rows); });
  const Layout tex = s.texture->format.layout;
  bool drawn = false;
  raster::WithOpaqueLayout(target, [&](auto d) { drawn = DispatchTexture<decltype(d)>(tex, c.plan, c.tables, rows); });
  return drawn;
}

}  // namespace

bool RasterRectangle(const State& s, const Vertex* q, bool odd, Cull cull) {
  int64_t X[4], Y[4];
  for (int i = 0; i < 4; ++i) X[i] = SnapPos(q[i].x), Y[i] = SnapPos(q[i].y);
  // q1 and q2 are opposite corners; q0 and q3 the other two.
  if (X[1] == X[2] || Y[1] == Y[2]) return false;
  const bool shape = (X[0] == X[1] && Y[0] == Y[2] && X[3] == X[2] && Y[3] == Y[1]) ||
                     (X[0] == X[2] && Y[0] == Y[1] && X[3] == X[1] && Y[3] == Y[2]);
  if (!shape) return false;
  for (int i = 1; i < 4; ++i) {
    if (q[i].diffuse != q[0].diffuse || q[i].specular != q[0].specular || q[i].z != q[0].z ||
        q[i].rhw != q[0].rhw)
      return false;
  }
  // Both triangles wind as the first does, (q1, q0, q2) at an odd place of
  // the strip: positive is clockwise on the screen.
  const int i0 = odd ? 1 : 0, i1 = 1 - i0;
  const int64_t winding = (X[i1] - X[i0]) * (Y[2] - Y[i0]) - (Y[i1] - Y[i0]) * (X[2] - X[i0]);
  if ((cull == Cull::kClockwise && winding > 0) || (cull == Cull::kCounterClockwise && winding < 0)) return true;
  const bool tex = s.texture != nullptr;
  int64_t U[4] = {}, V[4] = {};
  if (tex) {
    const double tw = s.texture->width, th = s.texture->height;
    // The opposite corners 1 and 2 give the coordinates; each of corners 0
    // and 3 must agree with the one it shares an edge with (u may vary along
    // x only and v along y only). Equal floats need no fixed point.
    for (int i = 1; i <= 2; ++i) U[i] = TexFixed(double(q[i].u) * tw), V[i] = TexFixed(double(q[i].v) * th);
    for (int i = 0; i < 4; i += 3)
      for (int j = 1; j <= 2; ++j) {
        if (X[i] == X[j] && q[i].u != q[j].u && TexFixed(double(q[i].u) * tw) != U[j]) return false;
        if (Y[i] == Y[j] && q[i].v != q[j].v && TexFixed(double(q[i].v) * th) != V[j]) return false;
      }
  }
  const int l = X[1] < X[2] ? 1 : 2, r = 3 - l;  // corners on the left and right edge
  const int t = Y[1] < Y[2] ? 1 : 2, b = 3 - t;
  const int64_t XL = X[l], XR = X[r], YT = Y[t], YB = Y[b];
  const RECT& sc = s.scissor;
  // Left and top edges take the pixel centres on them, right and bottom not.
  const int64_t x0 = std::max<int64_t>(CeilDiv(XL, 256), sc.left), x1 = std::min<int64_t>(CeilDiv(XR, 256), sc.right);
  const int64_t y0 = std::max<int64_t>(CeilDiv(YT, 256), sc.top), y1 = std::min<int64_t>(CeilDiv(YB, 256), sc.bottom);
  if (x0 >= x1 || y0 >= y1) return true;

  Scratch& w = RectRaster.work;
  const int width = int(x1 - x0), height = int(y1 - y0);
  const int64_t DX = XR - XL, DY = YB - YT;
  const int64_t UL = U[l], UR = U[r], VT = V[t], VB = V[b];
  bool linear = false;
  // Exact stepping of floor((UL * DX + (x * 256 - XL) * (UR - UL)) / DX),
  // and of v likewise down the rows.
  Stepper su{}, sv{};
  if (tex) {
    linear = std::llabs(UR - UL) > DX || std::llabs(VB - VT) > DY ? s.linearMin : s.linearMag;
    // One texel per pixel (a sprite at its own size) divides evenly.
    auto start = [](Stepper& st, int64_t first, int64_t span, int64_t at, int64_t delta) {
      if (delta == span) st = {first + at, 0, 256, 0, span};
      else st.Start(int128(first) * span + int128(at) * delta, 256 * delta, span);
    };
    start(su, UL, DX, x0 * 256 - XL, UR - UL);
    start(sv, VT, DY, y0 * 256 - YT, VB - VT);
  }
  const uint32_t diffuse = q[0].diffuse, specular = q[0].specular;
  const Target& tg = s.target;

  if (!linear && !(s.depthTest && tg.depth)) {
    Rows rows{};
    rows.dst = tg.pixels + size_t(y0) * size_t(tg.pitch) + size_t(x0) * size_t(tg.format.bytes);
    rows.dstPitch = tg.pitch;
    rows.width = width;
    rows.height = height;
    rows.fieldMask = tg.format.colourMask;
    static const int32_t kNoColumns[1] = {0};
    rows.colOffset = kNoColumns;
    int32_t firstColumn[1];
    if (tex) {
      const Texture& tx = *s.texture;
      const int bytes = tx.format.bytes;
      // One texel per pixel, all inside the texture (a sprite at its own
      // size): the columns are one run and the rows count up.
      auto oneToOne = [](const Stepper& st, int count, int size) {
        return st.dq == 256 && st.dr == 0 && (st.q >> 8) >= 0 && (st.q >> 8) + count <= size;
      };
      if (oneToOne(su, width, tx.width)) {
        firstColumn[0] = int32_t(su.q >> 8) * bytes;
        rows.colOffset = firstColumn;
        rows.contiguous = true;
      } else {
        w.colOffset.resize(size_t(width));
        rows.contiguous = true;
        Stepper c = su;
        for (int x = 0; x < width; ++x, c.Step()) {
          w.colOffset[size_t(x)] = AddressTexel(c.q >> 8, tx.width, s.addressU) * bytes;
          if (w.colOffset[size_t(x)] != w.colOffset[0] + x * bytes) rows.contiguous = false;
        }
        rows.colOffset = w.colOffset.data();
      }
      rows.tex = tx.pixels;
      rows.texPitch = tx.pitch;
      if (oneToOne(sv, height, tx.height)) {
        rows.tex += int64_t(sv.q >> 8) * tx.pitch;  // the rows in order from here
      } else {
        w.rowIndex.resize(size_t(height));
        Stepper c = sv;
        for (int y = 0; y < height; ++y, c.Step()) w.rowIndex[size_t(y)] = AddressTexel(c.q >> 8, tx.height, s.addressV);
        rows.rowIndex = w.rowIndex.data();
      }
      rows.keyed = s.colorKey && tx.keyed;
      rows.keyMask = tx.format.colourMask;
      rows.keyLow = tx.keyLow;
      rows.keyHigh = tx.keyHigh;
    }
    if (FastRectangle(s, rows, diffuse, specular)) return true;
  }
  const uint32_t z16 = uint32_t(std::clamp<int64_t>(DepthFixed(q[0].z) >> 8, 0, 65535));
  if (tex) {
    w.colU.resize(size_t(width));
    w.rowV.resize(size_t(height));
    for (int x = 0; x < width; ++x, su.Step()) w.colU[size_t(x)] = su.q;
    for (int y = 0; y < height; ++y, sv.Step()) w.rowV[size_t(y)] = sv.q;
  }
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = x0; x < x1; ++x) {
      uint32_t texel = 0xFFFFFFFFu;
      if (tex && !Sample(s, w.colU[size_t(x - x0)], w.rowV[size_t(y - y0)], linear, &texel)) continue;
      WritePixel(s, int(x), int(y), texel, diffuse, specular, z16);
    }
  }
  return true;
}

}  // namespace draster
