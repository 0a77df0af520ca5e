/*
 * Header-only reference rasteriser that draws one triangle into a Buffer through a Scene, for
 * tests to compare against the device's output. Triangle snaps the vertices, orients the triangle
 * and picks the texture filter once per triangle, then walks the pixels of its clipped box. For
 * each covered pixel it derives the texture coordinate, colours and depth from the edge functions
 * and passes them through Texel and Shade. Shade does the depth test and write, combines the
 * stages with Arg and Op, blends with Factor and stores through FromArgb. Buffers are written in
 * place through the Scene's pointers, so successive Triangle calls accumulate into the same target
 * and depth buffer.
 */
#pragma once
// A plain reference model of the 3D device's rasterisation, written pixel
// by pixel from its rules: positions in 1/256 pixel, pixel centres at
// integer coordinates, the top-left rule on exact edge functions, every
// affine attribute the floor of its exact rational value, texture
// coordinates perspective-correct in double when the reciprocal depths
// differ, channels widened as round(v * 255 / max), products rounded to
// the nearest of x * y / 255, stores cut to the field width.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace d3dref {

using int128 = __int128;

// Pixel layout: bytes per pixel (at most 4, the width of the uint32_t that Get and Put copy
// through) and one bit mask per channel, where a zero mask marks a channel the format lacks.
struct Format {
  int bytes;
  uint32_t mask[4];  // red, green, blue, alpha
};

// Owns a copy of pitch * height bytes taken from data at construction; the caller's memory is not
// touched again.
struct Buffer {
  int w = 0, h = 0, pitch = 0;
  Format f{};
  std::vector<uint8_t> bytes;
  Buffer() = default;
  Buffer(int width, int height, int pitchBytes, Format format, const uint8_t* data)
      : w(width), h(height), pitch(pitchBytes), f(format), bytes(data, data + size_t(pitchBytes) * height) {}
  // Reads f.bytes bytes at the pixel's offset into the low-addressed bytes of a zeroed word; x and
  // y are not range-checked.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + size_t(y) * pitch + size_t(x) * f.bytes, f.bytes);
    return v;
  }
  // Writes only the first f.bytes bytes of v, so bits above the format's size are dropped.
  void Put(int x, int y, uint32_t v) { std::memcpy(bytes.data() + size_t(y) * pitch + size_t(x) * f.bytes, &v, f.bytes); }
};

// Position of a mask's lowest set bit, e.g. 0x07E0 gives 5; an empty mask gives 0.
inline int Shift(uint32_t m) { return m ? __builtin_ctz(m) : 0; }
// Largest value the field can hold, e.g. 0x07E0 >> 5 = 63.
inline uint32_t Max(uint32_t m) { return m ? m >> Shift(m) : 0; }

// ARGB of a stored pixel.
inline uint32_t ToArgb(const Format& f, uint32_t p) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    uint32_t v;
    // A missing alpha reads as opaque and a missing colour channel as zero.
    if (!f.mask[c]) {
      v = c == 3 ? 255 : 0;
    } else {
      const uint32_t raw = (p & f.mask[c]) >> Shift(f.mask[c]);
      // Integer form of round(raw * 255 / max): for a 5-bit field holding 16, (16 * 510 + 31) / 62
      // = 132, and 16 * 255 / 31 is 131.6.
      v = (raw * 255 * 2 + Max(f.mask[c])) / (2 * Max(f.mask[c]));
    }
    out |= v << (c == 3 ? 24 : 16 - 8 * c);
  }
  return out;
}

// Converts ARGB into the format's packed value by keeping each channel's top bits; channels
// without a mask are left zero.
inline uint32_t FromArgb(const Format& f, uint32_t argb) {
  uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    if (!f.mask[c]) continue;
    const uint32_t v = (argb >> (c == 3 ? 24 : 16 - 8 * c)) & 0xFF;
    // Field width in bits from its largest value, e.g. 63 gives 6, so the shift below drops 2 low
    // bits.
    const int width = 32 - __builtin_clz(Max(f.mask[c]));
    out |= (v >> (8 - width)) << Shift(f.mask[c]);
  }
  return out;
}

// Channel index c is 0 red, 1 green, 2 blue, 3 alpha; Make packs the same order back.
inline uint32_t Ch(uint32_t argb, int c) { return (argb >> (c == 3 ? 24 : 16 - 8 * c)) & 0xFF; }
inline uint32_t Make(const uint32_t v[4]) { return v[3] << 24 | v[0] << 16 | v[1] << 8 | v[2]; }
// Nearest integer to a * b / 255, rounding halves down: Mul(255, 128) = 65535 / 510 = 128.
inline uint32_t Mul(uint32_t a, uint32_t b) { return (2 * a * b + 255) / 510; }

// A texture image with an optional colour-key range, matched by Texel against a texel's RGB bits
// with alpha masked out.
struct Tex {
  Buffer image;
  bool keyed = false;
  uint32_t keyLow = 0, keyHigh = 0;
};

// The device states the model reads (the device's numbering).
struct States {
  // With these defaults Shade multiplies the texel (argument 2) by the diffuse colour (argument 0)
  // per colour channel and takes alpha from the texel alone.
  uint32_t colorOp = 4, colorArg1 = 2, colorArg2 = 0, alphaOp = 3, alphaArg1 = 2, alphaArg2 = 0;
  uint32_t tfactor = 0xFFFFFFFF;
  uint32_t addressU = 3, addressV = 3;
  bool linearMag = false, linearMin = false;
  bool colorKey = false, blend = false;
  uint32_t src = 2, dst = 1;
  bool depth = false, depthWrite = true;
  uint32_t depthFunc = 4;
  bool specular = false, flat = false;
};

// A transformed vertex: position in pixels, z in [0, 1] after clamping, reciprocal depth for
// perspective, packed ARGB colours and texture coordinates in texture widths.
struct V {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// The target is required; a null tex samples as opaque white.
struct Scene {
  Buffer* target;
  Buffer* depth;  // 16-bit values or null
  // Right and bottom are exclusive: Triangle draws columns left to right - 1.
  int left, top, right, bottom;  // scissor
  const Tex* tex;
  States s;
};

// To 1/256 pixel, rounding halves away from zero: 1.002 becomes 257.
inline int64_t Snap(float v) { return std::llround(double(v) * 256.0); }
// Floor division for a positive divisor; C++ division truncates, so a negative inexact quotient is
// lowered by one: -7 / 2 gives -4.
inline int64_t Floor128(int128 n, int64_t d) {
  int128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return int64_t(q);
}
// The clamp to plus or minus 2^28 keeps huge or infinite coordinates within int64_t before
// rounding.
inline int64_t TexFix(double t) { return std::llround(std::clamp(t * 256.0, -268435456.0, 268435456.0)); }

inline int Address(int64_t i, int n, uint32_t mode) {
  // Mode 1 repeats the image; the double modulo maps negatives too, so i = -1 with n = 4 gives 3.
  if (mode == 1) return int(((i % n) + n) % n);
  if (mode == 2) {
    // Mode 2 mirrors every other copy: with n = 4, i = 5 gives m = 5 and returns 2, and i = -1
    // gives m = 7 and returns 0.
    int64_t m = ((i % (2 * n)) + 2 * n) % (2 * n);
    return int(m < n ? m : 2 * n - 1 - m);
  }
  // Every other mode clamps to the edge texel.
  return int(std::clamp<int64_t>(i, 0, n - 1));
}

// The texel (ARGB) at u, v in 1/256 texel; false when keyed away.
inline bool Texel(const Scene& sc, int64_t u, int64_t v, bool linear, uint32_t* out) {
  if (!sc.tex) {
    *out = 0xFFFFFFFF;
    return true;
  }
  const Tex& t = *sc.tex;
  const Format& f = t.image.f;
  // A texel is keyed only when the scene enables colour keying and the texture has a key.
  auto keyed = [&](uint32_t raw) {
    const uint32_t rgb = raw & (f.mask[0] | f.mask[1] | f.mask[2]);
    return sc.s.colorKey && t.keyed && rgb >= t.keyLow && rgb <= t.keyHigh;
  };
  // Floor division by 256 that is also correct below zero: fl(-1) = -1 and fl(-256) = -1.
  auto fl = [](int64_t a) { return a >= 0 ? a / 256 : -((-a + 255) / 256); };
  const uint32_t nearest = t.image.Get(Address(fl(u), t.image.w, sc.s.addressU), Address(fl(v), t.image.h, sc.s.addressV));
  // The nearest texel decides keying even when filtering, and a keyed result makes Triangle drop
  // the pixel before any depth or colour write.
  if (keyed(nearest)) return false;
  if (!linear) {
    *out = ToArgb(f, nearest);
    return true;
  }
  // Half a texel back, so the four samples surround the point with texel centres at half-integers;
  // fx and fy are the fractions 0 to 255 toward the right and lower neighbour.
  const int64_t us = u - 128, vs = v - 128;
  const int64_t fx = us - fl(us) * 256, fy = vs - fl(vs) * 256;
  uint32_t c[2][2];
  for (int j = 0; j < 2; ++j)
    for (int i = 0; i < 2; ++i) {
      uint32_t raw = t.image.Get(Address(fl(us) + i, t.image.w, sc.s.addressU), Address(fl(vs) + j, t.image.h, sc.s.addressV));
      // Keyed neighbours take the nearest texel's value, so they are not blended in.
      if (keyed(raw)) raw = nearest;
      c[j][i] = ToArgb(f, raw);
    }
  uint32_t r[4];
  for (int ch = 0; ch < 4; ++ch) {
    const int64_t sum = Ch(c[0][0], ch) * (256 - fx) * (256 - fy) + Ch(c[0][1], ch) * fx * (256 - fy) +
                        Ch(c[1][0], ch) * (256 - fx) * fy + Ch(c[1][1], ch) * fx * fy;
    // The four weights sum to 65536; adding 32768 before the shift rounds to nearest, e.g. fx = fy
    // = 128 gives each sample a weight of 16384.
    r[ch] = uint32_t((sum + 32768) >> 16);
  }
  *out = Make(r);
  return true;
}

// Only the low four bits select: 2 the texel, 3 the factor, 4 specular, and every other value
// diffuse.
inline uint32_t Arg(uint32_t a, uint32_t texel, uint32_t diffuse, uint32_t spec, uint32_t factor) {
  switch (a & 0xF) {
    case 2:
      return texel;
    case 3:
      return factor;
    case 4:
      return spec;
    default:
      return diffuse;
  }
}

// 4 modulates with Mul and 7 adds with saturation at 255; any unlisted op returns cur, which Shade
// passes as the diffuse channel.
inline uint32_t Op(uint32_t op, uint32_t a, uint32_t b, uint32_t cur) {
  switch (op) {
    case 2:
      return a;
    case 3:
      return b;
    case 4:
      return Mul(a, b);
    case 7:
      return std::min(255u, a + b);
    default:
      return cur;
  }
}

// Blend factor for one channel given the source and destination channel values and alphas; factor
// 1 gives zero and any unlisted factor gives 255, a weight of one.
inline uint32_t Factor(uint32_t f, uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
  switch (f) {
    case 1:
      return 0;
    case 3:
      return s;
    case 4:
      return 255 - s;
    case 5:
      return sa;
    case 6:
      return 255 - sa;
    case 7:
      return da;
    case 8:
      return 255 - da;
    case 9:
      return d;
    case 10:
      return 255 - d;
    case 11:
      return std::min(sa, 255 - da);
    default:
      return 255;
  }
}

// Handles one covered pixel; x and y come from Triangle's box, which is clipped to the scissor and
// never checked here against the target's size.
inline void Shade(Scene& sc, int x, int y, uint32_t texel, uint32_t diffuse, uint32_t spec, uint32_t z16) {
  const States& s = sc.s;
  // The depth test runs only with depth enabled, a depth buffer present and the pixel inside that
  // buffer; otherwise the colour is written unconditionally.
  if (s.depth && sc.depth && x < sc.depth->w && y < sc.depth->h) {
    const uint32_t stored = sc.depth->Get(x, y);
    bool pass = true;
    switch (s.depthFunc) {
      case 1: pass = false; break;
      case 2: pass = z16 < stored; break;
      case 3: pass = z16 == stored; break;
      case 4: pass = z16 <= stored; break;
      case 5: pass = z16 > stored; break;
      case 6: pass = z16 != stored; break;
      case 7: pass = z16 >= stored; break;
      // A depthFunc outside 1 to 7 always passes.
      default: break;
    }
    if (!pass) return;
    // A failing pixel returned above, so the depth buffer is written only for pixels whose colour
    // is also written.
    if (s.depthWrite) sc.depth->Put(x, y, z16);
  }
  uint32_t out[4];
  for (int c = 0; c < 3; ++c) {
    uint32_t v = Op(s.colorOp, Ch(Arg(s.colorArg1, texel, diffuse, spec, s.tfactor), c),
                    Ch(Arg(s.colorArg2, texel, diffuse, spec, s.tfactor), c), Ch(diffuse, c));
    // Specular is added after the colour operation, per channel and saturating, and never to
    // alpha.
    if (s.specular) v = std::min(255u, v + Ch(spec, c));
    out[c] = v;
  }
  out[3] = Op(s.alphaOp, Ch(Arg(s.alphaArg1, texel, diffuse, spec, s.tfactor), 3),
              Ch(Arg(s.alphaArg2, texel, diffuse, spec, s.tfactor), 3), Ch(diffuse, 3));
  uint32_t colour = Make(out);
  if (s.blend) {
    const uint32_t dst = ToArgb(sc.target->f, sc.target->Get(x, y));
    uint32_t r[4];
    for (int c = 0; c < 4; ++c) {
      const uint32_t sv = Ch(colour, c), dv = Ch(dst, c);
      // Each blended channel is the source times its factor plus the destination times its factor,
      // capped at 255, with each product rounded by Mul.
      r[c] = std::min(255u, Mul(sv, Factor(s.src, sv, dv, Ch(colour, 3), Ch(dst, 3))) +
                                Mul(dv, Factor(s.dst, sv, dv, Ch(colour, 3), Ch(dst, 3))));
    }
    colour = Make(r);
  }
  // The result goes through FromArgb, so a 5-bit channel keeps only the top 5 bits of the 8-bit
  // value.
  sc.target->Put(x, y, FromArgb(sc.target->f, colour));
}

// Interpolated values are fixed point with 8 fraction bits; this drops the fraction and clamps to
// 0 to 255.
inline uint32_t Channel(int64_t fixed) { return uint32_t(std::clamp<int64_t>(fixed >> 8, 0, 255)); }

// The vertices come by value so the pointers in v can be reordered without touching the caller's
// data; flat supplies the colours when flat shading is on.
inline void Triangle(Scene& sc, V a, V b, V c, const V& flat) {
  const V* v[3] = {&a, &b, &c};
  int64_t X[3], Y[3];
  for (int k = 0; k < 3; ++k) X[k] = Snap(v[k]->x), Y[k] = Snap(v[k]->y);
  // Twice the signed area in units of 1/65536 square pixel; a degenerate triangle covers nothing
  // and is skipped.
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  // Swapping two vertices makes the area positive, so every edge function below is positive inside
  // and E[k] / area is vertex k's barycentric weight.
  if (area < 0) std::swap(v[1], v[2]), std::swap(X[1], X[2]), std::swap(Y[1], Y[2]), area = -area;
  // Exact float comparison: any difference in reciprocal depth switches texture coordinates to the
  // perspective path.
  const bool persp = v[0]->rhw != v[1]->rhw || v[1]->rhw != v[2]->rhw;
  const int tw = sc.tex ? sc.tex->image.w : 1, th = sc.tex ? sc.tex->image.h : 1;
  int64_t U[3], Vv[3], Z[3], C[8][3];
  for (int k = 0; k < 3; ++k) {
    U[k] = TexFix(double(v[k]->u) * tw);
    Vv[k] = TexFix(double(v[k]->v) * th);
    // The added 128 is half a unit of the 8 fraction bits, so the later floor and shift by 8 round
    // to nearest while a vertex gets its own value back; colours get the same offset.
    Z[k] = std::llround(std::clamp(double(v[k]->z), 0.0, 1.0) * 65535.0 * 256.0) + 128;
    for (int ch = 0; ch < 4; ++ch) {
      // C rows 0 to 3 hold diffuse channels and rows 4 to 7 specular, each as channel * 256 + 128.
      C[ch][k] = int64_t(Ch(v[k]->diffuse, ch)) * 256 + 128;
      C[4 + ch][k] = int64_t(Ch(v[k]->specular, ch)) * 256 + 128;
    }
  }
  // The filter: minified when a texel step along an axis exceeds a pixel.
  bool minified = false;
  for (const int64_t* A : {U, Vv}) {
    int128 gx = 0, gy = 0;
    for (int k = 0; k < 3; ++k) {
      const int p = (k + 1) % 3, q = (k + 2) % 3;
      // Moving one pixel in x changes each edge function by -(dy) * 256, so gx / area is the
      // change of A per pixel step in 1/256 texel.
      gx += int128(-(Y[q] - Y[p]) * 256) * A[k];
      gy += int128((X[q] - X[p]) * 256) * A[k];
    }
    // Comparing with 256 * area, one texel per pixel, avoids a division; the filter is chosen once
    // from these affine gradients for the whole triangle.
    const int128 lim = int128(256) * area;
    if (gx > lim || -gx > lim || gy > lim || -gy > lim) minified = true;
  }
  const bool linear = minified ? sc.s.linearMin : sc.s.linearMag;
  // Only pixels whose centres lie in the triangle's box can be inside.
  auto ceil256 = [](int64_t v) { return v >= 0 ? (v + 255) / 256 : -(-v / 256); };
  auto floor256 = [](int64_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); };
  // Vertices are in 1/256 pixel, so the box's edges are rounded inward to whole pixel centres: a
  // minimum x of 300 gives column 2.
  const int64_t boxLeft = std::max<int64_t>(sc.left, ceil256(std::min({X[0], X[1], X[2]})));
  const int64_t boxRight = std::min<int64_t>(sc.right - 1, floor256(std::max({X[0], X[1], X[2]})));
  const int64_t boxTop = std::max<int64_t>(sc.top, ceil256(std::min({Y[0], Y[1], Y[2]})));
  const int64_t boxBottom = std::min<int64_t>(sc.bottom - 1, floor256(std::max({Y[0], Y[1], Y[2]})));
  for (int py = int(boxTop); py <= boxBottom; ++py)
    for (int px = int(boxLeft); px <= boxRight; ++px) {
      int64_t E[3];
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        const int p = (k + 1) % 3, q = (k + 2) % 3;
        const int64_t dx = X[q] - X[p], dy = Y[q] - Y[p];
        // Edge k runs from vertex p to vertex q opposite vertex k, evaluated at the pixel centre
        // (px, py) in 1/256 pixel.
        E[k] = dx * (int64_t(py) * 256 - Y[p]) - dy * (int64_t(px) * 256 - X[p]);
        // A centre exactly on an edge counts only for edges with dy < 0 or horizontal edges with
        // dx > 0, so a pixel on an edge shared by two triangles is drawn once.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        if (!(E[k] > 0 || (E[k] == 0 && topLeft))) inside = false;
      }
      if (!inside) continue;
      // Barycentric interpolation of an affine attribute, floored exactly using 128-bit products.
      auto at = [&](const int64_t* A) { return Floor128(int128(E[0]) * A[0] + int128(E[1]) * A[1] + int128(E[2]) * A[2], area); };
      uint32_t texel = 0xFFFFFFFF;
      if (sc.tex) {
        int64_t u, vv;
        if (persp) {
          // Perspective weights are the edge functions scaled by each vertex's reciprocal depth,
          // using the unrounded texel coordinates rather than U and Vv.
          const double w0 = double(E[0]) * v[0]->rhw, w1 = double(E[1]) * v[1]->rhw, w2 = double(E[2]) * v[2]->rhw;
          const double den = w0 + w1 + w2;
          const double ut[3] = {double(v[0]->u) * tw, double(v[1]->u) * tw, double(v[2]->u) * tw};
          const double vt[3] = {double(v[0]->v) * th, double(v[1]->v) * th, double(v[2]->v) * th};
          // Flooring after the same clamp as TexFix gives the 1/256-texel coordinate that Texel
          // expects.
          u = int64_t(std::floor(std::clamp((w0 * ut[0] + w1 * ut[1] + w2 * ut[2]) / den * 256.0, -268435456.0, 268435456.0)));
          vv = int64_t(std::floor(std::clamp((w0 * vt[0] + w1 * vt[1] + w2 * vt[2]) / den * 256.0, -268435456.0, 268435456.0)));
        } else {
          u = at(U);
          vv = at(Vv);
        }
        // A keyed texel skips the pixel entirely, leaving depth and colour as they were.
        if (!Texel(sc, u, vv, linear, &texel)) continue;
      }
      uint32_t diffuse = flat.diffuse, spec = flat.specular;
      if (!sc.s.flat) {
        uint32_t d[4], s4[4];
        for (int ch = 0; ch < 4; ++ch) d[ch] = Channel(at(C[ch])), s4[ch] = Channel(at(C[4 + ch]));
        diffuse = Make(d);
        // Specular is interpolated only when it will be added; otherwise the flat vertex's value
        // is passed.
        spec = sc.s.specular ? Make(s4) : flat.specular;
      }
      // The depth becomes 16 bits by dropping its 8 fraction bits, clamped to 0 to 65535.
      Shade(sc, px, py, texel, diffuse, spec, uint32_t(std::clamp<int64_t>(at(Z) >> 8, 0, 65535)));
    }
}

}  // namespace d3dref
