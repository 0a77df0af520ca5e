// Circles and ovals of radii up to the int limits on both drawing rows: they
// return at once with the pixels the whole stepping would give, which near
// the screen the plain steppers work out here: a disc that holds the screen
// fills it, an outline that passes outside it draws nothing, and the arc of
// a huge curve that crosses it is where the stepping puts it.
#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "d3d_fixture.h"
#include "raster/raster_api.h"

namespace {

constexpr int kW = 640, kH = 480;

// Which pixels of the screen are drawn, row by row.
using Pixels = std::vector<char>;

struct Painter {
  int64_t cx, cy;
  Pixels out = Pixels(kW * kH);
  std::vector<char> rowsDone = std::vector<char>(kH);
  void Point(int64_t dx, int64_t dy) {
    const int64_t x = cx + dx, y = cy + dy;
    if (x >= 0 && x < kW && y >= 0 && y < kH) out[size_t(y * kW + x)] = 1;
  }
  void Span(int64_t dy, int64_t a, int64_t b) {
    const int64_t y = cy + dy;
    if (cx + b < 0 || cx + a >= kW || y < 0 || y >= kH || rowsDone[size_t(y)]) return;
    rowsDone[size_t(y)] = 1;
    for (int64_t x = std::max<int64_t>(cx + a, 0); x <= std::min<int64_t>(cx + b, kW - 1); ++x)
      out[size_t(y * kW + x)] = 1;
  }
};

// The circle's stepping for its first `steps` steps (all of them by
// default): enough where only the steps near X = 0 can reach the screen.
Pixels Circle(int64_t cx, int64_t cy, int64_t r, bool fill, int64_t steps = INT64_MAX) {
  Painter p{cx, cy};
  shape::CircleStepper c(r);
  if (fill) {
    p.Span(0, -r, r);
    if (c.d >= 0) p.Span(r, 0, 0), p.Span(-r, 0, 0);
  } else {
    p.Point(-r, 0), p.Point(r, 0), p.Point(0, r), p.Point(0, -r);
  }
  while (steps-- > 0 && c.Step()) {
    const int64_t X = c.X, Y = c.Y;
    if (fill) {
      p.Span(X, -Y, Y), p.Span(-X, -Y, Y);
      if (c.d >= 0) p.Span(Y, -X, X), p.Span(-Y, -X, X);
    } else {
      p.Point(-Y, X), p.Point(Y, X), p.Point(-Y, -X), p.Point(Y, -X);
      p.Point(-X, Y), p.Point(X, Y), p.Point(-X, -Y), p.Point(X, -Y);
    }
  }
  return p.out;
}

Pixels Oval(int64_t cx, int64_t cy, int64_t rx, int64_t ry, bool fill) {
  Painter p{cx, cy};
  shape::OvalStepper st(rx, ry);
  bool column = false, row = false;
  fill ? p.Span(0, -rx, rx) : (p.Point(-rx, 0), p.Point(rx, 0));
  for (st.Step(&column, &row); st.i > 0; st.Step(&column, &row)) {
    if (fill && row) p.Span(st.j, -st.i, st.i), p.Span(-st.j, -st.i, st.i);
    if (!fill && (column || row)) p.Point(-st.i, st.j), p.Point(st.i, st.j), p.Point(-st.i, -st.j), p.Point(st.i, -st.j);
  }
  fill ? (p.Span(-st.j, 0, 0), p.Span(st.j, 0, 0)) : (p.Point(0, -st.j), p.Point(0, st.j));
  return p.out;
}

Pixels Rect(int x1, int y1, int x2, int y2) {
  Pixels out(kW * kH);
  for (int y = std::max(y1, 0); y < std::min(y2, kH); ++y)
    for (int x = std::max(x1, 0); x < std::min(x2, kW); ++x) out[size_t(y * kW + x)] = 1;
  return out;
}

struct Case {
  std::string name;
  std::function<int(int colour)> draw;
  int result;
  Pixels expected;
};

class HugeCurves : public D3DTest, public ::testing::WithParamInterface<RowDepth> {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    SetNo3DFlag(GetParam().direct3D ? 0 : 1);
    Start(kW, kH, GetParam().bits);
    ASSERT_EQ(IsD3DDrawingActive() != 0, GetParam().direct3D);
    SetDrawScreen(-2);
  }
};

TEST_P(HugeCurves, ReturnWithThePixelsTheSteppingGives) {
  const int R = 1000000, G = 2000000000;
  const Pixels none(kW * kH), screen = Rect(0, 0, kW, kH);
  Pixels flat = Rect(0, 96, kW, 105);
  for (int y : {95, 105})
    for (int x = 97; x <= 103; ++x) flat[size_t(y * kW + x)] = 1;
  const std::vector<Case> cases = {
      // Round a centre on the screen.
      {"DrawCircle INT_MAX", [](int c) { return DrawCircle(320, 240, INT_MAX, c, 0); }, 0, none},
      {"DrawFillCircle INT_MAX", [](int c) { return DrawFillCircle(320, 240, INT_MAX, c); }, 0, screen},
      {"DrawCircle INT_MAX / 2", [](int c) { return DrawCircle(320, 240, INT_MAX / 2, c, 0); }, 0, none},
      {"DrawFillCircle INT_MAX / 2", [](int c) { return DrawFillCircle(320, 240, INT_MAX / 2, c); }, 0, screen},
      {"DrawOval INT_MAX x INT_MAX", [](int c) { return DrawOval(320, 240, INT_MAX, INT_MAX, c, 0); }, 0, none},
      {"DrawOval INT_MAX x INT_MAX / 2 filled", [](int c) { return DrawOval(320, 240, INT_MAX, INT_MAX / 2, c, 1); },
       0, screen},
      {"DrawOval INT_MIN x INT_MAX / 3 filled", [](int c) { return DrawOval(320, 240, INT_MIN, INT_MAX / 3, c, 1); },
       0, screen},
      // Thin ones: rows y - 4 to y + 4 right across and the top and bottom
      // rows 3 pixels either side of the centre (the top of an ellipse this
      // flat is narrow), or columns x - 5 and x + 5 right down.
      {"DrawOval INT_MAX x 5 filled", [=](int c) { return DrawOval(100, 100, INT_MAX, 5, c, 1); }, 0, flat},
      {"DrawOval INT_MIN x 5 filled", [=](int c) { return DrawOval(100, 100, INT_MIN, 5, c, 1); }, 0, flat},
      {"DrawOval 5 x INT_MAX", [](int c) { return DrawOval(100, 100, 5, INT_MAX, c, 0); }, 0, [] {
         Pixels p = Rect(95, 0, 96, kH);
         for (int y = 0; y < kH; ++y) p[size_t(y * kW + 105)] = 1;
         return p;
       }()},
      // Huge curves whose arc crosses the screen, the centre far below,
      // left, right or above.
      {"DrawCircle crossing from below", [=](int c) { return DrawCircle(320, 240 + R, R, c, 0); }, 0,
       Circle(320, 240 + R, R, false)},
      {"DrawFillCircle crossing from below", [=](int c) { return DrawFillCircle(320, 240 + R, R, c); }, 0,
       Circle(320, 240 + R, R, true)},
      {"DrawCircle of 2e9 crossing from below", [=](int c) { return DrawCircle(320, 240 + G, G, c, 0); }, 0,
       Circle(320, 240 + G, G, false, 1000)},
      {"DrawCircle of 2e9 crossing from the left", [=](int c) { return DrawCircle(300 - G, 240, G, c, 0); }, 0,
       Circle(300 - G, 240, G, false, 1000)},
      {"DrawFillCircle of 2e9 crossing from the left", [=](int c) { return DrawFillCircle(300 - G, 240, G, c); }, 0,
       Circle(300 - G, 240, G, true, 1000)},
      {"DrawFillCircle of 2e9 crossing from the right", [=](int c) { return DrawFillCircle(300 + G, 100, G, c); }, 0,
       Circle(300 + G, 100, G, true, 1000)},
      {"DrawCircle of 2e9 just off the right", [=](int c) { return DrawCircle(kW + G, 100, G, c, 0); }, 0, none},
      {"DrawOval tall, crossing from below", [=](int c) { return DrawOval(320, 240 + R, R / 2, R, c, 0); }, 0,
       Oval(320, 240 + R, R / 2, R, false)},
      {"DrawOval wide, crossing from the right, filled",
       [=](int c) { return DrawOval(300 + R, 240, R, R / 3, c, 1); }, 0, Oval(300 + R, 240, R, R / 3, true)},
      {"DrawOval wide, crossing from above", [=](int c) { return DrawOval(320, 200 - R / 4, R, R / 4, c, 0); }, 0,
       Oval(320, 200 - R / 4, R, R / 4, false)},
      // Radii the front ends and the ovals refuse, and the smallest.
      {"DrawCircle -1", [](int c) { return DrawCircle(320, 240, -1, c, 1); }, 0, none},
      {"DrawCircle INT_MIN", [](int c) { return DrawCircle(320, 240, INT_MIN, c, 0); }, 0, none},
      {"DrawCircle 0", [](int c) { return DrawCircle(320, 240, 0, c, 0); }, 0, Rect(320, 240, 321, 241)},
      {"DrawOval 0 x INT_MAX", [](int c) { return DrawOval(320, 240, 0, INT_MAX, c, 1); }, -1, none},
      {"DrawOval -1 x -1", [](int c) { return DrawOval(320, 240, -1, -1, c, 0); }, 0, none},
  };
  const int white = RgbToScreenColor(255, 255, 255);
  for (const Case& c : cases) {
    ClearDrawScreen();
    EXPECT_EQ(c.draw(white), c.result) << c.name;
    const std::vector<uint32_t> back = BackPixels();
    int wrong = 0;
    for (size_t i = 0; i < back.size(); ++i) wrong += (back[i] != 0) != (c.expected[i] != 0);
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BothRows, HugeCurves, BothRowsAndDepths(), RowDepthName);

}  // namespace
