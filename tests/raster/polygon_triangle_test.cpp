// The triangle primitive: outlines through the line set, filled triangles
// with the drawing brightness and the blend modes, corners in draw
// coordinates; and the 8-bit paths, which copy bytes and skip index 0.
#include "polygon_fixture.h"
#include "raster/raster_api.h"

namespace {

class TrianglePrimitive : public PolygonTest {
 protected:
  static constexpr int kTall = 70;
  void SetUp() override {
    PolygonTest::SetUp();
    StartAt(polyref::k32);
  }
  // The draw origin moved to (100, 50), the area 30 x 15 from there.
  void MoveOrigin() {
    GraphDrawState& s = GraphManage.DrawState;
    s.ScreenArea.left = 100;
    s.ScreenArea.top = 50;
    s.DrawArea = RECT{0, 0, 30, 15};
  }
  // The flat-top triangle (0,0) (10,0) (0,10) at the origin: each covered
  // pixel becomes f(before).
  template <class F>
  std::vector<uint8_t> Covered(const std::vector<uint8_t>& before, F f) {
    std::vector<uint8_t> out = before;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x <= 10 - y; ++x) WritePx(out, 100 + x, 50 + y, f(ReadPx(before, 100 + x, 50 + y)));
    return out;
  }
};

TEST_F(TrianglePrimitive, FilledTakesBrightnessOnceAndTheBlendMode) {
  MoveOrigin();
  CoarseBlendFlag = 0;
  const int colour = RgbToScreenColor(255, 128, 64);
  SetDrawBright(128, 128, 128);
  std::vector<uint8_t> before = BackBytes(kTall);
  for (auto& b : before) b = uint8_t(rng());
  SetBackBytes(before);
  EXPECT_EQ(G_DDraw_DrawTriangle(0, 0, 10, 0, 0, 10, colour, 1), 0);
  const uint32_t lit = uint32_t(RgbToScreenColor(128, 64, 32));
  EXPECT_TRUE(BackBytes(kTall) == Covered(before, [&](uint32_t) { return lit; }));

  // Alpha over a video-memory target reads a copy that covers every pixel,
  // the rightmost column included.
  SetBackBytes(before);
  GraphManage.DrawState.BlendMode = 1;
  GraphManage.DrawState.BlendParam = 100;
  GraphManage.DrawState.TargetInVideoMemory = 0x4000;
  EXPECT_EQ(G_DDraw_DrawTriangle(0, 0, 10, 0, 0, 10, colour, 1), 0);
  const polyref::Settings st{1, 100, false, {255, 255, 255}, false};
  EXPECT_TRUE(BackBytes(kTall) == Covered(before, [&](uint32_t d) { return *polyref::Flat(fmt, st, lit, d); }));
}

TEST_F(TrianglePrimitive, OutlinesDegenerateCornersAndRefusals) {
  MoveOrigin();
  SetDrawBright(10, 10, 10);
  GraphManage.DrawState.BlendMode = 1;
  GraphManage.DrawState.BlendParam = 100;
  std::vector<uint8_t> before = BackBytes(kTall);
  std::fill(before.begin(), before.end(), 0);
  SetBackBytes(before);
  const uint32_t colour = uint32_t(RgbToScreenColor(200, 100, 50));
  // Collinear corners fill nothing but still answer 0.
  EXPECT_EQ(G_DDraw_DrawTriangle(0, 0, 5, 5, 10, 10, int(colour), 1), 0);
  EXPECT_EQ(BackBytes(kTall), before);
  // The outline is written plainly: no brightness, no blending.
  EXPECT_EQ(G_DDraw_DrawTriangle(0, 0, 20, 0, 0, 12, int(colour), 0), 0);
  const std::vector<uint8_t> after = BackBytes(kTall);
  EXPECT_EQ(ReadPx(after, 110, 50), colour);
  EXPECT_EQ(ReadPx(after, 100, 56), colour);
  EXPECT_EQ(ReadPx(after, 105, 53), 0u);  // inside stays empty

  DDrawData.D3DTarget = 1;
  EXPECT_EQ(G_DDraw_DrawTriangle(0, 0, 20, 0, 0, 12, int(colour), 0), -1);
  EXPECT_EQ(G_DDraw_DrawTriangle(0, 0, 20, 0, 0, 12, int(colour), 1), -1);
  DDrawData.D3DTarget = 0;
  EXPECT_EQ(BackBytes(kTall), after);
}

TEST_F(TrianglePrimitive, FailedLocksEndTheProgram) {
  // One thread runs here: the children fork from this point instead of
  // running the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        plat::test::FailNext(plat::Fault::DdrawLock);
        G_DDraw_DrawTriangle(0, 0, 10, 0, 0, 10, 1, 1);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送先サーフェスのロックに失敗しました in G_DDraw_DrawOval \r\n"}));
  EXPECT_EXIT(
      {
        GraphManage.DrawState.BlendMode = 2;
        GraphManage.DrawState.BlendParam = 100;
        GraphManage.DrawState.TargetInVideoMemory = 0x4000;
        void* p = nullptr;
        int pitch = 0;
        plat::LockDdSurface(DDrawData.Work1, 0, &pitch, &p);
        G_DDraw_DrawTriangle(0, 0, 10, 0, 0, 10, 1, 1);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送元サーフェスのロックに失敗しました in G_DDraw_DrawOval\r\n"}));
}

// 8-bit screens copy bytes: any non-zero transparent flag skips index 0,
// and blend modes, brightness and alpha planes change nothing.
class Polygon8Bit : public DeviceTest {};

TEST_F(Polygon8Bit, BytesAreCopiedAndIndexZeroSkipped) {
  Start(640, 480, 8);
  SetDrawScreen(-2);
  std::vector<uint32_t> pixels(8 * 4, 0xFF808080u);
  GraphImage image{};
  SetColorInfoBgra32(&image.format);
  image.width = 8, image.height = 4, image.pitch = 32, image.pixels = pixels.data();
  const int handle = CreateGraphFromGraphImage(&image, 0);
  ASSERT_NE(handle, -1);
  GraphData* g = GetGraphData(handle);
  BmpData* piece = BmpDataTable.Data[g->Piece[0]];
  int pitch = 0;
  void* p = nullptr;
  ASSERT_TRUE(plat::LockDdSurface(piece->Surface, 0, &pitch, &p));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      static_cast<uint8_t*>(p)[piece->SrcY * pitch + piece->SrcX + y * pitch + x] = uint8_t((x + y) % 3 * 7);
  plat::UnlockDdSurface(piece->Surface);
  GraphManage.DrawState.BlendMode = 5;
  GraphManage.DrawState.BlendParam = 0;
  SetDrawBright(0, 0, 0);
  const uint8_t black = uint8_t(RgbToScreenColor(0, 0, 0));

  for (int trans : {0, 2}) {
    for (int draw = 0; draw < 3; ++draw) {
      ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
      for (int y = 0; y < 40; ++y) std::memset(static_cast<uint8_t*>(p) + y * pitch, 0xEE, 40);
      plat::UnlockDdSurface(DDrawData.Back);
      // The same 8 x 4 image placed at (10, 20) three ways.
      if (draw == 0) {
        EXPECT_EQ(G_DDraw_DrawRotaGraph(14, 22, 1.0, 0.0, g, trans, 0), 0);
      } else if (draw == 1) {
        EXPECT_EQ(G_DDraw_DrawModiGraph(10, 20, 18, 20, 10, 24, 18, 24, g, trans), 0);
      } else {
        EXPECT_EQ(G_DDraw_DrawTriangle(10, 20, 18, 20, 10, 24, 0x33, 1), 0);
        EXPECT_EQ(G_DDraw_DrawTriangle(18, 20, 10, 24, 18, 24, 0x33, 1), 0);
      }
      ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
      int wrong = 0;
      for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
          const uint8_t got = static_cast<uint8_t*>(p)[y * pitch + x];
          uint8_t want = 0xEE;
          if (x >= 10 && x < 18 && y >= 20 && y < 24) {
            const uint8_t t = uint8_t((x - 10 + y - 20) % 3 * 7);
            // The filled pair covers the rectangle and its right column,
            // in the palette's black (brightness 0 applies to the colour).
            want = draw == 2 ? black : (trans && t == 0) ? 0xEE : t;
          } else if (draw == 2 && x == 18 && y >= 20 && y < 24) {
            want = black;
          }
          wrong += got != want;
        }
      plat::UnlockDdSurface(DDrawData.Back);
      EXPECT_EQ(wrong, 0) << "trans " << trans << " draw " << draw;
    }
  }
}

}  // namespace
