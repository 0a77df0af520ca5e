// The image front ends: their early returns, the row of the back-end table
// they choose, the mask steps around the draw and the state they give back.
#include <functional>

#include "core/system_data.h"

#include "drawing_support.h"

namespace {

constexpr int kBadHandle = 0x10000 | 2999;

struct FrontEnd {
  const char* name;
  std::function<int(int handle)> call;
};

std::vector<FrontEnd> FrontEnds() {
  static const int map[1] = {0};
  static ScreenVertex point[1] = {{5, 5, 0, 1, 0xFFFFFFFF, 0, 0}};
  return {
      {"DrawGraph", [](int h) { return DrawGraph(1, 2, h, 0); }},
      {"DrawExtendGraph", [](int h) { return DrawExtendGraph(1, 2, 30, 40, h, 1); }},
      {"DrawRotaGraph", [](int h) { return DrawRotaGraph(50, 50, 1.5, 0.3, h, 0, 1); }},
      {"DrawModiGraph", [](int h) { return DrawModiGraph(0, 0, 10, 0, 10, 10, 0, 10, h, 0); }},
      {"DrawModiGraphFloat", [](int h) { return DrawModiGraphFloat(0, 0, 10, 0, 10, 10, 0, 10, h, 0); }},
      {"DrawChipMap", [](int h) { return DrawChipMap(0, 0, 1, 1, map, 1, 1, &h, 0); }},
      {"DrawTileGraph", [](int h) { return DrawTileGraph(0, 0, 50, 50, 0, 0, 1.0, 0.0, h, 0); }},
      {"DrawPrimitive", [](int h) { return DrawPrimitive(point, 1, 1, h, 0); }},
      {"DrawIndexedPrimitive", [](int h) {
         const uint16_t index = 0;
         return DrawIndexedPrimitive(point, 1, &index, 1, 1, h, 0);
       }},
  };
}

}  // namespace

using DrawingDispatch = DrawingTest;

// A locked surface refuses with -1 and an empty area returns 0 before the
// handle is looked at; only then does a bad handle give -1.
TEST_F(DrawingDispatch, EarlyReturnsComeInOrderDisabledEmptyThenHandle) {
  StartScreen();
  for (const FrontEnd& f : FrontEnds()) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.call(kBadHandle), -1);

    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    EXPECT_EQ(f.call(kBadHandle), -1) << "while a surface is locked";
    UnlockGraph(-2);

    SetDrawArea(20, 20, 20, 60);
    EXPECT_EQ(f.call(kBadHandle), 0) << "with an empty draw area";
    SetDrawArea(0, 0, 640, 480);
  }
}

// The row is the graphic's back-end byte: row 1 (no Direct3D here) refuses,
// row 0 draws. The tiled slot answers 0 on both rows.
TEST_F(DrawingDispatch, GraphicRowFollowsItsBackEndByte) {
  StartScreen();
  const int g = MakeGraphic(4, 4, {0x112233});
  ASSERT_NE(g, -1);
  const int map[4] = {0, -1, 0, 0};
  for (int backEnd : {0, 1}) {
    SCOPED_TRACE(backEnd);
    GetGraphData(g)->BackEnd = static_cast<uint8_t>(backEnd);
    const int expected = backEnd == 0 ? 0 : -1;
    EXPECT_EQ(DrawChipMap(0, 0, 2, 2, map, 2, 1, &g, 0), expected);
    EXPECT_EQ(DrawTileGraph(0, 0, 20, 20, 0, 0, 1.0, 0.0, g, 0), 0);
    ScreenVertex corner[3] = {};
    EXPECT_EQ(DrawPrimitive(corner, 3, 4, g, 0), expected);
  }
  GetGraphData(g)->BackEnd = 0;
  DeleteGraph(g);
}

// Without a texture the row follows whether Direct3D may draw.
TEST_F(DrawingDispatch, UntexturedPrimitiveRowFollowsDirect3DFlags) {
  StartScreen();
  const struct {
    int keepOff, usable, no3DSurfaces, expected;
  } cases[] = {
      {0, 1, 0, -1},  // row 1
      {1, 1, 0, 0},   // kept off Direct3D
      {0, 0, 0, 0},   // Direct3D not usable
      {0, 1, 1, 0},   // main surfaces without 3D
  };
  ScreenVertex point[1] = {{3, 3, 0, 1, 0xFFFFFFFF, 0, 0}};
  const int savedUsable = GraphManage.D3DUsable;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keepOff << c.usable << c.no3DSurfaces);
    GraphManage.KeepOff3D = c.keepOff;
    GraphManage.D3DUsable = c.usable;
    DeviceSwitch.No3DSurfaces = c.no3DSurfaces;
    EXPECT_EQ(DrawPrimitive(point, 1, 1, -5, 0), c.expected);
  }
  GraphManage.D3DUsable = savedUsable;
  GraphManage.KeepOff3D = 0;
  DeviceSwitch.No3DSurfaces = 0;
}

// While masking is on the draw goes into the mask surface between the
// before step (which copies the target in) and the after step (which copies
// back only what the mask lets through).
TEST_F(DrawingDispatch, MaskStepsWrapTheDraw) {
  StartScreen();
  FillBack(0x00404040);
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_EQ(FillMaskScreen(1), 0);
  const uint8_t blocked = 0;
  ASSERT_EQ(DrawRawDataOnMaskScreen(20, 10, 1, 1, &blocked, 2), 0);
  ASSERT_EQ(SetMaskScreenUse(1), 0);

  ScreenVertex points[2] = {{10, 10, 0, 1, 0xFF00FF00, 0, 0}, {20, 10, 0, 1, 0xFF00FF00, 0, 0}};
  EXPECT_EQ(DrawPrimitive(points, 2, 1, -5, 0), 0);
  SetMaskScreenUse(0);

  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 10, 10), static_cast<uint32_t>(RgbToScreenColor(0, 255, 0)));
  EXPECT_EQ(BackPixel(back, 20, 10), 0x00404040u) << "blocked by the mask";
  EXPECT_EQ(BackPixel(back, 11, 10), 0x00404040u) << "untouched around the draw";
  DeleteMaskScreen();
}

// Subtraction on a Direct3D graphic runs with white boxes at full
// brightness; the caller's brightness and blend mode are back afterwards.
TEST_F(DrawingDispatch, SubtractiveThreePassGivesBrightnessAndModeBack) {
  StartScreen();
  const int g = MakeGraphic(4, 4, {0x112233});
  ASSERT_NE(g, -1);
  GetGraphData(g)->BackEnd = 1;
  SetDrawBlendMode(3, 128);
  SetDrawBright(10, 20, 30);
  EXPECT_EQ(DrawGraph(0, 0, g, 0), -1);  // row 1 cannot draw here
  int r = 0, gr = 0, b = 0, mode = 0, param = 0;
  GetDrawBright(&r, &gr, &b);
  GetDrawBlendMode(&mode, &param);
  EXPECT_EQ((std::vector<int>{r, gr, b, mode, param}), (std::vector<int>{10, 20, 30, 3, 128}));
  GetGraphData(g)->BackEnd = 0;
  DeleteGraph(g);
}

// DrawGraphRect narrows the draw area for the call only, also when the
// handle is bad.
TEST_F(DrawingDispatch, GraphRectGivesTheDrawAreaBack) {
  StartScreen();
  SetDrawArea(5, 6, 300, 200);
  RECT before{}, after{};
  GetDrawArea(&before);
  EXPECT_EQ(DrawGraphRect(10, 10, 2, 2, 8, 8, kBadHandle, 0, 1), -1);
  EXPECT_EQ(DrawGraphRect(10, 10, 2, 2, 8, 8, kBadHandle, 0, 0), -1);
  GetDrawArea(&after);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// While the program is inactive a draw services messages until it is
// active again, and only then draws.
TEST_F(DrawingDispatch, WaitsForActivationBeforeDrawing) {
  StartScreen();
  FillBack(0);
  const int g = MakeGraphic(2, 2, {0x00FF00});
  ASSERT_NE(g, -1);
  WinData.Active = 0;
  plat::test::InjectActivation(true);  // queued: only the wait can take it
  EXPECT_EQ(DrawGraph(3, 4, g, 0), 0);
  EXPECT_EQ(IsAppActive(), 1);
  EXPECT_EQ(BackPixel(BackPixels(), 3, 4) & 0xFFFFFF, 0x00FF00u);
  DeleteGraph(g);
}
