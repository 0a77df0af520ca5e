// Ring refill: priming, the one-chunk-per-second schedule, moving through the
// chain of sources, silence after the end, and stopping past the end.
#include <string>
#include <vector>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/clock.h"
#include "stream_fixture.h"

namespace {

constexpr int kChunk = 44100;  // one second of 44100 Hz 8-bit mono

class StreamRefill : public StreamTest {
 protected:
  // A stream-like sound of in-memory 8-bit mono sources.
  int Chain(const std::vector<std::pair<Bytes, int>>& sources) {
    int h = AddSoundDataForTest();
    for (const auto& [data, repeat] : sources) {
      files_.push_back(Wave44k(8, 1, data));
      const Bytes& f = files_.back();
      EXPECT_EQ(AddStreamSoundImage(f.data(), static_cast<int>(f.size()), repeat, h, 1), 0);
    }
    return h;
  }
  static int AddSoundDataForTest() {
    SetSoundLoadMode(1);
    return AddSoundData();
  }
  std::vector<Bytes> files_;
};

// What the chain plays, written from the repeat rules: each source plays
// repeat + 1 times (for ever at -1), the chain again from the top with play type 3.
Bytes ChainOutput(const std::vector<std::pair<Bytes, int>>& sources, int playType, size_t n) {
  Bytes out;
  while (out.size() < n) {
    for (const auto& [data, repeat] : sources) {
      for (int play = 0; repeat == -1 || play <= repeat; ++play) {
        out.insert(out.end(), data.begin(), data.end());
        if (out.size() >= n) break;
      }
      if (out.size() >= n) break;
    }
    if (playType != 3) break;
  }
  if (out.size() > n) out.resize(n);
  return out;
}

}  // namespace

TEST_F(StreamRefill, PrimesFourSecondsThenWritesOneChunkPerSecond) {
  const Bytes data = Ramp(10 * kChunk, 1);
  int h = Chain({{data, 0}});
  ASSERT_EQ(PlayStreamSound(h, 1, 1), 0);
  Bytes ring = RingBytes(h);
  ASSERT_EQ(ring.size(), 6u * kChunk);
  EXPECT_EQ(Slice(ring, 0, 4 * kChunk), Slice(data, 0, 4 * kChunk));
  EXPECT_EQ(Slice(ring, 4 * kChunk, 2 * kChunk), Bytes(2 * kChunk, 0));

  StepTo(h, kChunk / 2);
  EXPECT_EQ(RefillStreamSound(h), -1);  // before the threshold: nothing written
  EXPECT_EQ(RingBytes(h), ring);

  StepTo(h, kChunk * 12 / 10);
  EXPECT_EQ(RefillStreamSound(h), 0);  // ring seconds 4 to 5
  EXPECT_EQ(RefillStreamSound(h), 0);  // and 5 to 6 at once
  EXPECT_EQ(RefillStreamSound(h), -1);
  ring = RingBytes(h);
  EXPECT_EQ(Slice(ring, 4 * kChunk, 2 * kChunk), Slice(data, 4 * kChunk, 2 * kChunk));

  // From then on one chunk each time the cursor enters the next second,
  // round the end of the ring.
  StepTo(h, 2 * kChunk);
  EXPECT_EQ(RefillStreamSound(h), 0);
  EXPECT_EQ(RefillStreamSound(h), -1);
  EXPECT_EQ(Slice(RingBytes(h), 0, kChunk), Slice(data, 6 * kChunk, kChunk));
  EXPECT_EQ(Sound(h)->WritePosition, kChunk);
  EXPECT_EQ(Sound(h)->RefillThreshold, 3 * kChunk);
}

TEST_F(StreamRefill, ChainsRepeatAndLoopWithoutGaps) {
  const Bytes a = Ramp(kChunk * 3 / 10, 7);
  const Bytes b = Ramp(kChunk / 2, 100);
  struct Case {
    const char* name;
    std::vector<std::pair<Bytes, int>> sources;
    int playType;
  } cases[] = {
      {"intro then endless loop", {{a, 0}, {b, -1}}, 1},
      {"two sources looped as a chain", {{a, 0}, {b, 0}}, 3},
      {"repeat counts, then the next source", {{a, 2}, {b, 1}, {a, 0}}, 3},
      // Each refill starts at the end of the loop: no empty play, no end.
      {"a loop that ends on a chunk boundary", {{Ramp(kChunk, 9), -1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int h = Chain(c.sources);
    ASSERT_EQ(PlayStreamSound(h, c.playType, 1), 0);
    // Run on for ten seconds: the ring then holds seconds 5 to 11.
    for (int second = 1; second <= 6; ++second) {
      StepTo(h, (second % kRingChunks) * kChunk + 10);
      EXPECT_EQ(RefillStreamSound(h), 0);
      if (second == 1) {
        EXPECT_EQ(RefillStreamSound(h), 0);
      }
    }
    const Bytes expected = ChainOutput(c.sources, c.playType, 11 * kChunk);
    const Bytes ring = RingBytes(h);
    for (int second = 5; second < 11; ++second) {
      SCOPED_TRACE(second);
      EXPECT_EQ(Slice(ring, (second % kRingChunks) * kChunk, kChunk),
                Slice(expected, second * kChunk, kChunk));
    }
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    DeleteSoundData(h, 0);
  }
}

TEST_F(StreamRefill, EndsWithSilenceAndStopsPastTheEnd) {
  // Half a second played three times; then up to a second of silence, 0x80
  // in 8 bits and 0 in 16. The ring is dirtied by a looping play first so
  // that the silence shows.
  struct Case {
    int bits;
    unsigned char silence;
  } cases[] = {{8, 0x80}, {16, 0x00}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const int chunk = kChunk * c.bits / 8;
    const Bytes data = Ramp(chunk / 2, 1);
    const Bytes file = Wave44k(c.bits, 1, data);
    SetSoundLoadMode(1);
    int h = AddSoundData();
    ASSERT_EQ(AddStreamSoundImage(file.data(), static_cast<int>(file.size()), 2, h, 1), 0);
    ASSERT_EQ(PlayStreamSound(h, 3, 1), 0);
    ASSERT_EQ(PlayStreamSound(h, 1, 1), 0);
    SoundData* s = Sound(h);
    EXPECT_EQ(s->EndFlag, 1);
    EXPECT_EQ(s->EndCursor, 0);
    EXPECT_EQ(s->EndPosition, 3 * chunk / 2);
    const Bytes ring = RingBytes(h);
    EXPECT_EQ(Slice(ring, 0, 3 * chunk / 2), ChainOutput({{data, 2}}, 1, 3 * chunk / 2));
    EXPECT_EQ(Slice(ring, 3 * chunk / 2, chunk), Bytes(chunk, c.silence));
    EXPECT_EQ(Slice(ring, 5 * chunk / 2, chunk / 2), Slice(data, 0, chunk / 2));  // untouched

    // Up to the end it plays on (adding silence once due); past it, it stops.
    StepTo(h, 3 * chunk / 2 - 2);
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(Slice(RingBytes(h), 4 * chunk, chunk), Bytes(chunk, c.silence));
    EXPECT_EQ(IsStreamSoundPlaying(h), 1);
    StepTo(h, 3 * chunk / 2 + 2);
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    EXPECT_EQ(s->EndFlag, 0);
    EXPECT_EQ(RefillStreamSound(h), 0);  // a stopped ring has nothing due
    DeleteSoundData(h, 0);
  }
}

TEST_F(StreamRefill, EndInTheRingsNextLapWaitsForTheCursorToComeRound) {
  // Six and a half seconds: the end is written at ring offset 0.5 s while the
  // cursor is in second 2, so the cursor must come round the ring first.
  const Bytes data = Ramp(kChunk * 13 / 2, 3);
  int h = Chain({{data, 0}});
  ASSERT_EQ(PlayStreamSound(h, 1, 1), 0);
  StepTo(h, kChunk + 10);
  EXPECT_EQ(RefillStreamSound(h), 0);
  EXPECT_EQ(RefillStreamSound(h), 0);
  StepTo(h, 2 * kChunk + 10);
  EXPECT_EQ(RefillStreamSound(h), 0);
  EXPECT_EQ(Sound(h)->EndFlag, 1);
  EXPECT_EQ(Sound(h)->EndPosition, kChunk / 2);
  EXPECT_EQ(Sound(h)->EndCursor, 2 * kChunk + 10);
  EXPECT_EQ(Slice(RingBytes(h), 0, kChunk / 2), Slice(data, 6 * kChunk, kChunk / 2));
  for (uint32_t at : {3u * kChunk, 4u * kChunk, 5u * kChunk, 0u, kChunk / 2u - 4u}) {
    StepTo(h, at + 2);
    RefillStreamSound(h);
    EXPECT_EQ(IsStreamSoundPlaying(h), 1) << at;
  }
  StepTo(h, kChunk / 2 + 4);
  RefillStreamSound(h);
  EXPECT_EQ(IsStreamSoundPlaying(h), 0);
}

TEST_F(StreamRefill, EmptySourceEndsInsteadOfLoopingSilence) {
  int h = Chain({{Bytes(), 0}});
  ASSERT_EQ(PlayStreamSound(h, 1, 1), 0);
  StepTo(h, 100);
  RefillStreamSound(h);
  EXPECT_EQ(IsStreamSoundPlaying(h), 0);
  // Looped, an empty chain gives up rather than hang the refill.
  ASSERT_EQ(PlayStreamSound(h, 3, 1), 0);
  EXPECT_EQ(Sound(h)->EndFlag, 1);
}

TEST_F(StreamRefill, ChainThatCanYieldNothingMoreEndsWhateverItsRepeats) {
  const Bytes intro = Ramp(kChunk / 2, 1);
  struct Case {
    const char* name;
    std::vector<std::pair<Bytes, int>> sources;
    int playType;
    size_t data;  // bytes played before the end
  } cases[] = {
      {"intro, then an empty endless loop", {{intro, 0}, {Bytes(), -1}}, 1, intro.size()},
      {"the same chain looped", {{intro, 0}, {Bytes(), -1}}, 3, intro.size()},
      {"an empty endless loop alone", {{Bytes(), -1}}, 3, 0},
      {"an empty endless loop before data", {{Bytes(), -1}, {intro, 0}}, 3, 0},
      {"empty sources with repeats, looped", {{Bytes(), 2}, {Bytes(), 127}}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int h = Chain(c.sources);
    ASSERT_EQ(PlayStreamSound(h, c.playType, 1), 0);  // returns at all
    EXPECT_EQ(Sound(h)->EndFlag, 1);
    EXPECT_EQ(Sound(h)->EndPosition, static_cast<int>(c.data));
    EXPECT_EQ(Slice(RingBytes(h), 0, c.data), intro.size() == c.data ? intro : Bytes());
    StepTo(h, static_cast<uint32_t>(c.data) + 4);
    EXPECT_EQ(RefillStreamSound(h), 0);
    EXPECT_EQ(IsStreamSoundPlaying(h), 0);
    DeleteSoundData(h, 0);
  }
}

TEST_F(StreamRefill, FailedLockWritesNothingAndIsRetried) {
  const Bytes data = Ramp(8 * kChunk, 1);
  int h = Chain({{data, 0}});
  ASSERT_EQ(PlayStreamSound(h, 1, 1), 0);
  StepTo(h, kChunk + 100);
  plat::test::FailNext(plat::Fault::DsoundLock);
  EXPECT_EQ(RefillStreamSound(h), -1);
  EXPECT_EQ(Sound(h)->WritePosition, 4 * kChunk);
  EXPECT_EQ(RefillStreamSound(h), 0);
  EXPECT_EQ(Slice(RingBytes(h), 4 * kChunk, kChunk), Slice(data, 4 * kChunk, kChunk));
}

TEST_F(StreamRefill, HandlesAndClosedDevice) {
  const Bytes wave = Wave44k(16, 1, Ramp(400, 0));
  int fixed = LoadSoundImage(wave.data(), static_cast<int>(wave.size()));
  EXPECT_EQ(RefillStreamSound(fixed), 0);  // a static sound has nothing to refill
  EXPECT_EQ(RefillStreamSound(0x20000 | 77), -1);
  EXPECT_EQ(RefillAllStreamSounds(), 0);
  TermSoundDevice();
  EXPECT_EQ(RefillAllStreamSounds(), -1);
}

TEST_F(StreamRefill, MessageServicingPlaysTheSoundToItsEnd) {
  // Ten seconds, played and left to the frame loop's message servicing on a
  // virtual clock moving 50 ms per frame.
  int h = Chain({{Ramp(10 * kChunk, 1), 0}});
  const uint32_t start = plat::TimeGetTime();
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
  int frames = 0;
  while (IsSoundDataPlaying(h) == 1 && frames < 400) {
    plat::test::AdvanceClock(50);
    ServiceMessages();
    ++frames;
  }
  const uint32_t played = plat::TimeGetTime() - start;
  EXPECT_GE(played, 10000u);
  EXPECT_LE(played, 10100u);
}

TEST_F(StreamRefill, WaitingPlayReturnsAtTheEnd) {
  int h = Chain({{Ramp(kChunk * 3 / 2, 1), 0}});
  plat::test::SetCounterStep(1000);  // every counter reading moves the clock 1 ms
  const uint32_t start = plat::TimeGetTime();
  EXPECT_EQ(PlaySoundData(h, 0, 1), 0);
  const uint32_t waited = plat::TimeGetTime() - start;
  plat::test::SetCounterStep(0);
  EXPECT_EQ(IsSoundDataPlaying(h), 0);
  EXPECT_GE(waited, 1500u);
  EXPECT_LT(waited, 1600u);
}
