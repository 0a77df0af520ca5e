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

// A graphic drawn onto itself while it is the draw screen (or a graphic
// sharing its surface drawn onto it) reads the source as it was before the
// draw, as a video-memory graphic read through its work copy always did:
// the same pixels as the same draw from a separate twin graphic, in video
// memory and in system memory, and for render-target graphics on the
// Direct3D row, for every entry that reads a graphic. A call that writes
// many times (a tiling, a chip map of one row or of both, the Direct3D
// row's subtraction between two boxes, quads batched and drawn later) reads
// what was there before its first write. One target fits the screen-sized work surfaces, the other is
// taller.
class SelfDrawing : public DrawingTest {
 protected:
  static std::vector<uint32_t> Pattern(int w, int h) {
    std::vector<uint32_t> p;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        p.push_back(uint32_t((x * 37 + y * 11) & 0xFF) << 16 | uint32_t((x * 5 + y * 23) & 0xFF) << 8 |
                    uint32_t((x * 13 ^ y * 7) & 0xFF));
    return p;
  }
  static void Refill(int handle, int w, int h) {
    std::vector<uint32_t> rgb = Pattern(w, h);
    GraphImage image{};
    SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    image.width = w, image.height = h, image.pitch = w * 4, image.pixels = rgb.data();
    ASSERT_EQ(ReCreateGraphFromGraphImage(&image, handle), 0);
  }
  static std::vector<uint8_t> Bytes(int handle) {
    int w = 0, h = 0, pitch = 0;
    GetGraphSize(handle, &w, &h);
    void* pixels = nullptr;
    std::vector<uint8_t> out;
    if (LockGraph(handle, &pitch, &pixels) != 0) {
      ADD_FAILURE() << "lock failed";
      return out;
    }
    const size_t row = size_t(w) * GetScreenColorDepth() / 8;
    for (int y = 0; y < h; ++y) {
      const uint8_t* p = static_cast<uint8_t*>(pixels) + int64_t(y) * pitch;
      out.insert(out.end(), p, p + row);
    }
    UnlockGraph(handle);
    return out;
  }
  // Equal, or where the first difference lies and how many bytes differ.
  static testing::AssertionResult Same(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a == b) return testing::AssertionSuccess();
    if (a.size() != b.size()) return testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    size_t first = a.size(), count = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) first = std::min(first, i), ++count;
    return testing::AssertionFailure() << count << " bytes differ, the first at byte " << first;
  }  // The steps leave the same bytes in the w x h graphic g, refilled with the
  // pattern first, whether it is read back between them or not.
  static testing::AssertionResult SameWhetherReadBetween(int g, int w, int h,
                                                         const std::vector<std::function<int()>>& steps) {
    auto draws = [&](bool readBetween) {
      Refill(g, w, h);
      for (const auto& step : steps) {
        EXPECT_EQ(step(), 0);
        if (readBetween) Bytes(g);
      }
      return Bytes(g);
    };
    return Same(draws(false), draws(true));
  }

};

TEST_F(SelfDrawing, AGraphicDrawnOntoItselfReadsItsPixelsAsTheyWereBefore) {
  // Each draw takes the graphic and a part of it (a graphic on its surface).
  struct Case {
    const char* name;
    int blend;
    std::function<int(int g, int part)> draw;
  };
  const ScreenVertex tri[3] = {{3, 2, 0, 1, ~0u, 0.0f, 0.0f}, {70, 9, 0, 1, ~0u, 1.0f, 0.2f},
                               {12, 50, 0, 1, ~0u, 0.3f, 1.0f}};
  int otherRow = -1;  // a graphic of the other row, where Direct3D is in use
  const Case cases[] = {
      {"plain, overlapping", 0, [](int g, int) { return DrawGraph(5, 3, g, 0); }},
      {"plain, blend 1", 1, [](int g, int) { return DrawGraph(5, 3, g, 0); }},
      {"plain, blend 2 keyed", 2, [](int g, int) { return DrawGraph(-4, 6, g, 1); }},
      {"part, blend 1", 1, [](int, int part) { return DrawGraph(2, 1, part, 0); }},
      {"rectangle of it, blend 3", 3, [](int g, int) { return DrawGraphRect(10, 8, 2, 3, 30, 20, g, 0, 0); }},
      {"stretched", 0, [](int g, int) { return DrawExtendGraph(4, 2, 130, 75, g, 0); }},
      {"stretched, blend 1", 1, [](int g, int) { return DrawExtendGraph(4, 2, 130, 75, g, 0); }},
      {"shrunk and mirrored, blend 1", 1, [](int g, int) { return DrawExtendGraph(60, 40, 3, 5, g, 0); }},
      {"mirrored", 0, [](int g, int) { return DrawReverseGraph(6, 4, g, 0); }},
      {"rotated", 0, [](int g, int) { return DrawRotaGraph(40, 30, 1.2, 0.5, g, 0, 0); }},
      {"rotated, blend 1", 1, [](int g, int) { return DrawRotaGraph(40, 30, 0.8, -0.3, g, 0, 0); }},
      {"rotated and turned", 0, [](int g, int) { return DrawRotaGraph(40, 30, 1.0, 0.4, g, 0, 1); }},
      {"part rotated", 1, [](int, int part) { return DrawRotaGraph(30, 20, 1.5, 0.7, part, 0, 0); }},
      {"free quadrilateral, blend 1", 1,
       [](int g, int) { return DrawModiGraph(3, 4, 80, 10, 70, 60, 5, 45, g, 0); }},
      {"textured triangle", 0, [&tri](int g, int) { return DrawPrimitive(tri, 3, 4, g, 0); }},
      {"tiled and turned", 0, [](int g, int) { return DrawTileGraph(0, 0, 64, 64, 3, 3, 0.75, 0.2, g, 0); }},
      {"tiled straight, blend 1", 1, [](int g, int) { return DrawTileGraph(2, 1, 90, 60, 5, 2, 0.6, 0.0, g, 0); }},
      {"part tiled, blend 2", 2, [](int, int part) { return DrawTileGraph(0, 0, 80, 50, 0, 0, 0.9, -0.4, part, 0); }},
      {"chip map of it and its part, keyed", 0,
       [](int g, int part) {
         const int map[6] = {1, 0, 1, 1, 1, 0}, chips[2] = {part, g};
         return DrawChipMap(3, 2, 3, 2, map, 3, 2, chips, 1);
       }},
      {"chip map of it and its part, blend 1", 1,
       [](int g, int part) {
         const int map[6] = {1, 0, 1, 1, 1, 0}, chips[2] = {part, g};
         return DrawChipMap(3, 2, 3, 2, map, 3, 2, chips, 0);
       }},
      {"tiled in a thousand tiles", 0,
       [](int g, int) { return DrawTileGraph(0, 0, 96, 64, 1, 1, 0.03, 0.1, g, 0); }},
      {"chip map of both rows, keyed", 0,
       [&otherRow](int g, int part) {
         const int map[6] = {1, 2, 0, 0, 1, 2}, chips[3] = {part, g, otherRow};
         return DrawChipMap(3, 2, 3, 2, map, 3, 3, chips, 1);
       }},
      {"chip map of both rows, blend 1", 1,
       [&otherRow](int g, int part) {
         const int map[6] = {1, 2, 0, 0, 1, 2}, chips[3] = {part, g, otherRow};
         return DrawChipMap(3, 2, 3, 2, map, 3, 3, chips, 0);
       }},
  };
  struct Size {
    int w, h;
  };
  // DirectDraw graphics lie in video memory only where the surfaces are
  // made for the 3D device; its row takes no part in drawing them. It draws
  // render-target graphics, with its quads batched or drawn one by one.
  struct Machine {
    bool d3d;
    int videoMemory;
    bool renderTarget;
    int batching;
  };
  const Machine machines[] = {{true, 1, false, 1}, {true, 0, false, 1}, {false, 0, false, 1},
                              {true, 0, true, 1},  {true, 0, true, 0}};
  for (int bits : {8, 16, 32}) {
    for (const Size size : {Size{96, 64}, Size{64, 520}}) {
      for (const Machine m : machines) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << size.w << " x " << size.h << ", "
                                        << (m.renderTarget  ? "render-target graphics"
                                            : m.videoMemory ? "video memory"
                                                            : "system memory")
                                        << (m.d3d ? ", Direct3D in use" : "") << (m.batching ? "" : ", unbatched"));
        if (bits == 8 && m.d3d) continue;  // the 3D device needs 16 or 32 bits
        plat::test::SetDirect3DAvailable(m.d3d);
        Start(640, 480, bits);
        ASSERT_EQ(GraphManage.D3DUsable, m.d3d);
        SetGraphVideoMemoryFlag(m.videoMemory);
        SetRenderTargetTextureMode(m.renderTarget);
        if (m.d3d) {
          ASSERT_EQ(SetVertexBatching(m.batching), 0);
        }
        const int g = MakeGraphic(size.w, size.h, Pattern(size.w, size.h), m.renderTarget);
        const int twin = MakeGraphic(size.w, size.h, Pattern(size.w, size.h), m.renderTarget);
        SetRenderTargetTextureMode(0);
        otherRow = MakeGraphic(24, 16, {0x30C050}, m.renderTarget ? 0 : 1);
        ASSERT_EQ(GetGraphData(otherRow)->BackEnd, m.d3d && !m.renderTarget ? 1 : 0);
        const int part = DeriveGraph(8, 4, 40, 30, g), twinPart = DeriveGraph(8, 4, 40, 30, twin);
        ASSERT_NE(part, -1);
        ASSERT_NE(twinPart, -1);
        ASSERT_EQ(GetGraphData(g)->BackEnd, m.renderTarget ? 1 : 0);
        if (!m.renderTarget) {
          ASSERT_EQ(BmpDataTable.Data[GetGraphData(g)->Piece[0]]->InVideoMemory, m.videoMemory);
        }
        ASSERT_EQ(SetDrawScreen(g), 0);
        ASSERT_EQ(GetDrawScreen(), g);
        const std::vector<uint8_t> untouched = Bytes(g);
        for (const Case& c : cases) {
          SCOPED_TRACE(c.name);
          SetDrawBlendMode(c.blend, 128);
          EXPECT_EQ(c.draw(twin, twinPart), 0);
          const std::vector<uint8_t> expected = Bytes(g);
          EXPECT_NE(expected, untouched) << "the draw changes the graphic";
          Refill(g, size.w, size.h);
          EXPECT_EQ(c.draw(g, part), 0);
          EXPECT_TRUE(Same(Bytes(g), expected));
          Refill(g, size.w, size.h);
          SetDrawBlendMode(0, 255);
        }
        EndLibrary();
        ResetDeviceState();
        PresetWindowMode(0);
      }
    }
  }
}

// On the Direct3D row quads wait in a batch: each draw of a render-target
// graphic onto itself reads what every draw before it left, batched or not,
// as when the graphic is read back between the draws.
TEST_F(SelfDrawing, BatchedDrawsOntoItselfReadWhatTheDrawsBeforeThemLeft) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    plat::test::SetDirect3DAvailable(true);
    Start(640, 480, bits);
    ASSERT_TRUE(GraphManage.D3DUsable);
    SetRenderTargetTextureMode(1);
    const int g = MakeGraphic(96, 64, Pattern(96, 64), 1);
    const int other = MakeGraphic(24, 16, {0x30C050}, 1);
    SetRenderTargetTextureMode(0);
    ASSERT_EQ(SetDrawScreen(g), 0);
    EXPECT_TRUE(SameWhetherReadBetween(g, 96, 64,
                                       {
                                           [&] { return DrawGraph(5, 3, g, 0); },
                                           [&] { return DrawGraph(20, 10, other, 0); },
                                           [&] { return DrawRotaGraph(40, 30, 0.8, 0.3, g, 0, 0); },
                                           [&] { return DrawTileGraph(0, 0, 64, 64, 3, 3, 0.75, 0.2, g, 0); },
                                       }));
    EndLibrary();
    ResetDeviceState();
    PresetWindowMode(0);
  }
}

// A DirectDraw graphic in video memory is a surface the 3D device draws
// into too: a tiling or chip map of it onto itself reads, in its one copy,
// what the device's batched quads left there before it, as when the graphic
// is read back between the draws.
TEST_F(SelfDrawing, HeldCopiesHoldWhatBatchedQuadsLeftBeforeThem) {
  for (int bits : {16, 32}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    plat::test::SetDirect3DAvailable(true);
    Start(640, 480, bits);
    ASSERT_TRUE(GraphManage.D3DUsable);
    SetGraphVideoMemoryFlag(1);
    const int g = MakeGraphic(96, 64, Pattern(96, 64), 0);
    const int part = DeriveGraph(8, 4, 40, 30, g);
    const int quad = MakeGraphic(24, 16, {0x30C050}, 1);
    ASSERT_EQ(GetGraphData(g)->BackEnd, 0);
    ASSERT_EQ(BmpDataTable.Data[GetGraphData(g)->Piece[0]]->InVideoMemory, 1);
    ASSERT_EQ(GetGraphData(quad)->BackEnd, 1);
    ASSERT_EQ(SetDrawScreen(g), 0);
    const int map[6] = {1, 0, 1, 1, 1, 0}, oneRow[2] = {part, g};
    const int mixedMap[6] = {1, 2, 0, 0, 1, 2}, bothRows[3] = {part, g, quad};
    EXPECT_TRUE(SameWhetherReadBetween(g, 96, 64,
                                       {
                                           [&] { return DrawGraph(10, 6, quad, 0); },
                                           [&] { return DrawChipMap(3, 2, 3, 2, map, 3, 2, oneRow, 0); },
                                           [&] { return DrawGraph(30, 20, quad, 0); },
                                           [&] { return DrawChipMap(3, 2, 3, 2, mixedMap, 3, 3, bothRows, 1); },
                                           [&] { return DrawGraph(5, 8, quad, 0); },
                                           [&] { return DrawTileGraph(0, 0, 64, 64, 3, 3, 0.75, 0.2, g, 0); },
                                       }));
    EndLibrary();
    ResetDeviceState();
    PresetWindowMode(0);
  }
}
