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

namespace raster {

typedef uint32_t Lanes __attribute__((vector_size(32)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));
typedef uint16_t Pixels16 __attribute__((vector_size(16)));  // eight 16-bit pixels
typedef uint8_t Bytes8 __attribute__((vector_size(8)));      // eight plane bytes
constexpr int kLanes = 8;

template <class T>
inline T Splat(uint32_t v);
template <>
inline uint32_t Splat<uint32_t>(uint32_t v) {
  return v;
}
template <>
inline Lanes Splat<Lanes>(uint32_t v) {
  return Lanes{} + v;
}

// Products that fit 16 bits: the high halves of both lanes are zero, so a
// 16-bit multiply gives the whole product.
inline Lanes Mul16(Lanes a, Lanes b) { return (Lanes)((Lanes16)a * (Lanes16)b); }
inline Lanes Mul16(Lanes a, uint32_t b) { return Mul16(a, Splat<Lanes>(b)); }
inline Lanes Mul32(Lanes a, Lanes b) { return a * b; }
inline Lanes Mul32(Lanes a, uint32_t b) { return a * b; }
inline Lanes Eq(Lanes a, Lanes b) { return (Lanes)(a == b); }
inline Lanes Eq(Lanes a, uint32_t b) { return (Lanes)(a == b); }
inline Lanes Select(Lanes m, Lanes a, Lanes b) { return (a & m) | (b & ~m); }
inline Lanes MinU(Lanes a, Lanes b) { return Select((Lanes)(a < b), a, b); }
inline Lanes GeU(Lanes a, Lanes b) { return (Lanes)(a >= b); }

// Eight pixels of P (uint8_t, uint16_t or uint32_t) to lanes and back.
template <class P>
inline Lanes LoadLanes(const uint8_t* p) {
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
inline void StoreLanes(uint8_t* p, Lanes v) {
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

// The vector unit of the pixel loops.
bool UseAvx2();
// Chooses it from what the processor reports (AVX2 when it has it).
void SelectVectorUnit();

}  // namespace raster
