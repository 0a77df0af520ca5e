// Models drawn by the 3D device: the default camera's pixel-for-pixel plane,
// the device's transform, lighting and texturing of a loaded model.
#include <sys/stat.h>

#include "d3d_fixture.h"
#include "model_fixture.h"

namespace {

class ModelD3DTest : public D3DTest, public ModelFiles {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    TerminateModels();
  }
  void TearDown() override {
    TerminateModels();
    D3DTest::TearDown();
  }
  static uint32_t Pixel(const std::vector<uint32_t>& back, int x, int y) { return back[size_t(y) * 640 + x]; }
};

}  // namespace

// A square at z = 0 from (300, 250) to (340, 290), glowing white: under the
// default camera it covers exactly those pixels, world y turned downwards.
TEST_F(ModelD3DTest, TheDefaultCameraShowsThePlaneZeroPixelForPixel) {
  StartD3D(32);
  const int h = Parse(XTextFile(
      "Mesh Square { 4; 300;250;0;, 340;250;0;, 340;290;0;, 300;290;0;; 1; 4;3,2,1,0;;\n"
      " MeshNormals { 1; 0;0;-1;; 1; 4;0,0,0,0;; }\n"
      " MeshMaterialList { 1; 1; 0;; Material { 0;0;0;1;; 0; 0;0;0;; 1;1;1;; } } }\n"));
  ASSERT_EQ(SetupModelObjects(h), 0);
  SetDefaultCamera();
  ClearDrawScreen();
  ASSERT_EQ(DrawModel(h), 0);
  const std::vector<uint32_t> back = BackPixels();
  const uint32_t white = 0xFFFFFF, black = 0;
  EXPECT_EQ(Pixel(back, 320, 210) & 0xFFFFFF, white);
  EXPECT_EQ(Pixel(back, 300, 190) & 0xFFFFFF, white);
  EXPECT_EQ(Pixel(back, 339, 229) & 0xFFFFFF, white);
  EXPECT_EQ(Pixel(back, 299, 210) & 0xFFFFFF, black);
  EXPECT_EQ(Pixel(back, 340, 210) & 0xFFFFFF, black);
  EXPECT_EQ(Pixel(back, 320, 189) & 0xFFFFFF, black);
  EXPECT_EQ(Pixel(back, 320, 230) & 0xFFFFFF, black);
}

TEST_F(ModelD3DTest, ALoadedModelIsTransformedLitAndTexturedByTheDevice) {
  StartD3D(32);
  mkdir("models", 0755);
  ASSERT_TRUE(WriteAnimatedModel("models"));
  const int h = LoadModelXFile("models/robot.x");
  ASSERT_GE(h, 0);
  SetDefaultCamera();
  TransformMatrix place;
  CreateTranslationMatrix(&place, 320, 240, 0);
  SetWorldMatrix(&place);
  Light3D light = {};
  light.Type = kLight3DDirectional;
  light.Diffuse = {0.3f, 0.3f, 0.3f, 1};
  light.Direction = {0, 0, 1};
  SetLight(0, &light);
  EnableLight(0, 1);
  ClearDrawScreen();
  Record();
  ASSERT_EQ(DrawModel(h), 0);
  EndD3DScene();

  // One triangle list per mesh, each after its material; the body textured,
  // the arm not.
  const auto draws = Calls("DrawPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  for (const auto& d : draws) {
    EXPECT_EQ(d.a, 4u);
    EXPECT_EQ(d.b, 0x152u);
    EXPECT_EQ(d.c, 36u);
  }
  EXPECT_EQ(Calls("SetMaterial").size(), 2u);
  const auto textures = Calls("SetTexture");
  ASSERT_FALSE(textures.empty());
  EXPECT_EQ(textures.back().surface, nullptr);

  // Lit by 0.3 of the light and half the face colour as ambient: the body's
  // front face shows the checker's red or cream at 0.8, the arm to its
  // right the metal's blue-grey; around them, the cleared screen.
  const std::vector<uint32_t> back = BackPixels();
  auto channels = [&](int x, int y, int* r, int* g, int* b) {
    const uint32_t p = Pixel(back, x, y);
    *r = (p >> 16) & 0xFF, *g = (p >> 8) & 0xFF, *b = p & 0xFF;
  };
  int r, g, b;
  channels(320, 240, &r, &g, &b);
  EXPECT_GT(r, 150);
  EXPECT_GT(r, b);
  channels(400, 250, &r, &g, &b);
  EXPECT_GT(b, r);
  EXPECT_GT(b, 100);
  EXPECT_EQ(Pixel(back, 100, 100) & 0xFFFFFF, 0u);
}
