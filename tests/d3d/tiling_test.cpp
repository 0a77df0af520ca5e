// Tiled drawing on both rows: only the tiles that can reach the rectangle
// are handed to the quad draw, each where the row's own loop over the whole
// grid would put it, so the pixels are those of the whole grid and the cost
// follows what is seen.
#include <algorithm>
#include <climits>
#include <cmath>

#include "d3d_fixture.h"
#include "raster/raster_api.h"

namespace {

// A graphic on the Direct3D row (use3D 1) or the DirectDraw row whose
// texels differ from their neighbours; with holes, every third diagonal is
// the transparent colour (pure green).
int Patterned(int w, int h, int use3D, bool holes = false) {
  std::vector<uint32_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p.push_back(holes && (x + y) % 3 == 0 ? 0x00FF00u
                                             : uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
                                                   uint32_t((x * 5 + y * 91) & 0xFF) << 8 |
                                                   uint32_t(((x + y) * 29) & 0xFF) | 0x080808u);
  GraphImage image{};
  SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  image.width = w, image.height = h, image.pitch = w * 4, image.pixels = p.data();
  return CreateGraphFromGraphImage(&image, use3D);
}

int Trunc(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int>(v);
}

// Every tile of the grid through the row's quad draw, row by row: the
// DirectDraw row steps single-precision sums from tile to tile, the
// Direct3D row places each tile in double.
void WholeGrid(int x1, int y1, int x2, int y2, int offX, int offY, double scale, double angle, GraphData* g,
               int transFlag) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  const int w = g->Width, h = g->Height;
  const double rw = double(x2) - x1, rh = double(y2) - y1;
  int64_t n = int64_t(std::sqrt(rw * rw + rh * rh) / (std::min(w, h) * scale) + 2);
  if (n % 2 == 0) ++n;
  offX %= w, offY %= h;
  const double kx = double(-offX - int64_t(w) * n / 2) * scale, ky = double(-offY - int64_t(h) * n / 2) * scale;
  const double quarter = angle + 3.141592653589793 / 2;
  RECT saved{};
  GetDrawArea(&saved);
  SetDrawArea(x1, y1, x2, y2);
  if (g->BackEnd == 0) {
    const float s = float(std::sin(angle)), c = float(std::cos(angle));
    const float ux = float(w * c * scale), uy = float(w * s * scale);
    const float vx = float(h * std::cos(quarter) * scale), vy = float(h * std::sin(quarter) * scale);
    float rowX = float(x1 + rw * 0.5 + kx * c - ky * s), rowY = float(y1 + rh * 0.5 + ky * c + kx * s);
    for (int64_t row = 0; row < n; ++row, rowX += vx, rowY += vy) {
      float X = rowX, Y = rowY;
      for (int64_t col = 0; col < n; ++col, X += ux, Y += uy) {
        if (angle == 0)
          G_DDraw_DrawExtendGraph(Trunc(X), Trunc(Y), Trunc(X + ux), Trunc(Y + vy), g, transFlag);
        else
          G_DDraw_DrawModiGraph(Trunc(X), Trunc(Y), Trunc(X + ux), Trunc(Y + uy), Trunc(X + vx), Trunc(Y + vy),
                                Trunc(X + vx + ux), Trunc(Y + vy + uy), g, transFlag);
      }
    }
  } else {
    const double s = std::sin(angle), c = std::cos(angle);
    const double rx = w * scale * c, ry = w * scale * s;
    const double dx = h * scale * std::cos(quarter), dy = h * scale * std::sin(quarter);
    const double sx = x1 + rw / 2.0 + kx * c - ky * s, sy = y1 + rh / 2.0 + ky * c + kx * s;
    for (int64_t row = 0; row < n; ++row) {
      for (int64_t col = 0; col < n; ++col) {
        const double px = sx + row * dx + col * rx, py = sy + row * dy + col * ry;
        G_D3D_DrawModiGraphFloat(float(px), float(py), float(px + rx), float(py + ry), float(px + dx),
                                 float(py + dy), float(px + rx + dx), float(py + ry + dy), g, transFlag);
      }
    }
  }
  SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
}

int64_t CountNonZero(const std::vector<uint32_t>& pixels) {
  return std::count_if(pixels.begin(), pixels.end(), [](uint32_t v) { return v != 0; });
}

}  // namespace

using Tiling = D3DTest;

// Rotated, mirrored, scaled, offset and blended tilings give, pixel for
// pixel, what drawing every tile of their grid gives, on both rows; among
// them a grid whose single-precision sums drift by pixels far from the
// screen, and tilings whose grids are many times their rectangle.
TEST_F(Tiling, DrawsWhatEveryTileOfItsGridDraws) {
  StartD3D();
  SetTransColor(0, 255, 0);
  struct Case {
    int x1, y1, x2, y2, offX, offY;
    double scale, angle;
    int w, h, transFlag, blend;
  };
  const Case cases[] = {
      {10, 10, 110, 110, 5, 7, 1.0, 0.3, 32, 32, 0, 0},
      {300, 20, 120, 400, INT_MIN, INT_MAX, 3.0, 3.141592653589793, 17, 9, 1, 0},
      {50, 50, 600, 450, 1, 2, 0.8, 1.5707963267948966, 32, 20, 0, 0},
      {-300, -200, 900, 700, 9, 0, 2.5, -0.6, 24, 16, 1, 1},
      {0, 100, 640, 104, 0, 0, 1.0, 0.77, 8, 8, 0, 0},
      {100, 100, 140, 400, 0, 0, 0.5, 0.4, 127, 3, 1, 0},
      {10, 10, 11, 11, 2, 1, 1.0, 0.9, 5, 5, 0, 0},
      {200, 200, 260, 230, 0, 0, 0.05, 0.1, 40, 40, 0, 0},
      {-100, -100, 740, 580, 1, 1, 1.0, 0.5, 3, 4, 1, 1},
      {-400000, -400000, 400000, 400000, 3, 5, 100.0, 0.7, 25, 25, 0, 0},
  };
  for (const Case& c : cases) {
    for (int use3D : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
                                      << ") angle " << c.angle << " row " << (use3D ? "Direct3D" : "DirectDraw"));
      const int g = Patterned(c.w, c.h, use3D, c.transFlag != 0);
      SetDrawBlendMode(c.blend, 128);
      ClearDrawScreen();
      WholeGrid(c.x1, c.y1, c.x2, c.y2, c.offX, c.offY, c.scale, c.angle, GetGraphData(g), c.transFlag);
      const auto expected = BackPixels();
      ClearDrawScreen();
      ASSERT_EQ(DrawTileGraph(c.x1, c.y1, c.x2, c.y2, c.offX, c.offY, c.scale, c.angle, g, c.transFlag), 0);
      const auto drawn = BackPixels();
      SetDrawBlendMode(0, 255);
      EXPECT_GT(CountNonZero(expected), 0);
      size_t differ = 0;
      for (size_t i = 0; i < drawn.size(); ++i) differ += drawn[i] != expected[i];
      EXPECT_EQ(differ, 0u);
      DeleteGraph(g);
    }
  }
}

// Thin and small rectangles are filled whole, however many times the grid
// over their diagonal outnumbers their pixels.
TEST_F(Tiling, FillsThinAndSmallRectangles) {
  StartD3D();
  struct Case {
    int x1, y1, x2, y2;
    double scale;
    int w, h;
    int64_t pixels;
  };
  const Case cases[] = {
      {0, 100, 640, 104, 1.0, 8, 8, 640 * 4},        // 83 x 83 tiles
      {100, 100, 140, 400, 0.5, 127, 3, 40 * 300},   // tiles of 63.5 x 1.5
      {10, 10, 13, 13, 1.0, 1, 1, 9},                // 7 x 7 tiles of one pixel
      {10, 10, 11, 11, 1.0, 5, 5, 1},                // a one-pixel rectangle
  };
  for (const Case& c : cases) {
    for (int use3D : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2 << ") row "
                                      << (use3D ? "Direct3D" : "DirectDraw"));
      const int g = Patterned(c.w, c.h, use3D);
      ClearDrawScreen();
      EXPECT_EQ(DrawTileGraph(c.x1, c.y1, c.x2, c.y2, 0, 0, c.scale, 0.0, g, 0), 0);
      EXPECT_EQ(CountNonZero(BackPixels()), c.pixels);
      DeleteGraph(g);
    }
  }
}

// Rectangles of billions of pixels a side hand over the few hundred tiles
// of 32 that reach the screen (a 640 x 480 screen holds 300), not the
// grid's 10^16; one far off the screen hands over none.
TEST_F(Tiling, LargeRectanglesHandOverOnlyTheTilesThatReachTheScreen) {
  StartD3D();
  struct Case {
    int x1, y1, x2, y2;
    double angle;
    bool coversScreen;  // on both rows
  };
  const Case cases[] = {
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0.0, false},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0.3, false},
      {-100000000, -100000000, 100000000, 100000000, 0.0, true},
      {-100000000, -100000000, 100000000, 100000000, 2.5, false},
      {INT_MIN, INT_MIN, INT_MIN / 2, INT_MIN / 2, 0.0, false},
  };
  for (const Case& c : cases) {
    for (int use3D : {1, 0}) {
      SCOPED_TRACE(testing::Message() << "(" << c.x1 << "," << c.y1 << ")-(" << c.x2 << "," << c.y2
                                      << ") angle " << c.angle << " row " << (use3D ? "Direct3D" : "DirectDraw"));
      const int g = Patterned(32, 32, use3D);
      ClearDrawScreen();
      const int64_t before = TileGrid.TilesHandedOver;
      EXPECT_EQ(DrawTileGraph(c.x1, c.y1, c.x2, c.y2, 0, 0, 1.0, c.angle, g, 0), 0);
      const int64_t tiles = TileGrid.TilesHandedOver - before;
      const int64_t drawn = CountNonZero(BackPixels());
      if (c.x2 < 0) {
        EXPECT_EQ(tiles, 0);
        EXPECT_EQ(drawn, 0);
      } else {
        EXPECT_LE(tiles, 1200);
      }
      // The Direct3D row places tiles in double and covers the screen.
      if (c.coversScreen || (use3D && c.x2 > 0)) {
        EXPECT_EQ(drawn, 640 * 480);
      }
      RECT area{};
      GetDrawArea(&area);
      EXPECT_EQ(area.right, 640);
      DeleteGraph(g);
    }
  }
}
