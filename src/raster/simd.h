#pragma once
// Lane vectors for the pixel loops: eight pixels in 32-bit lanes (Lanes),
// written with the compiler's vector extensions so that the same source
// compiles to SSE2 (the baseline of x86-64) or, inside a function built for
// it, to AVX2. The per-channel forms of raster/pixel.h take a Lanes where
// they take a uint32_t and give each lane the bits the scalar form gives.
//
// Which unit the loops use is chosen once, when the DirectDraw device
// starts (SelectVectorUnit); until then SSE2.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "raster/raster_api.h"

// Everything a pixel loop calls on lanes is inlined into it: a function
// built for AVX2 passes 32-byte vectors in registers where one built for
// the baseline passes them in memory, so no call may cross between them.
#define RASTER_INLINE [[gnu::always_inline]] inline
#define RASTER_LAMBDA __attribute__((always_inline))

// Clang (the fuzz builds) refuses calls that would pass a 32-byte vector
// between an AVX2 function and an inlined baseline one: it gets the
// baseline loops alone.
#if defined(__GNUC__) && !defined(__clang__)
#define RASTER_HAVE_AVX2 1
#else
#define RASTER_HAVE_AVX2 0
#endif

namespace raster {

typedef uint32_t Lanes __attribute__((vector_size(32)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));
typedef uint16_t Pixels16 __attribute__((vector_size(16)));  // eight 16-bit pixels
typedef uint8_t Bytes8 __attribute__((vector_size(8)));      // eight plane bytes
constexpr int kLanes = 8;

template <class T>
RASTER_INLINE T Splat(uint32_t v);
template <>
RASTER_INLINE uint32_t Splat<uint32_t>(uint32_t v) {
  return v;
}
template <>
RASTER_INLINE Lanes Splat<Lanes>(uint32_t v) {
  return Lanes{} + v;
}

// Products that fit 16 bits: the high halves of both lanes are zero, so a
// 16-bit multiply gives the whole product.
RASTER_INLINE Lanes Mul16(Lanes a, Lanes b) { return (Lanes)((Lanes16)a * (Lanes16)b); }
RASTER_INLINE Lanes Mul16(Lanes a, uint32_t b) { return Mul16(a, Splat<Lanes>(b)); }
RASTER_INLINE Lanes Mul32(Lanes a, Lanes b) { return a * b; }
RASTER_INLINE Lanes Mul32(Lanes a, uint32_t b) { return a * b; }
RASTER_INLINE Lanes Eq(Lanes a, Lanes b) { return (Lanes)(a == b); }
RASTER_INLINE Lanes Eq(Lanes a, uint32_t b) { return (Lanes)(a == b); }
RASTER_INLINE Lanes Select(Lanes m, Lanes a, Lanes b) { return (a & m) | (b & ~m); }
RASTER_INLINE Lanes MinU(Lanes a, Lanes b) { return Select((Lanes)(a < b), a, b); }
RASTER_INLINE Lanes GeU(Lanes a, Lanes b) { return (Lanes)(a >= b); }

// Eight pixels of P (uint8_t, uint16_t or uint32_t) to lanes and back.
template <class P>
RASTER_INLINE Lanes LoadLanes(const uint8_t* p) {
  if constexpr (sizeof(P) == 4) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else if constexpr (sizeof(P) == 2) {
    Pixels16 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Lanes);
  } else {
    Bytes8 v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, Lanes);
  }
}
template <class P>
RASTER_INLINE void StoreLanes(uint8_t* p, Lanes v) {
  if constexpr (sizeof(P) == 4) {
    std::memcpy(p, &v, sizeof v);
  } else if constexpr (sizeof(P) == 2) {
    const Pixels16 w = __builtin_convertvector(v, Pixels16);
    std::memcpy(p, &w, sizeof w);
  } else {
    const Bytes8 w = __builtin_convertvector(v, Bytes8);
    std::memcpy(p, &w, sizeof w);
  }
}

// Sixteen 16-bit pixels in 16-bit lanes, for the forms whose every
// intermediate value of a 16-bit pixel fits 16 bits (the loops take them
// only for operations marked so). Scalars combined with them are cut to 16
// bits; the forms that need more (the guard-bit add and subtract of 5-6-5,
// the packed lerp) stay on Lanes.
typedef uint16_t Narrow16 __attribute__((vector_size(32)));
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
struct NarrowLanes {
  Narrow16 v;
};
constexpr int kNarrowLanes = 16;
template <>
RASTER_INLINE NarrowLanes Splat<NarrowLanes>(uint32_t v) {
  // Made as a 32-bit broadcast: GCC builds a 16-bit one lane by lane.
  return {(Narrow16)(Lanes{} + (v & 0xFFFF) * 0x10001u)};
}

#define RASTER_NARROW_OP(op)                                                                                      \
  RASTER_INLINE NarrowLanes operator op(NarrowLanes a, NarrowLanes b) { return {a.v op b.v}; }                   \
  RASTER_INLINE NarrowLanes operator op(NarrowLanes a, uint32_t b) { return a op Splat<NarrowLanes>(b); }          \
  RASTER_INLINE NarrowLanes operator op(uint32_t a, NarrowLanes b) { return Splat<NarrowLanes>(a) op b; }
RASTER_NARROW_OP(&)
RASTER_NARROW_OP(|)
RASTER_NARROW_OP(^)
RASTER_NARROW_OP(+)
RASTER_NARROW_OP(-)
#undef RASTER_NARROW_OP
RASTER_INLINE NarrowLanes operator<<(NarrowLanes a, int k) { return {Narrow16(a.v << k)}; }
RASTER_INLINE NarrowLanes operator>>(NarrowLanes a, int k) { return {Narrow16(a.v >> k)}; }
RASTER_INLINE NarrowLanes operator~(NarrowLanes a) { return {Narrow16(~a.v)}; }
RASTER_INLINE NarrowLanes& operator|=(NarrowLanes& a, NarrowLanes b) { return a = a | b; }

RASTER_INLINE NarrowLanes Mul16(NarrowLanes a, NarrowLanes b) { return {Narrow16(a.v * b.v)}; }
RASTER_INLINE NarrowLanes Mul16(NarrowLanes a, uint32_t b) { return Mul16(a, Splat<NarrowLanes>(b)); }
RASTER_INLINE NarrowLanes Eq(NarrowLanes a, NarrowLanes b) { return {Narrow16(a.v == b.v)}; }
RASTER_INLINE NarrowLanes Eq(NarrowLanes a, uint32_t b) { return Eq(a, Splat<NarrowLanes>(b)); }
RASTER_INLINE NarrowLanes Select(NarrowLanes m, NarrowLanes a, NarrowLanes b) { return (a & m) | (b & ~m); }
RASTER_INLINE NarrowLanes MinU(NarrowLanes a, NarrowLanes b) { return Select({Narrow16(a.v < b.v)}, a, b); }
RASTER_INLINE NarrowLanes GeU(NarrowLanes a, NarrowLanes b) { return {Narrow16(a.v >= b.v)}; }

// The bytes of eight 32-bit pixels in 16-bit lanes, as two halves (each
// half holds whole pixels; Join undoes Split). Byte-wise forms of 32-bit
// pixels run on these: four pixels' channels per half.
typedef uint8_t Bytes32 __attribute__((vector_size(32)));
struct ByteHalves {
  Narrow16 lo, hi;
};
RASTER_INLINE ByteHalves SplitBytes(Lanes v) {
  const Bytes32 b = (Bytes32)v, z{};
  return {(Narrow16)__builtin_shufflevector(b, z, 0, 32, 1, 32, 2, 32, 3, 32, 4, 32, 5, 32, 6, 32, 7, 32, 16, 32, 17,
                                            32, 18, 32, 19, 32, 20, 32, 21, 32, 22, 32, 23, 32),
          (Narrow16)__builtin_shufflevector(b, z, 8, 32, 9, 32, 10, 32, 11, 32, 12, 32, 13, 32, 14, 32, 15, 32, 24, 32,
                                            25, 32, 26, 32, 27, 32, 28, 32, 29, 32, 30, 32, 31, 32)};
}
// Each lane's low byte back into place.
RASTER_INLINE Lanes JoinBytes(Narrow16 lo, Narrow16 hi) {
  return (Lanes)__builtin_shufflevector((Bytes32)lo, (Bytes32)hi, 0, 2, 4, 6, 8, 10, 12, 14, 32, 34, 36, 38, 40, 42,
                                        44, 46, 16, 18, 20, 22, 24, 26, 28, 30, 48, 50, 52, 54, 56, 58, 60, 62);
}
// A factor per pixel (up to 255) in each of its bytes' lanes.
RASTER_INLINE ByteHalves SplitFactor(Lanes k) { return SplitBytes(k * 0x01010101u); }
// A factor per channel (blue, green, red, top byte) in every pixel's lanes.
RASTER_INLINE Narrow16 ChannelFactors(uint32_t blue, uint32_t green, uint32_t red, uint32_t top) {
  return Narrow16{uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(top), uint16_t(blue), uint16_t(green),
                  uint16_t(red),  uint16_t(top),   uint16_t(blue), uint16_t(green), uint16_t(red), uint16_t(top),
                  uint16_t(blue), uint16_t(green), uint16_t(red),  uint16_t(top)};
}

// The lanes of a loop: how many pixels, and their loads and stores.
template <class V>
struct LaneCount;
template <>
struct LaneCount<Lanes> {
  static constexpr int kCount = kLanes;
};
template <>
struct LaneCount<NarrowLanes> {
  static constexpr int kCount = kNarrowLanes;
};

template <class P, class V>
RASTER_INLINE V LoadPixels(const uint8_t* p) {
  if constexpr (std::is_same_v<V, Lanes>) {
    return LoadLanes<P>(p);
  } else {
    static_assert(sizeof(P) == 2);
    NarrowLanes v;
    std::memcpy(&v.v, p, sizeof v.v);
    return v;
  }
}
template <class P, class V>
RASTER_INLINE void StorePixels(uint8_t* p, V v) {
  if constexpr (std::is_same_v<V, Lanes>) {
    StoreLanes<P>(p, v);
  } else {
    static_assert(sizeof(P) == 2);
    std::memcpy(p, &v.v, sizeof v.v);
  }
}
// Plane bytes, one per lane.
template <class V>
RASTER_INLINE V LoadPlane(const uint8_t* p) {
  if constexpr (std::is_same_v<V, Lanes>) {
    return LoadLanes<uint8_t>(p);
  } else {
    Bytes16 b;
    std::memcpy(&b, p, sizeof b);
    return {__builtin_convertvector(b, Narrow16)};
  }
}

// The vector unit of the pixel loops.
bool UseAvx2();
// AVX-512 (F, BW, VL) as well: the few loops that gain from its masked
// stores take it; every other loop stays on AVX2.
bool UseAvx512();

}  // namespace raster
