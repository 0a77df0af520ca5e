// The polygon kernels on the values that show their quirks.
#include <gtest/gtest.h>

#include "raster/polygon/poly_kernels.h"

namespace {

using L565 = poly::Lay<poly::Layout::k565>;
using L32 = poly::Lay<poly::Layout::k32>;

// Fills the shared BlendMultiplyTable with (a * b) >> 8 before each test; only
// AlphaPlaneAndBrightnessKernels uses this fixture.
struct PolygonKernelTable : ::testing::Test {
  void SetUp() override {
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) BlendMultiplyTable[a][b] = (a * b) >> 8;
  }
};

TEST(PolygonKernels, AddAndSubtractSaturateThroughGuardBits) {
  const L565 l(nullptr);
  const L32 w(nullptr);
  struct Case {
    bool add, wide;
    uint32_t d, s, out;
  } cases[] = {
      {true, false, 0xFFFF, 0x0001, 0xFFFF},       {true, false, 0x8410, 0x8410, 0xFFFF},
      {true, false, 0x0841, 0x0841, 0x0882},       {true, false, 0xFFFF, 0xFFFF, 0xFFFF},
      {false, false, 0x0000, 0xFFFF, 0x0000},      {false, false, 0xFFFF, 0x0841, 0xFF9E},
      {false, false, 0xFFFF, 0xFFFF, 0x0800},      {true, true, 0x00FF8000, 0x00018080, 0x00FFFF80},
      {false, true, 0x00102030, 0x00203010, 0x00000020},
  };
  for (const Case& c : cases) {
    // Because & binds tighter than ?:, the 0xFFFF mask applies only to the narrow branch; the wide
    // result is cut to 24 bits below, which drops the bit-24 flag.
    uint32_t out = c.wide ? (c.add ? poly::Add(w, c.d, c.s) : poly::Sub(w, c.d, c.s))
                          : (c.add ? poly::Add(l, c.d, c.s) : poly::Sub(l, c.d, c.s)) & 0xFFFF;
    if (c.wide) out &= 0xFFFFFF;
    EXPECT_EQ(out, c.out) << std::hex << c.d << (c.add ? " + " : " - ") << c.s;
  }
  // A saturated red sets bit 24 at 32 bits.
  EXPECT_EQ(poly::Add(w, 0x00FE0000, 0x00020000) >> 24, 1u);
}

TEST(PolygonKernels, CoarseScalingHalfAndSixteenths) {
  const L565 l(nullptr);
  // These are the same values as the pixel formulas: the half is white >> 1 masked to 0x7BEF, and
  // sixteen sixteenths is the pixel itself.
  EXPECT_EQ(poly::CoarseScale(l, 0xFFFF, 8), 0x7BEFu);
  EXPECT_EQ(poly::CoarseScale(l, 0xFFFF, 16), 0xFFFFu);
  EXPECT_EQ(poly::Sixteenths(l, 0xFFFF, 0x0000, 4), 0x39E7u);
  EXPECT_EQ(poly::Sixteenths(l, 0x0000, 0xFFFF, 4), 0xB5D6u);
  poly::HalfK<L565> half{l};
  uint32_t out = 0;
  // A kernel writes through out and returns whether it wrote; called with plane byte 0, the half
  // kernel still writes, and averages red and blue to 0x780F.
  ASSERT_TRUE(half(0xF800, 0, 0x001F, out));
  EXPECT_EQ(out, 0x780Fu);
}

TEST_F(PolygonKernelTable, AlphaPlaneAndBrightnessKernels) {
  const L565 l(nullptr);
  const poly::KernelRows rows(128);
  poly::AlphaK<L565, poly::NoBright> alpha{l, {}, &rows.P, &rows.Q};
  uint32_t out = 0;
  ASSERT_TRUE(alpha(0xF800, 0, 0x001F, out));
  EXPECT_EQ(out, 0x780Fu);

  // Plane alpha: a = 0 writes nothing, a = 255 is the alpha kernel, a = 1
  // at p = 100 rewrites the destination.
  const poly::KernelRows r100(100);
  poly::PlaneAlphaK<L565, poly::NoBright> plane{l, {}, &r100.P, &r100.Q, 100};
  poly::AlphaK<L565, poly::NoBright> alpha100{l, {}, &r100.P, &r100.Q};
  // Plane byte 0 makes the kernel return false.
  EXPECT_FALSE(plane(0x1234, 0, 0x4321, out));
  uint32_t ref = 0;
  ASSERT_TRUE(plane(0x1234, 255, 0x4321, out));
  // The plain alpha kernel at the same p gives the expected value for plane byte 255.
  alpha100(0x1234, 0, 0x4321, ref);
  EXPECT_EQ(out, ref);
  // Plane byte 1 at p = 100 weighs the texel by (1 * 100) >> 8 = 0, so the destination comes back.
  ASSERT_TRUE(plane(0x1234, 1, 0x4321, out));
  EXPECT_EQ(out, 0x4321u);

  // Table brightness 255 on a field of 31 gives 30; coarse 255 keeps it.
  poly::Blend b{};
  b.f[0] = b.f[1] = b.f[2] = 255;
  EXPECT_EQ(poly::TableBright(b)(l, 0x001F), 0x001Eu);
  EXPECT_EQ(poly::CoarseBright(l, b)(l, 0x001F), 0x001Fu);
  b.f[0] = b.f[1] = b.f[2] = 128;
  EXPECT_EQ(poly::TableBright(b)(l, 0xFFFF), 0x7BEFu);
  EXPECT_EQ(poly::CoarseBright(l, b)(l, 0xFFFF), 0x7BEFu);
}

}  // namespace
