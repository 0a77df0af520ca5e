#pragma once
// What the software shapes share: the refusals, the destination, the
// colour scaled by the bright, the work copy that blends read old pixels
// from, the locks, and the per-pixel operations of every depth, layout and
// blend mode. A shape picks its pixel operation once per call and hands it
// to a loop templated on it, so no per-pixel test of mode or depth is made.
#include <cstdint>
#include <cstring>

#include "graphics/graphics.h"
#include "raster/pixel_access.h"

namespace shape {

GraphDrawState& State();

// ---------------------------------------------------------------------------
// Pixel layouts
// ---------------------------------------------------------------------------
enum class LayoutKind { k565, k555, kOther, k32 };

// The fields and the packed-arithmetic constants of one screen layout.
struct Layout {
  LayoutKind kind;
  uint32_t mask[3];  // red, green, blue
  int shift[3];
  int width[3];
  uint32_t M, K, L;  // packed add/subtract: field bits, guard bits, lowest bits
  int w;             // how far a guard bit is smeared down
  uint32_t m[5];     // coarse masks: m[0] whole pixel, m[k] for (v >> k)
  uint32_t Get(uint32_t v, int i) const { return ((v & mask[i]) >> shift[i]) & 0xFF; }
  uint32_t Put(uint32_t f, int i) const { return (f << shift[i]) & mask[i]; }
  uint32_t Max(int i) const { return (1u << width[i]) - 1; }
};

// The layout of the current screen (16 or 32 bits).
Layout ScreenLayout(int bits);

// The coarse colour: v scaled by k sixteenths with shifts and masks.
inline uint32_t Coarse(const Layout& l, uint32_t v, uint32_t k) {
  uint32_t out = 0;
  if (k & 16) out += v & l.m[0];
  if (k & 8) out += (v >> 1) & l.m[1];
  if (k & 4) out += (v >> 2) & l.m[2];
  if (k & 2) out += (v >> 3) & l.m[3];
  if (k & 1) out += (v >> 4) & l.m[4];
  return out;
}

// Each field of c replaced by T[p][field].
uint32_t TableColour(const Layout& l, uint32_t c, uint32_t p);

// ---------------------------------------------------------------------------
// Pixel operations: d (the old pixel) to the new one.
// ---------------------------------------------------------------------------
struct StoreOp {
  uint32_t c;
  static constexpr bool kReads = false;
  uint32_t operator()(uint32_t) const { return c; }
};

struct TableAlphaOp {
  Layout l;
  const int32_t* q;  // T[255 - p]
  uint32_t cp[3];    // T[p] of each field of c
  static constexpr bool kReads = true;
  uint32_t operator()(uint32_t d) const {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) out |= l.Put(uint32_t(q[l.Get(d, i)]) + cp[i], i);
    return out;
  }
};

struct CoarseAlphaOp {
  Layout l;
  uint32_t sc;  // S(c, n)
  uint32_t k;   // 16 - n
  static constexpr bool kReads = true;
  uint32_t operator()(uint32_t d) const { return sc + Coarse(l, d, k); }
};

struct PackedAddOp {
  uint32_t M, K, L;
  int w;
  uint32_t s;  // the colour operand
  uint32_t o;  // what is ORed with d for the lowest bits
  static constexpr bool kReads = true;
  uint32_t operator()(uint32_t d) const {
    const uint32_t y = (d & M) + (s & M);
    const uint32_t k = y & K;
    return (k - (k >> w)) | ((d | o) & L) | y;
  }
};

struct PackedSubOp {
  uint32_t K;
  int w;
  uint32_t s;
  static constexpr bool kReads = true;
  uint32_t operator()(uint32_t d) const {
    const uint32_t x = (d | K) - (s & ~K);
    const uint32_t g = x & K;
    return x & (g - (g >> w));
  }
};

// Per-field arithmetic with the full parameter.
struct ExactOp {
  Layout l;
  int mode;  // 1 alpha, 2 add, 3 subtract
  uint32_t p;
  uint32_t cf[3];  // fields of c
  static constexpr bool kReads = true;
  uint32_t operator()(uint32_t d) const {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
      const int64_t fd = l.Get(d, i), fc = cf[i], max = l.Max(i);
      int64_t v;
      if (mode == 1) {
        v = (fd * (255 - p) + fc * p) >> 8;
      } else if (mode == 2) {
        v = (fd * 256 + fc * p) >> 8;
        if (v > max) v = max;
      } else {
        v = fd * 256 - fc * p;
        v = v < 0 ? 0 : v >> 8;
      }
      out |= l.Put(uint32_t(v), i);
    }
    return out;
  }
};

// ---------------------------------------------------------------------------
// The frame of one call
// ---------------------------------------------------------------------------
struct Frame {
  GraphDrawState* s = nullptr;
  plat::DdSurface* dest = nullptr;
  bool destInVideo = false;  // blends would read video memory
  int bits = 0, bytes = 0;
  uint32_t c = 0;  // prepared colour
  // Where pixels may go, in draw-area coordinates (right, bottom exclusive):
  // the draw area, cut to what the destination holds at the origin.
  int left = 0, top = 0, right = 0, bottom = 0;
  int ox = 0, oy = 0;
  bool work = false;  // old pixels come from the copy in work surface 1
  uint8_t* dst = nullptr;
  int dstPitch = 0;
  uint8_t* rd = nullptr;
  int rdPitch = 0;

  uint8_t* WriteAt(int x, int y) const { return dst + (int64_t(y) + oy) * dstPitch + (int64_t(x) + ox) * bytes; }
  const uint8_t* ReadAt(int x, int y) const {
    return work ? rd + int64_t(y) * rdPitch + int64_t(x) * bytes : WriteAt(x, y);
  }
  bool Inside(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Steps 1 to 4 of every shape: -1 when refused (a Direct3D draw target, no
// DirectDraw object), else 0 with the destination, depth and bounds set and
// the Direct3D scene ended.
int Begin(Frame* f);
// The colour scaled by the bright, as a screen pixel value.
uint32_t PrepareColour(int colour);
// Copies rect (draw-area coordinates, clipped here) of the destination into
// work surface 1 when blending will read it and it lies in video memory.
void MakeWorkCopy(Frame* f, RECT rect);
// Locks the destination, then the work copy; fatal with the given texts.
void Lock(Frame* f, const char* destText, const char* workText);
void Unlock(const Frame& f);

// The blend gate of 16 and 32 bits.
enum class Gate { kNothing, kStore, kBlend };
Gate GateOf(int mode, uint32_t p, bool coarse);

using raster::Load;
using raster::Store;

// A pixel operation bound to the frame: points and inclusive spans.
template <class P, class Op>
struct Plot {
  const Frame* f;
  Op op;
  void Point(int x, int y) const {
    if constexpr (Op::kReads) {
      Store<P>(f->WriteAt(x, y), op(Load<P>(f->ReadAt(x, y))));
    } else {
      Store<P>(f->WriteAt(x, y), op(0));
    }
  }
  void Span(int y, int x0, int x1) const {
    uint8_t* w = f->WriteAt(x0, y);
    const uint8_t* r = f->ReadAt(x0, y);
    for (int x = x0; x <= x1; ++x, w += sizeof(P), r += sizeof(P)) {
      if constexpr (Op::kReads) {
        Store<P>(w, op(Load<P>(r)));
      } else {
        Store<P>(w, op(0));
      }
    }
  }
};

// Which arithmetic a shape asks for.
enum class Arith {
  kStandard,  // line, circle, oval
  kFillBox,   // exact on other 16-bit layouts; its coarse 32-bit add ORs S unmasked
  kExact,     // the single pixel
};

// Calls fn(plot) with the plot of the current depth, layout, mode and
// parameter, or not at all when nothing is to be drawn.
template <class Fn>
void WithPlot(const Frame& f, Arith arith, Fn&& fn) {
  const GraphDrawState& s = *f.s;
  if (f.bits == 8) {
    fn(Plot<uint8_t, StoreOp>{&f, StoreOp{f.c & 0xFF}});
    return;
  }
  if (f.bits != 16 && f.bits != 32) return;
  auto run = [&](auto op) {
    if (f.bits == 16)
      fn(Plot<uint16_t, decltype(op)>{&f, op});
    else
      fn(Plot<uint32_t, decltype(op)>{&f, op});
  };
  const int mode = s.BlendMode;
  if (mode == 0) return run(StoreOp{f.c});
  if (mode < 0 || mode > 3) return;
  const uint32_t p = uint32_t(s.BlendParam) & 0xFF;
  const bool coarse = CoarseBlendFlag != 0;
  switch (GateOf(mode, p, coarse)) {
    case Gate::kNothing:
      return;
    case Gate::kStore:
      return run(StoreOp{f.c});
    case Gate::kBlend:
      break;
  }
  const Layout l = ScreenLayout(f.bits);
  if (arith == Arith::kExact || (arith == Arith::kFillBox && l.kind == LayoutKind::kOther)) {
    ExactOp op{l, mode, p, {}};
    for (int i = 0; i < 3; ++i) op.cf[i] = l.Get(f.c, i);
    return run(op);
  }
  const uint32_t n = (p + 1) >> 4;
  if (coarse && l.kind != LayoutKind::kOther) {
    const uint32_t sc = Coarse(l, f.c, n);
    if (mode == 1) return run(CoarseAlphaOp{l, sc, 16 - n});
    if (mode == 2) {
      const uint32_t o = (arith == Arith::kFillBox && l.kind == LayoutKind::k32) ? sc : (sc & l.M);
      return run(PackedAddOp{l.M, l.K, l.L, l.w, sc, o});
    }
    return run(PackedSubOp{l.K, l.w, sc});
  }
  if (mode == 1) {
    TableAlphaOp op{l, BlendMultiplyTable[255 - p], {}};
    for (int i = 0; i < 3; ++i) op.cp[i] = uint32_t(BlendMultiplyTable[p][l.Get(f.c, i)]);
    return run(op);
  }
  const uint32_t t = TableColour(l, f.c, p);
  if (mode == 2) return run(PackedAddOp{l.M, l.K, l.L, l.w, t, t});
  return run(PackedSubOp{l.K, l.w, t});
}

// The row table of filled circles and ovals: one byte per draw-area row.
uint8_t* AllocRowTable(int rows);
void FreeRowTable(uint8_t* table);

}  // namespace shape
