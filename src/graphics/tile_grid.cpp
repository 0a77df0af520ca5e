// The step both rows' tiled drawing shares: which tiles of a grid can reach
// the rectangle being tiled. A grid covers the rectangle's diagonal in both
// directions, so most of it lies outside, and a large rectangle asks for
// more tiles than could ever be drawn; only those near the visible part are
// handed to the quad draw, each where the row's own arithmetic puts it.
#include <algorithm>
#include <cmath>

#include "graphics/graphics_backend.h"

TileGridRecord TileGrid;

namespace {

// How far beyond its corners' box a quad draw may write: the software quad
// works in a box 2 pixels above and left of its corners and 4 below and
// right, and corners are truncated to whole pixels.
constexpr double kReach = 8;
// Blocks of at most this many tiles are handed over whole rather than split.
constexpr int64_t kLeafTiles = 64;

struct GridWalk {
  RECT clip;
  TileSpotOf spotOf;
  const void* grid;
  bool runningSums;
  std::vector<TileRun> pieces;

  bool Reaches(const TileSpot (&s)[4]) const {
    double l = s[0].left, t = s[0].top, r = s[0].right, b = s[0].bottom;
    for (const TileSpot& q : s) {
      // A spot without a place (no finite arithmetic gives one) is drawn.
      if (std::isnan(q.left) || std::isnan(q.top) || std::isnan(q.right) || std::isnan(q.bottom)) return true;
      l = std::min(l, q.left), t = std::min(t, q.top), r = std::max(r, q.right), b = std::max(b, q.bottom);
    }
    return r >= clip.left - kReach && l <= clip.right + kReach && b >= clip.top - kReach &&
           t <= clip.bottom + kReach;
  }

  // Rows r0 to r1, columns k0 to k1.
  void Visit(int64_t r0, int64_t r1, int64_t k0, int64_t k1) {
    TileSpot s[4] = {spotOf(grid, r0, k0), spotOf(grid, r0, k1), {}, {}};
    s[2] = r1 == r0 ? s[0] : spotOf(grid, r1, k0);
    // Each coordinate moves one way down a column: rows whose ends meet are
    // all one row from this column on.
    if (runningSums && r1 > r0 && s[2].x == s[0].x && s[2].y == s[0].y) r1 = r0, s[2] = s[0];
    s[3] = r1 == r0 ? s[1] : spotOf(grid, r1, k1);
    if (!Reaches(s)) return;
    const int64_t rows = r1 - r0 + 1, cols = k1 - k0 + 1;
    if (rows <= kLeafTiles && cols <= kLeafTiles / rows) {
      for (int64_t r = r0; r <= r1; ++r) pieces.push_back(TileRun{r, k0, k1});
      return;
    }
    if (rows >= cols) {
      const int64_t mid = r0 + (r1 - r0) / 2;
      Visit(r0, mid, k0, k1);
      Visit(mid + 1, r1, k0, k1);
    } else {
      const int64_t mid = k0 + (k1 - k0) / 2;
      Visit(r0, r1, k0, mid);
      Visit(r0, r1, mid + 1, k1);
    }
  }
};

}  // namespace

std::vector<TileRun> VisibleTileRuns(int64_t n, const RECT& clip, TileSpotOf spotOf, const void* grid,
                                     bool runningSums) {
  std::vector<TileRun> runs;
  if (n <= 0 || clip.right <= clip.left || clip.bottom <= clip.top) return runs;
  GridWalk walk{clip, spotOf, grid, runningSums, {}};
  walk.Visit(0, n - 1, 0, n - 1);
  std::sort(walk.pieces.begin(), walk.pieces.end(), [](const TileRun& a, const TileRun& b) {
    return a.row != b.row ? a.row < b.row : a.first < b.first;
  });
  // The tiles of one row that reach a rectangle are consecutive: one run
  // from its first to its last piece.
  for (const TileRun& p : walk.pieces) {
    if (!runs.empty() && runs.back().row == p.row) {
      runs.back().last = std::max(runs.back().last, p.last);
    } else {
      runs.push_back(p);
    }
  }
  for (const TileRun& r : runs) TileGrid.TilesHandedOver += r.last - r.first + 1;
  return runs;
}

float RunningSum(float x, float step, int64_t count) {
  while (count > 0) {
    const float z = x + step;
    --count;
    // A sum that does not move never moves again.
    if (z == x || std::isnan(z)) return z;
    int e = 0, before = 0;
    std::frexp(x, &before);
    std::frexp(z, &e);
    const bool inside = std::fpclassify(x) == FP_NORMAL && std::fpclassify(z) == FP_NORMAL &&
                        std::signbit(x) == std::signbit(z) && e == before;
    x = z;
    if (!inside || count == 0) continue;
    // |x| lies in [lo, 2 lo), where floats are multiples of u, and so did
    // the sum before it: x was rounded from a multiple of u plus the step,
    // a tie going to even. From here every step whose sum stays inside the
    // binade adds the same multiple of u: jump over them.
    const float w = x + step;
    if (w == x) return x;
    const double lo = std::ldexp(1.0, e - 1), hi = 2 * lo, u = std::ldexp(1.0, e - 24);
    const double a = std::fabs(double(x)), b = std::fabs(double(w));
    if (std::signbit(x) != std::signbit(w) || a < lo + u || a > hi - u || b < lo + u || b > hi - u) continue;
    const double d = b - a;
    int64_t m = std::min(count, int64_t((d > 0 ? hi - u - a : a - lo - u) / std::fabs(d)));
    while (m > 0 && (a + double(m) * d > hi - u || a + double(m) * d < lo + u)) --m;
    x = float(std::copysign(a + double(m) * d, double(x)));
    count -= m;
  }
  return x;
}
