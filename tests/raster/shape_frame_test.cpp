// The frame around the shapes: refusals, the colour-fill path that locks
// nothing, the mask screen as destination, and the fatal lock failures.
#include <string>

#include "graphics/graph_manage.h"
#include "shape_fixture.h"

namespace {

class ShapeFrame : public ShapeTest {
 protected:
  void SetUp() override {
    ShapeTest::SetUp();
    StartAt(ScreenKind::k565);
  }
};

TEST_F(ShapeFrame, ADirect3DDrawTargetIsRefused) {
  const std::vector<uint8_t> before = Filled(0x1234);
  SetBytes(before);
  DDrawData.D3DTarget = 1;
  EXPECT_EQ(G_DDraw_DestPixel(5, 5, 0xFFFF), -1);
  EXPECT_EQ(G_DDraw_DrawFillBox(5, 5, 9, 9, 0xFFFF), -1);
  EXPECT_EQ(G_DDraw_DrawLine(5, 5, 9, 9, 0xFFFF), -1);
  EXPECT_EQ(G_DDraw_DrawCircle(20, 20, 4, 0xFFFF, 1), -1);
  EXPECT_EQ(G_DDraw_DrawOval(20, 20, 4, 3, 0xFFFF, 0), -1);
  // The outline's lines refuse one by one; their results are ignored.
  EXPECT_EQ(G_DDraw_DrawLineBox(5, 5, 9, 9, 0xFFFF), 0);
  DDrawData.D3DTarget = 0;
  EXPECT_EQ(Bytes(), before);
}

TEST_F(ShapeFrame, PixelsOutsideTheDrawAreaAreRefused) {
  SetDrawArea(10, 20, 30, 40);
  SetBytes(Filled(0));
  EXPECT_EQ(G_DDraw_DestPixel(29, 39, 0xFFFF), 0);
  EXPECT_EQ(G_DDraw_DestPixel(10, 20, 0xFFFF), 0);
  for (auto [x, y] : {std::pair{30, 25}, {15, 40}, {9, 25}, {15, 19}}) EXPECT_EQ(G_DDraw_DestPixel(x, y, 0xFFFF), -1);
  const std::vector<uint8_t> b = Bytes();
  EXPECT_EQ(At(b, 29, 39), 0xFFFFu);
  EXPECT_EQ(At(b, 10, 20), 0xFFFFu);
  // A box is clipped; inverted or outside it draws nothing.
  SetBytes(Filled(0));
  EXPECT_EQ(G_DDraw_DrawFillBox(5, 35, 12, 50, 0xFFFF), 0);
  EXPECT_EQ(G_DDraw_DrawFillBox(25, 30, 20, 35, 0xFFFF), 0);
  EXPECT_EQ(G_DDraw_DrawFillBox(40, 30, 50, 35, 0xFFFF), 0);
  std::vector<uint8_t> want = Filled(0);
  for (int y = 35; y < 40; ++y)
    for (int x = 10; x < 12; ++x) Put(want, x, y, 0xFFFF);
  EXPECT_EQ(Bytes(), want);
}

TEST_F(ShapeFrame, UnblendedBoxesAreColourFillsWithoutALock) {
  // One thread runs here: the children fork from this point instead of
  // running the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (int mode : {0, 1}) {
    Blend(mode, 255, false);
    SetBytes(Filled(0));
    plat::test::FailNext(plat::Fault::DdrawLock, 1);
    if (mode == 0) {
      EXPECT_EQ(G_DDraw_DrawFillBox(1, 1, 4, 3, 0x1234), 0);
      // The failure is still pending: the box took no lock.
      void* p = nullptr;
      int pitchOut = 0;
      EXPECT_FALSE(plat::LockDdSurface(DDrawData.Back, 0, &pitchOut, &p));
    } else {
      // Opaque alpha locks first, then fills: the lock failure is fatal.
      EXPECT_EXIT(G_DDraw_DrawFillBox(1, 1, 4, 3, 0x1234), ::testing::ExitedWithCode(255), "");
      plat::test::FailNext(plat::Fault::DdrawLock, 0);
      EXPECT_EQ(G_DDraw_DrawFillBox(1, 1, 4, 3, 0x1234), 0);
    }
    std::vector<uint8_t> want = Filled(0);
    for (int y = 1; y < 3; ++y)
      for (int x = 1; x < 4; ++x) Put(want, x, y, 0x1234);
    EXPECT_EQ(Bytes(), want);
  }
}

TEST_F(ShapeFrame, MaskingDrawsIntoTheMaskScreen) {
  ASSERT_EQ(CreateMaskScreen(), 0);
  plat::DdSurface* mask = GetMaskSurface();
  ASSERT_NE(mask, nullptr);
  SetBytes(Filled(0));
  State().MaskUse = 1;
  G_DDraw_DrawCircle(10, 10, 2, 0xFFFF, 1);
  G_DDraw_DestPixel(3, 3, 0xFFFF);
  State().MaskUse = 0;
  EXPECT_EQ(Bytes(), Filled(0));
  int maskPitch = 0;
  void* p = nullptr;
  ASSERT_TRUE(plat::LockDdSurface(mask, 0, &maskPitch, &p));
  auto* m = static_cast<uint8_t*>(p);
  uint16_t centre = 0, pixel = 0;
  std::memcpy(&centre, m + 10 * maskPitch + 10 * 2, 2);
  std::memcpy(&pixel, m + 3 * maskPitch + 3 * 2, 2);
  plat::UnlockDdSurface(mask);
  EXPECT_EQ(centre, 0xFFFF);
  EXPECT_EQ(pixel, 0xFFFF);
}

struct LockCase {
  const char* name;
  void (*draw)();
  const char* destText;
  const char* workText;  // null: no work copy
};

const LockCase kLockCases[] = {
    {"Pixel", [] { G_DDraw_DestPixel(5, 5, 1); }, "転送先サーフェスのロックに失敗しました in G_DDraw_DestPixel \r\n",
     nullptr},
    {"Box", [] { G_DDraw_DrawFillBox(5, 5, 9, 9, 1); },
     "転送先サーフェスのロックに失敗しました in G_DDraw_DrawFillBox \r\n",
     "転送元サーフェスのロックに失敗しました in G_DDraw_DrawFillBox \r\n"},
    {"LineBox", [] { G_DDraw_DrawLineBox(5, 5, 9, 9, 1); },
     "転送先サーフェスのロックに失敗しました in G_DDraw_DrawLine \r\n",
     "転送元サーフェスのロックに失敗しました in G_DDraw_DrawLine\r\n"},
    {"Circle", [] { G_DDraw_DrawCircle(9, 9, 3, 1, 0); },
     "転送先サーフェスのロックに失敗しました in G_DDraw_DrawCircle \r\n",
     "転送元サーフェスのロックに失敗しました in G_DDraw_DrawCircle\r\n"},
    {"Oval", [] { G_DDraw_DrawOval(9, 9, 3, 2, 1, 1); },
     "転送先サーフェスのロックに失敗しました in G_DDraw_DrawOval \r\n",
     "転送元サーフェスのロックに失敗しました in G_DDraw_DrawOval\r\n"},
};

TEST_F(ShapeFrame, LockFailuresEndTheProgramWithTheSurfaceNamed) {
  // One thread runs here: the children fork from this point instead of
  // running the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  Blend(1, 100, false);
  State().TargetInVideoMemory = 0x4000;
  for (const LockCase& c : kLockCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          plat::test::FailNext(plat::Fault::DdrawLock, 1);
          c.draw();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(LogHasInOrder({c.destText, "ソフトをエラー終了します"}));
    if (!c.workText) continue;
    EXPECT_EXIT(
        {
          plat::LockDdSurface(DDrawData.Work1, 0, nullptr, nullptr);
          c.draw();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(LogHasInOrder({c.workText, "ソフトをエラー終了します"}));
  }
}

}  // namespace
