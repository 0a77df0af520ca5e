// The stretched blit: the first piece of a graphic drawn into a rectangle,
// scaled by a forward 16.16 stepping over the source texels and mirrored on
// each axis whose corners come reversed, with the blend mode, brightness,
// alpha plane and colour key applied in software. Each destination row is
// drawn from its texel row expanded to the row's width (kept while the next
// rows show the same texel row), through the same row loops as the plain blit.
#include <algorithm>
#include <utility>

#include "d3d/d3d.h"
#include "raster/draw_frame.h"
#include "raster/raster_api.h"
#include "raster/rows.h"

namespace blit {
namespace {

using namespace raster;

// The rows of one draw, src at texel (u_first, v_first) and plane at its
// plane byte, and the stepping. The steps are kept in 64 bits so that any
// rectangle size steps correctly.
struct StretchRows : SourceRows {
  int xdir, ydir;
  int64_t fx, fy, xstep, ystep;
};

// Columns are taken in chunks of this many: the texel column of each and
// the expanded texels and plane bytes of one row live on the stack.
constexpr int kChunk = 512;
constexpr int kGroups = kChunk / 8;

// The texel columns of one chunk. When every group of eight pixels shows
// texels out of eight neighbours (a scale of a texel per pixel or more),
// a row is expanded a group at a time: the eight texels from the group's
// window, each pixel's picked out by a shuffle.
struct Columns {
  int count;
  int32_t col[kChunk];  // relative to u_first
  bool windowed;
  int32_t base[kGroups];
  uint8_t pick[kGroups][8];       // each pixel's texel within its window
  uint8_t pick16[kGroups][16];    // the same as bytes of 16-bit texels
  uint32_t pick32[kGroups][8];    // and as 32-bit lanes
};

// Windows for the chunk's columns, all inside [lo, hi], the columns the
// whole draw visits; false when some group spreads wider than eight.
bool MakeWindows(Columns* c, int32_t lo, int32_t hi) {
  if (hi - lo + 1 < 8) return false;
  for (int g = 0; g * 8 < c->count; ++g) {
    int32_t mn = c->col[g * 8], mx = mn;
    for (int i = g * 8; i < std::min(c->count, g * 8 + 8); ++i) {
      mn = std::min(mn, c->col[i]);
      mx = std::max(mx, c->col[i]);
    }
    if (mx - mn > 7) return false;
    const int32_t base = std::min(mn, hi - 7);
    c->base[g] = base;
    for (int i = 0; i < 8; ++i) {
      const int at = std::min(c->count - 1, g * 8 + i);
      const uint8_t k = uint8_t(c->col[at] - base);
      c->pick[g][i] = k;
      c->pick16[g][2 * i] = uint8_t(2 * k);
      c->pick16[g][2 * i + 1] = uint8_t(2 * k + 1);
      c->pick32[g][i] = k;
    }
  }
  return true;
}

typedef uint8_t Window8 __attribute__((vector_size(8)));
typedef uint8_t Window16 __attribute__((vector_size(16)));
typedef uint32_t Window32 __attribute__((vector_size(32)));

// One row's texels (and plane bytes) of the chunk into out (and planes).
template <class P, bool Plane>
RASTER_INLINE void ExpandScalar(const Columns& c, const uint8_t* sp, const uint8_t* pp, uint8_t* out,
                                uint8_t* planes) {
  for (int i = 0; i < c.count; ++i) std::memcpy(out + i * sizeof(P), sp + int64_t(c.col[i]) * sizeof(P), sizeof(P));
  if constexpr (Plane)
    for (int i = 0; i < c.count; ++i) planes[i] = pp[c.col[i]];
}
#if RASTER_HAVE_AVX2
template <class P, bool Plane>
[[gnu::target("avx2")]] void ExpandWindows(const Columns& c, const uint8_t* sp, const uint8_t* pp, uint8_t* out,
                                           uint8_t* planes) {
  for (int g = 0; g * 8 < c.count; ++g) {
    const uint8_t* w = sp + int64_t(c.base[g]) * int64_t(sizeof(P));
    if constexpr (sizeof(P) == 2) {
      Window16 texels, pick;
      std::memcpy(&texels, w, 16);
      std::memcpy(&pick, c.pick16[g], 16);
      const Window16 o = __builtin_shuffle(texels, pick);
      std::memcpy(out + g * 16, &o, 16);
    } else {
      Window32 texels, pick;
      std::memcpy(&texels, w, 32);
      std::memcpy(&pick, c.pick32[g], 32);
      const Window32 o = __builtin_shuffle(texels, pick);
      std::memcpy(out + g * 32, &o, 32);
    }
    if constexpr (Plane) {
      Window8 bytes, pick;
      std::memcpy(&bytes, pp + c.base[g], 8);
      std::memcpy(&pick, c.pick[g], 8);
      const Window8 o = __builtin_shuffle(bytes, pick);
      std::memcpy(planes + g * 8, &o, 8);
    }
  }
}
#endif
template <class P, bool Plane>
void Expand(const Columns& c, const uint8_t* sp, const uint8_t* pp, uint8_t* out, uint8_t* planes) {
#if RASTER_HAVE_AVX2
  if constexpr (sizeof(P) != 1) {
    if (c.windowed) return ExpandWindows<P, Plane>(c, sp, pp, out, planes);
  }
#endif
  ExpandScalar<P, Plane>(c, sp, pp, out, planes);
}

template <class P, bool Keyed, class Op>
void StretchLoop(const StretchRows& r, uint32_t key, const Op& op) {
  constexpr int kSize = sizeof(P);
  Columns cols;
  uint8_t texels[kChunk * kSize];
  uint8_t planes[kChunk];
  // The columns the draw visits: from u_first towards the far one.
  const int32_t far = int32_t(((int64_t(r.width - 1) << 16) >= r.fx ? ((int64_t(r.width - 1) << 16) - r.fx) / r.xstep + 1 : 0) * r.xdir);
  const int32_t lo = std::min(0, far), hi = std::max(0, far);
  int64_t u = 0;  // texel column relative to u_first, in steps of xdir
  int64_t acc = r.fx;
  for (int x0 = 0; x0 < r.width; x0 += kChunk) {
    const int w = std::min(kChunk, r.width - x0);
    cols.count = w;
    // A pixel shows texel u while acc stays positive after it; the next
    // texel is found only when another pixel follows.
    for (int i = 0; i < w; ++i) {
      cols.col[i] = int32_t(u);
      acc -= 65536;
      if (x0 + i + 1 < r.width)
        while (acc <= 0) {
          acc += r.xstep;
          u += r.xdir;
        }
    }
    cols.windowed = UseAvx2() && MakeWindows(&cols, lo, hi);
    int64_t rowOffset = 0, planeRowOffset = 0;  // of the current texel row
    int64_t expanded = -1;                      // the texel row in the buffers
    int64_t yacc = r.fy;
    SourceRows row{};
    row.src = texels;
    row.plane = Op::kPlane ? planes : nullptr;
    row.width = w;
    row.height = 1;
    for (int y = 0; y < r.height; ++y) {
      if (rowOffset != expanded) {
        Expand<P, Op::kPlane>(cols, r.src + rowOffset, Op::kPlane ? r.plane + planeRowOffset : nullptr, texels,
                              planes);
        expanded = rowOffset;
      }
      row.dst = r.dst + int64_t(y) * r.dstPitch + int64_t(x0) * kSize;
      row.read = r.read + int64_t(y) * r.readPitch + int64_t(x0) * kSize;
      DrawRows<P, Keyed>(row, key, op);
      yacc -= 65536;
      if (y + 1 == r.height) break;
      while (yacc <= 0) {
        yacc += r.ystep;
        rowOffset += int64_t(r.ydir) * r.srcPitch;
        planeRowOffset += int64_t(r.ydir) * r.planePitch;
      }
    }
  }
}

struct Job {
  const StretchRows* rows;
  const BlendState* bs;
  bool plane;
  int transFlag;
  uint32_t key;
};

template <class P, class Op>
void Run(const Job& j, bool keyed, const Op& op) {
  if (keyed) StretchLoop<P, true>(*j.rows, j.key, op);
  else StretchLoop<P, false>(*j.rows, j.key, op);
}
// s'' made by source(s, a) combined with d by the guard-bit add or subtract.
template <bool Plane, class L, class S>
void Packed(const Job& j, const L& l, bool keyed, S source) {
  using P = typename L::Pixel;
  if (j.bs->mode == 2)
    Run<P>(j, keyed, MakeOp<true, Plane>([=](auto s, auto a, auto d) RASTER_LAMBDA {
             return PackedAdd(d, source(s, a), l.A(), l.G(), l.L(), l.Fill());
           }));
  else
    Run<P>(j, keyed, MakeOp<true, Plane>(
                         [=](auto s, auto a, auto d) RASTER_LAMBDA { return PackedSub(d, source(s, a), l.A(), l.G(), l.Fill()); }));
}

// The case tree at 16 and 32 bits. Without a plane, a general 16-bit layout
// draws as if bright were off and has no coarse forms (table forms instead).
template <class L>
void StretchTree(const Job& j, const L l) {
  using P = typename L::Pixel;
  constexpr bool kGeneral = L::kGeneral;
  const BlendState& b = *j.bs;
  const uint32_t p = b.p, n = b.n;
  const bool keyed = j.transFlag != 0;
  const bool bright = b.bright && (j.plane || !kGeneral);
  const uint32_t f0 = b.factor[0], f1 = b.factor[1], f2 = b.factor[2];
  auto tableBright = [=](auto s) RASTER_LAMBDA {
    const uint32_t f[3] = {f0, f1, f2};
    return TableBright(l, f, s);
  };
  // s' of the table forms.
  auto sb = [=](auto s) RASTER_LAMBDA { return bright ? tableBright(s) : s; };
  auto plainCopy = [&]() {
    Run<P>(j, (j.transFlag & 1) != 0, MakeOp<false, false, true>([](auto s, auto, auto) RASTER_LAMBDA { return s; }));
  };
  auto mode0NoPlane = [&](bool coarse) {
    if (!bright) return plainCopy();
    if constexpr (!kGeneral) {
      if (coarse) {
        const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
        return Run<P>(j, keyed, MakeOp<false, false, true>([=](auto s, auto, auto) RASTER_LAMBDA { return CoarseBright(cb, s); }));
      }
    }
    Run<P>(j, keyed, MakeOp<false, false, true>([=](auto s, auto, auto) RASTER_LAMBDA { return tableBright(s); }));
  };
  auto mode0Plane = [&]() {
    Run<P>(j, keyed, MakeOp<true, true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
             const auto x = sb(s);
             return Select(Eq(a, 255u), x, ExactLerp(l, x, d, a));
           }));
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
        Run<P>(j, keyed, MakeOp<true, true, true>([=](auto s, auto a, auto d) RASTER_LAMBDA {
                 const auto x = sb(s);
                 return Select(Eq(a, 255u), TableAlpha(l, p, 255 - p, x, d), ExactLerp(l, x, d, Mul16(a, p) >> 8));
               }));
        return;
      }
      if (b.coarse) {
        if (n == 0) return;
        if (n == 16) return mode0NoPlane(true);
        if constexpr (!kGeneral) {
          const CoarseBlender<L> blend(l, n);
          if (bright) {
            const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
            return Run<P>(j, keyed, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return blend(CoarseBright(cb, s), d); }));
          }
          if (n == 8) return Run<P>(j, keyed, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return Average(l, s, d); }));
          return Run<P>(j, keyed, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return blend(s, d); }));
        }
      } else {
        if (p == 0) return;
        if (p == 255) return mode0NoPlane(false);
      }
      Run<P>(j, keyed, MakeOp<true, false, true>([=](auto s, auto, auto d) RASTER_LAMBDA { return TableAlpha(l, p, 255 - p, sb(s), d); }));
      return;

    case 2:
    case 3:
      if (j.plane) {
        if (p == 0) return;
        Packed<true>(j, l, keyed, [=](auto s, auto a) RASTER_LAMBDA {
          const auto x = Scale(l, sb(s), p);
          return Select(Eq(a, 255u), x, Scale(l, x, a));
        });
        return;
      }
      if (b.coarse ? n == 0 : p == 0) return;
      if constexpr (!kGeneral) {
        if (b.coarse) {
          const CoarseTerms terms = MakeCoarseTerms(l, n, L::M(0));
          if (bright) {
            const CoarseBrightMasks cb = MakeCoarseBright(l, b.factor);
            return Packed<false>(j, l, keyed, [=](auto s, auto) RASTER_LAMBDA { return terms.Sum(CoarseBright(cb, s)); });
          }
          if (n == 16) return Packed<false>(j, l, keyed, [](auto s, auto) RASTER_LAMBDA { return s; });
          return Packed<false>(j, l, keyed, [=](auto s, auto) RASTER_LAMBDA { return terms.Sum(s); });
        }
      }
      Packed<false>(j, l, keyed, [=](auto s, auto) RASTER_LAMBDA { return Scale(l, sb(s), p); });
      return;

    default:
      return;
  }
}

}  // namespace
}  // namespace blit

int G_DDraw_DrawExtendGraph(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag) {
  using namespace blit;
  using namespace raster;
  GraphDrawState& s = DrawState();
  bool destInVideo = false;
  plat::DdSurface* dest = nullptr;
  if (!BeginSoftwareDraw(s, &dest, &destInVideo)) return -1;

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
  const BlendState bs = ReadBlendState(s);
  const bool plane = (piece.HasAlpha & 0xFF) != 0;
  const int px = s.ScreenArea.left + x1, py = s.ScreenArea.top + y1;

  DrawFrame frame;
  frame.dest = dest;
  if (bs.mode != 0 && depth != 8 && (destInVideo || plane) && FitsWorkSurface(cw, ch)) {
    ReadDestFromWork(&frame, RECT{px, py, px + cw, py + ch}, 0, 0);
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
  const RECT block{int(piece.SrcX + blockU), int(piece.SrcY + blockV), int(piece.SrcX + blockU + nx),
                   int(piece.SrcY + blockV + ny)};
  int64_t srcX = piece.SrcX + uFirst, srcY = piece.SrcY + vFirst;
  if (PlaceSource(&frame, piece.Surface, block, piece.InVideoMemory)) {
    srcX = uFirst - blockU;
    srcY = vFirst - blockV;
  }
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawExtendGraph ",
      "転送元サーフェス１のロックに失敗しました in G_DDraw_DrawExtendGraph ",
      "転送元サーフェス２のロックに失敗しました in G_DDraw_DrawExtendGraph ",
  };
  LockFrame(&frame, 0, kTexts);

  if (depth == 8 || depth == 16 || depth == 32) {
    const int bytes = depth / 8;
    StretchRows rows{};
    rows.dst = PixelAt(frame.destBits, frame.destPitch, bytes, px, py);
    rows.dstPitch = frame.destPitch;
    rows.read = frame.work ? frame.workBits : rows.dst;
    rows.readPitch = frame.work ? frame.workPitch : frame.destPitch;
    rows.src = PixelAt(frame.sourceBits, frame.sourcePitch, bytes, srcX, srcY);
    rows.srcPitch = frame.sourcePitch;
    rows.plane = plane ? piece.AlphaBuffer + (piece.SrcY + vFirst) * piece.AlphaPitch + piece.SrcX + uFirst : nullptr;
    rows.planePitch = piece.AlphaPitch;
    rows.xdir = xdir;
    rows.ydir = ydir;
    rows.width = cw;
    rows.height = ch;
    rows.fx = fx;
    rows.fy = fy;
    rows.xstep = xstep;
    rows.ystep = ystep;
    Job job{&rows, &bs, plane, transFlag, 0};
    if (depth == 8) {
      // Palette indices are copied; index 0 is the key. Blending, bright and
      // the plane have no meaning here.
      job.plane = false;
      Run<uint8_t>(job, (transFlag & 1) != 0, MakeOp<false, false, true>([](auto s, auto, auto) RASTER_LAMBDA { return s; }));
    } else if (uint32_t(bs.mode) <= 3) {
      job.key = ScreenKeyOf(piece);
      if (depth == 16) job.key &= 0xFFFF;
      WithScreenLayout(depth, 5, [&](auto l) RASTER_LAMBDA { StretchTree(job, l); });
    }
  }
  UnlockFrame(frame);
  return 0;
}
