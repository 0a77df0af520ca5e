// Shapes on the device: boxes, lines, outlines, points and their sets,
// circles, ellipses and triangles; the vertices they send and the pixels
// they give, with the subtractive three-pass of the front ends.
#include "d3d_fixture.h"

#include <climits>
#include <set>

namespace {

struct P {
  float x, y;
  bool operator==(const P& o) const { return x == o.x && y == o.y; }
};

// The positions and diffuse colours of every shape vertex sent.
struct Sent {
  std::vector<uint32_t> counts;
  std::vector<P> points;
  std::vector<uint32_t> types;
  uint32_t diffuse = 0;
};

Sent ShapesSent() {
  Sent s;
  for (const auto& c : plat::test::D3dCalls()) {
    if (c.op != "DrawPrimitive" || c.b != plat::kFvfScreenColor) continue;
    s.counts.push_back(c.c);
    s.types.push_back(c.a);
    for (size_t i = 0; i + 20 <= c.vertices.size(); i += 20) {
      float xy[2];
      std::memcpy(xy, c.vertices.data() + i, 8);
      std::memcpy(&s.diffuse, c.vertices.data() + i + 16, 4);
      s.points.push_back({xy[0], xy[1]});
    }
  }
  return s;
}

std::vector<P> Ps(std::initializer_list<std::pair<float, float>> list) {
  std::vector<P> out;
  for (auto [x, y] : list) out.push_back({x, y});
  return out;
}

int CountLit(const std::vector<uint32_t>& back) {
  int n = 0;
  for (uint32_t p : back) n += p != 0;
  return n;
}

}  // namespace

using D3DShape = D3DTest;

TEST_F(D3DShape, FillBoxCoversRightAndBottomExclusive) {
  StartD3D();
  ClearDrawScreen();
  Record();
  ASSERT_EQ(DrawBox(10, 20, 30, 40, RgbToScreenColor(255, 255, 255), 1), 0);
  EXPECT_EQ(ShapesSent().points, Ps({{10, 20}, {30, 20}, {10, 40}, {30, 40}}));
  const auto back = BackPixels();
  EXPECT_EQ(CountLit(back), 400);
  EXPECT_NE(BackPixel(back, 10, 20), 0u);
  EXPECT_NE(BackPixel(back, 29, 39), 0u);
  EXPECT_EQ(BackPixel(back, 30, 39), 0u);
  EXPECT_EQ(BackPixel(back, 29, 40), 0u);
  // Reversed corners are exchanged together; the strip is rewound.
  Record();
  G_D3D_DrawFillBox(30, 20, 10, 40, 0);
  EXPECT_EQ(ShapesSent().points, Ps({{10, 40}, {10, 20}, {30, 40}, {30, 20}}));
}

TEST_F(D3DShape, OutlineIsItsBorderPixels) {
  StartD3D();
  ClearDrawScreen();
  Record();
  ASSERT_EQ(DrawBox(10, 20, 30, 40, RgbToScreenColor(255, 255, 255), 0), 0);
  EXPECT_EQ(ShapesSent().points,
            Ps({{10, 20}, {29, 20}, {29, 20}, {29, 39}, {10, 39}, {30, 39}, {10, 20}, {10, 39}}));
  const auto back = BackPixels();
  EXPECT_EQ(CountLit(back), 76);
  for (auto [x, y] : {std::pair{10, 20}, {29, 20}, {29, 39}, {10, 39}}) EXPECT_NE(BackPixel(back, x, y), 0u);
  EXPECT_EQ(BackPixel(back, 11, 21), 0u);
  Record();
  G_D3D_DrawLineBox(10, 40, 30, 20, 0);
  EXPECT_EQ(ShapesSent().points,
            Ps({{30, 20}, {9, 20}, {9, 20}, {9, 39}, {30, 39}, {10, 39}, {30, 20}, {30, 39}}));
}

// Subtraction on the device: white box inverts, the shape adds, the white
// box inverts back. Red taken from white leaves cyan.
TEST_F(D3DShape, SubtractionThreePass) {
  StartD3D();
  FillBack(0xFFFF);
  SetDrawBlendMode(3, 255);
  ASSERT_EQ(DrawBox(10, 10, 20, 20, RgbToScreenColor(255, 0, 0), 1), 0);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 15, 15), 0x07FFu);
  EXPECT_EQ(BackPixel(back, 25, 15), 0xFFFFu);
  EXPECT_EQ(GetDrawStateData()->BlendMode, 3);
}

// Lines whose box of end points is empty or leaves out their far end take
// the colour away there too: 76685E less D03020 is 00383E, at both depths.
TEST_F(D3DShape, SubtractedLinesAreTheDifferenceOnEveryPixel) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(bits);
    StartD3D(bits);
    const int background = RgbToScreenColor(0x76, 0x68, 0x5E), c = RgbToScreenColor(0xD0, 0x30, 0x20);
    const uint32_t difference = uint32_t(RgbToScreenColor(0x00, 0x38, 0x3E));
    const struct {
      int x1, y1, x2, y2;
      std::vector<std::pair<int, int>> pixels;
    } lines[] = {{10, 50, 100, 50, {{10, 50}, {55, 50}, {99, 50}}},
                 {200, 10, 200, 100, {{200, 10}, {200, 99}}},
                 {5, 80, 90, 20, {{90, 20}}}};
    for (const auto& l : lines) {
      SetDrawBlendMode(0, 0);
      DrawFillBox(0, 0, 640, 480, background);
      SetDrawBlendMode(3, 255);
      ASSERT_EQ(DrawLine(l.x1, l.y1, l.x2, l.y2, c), 0);
      const auto back = BackPixels();
      for (auto [x, y] : l.pixels) EXPECT_EQ(BackPixel(back, x, y), difference) << x << ", " << y;
    }
    EndLibrary();
    ResetDeviceState();
    plat::test::SetDirect3DAvailable(true);
    PresetWindowMode(0);
  }
}

TEST_F(D3DShape, LinesClipToTheDrawArea) {
  StartD3D();
  const struct {
    int x1, y1, x2, y2;
    RECT area;
    std::vector<P> sent;
  } cases[] = {
      {630, 470, 700, 500, {0, 0, 640, 480}, Ps({{630, 470}, {640, 474}})},
      {10, 10, 100, 50, {20, 20, 60, 40}, Ps({{33, 20}, {60, 31}})},
      {100, 50, 10, 10, {0, 0, 640, 480}, Ps({{10, 10}, {100, 50}})},
      {5, 5, 5, 5, {0, 0, 640, 480}, {}},
      {10, 480, 100, 480, {0, 0, 640, 480}, {}},
      {700, 10, 800, 20, {0, 0, 640, 480}, {}},
  };
  for (const auto& c : cases) {
    SetDrawArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
    Record();
    EXPECT_EQ(G_D3D_DrawLine(c.x1, c.y1, c.x2, c.y2, 0), 0);
    EXPECT_EQ(ShapesSent().points, c.sent) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
  SetDrawArea(0, 0, 640, 480);
  ClearDrawScreen();
  DrawLine(630, 470, 700, 500, 0xFFFF);
  const auto back = BackPixels();
  EXPECT_NE(BackPixel(back, 630, 470), 0u);
  EXPECT_NE(BackPixel(back, 639, 474), 0u);
}

TEST_F(D3DShape, ShapeColourFromBrightAndBlend) {
  StartD3D();
  SetDrawBlendMode(1, 128);
  SetDrawBright(255, 128, 0);
  Record();
  G_D3D_DrawFillBox(0, 0, 4, 4, RgbToScreenColor(255, 255, 255));
  EXPECT_EQ(ShapesSent().diffuse, 0x80FF8000u);
  SetDrawBlendMode(0, 128);
  Record();
  G_D3D_DrawFillBox(0, 0, 4, 4, RgbToScreenColor(255, 255, 255));
  EXPECT_EQ(ShapesSent().diffuse >> 24, 255u);
}

TEST_F(D3DShape, PointAndLineSets) {
  StartD3D();
  struct Point {
    int x, y;
    uint32_t colour;
    int alpha;
  };
  struct Line {
    int x1, y1, x2, y2;
    uint32_t colour;
    int alpha;
  };
  std::vector<Point> points(1200, Point{1, 1, 0xF800, 255});
  points[1] = {2, 2, 0x001F, 128};
  Record();
  ASSERT_EQ(G_D3D_DrawPixel(points.data(), 1200), 0);
  Sent s = ShapesSent();
  EXPECT_EQ(s.counts, (std::vector<uint32_t>{1000, 200}));
  const auto& first = plat::test::D3dCalls();
  uint32_t d0 = 0, d1 = 0;
  for (const auto& c : first)
    if (c.op == "DrawPrimitive") {
      std::memcpy(&d0, c.vertices.data() + 16, 4);
      std::memcpy(&d1, c.vertices.data() + 36, 4);
      break;
    }
  EXPECT_EQ(d0, 0xFFFF0000u);
  EXPECT_EQ(d1, 0x800000FFu);
  std::vector<Line> lines(1200, Line{0, 0, 5, 5, 0xFFFF, 255});
  Record();
  ASSERT_EQ(G_D3D_DrawLineSet(lines.data(), 1200), 0);
  EXPECT_EQ(ShapesSent().counts, (std::vector<uint32_t>{1000, 1000, 400}));
}

// The public sets on both rows: the Direct3D row while the device is in use
// (whether or not the main surfaces are 3D-capable), the DirectDraw row
// once new drawing is kept off Direct3D. Each point and line keeps its own
// colour, ends are left out, and points off the screen are skipped.
TEST_F(D3DShape, PointAndLineSetFrontEndsOnBothRows) {
  StartD3D();
  const int red = RgbToScreenColor(255, 0, 0), blue = RgbToScreenColor(0, 0, 255);
  const PixelPoint points[] = {{5, 5, red, 255}, {700, 5, red, 255}, {6, 7, blue, 255}};
  const LineSegment lines[] = {{10, 20, 14, 20, blue, 255}, {30, 20, 30, 23, red, 255}};
  std::vector<std::pair<int, int>> lit = {{5, 5}, {6, 7}, {10, 20}, {11, 20}, {12, 20},
                                          {13, 20}, {30, 20}, {30, 21}, {30, 22}};
  const struct {
    const char* row;
    int create3D, no3DSurfaces;
    size_t deviceDraws;
  } rows[] = {{"Direct3D", 1, 0, 2}, {"Direct3D, no 3D surfaces", 1, 1, 2}, {"DirectDraw", 0, 0, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    SetCreate3DGraphFlag(r.create3D);
    DeviceSwitch.No3DSurfaces = r.no3DSurfaces;
    FillBack(0);
    Record();
    EXPECT_EQ(DrawPixelSet(nullptr, 3), -1);
    EXPECT_EQ(DrawLineSet(nullptr, 2), -1);
    EXPECT_EQ(DrawPixelSet(points, 3), 0);
    EXPECT_EQ(DrawLineSet(lines, 2), 0);
    EXPECT_EQ(Calls("DrawPrimitive").size(), r.deviceDraws);
    const auto back = BackPixels();
    EXPECT_EQ(CountLit(back), int(lit.size()));
    for (auto [x, y] : lit)
      EXPECT_EQ(BackPixel(back, x, y), uint32_t(x == 5 || x == 30 ? red : blue)) << x << "," << y;
  }
  DeviceSwitch.No3DSurfaces = 0;
  SetCreate3DGraphFlag(1);
}

// Masking covers the whole draw screen around a set, on both rows; on the
// Direct3D row subtraction runs its three passes over it too.
TEST_F(D3DShape, SetsThroughTheMaskAndSubtraction) {
  StartD3D();
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_EQ(FillMaskScreen(1), 0);
  const uint8_t blocked = 0;
  ASSERT_EQ(DrawRawDataOnMaskScreen(20, 10, 1, 1, &blocked, 2), 0);
  const int green = RgbToScreenColor(0, 255, 0);
  const PixelPoint points[] = {{10, 10, green, 255}, {20, 10, green, 255}};
  const LineSegment line[] = {{19, 10, 22, 10, green, 255}};
  for (int create3D : {1, 0}) {
    SCOPED_TRACE(create3D ? "Direct3D" : "DirectDraw");
    SetCreate3DGraphFlag(create3D);
    FillBack(0x1234);
    ASSERT_EQ(SetMaskScreenUse(1), 0);
    EXPECT_EQ(DrawPixelSet(points, 2), 0);
    EXPECT_EQ(DrawLineSet(line, 1), 0);
    SetMaskScreenUse(0);
    const auto back = BackPixels();
    EXPECT_EQ(BackPixel(back, 10, 10), uint32_t(green));
    EXPECT_EQ(BackPixel(back, 19, 10), uint32_t(green));
    EXPECT_EQ(BackPixel(back, 20, 10), 0x1234u) << "blocked by the mask";
    EXPECT_EQ(BackPixel(back, 21, 10), uint32_t(green));
    EXPECT_EQ(BackPixel(back, 22, 10), 0x1234u) << "the line's end";
  }
  DeleteMaskScreen();
  SetCreate3DGraphFlag(1);

  // Red taken from white leaves cyan; the rest of the screen is white again.
  FillBack(0xFFFF);
  SetDrawBlendMode(3, 255);
  const PixelPoint red[] = {{15, 15, RgbToScreenColor(255, 0, 0), 255}};
  ASSERT_EQ(DrawPixelSet(red, 1), 0);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 15, 15), 0x07FFu);
  EXPECT_EQ(BackPixel(back, 600, 400), 0xFFFFu);
  EXPECT_EQ(GetDrawStateData()->BlendMode, 3);
}

// Far coordinates, with a window's origin added on the front surface, are
// safe on both rows; nothing of them lies on the screen.
TEST_F(D3DShape, SetsAtFarCoordinates) {
  PresetWindowMode(1);
  StartD3D();
  SetDrawScreen(-4);
  ASSERT_GT(GetDrawStateData()->ScreenArea.left, 0);
  const PixelPoint points[] = {{INT_MAX, INT_MAX, 0xFFFF, 255}, {INT_MIN, 3, 0xFFFF, 255}};
  const LineSegment lines[] = {{INT_MAX - 1, 5, INT_MAX, 5, 0xFFFF, 255}, {5, INT_MIN, 6, INT_MIN, 0xFFFF, 255}};
  for (int create3D : {1, 0}) {
    SCOPED_TRACE(create3D ? "Direct3D" : "DirectDraw");
    SetCreate3DGraphFlag(create3D);
    EXPECT_EQ(DrawPixelSet(points, 2), 0);
    EXPECT_EQ(DrawLineSet(lines, 2), 0);
    EXPECT_EQ(DrawPixel(INT_MAX, INT_MAX, 0xFFFF), create3D ? 0 : -1);  // the software pixel reports the miss
  }
  SetCreate3DGraphFlag(1);
}

TEST_F(D3DShape, PixelOnTheFrontSurfaceInAWindow) {
  PresetWindowMode(1);
  StartD3D();
  SetDrawScreen(-4);
  const RECT area = GetDrawStateData()->ScreenArea;
  Record();
  ASSERT_EQ(G_D3D_DestPixel(10, 20, 0xFFFF), 0);
  EXPECT_EQ(ShapesSent().points, Ps({{float(10 + area.left), float(20 + area.top)}}));
  EXPECT_FALSE(Calls("EndScene").empty()) << "the front surface ends the scene after each draw";
}

TEST_F(D3DShape, Circles) {
  StartD3D();
  // Filled radius 2: rows 100, 101, 99 over 98..102, then 102 and 98 over 99..101.
  Record();
  ASSERT_EQ(G_D3D_DrawCircle(100, 100, 2, 0xFFFF, 1), 0);
  EXPECT_EQ(ShapesSent().points, Ps({{98, 100}, {103, 100}, {98, 101}, {103, 101}, {98, 99}, {103, 99},
                                     {99, 102}, {102, 102}, {99, 98}, {102, 98}}));
  const struct {
    int r;
    size_t points;
    std::vector<uint32_t> calls;
  } outlines[] = {{3, 20, {20}}, {0, 4, {4}}, {50, 284, {40, 40, 40, 40, 40, 40, 40, 4}}};
  for (const auto& c : outlines) {
    Record();
    G_D3D_DrawCircle(200, 200, c.r, 0xFFFF, 0);
    const Sent s = ShapesSent();
    EXPECT_EQ(s.points.size(), c.points) << c.r;
    EXPECT_EQ(s.counts, c.calls) << c.r;
  }
  Record();
  G_D3D_DrawCircle(200, 200, 0, 0xFFFF, 1);
  EXPECT_EQ(ShapesSent().points, Ps({{200, 200}, {201, 200}}));
  // Cut by the draw area: the fill reaches its last column, the outline
  // sends nothing left of it.
  SetDrawArea(0, 0, 105, 480);
  ClearDrawScreen();
  G_D3D_DrawCircle(100, 100, 10, 0xFFFF, 1);
  auto back = BackPixels();
  EXPECT_NE(BackPixel(back, 104, 100), 0u);
  EXPECT_EQ(BackPixel(back, 105, 100), 0u);
  SetDrawArea(100, 0, 640, 480);
  Record();
  G_D3D_DrawCircle(100, 100, 10, 0xFFFF, 0);
  for (const P& p : ShapesSent().points) EXPECT_GE(p.x, 100);
}

TEST_F(D3DShape, Ellipses) {
  StartD3D();
  // The rows a filled ellipse draws, relative to its centre, with their half widths.
  auto rows = [this](int rx, int ry) {
    Record();
    EXPECT_EQ(G_D3D_DrawOval(300, 200, rx, ry, 0xFFFF, 1), 0);
    std::vector<std::pair<int, int>> out;
    const auto pts = ShapesSent().points;
    for (size_t i = 0; i + 1 < pts.size(); i += 2) out.push_back({int(pts[i].y) - 200, 300 - int(pts[i].x)});
    return out;
  };
  EXPECT_EQ(rows(5, 3), (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {-1, 5}, {2, 4}, {-2, 4}, {3, 2}, {-3, 2}}));
  EXPECT_EQ(rows(3, 1), (std::vector<std::pair<int, int>>{{0, 3}, {-1, 0}, {1, 0}}));
  EXPECT_EQ(rows(-5, -3), rows(5, 3));
  const auto tall = rows(1, 3);
  int reach = 0;
  for (auto [dy, half] : tall) reach = std::max(reach, std::abs(dy));
  EXPECT_EQ(reach, 4) << "thin tall ellipses reach past their radius";
  Record();
  EXPECT_EQ(G_D3D_DrawOval(300, 200, 0, 3, 0xFFFF, 1), -1);
  EXPECT_TRUE(Calls("DrawPrimitive").empty());
}

TEST_F(D3DShape, TrianglesRunClockwise) {
  StartD3D();
  Record();
  G_D3D_DrawTriangle(10, 10, 10, 50, 50, 10, 0xFFFF, 1);
  Sent s = ShapesSent();
  EXPECT_EQ(s.points, Ps({{10, 10}, {50, 10}, {10, 50}}));
  EXPECT_EQ(s.types[0], plat::kTriangleList);
  Record();
  G_D3D_DrawTriangle(10, 10, 10, 50, 50, 10, 0xFFFF, 0);
  s = ShapesSent();
  EXPECT_EQ(s.points, Ps({{10, 10}, {50, 10}, {10, 50}, {10, 10}}));
  EXPECT_EQ(s.types[0], plat::kLineStrip);
  ClearDrawScreen();
  DrawTriangle(10, 10, 10, 50, 50, 10, 0xFFFF, 1);
  EXPECT_NE(BackPixel(BackPixels(), 15, 15), 0u);
}
