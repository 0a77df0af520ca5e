// The pixel foundation: the formula families on the values that show their
// quirks, the polygon operations built from them, and every family computed
// eight pixels at a time against one pixel at a time.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "raster/polygon/poly_kernels.h"
#include "raster/pixel.h"
#include "raster/rows.h"

namespace {

using namespace raster;
using L565 = Traits<Layout::kRgb565>;
using L555 = Traits<Layout::kRgb555>;
using L32 = Traits<Layout::kXrgb8888>;

TEST(PixelFormulas, PackedAddAndSubtractKeepTheirCarryAndBorrowQuirks) {
  const L565 l;
  // Both lambdas cut the result to 16 bits, so anything PackedAdd or PackedSub leaves above bit 15
  // is dropped before the comparison.
  auto add = [&](uint32_t d, uint32_t s) { return PackedAdd(d, s, l.A(), l.G(), l.L(), l.Fill()) & 0xFFFF; };
  auto sub = [&](uint32_t d, uint32_t s) { return PackedSub(d, s, l.A(), l.G(), l.Fill()) & 0xFFFF; };
  // Full plus full stays full: each field saturates instead of wrapping into its neighbour.
  EXPECT_EQ(add(0xFFFF, 0xFFFF), 0xFFFFu);
  // Blue's carry lands in green's lowest bit.
  EXPECT_EQ(add(0x001F, 0x001F), 0x003Fu);
  EXPECT_EQ(add(0x0000, 0x1234), 0x1234u);
  // For each listed pair, green's lowest bit (0x20) comes out of the difference clear, whatever
  // either operand holds there.
  for (uint32_t d : {0xFFFFu, 0x07E0u, 0x1234u, 0x0020u})
    for (uint32_t s : {0x0000u, 0x0020u, 0x1111u}) EXPECT_EQ(sub(d, s) & 0x20, 0u) << d << " " << s;
  // Subtracting more than the destination holds floors every field at zero, so 0xF800 - 0xFFFF
  // gives 0 rather than a wrapped value.
  EXPECT_EQ(sub(0xF800, 0xFFFF), 0u);
  // The source's lowest red and green bits are not subtracted (outside A).
  EXPECT_EQ(sub(0xF81F, 0x0801), 0xF81Eu);
  // Here s carries red 2 and blue 2, both above red's lowest bit, so both come off in full: 31 - 2
  // = 29 in each field, giving 0xE81D.
  EXPECT_EQ(sub(0xF81F, 0x1002), 0xE81Du);
}

// The subtraction cases show red's lowest bit of s left out: 0xFFFF - 0x0841 keeps red 31, takes
// green 63 - 2 = 61 and blue 31 - 1 = 30, giving 0xFF9E, while 0xFFFF - 0xFFFF leaves only 0x0800.
TEST(PixelFormulas, GuardBitAddAndSubtractSaturateWhenEverythingButTheGuardsIsSubtracted) {
  const L565 l;
  const L32 w;
  // At 5-6-5 red's and green's lowest bits are ORed, not added: 0x0841 + 0x0841 gives red 1, green
  // 2 + 2 = 4 and blue 1 + 1 = 2, which is 0x0882, while 0x8410 doubled overflows all three fields
  // and saturates to 0xFFFF.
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
    // result is cut to 24 bits on the next line, which drops the bit-24 flag checked below.
    uint32_t out = c.wide ? (c.add ? PackedAdd(c.d, c.s, w.A(), w.G(), w.L(), w.Fill())
                                   : PackedSub(c.d, c.s, ~w.G(), w.G(), w.Fill()))
                          : (c.add ? PackedAdd(c.d, c.s, l.A(), l.G(), l.L(), l.Fill())
                                   : PackedSub(c.d, c.s, ~l.G(), l.G(), l.Fill())) &
                                0xFFFF;
    if (c.wide) out &= 0xFFFFFF;
    EXPECT_EQ(out, c.out) << std::hex << c.d << (c.add ? " + " : " - ") << c.s;
  }
  // A saturated red sets bit 24 at 32 bits.
  EXPECT_EQ(PackedAdd(0x00FE0000u, 0x00020000u, w.A(), w.G(), w.L(), w.Fill()) >> 24, 1u);
}

TEST(PixelFormulas, PackedLerpRoundsUpperFieldsWithTheLowerOnesOfTheDestination) {
  const L32 l;
  // d's blue (255) enters below green's product: green 1, blue 0.
  EXPECT_EQ(PackedLerp(l, 0x000100u, 0x0000FFu, 255u), 0x000100u);
  // The exact lerp rounds each field down on its own.
  EXPECT_EQ(ExactLerp(l, 0x000100u, 0x0000FFu, 255u), 0x000000u);
  // Green moves from 255 toward 0 and blue from 0 toward 255 at weight 128, and both land on 0x7F.
  EXPECT_EQ(ExactLerp(l, 0x00FF00u, 0x0000FFu, 128u), 0x007F7Fu);
}

TEST(PixelFormulas, TableBrightAndTableAlphaAtTheirLimits) {
  const L32 l;
  // Factor 255 takes one step off every channel value; 128 halves.
  const uint32_t f[3] = {255, 255, 128};
  // The expected bytes follow (factor * value) >> 8 per channel: 255 * 255 >> 8 = 254 and 128 *
  // 255 >> 8 = 127, so 0xFFFFFF becomes 0xFEFE7F.
  EXPECT_EQ(TableBright(l, f, 0xFFFFFFu), 0xFEFE7Fu);
  // With small values, 1 * 255 >> 8 = 0, 2 * 255 >> 8 = 1 and 3 * 128 >> 8 = 1, giving 0x000101.
  EXPECT_EQ(TableBright(l, f, 0x010203u), 0x000101u);
  // The coarse form keeps 0xFF at factor 255 and still halves blue to 0x7F.
  EXPECT_EQ(CoarseBright(MakeCoarseBright(l, f), 0xFFFFFFu), 0xFFFF7Fu);
  // q = 256 - p reaches 255 exactly; p = 128 gives the two halves.
  EXPECT_EQ(TableAlpha(l, 1, 255, 0xFFFFFFu, 0xFFFFFFu), 0xFEFEFEu);
  // Per channel at 128/128: red 64 + 16 = 0x50, green 48 + 127 = 0xAF, blue 32 + 0 = 0x20.
  EXPECT_EQ(TableAlpha(l, 128, 128, 0x806040u, 0x20FF01u), 0x50AF20u);
  // At 5-6-5 a field of 31 under factor 255 gives 30; the coarse 255 keeps it.
  const L565 s;
  const uint32_t full[3] = {255, 255, 255}, half[3] = {128, 128, 128};
  EXPECT_EQ(TableBright(s, full, 0x001Fu), 0x001Eu);
  EXPECT_EQ(CoarseBright(MakeCoarseBright(s, full), 0x001Fu), 0x001Fu);
  // Halving a 5-6-5 white gives red 15, green 31 and blue 15, which is 0x7BEF, from both forms.
  EXPECT_EQ(TableBright(s, half, 0xFFFFu), 0x7BEFu);
  EXPECT_EQ(CoarseBright(MakeCoarseBright(s, half), 0xFFFFu), 0x7BEFu);
}

TEST(PixelFormulas, CoarseScalingAverageAndSixteenths) {
  const L565 l;
  // Eight sixteenths is one right shift masked by 0x7BEF so that no bit crosses into the field
  // below; sixteen sixteenths returns the pixel unchanged.
  EXPECT_EQ(CoarseSum(l, 0xFFFFu, 8), 0x7BEFu);
  EXPECT_EQ(CoarseSum(l, 0xFFFFu, 16), 0xFFFFu);
  // Four sixteenths of white is white >> 2 masked to 0x39E7; the twelve sixteenths of black add
  // nothing.
  EXPECT_EQ(CoarseBlend(l, 0xFFFFu, 0x0000u, 4), 0x39E7u);
  // Twelve sixteenths of white is the half plus the quarter, 0x7BEF + 0x39E7 = 0xB5D6, which
  // leaves each field below the exact 12/16 (red 22 instead of 23).
  EXPECT_EQ(CoarseBlend(l, 0x0000u, 0xFFFFu, 4), 0xB5D6u);
  // Averaging pure red and pure blue halves each of them to 15, giving 0x780F; the table alpha at
  // 128/127 gets the same bits because 31 * 128 >> 8 and 31 * 127 >> 8 are both 15.
  EXPECT_EQ(Average(l, 0xF800u, 0x001Fu), 0x780Fu);
  EXPECT_EQ(TableAlpha(l, 128, 127, 0xF800u, 0x001Fu), 0x780Fu);
}

TEST(PolygonOperations, PlaneAlphaIsTheTableAlphaAtFullCoverageAndTheDestinationAtTheLeast) {
  BlendState b{};
  b.mode = 1;
  b.p = 100;
  b.n = 6;
  b.factor[0] = b.factor[1] = b.factor[2] = 255;
  int visits = 0;
  // SelectTextured hands the chosen operation to the lambda and reports whether it chose one; the
  // visit count shows the lambda ran exactly once.
  ASSERT_TRUE(poly::SelectTextured(L565{}, b, true, [&](const auto& op) {
    ++visits;
    // A plane byte of 0 leaves the pixel alone in every loop.
    EXPECT_TRUE(op.kPlane);
    EXPECT_EQ(op(0x1234u, 255u, 0x4321u), TableAlpha(L565{}, 100, 155, 0x1234u, 0x4321u));
    // At plane byte 1 the weight (1 * 100) >> 8 is 0, so the destination comes back unchanged.
    EXPECT_EQ(op(0x1234u, 1u, 0x4321u), 0x4321u);
  }));
  EXPECT_EQ(visits, 1);
  // With p = 0 there is nothing to blend: the selection returns false without calling the lambda,
  // so the count stays at 1.
  b.p = 0;
  EXPECT_FALSE(poly::SelectTextured(L565{}, b, true, [&](const auto&) { ++visits; }));
  EXPECT_EQ(visits, 1);
}

// Every formula family on random pixels, eight lanes at a time against one
// pixel at a time: the vector loops must give the scalar bits.
template <class L>
void CheckLanesMatchScalar(const L& l, uint32_t pixelMask) {
  // A fixed seed makes every failing round reproducible.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    uint32_t s[kLanes], d[kLanes], a[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      s[i] = rng() & pixelMask;
      d[i] = rng() & pixelMask;
      const uint32_t r = rng() % 4;
      // Plane values 0 and 255 each come up about a quarter of the time, so the end values are hit
      // often rather than once in 256 draws.
      a[i] = r == 0 ? 0 : r == 1 ? 255 : rng() & 0xFF;
    }
    Lanes S, D, A;
    for (int i = 0; i < kLanes; ++i) S[i] = s[i], D[i] = d[i], A[i] = a[i];
    // n runs from 1 to 16; the blender below is given 8 in place of 16, the only value that n % 16
    // sends to zero.
    const uint32_t p = rng() & 0xFF, n = 1 + rng() % 16;
    const uint32_t f[3] = {uint32_t(rng() & 0xFF), uint32_t(rng() & 0xFF), uint32_t(rng() & 0xFF)};
    const CoarseBrightMasks cb = MakeCoarseBright(l, f);
    const CoarseBlender<L> blend(l, n % 16 ? n : 8);
    const CoarseTerms terms = MakeCoarseTerms(l, n, l.M(0));
    // The generic lambda is instantiated once for Lanes and once for uint32_t, and both fill the
    // array in the same order, so index k names the same form on both sides.
    auto all = [&](auto x, auto y, auto k) {
      using T = decltype(x);
      return std::array<T, 20>{Scale(l, x, p),
                               Scale(l, x, k),
                               TableBright(l, f, x),
                               CoarseBright(cb, x),
                               TableAlpha(l, p, 255 - p, x, y),
                               Mix255(l, x, y, k),
                               blend(x, y),
                               terms.Sum(x),
                               HalfSum(l, x, y),
                               Average(l, x, y),
                               PackedLerp(l, x, y, k),
                               ExactLerp(l, x, y, k),
                               PackedAdd(y, x, l.A(), l.G(), l.L(), l.Fill()),
                               PackedSub(y, x, ~l.G(), l.G(), l.Fill()),
                               HalvingAdd(l, y, x),
                               HalvingSub(l, y, x),
                               LaneAlpha32(x, y, p),
                               LaneAdd32(x, y, p),
                               LaneAlpha16(l, x, y, p),
                               LaneAdd16(l, x, y, p)};
    };
    const auto lanes = all(S, D, A);
    for (int i = 0; i < kLanes; ++i) {
      const auto one = all(s[i], d[i], a[i]);
      // ASSERT_EQ stops at the first mismatch, and the message carries every random input needed
      // to reproduce it.
      for (size_t k = 0; k < one.size(); ++k)
        ASSERT_EQ(lanes[k][i], one[k]) << "form " << k << " s " << s[i] << " d " << d[i] << " a " << a[i] << " p " << p
                                       << " n " << n;
    }
    // The channels of the first source pixel serve as the flat colour for ExactBlend in modes 1 to
    // 3, run over all of D at once and then over each d[i].
    const uint32_t cf[3] = {l.Get(s[0], 0), l.Get(s[0], 1), l.Get(s[0], 2)};
    for (int mode = 1; mode <= 3; ++mode) {
      const Lanes e = ExactBlend(l, mode, p, cf, D);
      for (int i = 0; i < kLanes; ++i) ASSERT_EQ(e[i], ExactBlend(l, mode, p, cf, d[i])) << "exact " << mode;
    }
  }
}

// The forms the loops run on sixteen 16-bit lanes, against one pixel.
template <class L>
void CheckNarrowLanesMatchScalar(const L& l) {
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    uint32_t s[kNarrowLanes], d[kNarrowLanes], a[kNarrowLanes];
    NarrowLanes S, D, A;
    for (int i = 0; i < kNarrowLanes; ++i) {
      // Each value is kept both in its 16-bit lane and as a uint32_t for the scalar side.
      S.v[i] = uint16_t(s[i] = rng() & 0xFFFF);
      D.v[i] = uint16_t(d[i] = rng() & 0xFFFF);
      const uint32_t r = rng() % 4;
      A.v[i] = uint16_t(a[i] = r == 0 ? 0 : r == 1 ? 255 : rng() & 0xFF);
    }
    // n stops at 15 here because the blender is given n directly, with no substitute for 16.
    const uint32_t p = rng() & 0xFF, n = 1 + rng() % 15;
    const uint32_t f[3] = {uint32_t(rng() & 0xFF), uint32_t(rng() & 0xFF), uint32_t(rng() & 0xFF)};
    const CoarseBrightMasks cb = MakeCoarseBright(l, f);
    const CoarseBlender<L> blend(l, n);
    const CoarseTerms terms = MakeCoarseTerms(l, n, l.M(0));
    const uint32_t cf[3] = {l.Get(s[0], 0), l.Get(s[0], 1), l.Get(s[0], 2)};
    auto all = [&](auto x, auto y, auto k) {
      using T = decltype(x);
      // Only the forms that run on 16-bit lanes appear; PackedLerp, PackedAdd, PackedSub and the
      // 32-bit lane forms are left to CheckLanesMatchScalar.
      return std::array<T, 18>{Scale(l, x, p),           Scale(l, x, k),
                               TableBright(l, f, x),     CoarseBright(cb, x),
                               TableAlpha(l, p, 255 - p, x, y), Mix255(l, x, y, k),
                               blend(x, y),              terms.Sum(x),
                               HalfSum(l, x, y),         Average(l, x, y),
                               ExactLerp(l, x, y, k),    HalvingAdd(l, y, x),
                               HalvingSub(l, y, x),      LaneAlpha16(l, x, y, p),
                               LaneAdd16(l, x, y, p),    ExactBlend(l, 1, p, cf, y),
                               ExactBlend(l, 2, p, cf, y), ExactBlend(l, 3, p, cf, y)};
    };
    const auto lanes = all(S, D, A);
    for (int i = 0; i < kNarrowLanes; ++i) {
      const auto one = all(s[i], d[i], a[i]);
      for (size_t k = 0; k < one.size(); ++k)
        ASSERT_EQ(lanes[k].v[i], one[k] & 0xFFFF) << "form " << k << " s " << s[i] << " d " << d[i] << " a " << a[i]
                                                  << " p " << p << " n " << n;
    }
  }
}

TEST(PixelLanes, EveryFormulaGivesTheScalarBitsInEveryLane) {
  // The wide lanes cover both 16-bit layouts and the 32-bit one; the sixteen-lane loops are
  // checked for the 16-bit layouts only.
  CheckLanesMatchScalar(L565{}, 0xFFFF);
  CheckLanesMatchScalar(L555{}, 0xFFFF);
  CheckLanesMatchScalar(L32{}, 0xFFFFFFFF);
  CheckNarrowLanesMatchScalar(L565{});
  CheckNarrowLanesMatchScalar(L555{});
}

// Rows copied between blocks of their own pitches, at every row length up to
// past a few vector steps and from odd addresses, on each vector unit: each
// row as memcpy gives it, and not a byte outside.
TEST(RowCopies, EveryRowLengthOnEveryUnitMovesExactlyItsBytes) {
  std::mt19937 rng(3);
  using Copy = void (*)(uint8_t*, int, const uint8_t*, int, size_t, int);
  // The SSE2 copy is always tested; the AVX2 copy only when it was built in and the running CPU
  // reports AVX2.
  std::vector<Copy> units = {lanes::CopySse2};
#if RASTER_HAVE_AVX2
  if (__builtin_cpu_supports("avx2")) units.push_back(lanes::CopyAvx2);
#endif
  for (Copy copy : units)
    for (size_t bytes = 1; bytes <= 300; ++bytes) {
      // The pitches differ from the row length and from each other, so a copy that assumed packed
      // rows or a single shared pitch would put bytes in the wrong place.
      const int rows = 3, srcPitch = int(bytes) + 5, dstPitch = int(bytes) + 11;
      // One extra byte lets both blocks start at offset 1, one byte past the start of the
      // allocation.
      std::vector<uint8_t> src(size_t(srcPitch) * rows + 1), dst(size_t(dstPitch) * rows + 1);
      for (auto& b : src) b = uint8_t(rng());
      for (auto& b : dst) b = uint8_t(rng());
      // The expected image starts as a copy of the whole random destination, so the padding
      // between rows and the byte before the block must come through untouched.
      std::vector<uint8_t> expected = dst;
      for (int y = 0; y < rows; ++y)
        std::memcpy(&expected[1 + size_t(y) * dstPitch], &src[1 + size_t(y) * srcPitch], bytes);
      copy(dst.data() + 1, dstPitch, src.data() + 1, srcPitch, bytes, rows);
      ASSERT_EQ(dst, expected) << bytes << " bytes";
    }
}

}  // namespace
