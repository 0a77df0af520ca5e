// The plain (unscaled) blit of one DirectDraw piece: copied by BltFast or
// GDI when nothing is computed per pixel, else drawn in software with the
// blend mode, brightness, alpha plane and colour key.
#include <algorithm>
#include <climits>
#include <cstring>

#include "graphics/ddraw_drawing.h"
#include "platform/gdi.h"
#include "raster/blit/blit_frame.h"
#include "raster/pixel_access.h"

namespace blit {
namespace {

using raster::Load;
using raster::Store;

// One pixel at a time over the visible part. src makes a pixel's source
// terms (false: the pixel is left alone), comb combines them with d.
template <class P, bool Keyed, bool Plane, class S, class C>
void PlainLoop(const BlitRows& r, uint32_t key, S src, C comb) {
  for (int y = 0; y < r.height; ++y) {
    uint8_t* dst = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* rd = r.read + int64_t(y) * r.readPitch;
    const uint8_t* sp = r.src + int64_t(y) * r.srcPitch;
    const uint8_t* pl = Plane ? r.plane + int64_t(y) * r.planePitch : nullptr;
    for (int x = 0; x < r.width; ++x) {
      const uint32_t s = Load<P>(sp + x * sizeof(P));
      if constexpr (Keyed) {
        if (s == key) continue;
      }
      Terms t;
      if (!src(s, Plane ? uint32_t(pl[x]) : 255u, &t)) continue;
      Store<P>(dst + x * sizeof(P), comb(t, Load<P>(rd + x * sizeof(P))));
    }
  }
}

// Two 16-bit pixels per 32-bit word: a leading single pixel when the first
// destination address is not a multiple of 4 (decided once), then pairs,
// then a trailing single pixel. one and two map (s, d) to the written value.
template <class F1, class F2>
void PairLoop(const BlitRows& r, F1 one, F2 two) {
  const int lead = (reinterpret_cast<uintptr_t>(r.dst) & 3) ? 1 : 0;
  for (int y = 0; y < r.height; ++y) {
    uint8_t* dst = r.dst + int64_t(y) * r.dstPitch;
    const uint8_t* rd = r.read + int64_t(y) * r.readPitch;
    const uint8_t* sp = r.src + int64_t(y) * r.srcPitch;
    int x = 0;
    if (lead && r.width > 0) {
      Store<uint16_t>(dst, one(Load<uint16_t>(sp), Load<uint16_t>(rd)));
      x = 1;
    }
    for (; x + 1 < r.width; x += 2)
      Store<uint32_t>(dst + 2 * x, two(Load<uint32_t>(sp + 2 * x), Load<uint32_t>(rd + 2 * x)));
    if (x < r.width) Store<uint16_t>(dst + 2 * x, one(Load<uint16_t>(sp + 2 * x), Load<uint16_t>(rd + 2 * x)));
  }
}

struct Job {
  const BlitRows* rows;
  const BlendSettings* bs;
  bool plane;
  bool keyed;
  uint32_t key;
  const LayoutInfo* info;
};

template <class P, class S, class C>
void Run(const Job& j, bool plane, S src, C comb) {
  if (plane) {
    if (j.keyed) PlainLoop<P, true, true>(*j.rows, j.key, src, comb);
    else PlainLoop<P, false, true>(*j.rows, j.key, src, comb);
  } else {
    if (j.keyed) PlainLoop<P, true, false>(*j.rows, j.key, src, comb);
    else PlainLoop<P, false, false>(*j.rows, j.key, src, comb);
  }
}

// A loop whose pixel depends on s and d alone, written once over the
// layout: f(layout, coarse-bright masks, s, d). Unkeyed 16-bit draws go two
// pixels at a time.
template <class L, class F>
void RunWhole(const Job& j, const L& l, const CoarseBrightMasks& cb, F f) {
  if constexpr (L::kSixteen) {
    if (!j.keyed) {
      CoarseBrightMasks cb2;
      for (int k = 0; k < 5; ++k) cb2.mask[k] = PairLay<L>::D(cb.mask[k]);
      PairLay<L> pl;
      PairLoop(*j.rows, [&](uint32_t s, uint32_t d) { return f(l, cb, s, d); },
               [&](uint32_t s, uint32_t d) { return f(pl, cb2, s, d); });
      return;
    }
  }
  Run<typename L::Pixel>(j, false, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                         [&](const Terms& t, uint32_t d) { return f(l, cb, t.x, d); });
}

enum Outcome { kDrawn, kOpaque };

// The case tree of the 5-6-5, 5-5-5 and 32-bit layouts.
template <Layout K>
Outcome PlainTree(const Job& j) {
  using L = Lay<K>;
  using P = typename L::Pixel;
  const L l(j.info);
  const BlendSettings& b = *j.bs;
  const bool is32 = !L::kSixteen;
  const uint32_t p = b.p, n = b.n;
  const uint32_t q = is32 ? 256 - p : 255 - p;
  int32_t rowP[256], rowQ[256];
  std::memcpy(rowP, TableRow(p), sizeof rowP);
  if (q < 256) std::memcpy(rowQ, TableRow(q), sizeof rowQ);
  const TableBrightRows br{{TableRow(b.factor[0]), TableRow(b.factor[1]), TableRow(b.factor[2])}};
  const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
  const uint32_t m1 = l.M(1);
  auto half = [m1](uint32_t s, uint32_t d) { return ((s >> 1) & m1) + ((d >> 1) & m1); };

  // Mode 0 with the plane, with or without bright.
  auto mode0Plane = [&]() {
    if (b.bright) {
      Run<P>(j, true,
             [&](uint32_t s, uint32_t a, Terms* t) {
               if (a == 0) return false;
               *t = Terms{TableBright(l, br, s), a, a == 255};
               return true;
             },
             [&](const Terms& t, uint32_t d) { return t.form ? t.x : ExactLerp(l, t.x, d, t.k); });
    } else {
      Run<P>(j, true,
             [&](uint32_t s, uint32_t a, Terms* t) {
               if (a == 0) return false;
               *t = Terms{s, a, a == 255};
               return true;
             },
             [&](const Terms& t, uint32_t d) { return t.form ? t.x : PackedLerp(l, t.x, d, t.k); });
    }
  };
  // Mode 0 with bright alone.
  auto mode0Bright = [&](bool coarse) {
    if (coarse)
      RunWhole(j, l, cb, [](const auto&, const CoarseBrightMasks& m, uint32_t s, uint32_t) { return CoarseBright(m, s); });
    else
      Run<P>(j, false, [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{TableBright(l, br, s), 0, 0}, true; },
             [](const Terms& t, uint32_t) { return t.x; });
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
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{TableBright(l, br, s), (a * p) >> 8, 0};
                   return true;
                 },
                 [&](const Terms& t, uint32_t d) {
                   uint32_t out = 0;
                   for (int c = 0; c < 3; ++c)
                     out |= l.Put((l.Get(t.x, c) * t.k + l.Get(d, c) * (255 - t.k)) >> 8, c);
                   return out;
                 });
        } else if (!b.coarse) {
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{s, (a * p) >> 8, a == 255};
                   return true;
                 },
                 [&](const Terms& t, uint32_t d) {
                   return t.form ? TableAlpha(l, rowP, rowQ, t.x, d) : PackedLerp(l, t.x, d, t.k);
                 });
        } else if (n == 0) {
        } else if (n == 16) {
          mode0Plane();
        } else {
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{s, n == 8 ? a >> 1 : (a * p) >> 8, a == 255};
                   return true;
                 },
                 [&](const Terms& t, uint32_t d) {
                   if (!t.form) return PackedLerp(l, t.x, d, t.k);
                   return n == 8 ? half(t.x, d) : CoarseBlend(l, t.x, d, n);
                 });
        }
        return kDrawn;
      }
      if (b.coarse) {
        if (n == 0) return kDrawn;
        if (b.bright) {
          if (n == 16) {
            mode0Bright(true);
          } else {
            RunWhole(j, l, cb, [n](const auto& lay, const CoarseBrightMasks& m, uint32_t s, uint32_t d) {
              return CoarseBlend(lay, CoarseBright(m, s), d, n);
            });
          }
          return kDrawn;
        }
        if (n == 16) return kOpaque;
        // n = 8 is the half blend; CoarseBlend gives the same pixels there.
        if (n == 8)
          RunWhole(j, l, cb, [](const auto& lay, const CoarseBrightMasks&, uint32_t s, uint32_t d) {
            return ((s >> 1) & lay.M(1)) + ((d >> 1) & lay.M(1));
          });
        else
          RunWhole(j, l, cb, [n](const auto& lay, const CoarseBrightMasks&, uint32_t s, uint32_t d) {
            return CoarseBlend(lay, s, d, n);
          });
        return kDrawn;
      }
      if (b.bright) {
        if (p == 255) {
          mode0Bright(false);
        } else {
          Run<P>(j, false,
                 [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{TableBright(l, br, s), 0, 0}, true; },
                 [&](const Terms& t, uint32_t d) { return TableAlpha(l, rowP, rowQ, t.x, d); });
        }
        return kDrawn;
      }
      if (p == 255) return kOpaque;
      if (b.mmx) {
        if constexpr (L::kSixteen)
          Run<P>(j, false, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                 [&](const Terms& t, uint32_t d) { return LaneAlpha16(l, t.x, d, p); });
        else
          Run<P>(j, false, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                 [&](const Terms& t, uint32_t d) { return LaneAlpha32(t.x, d, p); });
      } else {
        Run<P>(j, false, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
               [&](const Terms& t, uint32_t d) { return TableAlpha(l, rowP, rowQ, t.x, d); });
      }
      return kDrawn;
    }

    case 2:
    case 3: {
      const bool add = b.mode == 2;
      auto packed = [&](const Terms& t, uint32_t d) {
        return add ? PackedAdd(d, t.x, l.A(), l.G(), l.L(), l.Fill()) : PackedSub(d, t.x, l.A(), l.G(), l.Fill());
      };
      if (j.plane) {
        if (p == 0 || (b.coarse && !b.bright && n == 0)) return kDrawn;
        if (b.bright) {
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{MulScale(l, TableBright(l, br, s), (a * p) >> 8), 0, 0};
                   return true;
                 },
                 packed);
        } else if (!b.coarse) {
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{a == 255 ? TableScale(l, rowP, s) : MulScale(l, s, (a * p) >> 8), 0, 0};
                   return true;
                 },
                 packed);
        } else if (n == 16) {
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{a == 255 ? s : MulScale(l, s, a), 0, 0};
                   return true;
                 },
                 packed);
        } else {
          Run<P>(j, true,
                 [&](uint32_t s, uint32_t a, Terms* t) {
                   if (a == 0) return false;
                   *t = Terms{a == 255 ? CoarseSum(l, s, n & 15) : MulScale(l, s, (a * p) >> 8), 0, 0};
                   return true;
                 },
                 packed);
        }
        return kDrawn;
      }
      if (b.coarse ? n == 0 : p == 0) return kDrawn;
      if (b.bright) {
        if (!b.coarse)
          Run<P>(j, false,
                 [&](uint32_t s, uint32_t, Terms* t) {
                   return *t = Terms{TableScale(l, rowP, TableBright(l, br, s)), 0, 0}, true;
                 },
                 packed);
        else
          RunWhole(j, l, cb, [n, add](const auto& lay, const CoarseBrightMasks& m, uint32_t s, uint32_t d) {
            const uint32_t x = CoarseSum(lay, CoarseBright(m, s), n);
            return add ? HalvingAdd(lay, d, x) : HalvingSub(lay, d, x);
          });
        return kDrawn;
      }
      if (!b.coarse) {
        if (add && b.mmx) {
          if constexpr (L::kSixteen)
            Run<P>(j, false, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                   [&](const Terms& t, uint32_t d) { return LaneAdd16(l, t.x, d, p); });
          else
            Run<P>(j, false, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                   [&](const Terms& t, uint32_t d) { return LaneAdd32(t.x, d, p); });
        } else {
          Run<P>(j, false,
                 [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{TableScale(l, rowP, s), 0, 0}, true; },
                 packed);
        }
        return kDrawn;
      }
      RunWhole(j, l, cb, [p, n, add](const auto& lay, const CoarseBrightMasks&, uint32_t s, uint32_t d) {
        const uint32_t x = p == 255 ? s : CoarseSum(lay, s, n & 15);
        return add ? HalvingAdd(lay, d, x) : HalvingSub(lay, d, x);
      });
      return kDrawn;
    }

    case 7:
      if constexpr (L::kSixteen)
        RunWhole(j, l, cb, [](const auto&, const CoarseBrightMasks&, uint32_t s, uint32_t d) { return s ^ d; });
      return kDrawn;

    default:
      return kDrawn;
  }
}

// The case tree of any other 16-bit layout: plane and bright play no part.
Outcome PlainTreeGeneral(const Job& j) {
  using L = Lay<Layout::kGeneral>;
  const L l(j.info);
  const BlendSettings& b = *j.bs;
  const uint32_t p = b.p, n = b.n;
  int32_t rowP[256], rowQ[256];
  std::memcpy(rowP, TableRow(p), sizeof rowP);
  std::memcpy(rowQ, TableRow(255 - p), sizeof rowQ);
  auto plain = [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; };
  switch (b.mode) {
    case 0:
      return kOpaque;
    case 1:
      if (b.coarse ? n == 0 : p == 0) return kDrawn;
      if (b.coarse ? n == 16 : p == 255) return kOpaque;
      if (b.mmx && !b.coarse)
        Run<uint16_t>(j, false, plain, [&](const Terms& t, uint32_t d) { return LaneAlpha16(l, t.x, d, p); });
      else
        Run<uint16_t>(j, false, plain, [&](const Terms& t, uint32_t d) { return TableAlpha(l, rowP, rowQ, t.x, d); });
      return kDrawn;
    case 2:
    case 3: {
      if (b.coarse ? n == 0 : p == 0) return kDrawn;
      const bool add = b.mode == 2;
      if (add && b.mmx && !b.coarse) {
        Run<uint16_t>(j, false, plain, [&](const Terms& t, uint32_t d) { return LaneAdd16(l, t.x, d, p); });
      } else {
        Run<uint16_t>(j, false,
                      [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{TableScale(l, rowP, s), 0, 0}, true; },
                      [&](const Terms& t, uint32_t d) {
                        return add ? PackedAdd(d, t.x, l.A(), l.G(), l.L(), l.Fill())
                                   : PackedSub(d, t.x, l.A(), l.G(), l.Fill());
                      });
      }
      return kDrawn;
    }
    case 7:
      Run<uint16_t>(j, false, plain, [](const Terms& t, uint32_t d) { return t.x ^ d; });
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
  const uint32_t keyFlag = transFlag ? plat::kBltFastSrcColorKey : plat::kBltFastNoColorKey;
  if (destInVideo || !piece.InVideoMemory || SurfaceTransferMethod != 1) {
    plat::BltFastDd(dest, px, py, piece.Surface, &src, keyFlag);
    return;
  }
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  if (transFlag && (W < sw || H < sh)) {
    plat::BltFastDd(dest, px, py, piece.Surface, &src, keyFlag);
    return;
  }
  // A keyed copy through GDI goes by way of work surface 1, whose own key is black.
  plat::DdSurface* to = transFlag ? DDrawData.Work1 : dest;
  const int tx = transFlag ? 0 : px, ty = transFlag ? 0 : py;
  plat::Dc* d = plat::GetSurfaceDc(to);
  plat::Dc* s = plat::GetSurfaceDc(piece.Surface);
  if (d && s) plat::BitBltDc(d, tx, ty, W, H, s, src.left, src.top);
  plat::GdiFlushDc();
  if (s) plat::ReleaseSurfaceDc(piece.Surface, s);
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
  if (DDrawData.D3DTarget) return -1;
  GraphDrawState& s = DrawState();
  bool destInVideo = false;
  plat::DdSurface* dest = ChooseDestination(s, &destInVideo);
  if (!DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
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
  const BlendSettings bs = ReadBlendSettings(s);
  const bool plane = piece.HasAlpha != 0;
  if (depth == 8 || (bs.mode == 0 && !bs.bright && !plane)) {
    CopyPiece(dest, destInVideo, piece, rect, px, py, W, H, transFlag);
    return 0;
  }

  // Work copies: blending reads the destination from system memory, and a
  // piece in video memory is read from a copy. A destination larger than
  // the work surface is read in place.
  BlitLocks locks;
  locks.dest = dest;
  if (((destInVideo && bs.mode != 0) || plane) && FitsWorkSurface(W, H)) {
    const RECT r{px, py, px + W, py + H};
    TransferSurfaceRect(DDrawData.Work1, dest, 0, 0, &r);
    locks.work = DDrawData.Work1;
  }
  const bool srcCopy = piece.InVideoMemory && FitsWorkSurface(W, H);
  const int sx = piece.SrcX + rect.left, sy = piece.SrcY + rect.top;
  if (srcCopy) {
    const RECT r{sx, sy, sx + W, sy + H};
    TransferSurfaceRect(DDrawData.Work2, piece.Surface, 0, 0, &r);
    locks.source = DDrawData.Work2;
  } else {
    locks.source = piece.Surface;
  }
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawGraph ",
      "転送元１サーフェスのロックに失敗しました in G_DDraw_DrawGraph ",
      "転送元２サーフェスのロックに失敗しました in G_DDraw_DrawGraph ",
  };
  LockForBlit(&locks, plat::kLockReadOnly, kTexts);

  Outcome outcome = kDrawn;
  if (depth == 16 || depth == 32) {
    const int bytes = depth / 8;
    BlitRows rows{};
    rows.dst = locks.destBits + int64_t(py) * locks.destPitch + int64_t(px) * bytes;
    rows.dstPitch = locks.destPitch;
    rows.read = locks.work ? locks.workBits : rows.dst;
    rows.readPitch = locks.work ? locks.workPitch : locks.destPitch;
    rows.src = srcCopy ? locks.sourceBits : locks.sourceBits + int64_t(sy) * locks.sourcePitch + int64_t(sx) * bytes;
    rows.srcPitch = locks.sourcePitch;
    rows.plane = plane ? piece.AlphaBuffer + int64_t(sy) * piece.AlphaPitch + sx : nullptr;
    rows.planePitch = piece.AlphaPitch;
    rows.width = W;
    rows.height = H;
    LayoutInfo info{};
    Job job{&rows, &bs, plane, transFlag != 0, ScreenKeyOf(piece), &info};
    if (depth == 32) {
      outcome = PlainTree<Layout::k32>(job);
    } else if (uint32_t(bs.mode) <= 7) {
      job.key &= 0xFFFF;
      switch (Layout16Of(ScreenColorInfo)) {
        case Layout::k565: outcome = PlainTree<Layout::k565>(job); break;
        case Layout::k555: outcome = PlainTree<Layout::k555>(job); break;
        default:
          MakeLayoutInfo(&info, ScreenColorInfo.RedWidth);
          outcome = PlainTreeGeneral(job);
          break;
      }
    }
  }
  UnlockForBlit(locks);
  if (outcome == kOpaque) CopyPiece(dest, destInVideo, piece, rect, px, py, W, H, transFlag);
  return 0;
}
