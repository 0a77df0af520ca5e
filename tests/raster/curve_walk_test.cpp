// The walks that keep the circle's and the ellipse's stepping to a box give
// exactly the points and rows that the whole stepping puts into the box, in
// its order: compared with the plain steppers over every small radius and
// many larger ones, boxes round the curve, on it, beside it and far off.
// (Radii near the int limits, too large to step whole, are drawn on both
// rows in tests/d3d/huge_curves_test.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "raster/raster_api.h"

namespace {

using shape::CircleStepper;
using shape::CircleWalk;
using shape::CurveBox;
using shape::OvalStepper;
using shape::OvalWalk;

// What a curve puts into a box, as offsets from its centre: points, or rows
// (offset, first, last), each row taken once as the row tables take them.
struct Sink {
  CurveBox box;
  std::vector<std::tuple<int64_t, int64_t, int64_t>> out;
  std::set<int64_t> rowsDone;

  void Point(int64_t dx, int64_t dy) {
    if (dx >= box.left && dx <= box.right && dy >= box.top && dy <= box.bottom) out.emplace_back(dy, dx, dx);
  }
  void Span(int64_t dy, int64_t a, int64_t b) {
    if (b < box.left || a > box.right || dy < box.top || dy > box.bottom || rowsDone.count(dy)) return;
    rowsDone.insert(dy);
    out.emplace_back(dy, std::max(a, box.left), std::min(b, box.right));
  }
};

// One circle step mirrored as the software circle mirrors it.
void CircleStep(Sink& s, bool disc, int64_t X, int64_t Y, int64_t d) {
  if (!disc) {
    s.Point(-Y, X), s.Point(Y, X), s.Point(-Y, -X), s.Point(Y, -X);
    s.Point(-X, Y), s.Point(X, Y), s.Point(-X, -Y), s.Point(X, -Y);
    return;
  }
  s.Span(X, -Y, Y), s.Span(-X, -Y, Y);
  if (d >= 0) s.Span(Y, -X, X), s.Span(-Y, -X, X);
}

void CircleStart(Sink& s, bool disc, int64_t r) {
  if (!disc) {
    s.Point(-r, 0), s.Point(r, 0), s.Point(0, r), s.Point(0, -r);
  } else {
    s.Span(0, -r, r);
    if (3 - 2 * r >= 0) s.Span(r, 0, 0), s.Span(-r, 0, 0);
  }
}

auto WholeCircle(int64_t r, const CurveBox& box, bool disc) {
  Sink s{box, {}, {}};
  CircleStart(s, disc, r);
  CircleStepper c(r);
  while (c.Step()) CircleStep(s, disc, c.X, c.Y, c.d);
  return s.out;
}

auto WalkedCircle(int64_t r, const CurveBox& box, bool disc) {
  Sink s{box, {}, {}};
  CircleStart(s, disc, r);
  CircleWalk c(r, box, disc);
  while (c.Next()) CircleStep(s, disc, c.step.X, c.step.Y, c.step.d);
  return s.out;
}

auto WholeOval(int64_t rx, int64_t ry, const CurveBox& box, bool fill) {
  Sink s{box, {}, {}};
  OvalStepper st(rx, ry);
  bool column = false, row = false;
  fill ? s.Span(0, -rx, rx) : (s.Point(-rx, 0), s.Point(rx, 0));
  for (st.Step(&column, &row); st.i > 0; st.Step(&column, &row)) {
    if (fill && row) s.Span(st.j, -st.i, st.i), s.Span(-st.j, -st.i, st.i);
    if (!fill && (column || row)) s.Point(-st.i, st.j), s.Point(st.i, st.j), s.Point(-st.i, -st.j), s.Point(st.i, -st.j);
  }
  fill ? (s.Span(-st.j, 0, 0), s.Span(st.j, 0, 0)) : (s.Point(0, -st.j), s.Point(0, st.j));
  return s.out;
}

auto WalkedOval(int64_t rx, int64_t ry, const CurveBox& box, bool fill) {
  Sink s{box, {}, {}};
  OvalWalk w(rx, ry, box, fill);
  fill ? s.Span(0, -rx, rx) : (s.Point(-rx, 0), s.Point(rx, 0));
  while (w.Next()) {
    if (fill) s.Span(w.j, -w.i, w.i), s.Span(-w.j, -w.i, w.i);
    else s.Point(-w.i, w.j), s.Point(w.i, w.j), s.Point(-w.i, -w.j), s.Point(w.i, -w.j);
  }
  if (w.EndShows()) {
    const int64_t end = w.EndRow();
    fill ? (s.Span(-end, 0, 0), s.Span(end, 0, 0)) : (s.Point(0, -end), s.Point(0, end));
  }
  return s.out;
}

// Boxes of a 64 x 48 screen round a curve of radii a and b: over the
// centre, on each side of the curve, across it at several angles (where the
// walks start in the middle of the stepping), outside it and empty.
std::vector<CurveBox> Boxes(int64_t a, int64_t b) {
  std::vector<CurveBox> out = {{-1000000, -1000000, 1000000, 1000000}, {-32, -24, 31, 23}, {5, 5, 4, 40}};
  const int64_t xs[] = {0, a / 2, a - 20, a + 3, -a - 40, a + 100};
  const int64_t ys[] = {0, -b / 3, b - 10, -b - 40, b + 100};
  for (int64_t x : xs)
    for (int64_t y : ys) out.push_back({x, y, x + 63, y + 47});
  for (double angle : {0.3, 0.8, 1.2, 1.5, 2.5, 4.0, 5.5}) {
    const auto x = int64_t(double(a) * std::cos(angle)), y = int64_t(double(b) * std::sin(angle));
    out.push_back({x - 32, y - 24, x + 31, y + 23});
  }
  return out;
}

TEST(CurveWalk, CircleStepsMatchTheWholeStepping) {
  std::mt19937 rng(77);
  std::vector<int64_t> radii;
  for (int64_t r = 0; r <= 150; ++r) radii.push_back(r);
  for (int k = 0; k < 40; ++k) radii.push_back(150 + rng() % 6000);
  for (int64_t r : radii)
    for (const CurveBox& box : Boxes(r, r))
      for (bool disc : {false, true})
        ASSERT_EQ(WalkedCircle(r, box, disc), WholeCircle(r, box, disc))
            << "r " << r << " disc " << disc << " box " << box.left << "," << box.top;
}

TEST(CurveWalk, OvalStatesMatchTheWholeStepping) {
  std::mt19937 rng(91);
  std::vector<std::pair<int64_t, int64_t>> radii;
  for (int64_t a = 1; a <= 36; ++a)
    for (int64_t b = 1; b <= 36; ++b) radii.push_back({a, b});
  // Wide, tall, near circles and thin ones, whose runs the walks pass in
  // one go.
  for (int k = 0; k < 60; ++k) {
    int64_t a = 1 + rng() % 3000, b = 1 + rng() % 3000;
    if (k % 3 == 1) b = 1 + rng() % 40;
    if (k % 3 == 2) a = 1 + rng() % 40;
    if (std::max(a * a / b, b * b / a) > 400000) continue;
    radii.push_back({a, b});
  }
  for (auto [a, b] : radii)
    for (const CurveBox& box : Boxes(a, b))
      for (bool fill : {false, true})
        ASSERT_EQ(WalkedOval(a, b, box, fill), WholeOval(a, b, box, fill))
            << "rx " << a << " ry " << b << " fill " << fill << " box " << box.left << "," << box.top;
}

}  // namespace
