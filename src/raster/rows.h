#pragma once
// The pixel loops the rasterisers share, each written once over a pixel
// operation chosen per draw:
//
//  - PixelOp: a source operation out = f(s, a, d) of the source pixel s, its
//    alpha-plane byte a and the destination pixel d as read. kDest says
//    whether it reads d, kPlane whether it reads a; with a plane, a = 0
//    leaves the pixel alone.
//  - SpanOp: a flat operation out = f(d) of the destination pixel alone.
//
// f is a generic callable: it is handed uint32_t for one pixel or Lanes for
// eight, and gives each pixel the same bits either way.
#include <cstdint>

#include "raster/pixel.h"

namespace raster {

template <bool Dest, bool Plane, class F>
struct PixelOp {
  static constexpr bool kDest = Dest;
  static constexpr bool kPlane = Plane;
  F f;
  template <class T>
  T operator()(T s, T a, T d) const {
    return f(s, a, d);
  }
};
template <bool Dest, bool Plane, class F>
PixelOp<Dest, Plane, F> MakeOp(F f) {
  return PixelOp<Dest, Plane, F>{f};
}

template <bool Dest, class F>
struct SpanOp {
  static constexpr bool kDest = Dest;
  F f;
  template <class T>
  T operator()(T d) const {
    return f(d);
  }
};
template <bool Dest, class F>
SpanOp<Dest, F> MakeSpanOp(F f) {
  return SpanOp<Dest, F>{f};
}

// The rows of one draw from a source: pointers at the first pixel of each.
struct SourceRows {
  uint8_t* dst;
  int dstPitch;
  const uint8_t* read;  // where d is read: the destination or its work copy
  int readPitch;
  const uint8_t* src;
  int srcPitch;
  const uint8_t* plane;  // null without an alpha plane
  int planePitch;
  int width, height;
};

// One pixel of a source operation; false when it is left alone.
template <class P, bool Keyed, class Op>
inline void DrawPixel(uint8_t* dst, const uint8_t* read, uint32_t s, uint32_t a, uint32_t key, const Op& op) {
  if constexpr (Keyed) {
    if (s == key) return;
  }
  if constexpr (Op::kPlane) {
    if (a == 0) return;
  }
  const uint32_t d = Op::kDest ? Load<P>(read) : 0;
  Store<P>(dst, op(s, a, d));
}

// Every pixel of the rows, keyed (a source pixel equal to key is left
// alone) or not.
template <class P, bool Keyed, class Op>
void DrawRows(const SourceRows& r, uint32_t key, const Op& op) {
  constexpr int kSize = sizeof(P);
  for (int y = 0; y < r.height; ++y) {
    uint8_t* dst = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* rd = r.read + int64_t(y) * r.readPitch;
    const uint8_t* sp = r.src + int64_t(y) * r.srcPitch;
    const uint8_t* pl = Op::kPlane ? r.plane + int64_t(y) * r.planePitch : nullptr;
    for (int x = 0; x < r.width; ++x)
      DrawPixel<P, Keyed>(dst + x * kSize, rd + x * kSize, Load<P>(sp + x * kSize), Op::kPlane ? pl[x] : 255u, key,
                          op);
  }
}

// count pixels of a flat operation from dst (d read from read).
template <class P, class Op>
void DrawSpan(uint8_t* dst, const uint8_t* read, int count, const Op& op) {
  constexpr int kSize = sizeof(P);
  for (int x = 0; x < count; ++x) {
    const uint32_t d = Op::kDest ? Load<P>(read + x * kSize) : 0;
    Store<P>(dst + x * kSize, op(d));
  }
}

}  // namespace raster
