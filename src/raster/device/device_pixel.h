#pragma once
// The per-pixel work of the 3D device's rasteriser: texel fetch with
// addressing, filtering and colour key, the stage-0 combine, depth test and
// blend, each written once. Channels are 8-bit; products of two channels are
// rounded (x * y / 255), so a white vertex colour leaves a texel unchanged.
#include <cstdint>
#include <cstring>

#include "raster/device/device_raster.h"

namespace draster {

inline uint32_t Mul255(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline uint32_t LoadRaw(const uint8_t* p, int bytes) {
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void StoreRaw(uint8_t* p, int bytes, uint32_t v) {
  if (bytes == 2) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// A field of `width` bits widened to 8 as the nearest of v * 255 / max
// (5 -> 8 maps 31 to 255); a missing field reads `missing`.
struct WidenTable {
  uint8_t value[9][256];
  WidenTable() {
    for (int w = 1; w <= 8; ++w) {
      const uint32_t max = (1u << w) - 1;
      for (uint32_t v = 0; v <= max; ++v) value[w][v] = uint8_t((v * 510 + max) / (2 * max));
    }
  }
};
inline const WidenTable& Widening() {
  static const WidenTable table;
  return table;
}
inline uint32_t Widen(uint32_t v, int width, uint32_t missing) {
  return width == 0 ? missing : Widening().value[width][v];
}

// ARGB (8 bits each) of a stored pixel; a layout without alpha reads 255.
inline uint32_t Unpack(const Format& f, uint32_t p) { return f.toArgb(f, p); }
// ARGB to a stored pixel, each channel cut to its field; bits of no field are 0.
inline uint32_t Pack(const Format& f, uint32_t argb) { return f.fromArgb(f, argb); }

inline int AddressTexel(int64_t i, int size, uint32_t mode) {
  // Inside the texture every mode keeps the index (and no division is paid).
  if (uint64_t(i) < uint64_t(size)) return int(i);
  switch (mode) {
    case kAddrWrap: {
      const int64_t m = i % size;
      return int(m < 0 ? m + size : m);
    }
    case kAddrMirror: {
      int64_t m = i % (2 * int64_t(size));
      if (m < 0) m += 2 * int64_t(size);
      return int(m < size ? m : 2 * int64_t(size) - 1 - m);
    }
    default:
      return int(i < 0 ? 0 : i >= size ? size - 1 : i);
  }
}

inline uint32_t TexelRaw(const Texture& t, int x, int y) {
  return LoadRaw(t.pixels + size_t(y) * size_t(t.pitch) + size_t(x) * size_t(t.format.bytes), t.format.bytes);
}

inline bool IsKeyed(const Texture& t, uint32_t raw) {
  const uint32_t rgb = raw & t.format.colourMask;
  return t.keyed && rgb >= t.keyLow && rgb <= t.keyHigh;
}

// The texel at fixed-point texel coordinates (u, v in 1/256 texel, texel
// centres at +128) as ARGB; false when the colour key discards the pixel.
// Bilinear filtering replaces keyed neighbours with the nearest texel.
inline bool Sample(const State& s, int64_t u, int64_t v, bool linear, uint32_t* out) {
  const Texture& t = *s.texture;
  const int nx = AddressTexel(u >> 8, t.width, s.addressU);
  const int ny = AddressTexel(v >> 8, t.height, s.addressV);
  const uint32_t nearest = TexelRaw(t, nx, ny);
  const bool key = s.colorKey && t.keyed;
  if (key && IsKeyed(t, nearest)) return false;
  if (!linear) {
    *out = Unpack(t.format, nearest);
    return true;
  }
  const int64_t us = u - 128, vs = v - 128;
  const uint32_t fx = uint32_t(us & 255), fy = uint32_t(vs & 255);
  const int x0 = AddressTexel(us >> 8, t.width, s.addressU), x1 = AddressTexel((us >> 8) + 1, t.width, s.addressU);
  const int y0 = AddressTexel(vs >> 8, t.height, s.addressV), y1 = AddressTexel((vs >> 8) + 1, t.height, s.addressV);
  uint32_t raw[4] = {TexelRaw(t, x0, y0), TexelRaw(t, x1, y0), TexelRaw(t, x0, y1), TexelRaw(t, x1, y1)};
  if (key)
    for (uint32_t& r : raw)
      if (IsKeyed(t, r)) r = nearest;
  const uint32_t w[4] = {(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy};
  uint32_t c[4];
  for (int i = 0; i < 4; ++i) c[i] = Unpack(t.format, raw[i]);
  uint32_t result = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    uint32_t sum = 32768;
    for (int i = 0; i < 4; ++i) sum += ((c[i] >> ch) & 0xFF) * w[i];
    result |= (sum >> 16) << ch;
  }
  *out = result;
  return true;
}

inline uint32_t Arg(uint32_t which, uint32_t texel, uint32_t diffuse, uint32_t specular, uint32_t factor) {
  switch (which & 0xF) {
    case kArgTexture:
      return texel;
    case kArgTFactor:
      return factor;
    case kArgSpecular:
      return specular;
    default:
      return diffuse;
  }
}

// One channel field (shift ch) of op(a, b).
inline uint32_t Combine(uint32_t op, uint32_t a, uint32_t b, uint32_t current, int ch) {
  const uint32_t x = (a >> ch) & 0xFF, y = (b >> ch) & 0xFF;
  switch (op) {
    case kOpSelectArg1:
      return x;
    case kOpSelectArg2:
      return y;
    case kOpModulate:
      return Mul255(x, y);
    case kOpAdd:
      return x + y > 255 ? 255 : x + y;
    default:
      return (current >> ch) & 0xFF;
  }
}

// The stage-0 output colour (ARGB) for a texel and the vertex colours.
inline uint32_t StageColor(const State& s, uint32_t texel, uint32_t diffuse, uint32_t specular) {
  const uint32_t c1 = Arg(s.colorArg1, texel, diffuse, specular, s.textureFactor);
  const uint32_t c2 = Arg(s.colorArg2, texel, diffuse, specular, s.textureFactor);
  const uint32_t a1 = Arg(s.alphaArg1, texel, diffuse, specular, s.textureFactor);
  const uint32_t a2 = Arg(s.alphaArg2, texel, diffuse, specular, s.textureFactor);
  uint32_t out = Combine(s.alphaOp, a1, a2, diffuse, 24) << 24;
  for (int ch = 0; ch < 24; ch += 8) {
    uint32_t v = Combine(s.colorOp, c1, c2, diffuse, ch);
    if (s.specular) {
      v += (specular >> ch) & 0xFF;
      if (v > 255) v = 255;
    }
    out |= v << ch;
  }
  return out;
}

inline uint32_t Factor(uint32_t f, uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
  switch (f) {
    case kFactorZero:
      return 0;
    case kFactorOne:
      return 255;
    case kFactorSrcColor:
      return s;
    case kFactorInvSrcColor:
      return 255 - s;
    case kFactorSrcAlpha:
      return sa;
    case kFactorInvSrcAlpha:
      return 255 - sa;
    case kFactorDestAlpha:
      return da;
    case kFactorInvDestAlpha:
      return 255 - da;
    case kFactorDestColor:
      return d;
    case kFactorInvDestColor:
      return 255 - d;
    case kFactorSrcAlphaSat:
      return sa < 255 - da ? sa : 255 - da;
    default:
      return 255;
  }
}

inline uint32_t BlendColor(const State& s, uint32_t src, uint32_t dst) {
  const uint32_t sa = src >> 24, da = dst >> 24;
  uint32_t out = 0;
  for (int ch = 0; ch < 32; ch += 8) {
    const uint32_t x = (src >> ch) & 0xFF, y = (dst >> ch) & 0xFF;
    const uint32_t v = Mul255(x, Factor(s.srcBlend, x, y, sa, da)) + Mul255(y, Factor(s.destBlend, x, y, sa, da));
    out |= (v > 255 ? 255 : v) << ch;
  }
  return out;
}

inline bool DepthPasses(uint32_t func, uint32_t z, uint32_t stored) {
  switch (func) {
    case kCmpNever:
      return false;
    case kCmpLess:
      return z < stored;
    case kCmpEqual:
      return z == stored;
    case kCmpLessEqual:
      return z <= stored;
    case kCmpGreater:
      return z > stored;
    case kCmpNotEqual:
      return z != stored;
    case kCmpGreaterEqual:
      return z >= stored;
    default:
      return true;
  }
}

// Everything after the texel: combine, depth, blend, store. `texel` is
// white when there is no texture.
inline void WritePixel(const State& s, int x, int y, uint32_t texel, uint32_t diffuse, uint32_t specular,
                       uint32_t z16) {
  const Target& t = s.target;
  if (s.depthTest && t.depth && x < t.depthWidth && y < t.depthHeight) {
    uint8_t* zp = t.depth + size_t(y) * size_t(t.depthPitch) + size_t(x) * 2;
    uint16_t stored;
    std::memcpy(&stored, zp, 2);
    if (!DepthPasses(s.depthFunc, z16, stored)) return;
    if (s.depthWrite) {
      const uint16_t w = uint16_t(z16);
      std::memcpy(zp, &w, 2);
    }
  }
  uint32_t colour = StageColor(s, texel, diffuse, specular);
  uint8_t* p = t.pixels + size_t(y) * size_t(t.pitch) + size_t(x) * size_t(t.format.bytes);
  if (s.blend) colour = BlendColor(s, colour, Unpack(t.format, LoadRaw(p, t.format.bytes)));
  StoreRaw(p, t.format.bytes, Pack(t.format, colour));
}

}  // namespace draster
