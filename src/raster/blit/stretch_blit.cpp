// The stretched blit: the first piece of a graphic drawn into a rectangle,
// scaled by a forward 16.16 stepping over the source texels and mirrored on
// each axis whose corners come reversed, with the blend mode, brightness,
// alpha plane and colour key applied in software. Each texel's source terms
// are computed once and reused for every pixel of its footprint.
#include <cstring>
#include <utility>

#include "graphics/ddraw_drawing.h"
#include "raster/blit/blit_frame.h"
#include "raster/pixel_access.h"

namespace blit {
namespace {

using raster::Load;
using raster::Store;

// Pointers at texel (u_first, v_first) and the stepping of one draw. The
// steps are kept in 64 bits so that any rectangle size steps correctly.
struct StretchRows {
  uint8_t* dst;
  int dstPitch;
  const uint8_t* read;
  int readPitch;
  const uint8_t* src;  // texel (u_first, v_first)
  int srcPitch;
  const uint8_t* plane;  // its plane byte; null without a plane
  int planePitch;
  int xdir, ydir;
  int cw, ch;
  int64_t fx, fy, xstep, ystep;
};

template <class P, bool Keyed, bool Plane, class S, class C>
void StretchLoop(const StretchRows& r, uint32_t key, S src, C comb) {
  constexpr int kSize = sizeof(P);
  int64_t rowOffset = 0, planeRowOffset = 0;  // of the current texel row
  int64_t yacc = r.fy;
  for (int row = 0; row < r.ch; ++row) {
    uint8_t* dst = r.dst + int64_t(row) * r.dstPitch;
    const uint8_t* rd = r.read + int64_t(row) * r.readPitch;
    int64_t u = 0;  // texel column relative to u_first, in steps of xdir
    int64_t acc = r.fx;
    int x = 0;
    for (;;) {
      const uint32_t s = Load<P>(r.src + rowOffset + u * kSize);
      bool draw = true;
      if constexpr (Keyed) draw = s != key;
      Terms t{};
      if (draw) draw = src(s, Plane ? uint32_t(r.plane[planeRowOffset + u]) : 255u, &t);
      do {
        if (draw) Store<P>(dst + x * kSize, comb(t, Load<P>(rd + x * kSize)));
        ++x;
        acc -= 65536;
      } while (x < r.cw && acc > 0);
      if (x >= r.cw) break;
      do {
        acc += r.xstep;
        u += r.xdir;
      } while (acc <= 0);
    }
    yacc -= 65536;
    if (row + 1 == r.ch) break;
    while (yacc <= 0) {
      yacc += r.ystep;
      rowOffset += int64_t(r.ydir) * r.srcPitch;
      planeRowOffset += int64_t(r.ydir) * r.planePitch;
    }
  }
}

struct Job {
  const StretchRows* rows;
  const BlendSettings* bs;
  bool plane;
  int transFlag;
  uint32_t key;
  const LayoutInfo* info;
};

template <class P, class S, class C>
void Run(const Job& j, bool plane, bool keyed, S src, C comb) {
  if (plane) {
    if (keyed) StretchLoop<P, true, true>(*j.rows, j.key, src, comb);
    else StretchLoop<P, false, true>(*j.rows, j.key, src, comb);
  } else {
    if (keyed) StretchLoop<P, true, false>(*j.rows, j.key, src, comb);
    else StretchLoop<P, false, false>(*j.rows, j.key, src, comb);
  }
}

// The case tree at 16 and 32 bits. Without a plane, a general 16-bit layout
// draws as if bright were off and has no coarse forms (table forms instead).
template <Layout K>
void StretchTree(const Job& j) {
  using L = Lay<K>;
  using P = typename L::Pixel;
  constexpr bool kGeneral = K == Layout::kGeneral;
  const L l(j.info);
  const BlendSettings& b = *j.bs;
  const uint32_t p = b.p, n = b.n;
  const bool keyed = j.transFlag != 0;
  const bool bright = b.bright && (j.plane || !kGeneral);
  int32_t rowP[256], rowQ[256];
  std::memcpy(rowP, TableRow(p), sizeof rowP);
  std::memcpy(rowQ, TableRow(255 - p), sizeof rowQ);
  const TableBrightRows br{{TableRow(b.factor[0]), TableRow(b.factor[1]), TableRow(b.factor[2])}};
  // s' of the table forms.
  auto sb = [&](uint32_t s) { return bright ? TableBright(l, br, s) : s; };
  auto plainCopy = [&]() {
    Run<P>(j, false, (j.transFlag & 1) != 0, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
           [](const Terms& t, uint32_t) { return t.x; });
  };
  auto mode0NoPlane = [&](bool coarse) {
    if (!bright) return plainCopy();
    if constexpr (!kGeneral) {
      if (coarse) {
        const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
        return Run<P>(j, false, keyed,
                      [cb](uint32_t s, uint32_t, Terms* t) { return *t = Terms{CoarseBright(cb, s), 0, 0}, true; },
                      [](const Terms& t, uint32_t) { return t.x; });
      }
    }
    Run<P>(j, false, keyed, [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{TableBright(l, br, s), 0, 0}, true; },
           [](const Terms& t, uint32_t) { return t.x; });
  };
  auto mode0Plane = [&]() {
    Run<P>(j, true, keyed,
           [&](uint32_t s, uint32_t a, Terms* t) {
             if (a == 0) return false;
             *t = Terms{sb(s), a, a == 255};
             return true;
           },
           [&](const Terms& t, uint32_t d) { return t.form ? t.x : ExactLerp(l, t.x, d, t.k); });
  };

  switch (b.mode) {
    case 0:
      if (j.plane) mode0Plane();
      else mode0NoPlane(b.coarse);
      return;

    case 1:
      if (j.plane) {
        if (p == 0) return;
        if (p == 255) return mode0Plane();
        Run<P>(j, true, keyed,
               [&](uint32_t s, uint32_t a, Terms* t) {
                 if (a == 0) return false;
                 *t = Terms{sb(s), (a * p) >> 8, a == 255};
                 return true;
               },
               [&](const Terms& t, uint32_t d) {
                 return t.form ? TableAlpha(l, rowP, rowQ, t.x, d) : ExactLerp(l, t.x, d, t.k);
               });
        return;
      }
      if (b.coarse) {
        if (n == 0) return;
        if (n == 16) return mode0NoPlane(true);
        if constexpr (!kGeneral) {
          if (bright) {
            const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
            return Run<P>(j, false, keyed,
                          [cb](uint32_t s, uint32_t, Terms* t) { return *t = Terms{CoarseBright(cb, s), 0, 0}, true; },
                          [&](const Terms& t, uint32_t d) { return CoarseBlend(l, t.x, d, n); });
          }
          if (n == 8) {
            const uint32_t m1 = l.M(1);
            return Run<P>(j, false, keyed, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                          [m1](const Terms& t, uint32_t d) { return (t.x & d) + (((t.x ^ d) >> 1) & m1); });
          }
          return Run<P>(j, false, keyed, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                        [&](const Terms& t, uint32_t d) { return CoarseBlend(l, t.x, d, n); });
        }
      } else {
        if (p == 0) return;
        if (p == 255) return mode0NoPlane(false);
      }
      Run<P>(j, false, keyed, [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{sb(s), 0, 0}, true; },
             [&](const Terms& t, uint32_t d) { return TableAlpha(l, rowP, rowQ, t.x, d); });
      return;

    case 2:
    case 3: {
      const bool add = b.mode == 2;
      auto packed = [&](const Terms& t, uint32_t d) {
        return add ? PackedAdd(d, t.x, l.A(), l.G(), l.L(), l.Fill()) : PackedSub(d, t.x, l.A(), l.G(), l.Fill());
      };
      if (j.plane) {
        if (p == 0) return;
        Run<P>(j, true, keyed,
               [&](uint32_t s, uint32_t a, Terms* t) {
                 if (a == 0) return false;
                 const uint32_t x = TableScale(l, rowP, sb(s));
                 *t = Terms{a == 255 ? x : MulScale(l, x, a), 0, 0};
                 return true;
               },
               packed);
        return;
      }
      if (b.coarse ? n == 0 : p == 0) return;
      if constexpr (!kGeneral) {
        if (b.coarse) {
          if (bright) {
            const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
            return Run<P>(j, false, keyed,
                          [&, cb](uint32_t s, uint32_t, Terms* t) {
                            return *t = Terms{CoarseSum(l, CoarseBright(cb, s), n), 0, 0}, true;
                          },
                          packed);
          }
          return Run<P>(j, false, keyed,
                        [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{n == 16 ? s : CoarseSum(l, s, n), 0, 0}, true; },
                        packed);
        }
      }
      Run<P>(j, false, keyed,
             [&](uint32_t s, uint32_t, Terms* t) { return *t = Terms{TableScale(l, rowP, sb(s)), 0, 0}, true; }, packed);
      return;
    }

    default:
      return;
  }
}

}  // namespace
}  // namespace blit

int G_DDraw_DrawExtendGraph(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag) {
  using namespace blit;
  if (DDrawData.D3DTarget) return -1;
  GraphDrawState& s = DrawState();
  bool destInVideo = false;
  plat::DdSurface* dest = ChooseDestination(s, &destInVideo);
  if (!DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();

  // Corners in order; a reversed axis is drawn mirrored.
  int xdir = 1, ydir = 1;
  if (x1 > x2) {
    std::swap(x1, x2);
    xdir = -1;
  }
  if (y1 > y2) {
    std::swap(y1, y2);
    ydir = -1;
  }
  const int64_t dw = int64_t(x2) - x1, dh = int64_t(y2) - y1;
  const int64_t gw = graph->Width, gh = graph->Height;
  if (dw == 0 || dh == 0 || gw == 0 || gh == 0) return -1;
  if (dw == gw && dh == gh && xdir == 1 && ydir == 1) return G_DDraw_DrawGraphData(x1, y1, graph, transFlag);
  const int64_t xstep = (dw << 16) / gw, ystep = (dh << 16) / gh;
  int64_t fx = xstep, fy = ystep;

  RECT rect{x1, y1, x2, y2};
  ClipRect(&rect, &s.DrawArea);
  const int cw = rect.right - rect.left, ch = rect.bottom - rect.top;
  if (cw <= 0 || ch <= 0) return -1;

  // A clipped edge passes over the texels whose footprints lie wholly
  // outside; the first visible one keeps the rest of its footprint.
  int64_t skipX = 0, skipY = 0;
  if (x1 < rect.left) {
    const int64_t q = (int64_t(rect.left) - x1) << 16;
    skipX = q / xstep;
    fx = xstep - q % xstep;
    x1 = rect.left;
  }
  if (y1 < rect.top) {
    const int64_t q = (int64_t(rect.top) - y1) << 16;
    skipY = q / ystep;
    fy = ystep - q % ystep;
    y1 = rect.top;
  }
  const int64_t uFirst = xdir == 1 ? skipX : gw - 1 - skipX;
  const int64_t vFirst = ydir == 1 ? skipY : gh - 1 - skipY;

  const BmpData& piece = *BmpDataTable.Data[graph->Piece[0]];
  const int depth = GetScreenColorDepth();
  const BlendSettings bs = ReadBlendSettings(s);
  const bool plane = (piece.HasAlpha & 0xFF) != 0;
  const int px = s.ScreenArea.left + x1, py = s.ScreenArea.top + y1;

  BlitLocks locks;
  locks.dest = dest;
  if (bs.mode != 0 && depth != 8 && (destInVideo || plane) && FitsWorkSurface(cw, ch)) {
    const RECT r{px, py, px + cw, py + ch};
    TransferSurfaceRect(DDrawData.Work1, dest, 0, 0, &r);
    locks.work = DDrawData.Work1;
  }
  // The texels the stepping visits: the last pixel of a row (or column)
  // shows texel number (last - f) / step + 1 counted from the first.
  auto visited = [](int64_t pixels, int64_t first, int64_t step) {
    const int64_t last = (pixels - 1) << 16;
    return last >= first ? (last - first) / step + 2 : int64_t(1);
  };
  const int64_t nx = visited(cw, fx, xstep), ny = visited(ch, fy, ystep);
  // Top-left of the visited block within the piece, and texel (u_first,
  // v_first) relative to it.
  const int64_t blockU = xdir == 1 ? uFirst : uFirst - nx + 1;
  const int64_t blockV = ydir == 1 ? vFirst : vFirst - ny + 1;
  const bool srcCopy = piece.InVideoMemory && FitsWorkSurface(nx, ny);
  int64_t srcX = piece.SrcX + uFirst, srcY = piece.SrcY + vFirst;
  if (srcCopy) {
    const RECT r{int(piece.SrcX + blockU), int(piece.SrcY + blockV), int(piece.SrcX + blockU + nx),
                 int(piece.SrcY + blockV + ny)};
    TransferSurfaceRect(DDrawData.Work2, piece.Surface, 0, 0, &r);
    locks.source = DDrawData.Work2;
    srcX = uFirst - blockU;
    srcY = vFirst - blockV;
  } else {
    locks.source = piece.Surface;
  }
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawExtendGraph ",
      "転送元サーフェス１のロックに失敗しました in G_DDraw_DrawExtendGraph ",
      "転送元サーフェス２のロックに失敗しました in G_DDraw_DrawExtendGraph ",
  };
  LockForBlit(&locks, 0, kTexts);

  if (depth == 8 || depth == 16 || depth == 32) {
    const int bytes = depth / 8;
    StretchRows rows{};
    rows.dst = locks.destBits + int64_t(py) * locks.destPitch + int64_t(px) * bytes;
    rows.dstPitch = locks.destPitch;
    rows.read = locks.work ? locks.workBits : rows.dst;
    rows.readPitch = locks.work ? locks.workPitch : locks.destPitch;
    rows.src = locks.sourceBits + srcY * locks.sourcePitch + srcX * bytes;
    rows.srcPitch = locks.sourcePitch;
    rows.plane = plane ? piece.AlphaBuffer + (piece.SrcY + vFirst) * piece.AlphaPitch + piece.SrcX + uFirst : nullptr;
    rows.planePitch = piece.AlphaPitch;
    rows.xdir = xdir;
    rows.ydir = ydir;
    rows.cw = cw;
    rows.ch = ch;
    rows.fx = fx;
    rows.fy = fy;
    rows.xstep = xstep;
    rows.ystep = ystep;
    LayoutInfo info{};
    Job job{&rows, &bs, plane, transFlag, 0, &info};
    if (depth == 8) {
      // Palette indices are copied; index 0 is the key. Blending, bright and
      // the plane have no meaning here.
      job.plane = false;
      Run<uint8_t>(job, false, (transFlag & 1) != 0, [](uint32_t s, uint32_t, Terms* t) { return *t = Terms{s, 0, 0}, true; },
                   [](const Terms& t, uint32_t) { return t.x; });
    } else if (uint32_t(bs.mode) <= 3) {
      job.key = ScreenKeyOf(piece);
      if (depth == 32) {
        StretchTree<Layout::k32>(job);
      } else {
        job.key &= 0xFFFF;
        switch (Layout16Of(ScreenColorInfo)) {
          case Layout::k565: StretchTree<Layout::k565>(job); break;
          case Layout::k555: StretchTree<Layout::k555>(job); break;
          default:
            MakeLayoutInfo(&info, 5);
            StretchTree<Layout::kGeneral>(job);
            break;
        }
      }
    }
  }
  UnlockForBlit(locks);
  return 0;
}
