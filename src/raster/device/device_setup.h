#pragma once
// Fixed-point set-up shared by the 3D device's primitive rasterisers:
// snapped positions, vertex values in fixed point, exact floor division and
// the stepping of an exact rational across a span.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "raster/device/device_raster.h"

namespace draster {

using int128 = __int128;

// The nearest integer, halves away from zero, of a double that holds a
// float times a power of two (so that adding a half is exact).
inline int64_t RoundScaled(double v) { return v >= 0 ? int64_t(v + 0.5) : -int64_t(-v + 0.5); }

// Positions in 1/256 pixel (vertices lie within the guard square).
inline int64_t SnapPos(float v) { return RoundScaled(double(v) * 256.0); }

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  const int64_t q = a / b;
  return (a % b != 0 && a < 0) ? q - 1 : q;
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }
inline int64_t FloorDiv128(int128 a, int64_t b) {  // b > 0, quotient fits
  if (a == int128(int64_t(a))) return FloorDiv(int64_t(a), b);  // no 128-bit division
  const int128 q = a / b;
  return int64_t((a % b != 0 && a < 0) ? q - 1 : q);
}

// Texture coordinates in 1/256 texel, bounded so that span stepping stays
// within 64 bits.
constexpr double kTexLimit = double(int64_t(1) << 28);
inline int64_t TexFixed(double texels) { return RoundScaled(std::clamp(texels * 256.0, -kTexLimit, kTexLimit)); }
inline int64_t TexFloor(double texels) {
  return int64_t(std::floor(std::clamp(texels * 256.0, -kTexLimit, kTexLimit)));
}
// Depth in 1/256 of a 16-bit step, offset by half a step (floor >> 8 rounds).
inline int64_t DepthFixed(float z) { return std::llround(std::clamp(double(z), 0.0, 1.0) * 65535.0 * 256.0) + 128; }
// A colour channel in 1/256, offset by a half (floor >> 8 rounds).
inline int64_t ChannelFixed(uint32_t colour, int shift) { return int64_t((colour >> shift) & 0xFF) * 256 + 128; }

// floor(N / d) for N growing by a constant step per pixel.
struct Stepper {
  int64_t q, r, dq, dr, d;
  void Start(int128 n, int64_t step, int64_t denominator) {
    d = denominator;
    q = FloorDiv128(n, d);
    r = int64_t(n - int128(q) * d);
    dq = FloorDiv(step, d);
    dr = step - dq * d;
  }
  void Step() {
    q += dq;
    r += dr;
    if (r >= d) {
      r -= d;
      ++q;
    }
  }
};

void RasterTriangle(const State& state, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& flat);
void RasterLine(const State& state, const Vertex& a, const Vertex& b, const Vertex& flat);
void RasterPoint(const State& state, const Vertex& a);
bool RasterRectangle(const State& state, const Vertex* q, bool odd, Cull cull);

}  // namespace draster
