/*
 * Checks the byte ring against fixed layouts and against a std::deque model. MakeRing builds a
 * ring by hand, with numbered bytes starting at readIndex and possibly wrapping past the end of
 * the block. The tests then call GrowRingBuffer, ReadRingBuffer and FreeRingBuffer on it. Growing
 * must keep the held bytes in read order, a read asking for more than is held fails whole, and a
 * peek leaves the indices alone. The random test writes the way callers do: grow first, store each
 * byte at writeIndex after WrapRingIndices, then raise count by the batch.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <vector>

#include "net/ring_buffer.h"

namespace {

// A ring of `capacity` bytes holding bytes 1, 2, ... from `readIndex` on.
RingBuffer MakeRing(int capacity, int readIndex, int count) {
  RingBuffer r{};
  // calloc zero-fills, so slots outside the held bytes read 0 and the bytes 1, 2, ... stand out.
  r.data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
  r.capacity = capacity;
  r.readIndex = readIndex;
  r.count = count;
  for (int i = 0; i < count; ++i) r.data[(readIndex + i) % capacity] = static_cast<uint8_t>(i + 1);
  // With MakeRing(12, 8, 10) the bytes sit at 8..11 and 0..5, and writeIndex is 18 % 12 = 6; a
  // full ring gets writeIndex equal to readIndex.
  r.writeIndex = (readIndex + count) % capacity;
  return r;
}

TEST(RingBuffer, GrowthSizesAndKeepsWrappedBytesInOrder) {
  RingBuffer fresh{};
  ASSERT_EQ(GrowRingBuffer(&fresh, 5), 0);
  // A request that does not fit sizes the block to count + request + 1000: 0 + 5 + 1000 = 1005
  // here, and 10 + 10 + 1000 = 1020 below.
  EXPECT_EQ(fresh.capacity, 1005);
  EXPECT_EQ(fresh.readIndex, 0);
  EXPECT_EQ(fresh.writeIndex, 0);
  EXPECT_EQ(fresh.count, 0);
  FreeRingBuffer(&fresh);
  EXPECT_EQ(fresh.data, nullptr);
  EXPECT_EQ(fresh.capacity, 0);

  RingBuffer wrapped = MakeRing(12, 8, 10);  // bytes at 8..11, then 0..5
  ASSERT_EQ(GrowRingBuffer(&wrapped, 10), 0);
  EXPECT_EQ(wrapped.capacity, 1020);
  // Growing unwraps the held bytes to the start of the block, so readIndex becomes 0 and
  // writeIndex equals count.
  EXPECT_EQ(wrapped.readIndex, 0);
  EXPECT_EQ(wrapped.writeIndex, 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(wrapped.data[i], i + 1) << i;

  uint8_t* block = wrapped.data;
  ASSERT_EQ(GrowRingBuffer(&wrapped, 1010), 0);  // 1020 >= 10 + 1010: fits
  // The request fits, so the block is kept rather than replaced.
  EXPECT_EQ(wrapped.data, block);
  EXPECT_EQ(wrapped.capacity, 1020);
  ASSERT_EQ(GrowRingBuffer(&wrapped, 1011), 0);
  // 10 + 1011 = 1021 > 1020, so the new size is 1021 + 1000 = 2021.
  EXPECT_EQ(wrapped.capacity, 2021);
  // A size that cannot be held refuses and leaves the ring alone.
  EXPECT_EQ(GrowRingBuffer(&wrapped, INT_MAX - 5), -1);
  EXPECT_EQ(wrapped.capacity, 2021);
  EXPECT_EQ(wrapped.count, 10);
  FreeRingBuffer(&wrapped);
}

TEST(RingBuffer, ReadsAndPeeks) {
  RingBuffer r = MakeRing(12, 8, 10);
  uint8_t out[16] = {};
  // A read of zero bytes succeeds and moves nothing.
  EXPECT_EQ(ReadRingBuffer(&r, out, 0, 0), 0);
  EXPECT_EQ(r.readIndex, 8);
  EXPECT_EQ(ReadRingBuffer(&r, out, 11, 0), -1);  // more than held: nothing copied
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(r.count, 10);

  // With the peek flag set, bytes 8..11 and then 0..1 are copied while readIndex and count stay.
  ASSERT_EQ(ReadRingBuffer(&r, out, 6, 1), 0);  // across the end of the block
  EXPECT_EQ(r.readIndex, 8);
  EXPECT_EQ(r.count, 10);
  uint8_t again[16] = {};
  ASSERT_EQ(ReadRingBuffer(&r, again, 6, 0), 0);
  EXPECT_EQ(std::memcmp(out, again, 6), 0);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(again[i], i + 1);
  // A real read advances readIndex by 6 modulo 12: 8 + 6 = 14 becomes 2.
  EXPECT_EQ(r.readIndex, 2);

  ASSERT_EQ(ReadRingBuffer(&r, out, 4, 0), 0);  // exactly what is held
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.readIndex, r.writeIndex);
  FreeRingBuffer(&r);

  RingBuffer atEnd = MakeRing(12, 0, 3);
  atEnd.readIndex = 12;  // stands for 0
  atEnd.writeIndex = 3;
  ASSERT_EQ(ReadRingBuffer(&atEnd, out, 3, 0), 0);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[2], 3);
  FreeRingBuffer(&atEnd);
}

// Writes as the users do, against a plain queue, over many random steps.
TEST(RingBuffer, MatchesAQueueOverRandomSteps) {
  // The fixed seed replays the same steps on every run, so a failing step number can be
  // reproduced.
  std::mt19937 rng(7);
  RingBuffer r{};
  std::deque<uint8_t> model;
  uint8_t next = 0;
  for (int step = 0; step < 20000; ++step) {
    if (rng() % 2) {
      int n = static_cast<int>(rng() % 700);
      ASSERT_EQ(GrowRingBuffer(&r, n), 0);
      for (int i = 0; i < n; ++i) {
        // WrapRingIndices runs before each store to bring the indices back into the block; the
        // grow above must already have made room for all n bytes.
        WrapRingIndices(&r);
        r.data[r.writeIndex++] = next;
        model.push_back(next++);
      }
      // count is raised once after the batch, not per byte.
      r.count += n;
    } else {
      int n = static_cast<int>(rng() % 900);
      // One spare element keeps the vector non-empty, so data() names storage even when n is 0.
      std::vector<uint8_t> out(static_cast<size_t>(n) + 1);
      bool peek = rng() % 4 == 0;
      int result = ReadRingBuffer(&r, out.data(), n, peek ? 1 : 0);
      // A read asking for more than the model holds must fail; continue skips the byte comparison.
      if (static_cast<size_t>(n) > model.size()) {
        ASSERT_EQ(result, -1);
        continue;
      }
      ASSERT_EQ(result, 0);
      for (int i = 0; i < n; ++i) ASSERT_EQ(out[i], model[static_cast<size_t>(i)]) << step;
      if (!peek) model.erase(model.begin(), model.begin() + n);
    }
    // These must hold after every step: count tracks the model and never exceeds capacity.
    ASSERT_EQ(r.count, static_cast<int>(model.size()));
    ASSERT_LE(r.count, r.capacity);
  }
  FreeRingBuffer(&r);
}

}  // namespace
