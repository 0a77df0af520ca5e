// The one scanline triangle rasteriser of the software back end: corners in
// 14.18 fixed point at pixel centres, texture gradients from the doubled
// area, two sides walked row by row as small segment machines, every span
// clipped to the clip area, and a span routine chosen once per call (flat
// fill or blend, or textured with the kernels of the drawing state).
#include <algorithm>

#include "raster/polygon/poly_frame.h"
#include "raster/pixel_access.h"

namespace poly {
namespace {

constexpr int32_t kOne = 262144;  // 1.0 in 14.18
constexpr int kMin = -8192, kMax = 8191;

using raster::Load;
using raster::Store;

struct Seg {
  int64_t x, y, slope;
  int rows;
};
struct Side {
  Seg seg[2];
  int cur;  // 0 first of two, 1 the last
};

// One segment from (xs, ys) to (xe, ye); false when it has no rows.
bool MakeSeg(int64_t xs, int64_t ys, int64_t xe, int64_t ye, Seg* s) {
  const int64_t h = (ye - ys) / kOne;
  if (h == 0) return false;
  *s = Seg{xs, ys, (xe - xs) / h, int(h)};
  return true;
}

// The row and span walk; span(row, first, end) draws [first, end).
template <class Span>
int Walk(Side& left, Side& right, const RECT& area, Span&& span) {
  const Seg* ls = &left.seg[left.cur];
  const Seg* rs = &right.seg[right.cur];
  int64_t lx = ls->x, rx = rs->x;
  int lrows = ls->rows, rrows = rs->rows;
  int64_t row = ls->y / kOne;
  for (;;) {
    const int64_t lp = lx / kOne, rp = rx / kOne;
    const int64_t first = lp < area.left ? area.left : lp;
    const int64_t count = rp - first + 1;
    if (row >= area.top && row < area.bottom && first < area.right && count > 0)
      span(int(row), int(first), int(std::min<int64_t>(first + count, area.right)));
    lx += ls->slope;
    rx += rs->slope;
    ++row;
    --lrows;
    --rrows;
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

// Everything a span needs, fixed before the walk.
struct Job {
  uint8_t* dst;
  int dstPitch;
  const uint8_t* read;
  int readPitch;
  const uint8_t* src;
  int srcPitch;
  const uint8_t* plane;
  int planePitch;
  uint32_t texW, texH;
  uint32_t U0, V0;
  int32_t usx, usy, vsx, vsy;
  int refX, refY;
  uint32_t key;
};

template <class P, bool Keyed, class K>
int WalkTextured(Side& l, Side& r, const RECT& area, const Job& j, const K& k) {
  return Walk(l, r, area, [&](int row, int x0, int x1) {
    uint32_t u = j.U0 + uint32_t(x0 - j.refX) * uint32_t(j.usx) + uint32_t(row - j.refY) * uint32_t(j.usy);
    uint32_t v = j.V0 + uint32_t(x0 - j.refX) * uint32_t(j.vsx) + uint32_t(row - j.refY) * uint32_t(j.vsy);
    uint8_t* d = j.dst + int64_t(row) * j.dstPitch;
    const uint8_t* rd = j.read + int64_t(row) * j.readPitch;
    for (int x = x0; x < x1; ++x, u += uint32_t(j.usx), v += uint32_t(j.vsx)) {
      const uint32_t tu = u >> 18, tv = v >> 18;
      if (tu >= j.texW || tv >= j.texH) continue;
      const uint32_t s = Load<P>(j.src + int64_t(tv) * j.srcPitch + int64_t(tu) * int64_t(sizeof(P)));
      if constexpr (Keyed) {
        if (s == j.key) continue;
      }
      uint32_t a = 255, dv = 0, out = 0;
      if constexpr (K::kPlane) a = j.plane[int64_t(tv) * j.planePitch + tu];
      if constexpr (K::kDest) dv = Load<P>(rd + int64_t(x) * int64_t(sizeof(P)));
      if (k(s, a, dv, out)) Store<P>(d + int64_t(x) * int64_t(sizeof(P)), out);
    }
  });
}

// Flat kernels: the colour is fixed, d the destination as read.
struct FillK {
  static constexpr bool kDest = false;
  uint32_t c;
  uint32_t operator()(uint32_t) const { return c; }
};
template <class L>
struct FlatAlphaK {
  static constexpr bool kDest = true;
  L l;
  Row q;
  uint32_t sc;
  uint32_t operator()(uint32_t d) const {
    uint32_t out = sc;
    for (int c = 0; c < 3; ++c) out += l.Put(q[l.Get(d, c)], c);
    return out;
  }
};
template <class L>
struct FlatHalfK {
  static constexpr bool kDest = true;
  L l;
  uint32_t c;
  uint32_t operator()(uint32_t d) const { return (c & d) + (((c ^ d) >> 1) & l.M(1)); }
};
template <class L>
struct FlatSixteenthsK {
  static constexpr bool kDest = true;
  L l;
  uint32_t sc, m;
  uint32_t operator()(uint32_t d) const {
    uint32_t out = sc;
    for (int k = 1; k < 5; ++k)
      if (m & (16u >> k)) out += (d >> k) & l.M(k);
    return out;
  }
};
template <class L, bool Subtract>
struct FlatAddSubK {
  static constexpr bool kDest = true;
  L l;
  uint32_t sc;
  uint32_t operator()(uint32_t d) const { return Subtract ? Sub(l, d, sc) : Add(l, d, sc); }
};

template <class P, class K>
int WalkFlat(Side& l, Side& r, const RECT& area, const Job& j, const K& k) {
  return Walk(l, r, area, [&](int row, int x0, int x1) {
    uint8_t* d = j.dst + int64_t(row) * j.dstPitch;
    const uint8_t* rd = j.read + int64_t(row) * j.readPitch;
    for (int x = x0; x < x1; ++x) {
      uint32_t dv = 0;
      if constexpr (K::kDest) dv = Load<P>(rd + int64_t(x) * int64_t(sizeof(P)));
      Store<P>(d + int64_t(x) * int64_t(sizeof(P)), k(dv));
    }
  });
}

// The flat routine of the drawing state for one layout.
template <Layout K>
int DrawFlat(Side& l, Side& r, const RECT& area, const Job& j, const Lay<K>& lay, const Blend& b, uint32_t c) {
  using L = Lay<K>;
  using P = typename L::Pixel;
  c = P(c);
  if (b.mode == 0) return WalkFlat<P>(l, r, area, j, FillK{c});
  if (!b.coarse ? b.p == 0 : b.n == 0) return 0;
  const bool coarseStyle = b.coarse && !L::kGeneric;
  if (b.mode == 1) {
    if (!b.coarse ? b.p == 255 : b.n == 16) return WalkFlat<P>(l, r, area, j, FillK{c});
    if (!coarseStyle) return WalkFlat<P>(l, r, area, j, FlatAlphaK<L>{lay, Row(255 - b.p), TableScale(lay, Row(b.p), c)});
    if (b.n == 8) return WalkFlat<P>(l, r, area, j, FlatHalfK<L>{lay, c});
    return WalkFlat<P>(l, r, area, j, FlatSixteenthsK<L>{lay, CoarseScale(lay, c, b.n), 16 - b.n});
  }
  const uint32_t sc = !coarseStyle ? TableScale(lay, Row(b.p), c) : b.n == 16 ? c : CoarseScale(lay, c, b.n);
  if (b.mode == 2) return WalkFlat<P>(l, r, area, j, FlatAddSubK<L, false>{lay, sc});
  return WalkFlat<P>(l, r, area, j, FlatAddSubK<L, true>{lay, sc});
}

struct ByteK {
  static constexpr bool kDest = false, kPlane = false;
  bool operator()(uint32_t s, uint32_t, uint32_t, uint32_t& out) const {
    out = s;
    return true;
  }
};

template <Layout K>
int DrawTextured(Side& l, Side& r, const RECT& area, const Job& j, const Lay<K>& lay, const Blend& b, bool plane,
                 bool keyed) {
  using P = typename Lay<K>::Pixel;
  const KernelRows rows(b.p);
  SelectTextured(lay, b, plane, rows, [&](const auto& k) {
    if (keyed) WalkTextured<P, true>(l, r, area, j, k);
    else WalkTextured<P, false>(l, r, area, j, k);
  });
  return 0;
}

}  // namespace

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
    if (c.x < kMin || c.x > kMax || c.y < kMin || c.y > kMax) return -1;
    if (textured && (c.u < kMin || c.u > kMax || c.v < kMin || c.v > kMax)) return -1;
  }
  int32_t X[3], Y[3], U[3], V[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = corners[i].x * kOne + kOne / 2;
    Y[i] = corners[i].y * kOne + kOne / 2;
    U[i] = textured ? corners[i].u * kOne : 0;
    V[i] = textured ? corners[i].v * kOne : 0;
  }
  int xo[3] = {0, 1, 2}, yo[3] = {0, 1, 2};
  for (int i = 0; i < 2; ++i)
    for (int k = i + 1; k < 3; ++k) {
      if (X[xo[i]] > X[xo[k]]) std::swap(xo[i], xo[k]);
      if (Y[yo[i]] > Y[yo[k]]) std::swap(yo[i], yo[k]);
    }
  const int a0 = xo[0], a1 = xo[1], a2 = xo[2];
  const int32_t xd1 = (X[a1] - X[a0]) / kOne, yd1 = (Y[a1] - Y[a0]) / kOne;
  const int32_t ud1 = (U[a1] - U[a0]) / kOne, vd1 = (V[a1] - V[a0]) / kOne;
  const int32_t xd2 = (X[a2] - X[a0]) / kOne, yd2 = (Y[a2] - Y[a0]) / kOne;
  const int32_t ud2 = (U[a2] - U[a0]) / kOne, vd2 = (V[a2] - V[a0]) / kOne;
  const int32_t D = yd1 * xd2 - yd2 * xd1;
  if (D == 0) return -1;
  auto grad = [D](int32_t num) { return int32_t(int64_t(num) * kOne / D); };

  Job j{};
  j.usx = grad(yd1 * ud2 - yd2 * ud1);
  j.usy = grad(ud1 * xd2 - xd1 * ud2);
  j.vsx = grad(yd1 * vd2 - yd2 * vd1);
  j.vsy = grad(vd1 * xd2 - vd2 * xd1);
  j.refX = X[a0] / kOne;
  j.refY = Y[a0] / kOne;
  j.U0 = uint32_t(U[a0]);
  j.V0 = uint32_t(V[a0]);

  // The two sides from the corners sorted by y.
  const int b0 = yo[0], b1 = yo[1], b2 = yo[2];
  Side left{}, right{};
  bool ok = true;
  if (Y[b0] == Y[b1]) {
    const int lt = X[b0] <= X[b1] ? b0 : b1, rt = lt == b0 ? b1 : b0;
    left.cur = right.cur = 1;
    ok = MakeSeg(X[lt], Y[lt], X[b2], Y[b2], &left.seg[1]) && MakeSeg(X[rt], Y[rt], X[b2], Y[b2], &right.seg[1]);
  } else if (Y[b1] == Y[b2]) {
    const int lb = X[b1] > X[b2] ? b2 : b1, rb = lb == b1 ? b2 : b1;
    left.cur = right.cur = 1;
    ok = MakeSeg(X[b0], Y[b0], X[lb], Y[lb], &left.seg[1]) && MakeSeg(X[b0], Y[b0], X[rb], Y[rb], &right.seg[1]);
  } else {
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
  if (!ok) return -1;

  j.dst = destination;
  j.dstPitch = destinationPitch;
  j.read = read ? read : destination;
  j.readPitch = read ? readPitch : destinationPitch;
  const int depth = GetScreenColorDepth();
  const Blend b = ReadBlend(s);

  if (depth == 8) {
    if (!textured) return WalkFlat<uint8_t>(left, right, area, j, FillK{colour & 0xFF});
  } else if (depth != 16 && depth != 32) {
    return 0;
  } else if (b.mode < 0 || b.mode > 3) {
    return 0;
  }

  if (!textured) {
    if (depth == 32) return DrawFlat(left, right, area, j, Lay<Layout::k32>(nullptr), b, colour);
    switch (Layout16Of(ScreenColorInfo)) {
      case Layout::k565: return DrawFlat(left, right, area, j, Lay<Layout::k565>(nullptr), b, colour);
      case Layout::k555: return DrawFlat(left, right, area, j, Lay<Layout::k555>(nullptr), b, colour);
      default: {
        GenericInfo info{};
        if (!MakeGenericInfo(&info, 5)) return 0;
        return DrawFlat(left, right, area, j, Lay<Layout::kGeneric>(&info), b, colour);
      }
    }
  }

  j.src = source;
  j.srcPitch = sourcePitch;
  j.texW = std::min<uint32_t>(graph->Width, piece->Width);
  j.texH = std::min<uint32_t>(graph->Height, piece->Height);
  const bool plane = (piece->HasAlpha & 0xFF) != 0 && piece->AlphaBuffer;
  j.plane = plane ? piece->AlphaBuffer + int64_t(piece->SrcY) * piece->AlphaPitch + piece->SrcX : nullptr;
  j.planePitch = piece->AlphaPitch;
  if (depth == 8) {
    if (transFlag) return WalkTextured<uint8_t, true>(left, right, area, j, ByteK{});
    return WalkTextured<uint8_t, false>(left, right, area, j, ByteK{});
  }
  const bool keyed = transFlag == 1;
  if (keyed) j.key = ScreenKeyOf(*piece);
  if (depth == 32) return DrawTextured(left, right, area, j, Lay<Layout::k32>(nullptr), b, plane, keyed);
  j.key &= 0xFFFF;
  switch (Layout16Of(ScreenColorInfo)) {
    case Layout::k565: return DrawTextured(left, right, area, j, Lay<Layout::k565>(nullptr), b, plane, keyed);
    case Layout::k555: return DrawTextured(left, right, area, j, Lay<Layout::k555>(nullptr), b, plane, keyed);
    default: {
      GenericInfo info{};
      if (!MakeGenericInfo(&info, ScreenColorInfo.RedWidth)) return 0;
      return DrawTextured(left, right, area, j, Lay<Layout::kGeneric>(&info), b, plane, keyed);
    }
  }
}

}  // namespace poly

int G_DDraw_RasterizeTriangle(const TriangleVertex corners[3], GraphData* graph, int transFlag, uint8_t* destination,
                              int destinationPitch, const uint8_t* source, int sourcePitch, const uint8_t* read,
                              int readPitch, int colour) {
  return poly::RasterizeTriangle(corners, graph, transFlag, destination, destinationPitch, source, sourcePitch, read,
                                 readPitch, uint32_t(colour), poly::DrawState().DrawArea);
}
