// The one scanline triangle rasteriser of the software back end: corners in
// 14.18 fixed point at pixel centres, texture gradients from the doubled
// area, two sides walked row by row as small segment machines, every span
// clipped to the clip area, and a span routine chosen once per call (flat
// fill or blend, or textured with the kernels of the drawing state).
#include <algorithm>

#include "raster/polygon/poly_frame.h"

namespace poly {
namespace {

// 18 fraction bits: 2^18 = 262144.
constexpr int32_t kOne = 262144;  // 1.0 in 14.18
// This keeps x * kOne + kOne / 2 in 32 bits: 8191 * 262144 + 131072 = 2147352576, and -8192 *
// 262144 + 131072 stays above INT32_MIN.
constexpr int kMin = -8192, kMax = 8191;

using raster::Load;

// x and y are the start in 14.18, slope is the x step per row in 14.18, and rows counts the rows
// drawn.
struct Seg {
  int64_t x, y, slope;
  int rows;
};
// cur 1 means the side has only seg[1]; cur 0 means the walk moves from seg[0] to seg[1].
struct Side {
  Seg seg[2];
  int cur;  // 0 first of two, 1 the last
};

// One segment from (xs, ys) to (xe, ye); false when it has no rows.
bool MakeSeg(int64_t xs, int64_t ys, int64_t xe, int64_t ye, Seg* s) {
  // Y values share the half-pixel offset, so the difference is an exact whole row count. From (0,
  // 0) to (3, 2) this gives h 2 and a slope of 393216 (1.5 pixels per row).
  const int64_t h = (ye - ys) / kOne;
  if (h == 0) return false;
  *s = Seg{xs, ys, (xe - xs) / h, int(h)};
  return true;
}

// The row and span walk; span(row, first, end) draws [first, end).
template <class Span>
int Walk(Side& left, Side& right, const RECT& area, Span&& span) {
  // The walk starts on each side's current segment, and rows are counted from the left segment's
  // y.
  const Seg* ls = &left.seg[left.cur];
  const Seg* rs = &right.seg[right.cur];
  int64_t lx = ls->x, rx = rs->x;
  int lrows = ls->rows, rrows = rs->rows;
  int64_t row = ls->y / kOne;
  for (;;) {
    const int64_t lp = lx / kOne, rp = rx / kOne;
    const int64_t first = lp < area.left ? area.left : lp;
    // The span covers the columns from first to rp inclusive, so a right edge one column left of
    // first gives count 0 and nothing is drawn.
    const int64_t count = rp - first + 1;
    // Rows outside the clip area still step both edges, so later rows keep their positions.
    if (row >= area.top && row < area.bottom && first < area.right && count > 0)
      span(int(row), int(first), int(std::min<int64_t>(first + count, area.right)));
    lx += ls->slope;
    rx += rs->slope;
    ++row;
    --lrows;
    --rrows;
    // A side that runs out on its last segment ends the walk. Otherwise it switches to seg[1];
    // only the left switch resets the row, from that segment's y.
    if (lrows <= 0) {
      if (left.cur == 1) return 0;
      left.cur = 1;
      ls = &left.seg[1];
      lx = ls->x;
      lrows = ls->rows;
      row = ls->y / kOne;
    }
    if (rrows <= 0) {
      if (right.cur == 1) return 0;
      right.cur = 1;
      rs = &right.seg[1];
      rx = rs->x;
      rrows = rs->rows;
    }
  }
}

// Everything a span needs, fixed before the walk (the rows' width and height
// go unused: each span has its own).
struct Job : raster::SourceRows {
  // These are the texel bounds; a texel at or past them is skipped.
  uint32_t texW, texH;
  // The texel coordinates at the reference pixel, in 14.18.
  uint32_t U0, V0;
  // Per-pixel gradients: usx is the u step per column and usy the u step per row, likewise for v.
  int32_t usx, usy, vsx, vsy;
  // The pixel of the leftmost corner, where U0 and V0 hold.
  int refX, refY;
  uint32_t key;
};

template <class P, bool Keyed, class Op>
int WalkTextured(Side& l, Side& r, const RECT& area, const Job& shared, const Op& sharedOp) {
  // Copies whose values stay in registers (see Run of the rotation).
  const Job j = shared;
  const Op op = sharedOp;
  return Walk(l, r, area, [&](int row, int x0, int x1) {
    // The start value is computed fresh for each span in unsigned arithmetic, so wrapping is
    // defined. A u just below zero, such as 0xFFFFFFFF, gives tu 16383 and is skipped by the
    // bounds test unless the texture is wider.
    uint32_t u = j.U0 + uint32_t(x0 - j.refX) * uint32_t(j.usx) + uint32_t(row - j.refY) * uint32_t(j.usy);
    uint32_t v = j.V0 + uint32_t(x0 - j.refX) * uint32_t(j.vsx) + uint32_t(row - j.refY) * uint32_t(j.vsy);
    uint8_t* d = j.dst + int64_t(row) * j.dstPitch;
    const uint8_t* rd = j.read + int64_t(row) * j.readPitch;
    for (int x = x0; x < x1; ++x, u += uint32_t(j.usx), v += uint32_t(j.vsx)) {
      const uint32_t tu = u >> 18, tv = v >> 18;
      if (tu >= j.texW || tv >= j.texH) continue;
      const uint32_t s = Load<P>(j.src + int64_t(tv) * j.srcPitch + int64_t(tu) * int64_t(sizeof(P)));
      const uint32_t a = Op::kPlane ? j.plane[int64_t(tv) * j.planePitch + tu] : 255u;
      raster::DrawPixel<P, Keyed>(d + int64_t(x) * int64_t(sizeof(P)), rd + int64_t(x) * int64_t(sizeof(P)), s, a,
                                  j.key, op);
    }
  });
}

template <class P, class Op>
int WalkFlat(Side& l, Side& r, const RECT& area, const Job& j, const Op& op) {
  return Walk(l, r, area, [&](int row, int x0, int x1) {
    raster::DrawSpan<P>(j.dst + int64_t(row) * j.dstPitch + int64_t(x0) * int64_t(sizeof(P)),
                        j.read + int64_t(row) * j.readPitch + int64_t(x0) * int64_t(sizeof(P)), x1 - x0, op);
  });
}

// The flat routine of the drawing state for one layout.
template <class L>
int DrawFlat(Side& sl, Side& sr, const RECT& area, const Job& j, const L l, const BlendState& b, uint32_t c) {
  using namespace raster;
  using P = typename L::Pixel;
  // The colour is cut to the pixel width, so 0x12345678 becomes 0x5678 on a 16-bit screen.
  c = P(c);
  auto fill = MakeSpanOp<false, true>([c](auto d) RASTER_LAMBDA { return Widen<decltype(d)>(c); });
  if (b.mode == 0) return WalkFlat<P>(sl, sr, area, j, fill);
  // A zero factor (p in the table style, n under the coarse flag) draws nothing. The test goes by
  // b.coarse even on general layouts.
  if (!b.coarse ? b.p == 0 : b.n == 0) return 0;
  const bool coarseStyle = b.coarse && !L::kGeneral;
  const uint32_t p = b.p, n = b.n;
  if (b.mode == 1) {
    // Full-strength alpha, p 255 or n 16, is a plain fill.
    if (!b.coarse ? b.p == 255 : b.n == 16) return WalkFlat<P>(sl, sr, area, j, fill);
    if (!coarseStyle)
      return WalkFlat<P>(sl, sr, area, j, MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return TableAlpha(l, p, 255 - p, Widen<decltype(d)>(c), d); }));
    if constexpr (!L::kGeneral) {
      if (n == 8) return WalkFlat<P>(sl, sr, area, j, MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return Average(l, Widen<decltype(d)>(c), d); }));
      // The colour's share (n sixteenths) is worked out once and the destination's share (16 - n)
      // per pixel; n 4 gives 4/16 colour plus 12/16 destination.
      const uint32_t sc = CoarseSum(l, c, n);
      const CoarseTerms dest = MakeCoarseTerms(l, 16 - n, L::M(0));
      return WalkFlat<P>(sl, sr, area, j, MakeSpanOp<true, true>([=](auto d) RASTER_LAMBDA { return sc + dest.Sum(d); }));
    }
    return 0;
  }
  uint32_t sc = c;
  // For add and subtract the colour is scaled once: by p in the table style, by n sixteenths in
  // the coarse style, and left as is at n 16.
  if (!coarseStyle) sc = Scale(l, c, p);
  else if constexpr (!L::kGeneral) sc = n == 16 ? c : CoarseSum(l, c, n);
  // Mode 2 adds; anything else here subtracts, since the caller has already rejected modes outside
  // 0..3.
  if (b.mode == 2)
    return WalkFlat<P>(sl, sr, area, j, MakeSpanOp<true>([=](auto d) RASTER_LAMBDA { return PackedAdd(d, Widen<decltype(d)>(sc), l.A(), l.G(), l.L(), l.Fill()); }));
  return WalkFlat<P>(sl, sr, area, j, MakeSpanOp<true>([=](auto d) RASTER_LAMBDA { return PackedSub(d, Widen<decltype(d)>(sc), ~l.G(), l.G(), l.Fill()); }));
}

template <class L>
int DrawTextured(Side& sl, Side& sr, const RECT& area, const Job& j, const L lay, const BlendState& b, bool plane,
                 bool keyed) {
  using P = typename L::Pixel;
  // When SelectTextured finds nothing to draw, visit is not called, and 0 is still returned.
  SelectTextured(lay, b, plane, [&](const auto& op) RASTER_LAMBDA {
    if (keyed) WalkTextured<P, true>(sl, sr, area, j, op);
    else WalkTextured<P, false>(sl, sr, area, j, op);
  });
  return 0;
}

}  // namespace

// Returns -1 when there is no device, a corner lies outside -8192..8191, the corners are
// collinear, or a side has no rows; it returns 0 otherwise.
int RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                      int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                      int readPitch, uint32_t colour, const RECT& area) {
  if (!DDrawData.Device) return -1;
  const GraphDrawState& s = DrawState();
  BmpData* piece = FirstPiece(graph);
  const bool textured = piece && source;
  // Outside the 14.18 range positions and gradients would overflow.
  for (int i = 0; i < 3; ++i) {
    const TriangleVertex& c = corners[i];
    // The range test must come before the 14.18 multiplies below.
    if (c.x < kMin || c.x > kMax || c.y < kMin || c.y > kMax) return -1;
    if (textured && (c.u < kMin || c.u > kMax || c.v < kMin || c.v > kMax)) return -1;
  }
  int32_t X[3], Y[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    // The corner sits at the pixel centre: x 3 gives 917504, that is 3.5.
    X[i] = corners[i].x * kOne + kOne / 2;
    Y[i] = corners[i].y * kOne + kOne / 2;
    // Texel corners carry no half offset.
    U[i] = textured ? corners[i].u * kOne : 0;
    V[i] = textured ? corners[i].v * kOne : 0;
  }
  int xo[3] = {0, 1, 2}, yo[3] = {0, 1, 2};
  // A three-element exchange sort puts xo in ascending X and yo in ascending Y; equal values keep
  // their order.
  for (int i = 0; i < 2; ++i)
    for (int k = i + 1; k < 3; ++k) {
      if (X[xo[i]] > X[xo[k]]) std::swap(xo[i], xo[k]);
      if (Y[yo[i]] > Y[yo[k]]) std::swap(yo[i], yo[k]);
    }
  const int a0 = xo[0], a1 = xo[1], a2 = xo[2];
  // The differences are whole pixels and whole texels, exact because every corner carries the same
  // offset.
  const int32_t xd1 = (X[a1] - X[a0]) / kOne, yd1 = (Y[a1] - Y[a0]) / kOne;
  const int32_t ud1 = (U[a1] - U[a0]) / kOne, vd1 = (V[a1] - V[a0]) / kOne;
  const int32_t xd2 = (X[a2] - X[a0]) / kOne, yd2 = (Y[a2] - Y[a0]) / kOne;
  const int32_t ud2 = (U[a2] - U[a0]) / kOne, vd2 = (V[a2] - V[a0]) / kOne;
  // D is twice the signed area. For (0,0), (4,0), (0,4) with u 0, 4, 0, xo is {0,2,1}, D is 16,
  // usx = 16 * kOne / 16 = one texel per column, and usy is 0.
  const int32_t D = yd1 * xd2 - yd2 * xd1;
  if (D == 0) return -1;
  // The multiply is done in 64 bits because num * kOne exceeds 32 bits.
  auto grad = [D](int32_t num) { return int32_t(int64_t(num) * kOne / D); };

  Job j{};
  j.usx = grad(yd1 * ud2 - yd2 * ud1);
  j.usy = grad(ud1 * xd2 - xd1 * ud2);
  j.vsx = grad(yd1 * vd2 - yd2 * vd1);
  j.vsy = grad(vd1 * xd2 - vd2 * xd1);
  j.refX = X[a0] / kOne;
  j.refY = Y[a0] / kOne;
  // U0 and V0 are stored unsigned so the span arithmetic wraps instead of overflowing.
  j.U0 = uint32_t(U[a0]);
  j.V0 = uint32_t(V[a0]);

  // The two sides from the corners sorted by y.
  const int b0 = yo[0], b1 = yo[1], b2 = yo[2];
  Side left{}, right{};
  bool ok = true;
  // Flat top: each side is a single segment from one top corner to the bottom corner, with the
  // smaller x on the left.
  if (Y[b0] == Y[b1]) {
    const int lt = X[b0] <= X[b1] ? b0 : b1, rt = lt == b0 ? b1 : b0;
    left.cur = right.cur = 1;
    ok = MakeSeg(X[lt], Y[lt], X[b2], Y[b2], &left.seg[1]) && MakeSeg(X[rt], Y[rt], X[b2], Y[b2], &right.seg[1]);
  } else if (Y[b1] == Y[b2]) {
    const int lb = X[b1] > X[b2] ? b2 : b1, rb = lb == b1 ? b2 : b1;
    left.cur = right.cur = 1;
    ok = MakeSeg(X[b0], Y[b0], X[lb], Y[lb], &left.seg[1]) && MakeSeg(X[b0], Y[b0], X[rb], Y[rb], &right.seg[1]);
  } else {
    // These are the x changes per row toward the middle and bottom corners. A steeper rightward
    // slope to the bottom (s2 > s1) puts the middle corner on the left, so the left side gets two
    // segments.
    const double s1 = double(int64_t(X[b1]) - X[b0]) / double((int64_t(Y[b1]) - Y[b0]) / kOne);
    const double s2 = double(int64_t(X[b2]) - X[b0]) / double((int64_t(Y[b2]) - Y[b0]) / kOne);
    if (s2 > s1) {
      left.cur = 0;
      right.cur = 1;
      ok = MakeSeg(X[b0], Y[b0], X[b1], Y[b1], &left.seg[0]) && MakeSeg(X[b1], Y[b1], X[b2], Y[b2], &left.seg[1]) &&
           MakeSeg(X[b0], Y[b0], X[b2], Y[b2], &right.seg[1]);
    } else {
      left.cur = 1;
      right.cur = 0;
      ok = MakeSeg(X[b0], Y[b0], X[b2], Y[b2], &left.seg[1]) && MakeSeg(X[b0], Y[b0], X[b1], Y[b1], &right.seg[0]) &&
           MakeSeg(int64_t(X[b1]) + 1, Y[b1], X[b2], Y[b2], &right.seg[1]);
    }
  }
  // A side with no rows means nothing is drawn.
  if (!ok) return -1;

  j.dst = destination;
  j.dstPitch = destinationPitch;
  // A null read pointer falls back to reading the destination.
  j.read = read ? read : destination;
  j.readPitch = read ? readPitch : destinationPitch;
  const int depth = GetScreenColorDepth();
  const BlendState b = raster::ReadBlendState(s);

  if (depth == 8) {
    // An 8-bit flat triangle fills with the low byte as a palette index, without blending; an
    // 8-bit textured triangle goes on below.
    const uint32_t index = colour & 0xFF;
    if (!textured) return WalkFlat<uint8_t>(left, right, area, j, raster::MakeSpanOp<false, true>([=](auto d) RASTER_LAMBDA { return raster::Widen<decltype(d)>(index); }));
  } else if (depth != 16 && depth != 32) {
    return 0;
  } else if (b.mode < 0 || b.mode > 3) {
    return 0;
  }

  int result = 0;
  if (!textured) {
    // The flat layout is chosen with a red width of 5, not ScreenColorInfo.RedWidth.
    raster::WithScreenLayout(depth, 5, [&](auto lay) RASTER_LAMBDA { result = DrawFlat(left, right, area, j, lay, b, colour); });
    return result;
  }

  j.src = source;
  j.srcPitch = sourcePitch;
  j.texW = std::min<uint32_t>(graph->Width, piece->Width);
  j.texH = std::min<uint32_t>(graph->Height, piece->Height);
  const bool plane = (piece->HasAlpha & 0xFF) != 0 && piece->AlphaBuffer;
  // The plane pointer starts at the piece's SrcX, SrcY, so texel (0, 0) reads the piece's first
  // plane byte.
  j.plane = plane ? piece->AlphaBuffer + int64_t(piece->SrcY) * piece->AlphaPitch + piece->SrcX : nullptr;
  j.planePitch = piece->AlphaPitch;
  if (depth == 8) {
    const auto copy = raster::MakeOp<false, false>([](auto s, auto, auto) RASTER_LAMBDA { return s; });
    // On 8-bit screens any nonzero transFlag keys, unlike the == 1 test below.
    if (transFlag) return WalkTextured<uint8_t, true>(left, right, area, j, copy);
    return WalkTextured<uint8_t, false>(left, right, area, j, copy);
  }
  const bool keyed = transFlag == 1;
  // The key stays 0 unless transFlag is 1, and it is cut to 16 bits on 16-bit screens.
  if (keyed) j.key = ScreenKeyOf(*piece);
  if (depth == 16) j.key &= 0xFFFF;
  raster::WithScreenLayout(depth, ScreenColorInfo.RedWidth,
                           [&](auto lay) RASTER_LAMBDA { result = DrawTextured(left, right, area, j, lay, b, plane, keyed); });
  return result;
}

}  // namespace poly

// The public entry clips to the state's DrawArea and passes the colour through as its unsigned
// bits.
int G_DDraw_RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                              int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                              int readPitch, int colour) {
  return poly::RasterizeTriangle(corners, graph, transFlag, destination, destinationPitch, source, sourcePitch, read,
                                 readPitch, uint32_t(colour), poly::DrawState().DrawArea);
}
