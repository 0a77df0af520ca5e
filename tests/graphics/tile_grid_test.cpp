// The running sums a tiling's places are made of: jumping ahead by a count
// lands on the very float that adding the step that many times gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "graphics/graphics_backend.h"

namespace {

float AddedOneByOne(float x, float step, int64_t count) {
  for (int64_t i = 0; i < count; ++i) x += step;
  return x;
}

bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

}  // namespace

TEST(RunningSum, MatchesAddingOneByOne) {
  struct Case {
    float x, step;
    int64_t count;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 10},
      {-0.0f, 0.0f, 3},
      {5.0f, 0.0f, 1000},
      {-3.04e9f, 32.0f, 10000000},      // the step rounds away at once: the sum stalls
      {-1.5e8f, 30.57f, 9000000},       // a step that rounds differently in each binade on the way to 0 and on
      {16777216.0f, 3.0f, 1000},        // every sum a tie, settled to even
      {16777218.0f, 1.0f, 1000},        // ties that stall on an even value
      {8388607.0f, 1.5f, 10000},        // crossing into a binade where the step becomes a tie
      {100.7f, -0.3f, 100000},          // through zero into the negative binades
      {-1e-30f, 1e-38f, 100000},        // steps near the subnormals
      {1e-40f, 1e-45f, 1000},           // subnormal steps
      {3e38f, 1e37f, 100},              // up to infinity
      {1.0f, std::nanf(""), 2},
      {12.375f, 6.123e-17f, 10000000},  // a quarter turn's cosine: moves nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " + " << c.step << " x " << c.count);
    const float expected = AddedOneByOne(c.x, c.step, c.count);
    const float got = RunningSum(c.x, c.step, c.count);
    EXPECT_TRUE(SameFloat(got, expected)) << got << " != " << expected;
  }
  // Random starts and steps over many binades, with steps of few bits
  // (ties) as often as full ones.
  std::mt19937 rng(27);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (int i = 0; i < 4000; ++i) {
    const float x = std::ldexp(unit(rng), int(rng() % 40) - 12);
    const float step = i % 2 ? std::ldexp(unit(rng), int(rng() % 24) - 10)
                             : std::ldexp(float(int(rng() % 15) - 7), int(rng() % 24) - 20);
    const int64_t count = rng() % 4000;
    const float expected = AddedOneByOne(x, step, count);
    const float got = RunningSum(x, step, count);
    ASSERT_TRUE(SameFloat(got, expected)) << std::hexfloat << x << " + " << step << " x " << count << ": " << got
                                          << " != " << expected;
  }
}
