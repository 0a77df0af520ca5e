// Which pixels the lines, box outlines, circles and ovals write, and how
// often: a 32-bit buffer counts the writes (see ShapeTest::CountWrites).
#include <set>
#include <string>

#include "shape_fixture.h"

namespace {

using Counts = std::map<std::pair<int, int>, int>;

// Every test here runs on a 32-bit screen, because CountWrites reads each pixel's value back as
// the number of times it was written.
class ShapeGeometry : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    StartAt(ScreenKind::k32);
  }
};

// Offsets from a centre, each written once unless listed again.
Counts Points(int cx, int cy, std::initializer_list<std::pair<int, int>> offsets) {
  Counts c;
  // Each listed offset adds one, so an offset listed twice expects a count of 2. This is how the
  // box corners below are written as doubled.
  for (auto [dx, dy] : offsets) ++c[{cx + dx, cy + dy}];
  return c;
}

// Rows of a filled shape: offset -> half-span from lo to hi.
struct Row {
  int dy, lo, hi;
};
// For each row, the offsets lo..hi (both inclusive) are added to cx at row cy + dy. Rows(0, 0,
// {{20, 15, 16}}) therefore means the absolute pixels (15,20) and (16,20).
Counts Rows(int cx, int cy, std::initializer_list<Row> rows) {
  Counts c;
  for (const Row& r : rows)
    for (int x = r.lo; x <= r.hi; ++x) ++c[{cx + x, cy + r.dy}];
  return c;
}
// A symmetric disc from its half-widths at row offsets 0, 1, 2 ...
Counts Disc(int cx, int cy, std::initializer_list<int> halfWidths) {
  Counts c;
  int dy = 0;
  for (int h : halfWidths) {
    // A half-width h marks 2h + 1 pixels. Rows with dy > 0 are mirrored above the centre, and row
    // 0 is counted only once. Disc(cx, cy, {1, 0}) gives 3 + 1 + 1 = 5 pixels.
    for (int x = -h; x <= h; ++x) {
      ++c[{cx + x, cy + dy}];
      if (dy) ++c[{cx + x, cy - dy}];
    }
    ++dy;
  }
  return c;
}
// The sum of all counts is the number of writes, while size() is the number of distinct pixels.
// The two differ only where a pixel is written more than once.
int Total(const Counts& c) {
  int n = 0;
  for (auto& [p, k] : c) n += k;
  return n;
}

TEST_F(ShapeGeometry, LinesStepFromTheFirstPointAndLeaveOutTheLast) {
  // Stepping along x from (0,0) to (5,2), y moves up after three pixels. The end point (5,2)
  // itself is never written.
  EXPECT_EQ(CountWrites([] { EXPECT_EQ(G_DDraw_DrawLine(0, 0, 5, 2, 1), 0); }),
            Points(0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}}));
  // Reversed, the line starts at (5,2) and leaves out (0,0). It writes the mirror image of the
  // forward pixels, (3,2) and (2,1), not the same set.
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(5, 2, 0, 0, 1); }),
            Points(0, 0, {{5, 2}, {4, 2}, {3, 2}, {2, 1}, {1, 1}}));
  // y-major, and the x-major tie.
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(10, 10, 12, 15, 1); }),
            Points(10, 10, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}}));
  // An exact diagonal writes one pixel per step, three in all, and leaves out (13,13).
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(10, 10, 13, 13, 1); }), Points(10, 10, {{0, 0}, {1, 1}, {2, 2}}));
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(7, 7, 8, 7, 1); }), Points(7, 7, {{0, 0}}));
  // A zero-length line writes nothing but still reports success.
  EXPECT_TRUE(CountWrites([] { EXPECT_EQ(G_DDraw_DrawLine(7, 7, 7, 7, 1), 0); }).empty());
}

TEST_F(ShapeGeometry, LinesAreClippedByTheirEquation) {
  SetDrawArea(0, 0, 640, 480);
  Counts row;
  for (int x = 0; x < 640; ++x) row[{x, 5}] = 1;
  // The right edge 640 is exclusive, so both directions fill columns 0..639 and nothing beyond
  // them.
  EXPECT_EQ(CountWrites([] { EXPECT_EQ(G_DDraw_DrawLine(-10, 5, 700, 5, 1), 0); }), row);
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(700, 5, -10, 5, 1); }), row);
  // No coordinate in its range: rejected although it crosses the area.
  EXPECT_TRUE(CountWrites([] { EXPECT_EQ(G_DDraw_DrawLine(-10, -10, 1000, 1000, 1), 0); }).empty());

  // A small area: lines entering at the left edge and leaving at the bottom.
  SetDrawArea(10, 10, 20, 20);
  // Entering at the corner, the first written pixel is (10,10). The end point (15,15) is still
  // left out.
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(5, 5, 15, 15, 1); }),
            Points(0, 0, {{10, 10}, {11, 11}, {12, 12}, {13, 13}, {14, 14}}));
  // Leaving through the bottom edge, the last written row is 19, because the area's bottom of 20
  // is exclusive.
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLine(12, 15, 30, 33, 1); }),
            Points(0, 0, {{12, 15}, {13, 16}, {14, 17}, {15, 18}, {16, 19}}));
  // In range on one coordinate but wholly beside the area.
  EXPECT_TRUE(CountWrites([] { EXPECT_EQ(G_DDraw_DrawLine(0, 12, 5, 30, 1), 0); }).empty());
}

TEST_F(ShapeGeometry, BoxOutlinesDrawTwoCornersTwice) {
  // The outline spans columns 2..5 and rows 3..5, one short of x2 and y2. The right-hand corners
  // (5,3) and (5,5) are each written twice, and the left-hand ones once.
  Counts box =
      Points(0, 0, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {5, 3}, {5, 4}, {5, 5}, {5, 5}, {4, 5}, {3, 5}, {2, 5}, {2, 4}});
  EXPECT_EQ(CountWrites([] { EXPECT_EQ(G_DDraw_DrawLineBox(2, 3, 6, 6, 1), 0); }), box);
  // A one-column box draws only column 2. Its rows get 2, 2 and 3 writes, 7 in all.
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLineBox(2, 3, 3, 6, 1); }),
            Points(0, 0, {{2, 3}, {2, 3}, {2, 4}, {2, 4}, {2, 5}, {2, 5}, {2, 5}}));
  // x1 = x2: column x1 - 1 and column x1.
  EXPECT_EQ(CountWrites([] { G_DDraw_DrawLineBox(4, 3, 4, 6, 1); }),
            Points(0, 0, {{3, 3}, {3, 4}, {3, 5}, {3, 5}, {4, 5}, {4, 4}}));
}

TEST_F(ShapeGeometry, CircleOutlines) {
  const int cx = 100, cy = 30;
  // The writes and pixels columns differ where pixels are written twice. For r = 3 there are 20
  // writes over 16 pixels, and the four extra writes are the diagonal points checked below.
  struct Case {
    int r, writes, pixels;
  } cases[] = {{0, 4, 1}, {1, 4, 4}, {2, 12, 12}, {3, 20, 16}, {5, 28, 28}, {10, 60, 56}};
  for (const Case& c : cases) {
    Counts got = CountWrites([&] { EXPECT_EQ(G_DDraw_DrawCircle(cx, cy, c.r, 1, 0), 0); });
    EXPECT_EQ(Total(got), c.writes) << c.r;
    EXPECT_EQ(int(got.size()), c.pixels) << c.r;
    // map::count only tests that the rightmost and topmost points were drawn, not how often.
    EXPECT_EQ(got.count({cx + c.r, cy}), 1u) << c.r;
    EXPECT_EQ(got.count({cx, cy - c.r}), 1u) << c.r;
  }
  // A radius-1 ring is the four neighbours of the centre, which itself stays unwritten.
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawCircle(cx, cy, 1, 1, 0); }),
            Points(cx, cy, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
  Counts r3 = CountWrites([&] { G_DDraw_DrawCircle(cx, cy, 3, 1, 0); });
  for (int sx : {-2, 2})
    for (int sy : {-2, 2}) EXPECT_EQ((r3[{cx + sx, cy + sy}]), 2);
}

TEST_F(ShapeGeometry, DiscsFillEachRowOnceAtFullWidth) {
  const int cx = 100, cy = 30;
  struct Case {
    int r;
    Counts want;
  } cases[] = {
      {0, Disc(cx, cy, {0})},
      {1, Disc(cx, cy, {1, 0})},
      {2, Disc(cx, cy, {2, 2, 1})},
      {3, Disc(cx, cy, {3, 3, 2, 1})},
      {5, Disc(cx, cy, {5, 5, 5, 4, 3, 2})},
      {10, Disc(cx, cy, {10, 10, 10, 10, 9, 9, 8, 7, 6, 5, 3})},
  };
  // These are the Totals of the Disc tables. For r = 2 with {2, 2, 1}: 5 + 2·5 + 2·3 = 21.
  const int sizes[] = {1, 5, 21, 37, 97, 349};
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Checking each table against its size first keeps a typo in a table from passing as a drawing
    // fault.
    EXPECT_EQ(Total(cases[i].want), sizes[i]);
    EXPECT_EQ(CountWrites([&] { EXPECT_EQ(G_DDraw_DrawCircle(cx, cy, cases[i].r, 1, 1), 0); }), cases[i].want)
        << cases[i].r;
  }
}

TEST_F(ShapeGeometry, ClippedCirclesLoseOnlyWhatLiesOutside) {
  const int cx = 20, cy = 20;
  // Drawn before the area is narrowed, these are the reference shapes the clipped draws are
  // filtered against.
  const Counts disc = CountWrites([&] { G_DDraw_DrawCircle(cx, cy, 10, 1, 1); });
  const Counts ring = CountWrites([&] { G_DDraw_DrawCircle(cx, cy, 10, 1, 0); });
  SetDrawArea(15, 12, 30, 30);  // the last column is 29 = cx + 9, the last row 29
  // The filter mirrors the draw area: left and top inclusive, right and bottom exclusive.
  auto inside = [](const Counts& c) {
    Counts out;
    for (auto& [p, k] : c)
      if (p.first >= 15 && p.first < 30 && p.second >= 12 && p.second < 30) out[p] = k;
    return out;
  };
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawCircle(cx, cy, 10, 1, 1); }), inside(disc));
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawCircle(cx, cy, 10, 1, 0); }), inside(ring));
  // A circle wholly right of the area writes nothing and still returns 0.
  EXPECT_TRUE(CountWrites([&] { EXPECT_EQ(G_DDraw_DrawCircle(200, 20, 10, 1, 1), 0); }).empty());
  // The centre left of the area: rows that reach into it start at its edge.
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawCircle(13, 20, 3, 1, 1); }),
            Rows(0, 0, {{20, 15, 16}, {19, 15, 16}, {21, 15, 16}, {18, 15, 15}, {22, 15, 15}}));
}

TEST_F(ShapeGeometry, OvalOutlines) {
  const int cx = 100, cy = 30;
  // The 5×3 outline is 28 pixels, each written once.
  EXPECT_EQ(
      CountWrites([&] { EXPECT_EQ(G_DDraw_DrawOval(cx, cy, 5, 3, 1, 0), 0); }),
      Points(cx, cy, {{-5, 0},  {5, 0},  {-5, 1},  {5, 1},  {-5, -1}, {5, -1}, {-4, 1},  {4, 1},  {-4, -1}, {4, -1},
                      {-4, 2},  {4, 2},  {-4, -2}, {4, -2}, {-3, 2},  {3, 2},  {-3, -2}, {3, -2}, {-2, 3},  {2, 3},
                      {-2, -3}, {2, -3}, {-1, 3},  {1, 3},  {-1, -3}, {1, -3}, {0, -3},  {0, 3}}));
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(cx, cy, 1, 1, 1, 0); }),
            Points(cx, cy, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
  // A flat oval overlaps itself on row 0: (±2,0) and (±1,0) are each written twice.
  EXPECT_EQ(
      CountWrites([&] { G_DDraw_DrawOval(cx, cy, 3, 1, 1, 0); }),
      Points(cx, cy,
             {{-3, 0}, {3, 0}, {-2, 0}, {2, 0}, {-2, 0}, {2, 0}, {-1, 0}, {1, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
  const Counts wide = CountWrites([&] { G_DDraw_DrawOval(cx, cy, 20, 10, 1, 0); });
  // size() equal to Total means no pixel of the 20×10 outline is written twice.
  EXPECT_EQ(wide.size(), 96u);
  EXPECT_EQ(Total(wide), 96);
  std::set<int> top;
  for (auto& [p, k] : wide)
    if (p.second == cy - 10) top.insert(p.first - cx);
  // Only the ends of the top row are checked: it runs from cx - 5 to cx + 5.
  EXPECT_EQ(*top.begin(), -5);
  EXPECT_EQ(*top.rbegin(), 5);
}

TEST_F(ShapeGeometry, FilledOvals) {
  const int cx = 100, cy = 30;
  // Row widths narrow from ±5 at the middle to ±4 and then ±2 at the top and bottom rows.
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(cx, cy, 5, 3, 1, 1); }),
            Rows(cx, cy, {{0, -5, 5}, {1, -5, 5}, {-1, -5, 5}, {2, -4, 4}, {-2, -4, 4}, {3, -2, 2}, {-3, -2, 2}}));
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(cx, cy, 3, 5, 1, 1); }), Rows(cx, cy,
                                                                             {{0, -3, 3},
                                                                              {1, -3, 3},
                                                                              {-1, -3, 3},
                                                                              {2, -3, 3},
                                                                              {-2, -3, 3},
                                                                              {3, -3, 3},
                                                                              {-3, -3, 3},
                                                                              {4, -2, 2},
                                                                              {-4, -2, 2},
                                                                              {5, -2, 2},
                                                                              {-5, -2, 2}}));
  // A 1×1 filled oval is a plus of five pixels.
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(cx, cy, 1, 1, 1, 1); }),
            Rows(cx, cy, {{0, -1, 1}, {-1, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(cx, cy, 3, 1, 1, 1); }),
            Rows(cx, cy, {{0, -3, 3}, {-1, 0, 0}, {1, 0, 0}}));
  const Counts big = CountWrites([&] { G_DDraw_DrawOval(cx, cy, 20, 10, 1, 1); });
  // As with size(), 661 writes on 661 pixels means every row is filled exactly once.
  EXPECT_EQ(Total(big), 661);
  EXPECT_EQ(big.size(), 661u);
  EXPECT_EQ(big.count({cx - 5, cy + 10}) + big.count({cx + 5, cy - 10}) + big.count({cx - 9, cy - 9}), 3u);
  EXPECT_EQ(big.count({cx - 6, cy + 10}) + big.count({cx + 10, cy - 9}), 0u);
}

TEST_F(ShapeGeometry, OvalExtentsAndSigns) {
  const int cx = 200, cy = 32;
  auto rowsOf = [](const Counts& c) {
    std::set<int> rows;
    for (auto& [p, k] : c) rows.insert(p.second);
    return std::make_pair(*rows.begin(), *rows.rbegin());
  };
  struct Case {
    int rx, ry, reach;
  } cases[] = {{10, 19, 19}, {4, 10, 11}, {6, 19, 20}};
  for (const Case& c : cases) {
    const auto rows = rowsOf(CountWrites([&] { G_DDraw_DrawOval(cx, cy, c.rx, c.ry, 1, 1); }));
    EXPECT_EQ(rows, std::make_pair(cy - c.reach, cy + c.reach)) << c.rx << "," << c.ry;
  }
  const Counts ref = CountWrites([&] { G_DDraw_DrawOval(cx, cy, 9, 5, 1, 0); });
  // The signs of the radii are ignored, so each sign combination draws the reference pixels.
  for (auto [rx, ry] : {std::pair{-9, 5}, {9, -5}, {-9, -5}})
    EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(cx, cy, rx, ry, 1, 0); }), ref);
  EXPECT_TRUE(CountWrites([&] {
                // A zero radius is refused with -1 and draws nothing, whether filled or outlined.
                EXPECT_EQ(G_DDraw_DrawOval(cx, cy, 0, 5, 1, 1), -1);
                EXPECT_EQ(G_DDraw_DrawOval(cx, cy, 5, 0, 1, 0), -1);
              }).empty());
}

TEST_F(ShapeGeometry, ClippedOvalsAndTheOrigin) {
  // A filled oval centred left of the area fills from the area's edge.
  SetDrawArea(10, 0, 100, 60);
  // The centre x = 7 lies left of the area, so every row starts at column 10. Row 0 ends at 7 + 5
  // = 12.
  EXPECT_EQ(CountWrites([&] { G_DDraw_DrawOval(7, 30, 5, 3, 1, 1); }),
            Rows(0, 30, {{0, 10, 12}, {1, 10, 12}, {-1, 10, 12}, {2, 10, 11}, {-2, 10, 11}}));
  // A draw-screen origin moves the writes, not the clipping.
  SetDrawArea(0, 0, 100, 40);
  State().ScreenArea.left = 3;
  State().ScreenArea.top = 2;
  // Clipping works in draw-screen coordinates and the origin (3,2) is added afterwards. The line
  // from x = -5 keeps only (0,1). The oval's left point at x = -1 is dropped, while (0,10) and
  // (2,10) are written twice.
  EXPECT_EQ(CountWrites([&] {
              G_DDraw_DrawOval(1, 10, 2, 1, 1, 0);
              G_DDraw_DrawLine(0, 0, 2, 0, 1);
              G_DDraw_DrawLine(-5, 1, 1, 1, 1);
            }),
            Points(3, 2, {{3, 10}, {0, 10}, {0, 10}, {2, 10}, {2, 10}, {1, 9}, {1, 11}, {0, 0}, {1, 0}, {0, 1}}));
  // The origin sits in the shared draw state, so it is zeroed again before the test ends.
  State().ScreenArea.left = 0;
  State().ScreenArea.top = 0;
}

}  // namespace
