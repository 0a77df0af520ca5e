// Row 0's own drawing entries: pixel sets, line sets with their clipping,
// caller primitives split into points and lines, and the screen clear.
#include <set>
#include <utility>

#include "drawing_support.h"
#include "graphics/ddraw_drawing.h"

namespace {

using Pixel = std::pair<int, int>;

// The pixels of the back buffer that differ from the fill value.
std::set<Pixel> Changed(const std::vector<uint32_t>& back, uint32_t fill) {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  std::set<Pixel> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (back[size_t(y) * w + x] != fill) out.insert({x, y});
  return out;
}

std::set<Pixel> Row(int y, int x0, int x1) {
  std::set<Pixel> out;
  for (int x = x0; x < x1; ++x) out.insert({x, y});
  return out;
}

}  // namespace

using DDrawLineSet = DrawingTest;
using DDrawPrimitive = DrawingTest;
using ClearDrawScreenTest = DrawingTest;

// Points are written unblended at every depth, and only inside the draw area.
class DDrawPixelSet : public DrawingTest, public ::testing::WithParamInterface<int> {};

TEST_P(DDrawPixelSet, WritesInsideTheDrawAreaOnly) {
  const int bits = GetParam();
  StartScreen(bits);
  FillBack(0);
  SetDrawArea(10, 10, 20, 20);
  const int colour = bits == 16 ? 0xF81F : 0x00ABCDEF;
  const PixelPoint points[] = {{10, 10, colour, 0}, {19, 19, colour, 0}, {9, 10, colour, 0},
                               {20, 15, colour, 0}, {15, 20, colour, 0}, {15, 9, colour, 0}};
  EXPECT_EQ(G_DDraw_DrawPixel(points, 6), 0);
  const auto back = BackPixels();
  EXPECT_EQ(Changed(back, 0), (std::set<Pixel>{{10, 10}, {19, 19}}));
  EXPECT_EQ(BackPixel(back, 10, 10), static_cast<uint32_t>(colour));
}
INSTANTIATE_TEST_SUITE_P(Depths, DDrawPixelSet, ::testing::Values(16, 32));

// On the front surface of a window the client area's corner is the origin.
TEST_F(DDrawPrimitive, PointsOnAWindowsFrontLandInItsClientArea) {
  PresetWindowMode(1);
  StartScreen(32);
  SetDrawScreen(-4);
  RECT client{};
  GetClientScreenRect(&client);
  ASSERT_TRUE(client.left > 0 && client.top > 0) << "the window sits inside the desktop";
  const PixelPoint points[] = {{10, 10, 0x123456, 0}, {700, 10, 0x654321, 0}};
  EXPECT_EQ(G_DDraw_DrawPixel(points, 2), 0);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(-4, &pitch, &pixels), 0);
  uint32_t v = 0;
  std::memcpy(&v, static_cast<uint8_t*>(pixels) + int64_t(client.top + 10) * pitch + (client.left + 10) * 4, 4);
  UnlockGraph(-4);
  EXPECT_EQ(v & 0xFFFFFF, 0x123456u);
}

TEST_F(DDrawLineSet, DrawsAndClipsAsTheStepperDoes) {
  StartScreen(16);
  const struct {
    const char* name;
    LineSegment line;
    RECT area;
    std::set<Pixel> expected;
  } cases[] = {
      {"crossing but no end coordinate inside", {-10, -10, 700, 500, 1, 0}, {0, 0, 640, 480}, {}},
      {"clipped to end one past the area", {0, 10, 700, 10, 1, 0}, {0, 0, 640, 480}, Row(10, 0, 640)},
      {"far end left out", {2, 3, 6, 3, 1, 0}, {0, 0, 640, 480}, Row(3, 2, 6)},
      {"backwards", {6, 3, 2, 3, 1, 0}, {0, 0, 640, 480}, Row(3, 3, 7)},
      {"diagonal", {0, 0, 3, 3, 1, 0}, {0, 0, 640, 480}, {{0, 0}, {1, 1}, {2, 2}}},
      {"steep", {0, 0, 2, 6, 1, 0}, {0, 0, 640, 480}, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}}},
      {"left end clipped", {-5, 5, 5, 5, 1, 0}, {0, 0, 640, 480}, Row(5, 0, 5)},
      {"vertical, top clipped", {3, -5, 3, 2, 1, 0}, {0, 0, 640, 480}, {{3, 0}, {3, 1}}},
      {"zero length after clipping", {5, 5, 5, 5, 1, 0}, {0, 0, 640, 480}, {}},
      {"inside a narrowed area", {0, 12, 100, 12, 1, 0}, {10, 10, 20, 20}, Row(12, 10, 20)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FillBack(0);
    SetDrawArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
    EXPECT_EQ(G_DDraw_DrawLineSet(&c.line, 1), 0);
    EXPECT_EQ(Changed(BackPixels(), 0), c.expected);
  }
}

// Vertex colours serve points and lines; line lists pair vertices and drop
// an odd last one, strips join neighbours with the first vertex's colour.
TEST_F(DDrawPrimitive, PointsAndLinesTakeTheirVertexColours) {
  StartScreen(32);
  const uint32_t red = RgbToScreenColor(255, 0, 0), blue = RgbToScreenColor(0, 0, 255);
  auto v = [](float x, float y, uint32_t diffuse) { return ScreenVertex{x, y, 0, 1, diffuse, 0, 0}; };

  FillBack(0);
  const ScreenVertex points[] = {v(1.9f, 2.2f, 0x80FF0000), v(-1, 0, 0xFF0000FF)};
  EXPECT_EQ(DrawPrimitive(points, 2, 1, -5, 0), 0);
  auto back = BackPixels();
  EXPECT_EQ(Changed(back, 0), (std::set<Pixel>{{1, 2}}));
  EXPECT_EQ(BackPixel(back, 1, 2), red);

  FillBack(0);
  const ScreenVertex list[] = {v(0, 0, 0xFFFF0000), v(3, 0, 0), v(0, 5, 0xFF0000FF), v(2, 5, 0), v(9, 9, 0)};
  EXPECT_EQ(DrawPrimitive(list, 5, 2, -5, 0), 0);
  back = BackPixels();
  EXPECT_EQ(Changed(back, 0), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 0}, {0, 5}, {1, 5}}));
  EXPECT_EQ(BackPixel(back, 0, 5), blue);

  FillBack(0);
  const ScreenVertex strip[] = {v(0, 0, 0xFFFF0000), v(2, 0, 0xFF0000FF), v(2, 2, 0)};
  EXPECT_EQ(DrawPrimitive(strip, 3, 3, -5, 0), 0);
  back = BackPixels();
  EXPECT_EQ(Changed(back, 0), (std::set<Pixel>{{0, 0}, {1, 0}, {2, 0}, {2, 1}}));
  EXPECT_EQ(BackPixel(back, 2, 1), blue);
}

// Triangles, textured or not, lock and unlock the surfaces they use (a
// later draw can lock them again); too few vertices draw nothing.
TEST_F(DDrawPrimitive, TrianglesLeaveNothingLocked) {
  StartScreen(16);
  const int g = MakeGraphic(8, 8, {0x00FF00});
  ASSERT_NE(g, -1);
  SetDrawBlendMode(1, 128);
  const ScreenVertex tri[4] = {{0, 0, 0, 1, 0, 0, 0}, {8, 0, 0, 1, 0, 1, 0}, {0, 8, 0, 1, 0, 0, 1},
                               {8, 8, 0, 1, 0, 1, 1}};
  for (int type : {4, 5, 6}) {
    EXPECT_EQ(DrawPrimitive(tri, 4, type, g, 0), 0);
    EXPECT_EQ(DrawPrimitive(tri, 2, type, -5, 0), 0);
  }
  int pitch = 0;
  void* pixels = nullptr;
  EXPECT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  UnlockGraph(-2);
  EXPECT_EQ(LockGraph(g, &pitch, &pixels), 0);
  UnlockGraph(g);
  DeleteGraph(g);
}

TEST_F(DDrawPrimitive, DestinationLockFailureIsFatal) {
  StartScreen(16);
  EXPECT_EXIT(
      {
        plat::test::FailNext(plat::Fault::DdrawLock);
        const ScreenVertex tri[3] = {};
        DrawPrimitive(tri, 3, 4, -5, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_NE(Log().find("転送先サーフェスのロックに失敗しました in G_DDraw_DrawPrimitive"), std::string::npos);
}

// The clear fills the draw screen with black; a locked surface stops it
// (-1), an empty draw area does not.
TEST_F(ClearDrawScreenTest, ClearsToBlackUnlessASurfaceIsLocked) {
  StartScreen(16);
  FillBack(0x1234);
  SetDrawArea(30, 30, 30, 30);
  EXPECT_EQ(ClearDrawScreen(), 0);
  EXPECT_TRUE(Changed(BackPixels(), 0).empty());

  FillBack(0x1234);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  EXPECT_EQ(ClearDrawScreen(), -1);
  UnlockGraph(-2);
  EXPECT_TRUE(Changed(BackPixels(), 0x1234).empty());
}
