// The 3D device's vertex pipeline: reads the caller's vertices, transforms
// and lights world vertices, clips them at the near and far planes, builds
// the primitives of each type, culls by screen winding and hands them to
// the rasteriser with the device's states.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3d_internal.h"
#include "raster/device/device_raster.h"
#include "raster/device/device_setup.h"

namespace plat {

// Gives the byte size of one vertex from its layout bits, or 0 when the layout holds an unknown
// bit, more than eight texture pairs, no position, or a normal on a screen vertex. For example
// kFvfScreen (0x144) is 16 + 4 + 8 = 28 bytes and kFvfWorld (0x152) is 12 + 12 + 4 + 8 = 36.
uint32_t D3dVertexStride(uint32_t fvf) {
  const uint32_t texCount = (fvf >> kFvfTexCountShift) & 0xF;
  // 0xE covers every position encoding, so a position form other than kFvfXyz or kFvfXyzRhw passes
  // this mask and is refused by the switch below.
  const uint32_t known = 0xE | kFvfNormal | kFvfDiffuse | kFvfSpecular | (0xFu << kFvfTexCountShift);
  if ((fvf & ~known) != 0 || texCount > 8) return 0;
  uint32_t stride;
  switch (fvf & 0xE) {
    case kFvfXyz:
      stride = 12;
      break;
    case kFvfXyzRhw:
      // A pre-transformed vertex is already lit, so a normal on it is refused rather than skipped
      // over.
      if (fvf & kFvfNormal) return 0;
      stride = 16;
      break;
    default:
      return 0;
  }
  if (fvf & kFvfNormal) stride += 12;
  if (fvf & kFvfDiffuse) stride += 4;
  if (fvf & kFvfSpecular) stride += 4;
  // Every texture pair takes 8 bytes even though only the first is read.
  return stride + 8 * texCount;
}

namespace {

// A vertex after transform and lighting, in clip space (screen vertices
// arrive with w = 1 / rhw already divided out and are kept as they are).
struct ClipVertex {
  float x, y, z, w;
  uint32_t diffuse, specular;
  float u, v;
};

// The vertices of the draw in hand, kept between draws so that a draw
// allocates nothing once they have grown (one thread draws), and the serial
// of the last draw's rasteriser states. Nothing resets it: each draw sizes
// what it uses, and a serial only has to differ from the last one.
struct PipelineScratch {
  // Sized to the vertex count of each draw and indexed by vertex number, so indices address it
  // directly.
  std::vector<draster::Vertex> screen;  // screen-space vertices (pre-transformed input)
  std::vector<ClipVertex> clip;         // clip-space vertices (world input)
  // Work buffers for clipping one triangle; ClipPolygon swaps them once per plane.
  std::vector<ClipVertex> poly, scratch;
  // Only has to differ from the previous draw's value, and 0 is never used.
  uint32_t serial = 0;
} PipelineWork;

// Byte offsets within one vertex, derived by LayoutOf in the same order that D3dVertexStride adds
// the sizes.
struct Layout {
  uint32_t stride;
  int normal, diffuse, specular, tex;  // byte offsets, -1 when absent
  bool screen;
};

// Walks the fields in their fixed order after the position (16 bytes for screen vertices, 12 for
// world ones). For kFvfWorld this gives normal 12, diffuse 24 and tex 28, with specular absent.
Layout LayoutOf(uint32_t fvf) {
  Layout l{D3dVertexStride(fvf), -1, -1, -1, -1, (fvf & 0xE) == kFvfXyzRhw};
  int at = l.screen ? 16 : 12;
  if (fvf & kFvfNormal) l.normal = at, at += 12;
  if (fvf & kFvfDiffuse) l.diffuse = at, at += 4;
  if (fvf & kFvfSpecular) l.specular = at, at += 4;
  // Only the offset of the first pair is kept, since later pairs are never read.
  if ((fvf >> kFvfTexCountShift) & 0xF) l.tex = at;
  return l;
}

// memcpy avoids an unaligned or type-punned load, because caller vertices may sit at any byte
// offset.
float ReadFloat(const uint8_t* p) {
  float f;
  std::memcpy(&f, p, 4);
  return f;
}
uint32_t ReadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Row vector times matrix: (x, y, z, w) M.
void Transform4(const float* m, const float in[4], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
}

// out = a * b, row-major. Applying world, then view, then projection to a row vector needs
// Multiply(world, view) before the projection is multiplied in. out must not alias a or b.
void Multiply(const float* a, const float* b, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
      out[r * 4 + c] = s;
    }
}

struct Color3 {
  float r, g, b, a;
};

// Unpacks ARGB bytes into 0..1 channels; 0x80FF0000 gives r = 1 and a of about 0.5.
Color3 FromArgb(uint32_t c) {
  return {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
}
Color3 FromValue(const D3dColorValue& c) { return {c.r, c.g, c.b, c.a}; }
// Clamps each channel to 0..1 and rounds, so overbright light saturates. For example 0.5 becomes
// lround(127.5) = 128.
uint32_t ToArgb(const Color3& c) {
  auto ch = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  return ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

struct Vec3 {
  float x, y, z;
};
Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector is returned unchanged, which keeps a missing normal at zero instead of producing
// NaN.
Vec3 Normalised(Vec3 v) {
  const float len = std::sqrt(Dot(v, v));
  return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : v;
}
// Treats p as a point (w = 1), so the translation row m[12..14] applies; DirectionBy below leaves
// it out.
Vec3 PointBy(const float* m, Vec3 p) {
  return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
          p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}
Vec3 DirectionBy(const float* m, Vec3 d) {
  return {d.x * m[0] + d.y * m[4] + d.z * m[8], d.x * m[1] + d.y * m[5] + d.z * m[9],
          d.x * m[2] + d.y * m[6] + d.z * m[10]};
}

// The 3 x 3 inverse transpose of m's upper part, to carry normals.
void NormalMatrix(const float* m, float out[9]) {
  // The letters name the upper 3 x 3 of a row-major matrix, row by row.
  const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
  const float G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  const float det = a * A + b * B + c * C;
  // A singular matrix yields an all-zero normal matrix, so every normal becomes zero and only the
  // emissive and ambient terms light the vertex.
  const float k = det != 0 ? 1.0f / det : 0.0f;
  // Inverse = adj^T / det; its transpose is the cofactor matrix / det.
  const float co[9] = {A, B, C, D, E, F, G, H, I};
  for (int n = 0; n < 9; ++n) out[n] = co[n] * k;
}

// Lighting of one vertex in camera space (lights are given in world space).
struct Lighting {
  const D3dDevice* d;
  float view[16];
  float worldView[16];
  float normalMatrix[9];
  struct Active {
    const D3dLight* light;
    Vec3 position, direction;  // camera space
  };
  std::vector<Active> lights;

  // Precomputes what every vertex shares: world * view for positions, its normal matrix, and each
  // enabled light brought into camera space. Disabled slots are left out of the list entirely.
  explicit Lighting(const D3dDevice* device) : d(device) {
    std::memcpy(view, d->view, sizeof view);
    Multiply(d->world, d->view, worldView);
    NormalMatrix(worldView, normalMatrix);
    for (const auto& [index, slot] : d->lights) {
      (void)index;
      if (!slot.enabled) continue;
      const D3dLight& l = slot.light;
      // Positions take the view translation, but directions do not and are renormalised after the
      // view's scale.
      lights.push_back({&l, PointBy(view, {l.Position[0], l.Position[1], l.Position[2]}),
                        Normalised(DirectionBy(view, {l.Direction[0], l.Direction[1], l.Direction[2]}))});
    }
  }

  // Picks a material colour: the vertex's diffuse (kMcsColor1) or specular (kMcsColor2) when
  // kRsColorVertex is on and the vertex carries that colour, otherwise the material's own value.
  // Any other source value also falls back to the material.
  Color3 Source(uint32_t which, bool hasDiffuse, uint32_t diffuse, bool hasSpecular, uint32_t specular,
                const D3dColorValue& material) const {
    if (d->renderState[kRsColorVertex]) {
      if (which == kMcsColor1 && hasDiffuse) return FromArgb(diffuse);
      if (which == kMcsColor2 && hasSpecular) return FromArgb(specular);
    }
    return FromValue(material);
  }

  // Computes the lit diffuse and specular ARGB of one vertex. It starts from emissive plus global
  // ambient times material ambient, then adds each light's ambient and N·L diffuse terms, scaled
  // by attenuation and spot factor, plus a Blinn half-vector specular term when kRsSpecularEnable
  // is on.
  void Light(Vec3 p, Vec3 n, bool hasDiffuse, uint32_t diffuse, bool hasSpecular, uint32_t specular,
             uint32_t* outDiffuse, uint32_t* outSpecular) const {
    const uint32_t* rs = d->renderState;
    const D3dMaterial& m = d->material;
    const Color3 md = Source(rs[kRsDiffuseMaterialSource], hasDiffuse, diffuse, hasSpecular, specular, m.Diffuse);
    const Color3 ma = Source(rs[kRsAmbientMaterialSource], hasDiffuse, diffuse, hasSpecular, specular, m.Ambient);
    const Color3 ms = Source(rs[kRsSpecularMaterialSource], hasDiffuse, diffuse, hasSpecular, specular, m.Specular);
    const Color3 me = Source(rs[kRsEmissiveMaterialSource], hasDiffuse, diffuse, hasSpecular, specular, m.Emissive);
    const Color3 global = FromArgb(rs[kRsAmbient]);
    const Vec3 cp = PointBy(worldView, p);
    Vec3 cn = {n.x * normalMatrix[0] + n.y * normalMatrix[3] + n.z * normalMatrix[6],
               n.x * normalMatrix[1] + n.y * normalMatrix[4] + n.z * normalMatrix[7],
               n.x * normalMatrix[2] + n.y * normalMatrix[5] + n.z * normalMatrix[8]};
    if (rs[kRsNormalizeNormals]) cn = Normalised(cn);
    // The diffuse alpha comes from the diffuse material source alone and is never changed by the
    // lights.
    Color3 c{me.r + global.r * ma.r, me.g + global.g * ma.g, me.b + global.b * ma.b, md.a};
    Color3 s{0, 0, 0, 1};
    // Without a local viewer the eye direction is the constant camera-space -z, which is cheaper
    // and does not depend on the vertex.
    const Vec3 toEye = rs[kRsLocalViewer] ? Normalised(Vec3{-cp.x, -cp.y, -cp.z}) : Vec3{0, 0, -1};
    for (const Active& a : lights) {
      const D3dLight& l = *a.light;
      Vec3 toLight;
      float atten = 1.0f, spot = 1.0f;
      if (l.Type == kLightDirectional) {
        toLight = {-a.direction.x, -a.direction.y, -a.direction.z};
      } else {
        const Vec3 delta = Sub(a.position, cp);
        const float dist = std::sqrt(Dot(delta, delta));
        // A point or spot light beyond its range contributes nothing, not even ambient.
        if (dist > l.Range) continue;
        toLight = Normalised(delta);
        const float den = l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist;
        // A denominator of zero or less leaves the light unattenuated instead of dividing by it.
        atten = den > 0 ? 1.0f / den : 1.0f;
        if (l.Type == kLightSpot) {
          const float rho = -Dot(toLight, a.direction);
          // Theta and Phi are full cone angles, so the half angles are compared. For example Theta
          // = pi/2 gives cosTheta = cos(pi/4), about 0.707. rho at or below cosPhi is outside the
          // cone, rho at or above cosTheta is fully lit, and between them the ratio is raised to
          // Falloff.
          const float cosTheta = std::cos(l.Theta * 0.5f), cosPhi = std::cos(l.Phi * 0.5f);
          if (rho <= cosPhi) spot = 0.0f;
          else if (rho < cosTheta)
            spot = std::pow((rho - cosPhi) / std::max(cosTheta - cosPhi, 1e-6f), l.Falloff);
        }
      }
      const float k = atten * spot;
      // Skips lights that the spot cone cuts out completely, including their ambient term.
      if (k <= 0) continue;
      const float ndl = std::max(0.0f, Dot(cn, toLight));
      c.r += k * (l.Ambient.r * ma.r + ndl * l.Diffuse.r * md.r);
      c.g += k * (l.Ambient.g * ma.g + ndl * l.Diffuse.g * md.g);
      c.b += k * (l.Ambient.b * ma.b + ndl * l.Diffuse.b * md.b);
      if (rs[kRsSpecularEnable] && ndl > 0) {
        const Vec3 half = Normalised(Vec3{toLight.x + toEye.x, toLight.y + toEye.y, toLight.z + toEye.z});
        const float ndh = std::max(0.0f, Dot(cn, half));
        // A power of 0 or less switches the highlight off instead of producing pow(x, 0) = 1
        // everywhere.
        const float p = m.Power > 0 ? std::pow(ndh, m.Power) : 0.0f;
        s.r += k * p * l.Specular.r * ms.r;
        s.g += k * p * l.Specular.g * ms.g;
        s.b += k * p * l.Specular.b * ms.b;
      }
    }
    *outDiffuse = ToArgb(c);
    *outSpecular = ToArgb(s);
  }
};

// The rasteriser's state from the device's.
bool MakeState(D3dDevice* d, draster::State* s, draster::Texture* tex) {
  void* pixels = nullptr;
  int pitch = 0, w = 0, h = 0, bits = 0;
  // Fails, and so draws nothing, when the render target's memory cannot be reached or its format
  // is unknown to the rasteriser.
  if (!GetDdSurfaceMemory(d->target, &pixels, &pitch, &w, &h, &bits)) return false;
  DdPixelFormat pf{};
  GetDdSurfacePixelFormat(d->target, &pf);
  std::memset(s, 0, sizeof *s);
  draster::Target& t = s->target;
  if (!draster::MakeFormat(bits, pf.RedMask, pf.GreenMask, pf.BlueMask, pf.AlphaMask, &t.format)) return false;
  t.pixels = static_cast<uint8_t*>(pixels);
  t.pitch = pitch;
  t.width = w;
  t.height = h;
  const uint32_t* rs = d->renderState;
  // Depth testing needs both kRsZEnable and an attached 16-bit depth surface; any other depth
  // surface silently disables the test (depthTest below follows t.depth).
  if (rs[kRsZEnable]) {
    DdSurface* depth = GetDdAttachedDepth(d->target);
    void* zp = nullptr;
    int zPitch = 0, zw = 0, zh = 0, zBits = 0;
    if (depth && GetDdSurfaceMemory(depth, &zp, &zPitch, &zw, &zh, &zBits) && zBits == 16) {
      t.depth = static_cast<uint8_t*>(zp);
      t.depthPitch = zPitch;
      t.depthWidth = zw;
      t.depthHeight = zh;
    }
  }
  // The viewport is a scissor, cut to the target.
  const D3dViewport& vp = d->viewport;
  // int64 keeps X + Width from wrapping. For example X = 600 and Width = 100 on a 640-wide target
  // gives a right edge of 640.
  const int64_t right = std::min<int64_t>(int64_t(vp.X) + vp.Width, w);
  const int64_t bottom = std::min<int64_t>(int64_t(vp.Y) + vp.Height, h);
  s->scissor = {int(std::min<int64_t>(vp.X, w)), int(std::min<int64_t>(vp.Y, h)), int(right), int(bottom)};
  // An empty scissor, such as a viewport lying wholly off the target, makes the whole draw a
  // no-op.
  if (s->scissor.right <= s->scissor.left || s->scissor.bottom <= s->scissor.top) return false;

  const uint32_t* ts = d->stageState[0];
  s->texture = nullptr;
  // A stage-0 texture whose memory or format cannot be read is treated as no texture, which
  // samples as white.
  if (DdSurface* texture = d->texture[0]) {
    void* tp = nullptr;
    int tPitch = 0, tw = 0, th = 0, tBits = 0;
    DdPixelFormat tf{};
    GetDdSurfacePixelFormat(texture, &tf);
    if (GetDdSurfaceMemory(texture, &tp, &tPitch, &tw, &th, &tBits) &&
        draster::MakeFormat(tBits, tf.RedMask, tf.GreenMask, tf.BlueMask, tf.AlphaMask, &tex->format)) {
      tex->pixels = static_cast<const uint8_t*>(tp);
      tex->pitch = tPitch;
      tex->width = tw;
      tex->height = th;
      // keyed records whether the surface has a colour key; whether keying applies at all is
      // decided by colorKey below.
      tex->keyed = GetDdColorKey(texture, &tex->keyLow, &tex->keyHigh);
      s->texture = tex;
    }
  }
  s->colorOp = ts[kTssColorOp];
  s->colorArg1 = ts[kTssColorArg1];
  s->colorArg2 = ts[kTssColorArg2];
  s->alphaOp = ts[kTssAlphaOp];
  s->alphaArg1 = ts[kTssAlphaArg1];
  s->alphaArg2 = ts[kTssAlphaArg2];
  s->textureFactor = rs[kRsTextureFactor];
  s->addressU = ts[kTssAddressU];
  s->addressV = ts[kTssAddressV];
  s->linearMag = ts[kTssMagFilter] == kFilterLinear;
  s->linearMin = ts[kTssMinFilter] == kFilterLinear;
  s->colorKey = rs[kRsColorKeyEnable] != 0;
  s->blend = rs[kRsAlphaBlendEnable] != 0;
  s->srcBlend = rs[kRsSrcBlend];
  s->destBlend = rs[kRsDestBlend];
  s->depthTest = t.depth != nullptr;
  s->depthWrite = rs[kRsZWriteEnable] != 0;
  s->depthFunc = rs[kRsZFunc];
  s->specular = rs[kRsSpecularEnable] != 0;
  s->flat = rs[kRsShadeMode] == kShadeFlat;
  // A new serial for every draw: the states may differ from the last one's.
  if (++PipelineWork.serial == 0) PipelineWork.serial = 1;
  s->serial = PipelineWork.serial;
  return true;
}

// Divides by w and maps clip x and y from -1..1 onto the viewport, flipping y so that screen y
// grows downwards, and maps z onto MinZ..MaxZ. For example x/w = 0 with X = 0 and Width = 640
// gives 320. rhw is kept for perspective-correct interpolation.
draster::Vertex Project(const ClipVertex& c, const D3dViewport& vp) {
  const float rhw = 1.0f / c.w;
  return {float(vp.X + (1.0f + c.x * rhw) * vp.Width * 0.5f), float(vp.Y + (1.0f - c.y * rhw) * vp.Height * 0.5f),
          vp.MinZ + c.z * rhw * (vp.MaxZ - vp.MinZ), rhw, c.diffuse, c.specular, c.u, c.v};
}

// Interpolates position, coordinates and each packed colour byte separately. t is the fraction
// from a towards b.
ClipVertex LerpClip(const ClipVertex& a, const ClipVertex& b, float t) {
  ClipVertex o;
  o.x = a.x + (b.x - a.x) * t;
  o.y = a.y + (b.y - a.y) * t;
  o.z = a.z + (b.z - a.z) * t;
  o.w = a.w + (b.w - a.w) * t;
  o.u = a.u + (b.u - a.u) * t;
  o.v = a.v + (b.v - a.v) * t;
  o.diffuse = o.specular = 0;
  // Each of the four 8-bit channels is lerped on its own and rounded, so channels never carry into
  // one another.
  for (int sh = 0; sh < 32; sh += 8) {
    const float da = float((a.diffuse >> sh) & 0xFF), db = float((b.diffuse >> sh) & 0xFF);
    const float sa = float((a.specular >> sh) & 0xFF), sb = float((b.specular >> sh) & 0xFF);
    o.diffuse |= uint32_t(std::lround(std::clamp(da + (db - da) * t, 0.0f, 255.0f))) << sh;
    o.specular |= uint32_t(std::lround(std::clamp(sa + (sb - sa) * t, 0.0f, 255.0f))) << sh;
  }
  return o;
}

// Distance inside each clip plane: near (z >= 0), far (z <= w), and w kept
// positive so that the divide stays finite.
constexpr int kPlanes = 3;
// A vertex is inside a plane when its distance is 0 or more. Plane 2 requires w of at least 1e-6,
// so the divide in Project never meets zero or a negative w.
float PlaneDistance(const ClipVertex& v, int plane) {
  switch (plane) {
    case 0:
      return v.z;
    case 1:
      return v.w - v.z;
    default:
      return v.w - 1e-6f;
  }
}

// Sutherland-Hodgman clipping against each plane in turn. It keeps inside vertices and inserts an
// intersection on each edge that crosses the plane. A triangle can grow by at most one vertex per
// plane, so it ends with at most 6 corners, or none once it is wholly outside.
int ClipPolygon(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch) {
  for (int plane = 0; plane < kPlanes && !poly.empty(); ++plane) {
    scratch.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
      const ClipVertex& a = poly[i];
      const ClipVertex& b = poly[(i + 1) % poly.size()];
      const float da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da >= 0) scratch.push_back(a);
      // t = da / (da - db) lies in 0..1 because da and db have opposite signs here. For example da
      // = 1 and db = -3 gives 0.25.
      if ((da >= 0) != (db >= 0)) scratch.push_back(LerpClip(a, b, da / (da - db)));
    }
    poly.swap(scratch);
  }
  return int(poly.size());
}

bool Finite(const ClipVertex& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w) &&
         std::isfinite(v.u) && std::isfinite(v.v);
}

bool FiniteXY(const draster::Vertex& v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// Twice the signed area on the screen in snapped units: positive for a
// triangle that runs clockwise on the screen (y grows downwards). The
// coordinates must be finite.
int64_t Winding(const draster::Vertex& a, const draster::Vertex& b, const draster::Vertex& c) {
  using draster::SnapPos;
  // Clamping before snapping keeps the products below within int64 for any finite input, even
  // vertices far off the screen.
  const int64_t ax = SnapPos(std::clamp(a.x, -16384.0f, 16384.0f)), ay = SnapPos(std::clamp(a.y, -16384.0f, 16384.0f));
  const int64_t bx = SnapPos(std::clamp(b.x, -16384.0f, 16384.0f)), by = SnapPos(std::clamp(b.y, -16384.0f, 16384.0f));
  const int64_t cx = SnapPos(std::clamp(c.x, -16384.0f, 16384.0f)), cy = SnapPos(std::clamp(c.y, -16384.0f, 16384.0f));
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Clockwise culling drops positive windings and counter-clockwise drops negative ones. Any other
// mode culls nothing.
bool Culled(uint32_t mode, int64_t winding) {
  if (mode == kCullCcw) return winding < 0;
  if (mode == kCullCw) return winding > 0;
  return false;
}

// Two vertices at the same screen position (as floats, so that they snap
// alike): a triangle with two such corners has no area and is never drawn.
bool SamePosition(const draster::Vertex& a, const draster::Vertex& b) { return a.x == b.x && a.y == b.y; }

struct Pipeline {
  D3dDevice* d;
  draster::State state;
  draster::Texture texture;
  Layout layout;
  const uint8_t* vertices;
  uint32_t vertexCount;
  // The references alias the shared scratch, so a Pipeline must not outlive its draw or run while
  // another draw is in progress.
  std::vector<draster::Vertex>& screen = PipelineWork.screen;
  std::vector<ClipVertex>& clip = PipelineWork.clip;
  std::vector<ClipVertex>& poly = PipelineWork.poly;
  std::vector<ClipVertex>& scratch = PipelineWork.scratch;

  // Copies pre-transformed vertices into rasteriser vertices. A missing diffuse defaults to opaque
  // white and missing specular or coordinates to 0.
  void ReadScreen() {
    screen.resize(vertexCount);
    // This exact shape is kFvfScreen, read with fixed offsets; every other layout takes the
    // general path below.
    if (layout.stride == 28 && layout.diffuse == 16 && layout.specular < 0 && layout.tex == 20) {
      // The vertex batch's layout (position, diffuse, one pair), read with
      // its offsets known.
      for (uint32_t i = 0; i < vertexCount; ++i) {
        const uint8_t* p = vertices + size_t(i) * 28;
        screen[i] = {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), ReadFloat(p + 12), ReadU32(p + 16), 0,
                     ReadFloat(p + 20), ReadFloat(p + 24)};
      }
      return;
    }
    for (uint32_t i = 0; i < vertexCount; ++i) {
      const uint8_t* p = vertices + size_t(i) * layout.stride;
      draster::Vertex& v = screen[i];
      v.x = ReadFloat(p);
      v.y = ReadFloat(p + 4);
      v.z = ReadFloat(p + 8);
      v.rhw = ReadFloat(p + 12);
      v.diffuse = layout.diffuse >= 0 ? ReadU32(p + layout.diffuse) : 0xFFFFFFFFu;
      v.specular = layout.specular >= 0 ? ReadU32(p + layout.specular) : 0;
      v.u = layout.tex >= 0 ? ReadFloat(p + layout.tex) : 0.0f;
      v.v = layout.tex >= 0 ? ReadFloat(p + layout.tex + 4) : 0.0f;
    }
  }

  // Transforms each world vertex by world * view * projection into clip space, and lights it when
  // kRsLighting is on; otherwise the vertex colours pass through unchanged.
  void ReadWorld() {
    clip.resize(vertexCount);
    float wvp[16], wv[16];
    Multiply(d->world, d->view, wv);
    Multiply(wv, d->projection, wvp);
    const bool lit = d->renderState[kRsLighting] != 0;
    Lighting* lighting = nullptr;
    Lighting light(d);
    if (lit) lighting = &light;
    for (uint32_t i = 0; i < vertexCount; ++i) {
      const uint8_t* p = vertices + size_t(i) * layout.stride;
      const float in[4] = {ReadFloat(p), ReadFloat(p + 4), ReadFloat(p + 8), 1.0f};
      float out[4];
      Transform4(wvp, in, out);
      ClipVertex& c = clip[i];
      c.x = out[0], c.y = out[1], c.z = out[2], c.w = out[3];
      const bool hasDiffuse = layout.diffuse >= 0, hasSpecular = layout.specular >= 0;
      const uint32_t diffuse = hasDiffuse ? ReadU32(p + layout.diffuse) : 0xFFFFFFFFu;
      const uint32_t specular = hasSpecular ? ReadU32(p + layout.specular) : 0;
      if (lighting) {
        // Without a normal in the layout the normal is zero, so only the emissive and ambient
        // terms reach the vertex.
        Vec3 n{0, 0, 0};
        if (layout.normal >= 0)
          n = {ReadFloat(p + layout.normal), ReadFloat(p + layout.normal + 4), ReadFloat(p + layout.normal + 8)};
        lighting->Light({in[0], in[1], in[2]}, n, hasDiffuse, diffuse, hasSpecular, specular, &c.diffuse,
                        &c.specular);
      } else {
        c.diffuse = diffuse;
        c.specular = specular;
      }
      c.u = layout.tex >= 0 ? ReadFloat(p + layout.tex) : 0.0f;
      c.v = layout.tex >= 0 ? ReadFloat(p + layout.tex + 4) : 0.0f;
    }
  }

  // Draws one triangle. flat names the vertex whose colours a flat-shaded triangle takes. Screen
  // vertices are culled and drawn directly, while world vertices are clipped, projected, culled by
  // their total area and drawn as a fan.
  void Triangle(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t flat) {
    const uint32_t cull = d->renderState[kRsCullMode];
    if (layout.screen) {
      const draster::Vertex &a = screen[i0], &b = screen[i1], &c = screen[i2];
      if (!FiniteXY(a) || !FiniteXY(b) || !FiniteXY(c)) return;  // refused
      const int64_t w = Winding(a, b, c);
      // Zero area after snapping is never drawn, whatever the cull mode.
      if (w == 0 || Culled(cull, w)) return;
      draster::DrawTriangle(state, a, b, c, screen[flat]);
      return;
    }
    poly.assign({clip[i0], clip[i1], clip[i2]});
    for (const ClipVertex& v : poly)
      if (!Finite(v)) return;
    if (ClipPolygon(poly, scratch) < 3) return;
    draster::Vertex out[16];
    // Clipping leaves at most 6 corners, so all of them fit in out.
    const int n = std::min<int>(int(poly.size()), 16);
    for (int i = 0; i < n; ++i) {
      out[i] = Project(poly[i], d->viewport);
      if (!FiniteXY(out[i])) return;
    }
    int64_t area = 0;
    // Sums the fan triangles' windings, so the clipped polygon is culled as a whole and all its
    // pieces share one decision.
    for (int i = 1; i + 1 < n; ++i) area += Winding(out[0], out[i], out[i + 1]);
    if (area == 0 || Culled(cull, area)) return;
    draster::Vertex flatVertex = out[0];
    // The colours come from the unclipped vertex, so flat shading is unaffected by the new corners
    // that clipping adds.
    flatVertex.diffuse = clip[flat].diffuse;
    flatVertex.specular = clip[flat].specular;
    for (int i = 1; i + 1 < n; ++i) draster::DrawTriangle(state, out[0], out[i], out[i + 1], flatVertex);
  }

  // Lines take their flat colour from their first vertex. World lines are trimmed against each
  // plane and dropped when both ends lie outside one plane.
  void Line(uint32_t i0, uint32_t i1) {
    if (layout.screen) {
      draster::DrawLine(state, screen[i0], screen[i1], screen[i0]);
      return;
    }
    ClipVertex a = clip[i0], b = clip[i1];
    if (!Finite(a) || !Finite(b)) return;
    for (int plane = 0; plane < kPlanes; ++plane) {
      const float da = PlaneDistance(a, plane), db = PlaneDistance(b, plane);
      if (da < 0 && db < 0) return;
      // The same t parameterises from a to b in both branches, moving only the end that lies
      // outside.
      if (da < 0) a = LerpClip(a, b, da / (da - db));
      else if (db < 0) b = LerpClip(a, b, da / (da - db));
    }
    draster::Vertex flatVertex = Project(a, d->viewport);
    flatVertex.diffuse = clip[i0].diffuse;
    flatVertex.specular = clip[i0].specular;
    draster::DrawLine(state, Project(a, d->viewport), Project(b, d->viewport), flatVertex);
  }

  // A world point is drawn only if it lies inside all three planes; it is never moved.
  void Point(uint32_t i) {
    if (layout.screen) {
      draster::DrawPoint(state, screen[i]);
      return;
    }
    const ClipVertex& c = clip[i];
    if (!Finite(c)) return;
    for (int plane = 0; plane < kPlanes; ++plane)
      if (PlaneDistance(c, plane) < 0) return;
    draster::DrawPoint(state, Project(c, d->viewport));
  }

  // Strips of pre-transformed vertices: runs of two triangles that make an
  // axis-aligned rectangle (every sprite quad) are drawn as one, and culled
  // as one (both wind alike).
  bool Rectangle(uint32_t first, const uint16_t* indices) {
    // Only pre-transformed strips are tried here; the rasteriser decides whether the four vertices
    // really form an axis-aligned rectangle and returns false otherwise.
    if (!layout.screen) return false;
    const uint32_t mode = d->renderState[kRsCullMode];
    const draster::Cull cull = mode == kCullCw    ? draster::Cull::kClockwise
                               : mode == kCullCcw ? draster::Cull::kCounterClockwise
                                                  : draster::Cull::kNone;
    // The parity of first tells the rasteriser which way the strip's triangle pair winds. Without
    // indices the caller's k + 3 < count bounds the four reads.
    if (!indices) return draster::DrawRectangle(state, &screen[first], first & 1, cull);
    draster::Vertex q[4];
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t i = indices[first + k];
      if (i >= vertexCount) return false;
      q[k] = screen[i];
    }
    return draster::DrawRectangle(state, q, first & 1, cull);
  }
};

}  // namespace

// Draws one already validated call: builds the rasteriser state, reads every vertex once, then
// walks the primitive type, skipping each primitive that names an index at or beyond vertexCount.
void RunD3dPipeline(D3dDevice* device, uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t vertexCount,
                    const uint16_t* indices, uint32_t indexCount) {
  Pipeline p;
  p.d = device;
  // When the state cannot be built nothing is drawn and the primary surface is not presented
  // either.
  if (!MakeState(device, &p.state, &p.texture)) return;
  p.layout = LayoutOf(fvf);
  p.vertices = vertices;
  p.vertexCount = vertexCount;
  if (p.layout.screen) p.ReadScreen();
  else p.ReadWorld();

  const uint32_t count = indices ? indexCount : vertexCount;
  // Resolves position k through the indices when present and reports whether the vertex exists.
  auto at = [&](uint32_t k, uint32_t* out) {
    const uint32_t i = indices ? indices[k] : k;
    *out = i;
    return i < vertexCount;
  };
  uint32_t a, b, c;
  switch (type) {
    case kPointList:
      for (uint32_t k = 0; k < count; ++k)
        if (at(k, &a)) p.Point(a);
      break;
    case kLineList:
      // A trailing odd vertex of a line list is ignored; likewise the trailing one or two vertices
      // of a triangle list below.
      for (uint32_t k = 0; k + 1 < count; k += 2)
        if (at(k, &a) && at(k + 1, &b)) p.Line(a, b);
      break;
    case kLineStrip:
      for (uint32_t k = 0; k + 1 < count; ++k)
        if (at(k, &a) && at(k + 1, &b)) p.Line(a, b);
      break;
    case kTriangleList:
      for (uint32_t k = 0; k + 2 < count; k += 3)
        if (at(k, &a) && at(k + 1, &b) && at(k + 2, &c)) p.Triangle(a, b, c, a);
      break;
    case kTriangleStrip:
      for (uint32_t k = 0; k + 2 < count; ++k) {
        // The empty triangles that join batched quads repeat a vertex.
        if (p.layout.screen && !indices) {
          const draster::Vertex* v = &p.screen[k];
          // Two repeated pairs at v[1]=v[2] and v[3]=v[4] mark a join between quads. k += 3 plus
          // the loop's ++k skips all four of its triangles.
          if (k + 4 < count && SamePosition(v[1], v[2]) && SamePosition(v[3], v[4])) {
            k += 3;  // a whole join: each of its four triangles repeats a corner
            continue;
          }
          if (SamePosition(v[0], v[1]) || SamePosition(v[1], v[2]) || SamePosition(v[0], v[2])) continue;
        }
        if (k + 3 < count && p.Rectangle(k, indices)) {
          // The rectangle covers triangles k and k + 1, so one extra step skips the second.
          ++k;  // both triangles of the rectangle are drawn
          continue;
        }
        if (!(at(k, &a) && at(k + 1, &b) && at(k + 2, &c))) continue;
        // Odd strip triangles have their first two vertices swapped, so every triangle winds the
        // same way for culling.
        if (k & 1) p.Triangle(b, a, c, a);
        else p.Triangle(a, b, c, a);
      }
      break;
    case kTriangleFan:
      for (uint32_t k = 1; k + 1 < count; ++k)
        if (at(0, &a) && at(k, &b) && at(k + 1, &c)) p.Triangle(a, b, c, b);
      break;
    default:
      break;
  }
  // A primary render target is presented after every draw, so each draw becomes visible at once.
  if (device->target && (GetDdSurfaceCaps(device->target) & kCapsPrimarySurface)) PresentDdPrimary(device->target);
}

}  // namespace plat
