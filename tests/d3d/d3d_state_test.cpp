// The device record's state cache, its vertex batch and the scene.
#include "d3d_fixture.h"

using D3DState = D3DTest;

namespace {

int CountRenderState(uint32_t state) {
  int n = 0;
  for (const auto& c : plat::test::D3dCalls())
    if (c.op == "SetRenderState" && c.a == state) ++n;
  return n;
}

}  // namespace

// 501 sprites of one texture: the batch takes 500 quads (2,998 vertices),
// the 501st flushes them and starts again with 4.
TEST_F(D3DState, FiveHundredSpritesShareOneDrawCall) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  DrawGraph(0, 0, g, 0);  // opens the scene and sets the states
  EndD3DScene();
  Record();
  for (int i = 0; i < 501; ++i) ASSERT_EQ(DrawGraph(i % 600, (i * 7) % 400, g, 0), 0);
  EXPECT_EQ(Device().BatchCount, 4);
  FlipScreen();
  const auto draws = Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].c, 2998u);
  EXPECT_EQ(draws[1].c, 4u);
  EXPECT_EQ(draws[0].a, plat::kTriangleStrip);
  EXPECT_EQ(draws[0].b, plat::kFvfScreen);
  // Quads are joined by two repeated vertices: a0 a1 a2 a3 a3 b0 b0 ...
  const auto v = Vertices(draws[0]);
  EXPECT_EQ(std::memcmp(&v[4], &v[3], sizeof(ScreenVertex)), 0);
  EXPECT_EQ(std::memcmp(&v[5], &v[6], sizeof(ScreenVertex)), 0);
  EXPECT_EQ(Calls("SetTexture").size(), 0u) << "one texture, set once before";
}

TEST_F(D3DState, BatchingOffDrawsEachQuadAtOnce) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  ASSERT_EQ(SetVertexBatching(0), 0);
  Record();
  DrawGraph(0, 0, g, 0);
  DrawGraph(10, 0, g, 0);
  EXPECT_EQ(Device().BatchCount, 0);
  ASSERT_EQ(Calls("DrawPrimitive").size(), 2u);
  EXPECT_EQ(Calls("DrawPrimitive")[0].c, 4u);
  // Only a stored 1 going to 0 flushes.
  SetVertexBatching(2);
  DrawGraph(0, 0, g, 0);
  const int pending = Device().BatchCount;
  EXPECT_EQ(pending, 4);
  SetVertexBatching(0);
  EXPECT_EQ(Device().BatchCount, pending);
  SetVertexBatching(1);
  SetVertexBatching(0);
  EXPECT_EQ(Device().BatchCount, 0);
}

TEST_F(D3DState, RepeatedBlendModeMakesNoDeviceCall) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  SetDrawBlendMode(1, 128);
  DrawGraph(0, 0, g, 0);
  Record();
  SetDeviceBlendMode(1, 128, D3D.CurrentD3DDevice);
  EXPECT_TRUE(plat::test::D3dCalls().empty());
  // Another parameter is only stored: the vertices carry it.
  SetDeviceBlendMode(1, 200, D3D.CurrentD3DDevice);
  EXPECT_TRUE(plat::test::D3dCalls().empty());
  EXPECT_EQ(Device().BlendParam, 200);
  EXPECT_EQ(Device().BatchCount, 4);
  // Mode 0 after mode 0 with a new parameter flushes but sets nothing.
  SetDrawBlendMode(0, 0);
  ASSERT_EQ(Device().BlendParam, -1);
  Record();
  DrawGraph(0, 0, g, 0);
  const int before = int(plat::test::D3dCalls().size());
  SetDeviceBlendMode(0, 255, D3D.CurrentD3DDevice);
  EXPECT_EQ(Calls("DrawPrimitive").size(), 1u);
  EXPECT_EQ(int(plat::test::D3dCalls().size()), before + 1);
}

TEST_F(D3DState, BlendModesSetTheirFactors) {
  StartD3D();
  const int dev = D3D.CurrentD3DDevice;
  const struct {
    int mode;
    uint32_t src, dst;
  } cases[] = {{1, plat::kBlendSrcAlpha, plat::kBlendInvSrcAlpha},
               {2, plat::kBlendSrcAlpha, plat::kBlendOne},
               {3, plat::kBlendInvDestColor, plat::kBlendZero},
               {4, plat::kBlendSrcAlpha, plat::kBlendOne}};
  for (const auto& c : cases) {
    SetDeviceBlendMode(0, 0, dev);
    ASSERT_EQ(SetDeviceBlendMode(c.mode, 100, dev), 0);
    EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsAlphaBlendEnable), 1u) << c.mode;
    EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsSrcBlend), c.src) << c.mode;
    EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsDestBlend), c.dst) << c.mode;
  }
  // -11 sets the additive factors but leaves blending off after mode 0.
  SetDeviceBlendMode(0, 0, dev);
  SetDeviceBlendMode(-11, 0, dev);
  EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsAlphaBlendEnable), 0u);
  EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsDestBlend), plat::kBlendOne);
  EXPECT_EQ(SetDeviceBlendMode(5, 0, dev), 0);
  EXPECT_EQ(Device().BlendMode, -11);
}

// The alpha-texture switch turns blending on at full opacity when nothing
// blends yet; mode 0 turns it off again.
TEST_F(D3DState, AlphaTextureSwitch) {
  StartD3D();
  const int dev = D3D.CurrentD3DDevice;
  SetDeviceBlendMode(0, 0, dev);
  ASSERT_EQ(SetDeviceBlendMode(6, 1, dev), 0);
  EXPECT_EQ(Device().BlendMode, 1);
  EXPECT_EQ(Device().BlendParam, 256);
  EXPECT_EQ(GetDrawStateData()->BlendParam, 256);
  EXPECT_EQ(Device().AlphaTextureMode, 1);
  EXPECT_EQ(plat::GetD3dTextureStageState(GetD3DDevice(), 0, plat::kTssAlphaOp), plat::kTopModulate);
  EXPECT_EQ(plat::GetD3dTextureStageState(GetD3DDevice(), 0, plat::kTssAlphaArg1), plat::kTaTexture);
  SetDeviceBlendMode(0, 0, dev);
  EXPECT_EQ(Device().AlphaTextureMode, 0);
  GetDrawStateData()->BlendParam = 0;

  // After mode 3 the switch keeps the subtraction's source factor.
  SetDeviceBlendMode(3, 255, dev);
  SetDeviceBlendMode(6, 1, dev);
  EXPECT_EQ(plat::GetD3dRenderState(GetD3DDevice(), plat::kRsSrcBlend), plat::kBlendInvDestColor);
  EXPECT_EQ(Device().AlphaTextureMode, 1);
}

TEST_F(D3DState, RenderTargetCacheAndViewportCompare) {
  StartD3D();
  const int dev = D3D.CurrentD3DDevice;
  ASSERT_EQ(Device().CurrentTarget, GetBackSurface());
  Record();
  SetDeviceRenderTarget(nullptr, dev);
  SetDeviceRenderTarget(nullptr, dev);
  const auto targets = Calls("SetRenderTarget");
  ASSERT_EQ(targets.size(), 2u) << "the default is cached, not null: selected again";
  EXPECT_EQ(targets[0].surface, GetPrimarySurface());
  EXPECT_EQ(Device().CurrentTarget, GetPrimarySurface());

  Record();
  plat::D3dViewport vp = Device().Viewport;
  vp.MaxZ = 0.5f;
  SetDeviceViewport(&vp, dev);
  EXPECT_TRUE(Calls("SetViewport").empty()) << "the depth range is not compared";
}

TEST_F(D3DState, NarrowingTheDrawAreaKeepsViewportAndBatch) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  DrawGraph(0, 0, g, 0);
  Record();
  SetDrawArea(10, 10, 100, 100);
  EXPECT_TRUE(Calls("SetViewport").empty());
  EXPECT_EQ(Device().BatchCount, 4);
  EXPECT_EQ(D3D.ViewportIsDrawArea, 0);
  // A sprite needs no viewport; a rotated graphic sets the narrower one.
  DrawGraph(20, 20, g, 0);
  EXPECT_TRUE(Calls("SetViewport").empty());
  DrawRotaGraph(50, 50, 1.0, 0.5, g, 0, 0);
  ASSERT_EQ(Calls("SetViewport").size(), 1u);
  EXPECT_EQ(Calls("SetViewport")[0].viewport.X, 10u);
  EXPECT_EQ(Calls("SetViewport")[0].viewport.Width, 90u);
  EXPECT_EQ(Calls("DrawPrimitive").size(), 1u) << "the viewport change flushed the two pending sprites";
  // Widening sets the viewport at once.
  Record();
  SetDrawArea(0, 0, 640, 480);
  EXPECT_EQ(Calls("SetViewport").size(), 1u);
}

// Every state is set again at the start of a scene, so that a device that
// lost its states (or another program's) draws right.
TEST_F(D3DState, SceneBeginReappliesTheCachedStates) {
  StartD3D();
  const int g = MakeGraphic3D(8, 8, {0x808080});
  SetDrawMode(1);
  DrawGraph(0, 0, g, 0);
  FlipScreen();
  plat::SetD3dTextureStageState(GetD3DDevice(), 0, plat::kTssMagFilter, plat::kFilterPoint);
  Record();
  DrawGraph(0, 0, g, 0);
  ASSERT_FALSE(Calls("BeginScene").empty());
  EXPECT_EQ(plat::GetD3dTextureStageState(GetD3DDevice(), 0, plat::kTssMagFilter), plat::kFilterLinear);
  EXPECT_EQ(CountRenderState(plat::kRsColorKeyEnable), 1);
  EXPECT_EQ(Device().Force, 0);
}

TEST_F(D3DState, DiffuseColourFromBlendAndBright) {
  StartD3D();
  SetDrawBlendMode(1, 128);
  SetDrawBright(255, 128, 0);
  EXPECT_EQ(DrawDiffuseColor(), 0x80FF8000u);
  SetDrawBlendMode(0, 99);
  EXPECT_EQ(DrawDiffuseColor(), 0xFFFF8000u);
}
