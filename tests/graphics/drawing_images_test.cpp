// The image front ends end to end on a 32-bit back buffer: where each one
// puts which texel of a graphic, and what it leaves alone.
#include <functional>
#include <map>
#include <utility>

#include "drawing_support.h"

namespace {

using Pixel = std::pair<int, int>;
using Picture = std::map<Pixel, uint32_t>;

// Texel (u, v) of the test graphics: its coordinates, readable in a dump.
uint32_t Texel(int u, int v) { return 0x400000u | uint32_t(u) << 8 | uint32_t(v); }

int MakeCoded(int w, int h) {
  std::vector<uint32_t> rgb;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) rgb.push_back(Texel(u, v));
  return DrawingTest::MakeGraphic(w, h, rgb);
}

// Every pixel of the back buffer that is not black.
Picture Drawn() {
  const auto back = DrawingTest::BackPixels();
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  Picture out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (uint32_t p = back[size_t(y) * w + x] & 0xFFFFFF) out[{x, y}] = p;
  return out;
}

// The graphic's texels placed with (u, v) -> pixel.
template <class F>
Picture Placed(int w, int h, F&& at) {
  Picture out;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) out[at(u, v)] = Texel(u, v);
  return out;
}

}  // namespace

class DrawingImages : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    StartScreen(32);
    FillBack(0);
    g = MakeCoded(4, 3);
    ASSERT_NE(g, -1);
  }
  int g = -1;
};

TEST_F(DrawingImages, PlainMirroredAndCentredDrawsPlaceEveryTexel) {
  const struct {
    const char* name;
    std::function<int()> draw;
    std::function<Pixel(int, int)> at;
  } cases[] = {
      {"DrawGraph", [&] { return DrawGraph(5, 6, g, 0); }, [](int u, int v) { return Pixel{5 + u, 6 + v}; }},
      {"DrawExtendGraph natural size", [&] { return DrawExtendGraph(5, 6, 9, 9, g, 0); },
       [](int u, int v) { return Pixel{5 + u, 6 + v}; }},
      {"DrawReverseGraph", [&] { return DrawReverseGraph(5, 6, g, 0); },
       [](int u, int v) { return Pixel{5 + 3 - u, 6 + v}; }},
      {"DrawRotaGraphCenter, no turn or scale", [&] { return DrawRotaGraphCenter(10, 10, 1, 2, 1.0, 0.0, g, 0, 0); },
       [](int u, int v) { return Pixel{9 + u, 8 + v}; }},
      {"DrawRotaGraphCenter mirrored", [&] { return DrawRotaGraphCenter(10, 10, 1, 2, 1.0, 0.0, g, 0, 1); },
       [](int u, int v) { return Pixel{9 + 3 - u, 8 + v}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FillBack(0);
    EXPECT_EQ(c.draw(), 0);
    EXPECT_EQ(Drawn(), Placed(4, 3, c.at));
  }
}

TEST_F(DrawingImages, StretchedDrawRepeatsTexels) {
  EXPECT_EQ(DrawExtendGraph(10, 20, 18, 26, g, 0), 0);
  Picture expected;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) expected[{10 + x, 20 + y}] = Texel(x / 2, y / 2);
  EXPECT_EQ(Drawn(), expected);
}

// Only the source rectangle lands, at (x, y), mirrored or not.
TEST_F(DrawingImages, GraphRectDrawsTheSourceRectangleOnly) {
  EXPECT_EQ(DrawGraphRect(20, 30, 1, 1, 2, 2, g, 0, 0), 0);
  EXPECT_EQ(Drawn(), (Picture{{{20, 30}, Texel(1, 1)}, {{21, 30}, Texel(2, 1)},
                              {{20, 31}, Texel(1, 2)}, {{21, 31}, Texel(2, 2)}}));
  FillBack(0);
  EXPECT_EQ(DrawGraphRect(20, 30, 1, 1, 2, 2, g, 0, 1), 0);
  EXPECT_EQ(Drawn(), (Picture{{{20, 30}, Texel(2, 1)}, {{21, 30}, Texel(1, 1)},
                              {{20, 31}, Texel(2, 2)}, {{21, 31}, Texel(1, 2)}}));
}

// Cells hold chip indices; -1 and indices past the list stay empty.
TEST_F(DrawingImages, ChipMapDrawsEachCellsChip) {
  const int a = MakeGraphic(2, 2, {0xAA0000}), b = MakeGraphic(2, 2, {0x0000BB});
  const int chips[2] = {a, b};
  const int map[2][3] = {{0, -1, 1}, {7, 1, 0}};  // pitch 3, two columns drawn
  EXPECT_EQ(DrawChipMap(10, 10, 2, 2, &map[0][0], 3, 2, chips, 0), 0);
  Picture expected;
  auto cell = [&](int cx, int cy, uint32_t colour) {
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) expected[{10 + cx * 2 + x, 10 + cy * 2 + y}] = colour;
  };
  cell(0, 0, 0xAA0000);
  cell(1, 1, 0x0000BB);
  EXPECT_EQ(Drawn(), expected);

  // A window starting two cells left of the map: its first column lands two
  // cell widths right of x, with two fewer columns.
  FillBack(0);
  const int row[4] = {1, 0, 0, 0};
  EXPECT_EQ(DrawChipMapPart(4, 1, row, 2, chips, 0, -2, 0, 4, 1, 100, 50), 0);
  expected.clear();
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 2; ++x) {
      expected[{104 + x, 50 + y}] = 0x0000BB;
      expected[{106 + x, 50 + y}] = 0xAA0000;
    }
  }
  EXPECT_EQ(Drawn(), expected);
}

// A 32 x 32 graphic tiled over a 100 x 100 rectangle: the grid is centred
// on the rectangle, the rectangle is filled exactly, the area comes back.
TEST_F(DrawingImages, TileGraphFillsTheRectangleAroundItsCentre) {
  const int t = MakeCoded(32, 32);
  ASSERT_NE(t, -1);
  SetDrawArea(0, 0, 600, 400);
  EXPECT_EQ(DrawTileGraph(10, 10, 110, 110, 0, 0, 1.0, 0.0, t, 0), 0);
  // Seven tiles per side start at 10 + 50 - 7 * 32 / 2 = -52.
  Picture expected;
  for (int y = 10; y < 110; ++y)
    for (int x = 10; x < 110; ++x) expected[{x, y}] = Texel((x + 52) % 32, (y + 52) % 32);
  EXPECT_EQ(Drawn(), expected);
  RECT area{};
  GetDrawArea(&area);
  EXPECT_EQ((std::vector<int>{area.left, area.top, area.right, area.bottom}), (std::vector<int>{0, 0, 600, 400}));
}
