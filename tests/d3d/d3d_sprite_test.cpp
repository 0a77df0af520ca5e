// Sprites on Direct3D: plain, stretched, mirrored, rotated, into free
// quadrilaterals, chip maps and tiles; the vertices they send and the
// pixels they give.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "d3d_fixture.h"

namespace {

// 16 columns of 16 grey levels (as 5-6-5 keeps them): column i has red i.
uint32_t ColumnColour(int i) { return uint32_t(i * 8) << 16 | 0x000400; }
uint16_t Column565(int i) { return uint16_t((i << 11) | (1 << 5)); }
std::vector<uint32_t> Columns(int w, int h) {
  std::vector<uint32_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(ColumnColour(x));
  return p;
}

// A grey square graphic on the Direct3D row (use3D 1) or the DirectDraw row.
int GreyGraph(int side, int use3D) {
  std::vector<uint32_t> grey(size_t(side) * side, 0x808080);
  GraphImage image{};
  SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  image.width = image.height = side, image.pitch = side * 4, image.pixels = grey.data();
  return CreateGraphFromGraphImage(&image, use3D);
}

std::vector<ScreenVertex> AllBatched() {
  std::vector<ScreenVertex> v;
  const D3DDeviceRecord& r = D3DDeviceTable[D3D.CurrentD3DDevice & 0xFFFF];
  v.assign(r.Batch, r.Batch + r.BatchCount);
  return v;
}

}  // namespace

using D3DSprite = D3DTest;

// Each pixel of a sprite samples the centre of its texel: at scale 1,
// mirrored, and stretched by 2.
TEST_F(D3DSprite, SpritesSampleTexelCentres) {
  StartD3D();
  const int g = MakeGraphic3D(16, 4, Columns(16, 4));
  ClearDrawScreen();
  DrawGraph(100, 10, g, 0);
  DrawExtendGraph(116, 20, 100, 24, g, 0);  // mirrored
  DrawExtendGraph(100, 30, 132, 38, g, 0);  // twice as wide
  DrawReverseGraph(100, 40, g, 0);
  const auto back = BackPixels();
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(BackPixel(back, 100 + i, 11), Column565(i)) << i;
    EXPECT_EQ(BackPixel(back, 115 - i, 21), Column565(i)) << "mirrored " << i;
    EXPECT_EQ(BackPixel(back, 100 + 2 * i, 31), Column565(i)) << "stretched " << i;
    EXPECT_EQ(BackPixel(back, 100 + 2 * i + 1, 37), Column565(i)) << "stretched " << i;
    EXPECT_EQ(BackPixel(back, 115 - i, 41), Column565(i)) << "turned " << i;
  }
  EXPECT_EQ(BackPixel(back, 116, 11), 0u);
  EXPECT_EQ(BackPixel(back, 99, 21), 0u);
  EXPECT_EQ(BackPixel(back, 132, 31), 0u);
}

TEST_F(D3DSprite, ClippingToTheDrawAreaKeepsTheTexels) {
  StartD3D();
  const int g = MakeGraphic3D(16, 4, Columns(16, 4));
  SetDrawArea(0, 0, 640, 480);
  DrawGraph(0, 0, g, 0);
  const auto v = AllBatched();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[0].x, 0.0f);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f / 32.0f) << "left edge cut from -0.5 to 0 (a 32-texel texture)";
  SetDrawArea(104, 0, 110, 480);
  ClearDrawScreen();
  DrawGraph(100, 0, g, 0);
  DrawExtendGraph(116, 10, 100, 14, g, 0);
  SetDrawArea(0, 0, 640, 480);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 103, 1), 0u);
  EXPECT_EQ(BackPixel(back, 104, 1), Column565(4));
  EXPECT_EQ(BackPixel(back, 109, 1), Column565(9));
  EXPECT_EQ(BackPixel(back, 110, 1), 0u);
  EXPECT_EQ(BackPixel(back, 104, 11), Column565(11)) << "mirrored and cut";
}

TEST_F(D3DSprite, StretchAndMirrorVertexOrder) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  EXPECT_EQ(DrawExtendGraph(10, 10, 10, 20, g, 0), -1);
  const struct {
    int x1, y1, x2, y2;
    float first[2], second[2];
  } cases[] = {
      {10, 10, 30, 30, {9.5f, 9.5f}, {29.5f, 9.5f}},    // plain: top-left, top-right
      {30, 10, 10, 30, {29.5f, 9.5f}, {29.5f, 29.5f}},  // mirrored: the middle two change places
      {30, 30, 10, 10, {29.5f, 29.5f}, {9.5f, 29.5f}},  // half a turn: order kept
  };
  for (const auto& c : cases) {
    EndD3DScene();
    ASSERT_EQ(DrawExtendGraph(c.x1, c.y1, c.x2, c.y2, g, 0), 0);
    const auto v = AllBatched();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_FLOAT_EQ(v[0].x, c.first[0]);
    EXPECT_FLOAT_EQ(v[0].y, c.first[1]);
    EXPECT_FLOAT_EQ(v[1].x, c.second[0]);
    EXPECT_FLOAT_EQ(v[1].y, c.second[1]);
  }
}

TEST_F(D3DSprite, ATiledGraphicAddsOneQuadPerTile) {
  plat::test::D3dDeviceOffer o{&plat::kD3dHalDevice, "hal", {}};
  o.desc.DeviceGuid = &plat::kD3dHalDevice;
  o.desc.RenderBitDepths = plat::kBitDepth16;
  o.desc.MinTextureWidth = o.desc.MinTextureHeight = 1;
  o.desc.MaxTextureWidth = o.desc.MaxTextureHeight = 256;
  plat::test::SetD3dDevices({o});
  StartD3D();
  const int g = MakeGraphic3D(512, 512, {0x808080});
  ASSERT_EQ(GetGraphData(g)->PieceCount, 4);
  Record();
  DrawGraph(0, 0, g, 0);
  EndD3DScene();
  // Every tile has a texture of its own: four quads, each drawn when the
  // next texture is set.
  const auto draws = Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 4u);
  for (const auto& d : draws) EXPECT_EQ(d.c, 4u);
  EXPECT_EQ(Calls("SetTexture").size(), 4u);
}

TEST_F(D3DSprite, RotatedDrawing) {
  StartD3D();
  const int g = MakeGraphic3D(33, 33, {0x808080});
  const int h = MakeGraphic3D(16, 4, Columns(16, 4));
  // The 33 x 33 graphic has four tiles (32 and 1 texel); the first vertex
  // sent is its top-left corner, the last its bottom-right.
  auto drawn = [this](auto draw) {
    Record();
    draw();
    EndD3DScene();
    std::vector<ScreenVertex> all;
    for (const auto& c : Calls("DrawPrimitive")) {
      const auto v = Vertices(c);
      all.insert(all.end(), v.begin(), v.end());
    }
    return all;
  };
  // No turn at scale 1 is the plain sprite, offset by half the size.
  auto v = drawn([&] { DrawRotaGraph(100, 100, 1.0, 0.0, g, 0, 0); });
  EXPECT_FLOAT_EQ(v.front().x, 100 - 16 - 0.5f);
  // At scale 2: the stretched slot over (67, 67)-(133, 133), mirrored with a turn.
  v = drawn([&] { DrawRotaGraph(100, 100, 2.0, 0.0, g, 0, 0); });
  EXPECT_FLOAT_EQ(v.front().x, 66.5f);
  EXPECT_FLOAT_EQ(v.back().x, 132.5f);
  v = drawn([&] { DrawRotaGraph(100, 100, 2.0, 0.0, g, 0, 1); });
  EXPECT_FLOAT_EQ(v.front().x, 132.5f);
  // A quarter turn: the columns run down the screen.
  ClearDrawScreen();
  DrawRotaGraph(200, 200, 1.0, 3.14159265358979 / 2, h, 0, 0);
  const auto back = BackPixels();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(BackPixel(back, 200, 200 - 8 + i), Column565(i)) << i;
  // Wholly off the screen: nothing added; partly on: the whole quad.
  EndD3DScene();
  DrawRotaGraph(-100, 100, 1.0, 0.3, g, 0, 0);
  EXPECT_EQ(Device().BatchCount, 0);
  DrawRotaGraph(5, 100, 1.0, 0.3, g, 0, 0);
  EXPECT_EQ(Device().BatchCount, 4);
  EXPECT_EQ(DrawRotaGraph(5, 100, 0.0, 0.3, g, 0, 0), -1);
}

TEST_F(D3DSprite, FreeQuadrilaterals) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  Record();
  // Axis-aligned corners go to the stretched slot (the public function
  // takes its corners round, the slot in Z order).
  EndD3DScene();
  DrawModiGraph(10, 10, 50, 10, 50, 40, 10, 40, g, 0);
  auto v = AllBatched();
  ASSERT_EQ(v.size(), 4u);
  EXPECT_FLOAT_EQ(v[3].x, 49.5f);
  EndD3DScene();
  DrawModiGraph(50, 10, 10, 10, 10, 40, 50, 40, g, 0);
  v = AllBatched();
  EXPECT_FLOAT_EQ(v[0].x, 49.5f) << "mirrored";
  // A parallelogram is one quad; a corner moved 2 pixels a 7 x 7 grid.
  EndD3DScene();
  DrawModiGraphFloat(10, 10, 50, 20, 50, 50, 10, 40, g, 0);
  EXPECT_EQ(Device().BatchCount, 4);
  EndD3DScene();
  DrawModiGraphFloat(10, 10, 50, 20, 52, 50, 10, 40, g, 0);
  EXPECT_EQ(Device().BatchCount, 124);
  DrawModiGraphFloat(10, 10, 50, 20, 52, 50, 10, 40, g, 0);
  EXPECT_EQ(Device().BatchCount, 250) << "joined by two vertices";
  // Wholly below the screen: nothing, and the scene stays open.
  EndD3DScene();
  Record();
  EXPECT_EQ(DrawModiGraphFloat(10, 500, 50, 500, 50, 540, 10, 540, g, 0), 0);
  EXPECT_TRUE(Calls("EndScene").empty());
  EXPECT_EQ(Device().BatchCount, 0);
}

// The grid of a skewed quadrilateral covers it without gaps or double
// pixels, mirrored or not.
TEST_F(D3DSprite, SubdividedQuadrilateralsCoverTheirArea) {
  StartD3D();
  // 5-6-5 ones in every field: one hit adds 0x0821, two would add 0x1042.
  const int g = MakeGraphic3D(8, 8, {0x080408});
  SetDrawBlendMode(2, 255);
  for (bool mirror : {false, true}) {
    ClearDrawScreen();
    // Corners go round: top-left, top-right, bottom-right, bottom-left.
    if (mirror) DrawModiGraphFloat(60, 10, 10, 10, 12, 50, 70, 60, g, 0);
    else DrawModiGraphFloat(10, 10, 60, 10, 70, 60, 12, 50, g, 0);
    const auto back = BackPixels();
    int covered = 0;
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 80; ++x) {
        const uint32_t p = BackPixel(back, x, y);
        ASSERT_TRUE(p == 0 || p == 0x0821) << x << "," << y << " " << p;
        covered += p != 0;
      }
    EXPECT_GT(covered, 1500) << "mirror " << mirror;
  }
}

// A mirrored or turned quad draws the pixels that lie exactly on its image's
// right or bottom edge (the fill rule keeps edges that face left or up).
// Every pixel there still shows the image: neither the unused texels beside
// a graphic whose sides are no powers of two, nor the texels around a
// graphic cut out of another. On both rows, at both depths.
class D3DQuadEdges : public D3DTest, public ::testing::WithParamInterface<RowDepth> {};

TEST_P(D3DQuadEdges, EveryPixelShowsTheImage) {
  SetNo3DFlag(GetParam().direct3D ? 0 : 1);
  Start(320, 240, GetParam().bits);
  ASSERT_EQ(IsD3DDrawingActive() != 0, GetParam().direct3D);
  SetDrawScreen(-2);
  const uint32_t orange = 0xFF8020, blue = 0x2040C0;
  const int lone = MakeGraphic3D(40, 30, {orange});  // sides no powers of two
  std::vector<uint32_t> frame(64 * 32, blue);
  for (int y = 1; y < 31; ++y)
    for (int x = 8; x < 48; ++x) frame[size_t(y) * 64 + x] = orange;
  const int parent = MakeGraphic3D(64, 32, frame);
  const int cut = DeriveGraph(8, 1, 40, 30, parent);
  ASSERT_NE(cut, -1);
  const double quarter = 3.141592653589793 / 2;
  const uint32_t image = uint32_t(RgbToScreenColor(0xFF, 0x80, 0x20));
  const uint32_t background = uint32_t(RgbToScreenColor(0x50, 0x50, 0x50));
  for (int g : {lone, cut}) {
    const struct {
      const char* name;
      std::function<int()> draw;
    } cases[] = {
        {"DrawModiGraph mirrored", [g] { return DrawModiGraph(180, 80, 100, 90, 110, 160, 190, 150, g, 0); }},
        {"DrawModiGraph half turned", [g] { return DrawModiGraph(190, 150, 110, 160, 100, 90, 180, 80, g, 0); }},
        {"DrawModiGraphFloat mirrored, skewed",
         [g] { return DrawModiGraphFloat(184, 84, 101, 91, 115, 161, 192, 154, g, 0); }},
        {"DrawRotaGraph quarter turn", [=] { return DrawRotaGraph(150, 120, 1.5, quarter, g, 0, 0); }},
        {"DrawRotaGraph half turn, mirrored", [=] { return DrawRotaGraph(150, 120, 0.7, 2 * quarter, g, 0, 1); }},
        {"DrawRotaGraphCenter quarter turn", [=] { return DrawRotaGraphCenter(150, 120, 6, 4, 1.5, quarter, g, 0, 0); }},
        {"DrawReverseGraph", [g] { return DrawReverseGraph(100, 100, g, 0); }},
        {"DrawExtendGraph mirrored", [g] { return DrawExtendGraph(190, 90, 100, 150, g, 0); }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (g == cut ? ", cut out" : ""));
      FillBack(background);
      ASSERT_EQ(c.draw(), 0);
      int shown = 0, foreign = 0;
      for (uint32_t p : BackPixels()) {
        shown += p == image;
        foreign += p != background && p != image;
      }
      EXPECT_GT(shown, 500);
      EXPECT_EQ(foreign, 0);
    }
  }
  if (!GetParam().direct3D) return;
  // Quads without a pixel on such an edge keep their tiles' coordinates.
  std::set<float> us, vs;
  for (int i = 0; i < GetGraphData(lone)->PieceCount; ++i)
    for (const ScreenVertex& v : GraphTile(GetGraphData(lone), i)->Quad) us.insert(v.u), vs.insert(v.v);
  for (auto draw : {+[](int g) { DrawModiGraph(100, 90, 180, 80, 190, 150, 110, 160, g, 0); },
                    +[](int g) { DrawRotaGraph(150, 120, 1.5, 0.4, g, 0, 0); }}) {
    EndD3DScene();
    draw(lone);
    for (const ScreenVertex& v : AllBatched()) {
      EXPECT_EQ(us.count(v.u), 1u) << v.u;
      EXPECT_EQ(vs.count(v.v), 1u) << v.v;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, D3DQuadEdges, BothRowsAndDepths(), RowDepthName);

TEST_F(D3DSprite, ChipMapsReadTheirWindow) {
  StartD3D();
  int chips[2] = {MakeGraphic3D(4, 4, {0xFF0000}), MakeGraphic3D(4, 4, {0x0000FF})};
  int map[20];
  for (int i = 0; i < 20; ++i) map[i] = -1;
  map[0] = 0, map[2] = 1, map[10] = 1, map[12] = 0, map[3] = 1, map[11] = 7;  // 7 names no chip
  ClearDrawScreen();
  ASSERT_EQ(DrawChipMap(0, 0, 3, 2, map, 10, 2, chips, 0), 0);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 0, 0), 0xF800u);
  EXPECT_EQ(BackPixel(back, 4, 0), 0u);
  EXPECT_EQ(BackPixel(back, 8, 0), 0x001Fu);
  EXPECT_EQ(BackPixel(back, 12, 0), 0u) << "entry 3 lies outside the window";
  EXPECT_EQ(BackPixel(back, 0, 4), 0x001Fu);
  EXPECT_EQ(BackPixel(back, 4, 4), 0u) << "an entry outside the list is skipped";
  EXPECT_EQ(BackPixel(back, 8, 4), 0xF800u);
}

// A chip list holding graphics of both rows: each cell shows its own chip,
// drawn by its own row, whichever row the first chip names. The filler
// graphics give the rows' piece numbers records in the other row's tables,
// so that a chip read through the wrong row would show a filler or nothing.
TEST_F(D3DSprite, ChipMapsOfBothRowsDrawEachChipByItsOwnRow) {
  for (int bits : {16, 32}) {
    for (bool d3dFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << (d3dFirst ? "Direct3D" : "DirectDraw") << " chip first");
      StartD3D(bits);
      for (int i = 0; i < 60; ++i) ASSERT_NE(MakeGraphic3D(1, 1, {0x00FF00}), -1);
      const int flat = MakeGraphic(4, 4, {0xFF0000}), textured = MakeGraphic3D(4, 4, {0x0000FF});
      ASSERT_EQ(GetGraphData(flat)->BackEnd, 0);
      ASSERT_EQ(GetGraphData(textured)->BackEnd, 1);
      const int chips[2] = {d3dFirst ? textured : flat, d3dFirst ? flat : textured};
      const int map[2] = {0, 1};
      ClearDrawScreen();
      ASSERT_EQ(DrawChipMap(10, 20, 2, 1, map, 2, 2, chips, 0), 0);
      const auto back = BackPixels();
      const uint32_t red = uint32_t(RgbToScreenColor(255, 0, 0)), blue = uint32_t(RgbToScreenColor(0, 0, 255));
      const uint32_t first = d3dFirst ? blue : red, second = d3dFirst ? red : blue;
      int w = 0, h = 0, wrong = 0;
      GetScreenSize(&w, &h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const bool in = y >= 20 && y < 24 && x >= 10 && x < 18;
          const uint32_t expected = !in ? 0 : x < 14 ? first : second;
          if ((BackPixel(back, x, y) & 0xFFFFFF) != expected && wrong++ == 0)
            ADD_FAILURE() << "first wrong pixel " << x << "," << y << ": " << BackPixel(back, x, y);
        }
      EXPECT_EQ(wrong, 0);
      EndLibrary();
      ResetDeviceState();
      plat::test::SetDirect3DAvailable(true);
      PresetWindowMode(0);
    }
  }
}

TEST_F(D3DSprite, TiledGraphic) {
  StartD3D();
  const int g = MakeGraphic3D(32, 32, {0x808080});
  RECT before{};
  GetDrawArea(&before);
  Record();
  ASSERT_EQ(DrawTileGraph(100, 100, 200, 200, 0, 0, 1.0, 0.0, g, 0), 0);
  // 7 x 7 tiles of 32 cover the 100 x 100 rectangle, each one quad, all
  // in one batch (drawn when the draw area widens back).
  ASSERT_EQ(Calls("DrawPrimitive").size(), 1u);
  EXPECT_EQ(Calls("DrawPrimitive")[0].c, 49u * 4 + 48 * 2);
  RECT after{};
  GetDrawArea(&after);
  EXPECT_EQ(after.right, before.right);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 99, 150), 0u);
  EXPECT_NE(BackPixel(back, 100, 150), 0u);
  EXPECT_NE(BackPixel(back, 199, 199), 0u);
  EXPECT_EQ(BackPixel(back, 200, 150), 0u);
}

// A scale not above 0 or not finite, or one that makes a tile less than a
// pixel on its shorter side (near 0 the tiles reaching one pixel grow
// without bound), is refused on both rows before anything is drawn. A 32 x
// 32 graphic at 1/32 tiles in single pixels.
TEST_F(D3DSprite, TilingRefusesScalesThatCannotBeDrawn) {
  StartD3D();
  const double nan = std::nan(""), inf = HUGE_VAL;
  for (int use3D : {1, 0}) {
    SCOPED_TRACE(use3D);
    const int g = GreyGraph(32, use3D);
    ASSERT_EQ(GetGraphData(g)->BackEnd, use3D);
    for (double scale : {0.0, -1.0, 1e-300, 0.003, 0.0312, nan, inf}) {
      SCOPED_TRACE(scale);
      ClearDrawScreen();
      EXPECT_EQ(DrawTileGraph(100, 100, 200, 200, 0, 0, scale, 0.5, g, 0), -1);
      const auto back = BackPixels();
      EXPECT_EQ(std::count(back.begin(), back.end(), 0u), ptrdiff_t(back.size()));
      RECT area{};
      GetDrawArea(&area);
      EXPECT_EQ(area.right, 640);
    }
    for (double scale : {1.0 / 32, 0.0447}) {
      SCOPED_TRACE(scale);
      ClearDrawScreen();
      EXPECT_EQ(DrawTileGraph(100, 100, 200, 200, 0, 0, scale, 0.0, g, 0), 0);
      const auto back = BackPixels();
      EXPECT_EQ(std::count(back.begin(), back.end(), 0u), ptrdiff_t(back.size()) - 100 * 100);
    }
  }
}

// Corners at the ends of the int range lay a 3 x 3 grid at this scale; the
// rectangle's size does not fit an int and must not be taken as one.
TEST_F(D3DSprite, TilingAcrossTheWholeIntRange) {
  StartD3D();
  for (int use3D : {1, 0}) {
    SCOPED_TRACE(use3D);
    const int g = GreyGraph(32, use3D);
    ClearDrawScreen();
    EXPECT_EQ(DrawTileGraph(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 1e8, 0.0, g, 0), 0);
    EXPECT_NE(BackPixel(BackPixels(), 320, 240), 0u);
  }
}

// A tiling rectangle wholly off the screen, or without pixels, draws
// nothing on either row, though tiles of 128 around it reach the screen.
TEST_F(D3DSprite, TilingOutsideTheScreenDrawsNothing) {
  StartD3D();
  for (int use3D : {1, 0}) {
    SCOPED_TRACE(use3D);
    const int g = GreyGraph(128, use3D);
    for (RECT r : {RECT{-200, -200, -100, -100}, RECT{100, 100, 100, 300}}) {
      SCOPED_TRACE(r.left);
      ClearDrawScreen();
      EXPECT_EQ(DrawTileGraph(r.left, r.top, r.right, r.bottom, 0, 0, 1.0, 0.0, g, 0), 0);
      const auto back = BackPixels();
      EXPECT_EQ(std::count(back.begin(), back.end(), 0u), ptrdiff_t(back.size()));
      RECT area{};
      GetDrawArea(&area);
      EXPECT_EQ(area.right, 640);
    }
  }
}
