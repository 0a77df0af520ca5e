/*
 * Computes, one pixel at a time and by explicit per-field arithmetic, what a polygon draw should
 * leave in a destination pixel, for the tests to compare against the rasterisers. Fmt adds to the
 * channel model the field masks, guard bits and low bits that the packed add, subtract and shift
 * formulas need. Settings carries the blend mode, the parameter p, the brightness factors and the
 * coarse flag. Textured and Flat each choose one formula from these settings and return an empty
 * optional where the pixel must stay as it is; both cut the result to 16 bits for the 16-bit
 * layouts.
 */
#pragma once
// A plain model of the polygon rasterisers' pixel arithmetic, written from
// the formulas channel by channel: the textured kernel choice by blend mode,
// alpha plane, brightness and style, and the flat spans.
#include <cstdint>
#include <optional>

#include "channel_reference.h"

namespace polyref {

using chref::k32;
using chref::k555;
using chref::k565;
using chref::Kind;
constexpr Kind kGeneric = chref::kGeneral;

// The per-channel format with the constants of the packed forms.
struct Fmt : chref::Fmt {
  uint32_t Whole() const { return kind == k32 ? 0xFFFFFF : 0xFFFF; }
  // M(k) keeps the bits of each field that survive a right shift by k, so (v >> k) & M(k) divides
  // every field by 2^k without spilling into the next one; at 5-6-5, M(1) = 0x7BEF.
  uint32_t M(int k) const {
    static const uint32_t m565[5] = {0xFFFF, 0x7BEF, 0x39E7, 0x18E3, 0x0861};
    static const uint32_t m555[5] = {0xFFFF, 0x3DEF, 0x1CE7, 0x0C63, 0x0421};
    static const uint32_t m32[5] = {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
    return kind == k565 ? m565[k] : kind == k555 ? m555[k] : m32[k];
  }
  // The bit just above each field: at 5-6-5 these are bits 16, 11 and 5, the last two coinciding
  // with red's and green's lowest bits.
  uint32_t Guard() const {
    uint32_t g = 0;
    for (int c = 0; c < 3; ++c) g |= 1u << (shift[c] + width[c]);
    return g;
  }
  // The fixed layouts add blue's lowest bit; the generic one also ORs it.
  uint32_t Low() const {
    uint32_t l = 0;
    for (int c = 0; c < 3; ++c)
      if (kind == kGeneric || c != 2) l |= 1u << shift[c];
    return l;
  }
};

inline Fmt Make565() { return {k565, {0xF800, 0x07E0, 0x1F}, {11, 5, 0}, {5, 6, 5}}; }
inline Fmt Make555() { return {k555, {0x7C00, 0x03E0, 0x1F}, {10, 5, 0}, {5, 5, 5}}; }
// Red 4 bits on top, green 6, blue 6 from bit 0: no fixed layout matches.
inline Fmt MakeGeneric() { return {kGeneric, {0xF000, 0x0FC0, 0x003F}, {12, 6, 0}, {4, 6, 6}}; }
inline Fmt Make32() { return {k32, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {8, 8, 8}}; }

struct Settings {
  int mode;
  uint32_t p;
  bool bright;
  uint32_t f[3];
  bool coarse;
};

using chref::T;
// Maps p in 0..255 to sixteenths 0..16: 255 gives 16, 127 gives 8 and 14 gives 0.
inline uint32_t Q(uint32_t x) { return (x + 1) >> 4; }

inline uint32_t TableBright(const Fmt& f, const Settings& st, uint32_t s) { return chref::TableBright(f, st.f, s); }
inline uint32_t CoarseBright(const Fmt& f, const Settings& st, uint32_t s) { return chref::CoarseBright(f, st.f, s); }
// Adds (v >> k) & M(k) for each set bit of q from 16 down to 1, so q = 12 is v/2 + v/4, with each
// term floored per field.
inline uint32_t Scale(const Fmt& f, uint32_t v, uint32_t q) {
  uint32_t out = 0;
  for (int k = 0; k < 5; ++k)
    if (q & (16u >> k)) out += (v >> k) & f.M(k);
  return out;
}
inline uint32_t TableScale(const Fmt& f, uint32_t p, uint32_t x) { return chref::TableScale(f, p, x); }
inline uint32_t Mix(const Fmt& f, uint32_t p, uint32_t x, uint32_t d) { return chref::TableAlpha(f, p, 255 - p, x, d); }
inline uint32_t Lerp(const Fmt& f, uint32_t x, uint32_t d, uint32_t k) { return chref::ExactLerp(f, x, d, k); }
// Floored per-field average: the bits both share plus half of the bits that differ.
inline uint32_t Half(const Fmt& f, uint32_t s, uint32_t d) { return (d & s) + (((d ^ s) >> 1) & f.M(1)); }
// k starts at 1, so n = 16 contributes nothing; Textured and Flat turn mode 1 with n = 16 into a
// copy before reaching this.
inline uint32_t Sixteenths(const Fmt& f, uint32_t x, uint32_t d, uint32_t n) {
  uint32_t out = 0;
  for (int k = 1; k < 5; ++k) {
    if (n & (16u >> k)) out += (x >> k) & f.M(k);
    if ((16 - n) & (16u >> k)) out += (d >> k) & f.M(k);
  }
  return out;
}
// The guard-bit add and subtract; e is how far a guard bit is smeared.
inline uint32_t Add(const Fmt& f, uint32_t d, uint32_t s, int e) {
  const uint32_t G = f.Guard(), A = (f.mask[0] | f.mask[1] | f.mask[2]) & ~G;
  const uint32_t t = (d & A) + (s & A), c = t & G;
  return t | ((d | s) & f.Low()) | (c - (c >> e));
}
// Each guard bit is set before subtracting, so a field that borrows consumes its guard; g - (g >>
// e) then masks only the fields whose guard survived, and a field that borrowed becomes zero.
inline uint32_t Sub(const Fmt& f, uint32_t d, uint32_t s, int e) {
  const uint32_t G = f.Guard();
  const uint32_t x = (d | G) - (s & ~G), g = x & G;
  return x & (g - (g >> e));
}
// Smear width: 8 at 32 bits, red's width for the generic layout, 5 otherwise.
inline int TexturedFill(const Fmt& f) { return f.kind == k32 ? 8 : f.kind == kGeneric ? f.width[0] : 5; }

// One textured pixel: s the texel, a its plane byte, d the destination.
// Empty: the pixel is left alone.
inline std::optional<uint32_t> Textured(const Fmt& f, const Settings& st, bool plane, uint32_t s, uint32_t a,
                                        uint32_t d) {
  const bool gen = f.kind == kGeneric;
  const uint32_t p = st.p, n = Q(p);
  int mode = st.mode;
  std::optional<uint32_t> out;
  if (mode < 0 || mode > 3) return out;
  if (mode != 0) {
    // Whenever a plane is present the exact parameter p decides, even under coarse settings; n is
    // used only for coarse draws without a plane.
    if (plane || !st.coarse) {
      if (p == 0) return out;
      // Mode 1 at full strength is a plain copy.
      if (mode == 1 && p == 255) mode = 0;
    } else {
      if (n == 0) return out;
      if (mode == 1 && n == 16) mode = 0;
    }
  }
  const uint32_t tb = st.bright ? TableBright(f, st, s) : s;
  // A plane byte of 0 returns empty in every mode.
  if (plane && a == 0) return out;
  if (mode == 0) {
    // Without a plane, mode 0 ignores brightness for the generic layout, and with coarse settings
    // the coarse brightness replaces the table brightness.
    if (plane) out = a == 255 ? tb : Lerp(f, tb, d, a);
    else if (!st.bright || gen) out = s;
    else out = st.coarse ? CoarseBright(f, st, s) : tb;
  } else if (mode == 1) {
    // With a plane, byte 255 uses the table alpha and any other byte a lerp weighted (a * p) >> 8,
    // which is 0 at a = 1 and p = 100.
    if (plane) out = a == 255 ? Mix(f, p, tb, d) : Lerp(f, tb, d, (a * p) >> 8);
    else if (gen) out = Mix(f, p, s, d);
    else if (!st.coarse) out = Mix(f, p, tb, d);
    else if (st.bright) out = Sixteenths(f, CoarseBright(f, st, s), d, n);
    else out = n == 8 ? Half(f, s, d) : Sixteenths(f, s, d, n);
  } else {
    uint32_t sc = 0;
    if (plane) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = T(p, f.Get(tb, c));
        // With a plane, each channel scaled by p is scaled once more by (v * a) >> 8 unless a is
        // 255.
        sc |= f.Put(a == 255 ? v : (v * a) >> 8, c);
      }
    } else if (gen) {
      sc = TableScale(f, p, s);
    } else if (!st.coarse) {
      sc = TableScale(f, p, tb);
    } else if (st.bright) {
      sc = Scale(f, CoarseBright(f, st, s), n);
    } else {
      sc = n == 16 ? s : Scale(f, s, n);
    }
    out = mode == 2 ? Add(f, d, sc, TexturedFill(f)) : Sub(f, d, sc, TexturedFill(f));
  }
  // The 16-bit layouts drop anything Add leaves above bit 15, such as red's guard bit after a
  // saturation.
  if (f.kind != k32) *out &= 0xFFFF;
  return out;
}

// One pixel of a flat triangle of colour c.
inline std::optional<uint32_t> Flat(const Fmt& f, const Settings& st, uint32_t c, uint32_t d) {
  const bool gen = f.kind == kGeneric;
  const uint32_t p = st.p, n = Q(p);
  if (f.kind != k32) c &= 0xFFFF;
  std::optional<uint32_t> out;
  // Mode 0 returns the colour before any range or parameter check.
  if (st.mode == 0) return c;
  if (st.mode > 3 || st.mode < 0) return out;
  // The zero test uses p or n according to the coarse flag, even for the generic layout, which
  // then takes the exact formulas.
  if (!st.coarse ? p == 0 : n == 0) return out;
  const bool coarse = st.coarse && !gen;
  // Flat smears 5 bits for the generic layout, where TexturedFill uses red's width.
  const int e = f.kind == k32 ? 8 : 5;
  if (st.mode == 1) {
    if (!st.coarse ? p == 255 : n == 16) out = c;
    else if (!coarse) out = Mix(f, p, c, d);
    else if (n == 8) out = Half(f, c, d);
    else out = Sixteenths(f, c, d, n);
  } else {
    const uint32_t sc = !coarse ? TableScale(f, p, c) : n == 16 ? c : Scale(f, c, n);
    out = st.mode == 2 ? Add(f, d, sc, e) : Sub(f, d, sc, e);
  }
  if (f.kind != k32) *out &= 0xFFFF;
  return out;
}

}  // namespace polyref
