/*
 * Checks the library's Mersenne Twister against a plain reference implementation kept in the test.
 * The reference covers the output when nothing has seeded it, agreement over several 624-word
 * regenerations for several seeds, a block regenerated by the MMX path, and the mapping of draws
 * onto a range by GetRandomValue.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/random.h"
#include "gralt.h"

namespace {

// A plain transcription of the 1998 reference generator (sgenrand/genrand).
struct ReferenceMt {
  // mti of 625 marks a generator never seeded, which Next seeds with 4357 on its first draw.
  uint32_t mt[624];
  int mti = 625;
  // Each word takes the top 16 bits of two successive steps of seed = 69069 × seed + 1.
  void Seed(uint32_t seed) {
    for (int i = 0; i < 624; i++) {
      mt[i] = seed & 0xffff0000u;
      seed = 69069 * seed + 1;
      mt[i] |= (seed & 0xffff0000u) >> 16;
      seed = 69069 * seed + 1;
    }
    mti = 624;
  }
  uint32_t Next() {
    static const uint32_t mag01[2] = {0x0, 0x9908b0dfu};
    uint32_t y;
    // Once all 624 words are used, every word is regenerated. The first loop pairs word kk with kk
    // + 397, the second wraps to kk + 397 - 624, and the last word pairs with word 0 and word 396.
    if (mti >= 624) {
      if (mti == 625) Seed(4357);
      int kk;
      for (kk = 0; kk < 624 - 397; kk++) {
        y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
        mt[kk] = mt[kk + 397] ^ (y >> 1) ^ mag01[y & 0x1];
      }
      for (; kk < 623; kk++) {
        y = (mt[kk] & 0x80000000u) | (mt[kk + 1] & 0x7fffffffu);
        mt[kk] = mt[kk + (397 - 624)] ^ (y >> 1) ^ mag01[y & 0x1];
      }
      y = (mt[623] & 0x80000000u) | (mt[0] & 0x7fffffffu);
      mt[623] = mt[396] ^ (y >> 1) ^ mag01[y & 0x1];
      mti = 0;
    }
    y = mt[mti++];
    // These shifts and masks temper the stored word into the output.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
  }
};

}  // namespace

TEST(Random, UnseededDrawFollowsReferenceDefaultSeed) {
  // The reference program seeds itself with 4357 when drawn from unseeded.
  ReferenceMt ref;
  const uint32_t first[] = {2867219139u, 1585203162u, 3113124129u, 2953900839u};
  for (uint32_t e : first) EXPECT_EQ(ref.Next(), e);
  // A freshly started process, where nothing has seeded the generator yet
  // (earlier tests of this process may have).
  const std::string style = GTEST_FLAG_GET(death_test_style);
  // The thread-safe style re-runs the test binary in the child, so its generator starts unseeded;
  // the previous style is put back afterwards.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool same = true;
        for (uint32_t e : first) same = same && NextRandom() == e;
        std::exit(same ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

TEST(Random, SequenceMatchesReferenceAcrossBlocks) {
  for (uint32_t seed : {0u, 1u, 1998u, 0xDEADBEEFu}) {
    ReferenceMt ref;
    ref.Seed(seed);
    SeedRandom(seed);
    // 624 × 3 + 5 draws run through three regenerations and into a fourth block.
    for (int i = 0; i < 624 * 3 + 5; ++i) ASSERT_EQ(NextRandom(), ref.Next()) << "seed " << seed << " draw " << i;
  }
}

TEST(Random, MmxAndPlainPathsAgree) {
  InitRandomState(12345);
  std::vector<uint32_t> plain;
  // Regenerate the following block both ways from the same state.
  for (int i = 0; i < 624; ++i) NextRandom();
  // After 624 draws the first block is used up. The next block is regenerated by the MMX routine,
  // and its 624 draws must equal the reference's second block.
  GenerateRandomBlockMmx();
  std::vector<uint32_t> mmx;
  for (int i = 0; i < 624; ++i) mmx.push_back(NextRandom());

  ReferenceMt ref;
  ref.Seed(12345);
  for (int i = 0; i < 624; ++i) ref.Next();
  for (int i = 0; i < 624; ++i) ASSERT_EQ(mmx[i], ref.Next()) << i;
}

TEST(Random, ReseedRepeatsAndValueRange) {
  SeedRandom(77);
  std::vector<int> a;
  for (int i = 0; i < 10; ++i) a.push_back(GetRandomValue(1000));
  SeedRandom(77);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(GetRandomValue(1000), a[i]);

  // The result is (draw × (n + 1)) >> 32, which lies between 0 and n. For n = 0 that is always 0,
  // and for n = 1 it is 1 exactly when the draw's top bit is set.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(GetRandomValue(0), 0);

  ReferenceMt ref;
  ref.Seed(5);
  SeedRandom(5);
  for (int i = 0; i < 200; ++i) {
    uint32_t r = ref.Next();
    EXPECT_EQ(GetRandomValue(1), r >= 0x80000000u ? 1 : 0);
    r = ref.Next();
    EXPECT_EQ(GetRandomValue(0x7FFFFFFE), static_cast<int>((uint64_t(r) * 0x7FFFFFFFull) >> 32));
  }
}
