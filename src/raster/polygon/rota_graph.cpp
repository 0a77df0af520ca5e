// Rotated and scaled drawing of a whole graphic by inverse mapping: the
// bounding box of the turned corners is clipped to the draw area and every
// pixel of it is visited, stepping the texel coordinate in 14.18 fixed point;
// a pixel is drawn when its texel lies inside the graphic. Mirrored drawing
// goes through the quadrilateral drawing instead.
#include <climits>
#include <cmath>

#include "d3d/d3d.h"
#include "raster/polygon/poly_frame.h"

namespace poly {
namespace {

constexpr int64_t kOne = 262144;

using raster::Load;

// Truncation toward zero of a double, saturated so that absurd steps stay
// defined (the texel bounds test keeps them harmless).
int64_t Trunc64(double v) {
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  if (std::isnan(v)) return 0;
  if (v >= kLimit) return int64_t(1) << 62;
  if (v <= -kLimit) return -(int64_t(1) << 62);
  return int64_t(v);
}
int ClampInt(int64_t v) { return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : int(v); }

// The rows of the clipped box and the texel stepping over it.
struct Walk : raster::SourceRows {
  int64_t U, V, dU, dV, du, dv;
  uint64_t texW, texH;
  uint32_t key;
};

// The walk and the operation are copied in: their values stay in registers
// where stores through the pixel pointers could not reach them.
template <class P, bool Keyed, class Op>
void Run(const Walk& shared, const Op& sharedOp) {
  const Walk w = shared;
  const Op op = sharedOp;
  uint64_t rowU = uint64_t(w.U), rowV = uint64_t(w.V);
  for (int y = 0; y < w.height; ++y, rowU += uint64_t(w.dU), rowV += uint64_t(w.dV)) {
    uint8_t* d = w.dst + int64_t(y) * w.dstPitch;
    const uint8_t* rd = w.read + int64_t(y) * w.readPitch;
    uint64_t U = rowU, V = rowV;
    for (int x = 0; x < w.width; ++x, U += uint64_t(w.du), V += uint64_t(w.dv)) {
      const uint64_t u = uint64_t(int64_t(U) / kOne), v = uint64_t(int64_t(V) / kOne);
      if (u >= w.texW || v >= w.texH) continue;
      const uint32_t s = Load<P>(w.src + int64_t(v) * w.srcPitch + int64_t(u) * int64_t(sizeof(P)));
      const uint32_t a = Op::kPlane ? w.plane[int64_t(v) * w.planePitch + int64_t(u)] : 255u;
      raster::DrawPixel<P, Keyed>(d + int64_t(x) * int64_t(sizeof(P)), rd + int64_t(x) * int64_t(sizeof(P)), s, a,
                                  w.key, op);
    }
  }
}

template <class L>
void RunSelected(const Walk& w, const L lay, const BlendState& b, bool plane, bool keyed) {
  using P = typename L::Pixel;
  SelectTextured(lay, b, plane, [&](const auto& op) RASTER_LAMBDA {
    if (keyed) Run<P, true>(w, op);
    else Run<P, false>(w, op);
  });
}

}  // namespace
}  // namespace poly

int G_DDraw_DrawRotaGraph(int cx, int cy, double scale, double angle, GraphData* graph, int transFlag, int turnFlag) {
  using namespace poly;
  BmpData* piece = FirstPiece(graph);
  GraphDrawState& s = DrawState();
  bool readsVideo = false;
  plat::DdSurface* dest = nullptr;
  if (!BeginSoftwareDraw(s, &dest, &readsVideo)) return -1;

  // A zero or non-finite scale or angle gives no defined step, and half sizes
  // beyond the 32-bit range no defined corner: nothing is drawn.
  if (!graph || !std::isfinite(scale) || !std::isfinite(angle) || scale == 0) return 0;
  const double halfW = graph->Width * scale * 0.5, halfH = graph->Height * scale * 0.5;
  if (std::fabs(halfW) >= 2147483647.0 || std::fabs(halfH) >= 2147483647.0) return 0;
  const int64_t sn = int64_t(std::sin(-angle) * kOne), cn = int64_t(std::cos(-angle) * kOne);
  const int64_t ca = int64_t(std::cos(angle) * kOne), sa = int64_t(std::sin(angle) * kOne);
  const int64_t hw = int64_t(halfW), hh = int64_t(halfH);
  const int64_t X = int64_t(cx) * kOne, Y = int64_t(cy) * kOne;
  const int64_t tlx = X - hw * ca + hh * sa, tly = Y - hw * sa - hh * ca;
  const int64_t blx = X - hw * ca - hh * sa, bly = Y - hw * sa + hh * ca;
  const int64_t brx = X + hw * ca - hh * sa, bry = Y + hw * sa + hh * ca;
  const int64_t trx = X + hw * ca + hh * sa, try_ = Y + hw * sa - hh * ca;

  if (turnFlag) {
    auto px = [](int64_t v) { return ClampInt(v / kOne); };
    return G_DDraw_DrawModiGraph(px(trx), px(try_), px(tlx), px(tly), px(brx), px(bry), px(blx), px(bly), graph,
                                 transFlag);
  }
  if (!piece || !dest) return 0;

  const int64_t du = Trunc64(double(ca) / scale), dv = Trunc64(double(sn) / scale);
  const int64_t minX = std::min(std::min(tlx, blx), std::min(brx, trx));
  const int64_t maxX = std::max(std::max(tlx, blx), std::max(brx, trx));
  const int64_t minY = std::min(std::min(tly, bly), std::min(bry, try_));
  const int64_t maxY = std::max(std::max(tly, bly), std::max(bry, try_));
  RECT box{ClampInt(minX / kOne - 2), ClampInt(minY / kOne - 2), ClampInt(maxX / kOne + 4), ClampInt(maxY / kOne + 4)};
  const RECT area = WritableArea(dest, s);
  ClipRect(&box, &area);
  if (box.left >= box.right || box.top >= box.bottom) return 0;

  const int64_t w = graph->Width, h = graph->Height;
  auto texU = [&](int64_t y) {
    return Trunc64(double((box.left - int64_t(cx)) * cn - (y - cy) * sn) / scale) + (w >> 1) * kOne;
  };
  auto texV = [&](int64_t y) {
    return Trunc64(double((box.left - int64_t(cx)) * sn + (y - cy) * cn) / scale) + (h >> 1) * kOne;
  };
  Walk walk{};
  walk.U = texU(box.top);
  walk.V = texV(box.top);
  const int64_t rows = box.bottom - box.top;
  walk.dU = int64_t(uint64_t(texU(box.bottom)) - uint64_t(walk.U)) / rows;
  walk.dV = int64_t(uint64_t(texV(box.bottom)) - uint64_t(walk.V)) / rows;
  walk.du = du;
  walk.dv = dv;

  const int depth = GetScreenColorDepth();
  const BlendState b = raster::ReadBlendState(s);
  const bool plane = (piece->HasAlpha & 0xFF) != 0 && piece->AlphaBuffer;
  const int ox = s.ScreenArea.left, oy = s.ScreenArea.top;

  // Blends read the destination from a system-memory copy of the box when
  // it lies in video memory or the alpha plane is in play; a box the work
  // surface cannot hold is read in place.
  raster::DrawFrame locks;
  static const char* const kTexts[3] = {
      "転送先サーフェスのロックに失敗しました in G_DDraw_DrawRotaGraph ",
      "転送元サーフェス１のロックに失敗しました in G_DDraw_DrawRotaGraph ",
      "転送元サーフェス２のロックに失敗しました in G_DDraw_DrawRotaGraph ",
  };
  const bool srcCopy = CopyAndLockForImage(&locks, dest, box, ox, oy,
                                           b.mode != 0 && depth != 8 && (readsVideo || plane), *piece, kTexts);

  const int bytes = depth / 8;
  uint8_t* base = locks.destBits + int64_t(oy) * locks.destPitch + int64_t(ox) * bytes;
  walk.dst = base + int64_t(box.top) * locks.destPitch + int64_t(box.left) * bytes;
  walk.dstPitch = locks.destPitch;
  if (locks.work) {
    walk.read = locks.workBits + int64_t(box.top) * locks.workPitch + int64_t(box.left) * bytes;
    walk.readPitch = locks.workPitch;
  } else {
    walk.read = walk.dst;
    walk.readPitch = locks.destPitch;
  }
  walk.src = srcCopy ? locks.sourceBits
                     : locks.sourceBits + int64_t(piece->SrcY) * locks.sourcePitch + int64_t(piece->SrcX) * bytes;
  walk.srcPitch = locks.sourcePitch;
  walk.plane = plane ? piece->AlphaBuffer + int64_t(piece->SrcY) * piece->AlphaPitch + piece->SrcX : nullptr;
  walk.planePitch = piece->AlphaPitch;
  walk.width = box.right - box.left;
  walk.height = box.bottom - box.top;
  walk.texW = uint64_t(std::min<int64_t>(w, piece->Width));
  walk.texH = uint64_t(std::min<int64_t>(h, piece->Height));

  const bool keyed = transFlag == 1;
  if (depth == 8) {
    const auto copy = raster::MakeOp<false, false>([](auto s, auto, auto) RASTER_LAMBDA { return s; });
    if (transFlag) Run<uint8_t, true>(walk, copy);
    else Run<uint8_t, false>(walk, copy);
  } else if (depth == 32 || depth == 16) {
    walk.key = ScreenKeyOf(*piece);
    if (depth == 16) walk.key &= 0xFFFF;
    raster::WithScreenLayout(depth, ScreenColorInfo.RedWidth,
                             [&](auto lay) RASTER_LAMBDA { RunSelected(walk, lay, b, plane, keyed); });
  }
  raster::UnlockFrame(locks);
  return 0;
}
