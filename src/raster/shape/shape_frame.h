#pragma once
// What the software shapes share: the refusals, the destination, the
// colour scaled by the bright, the work copy that blends read old pixels
// from, the locks, and the span operation of every depth, layout and blend
// mode. A shape picks its operation once per call and hands it to a loop
// templated on it, so no per-pixel test of mode or depth is made.
#include <cstdint>

#include "graphics/graphics_backend.h"
#include "raster/draw_frame.h"
#include "raster/raster_api.h"
#include "raster/rows.h"

namespace shape {

GraphDrawState& State();

// ---------------------------------------------------------------------------
// The frame of one call
// ---------------------------------------------------------------------------
struct Frame {
  GraphDrawState* s = nullptr;
  raster::DrawFrame surfaces;  // the destination and the work copy, when made
  bool destInVideo = false;    // blends would read video memory
  int bits = 0, bytes = 0;
  uint32_t c = 0;  // prepared colour
  // Where pixels may go, in draw-area coordinates (right, bottom exclusive):
  // the draw area, cut to what the destination holds at the origin.
  int left = 0, top = 0, right = 0, bottom = 0;
  int ox = 0, oy = 0;

  // The work copy lies at draw-area coordinates in work surface 1.
  uint8_t* WriteAt(int x, int y) const {
    return raster::PixelAt(surfaces.destBits, surfaces.destPitch, bytes, int64_t(x) + ox, int64_t(y) + oy);
  }
  const uint8_t* ReadAt(int x, int y) const {
    return surfaces.work ? raster::PixelAt(surfaces.workBits, surfaces.workPitch, bytes, x, y) : WriteAt(x, y);
  }
  bool Inside(int64_t x, int64_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Where pixels may go as offsets from a curve's centre.
  CurveBox AroundCentre(int64_t x, int64_t y) const {
    return {left - x, top - y, int64_t(right) - 1 - x, int64_t(bottom) - 1 - y};
  }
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

// A span operation bound to the frame: points and inclusive spans.
template <class P, class Op>
struct Plot {
  const Frame* f;
  Op op;
  void Point(int x, int y) const { raster::DrawSpan<P>(f->WriteAt(x, y), f->ReadAt(x, y), 1, op); }
  void Span(int y, int x0, int x1) const {
    raster::DrawSpan<P>(f->WriteAt(x0, y), f->ReadAt(x0, y), x1 - x0 + 1, op);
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
  using namespace raster;
  const GraphDrawState& s = *f.s;
  const uint32_t c = f.c;
  auto store = [](uint32_t v) { return MakeSpanOp<false, true>([v](auto d) RASTER_LAMBDA { return Widen<decltype(d)>(v); }); };
  if (f.bits == 8) {
    fn(Plot<uint8_t, decltype(store(0))>{&f, store(c & 0xFF)});
    return;
  }
  if (f.bits != 16 && f.bits != 32) return;
  auto run = [&](auto op) RASTER_LAMBDA {
    if (f.bits == 16) fn(Plot<uint16_t, decltype(op)>{&f, op});
    else fn(Plot<uint32_t, decltype(op)>{&f, op});
  };
  const int mode = s.BlendMode;
  if (mode == 0) return run(store(c));
  if (mode < 0 || mode > 3) return;
  const uint32_t p = uint32_t(s.BlendParam) & 0xFF;
  const bool coarse = CoarseBlendFlag != 0;
  switch (GateOf(mode, p, coarse)) {
    case Gate::kNothing:
      return;
    case Gate::kStore:
      return run(store(c));
    case Gate::kBlend:
      break;
  }
  WithScreenLayout(f.bits, ScreenColorInfo.RedWidth, [&](const auto l) RASTER_LAMBDA {
    using L = decltype(l);
    if (arith == Arith::kExact || (arith == Arith::kFillBox && L::kGeneral)) {
      uint32_t cf[3];
      for (int i = 0; i < 3; ++i) cf[i] = l.Get(c, i);
      return run(MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return ExactBlend(l, mode, p, cf, d); }));
    }
    const uint32_t n = (p + 1) >> 4;
    if constexpr (!L::kGeneral) {
      if (coarse) {
        const uint32_t sc = CoarseSum(l, c, n);
        if (mode == 1) {
          const CoarseTerms dest = MakeCoarseTerms(l, 16 - n, L::M(0));
          return run(MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return sc + dest.Sum(d); }));
        }
        if (mode == 2) {
          // The filled box's 32-bit add takes the low bits of S unmasked.
          const uint32_t o = (arith == Arith::kFillBox && !L::kSixteen) ? sc : (sc & L::A());
          return run(MakeSpanOp<true>(
              [=](auto d) RASTER_LAMBDA { return PackedAdd(d, Widen<decltype(d)>(sc), Widen<decltype(d)>(o), L::A(), L::G(), L::L(), L::Fill()); }));
        }
        return run(MakeSpanOp<true>([=](auto d) RASTER_LAMBDA { return PackedSub(d, Widen<decltype(d)>(sc), ~L::G(), L::G(), L::Fill()); }));
      }
    }
    if (mode == 1) return run(MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return TableAlpha(l, p, 255 - p, Widen<decltype(d)>(c), d); }));
    const uint32_t t = Scale(l, c, p);
    if (mode == 2)
      return run(MakeSpanOp<true>([=](auto d) RASTER_LAMBDA { return PackedAdd(d, Widen<decltype(d)>(t), l.A(), l.G(), l.L(), l.Fill()); }));
    run(MakeSpanOp<true>([=](auto d) RASTER_LAMBDA { return PackedSub(d, Widen<decltype(d)>(t), ~l.G(), l.G(), l.Fill()); }));
  });
}

// The row table of filled circles and ovals: one byte per draw-area row.
uint8_t* AllocRowTable(int rows);
void FreeRowTable(uint8_t* table);

}  // namespace shape
