#pragma once
// The rasteriser of the software 3D device: screen-space triangles, lines
// and points into a memory render target, with one texture stage, colour
// key, depth test and alpha blending.
//
// Geometry is exact: positions snap to 1/256 pixel, coverage uses integer
// edge functions with the top-left rule (pixel centres at integer
// coordinates), and every attribute a triangle interpolates affinely is the
// floor of an exact rational (sum of edge function x vertex value over twice
// the area), so a pixel gets the same value whichever triangle of a plane
// covers it. Texture coordinates are interpolated perspective-correct in
// double precision when the three reciprocal depths differ. The fast
// rectangle path gives the same pixels as its two triangles.
#include <cstdint>

#include "gralt.h"
#include "raster/pixel.h"

namespace draster {

// A surface's layout (one of the pixel foundation's) with its conversions
// to and from 8-bit ARGB.
struct Format {
  raster::Layout layout;
  raster::General16Info general;  // the fields of a general 16-bit layout
  int bytes;
  uint32_t colourMask;  // the red, green and blue fields
  uint32_t (*toArgb)(const Format& f, uint32_t pixel);
  uint32_t (*fromArgb)(const Format& f, uint32_t argb);
};
// The layout of these masks; false for one the device cannot draw.
bool MakeFormat(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, Format* out);

struct Target {
  uint8_t* pixels;
  int pitch, width, height;
  Format format;
  uint8_t* depth;  // 16-bit depth values, or null
  int depthPitch, depthWidth, depthHeight;
};

struct Texture {
  const uint8_t* pixels;
  int pitch, width, height;
  Format format;
  bool keyed;  // a source colour key is set on the surface
  uint32_t keyLow, keyHigh;
};

// Stage-0 combine operations and arguments (the device's numbering).
enum : uint32_t { kOpDisable = 1, kOpSelectArg1 = 2, kOpSelectArg2 = 3, kOpModulate = 4, kOpAdd = 7 };
enum : uint32_t { kArgDiffuse = 0, kArgCurrent = 1, kArgTexture = 2, kArgTFactor = 3, kArgSpecular = 4 };
enum : uint32_t { kAddrWrap = 1, kAddrMirror = 2, kAddrClamp = 3, kAddrBorder = 4 };
enum : uint32_t {
  kFactorZero = 1,
  kFactorOne = 2,
  kFactorSrcColor = 3,
  kFactorInvSrcColor = 4,
  kFactorSrcAlpha = 5,
  kFactorInvSrcAlpha = 6,
  kFactorDestAlpha = 7,
  kFactorInvDestAlpha = 8,
  kFactorDestColor = 9,
  kFactorInvDestColor = 10,
  kFactorSrcAlphaSat = 11,
};
enum : uint32_t { kCmpNever = 1, kCmpLess, kCmpEqual, kCmpLessEqual, kCmpGreater, kCmpNotEqual, kCmpGreaterEqual, kCmpAlways };

struct State {
  Target target;
  RECT scissor;              // inside the target
  const Texture* texture;    // null: texel reads as white
  uint32_t colorOp, colorArg1, colorArg2;
  uint32_t alphaOp, alphaArg1, alphaArg2;
  uint32_t textureFactor;    // ARGB
  uint32_t addressU, addressV;
  bool linearMag, linearMin;
  bool colorKey;             // keyed texels discard their pixel
  bool blend;
  uint32_t srcBlend, destBlend;
  bool depthTest, depthWrite;
  uint32_t depthFunc;
  bool specular;             // add the specular colour after the stage
  bool flat;                 // one colour per primitive
  // Non-zero: every state above is the same as in any earlier draw that
  // carried this serial, so per-state work may be kept; 0 promises nothing.
  uint32_t serial;
};

// A vertex in screen space: pixel coordinates, depth 0..1, reciprocal of
// the homogeneous w, colours as ARGB, texture coordinates.
struct Vertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// `flat` names the vertex whose colours a flat-shaded primitive takes.
void DrawTriangle(const State& state, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& flat);
void DrawLine(const State& state, const Vertex& a, const Vertex& b, const Vertex& flat);
void DrawPoint(const State& state, const Vertex& a);
// The triangles (q0, q1, q2) and (q1, q2, q3) of a strip when together they
// are an axis-aligned rectangle whose colour, depth and reciprocal depth are
// the same at every corner and whose u varies along x only and v along y
// only: drawn at once, and true. False (nothing drawn) when they are not.
// `cull` names the winding on the screen that is not drawn, as the first
// triangle shows it ((q1, q0, q2) when `odd`, at an odd place of a strip);
// such a rectangle is not drawn either, and gives true.
enum class Cull : uint8_t { kNone, kClockwise, kCounterClockwise };
bool DrawRectangle(const State& state, const Vertex* q, bool odd, Cull cull);

}  // namespace draster
