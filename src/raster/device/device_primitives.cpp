// The exact rasterisers of the 3D device: triangles by edge functions with
// the top-left rule, lines by their major axis, single points, and the
// axis-aligned rectangle that two triangles of a sprite make.
#include <cstring>

#include "raster/device/device_pixel.h"
#include "raster/device/device_setup.h"

namespace draster {

namespace {

// Which filter a primitive uses: the minifying one when a texel step along
// some screen axis is larger than a pixel.
bool UseLinear(const State& s, bool minified) { return minified ? s.linearMin : s.linearMag; }

// Drops the 8 fraction bits and clamps, so interpolation that overshoots just outside the triangle
// cannot wrap a channel.
uint32_t Channel8(int64_t fixed) { return uint32_t(std::clamp<int64_t>(fixed >> 8, 0, 255)); }
uint32_t Depth16(int64_t fixed) { return uint32_t(std::clamp<int64_t>(fixed >> 8, 0, 65535)); }

bool HasTexture(const State& s) { return s.texture != nullptr; }

// Attribute slots of the affine interpolation.
enum { kU, kV, kZ, kDa, kDr, kDg, kDb, kSa, kSr, kSg, kSb, kSlots };

}  // namespace

// `flat` supplies the colours used when shading is flat; the other three give positions, texture
// coordinates and depth.
void RasterTriangle(const State& s, const Vertex& va, const Vertex& vb, const Vertex& vc, const Vertex& flat) {
  const Vertex* v[3] = {&va, &vb, &vc};
  int64_t X[3], Y[3];
  for (int k = 0; k < 3; ++k) X[k] = SnapPos(v[k]->x), Y[k] = SnapPos(v[k]->y);
  // Twice the signed area in snapped units; a zero-area triangle draws nothing.
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  // Swapping two vertices makes the area positive, so the inside test below holds for either
  // winding.
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  // With equal rhw everywhere, texture coordinates interpolate affinely through the steppers;
  // otherwise each pixel divides by interpolated rhw, which needs every rhw positive.
  const bool persp = v[0]->rhw != v[1]->rhw || v[1]->rhw != v[2]->rhw;
  if (persp && !(v[0]->rhw > 0 && v[1]->rhw > 0 && v[2]->rhw > 0)) return;

  // Edge k lies opposite vertex k; E_k(px, py) = A px + B py + C, inside
  // where E_k >= bias (0 on a top or left edge, else 1).
  int64_t A[3], B[3], C[3], bias[3];
  // E_k at pixel (px, py) equals dx * (256 py - Y[p]) - dy * (256 px - X[p]), the edge function at
  // the pixel's sample point in snapped units.
  for (int k = 0; k < 3; ++k) {
    const int p = (k + 1) % 3, q = (k + 2) % 3;
    const int64_t dx = X[q] - X[p], dy = Y[q] - Y[p];
    A[k] = -dy * 256;
    B[k] = dx * 256;
    C[k] = -dx * Y[p] + dy * X[p];
    // Top-left rule: edges with dy < 0, or horizontal with dx > 0, include pixels exactly on them;
    // the others need E >= 1, so a pixel on an edge shared by two triangles is drawn once.
    bias[k] = (dy < 0 || (dy == 0 && dx > 0)) ? 0 : 1;
  }

  const RECT& sc = s.scissor;
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  // The bounding box in whole pixels, clipped to the scissor, whose right and bottom are
  // exclusive.
  const int64_t xLo = std::max<int64_t>(CeilDiv(minX, 256), sc.left);
  const int64_t xHi = std::min<int64_t>(FloorDiv(maxX, 256), sc.right - 1);
  const int64_t yLo = std::max<int64_t>(CeilDiv(minY, 256), sc.top);
  const int64_t yHi = std::min<int64_t>(FloorDiv(maxY, 256), sc.bottom - 1);
  if (xLo > xHi || yLo > yHi) return;

  // Vertex values of the affine attributes.
  bool used[kSlots] = {};
  int64_t val[kSlots][3] = {};
  const bool tex = HasTexture(s);
  double ut[3] = {}, vt[3] = {};
  if (tex) {
    for (int k = 0; k < 3; ++k) {
      ut[k] = double(v[k]->u) * s.texture->width;
      vt[k] = double(v[k]->v) * s.texture->height;
      val[kU][k] = TexFixed(ut[k]);
      val[kV][k] = TexFixed(vt[k]);
    }
    // Under perspective U and V come from the per-pixel division, so their steppers are left off.
    used[kU] = used[kV] = !persp;
  }
  if (s.depthTest && s.target.depth) {
    used[kZ] = true;
    for (int k = 0; k < 3; ++k) val[kZ][k] = DepthFixed(v[k]->z);
  }
  if (!s.flat) {
    for (int c = 0; c < 4; ++c) {
      used[kDa + c] = true;
      used[kSa + c] = s.specular;
      for (int k = 0; k < 3; ++k) {
        val[kDa + c][k] = ChannelFixed(v[k]->diffuse, 24 - 8 * c);
        val[kSa + c][k] = ChannelFixed(v[k]->specular, 24 - 8 * c);
      }
    }
  }
  bool linear = false;
  if (tex) {
    // Minified when |dU/dx|, |dU/dy|, |dV/dx| or |dV/dy| exceeds one texel.
    bool minified = false;
    for (int a = kU; a <= kV; ++a) {
      int128 gx = 0, gy = 0;
      // The sums are the U or V change per pixel along x and y times the area; with coordinates in
      // 1/256 texel, more than 256 * area means more than a texel per pixel.
      for (int k = 0; k < 3; ++k) gx += int128(A[k]) * val[a][k], gy += int128(B[k]) * val[a][k];
      const int128 limit = int128(256) * area;
      if (gx > limit || -gx > limit || gy > limit || -gy > limit) minified = true;
    }
    linear = UseLinear(s, minified);
  }
  const uint32_t flatDiffuse = flat.diffuse, flatSpecular = flat.specular;

  Stepper step[kSlots];
  for (int64_t py = yLo; py <= yHi; ++py) {
    int64_t lo = xLo, hi = xHi;
    int64_t R[3];
    // Each edge bounds the row's span: A > 0 gives the first column with A px + R >= bias, A < 0
    // the last, and A == 0 keeps or empties the whole row.
    for (int k = 0; k < 3 && lo <= hi; ++k) {
      R[k] = B[k] * py + C[k];
      if (A[k] > 0) lo = std::max(lo, CeilDiv(bias[k] - R[k], A[k]));
      else if (A[k] < 0) hi = std::min(hi, FloorDiv(R[k] - bias[k], -A[k]));
      else if (R[k] < bias[k]) hi = lo - 1;
    }
    if (lo > hi) continue;
    int64_t E[3];
    for (int k = 0; k < 3; ++k) E[k] = A[k] * lo + R[k];
    for (int a = 0; a < kSlots; ++a) {
      if (!used[a]) continue;
      int128 n = 0;
      int64_t d = 0;
      // An attribute's value at a pixel is n / area, with n the edge-weighted sum of vertex
      // values; d is how much n grows per pixel.
      for (int k = 0; k < 3; ++k) n += int128(E[k]) * val[a][k], d += A[k] * val[a][k];
      step[a].Start(n, d, area);
    }
    for (int64_t px = lo; px <= hi; ++px) {
      // White texel for an untextured triangle, so modulating leaves the vertex colour.
      uint32_t texel = 0xFFFFFFFFu;
      bool keep = true;
      if (tex) {
        int64_t u, vv;
        if (persp) {
          // Weights E_k * rhw_k normalised by their sum give the perspective-correct blend of
          // vertex texel coordinates.
          const double w0 = double(E[0]) * v[0]->rhw, w1 = double(E[1]) * v[1]->rhw, w2 = double(E[2]) * v[2]->rhw;
          const double den = w0 + w1 + w2;
          u = TexFloor((w0 * ut[0] + w1 * ut[1] + w2 * ut[2]) / den);
          vv = TexFloor((w0 * vt[0] + w1 * vt[1] + w2 * vt[2]) / den);
        } else {
          u = step[kU].q;
          vv = step[kV].q;
        }
        // A keyed-out pixel still advances the steppers and edge values below, so later pixels in
        // the row stay correct.
        keep = Sample(s, u, vv, linear, &texel);
      }
      if (keep) {
        uint32_t diffuse = flatDiffuse, specular = flatSpecular;
        if (!s.flat) {
          diffuse = Channel8(step[kDa].q) << 24 | Channel8(step[kDr].q) << 16 | Channel8(step[kDg].q) << 8 |
                    Channel8(step[kDb].q);
          if (s.specular)
            specular = Channel8(step[kSa].q) << 24 | Channel8(step[kSr].q) << 16 | Channel8(step[kSg].q) << 8 |
                       Channel8(step[kSb].q);
        }
        // used[kZ] is set exactly when WritePixel tests depth, so the 0 passed otherwise is never
        // read.
        WritePixel(s, int(px), int(py), texel, diffuse, specular, used[kZ] ? Depth16(step[kZ].q) : 0);
      }
      for (int a = 0; a < kSlots; ++a)
        if (used[a]) step[a].Step();
      for (int k = 0; k < 3; ++k) E[k] += A[k];
    }
  }
}

void RasterLine(const State& s, const Vertex& a, const Vertex& b, const Vertex& flat) {
  const int64_t X0 = SnapPos(a.x), Y0 = SnapPos(a.y), X1 = SnapPos(b.x), Y1 = SnapPos(b.y);
  // Ties go to x, so a 45-degree line steps one pixel per column.
  const bool xMajor = std::llabs(X1 - X0) >= std::llabs(Y1 - Y0);
  const int64_t M0 = xMajor ? X0 : Y0, M1 = xMajor ? X1 : Y1;  // major axis
  const int64_t N0 = xMajor ? Y0 : X0, N1 = xMajor ? Y1 : X1;  // minor axis
  // Pixel indices nearest each end; `end` is exclusive, so the last endpoint is not drawn. With M0
  // = 300 and M1 = 1000, first = 1 and end = 4, drawing m = 1, 2, 3.
  const int64_t first = FloorDiv(M0 + 128, 256), end = FloorDiv(M1 + 128, 256);
  if (first == end) return;
  const bool persp = a.rhw != b.rhw;
  if (persp && !(a.rhw > 0 && b.rhw > 0)) return;
  const int64_t dir = end > first ? 1 : -1;
  // n is the distance from M0 along the major axis in snapped units; in the example D = 700 and m
  // = 1 gives n = -44, slightly before the start.
  const int64_t D = std::llabs(M1 - M0);  // t = n / D along the line
  const int64_t sgn = M1 > M0 ? 1 : -1;
  const bool tex = HasTexture(s);
  const double ut0 = tex ? double(a.u) * s.texture->width : 0, ut1 = tex ? double(b.u) * s.texture->width : 0;
  const double vt0 = tex ? double(a.v) * s.texture->height : 0, vt1 = tex ? double(b.v) * s.texture->height : 0;
  const int64_t U0 = TexFixed(ut0), U1 = TexFixed(ut1), V0 = TexFixed(vt0), V1 = TexFixed(vt1);
  const int64_t Z0 = DepthFixed(a.z), Z1 = DepthFixed(b.z);
  // Linear interpolation v0 + (v1 - v0) n / D, rounded down.
  auto at = [D](int64_t v0, int64_t v1, int64_t n) { return FloorDiv(v0 * D + (v1 - v0) * n, D); };
  const RECT& sc = s.scissor;
  for (int64_t m = first; m != end; m += dir) {
    const int64_t n = (m * 256 - M0) * sgn;
    // The minor coordinate at this step, rounded to the nearest pixel by adding half a pixel
    // before the floor division.
    const int64_t minor = FloorDiv(N0 * D + (N1 - N0) * n + 128 * D, 256 * D);
    const int64_t px = xMajor ? m : minor, py = xMajor ? minor : m;
    if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom) continue;
    uint32_t texel = 0xFFFFFFFFu;
    if (tex) {
      int64_t u, v;
      if (persp) {
        const double t = double(n) / double(D);
        const double w0 = (1.0 - t) * a.rhw, w1 = t * b.rhw;
        u = TexFloor((w0 * ut0 + w1 * ut1) / (w0 + w1));
        v = TexFloor((w0 * vt0 + w1 * vt1) / (w0 + w1));
      } else {
        u = at(U0, U1, n);
        v = at(V0, V1, n);
      }
      // Lines always use the magnifying filter, and a keyed texel drops only this pixel.
      if (!Sample(s, u, v, s.linearMag, &texel)) continue;
    }
    uint32_t diffuse = flat.diffuse, specular = flat.specular;
    if (!s.flat) {
      // Each of the four channels, alpha included, is interpolated on its own at shifts 0 to 24.
      diffuse = specular = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        diffuse |= Channel8(at(ChannelFixed(a.diffuse, sh), ChannelFixed(b.diffuse, sh), n)) << sh;
        specular |= Channel8(at(ChannelFixed(a.specular, sh), ChannelFixed(b.specular, sh), n)) << sh;
      }
    }
    // Depth is passed always; WritePixel reads it only when depth testing has a buffer.
    WritePixel(s, int(px), int(py), texel, diffuse, specular, Depth16(at(Z0, Z1, n)));
  }
}

void RasterPoint(const State& s, const Vertex& a) {
  // The snapped position rounded to the nearest pixel, which is then clipped against the scissor.
  const int64_t px = FloorDiv(SnapPos(a.x) + 128, 256), py = FloorDiv(SnapPos(a.y) + 128, 256);
  const RECT& sc = s.scissor;
  if (px < sc.left || px >= sc.right || py < sc.top || py >= sc.bottom) return;
  uint32_t texel = 0xFFFFFFFFu;
  if (HasTexture(s) &&
      !Sample(s, TexFixed(double(a.u) * s.texture->width), TexFixed(double(a.v) * s.texture->height), s.linearMag,
              &texel))
    return;
  WritePixel(s, int(px), int(py), texel, a.diffuse, a.specular, Depth16(DepthFixed(a.z)));
}

}  // namespace draster
