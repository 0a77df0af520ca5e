#pragma once
// The pixel loops the rasterisers share, each written once over a pixel
// operation chosen per draw:
//
//  - PixelOp: a source operation out = f(s, a, d) of the source pixel s, its
//    alpha-plane byte a and the destination pixel d as read. kDest says
//    whether it reads d, kPlane whether it reads a; with a plane, a = 0
//    leaves the pixel alone.
//  - SpanOp: a flat operation out = f(d) of the destination pixel alone.
//
// f is a generic callable: it is handed uint32_t for one pixel or Lanes for
// eight, and gives each pixel the same bits either way. An operation marked
// narrow is also handed NarrowLanes (sixteen 16-bit pixels): only where each
// of its intermediate values fits 16 bits.
#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "raster/pixel.h"

namespace raster {

template <bool Dest, bool Plane, bool Narrow, class F>
struct PixelOp {
  static constexpr bool kDest = Dest;
  static constexpr bool kPlane = Plane;
  static constexpr bool kNarrow = Narrow;
  F f;
  template <class T>
  RASTER_INLINE T operator()(T s, T a, T d) const {
    return f(s, a, d);
  }
};
template <bool Dest, bool Plane, bool Narrow = false, class F>
PixelOp<Dest, Plane, Narrow, F> MakeOp(F f) {
  return PixelOp<Dest, Plane, Narrow, F>{f};
}

template <bool Dest, bool Narrow, class F>
struct SpanOp {
  static constexpr bool kDest = Dest;
  static constexpr bool kNarrow = Narrow;
  F f;
  template <class T>
  RASTER_INLINE T operator()(T d) const {
    return f(d);
  }
};
template <bool Dest, bool Narrow = false, class F>
SpanOp<Dest, Narrow, F> MakeSpanOp(F f) {
  return SpanOp<Dest, Narrow, F>{f};
}

// The rows of one draw from a source: pointers at the first pixel of each.
struct SourceRows {
  uint8_t* dst;
  int dstPitch;
  const uint8_t* read;  // where d is read: the destination or its work copy
  int readPitch;
  const uint8_t* src;
  int srcPitch;
  const uint8_t* plane;  // null without an alpha plane
  int planePitch;
  int width, height;
  // Where the destination rows are copied before they are drawn (the work
  // copy a blend reads), d then being read in place; null: no copy.
  uint8_t* save = nullptr;
  int savePitch = 0;
};

// One pixel of a source operation (keyed: a source pixel equal to key is
// left alone).
template <class P, bool Keyed, class Op>
inline void DrawPixel(uint8_t* dst, const uint8_t* read, uint32_t s, uint32_t a, uint32_t key, const Op& op) {
  if constexpr (Keyed) {
    if (s == key) return;
  }
  if constexpr (Op::kPlane) {
    if (a == 0) return;
  }
  const uint32_t d = Op::kDest ? Load<P>(read) : 0;
  Store<P>(dst, op(s, a, d));
}

// The rows one pixel at a time, left to right and top to bottom.
template <class P, bool Keyed, class Op>
void DrawRowsScalar(const SourceRows& r, uint32_t key, const Op& shared) {
  const Op op = shared;
  constexpr int kSize = sizeof(P);
  for (int y = 0; y < r.height; ++y) {
    uint8_t* dst = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* rd = r.read + int64_t(y) * r.readPitch;
    const uint8_t* sp = r.src + int64_t(y) * r.srcPitch;
    const uint8_t* pl = Op::kPlane ? r.plane + int64_t(y) * r.planePitch : nullptr;
    for (int x = 0; x < r.width; ++x)
      DrawPixel<P, Keyed>(dst + x * kSize, rd + x * kSize, Load<P>(sp + x * kSize), Op::kPlane ? pl[x] : 255u, key,
                          op);
  }
}

template <class P, class Op>
void DrawSpanScalar(uint8_t* dst, const uint8_t* read, int count, const Op& shared) {
  const Op op = shared;
  constexpr int kSize = sizeof(P);
  for (int x = 0; x < count; ++x) {
    const uint32_t d = Op::kDest ? Load<P>(read + x * kSize) : 0;
    Store<P>(dst + x * kSize, op(d));
  }
}

namespace lanes {

// The lanes a loop over pixels P takes for an operation.
template <class P, class Op>
using LanesFor = std::conditional_t<sizeof(P) == 2 && Op::kNarrow, NarrowLanes, Lanes>;

// One chunk of a source operation. A pixel left alone (keyed, or plane
// byte 0) is written back as the destination holds it. With Save, d is read
// in place and stored at sv as it was: the work copy made on the way, from
// the same load the operation reads.
template <class P, class V, bool Keyed, bool Save, class Op>
[[gnu::always_inline]] inline void Chunk(uint8_t* dst, const uint8_t* rd, const uint8_t* sp, const uint8_t* pl,
                                         uint8_t* sv, bool inPlace, uint32_t key, const Op& op) {
  constexpr bool kRead = Op::kDest || Save;
  const V s = LoadPixels<P, V>(sp);
  V a = Splat<V>(255);
  if constexpr (Op::kPlane) a = LoadPlane<V>(pl);
  V d{};
  if constexpr (kRead) d = LoadPixels<P, V>(rd);
  if constexpr (Save) StorePixels<P, V>(sv, d);
  V out = op(s, a, d);
  if constexpr (Keyed || Op::kPlane) {
    V skip{};
    if constexpr (Keyed) skip = Eq(s, key);
    if constexpr (Op::kPlane) skip = skip | Eq(a, 0u);
    const V old = (kRead && inPlace) ? d : LoadPixels<P, V>(dst);
    out = Select(skip, old, out);
  }
  StorePixels<P, V>(dst, out);
}

// The loops take their own copy of the operation: its values then stay in
// registers, where stores through the pixel pointers could not reach them.
// With Save (d read in place) each row of the destination is copied to
// r.save on the way, before it is written.
template <class P, bool Keyed, bool Save, class Op>
[[gnu::always_inline]] inline void Rows(const SourceRows& r, uint32_t key, const Op& shared) {
  const Op op = shared;
  using V = LanesFor<P, Op>;
  constexpr int kSize = sizeof(P), kCount = LaneCount<V>::kCount;
  const bool inPlace = r.read == r.dst && r.readPitch == r.dstPitch;
  const int whole = r.width & ~(kCount - 1), rest = r.width - whole;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* dst = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* rd = r.read + int64_t(y) * r.readPitch;
    const uint8_t* sp = r.src + int64_t(y) * r.srcPitch;
    const uint8_t* pl = Op::kPlane ? r.plane + int64_t(y) * r.planePitch : nullptr;
    uint8_t* sv = Save ? r.save + int64_t(y) * r.savePitch : nullptr;
    for (int x = 0; x < whole; x += kCount)
      Chunk<P, V, Keyed, Save>(dst + x * kSize, rd + x * kSize, sp + x * kSize, Op::kPlane ? pl + x : nullptr,
                               Save ? sv + x * kSize : nullptr, inPlace, key, op);
    if (rest) {
      // The last pixels through a full chunk of copies.
      uint8_t d[kCount * kSize], rb[kCount * kSize] = {}, sb[kCount * kSize] = {}, pb[kCount] = {};
      const size_t bytes = size_t(rest) * kSize;
      std::memcpy(d, dst + whole * kSize, bytes);
      if constexpr (Save) std::memcpy(sv + whole * kSize, d, bytes);
      if (Op::kDest && !inPlace) std::memcpy(rb, rd + whole * kSize, bytes);
      std::memcpy(sb, sp + whole * kSize, bytes);
      if (Op::kPlane) std::memcpy(pb, pl + whole, size_t(rest));
      Chunk<P, V, Keyed, false>(d, inPlace ? d : rb, sb, pb, nullptr, inPlace, key, op);
      std::memcpy(dst + whole * kSize, d, bytes);
    }
  }
}

template <class P, class Op>
[[gnu::always_inline]] inline void Span(uint8_t* dst, const uint8_t* read, int count, const Op& shared) {
  const Op op = shared;
  using V = LanesFor<P, Op>;
  constexpr int kSize = sizeof(P), kCount = LaneCount<V>::kCount;
  const int whole = count & ~(kCount - 1), rest = count - whole;
  for (int x = 0; x < whole; x += kCount) {
    V d{};
    if constexpr (Op::kDest) d = LoadPixels<P, V>(read + x * kSize);
    StorePixels<P, V>(dst + x * kSize, op(d));
  }
  if (rest) {
    uint8_t b[kCount * kSize] = {};
    const size_t bytes = size_t(rest) * kSize;
    if (Op::kDest) std::memcpy(b, read + whole * kSize, bytes);
    StorePixels<P, V>(b, op(LoadPixels<P, V>(b)));
    std::memcpy(dst + whole * kSize, b, bytes);
  }
}

// 32 bytes as one vector move (two halves on the baseline unit): a
// memcpy of 32 bytes is split into 16-byte moves even in an AVX2 function.
typedef uint8_t Move32Bytes __attribute__((vector_size(32), aligned(1), may_alias));
RASTER_INLINE void Move32(uint8_t* d, const uint8_t* s) {
  *reinterpret_cast<Move32Bytes*>(d) = *reinterpret_cast<const Move32Bytes*>(s);
}
// n bytes, n from 1 to 31, as two moves of the largest power of two not
// above n (overlapping in the middle), or one byte.
RASTER_INLINE void MoveShort(uint8_t* d, const uint8_t* s, size_t n) {
  auto two = [&](auto unit) RASTER_LAMBDA {
    constexpr size_t k = sizeof unit;
    decltype(unit) a, b;
    std::memcpy(&a, s, k);
    std::memcpy(&b, s + n - k, k);
    std::memcpy(d, &a, k);
    std::memcpy(d + n - k, &b, k);
  };
  typedef uint8_t Bytes16u __attribute__((vector_size(16), aligned(1)));
  if (n >= 16) two(Bytes16u{});
  else if (n >= 8) two(uint64_t{});
  else if (n >= 4) two(uint32_t{});
  else if (n >= 2) two(uint16_t{});
  else *d = *s;
}

// Rows of up to 32 * N bytes and more than half that: N / 2 moves from the
// row's start and N / 2 ending at its end, overlapping in the middle.
template <int N>
RASTER_INLINE void CopyShortRows(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, size_t bytes,
                                 int rows) {
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = dst + int64_t(y) * dstPitch;
    const uint8_t* s = src + int64_t(y) * srcPitch;
    for (int k = 0; k < N / 2; ++k) {
      Move32(d + 32 * k, s + 32 * k);
      Move32(d + bytes - 32 * (k + 1), s + bytes - 32 * (k + 1));
    }
  }
}

// Rows of bytes copied between blocks that do not overlap. A sprite's rows
// are short: up to 256 bytes they take a fixed set of overlapping 32-byte
// moves, with no loop or call within the row; longer rows go 64 bytes per
// step, then 32, the last 32 ending at the row's end.
RASTER_INLINE void Copy(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, size_t bytes, int rows) {
  if (bytes < 32) {
    for (int y = 0; y < rows; ++y) MoveShort(dst + int64_t(y) * dstPitch, src + int64_t(y) * srcPitch, bytes);
    return;
  }
  if (bytes <= 64) return CopyShortRows<2>(dst, dstPitch, src, srcPitch, bytes, rows);
  if (bytes <= 128) return CopyShortRows<4>(dst, dstPitch, src, srcPitch, bytes, rows);
  if (bytes <= 256) return CopyShortRows<8>(dst, dstPitch, src, srcPitch, bytes, rows);
  const size_t pairs = bytes & ~size_t(63);
  const bool single = (bytes & 32) != 0, tail = (bytes & 31) != 0;
  for (int y = 0; y < rows; ++y) {
    uint8_t* d = dst + int64_t(y) * dstPitch;
    const uint8_t* s = src + int64_t(y) * srcPitch;
    for (size_t i = 0; i < pairs; i += 64) {
      Move32(d + i, s + i);
      Move32(d + i + 32, s + i + 32);
    }
    if (single) Move32(d + pairs, s + pairs);
    if (tail) Move32(d + bytes - 32, s + bytes - 32);
  }
}

#if RASTER_HAVE_AVX2
template <class P, bool Keyed, bool Save, class Op>
[[gnu::target("avx2")]] void RowsAvx2(const SourceRows& r, uint32_t key, const Op& op) {
  Rows<P, Keyed, Save>(r, key, op);
}
template <class P, class Op>
[[gnu::target("avx2")]] void SpanAvx2(uint8_t* dst, const uint8_t* read, int count, const Op& op) {
  Span<P>(dst, read, count, op);
}
#endif
template <class P, bool Keyed, bool Save, class Op>
void RowsSse2(const SourceRows& r, uint32_t key, const Op& op) {
  Rows<P, Keyed, Save>(r, key, op);
}
template <class P, class Op>
void SpanSse2(uint8_t* dst, const uint8_t* read, int count, const Op& op) {
  Span<P>(dst, read, count, op);
}

// Rows of one pixel value: a 32-byte pattern stored along each row.
template <class P>
RASTER_INLINE void Fill(uint8_t* dst, int pitch, int width, int height, uint32_t value) {
  uint8_t pattern[32];
  for (int i = 0; i < 32 / int(sizeof(P)); ++i) Store<P>(pattern + i * sizeof(P), value);
  const size_t bytes = size_t(width) * sizeof(P);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = dst + int64_t(y) * pitch;
    size_t n = bytes;
    for (; n >= 32; n -= 32, p += 32) std::memcpy(p, pattern, 32);
    if (n) std::memcpy(p, pattern, n);
  }
}
#if RASTER_HAVE_AVX2
template <class P>
[[gnu::target("avx2")]] void FillAvx2(uint8_t* dst, int pitch, int width, int height, uint32_t value) {
  Fill<P>(dst, pitch, width, height, value);
}
#endif
template <class P>
void FillSse2(uint8_t* dst, int pitch, int width, int height, uint32_t value) {
  Fill<P>(dst, pitch, width, height, value);
}
#if RASTER_HAVE_AVX2
[[gnu::target("avx2")]] inline void CopyAvx2(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch,
                                             size_t bytes, int rows) {
  Copy(dst, dstPitch, src, srcPitch, bytes, rows);
}
#endif
inline void CopySse2(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, size_t bytes, int rows) {
  Copy(dst, dstPitch, src, srcPitch, bytes, rows);
}

}  // namespace lanes

// Does the source block share bytes with the destination block? (A graphic
// drawn onto itself: its pixels are then taken one at a time, in order.)
inline bool SourceOverlaps(const SourceRows& r, int size) {
  if (r.height <= 0 || r.width <= 0) return false;
  const uint8_t* s0 = r.src;
  const uint8_t* s1 = r.src + int64_t(r.height - 1) * r.srcPitch + int64_t(r.width) * size;
  const uint8_t* d0 = r.dst;
  const uint8_t* d1 = r.dst + int64_t(r.height - 1) * r.dstPitch + int64_t(r.width) * size;
  return s0 < d1 && d0 < s1;
}

template <class P, bool Keyed, class Op>
void DrawRowsSaving(const SourceRows& r, uint32_t key, const Op& op);

// Every pixel of the rows, keyed (a source pixel equal to key is left
// alone) or not; eight at a time on the vector unit.
template <class P, bool Keyed, class Op>
void DrawRows(const SourceRows& r, uint32_t key, const Op& op) {
  if (r.save) return DrawRowsSaving<P, Keyed>(r, key, op);
  if (r.width < kLanes || SourceOverlaps(r, sizeof(P))) return DrawRowsScalar<P, Keyed>(r, key, op);
#if RASTER_HAVE_AVX2
  if (UseAvx2()) return lanes::RowsAvx2<P, Keyed, false>(r, key, op);
#endif
  lanes::RowsSse2<P, Keyed, false>(r, key, op);
}

// count pixels of a flat operation from dst (d read from read, which is dst
// itself or its work copy).
template <class P, class Op>
void DrawSpan(uint8_t* dst, const uint8_t* read, int count, const Op& op) {
  if (count < kLanes) return DrawSpanScalar<P>(dst, read, count, op);
#if RASTER_HAVE_AVX2
  if (UseAvx2()) return lanes::SpanAvx2<P>(dst, read, count, op);
#endif
  lanes::SpanSse2<P>(dst, read, count, op);
}

// width x height pixels of one value from dst, rows pitch bytes apart.
template <class P>
void FillRows(uint8_t* dst, int pitch, int width, int height, uint32_t value) {
  if (width <= 0 || height <= 0) return;
#if RASTER_HAVE_AVX2
  if (UseAvx2()) return lanes::FillAvx2<P>(dst, pitch, width, height, value);
#endif
  lanes::FillSse2<P>(dst, pitch, width, height, value);
}

// rows of bytes each copied from src to dst; blocks that overlap are
// copied row by row as memmove does.
inline void CopyRows(uint8_t* dst, int dstPitch, const uint8_t* src, int srcPitch, size_t bytes, int rows) {
  if (rows <= 0 || bytes == 0) return;
  const uint8_t* s1 = src + int64_t(rows - 1) * srcPitch + bytes;
  const uint8_t* d1 = dst + int64_t(rows - 1) * dstPitch + bytes;
  if (src < d1 && dst < s1) {
    for (int y = 0; y < rows; ++y) std::memmove(dst + int64_t(y) * dstPitch, src + int64_t(y) * srcPitch, bytes);
    return;
  }
#if RASTER_HAVE_AVX2
  if (UseAvx2()) return lanes::CopyAvx2(dst, dstPitch, src, srcPitch, bytes, rows);
#endif
  lanes::CopySse2(dst, dstPitch, src, srcPitch, bytes, rows);
}

// Does the work copy at r.save share bytes with the destination's rows or
// the source's?
inline bool SaveOverlaps(const SourceRows& r, int size) {
  if (r.height <= 0 || r.width <= 0) return false;
  const int64_t row = int64_t(r.width) * size, last = int64_t(r.height - 1);
  const uint8_t* v0 = r.save;
  const uint8_t* v1 = r.save + last * r.savePitch + row;
  auto meets = [&](const uint8_t* p, int pitch) { return v0 < p + last * pitch + row && p < v1; };
  return meets(r.dst, r.dstPitch) || meets(r.src, r.srcPitch);
}

// The rows with their work copy made on the way, d read in place. The
// vector loops store each chunk of d to r.save from the load the operation
// reads, so the copy costs no pass of its own. Rows that take the one-pixel
// loop, or a copy that shares bytes with the rows drawn or read, go in bands
// of rows instead: each band's destination rows copied to r.save, then
// drawn (a band writes only its own rows, so the copy holds what one made
// before the draw would, and the rows are still in the cache when read).
template <class P, bool Keyed, class Op>
void DrawRowsSaving(const SourceRows& r, uint32_t key, const Op& op) {
  constexpr size_t kBandBytes = 16384;
  const size_t rowBytes = size_t(r.width) * sizeof(P);
  if (rowBytes == 0 || r.height <= 0) return;
  SourceRows b = r;
  b.read = r.dst;
  b.readPitch = r.dstPitch;
  if (r.width >= kLanes && !SourceOverlaps(r, sizeof(P)) && !SaveOverlaps(r, sizeof(P))) {
#if RASTER_HAVE_AVX2
    if (UseAvx2()) return lanes::RowsAvx2<P, Keyed, true>(b, key, op);
#endif
    return lanes::RowsSse2<P, Keyed, true>(b, key, op);
  }
  const int band = int(std::max<size_t>(1, kBandBytes / rowBytes));
  b.save = nullptr;
  for (int y = 0; y < r.height; y += band) {
    b.dst = r.dst + int64_t(y) * r.dstPitch;
    b.read = b.dst;
    b.src = r.src + int64_t(y) * r.srcPitch;
    b.plane = r.plane ? r.plane + int64_t(y) * r.planePitch : nullptr;
    b.height = std::min(band, r.height - y);
    CopyRows(r.save + int64_t(y) * r.savePitch, r.savePitch, b.dst, r.dstPitch, rowBytes, b.height);
    DrawRows<P, Keyed>(b, key, op);
  }
}

// The rows of a source copied, but for the pixels equal to key.
template <class P>
void CopyKeyedRows(const SourceRows& r, uint32_t key) {
  DrawRows<P, true>(r, key, MakeOp<false, false, true>([](auto s, auto, auto) RASTER_LAMBDA { return s; }));
}

}  // namespace raster
