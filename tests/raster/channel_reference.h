#pragma once
// The per-channel reference the test models of the rasterisers share: a
// pixel format by its fields, and the formulas that work field by field,
// written plainly from their definitions (no code shared with the library).
#include <cstdint>

namespace chref {

enum Kind { k565, k555, kGeneral, k32 };

struct Fmt {
  Kind kind;
  uint32_t mask[3];  // red, green, blue
  int shift[3];
  int width[3];
  uint32_t Get(uint32_t v, int c) const { return (v & mask[c]) >> shift[c]; }
  uint32_t Put(uint32_t x, int c) const { return x << shift[c]; }
  uint32_t Max(int c) const { return mask[c] >> shift[c]; }
};

// Entry [a][b] of the multiply table.
inline uint32_t T(uint32_t a, uint32_t b) { return (a * b) >> 8; }

// The pixel whose field c is fn(c).
template <class F>
uint32_t PerChannel(const Fmt& f, F fn) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= f.Put(fn(c), c);
  return out;
}

// Brightness by the table: field c scaled by factor b[c] / 256.
inline uint32_t TableBright(const Fmt& f, const uint32_t b[3], uint32_t v) {
  return PerChannel(f, [&](int c) { return T(b[c], f.Get(v, c)); });
}
// Brightness in sixteenths: the sum of field >> k over the bits 16 >> k
// of (b[c] + 1) >> 4.
inline uint32_t CoarseBright(const Fmt& f, const uint32_t b[3], uint32_t v) {
  return PerChannel(f, [&](int c) {
    const uint32_t n = (b[c] + 1) >> 4, x = f.Get(v, c);
    uint32_t sum = 0;
    for (int k = 0; k < 5; ++k)
      if (n & (16u >> k)) sum += x >> k;
    return sum;
  });
}
// Every field scaled through row p of the table.
inline uint32_t TableScale(const Fmt& f, uint32_t p, uint32_t v) {
  return PerChannel(f, [&](int c) { return T(p, f.Get(v, c)); });
}
// Every field times k, shifted down by 8.
inline uint32_t MulScale(const Fmt& f, uint32_t v, uint32_t k) {
  return PerChannel(f, [&](int c) { return (f.Get(v, c) * k) >> 8; });
}
// T[p][s_c] + T[q][d_c].
inline uint32_t TableAlpha(const Fmt& f, uint32_t p, uint32_t q, uint32_t s, uint32_t d) {
  return PerChannel(f, [&](int c) { return T(p, f.Get(s, c)) + T(q, f.Get(d, c)); });
}
// d_c + (x_c - d_c) * k / 256 rounded down.
inline uint32_t ExactLerp(const Fmt& f, uint32_t x, uint32_t d, uint32_t k) {
  return PerChannel(f, [&](int c) {
    const int dc = int(f.Get(d, c)), xc = int(f.Get(x, c));
    return uint32_t((dc * 256 + (xc - dc) * int(k)) >> 8);
  });
}

}  // namespace chref
