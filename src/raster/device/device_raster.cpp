// Triangles, lines and points of the 3D device, in exact fixed point.
#include "raster/device/device_raster.h"

#include <algorithm>
#include <cmath>

#include "raster/device/device_pixel.h"
#include "raster/device/device_setup.h"

namespace draster {

namespace {

// Largest distance from the origin a snapped vertex may lie; triangles
// reaching further are first cut to this square.
constexpr float kGuard = 16384.0f;

bool Finite(const Vertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
         std::isfinite(v.u) && std::isfinite(v.v);
}

bool InsideGuard(const Vertex& v) { return std::fabs(v.x) <= kGuard && std::fabs(v.y) <= kGuard; }

// A vertex while a triangle is cut to the guard square: the attributes that
// vary linearly on the screen.
struct ClipVertex {
  double x, y, z, rhw, uq, vq;
  double c[8];  // diffuse a r g b, specular a r g b
};

// With `persp` the texture coordinates travel divided by w, so that they
// stay correct in perspective; else as they are.
ClipVertex ToClip(const Vertex& v, bool persp) {
  const double q = persp ? double(v.rhw) : 1.0;
  ClipVertex o{v.x, v.y, v.z, v.rhw, double(v.u) * q, double(v.v) * q, {}};
  for (int i = 0; i < 4; ++i) {
    o.c[i] = (v.diffuse >> (24 - 8 * i)) & 0xFF;
    o.c[4 + i] = (v.specular >> (24 - 8 * i)) & 0xFF;
  }
  return o;
}

Vertex FromClip(const ClipVertex& c, bool persp) {
  const double q = persp ? c.rhw : 1.0;
  Vertex v{float(c.x), float(c.y), float(c.z), float(c.rhw), 0, 0, float(c.uq / q), float(c.vq / q)};
  for (int i = 0; i < 4; ++i) {
    v.diffuse |= uint32_t(std::lround(std::clamp(c.c[i], 0.0, 255.0))) << (24 - 8 * i);
    v.specular |= uint32_t(std::lround(std::clamp(c.c[4 + i], 0.0, 255.0))) << (24 - 8 * i);
  }
  return v;
}

ClipVertex Lerp(const ClipVertex& a, const ClipVertex& b, double t) {
  ClipVertex o;
  o.x = a.x + (b.x - a.x) * t;
  o.y = a.y + (b.y - a.y) * t;
  o.z = a.z + (b.z - a.z) * t;
  o.rhw = a.rhw + (b.rhw - a.rhw) * t;
  o.uq = a.uq + (b.uq - a.uq) * t;
  o.vq = a.vq + (b.vq - a.vq) * t;
  for (int i = 0; i < 8; ++i) o.c[i] = a.c[i] + (b.c[i] - a.c[i]) * t;
  return o;
}

// Cuts a polygon with the half plane sign * (axis coordinate) <= kGuard.
int ClipPolygon(const ClipVertex* in, int n, ClipVertex* out, int axis, double sign) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const ClipVertex& a = in[i];
    const ClipVertex& b = in[(i + 1) % n];
    const double da = kGuard - sign * (axis ? a.y : a.x);
    const double db = kGuard - sign * (axis ? b.y : b.x);
    if (da >= 0) out[m++] = a;
    if ((da >= 0) != (db >= 0)) out[m++] = Lerp(a, b, da / (da - db));
  }
  return m;
}

}  // namespace

void DrawTriangle(const State& state, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& flat) {
  if (!Finite(a) || !Finite(b) || !Finite(c) || !Finite(flat)) return;
  if (InsideGuard(a) && InsideGuard(b) && InsideGuard(c)) {
    RasterTriangle(state, a, b, c, flat);
    return;
  }
  const bool persp = a.rhw != b.rhw || b.rhw != c.rhw;
  if (persp && !(a.rhw > 0 && b.rhw > 0 && c.rhw > 0)) return;
  ClipVertex poly[2][16];
  poly[0][0] = ToClip(a, persp);
  poly[0][1] = ToClip(b, persp);
  poly[0][2] = ToClip(c, persp);
  int n = 3, cur = 0;
  for (int axis = 0; axis < 2 && n; ++axis) {
    for (double sign : {1.0, -1.0}) {
      n = ClipPolygon(poly[cur], n, poly[cur ^ 1], axis, sign);
      cur ^= 1;
    }
  }
  if (n < 3) return;
  const Vertex first = FromClip(poly[cur][0], persp);
  for (int i = 1; i + 1 < n; ++i)
    RasterTriangle(state, first, FromClip(poly[cur][i], persp), FromClip(poly[cur][i + 1], persp), flat);
}

void DrawLine(const State& state, const Vertex& a, const Vertex& b, const Vertex& flat) {
  if (!Finite(a) || !Finite(b) || !Finite(flat)) return;
  if (!InsideGuard(a) || !InsideGuard(b)) {
    // Cut the line to the guard square (Liang-Barsky on the screen).
    double t0 = 0, t1 = 1;
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x + kGuard, kGuard - a.x, a.y + kGuard, kGuard - a.y};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0) return;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    }
    if (t0 > t1) return;
    const bool persp = a.rhw != b.rhw;
    if (persp && !(a.rhw > 0 && b.rhw > 0)) return;
    const ClipVertex ca = ToClip(a, persp), cb = ToClip(b, persp);
    RasterLine(state, FromClip(Lerp(ca, cb, t0), persp), FromClip(Lerp(ca, cb, t1), persp), flat);
    return;
  }
  RasterLine(state, a, b, flat);
}

void DrawPoint(const State& state, const Vertex& a) {
  if (!Finite(a) || !InsideGuard(a)) return;
  RasterPoint(state, a);
}

bool DrawRectangle(const State& state, const Vertex* q, bool odd, Cull cull) {
  for (int i = 0; i < 4; ++i) {
    // Inside the guard square (so x and y are finite), and the rest finite:
    // a product with zero is zero for every finite value and NaN otherwise.
    const Vertex& v = q[i];
    if (!InsideGuard(v) || !(v.z * 0.0f + v.rhw * 0.0f + v.u * 0.0f + v.v * 0.0f == 0.0f)) return false;
  }
  return RasterRectangle(state, q, odd, cull);
}

}  // namespace draster
