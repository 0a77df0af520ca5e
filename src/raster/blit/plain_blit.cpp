// The plain (unscaled) blit of one DirectDraw piece: copied by BltFast or
// GDI when nothing is computed per pixel, else drawn in software with the
// blend mode, brightness, alpha plane and colour key.
#include <algorithm>
#include <climits>

#include "d3d/d3d.h"
#include "platform/gdi.h"
#include "raster/draw_frame.h"
#include "raster/raster_api.h"
#include "raster/rows.h"

namespace blit {
namespace {

using namespace raster;

struct Job {
  const SourceRows* rows;
  const BlendState* bs;
  bool plane;
  bool keyed;
  uint32_t key;
  mutable bool ran = false;  // a pixel loop went over the rows
};

enum Outcome { kDrawn, kOpaque };

// Runs a source operation over the visible part, keyed or not.
template <class P, class Op>
void Run(const Job& j, const Op& op) {
  j.ran = true;
  if (j.keyed) DrawRows<P, true>(*j.rows, j.key, op);
  else DrawRows<P, false>(*j.rows, j.key, op);
}

// s'' made by source(s, a) from a texel and its plane byte, combined with d
// by the guard-bit add or subtract.
template <class L, class S>
void PackedPlane(const Job& j, const L& l, bool add, S source) {
  using P = typename L::Pixel;
  if (add)
    Run<P>(j, MakeOp<true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
             return PackedAdd(d, source(s, a), l.A(), l.G(), l.L(), l.Fill());
           }));
  else
    Run<P>(j, MakeOp<true, true>(
                  [=](auto s, auto a, auto d) RASTER_LAMBDA { return PackedSub(d, source(s, a), l.A(), l.G(), l.Fill()); }));
}
// The same without a plane: s'' = source(s).
template <class L, class S>
void PackedWhole(const Job& j, const L& l, bool add, S source) {
  using P = typename L::Pixel;
  if (add)
    Run<P>(j, MakeOp<true, false>(
                  [=](auto s, auto, auto d) RASTER_LAMBDA { return PackedAdd(d, source(s), l.A(), l.G(), l.L(), l.Fill()); }));
  else
    Run<P>(j, MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return PackedSub(d, source(s), l.A(), l.G(), l.Fill()); }));
}
// s'' = source(s) combined by the halving add or subtract.
template <class L, class S>
void HalvingWhole(const Job& j, const L& l, bool add, S source) {
  using P = typename L::Pixel;
  if (add) Run<P>(j, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return HalvingAdd(l, d, source(s)); }));
  else Run<P>(j, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return HalvingSub(l, d, source(s)); }));
}

// The case tree of the 5-6-5, 5-5-5 and 32-bit layouts.
template <class L>
Outcome PlainTree(const Job& j, const L l) {
  using P = typename L::Pixel;
  const BlendState& b = *j.bs;
  const uint32_t p = b.p, n = b.n;
  const uint32_t q = L::kSixteen ? 255 - p : 256 - p;
  const uint32_t f0 = b.factor[0], f1 = b.factor[1], f2 = b.factor[2];
  auto bright = [=](auto s) RASTER_LAMBDA {
    const uint32_t f[3] = {f0, f1, f2};
    return TableBright(l, f, s);
  };
  const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
  auto run = [&](auto op) RASTER_LAMBDA { Run<P>(j, op); };

  // Mode 0 with the plane, with or without bright.
  auto mode0Plane = [&]() {
    if (b.bright)
      run(MakeOp<true, true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
        const auto x = bright(s);
        return Select(Eq(a, 255u), x, ExactLerp(l, x, d, a));
      }));
    else
      run(MakeOp<true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA { return Select(Eq(a, 255u), s, PackedLerp(l, s, d, a)); }));
  };
  // Mode 0 with bright alone.
  auto mode0Bright = [&](bool coarse) {
    if (coarse) run(MakeOp<false, false, true>([=](auto s, auto, auto) RASTER_LAMBDA { return CoarseBright(cb, s); }));
    else run(MakeOp<false, false, true>([=](auto s, auto, auto) RASTER_LAMBDA { return bright(s); }));
  };

  switch (b.mode) {
    case 0:
      if (j.plane) mode0Plane();
      else if (b.bright) mode0Bright(b.coarse);
      else return kOpaque;
      return kDrawn;

    case 1: {
      if (!b.coarse && p == 0) return kDrawn;
      if (j.plane) {
        if (!b.coarse && p == 255) {
          mode0Plane();
        } else if (b.bright) {
          run(MakeOp<true, true, true>(
              [=](auto s, auto a, auto d) RASTER_LAMBDA { return Mix255(l, bright(s), d, Mul16(a, p) >> 8); }));
        } else if (!b.coarse) {
          run(MakeOp<true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
            return Select(Eq(a, 255u), TableAlpha(l, p, q, s, d), PackedLerp(l, s, d, Mul16(a, p) >> 8));
          }));
        } else if (n == 0) {
        } else if (n == 16) {
          mode0Plane();
        } else if (n == 8) {
          run(MakeOp<true, true>(
              [=](auto s, auto a, auto d) RASTER_LAMBDA { return Select(Eq(a, 255u), HalfSum(l, s, d), PackedLerp(l, s, d, a >> 1)); }));
        } else {
          const CoarseBlender<L> blend(l, n);
          run(MakeOp<true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
            return Select(Eq(a, 255u), blend(s, d), PackedLerp(l, s, d, Mul16(a, p) >> 8));
          }));
        }
        return kDrawn;
      }
      if (b.coarse) {
        if (n == 0) return kDrawn;
        if (b.bright) {
          if (n == 16) {
            mode0Bright(true);
          } else {
            const CoarseBlender<L> blend(l, n);
            run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return blend(CoarseBright(cb, s), d); }));
          }
          return kDrawn;
        }
        if (n == 16) return kOpaque;
        if (n == 8) {
          run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return HalfSum(l, s, d); }));
        } else {
          const CoarseBlender<L> blend(l, n);
          run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return blend(s, d); }));
        }
        return kDrawn;
      }
      if (b.bright) {
        if (p == 255) mode0Bright(false);
        else run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return TableAlpha(l, p, q, bright(s), d); }));
        return kDrawn;
      }
      if (p == 255) return kOpaque;
      if constexpr (!L::kSixteen) {
        // At p = 128 both exact forms have the bits of a half blend with no
        // multiply: the lanes' (s + d) >> 1 of every byte, and the table's
        // T[128][s_c] + T[128][d_c], the sum of the halves.
        if (p == 128) {
          if (b.mmx) run(MakeOp<true, false>([](auto s, auto, auto d) RASTER_LAMBDA { return ByteAverage(s, d); }));
          else run(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return HalfSum(l, s, d); }));
          return kDrawn;
        }
      }
      if (b.mmx) {
        if constexpr (L::kSixteen)
          run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return LaneAlpha16(l, s, d, p); }));
        else
          run(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return LaneAlpha32(s, d, p); }));
      } else {
        run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return TableAlpha(l, p, q, s, d); }));
      }
      return kDrawn;
    }

    case 2:
    case 3: {
      const bool add = b.mode == 2;
      if (j.plane) {
        if (p == 0 || (b.coarse && !b.bright && n == 0)) return kDrawn;
        if (b.bright) {
          PackedPlane(j, l, add, [=](auto s, auto a) RASTER_LAMBDA { return Scale(l, bright(s), Mul16(a, p) >> 8); });
        } else if (!b.coarse) {
          PackedPlane(j, l, add, [=](auto s, auto a) RASTER_LAMBDA {
            return Scale(l, s, Select(Eq(a, 255u), Widen<decltype(a)>(p), Mul16(a, p) >> 8));
          });
        } else if (n == 16) {
          PackedPlane(j, l, add, [=](auto s, auto a) RASTER_LAMBDA { return Select(Eq(a, 255u), s, Scale(l, s, a)); });
        } else {
          const CoarseTerms terms = MakeCoarseTerms(l, n & 15, L::M(0));
          PackedPlane(j, l, add, [=](auto s, auto a) RASTER_LAMBDA {
            return Select(Eq(a, 255u), terms.Sum(s), Scale(l, s, Mul16(a, p) >> 8));
          });
        }
        return kDrawn;
      }
      if (b.coarse ? n == 0 : p == 0) return kDrawn;
      if (b.bright) {
        if (!b.coarse) {
          PackedWhole(j, l, add, [=](auto s) RASTER_LAMBDA { return Scale(l, bright(s), p); });
        } else {
          const CoarseTerms terms = MakeCoarseTerms(l, n, L::M(0));
          HalvingWhole(j, l, add, [=](auto s) RASTER_LAMBDA { return terms.Sum(CoarseBright(cb, s)); });
        }
        return kDrawn;
      }
      if (!b.coarse) {
        if (add && b.mmx) {
          if constexpr (L::kSixteen)
            run(MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return LaneAdd16(l, s, d, p); }));
          else
            run(MakeOp<true, false>([=](auto s, auto, auto d) RASTER_LAMBDA { return LaneAdd32(s, d, p); }));
        } else {
          PackedWhole(j, l, add, [=](auto s) RASTER_LAMBDA { return Scale(l, s, p); });
        }
        return kDrawn;
      }
      if (p == 255) {
        HalvingWhole(j, l, add, [](auto s) RASTER_LAMBDA { return s; });
      } else {
        const CoarseTerms terms = MakeCoarseTerms(l, n & 15, L::M(0));
        HalvingWhole(j, l, add, [=](auto s) RASTER_LAMBDA { return terms.Sum(s); });
      }
      return kDrawn;
    }

    case 7:
      if constexpr (L::kSixteen) run(MakeOp<true, false, true>([](auto s, auto, auto d) RASTER_LAMBDA { return s ^ d; }));
      return kDrawn;

    default:
      return kDrawn;
  }
}

// The case tree of any other 16-bit layout: plane and bright play no part.
Outcome PlainTreeGeneral(const Job& j, const Traits<Layout::kGeneral16> l) {
  using P = uint16_t;
  const BlendState& b = *j.bs;
  const uint32_t p = b.p, n = b.n;
  switch (b.mode) {
    case 0:
      return kOpaque;
    case 1:
      if (b.coarse ? n == 0 : p == 0) return kDrawn;
      if (b.coarse ? n == 16 : p == 255) return kOpaque;
      if (b.mmx && !b.coarse)
        Run<P>(j, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return LaneAlpha16(l, s, d, p); }));
      else
        Run<P>(j, MakeOp<true, false, true>(
                      [=](auto s, auto, auto d) RASTER_LAMBDA { return TableAlpha(l, p, 255 - p, s, d); }));
      return kDrawn;
    case 2:
    case 3: {
      if (b.coarse ? n == 0 : p == 0) return kDrawn;
      const bool add = b.mode == 2;
      if (add && b.mmx && !b.coarse)
        Run<P>(j, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return LaneAdd16(l, s, d, p); }));
      else
        PackedWhole(j, l, add, [=](auto s) RASTER_LAMBDA { return Scale(l, s, p); });
      return kDrawn;
    }
    case 7:
      Run<P>(j, MakeOp<true, false, true>([](auto s, auto, auto d) RASTER_LAMBDA { return s ^ d; }));
      return kDrawn;
    default:
      return kDrawn;
  }
}

// The copy without per-pixel work: BltFast, or GDI where the screen-mode
// set-up measured it faster for a system-memory destination reading a piece
// in video memory.
void CopyPiece(plat::DdSurface* dest, bool destInVideo, const BmpData& piece, const RECT& rect, int px, int py,
               int W, int H, int transFlag) {
  RECT src{piece.SrcX + rect.left, piece.SrcY + rect.top, piece.SrcX + rect.right, piece.SrcY + rect.bottom};
  plat::DdSurface* const from = raster::HeldSource(dest, piece.Surface, src);
  const uint32_t keyFlag = transFlag ? plat::kBltFastSrcColorKey : plat::kBltFastNoColorKey;
  if (destInVideo || !piece.InVideoMemory || SurfaceTransferMethod != 1) {
    plat::BltFastDd(dest, px, py, from, &src, keyFlag);
    return;
  }
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  if (transFlag && (W < sw || H < sh)) {
    plat::BltFastDd(dest, px, py, from, &src, keyFlag);
    return;
  }
  // A keyed copy through GDI goes by way of work surface 1, whose own key is black.
  plat::DdSurface* to = transFlag ? DDrawData.Work1 : dest;
  const int tx = transFlag ? 0 : px, ty = transFlag ? 0 : py;
  plat::Dc* d = plat::GetSurfaceDc(to);
  plat::Dc* s = plat::GetSurfaceDc(from);
  if (d && s) plat::BitBltDc(d, tx, ty, W, H, s, src.left, src.top);
  plat::GdiFlushDc();
  if (s) plat::ReleaseSurfaceDc(from, s);
  if (d) plat::ReleaseSurfaceDc(to, d);
  if (transFlag) {
    const RECT all{0, 0, W, H};
    plat::BltFastDd(dest, px, py, DDrawData.Work1, &all, plat::kBltFastSrcColorKey);
  }
}

int ClampInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace
}  // namespace blit

int G_DDraw_DrawGraph(int x, int y, int bmpIndex, int transFlag) {
  using namespace blit;
  using namespace raster;
  GraphDrawState& s = DrawState();
  bool destInVideo = false;
  plat::DdSurface* dest = nullptr;
  if (!BeginSoftwareDraw(s, &dest, &destInVideo)) return -1;
  const BmpData& piece = *BmpDataTable.Data[bmpIndex];

  RECT rect{x, y, ClampInt(int64_t(x) + piece.Width), ClampInt(int64_t(y) + piece.Height)};
  ClipRect(&rect, &s.DrawArea);
  if (rect.bottom <= rect.top || rect.right <= rect.left) return 0;
  rect.left -= x;
  rect.right -= x;
  rect.top -= y;
  rect.bottom -= y;
  if (rect.left > 0) x += rect.left;
  if (rect.top > 0) y += rect.top;
  const int W = rect.right - rect.left, H = rect.bottom - rect.top;
  const int px = s.ScreenArea.left + x, py = s.ScreenArea.top + y;

  const int depth = GetScreenColorDepth();
  const bool plane = piece.HasAlpha != 0;
  if (depth == 8 || (s.BlendMode == 0 && s.Bright == 0xFFFFFFFFu && !plane)) {
    CopyPiece(dest, destInVideo, piece, rect, px, py, W, H, transFlag);
    return 0;
  }
  const BlendState bs = ReadBlendState(s);

  // Work copies: blending reads the destination from system memory, and a
  // piece in video memory is read from a copy. A destination larger than
  // the work surface is read in place. Every surface here lies in memory,
  // so where the same pixels come out the copies are spared: the
  // destination's (which a program can lock as -3) is made row band by row
  // band inside the pixel loop, and the source block, which nothing but a
  // draw reads, is read where it lies.
  DrawFrame frame;
  frame.dest = dest;
  const RECT destRect{px, py, px + W, py + H};
  bool saveInLoop = false;
  if (((destInVideo && bs.mode != 0) || plane) && FitsWorkSurface(W, H)) {
    saveInLoop = CopiesWhole(DDrawData.Work1, 0, 0, dest, destRect);
    if (saveInLoop) frame.work = DDrawData.Work1;
    else ReadDestFromWork(&frame, destRect, 0, 0);
  }
  const int sx = piece.SrcX + rect.left, sy = piece.SrcY + rect.top;
  const RECT block{sx, sy, sx + W, sy + H};
  const bool srcCopy =
      PlaceSource(&frame, piece.Surface, block, piece.InVideoMemory && !SourceReadableInPlace(piece.Surface, block, dest));
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawGraph ",
      "転送元１サーフェスのロックに失敗しました in G_DDraw_DrawGraph ",
      "転送元２サーフェスのロックに失敗しました in G_DDraw_DrawGraph ",
  };
  LockFrame(&frame, plat::kLockReadOnly, kTexts);

  Outcome outcome = kDrawn;
  if (depth == 16 || depth == 32) {
    const int bytes = depth / 8;
    SourceRows rows{};
    rows.dst = PixelAt(frame.destBits, frame.destPitch, bytes, px, py);
    rows.dstPitch = frame.destPitch;
    rows.read = frame.work && !saveInLoop ? frame.workBits : rows.dst;
    rows.readPitch = frame.work && !saveInLoop ? frame.workPitch : frame.destPitch;
    if (saveInLoop) {
      rows.save = frame.workBits;
      rows.savePitch = frame.workPitch;
    }
    rows.src = srcCopy ? frame.sourceBits : PixelAt(frame.sourceBits, frame.sourcePitch, bytes, sx, sy);
    rows.srcPitch = frame.sourcePitch;
    rows.plane = plane ? piece.AlphaBuffer + int64_t(sy) * piece.AlphaPitch + sx : nullptr;
    rows.planePitch = piece.AlphaPitch;
    rows.width = W;
    rows.height = H;
    Job job{&rows, &bs, plane, transFlag != 0, ScreenKeyOf(piece)};
    if (depth == 16) job.key &= 0xFFFF;
    if (depth == 32 || uint32_t(bs.mode) <= 7) {
      WithScreenLayout(depth, ScreenColorInfo.RedWidth, [&](auto l) RASTER_LAMBDA {
        if constexpr (decltype(l)::kGeneral) outcome = PlainTreeGeneral(job, l);
        else outcome = PlainTree(job, l);
      });
    }
    saveInLoop = saveInLoop && !job.ran;
  }
  // No loop made the destination's work copy: it is made whole.
  if (saveInLoop)
    CopyRows(frame.workBits, frame.workPitch, PixelAt(frame.destBits, frame.destPitch, depth / 8, px, py),
             frame.destPitch, size_t(W) * (depth / 8), H);
  UnlockFrame(frame);
  if (outcome == kOpaque) CopyPiece(dest, destInVideo, piece, rect, px, py, W, H, transFlag);
  return 0;
}
