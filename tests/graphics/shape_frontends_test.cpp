// The public shape front ends: refusals, the radius tests, DrawBox's choice
// and that the arguments reach the DirectDraw shapes unchanged.
#include <cstring>
#include <vector>

#include "ddraw_fixture.h"

namespace {

class ShapeFrontEnds : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(640, 480, 16);
    SetDrawScreen(-2);
    FillBack(0);
  }
  // The back buffer's pixels that are not 0, as (x, y) pairs.
  static std::vector<std::pair<int, int>> Drawn() {
    std::vector<std::pair<int, int>> out;
    int pitch = 0;
    void* p = nullptr;
    EXPECT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 640; ++x) {
        uint16_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(p) + y * pitch + x * 2, 2);
        if (v) out.emplace_back(x, y);
      }
    plat::UnlockDdSurface(DDrawData.Back);
    return out;
  }
  using Points = std::vector<std::pair<int, int>>;
};

TEST_F(ShapeFrontEnds, PassTheirArgumentsToTheShapes) {
  EXPECT_EQ(DrawPixel(3, 4, 0xFFFF), 0);
  EXPECT_EQ(DrawLine(10, 1, 13, 1, 0xFFFF), 0);
  EXPECT_EQ(Drawn(), (Points{{10, 1}, {11, 1}, {12, 1}, {3, 4}}));
  FillBack(0);
  EXPECT_EQ(DrawBox(2, 2, 4, 4, 0xFFFF, 2), 0);  // any non-zero flag fills
  EXPECT_EQ(Drawn(), (Points{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
  FillBack(0);
  EXPECT_EQ(DrawBox(2, 2, 5, 5, 0xFFFF, 0), 0);
  EXPECT_EQ(Drawn().size(), 8u);
  FillBack(0);
  EXPECT_EQ(DrawFillCircle(20, 20, 1, 0xFFFF), 0);
  EXPECT_EQ(Drawn(), (Points{{20, 19}, {19, 20}, {20, 20}, {21, 20}, {20, 21}}));
  FillBack(0);
  EXPECT_EQ(DrawCircle(20, 20, 0, 0xFFFF, 0), 0);
  EXPECT_EQ(Drawn(), (Points{{20, 20}}));
}

TEST_F(ShapeFrontEnds, RadiusTests) {
  EXPECT_EQ(DrawCircle(20, 20, -1, 0xFFFF, 1), 0);
  EXPECT_EQ(DrawOval(20, 20, -1, -1, 0xFFFF, 1), 0);
  EXPECT_TRUE(Drawn().empty());
  // One negative radius is passed on, and drawn as its positive value.
  EXPECT_EQ(DrawOval(20, 20, -1, 1, 0xFFFF, 1), 0);
  EXPECT_EQ(Drawn(), (Points{{20, 19}, {19, 20}, {20, 20}, {21, 20}, {20, 21}}));
  // A zero radius is the shape's own refusal.
  EXPECT_EQ(DrawOval(20, 20, 0, 3, 0xFFFF, 1), -1);
}

TEST_F(ShapeFrontEnds, RefuseWhileLockedOrWithAnEmptyArea) {
  GraphManage.DrawState.GraphicsDisabled = 1;
  EXPECT_EQ(DrawOval(20, 20, 0, 3, 0xFFFF, 1), -1);
  EXPECT_EQ(DrawPixel(1, 1, 0xFFFF), -1);
  GraphManage.DrawState.GraphicsDisabled = 0;
  SetDrawArea(5, 5, 5, 9);
  EXPECT_EQ(DrawOval(20, 20, 0, 3, 0xFFFF, 1), 0);
  EXPECT_EQ(DrawBox(5, 5, 9, 9, 0xFFFF, 1), 0);
  EXPECT_EQ(DrawTriangle(0, 0, 9, 0, 0, 9, 0xFFFF, 0), 0);
  SetDrawArea(0, 0, 640, 480);
  EXPECT_TRUE(Drawn().empty());
}

}  // namespace
