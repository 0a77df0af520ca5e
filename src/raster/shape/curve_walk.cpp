// The walks that keep the circle's and the ellipse's stepping to what a box
// can show. A radius near the int limits means billions of steps; only the
// few near the box are taken, and the stepping's state at the first of them
// is worked out in closed form, so that every step taken has exactly the
// values the whole walk would have given it.
#include <algorithm>
#include <climits>
#include <cmath>

#include "raster/raster_api.h"

namespace shape {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// Single steps a walk takes before it jumps: jumps cost about as much.
constexpr int kSteps = 256;

// The integer square root of n >= 0.
int64_t Isqrt(i128 n) {
  if (n <= 0) return 0;
  auto s = static_cast<int64_t>(std::sqrt(static_cast<long double>(n)));
  while (s > 0 && i128(s) * s > n) --s;
  while (i128(s + 1) * (s + 1) <= n) ++s;
  return s;
}

// The least x >= from with pred(x), for a pred that once true stays true up
// to cap, where it is taken as true.
template <class Pred>
int64_t FirstFrom(int64_t from, int64_t cap, Pred pred) {
  if (from >= cap || pred(from)) return std::min(from, cap);
  int64_t below = from, step = 1, at;
  for (;;) {
    at = cap - below > step ? below + step : cap;
    if (at == cap || pred(at)) break;
    below = at;
    step *= 2;
  }
  while (at - below > 1) {
    const int64_t mid = below + (at - below) / 2;
    if (pred(mid)) at = mid;
    else below = mid;
  }
  return at;
}

// The sum of floor((a k + b) / m) for k from 0 to n - 1, by Euclid's steps.
// Every term added is part of the result, which fits.
u128 FloorSum(u128 n, u128 m, u128 a, u128 b) {
  u128 sum = 0;
  for (;;) {
    if (a >= m) sum += (n - 1) * n / 2 * (a / m), a %= m;
    if (b >= m) sum += n * (b / m), b %= m;
    const u128 top = a * n + b;
    if (top < m) return sum;
    n = top / m;
    b = top % m;
    std::swap(m, a);
  }
}

// The circle's row offset at step X: the stepping keeps Y the least y >= 0
// with y (y + 1) >= r^2 - X^2 through the whole octant.
int64_t CircleY(int64_t r, int64_t x) {
  const i128 n = i128(r) * r - i128(x) * x;
  if (n <= 0) return 0;
  int64_t y = std::max<int64_t>(Isqrt(n) - 1, 0);
  while (i128(y) * (y + 1) < n) ++y;
  return y;
}

}  // namespace

MirroredRuns::MirroredRuns(int64_t from, int64_t to) {
  if (from > to) return;
  auto add = [this](int64_t a, int64_t b) {
    if (a > b) return;
    first[count] = a, last[count] = b, ++count;
  };
  add(std::max<int64_t>(from, 0), to);
  add(std::max<int64_t>(-to, 0), -from);
  if (count == 2) {
    if (first[1] < first[0]) std::swap(first[0], first[1]), std::swap(last[0], last[1]);
    if (first[1] <= last[0] + 1) last[0] = std::max(last[0], last[1]), count = 1;
  }
}

int64_t MirroredRuns::NextFrom(int64_t k) const {
  for (int n = 0; n < count; ++n)
    if (k <= last[n]) return std::max(k, first[n]);
  return INT64_MAX;
}

int64_t MirroredRuns::PrevFrom(int64_t k) const {
  for (int n = count - 1; n >= 0; --n)
    if (k >= first[n]) return std::min(k, last[n]);
  return -1;
}

int64_t MirroredRuns::RunEnd(int64_t k) const {
  for (int n = 0; n < count; ++n)
    if (k >= first[n] && k <= last[n]) return last[n];
  return -1;
}

// ---------------------------------------------------------------------------
// The circle
// ---------------------------------------------------------------------------

CircleWalk::CircleWalk(int64_t r, const CurveBox& box, bool disc)
    : step(r), r_(r), disc_(disc), columns_(box.left, box.right), rows_(box.top, box.bottom) {
  // X - Y falls at every step, so the octant's steps are a run from 1: to
  // the last X with Y >= X, that is with (X - 1) X < r^2 - X^2.
  const i128 rr = i128(r) * r;
  int64_t x = Isqrt(rr / 2);
  while (2 * i128(x + 1) * (x + 1) - (x + 1) < rr) ++x;
  while (x > 0 && 2 * i128(x) * x - x >= rr) --x;
  last_ = x;
}

int64_t CircleWalk::NextCandidate(int64_t from) {
  // A step's rows y +- X show for X in the rows' runs, and an outline's
  // points x +- X for X in the columns' runs.
  const int64_t next = rows_.NextFrom(from);
  if (next == from) return from;
  if (!disc_) return std::min(next, columns_.NextFrom(from));
  // A disc draws rows y +- Y at the last step with that Y (where d >= 0):
  // the least such step from here has the greatest Y in the rows' runs that
  // is not above the Y here. It stays the least until the walk passes it.
  if (rowEnd_ < from) {
    const int64_t y = rows_.PrevFrom(CircleY(r_, from));
    rowEnd_ = y >= 1 ? Isqrt(i128(r_) * r_ - i128(y) * (y - 1) - 1) : INT64_MAX;
  }
  return std::min(next, rowEnd_);
}

void CircleWalk::JumpTo(int64_t x) {
  const int64_t y = CircleY(r_, x);
  step.X = x;
  step.Y = y;
  step.d = int64_t(2 * i128(x + 1) * (x + 1) + i128(y) * y + i128(y - 1) * (y - 1) - 2 * i128(r_) * r_);
}

bool CircleWalk::NextRun() {
  if (step.X >= last_) return false;
  const int64_t x = NextCandidate(step.X + 1);
  if (x > last_) {
    step.X = last_;
    return false;
  }
  if (x == step.X + 1) step.Step();
  else JumpTo(x);
  // The run of steps in the box's rows (or, for an outline, columns) that
  // this one starts is taken step by step.
  int64_t end = std::max(x, rows_.RunEnd(x));
  if (!disc_) end = std::max(end, columns_.RunEnd(x));
  runEnd_ = std::min(end, last_);
  return true;
}

// ---------------------------------------------------------------------------
// The ellipse's path
// ---------------------------------------------------------------------------
//
// The wide stepping moves i down freely (h = rx - i) and feeds the
// accumulator at every would-be row move (v counts them, j = v ry / t); the
// tall one moves j up freely (v = j) and feeds it at every would-be column
// move (h counts them, i = rx - h rx / t). Each move adds to d1 and d2 an
// amount that depends only on the new value of the coordinate it moves, so
// d1 = C0 + P(h) + R(v) and d2 = d1 - Gap(h, v). From (h, v) the stepping
// moves v alone while d1 < 0, h alone while d1 >= 0 and d2 >= 0, and both
// otherwise. d1 grows with v and falls with h, so a column is left at
// G(h), the least v with d1 >= 0, and a row at K(v), the least h with a
// negative decision, unless the path entered them later. For the first
// columns the entry never comes later (checked below), and past a short
// stretch across the band between the two boundaries, neither does a row's.

OvalPath::OvalPath(int64_t radiusX, int64_t radiusY)
    : wide(radiusX >= radiusY),
      rx(radiusX),
      ry(radiusY),
      t(wide ? radiusX * radiusX / radiusY : radiusY * radiusY / radiusX),
      hEnd(wide ? radiusX : t),
      feed_(wide ? radiusY : radiusX) {}

int64_t OvalPath::I(int64_t h) const { return wide ? rx - h : rx - int64_t(i128(h) * feed_ / t); }
int64_t OvalPath::J(int64_t v) const { return wide ? int64_t(i128(v) * feed_ / t) : v; }

// The sum of the fed coordinate's values after each of n feeds.
i128 OvalPath::S(int64_t n) const { return n <= 0 ? 0 : i128(FloorSum(u128(n) + 1, u128(t), u128(feed_), 0)); }

i128 OvalPath::P(int64_t h) const {
  if (wide) {
    const i128 i = rx - h;
    return 2 * i * i - 2 * i;
  }
  return -4 * i128(h) * rx + 4 * S(h);
}

i128 OvalPath::R(int64_t v) const { return wide ? 2 * i128(v) + 4 * S(v) : 2 * i128(v) * v + 4 * i128(v); }

i128 OvalPath::Gap(int64_t h, int64_t v) const {
  return wide ? 2 * i128(I(h)) + 2 * i128(v) : 2 * i128(rx) + 2 * i128(v) - 2 * i128(h);
}

i128 OvalPath::D1(int64_t h, int64_t v) const {
  const i128 c0 = wide ? 3 - 2 * i128(rx) * rx : 3 - 2 * i128(rx);
  return c0 + P(h) + R(v);
}

// What a move to v adds to d1.
i128 OvalPath::A1(int64_t v) const { return wide ? 4 * i128(J(v)) + 2 : 4 * i128(v) + 2; }

void OvalPath::StateAt(int64_t h, int64_t v, OvalStepper* st) const {
  const i128 d1 = D1(h, v);
  st->i = I(h);
  st->j = J(v);
  st->d1 = int64_t(d1);
  st->d2 = int64_t(d1 - Gap(h, v));
  st->acc = wide ? int64_t(i128(v) * ry - i128(st->j) * t) : int64_t(i128(h) * rx - i128(rx - st->i) * t);
}

int64_t OvalPath::G(int64_t h) const {
  const i128 p = D1(h, 0) - R(0);
  return FirstFrom(0, INT64_MAX, [&](int64_t v) { return p + R(v) >= 0; });
}

int64_t OvalPath::G2(int64_t h) const {
  const i128 p = D1(h, 0) - R(0);
  return FirstFrom(0, INT64_MAX, [&](int64_t v) { return p + R(v) - Gap(h, v) >= 0; });
}

// Both decisions fall with h while i > 0.
int64_t OvalPath::K(int64_t v, int64_t from) const {
  const i128 r = D1(0, v) - P(0);
  return FirstFrom(from, hEnd, [&](int64_t h) {
    const i128 d1 = r + P(h);
    return d1 < 0 || d1 - Gap(h, v) < 0;
  });
}

// How far the path runs along the diagonal from (h, v), where d1 lies in
// [0, Gap) and Gap stays the same: what a diagonal move adds to d1 grows
// along it, so d1 first falls and then rises, and leaves [0, Gap) at most
// once on each side.
int64_t OvalPath::DiagonalRun(int64_t h, int64_t v) const {
  const int64_t most = hEnd - h;
  const i128 gap = Gap(h, v);
  auto d1 = [&](int64_t n) { return D1(h + n, v + n); };
  const int64_t turn =
      FirstFrom(0, most, [&](int64_t n) { return A1(v + n + 1) - 4 * i128(I(h + n + 1)) >= 0; });
  if (turn >= 1) {
    const int64_t below = FirstFrom(1, turn, [&](int64_t n) { return d1(n) < 0; });
    if (below < turn || d1(turn) < 0) return below;
  }
  return FirstFrom(std::max<int64_t>(turn, 1), most, [&](int64_t n) { return d1(n) >= gap; });
}

// One run of the path from (h, v): single moves first, then the run's end
// in closed form.
void OvalPath::Run(int64_t* ph, int64_t* pv) const {
  int64_t& h = *ph;
  int64_t& v = *pv;
  const i128 d1 = D1(h, v);
  if (d1 < 0) {
    for (int n = 0; n < kSteps; ++n)
      if (D1(h, ++v) >= 0) return;
    v = G(h);
  } else if (d1 - Gap(h, v) >= 0) {
    h = K(v, h);
  } else {
    for (int n = 0; n < kSteps; ++n) {
      ++h, ++v;
      if (h >= hEnd) return;
      const i128 e = D1(h, v);
      if (e < 0 || e >= Gap(h, v)) return;
    }
    const int64_t n = DiagonalRun(h, v);
    h += n, v += n;
  }
}

// Whether column h is left at G(h) and column h + 1 entered no later than
// G(h + 1): a column entered late would need d1 to fall less across a
// column (by 4 i) than it rises across the last row below G(h).
bool OvalPath::FitsColumns(int64_t h) const {
  const int64_t g = G(h);
  return g >= 1 && 4 * i128(I(h + 1)) >= A1(g);
}

void OvalPath::Settle() {
  if (settled_) return;
  settled_ = true;
  // The columns that fit are the first ones: what the test compares falls
  // and rises along the path.
  if (hEnd >= 2 && FitsColumns(0)) {
    lastColumn_ = FitsColumns(hEnd - 2) ? hEnd - 1
                                        : FirstFrom(0, hEnd - 2, [&](int64_t h) { return !FitsColumns(h); });
  }
  lastColumnExit_ = G(lastColumn_);
  int64_t h = lastColumn_, v = lastColumnExit_;
  cornersH_.push_back(h);
  cornersV_.push_back(v);
  while (h < hEnd) {
    const int64_t v0 = v;
    Run(&h, &v);
    cornersH_.push_back(h);
    cornersV_.push_back(v);
    if (h >= hEnd || v == v0) continue;
    // A row entered at or before K(v) ends there, and so does every later
    // one once d2 falls by no more across a column (by 4 i - 2) than it
    // rises across a row.
    const int64_t k = K(v, 0);
    if (h <= k && (k == hEnd || (k >= 1 && 4 * i128(I(k)) - 2 <= A1(v + 1) - 2))) {
      rowsFollow_ = true;
      syncColumn_ = h;
      syncRow_ = v;
      break;
    }
  }
}

int64_t OvalPath::EnterColumn(int64_t h) {
  if (h <= 0) return 0;
  Settle();
  if (h <= lastColumn_ + 1) {
    const int64_t g = G(h - 1);
    return g + (D1(h - 1, g) - Gap(h - 1, g) < 0 ? 1 : 0);
  }
  if (!rowsFollow_ || h <= syncColumn_) {
    const size_t k = std::lower_bound(cornersH_.begin(), cornersH_.end(), h) - cornersH_.begin();
    const int64_t dh = cornersH_[k] - cornersH_[k - 1], dv = cornersV_[k] - cornersV_[k - 1];
    return cornersV_[k - 1] + (dh == dv ? h - cornersH_[k - 1] : 0);
  }
  return std::max({syncRow_, G(h - 1), G2(h - 1)});
}

int64_t OvalPath::EnterRow(int64_t v) {
  if (v <= 0) return 0;
  Settle();
  if (v <= lastColumnExit_) {
    const i128 r = D1(0, v - 1) - P(0);
    return FirstFrom(0, hEnd, [&](int64_t h) { return r + P(h) < 0; });
  }
  if (!rowsFollow_ || v <= syncRow_) {
    const size_t k = std::lower_bound(cornersV_.begin(), cornersV_.end(), v) - cornersV_.begin();
    const int64_t dh = cornersH_[k] - cornersH_[k - 1], dv = cornersV_[k] - cornersV_[k - 1];
    return cornersH_[k - 1] + (dh == dv ? v - cornersV_[k - 1] : 0);
  }
  const int64_t k = K(v - 1, 0);
  return k + (D1(k, v - 1) >= 0 ? 1 : 0);
}

int64_t OvalPath::EndRow() { return J(EnterColumn(hEnd)); }

int64_t OvalPath::FirstVOfRow(int64_t j) const {
  if (!wide) return j;
  const i128 top = i128(j) * t;
  return int64_t((top + ry - 1) / ry);
}

int64_t OvalPath::FirstHOfColumn(int64_t i) const {
  if (i >= rx) return 0;
  if (wide) return rx - i;
  const i128 top = i128(rx - i) * t;
  return int64_t((top + rx - 1) / rx);
}

// ---------------------------------------------------------------------------
// The ellipse's walk
// ---------------------------------------------------------------------------

OvalWalk::OvalWalk(int64_t rx, int64_t ry, const CurveBox& box, bool fill)
    : path_(rx, ry),
      fill_(fill),
      columns_(box.left, box.right),
      rows_(box.top, box.bottom),
      minI_(std::max<int64_t>({0, box.left, -box.right})),
      st_(rx, ry) {}

// Passes in one go the steps of a run that move neither i nor j: the fed
// coordinate's moves up to the accumulator's turn.
void OvalWalk::PassQuietRun() {
  if (st_.wide && st_.d1 < 0) {
    const int64_t turns = (st_.t - st_.acc + st_.ry - 1) / st_.ry;
    const int64_t rises = (-st_.d1 + 4 * st_.j + 1) / (4 * st_.j + 2);
    const int64_t n = std::min(turns - 1, rises - 1);
    if (n > 0) {
      v_ += n, st_.acc += n * st_.ry;
      st_.d1 += n * (4 * st_.j + 2), st_.d2 += n * 4 * st_.j;
    }
  } else if (!st_.wide && st_.d1 >= 0 && st_.d2 >= 0) {
    const int64_t turns = (st_.t - st_.acc + st_.rx - 1) / st_.rx;
    const int64_t n = std::min({turns - 1, st_.d1 / (4 * st_.i), st_.d2 / (4 * st_.i - 2)});
    if (n > 0) {
      h_ += n, st_.acc += n * st_.rx;
      st_.d1 -= n * 4 * st_.i, st_.d2 -= n * (4 * st_.i - 2);
    }
  }
}

void OvalWalk::SetAt(int64_t h, int64_t v) {
  path_.StateAt(h, v, &st_);
  h_ = h;
  v_ = v;
}

int64_t OvalWalk::LastV() {
  if (lastV_ < 0) lastV_ = path_.EnterColumn(path_.hEnd);
  return lastV_;
}

int64_t OvalWalk::EndRow() {
  if (lastV_ < 0) {
    // A short rest of the stepping is stepped through, from a copy of where
    // the walk stands; a long one is worked out.
    const OvalStepper st = st_;
    const int64_t h = h_, v = v_;
    for (int n = 0; n < 16 * kSteps && h_ < path_.hEnd; ++n) {
      bool movedColumn = false, movedRow = false;
      PassQuietRun();
      StepOnce(&movedColumn, &movedRow);
    }
    if (h_ >= path_.hEnd) lastV_ = v_;
    st_ = st, h_ = h, v_ = v;
  }
  return path_.J(LastV());
}

// To the next state the stepping draws.
void OvalWalk::Advance() {
  for (int n = 0; n < kSteps; ++n) {
    bool movedColumn = false, movedRow = false;
    if (n >= 8) PassQuietRun();
    StepOnce(&movedColumn, &movedRow);
    if (h_ >= path_.hEnd || Drawn(movedColumn, movedRow)) return;
  }
  // A long run that moves only what is not drawn: to the next row's first
  // state or, for an outline, the next column's if that comes first.
  int64_t h = path_.hEnd, v = LastV();
  const int64_t nextRow = path_.FirstVOfRow(st_.j + 1);
  if (nextRow <= v) h = path_.EnterRow(nextRow), v = nextRow;
  if (!fill_) {
    const int64_t nextColumn = path_.FirstHOfColumn(st_.i - 1);
    if (nextColumn <= h) h = nextColumn, v = path_.EnterColumn(nextColumn);
  }
  SetAt(h, v);
}

// From a state that cannot show to the first later one that may; false when
// none is left.
bool OvalWalk::SkipHidden() {
  // i only falls and j only rises.
  const int64_t row = rows_.NextFrom(st_.j);
  const int64_t column = fill_ ? st_.i : columns_.PrevFrom(st_.i);
  if (row == INT64_MAX || column < std::max<int64_t>(minI_, 1)) return false;
  for (int n = 0; n < 64; ++n) {
    Advance();
    if (h_ >= path_.hEnd || Shows()) return true;
  }
  return JumpToShown();
}

bool OvalWalk::JumpToShown() {
  const int64_t row = rows_.NextFrom(st_.j);
  const int64_t column = fill_ ? st_.i : columns_.PrevFrom(st_.i);
  if (row == INT64_MAX || column < std::max<int64_t>(minI_, 1)) return false;
  const int64_t v = path_.FirstVOfRow(row);
  if (v > LastV()) return false;
  if (fill_) {
    SetAt(path_.EnterRow(v), v);
    return true;
  }
  const int64_t h = path_.FirstHOfColumn(column);
  // The later of the first state in a column that shows and the first in a
  // row that shows.
  int64_t toH = h_, toV = v_;
  if (h > toH) toH = h, toV = path_.EnterColumn(h);
  if (v > toV) {
    const int64_t rowH = path_.EnterRow(v);
    if (rowH > toH || (rowH == toH && v > toV)) toH = rowH, toV = v;
  }
  SetAt(toH, toV);
  return true;
}

// After a step that did not land on a state that is drawn and shows.
bool OvalWalk::Continue(bool movedColumn, bool movedRow) {
  if (h_ < path_.hEnd && !Drawn(movedColumn, movedRow)) Advance();
  for (;;) {
    if (h_ >= path_.hEnd) {
      done_ = true;
      lastV_ = v_;
      return false;
    }
    if (Shows()) {
      i = st_.i;
      j = st_.j;
      return true;
    }
    if (!SkipHidden()) {
      done_ = true;
      return false;
    }
  }
}

}  // namespace shape
