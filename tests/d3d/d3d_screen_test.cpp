// Where the device draws (front, back, render-target graphics, DirectDraw
// graphics, the mask screen), clearing, strings, and the caller's
// primitives with the 3D state slots.
#include <algorithm>
#include <array>
#include <functional>

#include "d3d_fixture.h"
#include "graphics/graph_manage.h"

namespace {

uint32_t TexturePixel(const TexData* t, int x, int y) {
  void* p = nullptr;
  int pitch = 0;
  plat::GetDdSurfaceMemory(t->Surface, &p, &pitch, nullptr, nullptr, nullptr);
  uint16_t v = 0;
  std::memcpy(&v, static_cast<uint8_t*>(p) + size_t(y) * pitch + size_t(x) * 2, 2);
  return v;
}

}  // namespace

using D3DScreen = D3DTest;

TEST_F(D3DScreen, FrontSurfaceEndsTheSceneAfterEveryDraw) {
  StartD3D();
  SetDrawScreen(-4);
  EXPECT_EQ(D3D.EndSceneAfterDrawFlag, 1);
  Record();
  G_D3D_DrawFillBox(0, 0, 8, 8, 0xFFFF);
  ASSERT_FALSE(Calls("EndScene").empty());
  EXPECT_EQ(plat::test::D3dCalls().back().op, "EndScene");
  SetDrawScreen(-2);
  EXPECT_EQ(D3D.EndSceneAfterDrawFlag, 0);
  Record();
  G_D3D_DrawFillBox(0, 0, 8, 8, 0xFFFF);
  EXPECT_TRUE(Calls("EndScene").empty());
}

// A DirectDraw graphic in system memory becomes the draw screen for the
// DirectDraw row only: shapes draw into it in software, sprites nothing.
TEST_F(D3DScreen, DirectDrawOnlyTargets) {
  StartD3D();
  SetGraphVideoMemoryFlag(0);
  const int target = MakeGraphic(32, 32, {0});
  SetGraphVideoMemoryFlag(1);
  ASSERT_EQ(GetGraphData(target)->BackEnd, 0);
  EXPECT_EQ(G_D3D_SetDrawScreen(target), -1);
  EXPECT_EQ(D3D.DDrawOnlyTargetFlag, 1);
  ASSERT_EQ(SetDrawScreen(target), 0);
  EXPECT_EQ(GetDrawScreen(), target);
  Record();
  EXPECT_EQ(DrawBox(2, 2, 6, 6, RgbToScreenColor(255, 0, 0), 1), 0);
  const int sprite = MakeGraphic3D(4, 4, {0x00FF00});
  EXPECT_EQ(DrawGraph(10, 10, sprite, 0), 0);
  ScreenVertex tri[3] = {{0, 0, 0, 1, ~0u, 0, 0}, {9, 0, 0, 1, ~0u, 0, 0}, {0, 9, 0, 1, ~0u, 0, 0}};
  EXPECT_EQ(DrawPrimitive(tri, 3, 4, -5, 0), 0);
  EXPECT_TRUE(Calls("DrawPrimitive").empty());
  int pitch = 0;
  void* bits = nullptr;
  ASSERT_EQ(LockGraph(target, &pitch, &bits), 0);
  auto at = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(bits) + y * pitch + x * 2, 2);
    return v;
  };
  EXPECT_EQ(at(3, 3), 0xF800u);
  EXPECT_EQ(at(11, 11), 0u);
  UnlockGraph(target);
  SetDrawScreen(-2);
  EXPECT_EQ(D3D.DDrawOnlyTargetFlag, 0);
}

TEST_F(D3DScreen, RenderTargetGraphics) {
  StartD3D();
  const int plain = MakeGraphic3D(32, 32, {0});
  EXPECT_EQ(G_D3D_SetDrawScreen(plain), -1) << "a texture that is no render target";
  EXPECT_EQ(D3D.DDrawOnlyTargetFlag, 0);
  SetRenderTargetTextureMode(1);
  const int target = MakeGraphic3D(64, 32, {0});
  SetRenderTargetTextureMode(0);
  const TexData* t = GraphTile(GetGraphData(target), 0);
  ASSERT_EQ(t->RenderTarget, 1);
  ASSERT_EQ(SetDrawScreen(target), 0);
  EXPECT_EQ(Device().CurrentTarget, t->Surface);
  const int sprite = MakeGraphic3D(4, 4, {0xFF0000});
  DrawGraph(5, 6, sprite, 0);
  SetDrawScreen(-2);
  EXPECT_EQ(TexturePixel(t, 5, 6), 0xF800u);
  EXPECT_EQ(TexturePixel(t, 9, 6), 0u);
  // Clearing a render-target graphic draws a black box over it in the
  // current blend: at 128 it halves instead of clearing.
  SetDrawScreen(target);
  SetDrawBlendMode(1, 128);
  ClearDrawScreen();
  SetDrawBlendMode(0, 0);
  SetDrawScreen(-2);
  EXPECT_EQ(TexturePixel(t, 5, 6), uint32_t(15 << 11)) << "31 * 127 / 255 rounds to 15";
  // A graphic of several tiles cannot be a draw screen.
  SetRenderTargetTextureMode(1);
  const int wide = MakeGraphic3D(4096, 8, {0});
  SetRenderTargetTextureMode(0);
  ASSERT_GT(GetGraphData(wide)->PieceCount, 1);
  EXPECT_EQ(G_D3D_SetDrawScreen(wide), -1);
}

TEST_F(D3DScreen, ClearingTheBackBuffer) {
  CreateZBuffer();
  StartD3D();
  void* z = nullptr;
  plat::GetDdSurfaceMemory(D3D.ZBufferSurface, &z, nullptr, nullptr, nullptr, nullptr);
  *static_cast<uint16_t*>(z) = 0x1234;
  EXPECT_EQ(G_D3D_ClearDrawScreen(), -1) << "the back buffer's colour is the DirectDraw row's";
  EXPECT_EQ(*static_cast<uint16_t*>(z), 0xFFFF);
  int pitch = 0;
  void* bits = nullptr;
  ASSERT_EQ(LockGraph(-2, &pitch, &bits), 0);
  *static_cast<uint16_t*>(z) = 0x1234;
  EXPECT_EQ(G_D3D_ClearDrawScreen(), 0) << "locked: nothing";
  EXPECT_EQ(*static_cast<uint16_t*>(z), 0x1234);
  UnlockGraph(-2);
  DeleteZBuffer();
  D3D.ZBufferRequested = 0;
}

TEST_F(D3DScreen, MaskScreenIsARenderTarget) {
  StartD3D();
  ASSERT_EQ(CreateMaskScreen(), 0);
  SetMaskScreenUse(1);
  EXPECT_EQ(Device().CurrentTarget, GetMaskSurface());
  SetMaskScreenUse(0);
  EXPECT_EQ(Device().CurrentTarget, GetBackSurface());
  DeleteMaskScreen();
}

TEST_F(D3DScreen, StringsDrawThroughTheFontCache) {
  StartD3D();
  ClearDrawScreen();
  ASSERT_EQ(DrawString(10, 10, "Gralt", RgbToScreenColor(255, 255, 255), 0), 0);
  const auto back = BackPixels();
  int lit = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 10; x < 60; ++x) lit += BackPixel(back, x, y) != 0;
  EXPECT_GT(lit, 20);
}

// A subtracted string on the Direct3D row (white box, the string added,
// white box) takes the same off the background as on the DirectDraw row,
// whatever font draws it: each colour field as near the other row's as their
// arithmetic allows. Without the adding middle pass the background would
// stay as it was.
class D3DSubtractedStrings : public D3DTest, public ::testing::WithParamInterface<int> {
 protected:
  struct StringCase {
    const char* name;
    std::function<int()> draw;
  };
  // Each font kind, each direction; fonts are made by the started library.
  std::vector<StringCase> StringCases() {
    const int edged = CFont("", 20, 4, 1, 1, -1), smooth = CFont("", 20, 4, 2, 1, -1),
              smoothEdged = CFont("", 20, 4, 3, 1, -1);
    EXPECT_NE(smoothEdged, -1);
    const int ink = RgbToScreenColor(255, 128, 40), edge = RgbToScreenColor(40, 90, 200);
    return {
        {"DrawString", [=] { return DrawString(40, 40, "AbW", ink, edge); }},
        {"DrawVString", [=] { return DrawVString(40, 40, "AbW", ink, edge); }},
        {"DrawStringToHandle edged", [=] { return DrawStringToHandle(40, 40, "AbW", ink, edged, edge, 0); }},
        {"DrawStringToHandle anti-aliased", [=] { return DrawStringToHandle(40, 40, "AbW", ink, smooth, edge, 0); }},
        {"DrawStringToHandle anti-aliased, edged",
         [=] { return DrawStringToHandle(40, 40, "AbW", ink, smoothEdged, edge, 1); }},
    };
  }
  // The screen each row leaves after the draw in the blend mode given.
  std::array<std::vector<uint32_t>, 2> OnBothRows(const StringCase& c, uint32_t background, int mode) {
    std::array<std::vector<uint32_t>, 2> row;  // the DirectDraw row's screen, the Direct3D row's
    for (int direct3D : {0, 1}) {
      SetCreate3DGraphFlag(direct3D);
      FillBack(background);
      SetDrawBlendMode(mode, 200);
      EXPECT_EQ(c.draw(), 0);
      EXPECT_EQ(GetDrawStateData()->BlendMode, mode);
      SetDrawBlendMode(0, 0);
      row[direct3D] = BackPixels();
    }
    SetCreate3DGraphFlag(1);
    return row;
  }
};

TEST_P(D3DSubtractedStrings, TakeWhatTheDirectDrawRowTakes) {
  StartD3D(GetParam());
  const ColorInfo& f = *GetScreenColorInfo();
  auto fields = [&f](uint32_t v) {
    return std::array<int, 3>{int((v & f.RedMask) >> f.RedShift), int((v & f.GreenMask) >> f.GreenShift),
                              int((v & f.BlueMask) >> f.BlueShift)};
  };
  const uint32_t background = uint32_t(RgbToScreenColor(200, 220, 240));
  // The DirectDraw row's packed subtraction drops the lowest bit of red and
  // green, so 8-bit fields may lie two apart.
  const int slack = GetParam() == 32 ? 2 : 1;
  for (const auto& c : StringCases()) {
    SCOPED_TRACE(c.name);
    const auto row = OnBothRows(c, background, 3);
    int taken = 0, apart = 0;
    for (size_t i = 0; i < row[0].size(); ++i) {
      const auto soft = fields(row[0][i]), device = fields(row[1][i]), b = fields(background);
      for (int k = 0; k < 3; ++k) {
        apart += std::abs(soft[k] - device[k]) > slack;
        taken += b[k] - device[k] > 1;
      }
    }
    EXPECT_EQ(apart, 0);
    EXPECT_GT(taken, 100);
  }
}

// Only a subtraction's middle pass adds: a string asked for in mode 4 draws
// on the Direct3D row what the DirectDraw row draws, which is nothing.
TEST_P(D3DSubtractedStrings, AStringAskedForInModeFourDrawsAsOnTheDirectDrawRow) {
  StartD3D(GetParam());
  const uint32_t background = uint32_t(RgbToScreenColor(200, 220, 240));
  for (const auto& c : StringCases()) {
    SCOPED_TRACE(c.name);
    const auto row = OnBothRows(c, background, 4);
    EXPECT_TRUE(row[0] == row[1]);
    EXPECT_EQ(std::count(row[1].begin(), row[1].end(), background), std::ptrdiff_t(row[1].size()));
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, D3DSubtractedStrings, ::testing::Values(16, 32));

// ---- the caller's primitives ----

TEST_F(D3DScreen, PrimitivesDrawAfterThePendingBatch) {
  StartD3D();
  const int g = MakeGraphic3D(4, 4, {0xFF0000});
  DrawGraph(0, 0, g, 0);
  Record();
  const GraphData* gd = GetGraphData(g);
  ScreenVertex tri[3] = {{0, 0, 0, 1, ~0u, 0, 0}, {4, 0, 0, 1, ~0u, 1, 0}, {0, 4, 0, 1, ~0u, 0, 1}};
  ASSERT_EQ(DrawPrimitive(tri, 3, 4, g, 0), 0);
  const auto draws = Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].c, 4u) << "the batched sprite first";
  EXPECT_EQ(draws[1].c, 3u);
  EXPECT_EQ(Device().Texture, GraphTile(gd, 0)->Surface);
  // Without a graphic the stage has no texture (and the batch is flushed).
  Record();
  DrawGraph(0, 0, g, 0);
  ASSERT_EQ(DrawPrimitive(tri, 3, 4, -5, 0), 0);
  EXPECT_EQ(Device().Texture, nullptr);
  ASSERT_EQ(Calls("SetTexture").size(), 1u);
  EXPECT_EQ(Calls("DrawPrimitive").size(), 2u);
}

TEST_F(D3DScreen, PrimitivesAreCheckedAndTheCallersArrayIsKept) {
  PresetWindowMode(1);
  StartD3D();
  SetDrawScreen(-4);
  ScreenVertex tri[3] = {{0, 0, 0, 1, ~0u, 0, 0}, {4, 0, 0, 1, ~0u, 1, 0}, {0, 4, 0, 1, ~0u, 0, 1}};
  const RECT area = GetDrawStateData()->ScreenArea;
  Record();
  ASSERT_EQ(DrawPrimitive(tri, 3, 4, -5, 0), 0);
  ASSERT_EQ(DrawPrimitive(tri, 3, 4, -5, 0), 0);
  const auto draws = Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_FLOAT_EQ(Vertices(draws[1])[1].x, 4.0f + float(area.left)) << "offset once, in a copy";
  EXPECT_FLOAT_EQ(tri[1].x, 4.0f);
  EXPECT_EQ(DrawPrimitive(tri, 3, 9, -5, 0), -1) << "unknown type";
  EXPECT_EQ(DrawPrimitive(tri, -3, 4, -5, 0), -1);
  const uint16_t bad[3] = {0, 1, 3};
  EXPECT_EQ(DrawIndexedPrimitive(tri, 3, bad, 3, 4, -5, 0), -1) << "an index past the vertices";
  const uint16_t good[3] = {2, 1, 0};
  EXPECT_EQ(DrawIndexedPrimitive(tri, 3, good, 3, 4, -5, 0), 0);
}

TEST_F(D3DScreen, TransformSlots) {
  StartD3D();
  Record();
  EXPECT_EQ(G_D3D_SetCullMode(0), 0);
  EXPECT_EQ(G_D3D_SetCullMode(7), 0);
  auto states = Calls("SetRenderState");
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].b, plat::kCullNone);
  EXPECT_EQ(states[1].b, plat::kCullCcw);
  TransformMatrix m{};
  plat::test::FailNext(plat::Fault::D3dSetTransform);
  EXPECT_EQ(G_D3D_SetWorldTransform(&m), 0) << "the device's answer is not looked at";
  plat::D3dMaterial material{};
  plat::test::FailNext(plat::Fault::D3dSetMaterial);
  EXPECT_EQ(G_D3D_SetMaterial(&material), -1);
  EXPECT_EQ(G_D3D_SetMaterial(&material), 0);
  EXPECT_EQ(G_D3D_SetAmbient(0x10203040), 0);
  EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsAmbient), 0x10203040u);
  plat::D3dLight light{};
  light.Type = plat::kLightDirectional;
  EXPECT_EQ(G_D3D_SetLight(0, &light), 0);
  EXPECT_EQ(G_D3D_EnableLight(0, 1), 0);
  ReleaseDirect3D();
  EXPECT_EQ(G_D3D_SetAmbient(0), -1);
  RestoreDirect3D();
}

// World vertices through the front end: a triangle in front of a camera
// with a perspective projection lands on the screen.
TEST_F(D3DScreen, WorldPrimitivesUseTheDeviceTransforms) {
  StartD3D();
  TransformMatrix proj{};
  proj.m[0][0] = proj.m[1][1] = 1;
  proj.m[2][2] = 100.0f / 99.0f;
  proj.m[2][3] = 1;
  proj.m[3][2] = -100.0f / 99.0f;
  G_D3D_SetProjectionTransform(&proj);
  G_D3D_SetCullMode(0);
  // Lighting is on (every scene sets it): the material glows green.
  plat::D3dMaterial material{};
  material.Emissive = {0, 1, 0, 1};
  G_D3D_SetMaterial(&material);
  const WorldVertex tri[3] = {{-1, 1, 2, 0, 0, -1, 0xFF00FF00, 0, 0},
                              {1, 1, 2, 0, 0, -1, 0xFF00FF00, 0, 0},
                              {0, -1, 2, 0, 0, -1, 0xFF00FF00, 0, 0}};
  ClearDrawScreen();
  ASSERT_EQ(DrawPrimitive3D(tri, 3, 4, -5, 0), 0);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 320, 240), 0x07E0u);
  EXPECT_EQ(BackPixel(back, 10, 10), 0u);
}

// Subtraction on a target only DirectDraw can draw on is the software's own:
// no white boxes around it.
TEST_F(D3DScreen, SubtractionOnADirectDrawOnlyTargetIsDrawnInSoftware) {
  StartD3D();
  SetGraphVideoMemoryFlag(0);
  const int target = MakeGraphic(16, 16, {0xFFFFFF});
  SetGraphVideoMemoryFlag(1);
  ASSERT_EQ(SetDrawScreen(target), 0);
  ASSERT_EQ(D3D.DDrawOnlyTargetFlag, 1);
  SetDrawBlendMode(3, 255);
  ASSERT_EQ(DrawBox(0, 0, 8, 8, RgbToScreenColor(255, 0, 0), 1), 0);
  SetDrawBlendMode(0, 0);
  int pitch = 0;
  void* bits = nullptr;
  ASSERT_EQ(LockGraph(target, &pitch, &bits), 0);
  uint16_t inside, outside;
  std::memcpy(&inside, static_cast<uint8_t*>(bits) + 2 * pitch + 4, 2);
  std::memcpy(&outside, static_cast<uint8_t*>(bits) + 2 * pitch + 20, 2);
  UnlockGraph(target);
  // The software's own subtraction: red gone, blue kept (white boxes would
  // have left black).
  EXPECT_LE(inside >> 11, 1u);
  EXPECT_EQ(inside & 0x1F, 0x1Fu);
  EXPECT_EQ(outside, 0xFFFFu);
  SetDrawScreen(-2);
}
