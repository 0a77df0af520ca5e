// The triangle scan converter's coverage: rows from the top corner to the
// row above the bottom one, spans from the left edge to the right edge
// inclusive, clipped to the draw area, whatever the order of the corners.
#include <algorithm>
#include <set>
#include <utility>

#include "polygon_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

class TriangleCoverage : public PolygonTest {
 protected:
  static constexpr int kW = 50, kH = 40, kPitch = kW * 4 + 12;
  std::vector<uint8_t> buf = std::vector<uint8_t>(size_t(kPitch) * kH);

  void SetUp() override {
    PolygonTest::SetUp();
    Start(640, 480, 32);
    SetDrawScreen(-2);
    SetDrawArea(0, 0, kW, kH);
  }
  // Fills the corners flat in colour 1 on a cleared buffer; the result and
  // the pixels written.
  std::pair<int, Pixels> Fill(TriangleVertex a, TriangleVertex b, TriangleVertex c) {
    std::fill(buf.begin(), buf.end(), 0);
    const TriangleVertex v[3] = {a, b, c};
    const int r = G_DDraw_RasterizeTriangle(v, nullptr, 0, buf.data(), kPitch, nullptr, 0, buf.data(), kPitch, 1);
    Pixels out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kPitch; ++x)
        if (buf[size_t(y) * kPitch + x]) out.insert({x / 4, y});
    return {r, out};
  }
  static Pixels Rows(int y0, std::initializer_list<std::pair<int, int>> spans) {
    Pixels p;
    int y = y0;
    for (auto [a, b] : spans) {
      for (int x = a; x <= b; ++x) p.insert({x, y});
      ++y;
    }
    return p;
  }
};

TEST_F(TriangleCoverage, FlatTopTriangleInEveryCornerOrder) {
  Pixels expected;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x <= 10 - y; ++x) expected.insert({x, y});
  TriangleVertex c[3] = {{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
  std::sort(c, c + 3, [](auto& a, auto& b) { return a.x * 100 + a.y < b.x * 100 + b.y; });
  do {
    auto [r, px] = Fill(c[0], c[1], c[2]);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(px, expected);
  } while (std::next_permutation(c, c + 3, [](auto& a, auto& b) { return a.x * 100 + a.y < b.x * 100 + b.y; }));
}

TEST_F(TriangleCoverage, EdgesRowsAndClipping) {
  struct Case {
    const char* what;
    TriangleVertex a, b, c;
    Pixels expected;
  } cases[] = {
      {"one pixel high", {2, 5, 0, 0}, {8, 5, 0, 0}, {4, 6, 0, 0}, Rows(5, {{2, 8}})},
      {"flat bottom", {4, 2, 0, 0}, {0, 6, 0, 0}, {8, 6, 0, 0}, Rows(2, {{4, 4}, {3, 5}, {2, 6}, {1, 7}})},
      // The top corner's row is trunc(-0.5) = 0: the walk starts there with
      // that corner's own positions.
      {"top above the area", {0, -1, 0, 0}, {4, -1, 0, 0}, {0, 3, 0, 0}, Rows(0, {{0, 4}, {0, 3}, {0, 2}, {0, 1}})},
      // The right edge (exclusive) and the left edge of the area cut spans.
      {"cut on the right", {46, 0, 0, 0}, {56, 0, 0, 0}, {46, 2, 0, 0}, Rows(0, {{46, 49}, {46, 49}})},
      // Row 2's right end at -0.5 truncates to pixel 0, which is drawn.
      {"cut on the left", {-3, 0, 0, 0}, {1, 0, 0, 0}, {-3, 4, 0, 0}, Rows(0, {{0, 1}, {0, 0}, {0, 0}})},
      // Middle corner on the right: its second segment starts one unit
      // right of the corner.
      {"middle right", {2, 0, 0, 0}, {6, 2, 0, 0}, {2, 4, 0, 0}, Rows(0, {{2, 2}, {2, 4}, {2, 6}, {2, 4}})},
  };
  for (const Case& c : cases) {
    auto [r, px] = Fill(c.a, c.b, c.c);
    EXPECT_EQ(r, 0) << c.what;
    EXPECT_EQ(px, c.expected) << c.what;
  }
}

TEST_F(TriangleCoverage, RefusalsDrawNothing) {
  struct Case {
    const char* what;
    TriangleVertex a, b, c;
  } cases[] = {
      {"collinear", {0, 0, 0, 0}, {5, 5, 0, 0}, {10, 10, 0, 0}},
      {"two equal corners", {3, 3, 0, 0}, {3, 3, 0, 0}, {9, 1, 0, 0}},
      {"beyond the fixed-point range", {0, 0, 0, 0}, {9000, 0, 0, 0}, {0, 10, 0, 0}},
  };
  for (const Case& c : cases) {
    auto [r, px] = Fill(c.a, c.b, c.c);
    EXPECT_EQ(r, -1) << c.what;
    EXPECT_TRUE(px.empty()) << c.what;
  }
  plat::DdDevice* device = DDrawData.Device;
  DDrawData.Device = nullptr;
  auto [r, px] = Fill({0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0});
  DDrawData.Device = device;
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(px.empty());
  // A blend mode above 3 draws nothing on a 32-bit screen.
  GraphManage.DrawState.BlendMode = 5;
  GraphManage.DrawState.BlendParam = 128;
  auto [r5, px5] = Fill({0, 0, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0});
  EXPECT_EQ(r5, 0);
  EXPECT_TRUE(px5.empty());
}

}  // namespace
