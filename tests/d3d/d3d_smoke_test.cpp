/*
 * Checks that a 4 x 4 red graphic made on the Direct3D row reaches the 5-6-5 back buffer at its
 * place and nowhere else.
 */
#include "d3d_fixture.h"

TEST_F(D3DTest, SpriteReachesTheBackBuffer) {
  StartD3D();
  const int g = MakeGraphic3D(4, 4, {0xFF0000});
  ASSERT_NE(g, -1);
  EXPECT_EQ(GetGraphData(g)->BackEnd, 1);
  ClearDrawScreen();
  EXPECT_EQ(DrawGraph(10, 20, g, 0), 0);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 10, 20), 0xF800u);
  EXPECT_EQ(BackPixel(back, 13, 23), 0xF800u);
  // Columns 10 to 13 hold the sprite, so 14 and 9 lie just outside it.
  EXPECT_EQ(BackPixel(back, 14, 23), 0u);
  EXPECT_EQ(BackPixel(back, 9, 20), 0u);
}
