// The software mixer: cursors, one-shot ends, loops, locks, volume, pan and rate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dsound.h"
#include "platform/testing.h"

namespace {

// A buffer made without kSoundBufferCtrlFrequency refuses SetSoundBufferFrequency (see the `fixed`
// buffer below), so the helper's default asks for every control.
constexpr uint32_t kAllControls = plat::kSoundBufferCtrlVolume | plat::kSoundBufferCtrlPan |
                                  plat::kSoundBufferCtrlFrequency;

// The fields follow WAVEFORMATEX order: tag, channels, rate, bytes per second, block align, bits,
// extra size. The tag 1 marks the buffers as PCM; RefusesUnplayableBuffersAndASecondDevice changes
// only this field to get a refusal.
WAVEFORMATEX Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  // Block align is the bytes per frame: 2 channels × 16 bits / 8 = 4, so 44100 Hz gives 176400
  // bytes per second.
  uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return WAVEFORMATEX{1, channels, rate, align * rate, align, bits, 0};
}

class SoundMixer : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ClearFailures();
    // A frozen clock: the cursors move only when a test steps the mixer or the clock.
    plat::test::UseVirtualClock(true, 1000);
    device_ = plat::CreateSoundDevice();
    ASSERT_NE(device_, nullptr);
  }
  // Every buffer is released before the device, and the live count must then be 0, so a buffer the
  // mixer still holds fails the test.
  void TearDown() override {
    for (plat::SoundBuffer* b : buffers_) plat::ReleaseSoundBuffer(b);
    plat::ReleaseSoundDevice(device_);
    plat::test::UseVirtualClock(false);
    EXPECT_EQ(plat::test::LiveSoundBufferCount(), 0);
  }

  // A buffer holding `samples` (16-bit), written through a lock.
  plat::SoundBuffer* Make16(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples,
                            uint32_t flags = kAllControls) {
    WAVEFORMATEX f = Pcm(channels, rate, 16);
    // Sizes here and in every cursor below are in bytes, two per 16-bit sample.
    auto bytes = static_cast<uint32_t>(samples.size() * 2);
    plat::SoundBuffer* b = plat::CreateSoundBuffer(device_, flags, bytes, &f);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return nullptr;
    buffers_.push_back(b);
    void* r1;
    void* r2;
    uint32_t n1, n2;
    // The lock covers the whole buffer from offset 0, so only the first region is filled.
    EXPECT_TRUE(plat::LockSoundBuffer(b, 0, bytes, &r1, &n1, &r2, &n2));
    std::memcpy(r1, samples.data(), n1);
    EXPECT_TRUE(plat::UnlockSoundBuffer(b, r1, n1, r2, n2));
    return b;
  }

  // Status starts at 0, so a stopped buffer compares equal to 0u.
  static uint32_t Status(plat::SoundBuffer* b) {
    uint32_t status = 0;
    plat::GetSoundBufferStatus(b, &status);
    return status;
  }
  // Only the play cursor is read. It is in bytes, so sample n shows as 2n.
  static uint32_t Cursor(plat::SoundBuffer* b) {
    uint32_t play = 0;
    plat::GetSoundBufferPosition(b, &play, nullptr);
    return play;
  }

  plat::SoundDevice* device_ = nullptr;
  std::vector<plat::SoundBuffer*> buffers_;
};

// Samples 100, 200, … are distinct and nonzero, so a misplaced frame or a silent gap shows in the
// output.
std::vector<int16_t> Ramp(int count) {
  std::vector<int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<int16_t>(100 * (i + 1)));
  return out;
}

}  // namespace

TEST_F(SoundMixer, OneShotBufferStopsByItselfAtItsEnd) {
  std::vector<int16_t> data = Ramp(100);
  plat::SoundBuffer* b = Make16(1, plat::kMixRate, data);
  ASSERT_TRUE(plat::PlaySoundBuffer(b, false));
  EXPECT_EQ(Status(b), plat::kSoundStatusPlaying);
  // StepMixer(n) returns n stereo frames as 2n interleaved values, and a mono buffer fills both
  // channels.
  std::vector<int16_t> out = plat::test::StepMixer(60);
  // 60 mono frames × 2 bytes = 120.
  EXPECT_EQ(Cursor(b), 120u);
  out = plat::test::StepMixer(60);
  for (int i = 0; i < 60; ++i) {
    // Only samples 60–99 remain, so frames 40–59 of this step are silent.
    int16_t expected = i < 40 ? data[60 + i] : 0;
    EXPECT_EQ(out[i * 2], expected) << i;
    EXPECT_EQ(out[i * 2 + 1], expected) << i;
  }
  EXPECT_EQ(Status(b), 0u);
  // At its end a one-shot buffer stops by itself and its cursor returns to 0.
  EXPECT_EQ(Cursor(b), 0u);
}

TEST_F(SoundMixer, LoopingBufferWrapsAndStopKeepsThePosition) {
  std::vector<int16_t> data = Ramp(100);
  plat::SoundBuffer* b = Make16(1, plat::kMixRate, data);
  ASSERT_TRUE(plat::PlaySoundBuffer(b, true));
  std::vector<int16_t> out = plat::test::StepMixer(250);
  // 250 frames over 100 samples wrap twice and end at sample 50, so the cursor below is 100 bytes.
  for (int i = 0; i < 250; ++i) EXPECT_EQ(out[i * 2], data[i % 100]) << i;
  EXPECT_EQ(Status(b), plat::kSoundStatusPlaying | plat::kSoundStatusLooping);
  EXPECT_EQ(Cursor(b), 100u);
  uint32_t play = 0, write = 0;
  plat::GetSoundBufferPosition(b, &play, &write);
  EXPECT_NE(write, play);  // the write cursor runs ahead while playing

  ASSERT_TRUE(plat::StopSoundBuffer(b));
  plat::test::StepMixer(30);
  EXPECT_EQ(Cursor(b), 100u);
  // The position is in bytes, so 20 is sample 10. 200 is the buffer's byte length and is refused.
  EXPECT_TRUE(plat::SetSoundBufferPosition(b, 20));
  EXPECT_FALSE(plat::SetSoundBufferPosition(b, 200));
  plat::PlaySoundBuffer(b, false);
  EXPECT_EQ(plat::test::StepMixer(1)[0], data[10]);
}

TEST_F(SoundMixer, HeadlessCursorsFollowTheClock) {
  // One second at the mix rate, played once; 0.1 s at half the rate, looping.
  plat::SoundBuffer* once = Make16(1, plat::kMixRate, std::vector<int16_t>(44100, 1));
  plat::SoundBuffer* loop = Make16(1, plat::kMixRate / 2, std::vector<int16_t>(2205, 1));
  plat::SoundBuffer* idle = Make16(1, plat::kMixRate, std::vector<int16_t>(100, 1));
  ASSERT_TRUE(plat::PlaySoundBuffer(once, false));
  ASSERT_TRUE(plat::PlaySoundBuffer(loop, true));
  plat::test::AdvanceClock(250);
  // 250 ms of a 44100-frame buffer at the mix rate is 11025 frames, or 22050 bytes.
  EXPECT_EQ(Cursor(once), 11025u * 2);
  // At half the rate 250 ms is 5512.5 frames. The whole 5512 frames mod 2205 give 1102, so the
  // cursor is 2204 bytes.
  EXPECT_EQ(Cursor(loop), (5512u % 2205) * 2);  // 5512.5 frames in, wrapped twice
  EXPECT_EQ(Cursor(idle), 0u);

  // Stopped, it keeps its place while time passes; played on, it runs out and stops.
  ASSERT_TRUE(plat::StopSoundBuffer(once));
  plat::test::AdvanceClock(5000);
  EXPECT_EQ(Cursor(once), 11025u * 2);
  ASSERT_TRUE(plat::PlaySoundBuffer(once, false));
  // 33075 frames remain, which is 750 ms, so the buffer still plays at 749 ms and has stopped by
  // 751 ms.
  plat::test::AdvanceClock(749);
  EXPECT_EQ(Status(once), plat::kSoundStatusPlaying);
  plat::test::AdvanceClock(2);
  EXPECT_EQ(Status(once), 0u);
  EXPECT_EQ(Cursor(once), 0u);
  EXPECT_EQ(Status(loop), plat::kSoundStatusPlaying | plat::kSoundStatusLooping);

  // Hours pass in a few steps, not one per sample.
  plat::test::AdvanceClock(10 * 3600 * 1000);
  // After 36,000,000 ms the looping cursor still lies within the buffer's 4410 bytes.
  EXPECT_LT(Cursor(loop), 2205u * 2);
}

// The gains match 10^(value/2000): volume −600 gives 10^−0.3 on both sides. Pan also cuts the far
// channel, so pan −2000 scales the right channel by 0.1 and pan 10000 silences the left.
TEST_F(SoundMixer, VolumeAndPanScaleEachChannel) {
  struct Case {
    int32_t volume, pan;
    double left, right;
  } cases[] = {
      {0, 0, 1, 1},
      {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
      {0, 10000, 0, 1},
      {0, -2000, 1, 0.1},
      {-2000, 2000, 0.01, 0.1},
      {-10000, 0, 0, 0},
  };
  plat::SoundBuffer* b = Make16(1, plat::kMixRate, std::vector<int16_t>(64, 10000));
  for (const Case& c : cases) {
    ASSERT_TRUE(plat::SetSoundBufferVolume(b, c.volume));
    ASSERT_TRUE(plat::SetSoundBufferPan(b, c.pan));
    // Every sample is 10000, so where the cursor stands between cases does not change the output.
    plat::PlaySoundBuffer(b, true);
    std::vector<int16_t> out = plat::test::StepMixer(4);
    // The expected value is rounded with lrint, so the mixer may be off by at most the rounding.
    EXPECT_EQ(out[0], std::lrint(10000 * c.left)) << c.volume << "/" << c.pan;
    EXPECT_EQ(out[1], std::lrint(10000 * c.right)) << c.volume << "/" << c.pan;
  }
  // Volume is accepted only in −10000…0, and pan only up to 10000.
  EXPECT_FALSE(plat::SetSoundBufferVolume(b, 1));
  EXPECT_FALSE(plat::SetSoundBufferVolume(b, -10001));
  EXPECT_FALSE(plat::SetSoundBufferPan(b, 10001));
}

TEST_F(SoundMixer, BuffersAreSummedAndClamped) {
  Make16(1, plat::kMixRate, std::vector<int16_t>(8, 30000));
  Make16(2, plat::kMixRate, std::vector<int16_t>{-1000, 5000, -1000, 5000});
  for (plat::SoundBuffer* b : buffers_) plat::PlaySoundBuffer(b, true);
  std::vector<int16_t> out = plat::test::StepMixer(2);
  // Left: 30000 + (−1000) = 29000. Right: 30000 + 5000 = 35000, which is clamped to 32767.
  EXPECT_EQ(out[0], 29000);
  EXPECT_EQ(out[1], 32767);
}

TEST_F(SoundMixer, EightBitAndOtherRatesAreConverted) {
  WAVEFORMATEX f = Pcm(2, plat::kMixRate, 8);
  plat::SoundBuffer* b = plat::CreateSoundBuffer(device_, kAllControls, 8, &f);
  ASSERT_NE(b, nullptr);
  buffers_.push_back(b);
  void* r1;
  uint32_t n1;
  // The lock asks for length 0, and all 8 bytes are then written into r1.
  ASSERT_TRUE(plat::LockSoundBuffer(b, 0, 0, &r1, &n1, nullptr, nullptr));
  const unsigned char bytes[8] = {0xC0, 0x40, 0x80, 0x00, 0xFF, 0x80, 0x80, 0x80};
  std::memcpy(r1, bytes, 8);
  ASSERT_TRUE(plat::UnlockSoundBuffer(b, r1, n1, nullptr, 0));
  plat::PlaySoundBuffer(b, false);
  std::vector<int16_t> out = plat::test::StepMixer(3);
  // 8-bit samples map as (byte − 0x80) × 256, so 0xC0 → 16384, 0x00 → −32768 and 0xFF → 32512.
  // Three of the four stereo frames are mixed.
  EXPECT_EQ(out, (std::vector<int16_t>{16384, -16384, 0, -32768, 32512, 0}));

  // Twice the rate: every other frame; the control flag is needed to change it.
  std::vector<int16_t> data = Ramp(40);
  plat::SoundBuffer* fast = Make16(1, plat::kMixRate, data);
  ASSERT_TRUE(plat::SetSoundBufferFrequency(fast, plat::kMixRate * 2));
  plat::SoundBuffer* fixed = Make16(1, plat::kMixRate, data, plat::kSoundBufferCtrlVolume);
  EXPECT_FALSE(plat::SetSoundBufferFrequency(fixed, 22050));
  uint32_t frequency = 0;
  // Frequency 0 returns the buffer to its format's rate, which GetSoundBufferFrequency then
  // reports.
  ASSERT_TRUE(plat::SetSoundBufferFrequency(fast, 0));
  plat::GetSoundBufferFrequency(fast, &frequency);
  EXPECT_EQ(frequency, static_cast<uint32_t>(plat::kMixRate));
  ASSERT_TRUE(plat::SetSoundBufferFrequency(fast, plat::kMixRate * 2));
  plat::PlaySoundBuffer(fast, false);
  out = plat::test::StepMixer(25);
  // At double rate the 40 samples yield 20 frames, data[0], data[2] … data[38], and silence after
  // them.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(out[i * 2], i < 20 ? data[i * 2] : 0) << i;
}

TEST_F(SoundMixer, LockReturnsTwoRegionsAtTheWrap) {
  plat::SoundBuffer* b = Make16(1, plat::kMixRate, std::vector<int16_t>(100, 0));
  void* r1;
  void* r2;
  uint32_t n1, n2;
  // A 200-byte buffer locked at byte 150 for 100 bytes splits at the end: bytes 150–199 in r1 and
  // bytes 0–49 in r2.
  ASSERT_TRUE(plat::LockSoundBuffer(b, 150, 100, &r1, &n1, &r2, &n2));
  EXPECT_EQ(n1, 50u);
  EXPECT_EQ(n2, 50u);
  std::vector<int16_t> fill(50, 7);
  // Each region gets 50 bytes, or 25 samples of 7, so samples 75–99 and 0–24 play 7.
  std::memcpy(r1, fill.data(), 50);
  std::memcpy(r2, fill.data(), 50);
  // One lock at a time.
  void* other;
  uint32_t otherBytes;
  // While the first lock is held, a second lock is refused.
  EXPECT_FALSE(plat::LockSoundBuffer(b, 0, 4, &other, &otherBytes, nullptr, nullptr));
  ASSERT_TRUE(plat::UnlockSoundBuffer(b, r1, n1, r2, n2));
  plat::PlaySoundBuffer(b, false);
  std::vector<int16_t> out = plat::test::StepMixer(100);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(out[i * 2], (i < 25 || i >= 75) ? 7 : 0) << i;

  // An offset equal to the 200-byte length is refused, as is a length over 200.
  EXPECT_FALSE(plat::LockSoundBuffer(b, 200, 4, &r1, &n1, &r2, &n2));
  EXPECT_FALSE(plat::LockSoundBuffer(b, 0, 201, &r1, &n1, &r2, &n2));
  plat::test::FailNext(plat::Fault::DsoundLock);
  EXPECT_FALSE(plat::LockSoundBuffer(b, 0, 4, &r1, &n1, &r2, &n2));
}

TEST_F(SoundMixer, RefusesUnplayableBuffersAndASecondDevice) {
  // The fixture's device already exists, so a second CreateSoundDevice returns nullptr.
  EXPECT_EQ(plat::CreateSoundDevice(), nullptr);
  struct Case {
    WAVEFORMATEX format;
    uint32_t bytes;
  } cases[] = {
      {Pcm(1, 44100, 24), 300},  {Pcm(3, 44100, 16), 300}, {Pcm(1, 0, 16), 300},
      {Pcm(1, 44100, 16), 2},    {Pcm(1, 44100, 16), plat::kSoundBufferMaxBytes + 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::CreateSoundBuffer(device_, 0, c.bytes, &c.format), nullptr);
  }
  WAVEFORMATEX mp3 = Pcm(1, 44100, 16);
  // Only the format tag differs from an accepted format here.
  mp3.wFormatTag = 0x55;
  EXPECT_EQ(plat::CreateSoundBuffer(device_, 0, 300, &mp3), nullptr);
  // No refused creation may leave a buffer counted as live.
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), 0);
}

// Where the sound system has no device (here: ALSA with a configuration it
// cannot read), the sound device still comes up, on the mixer alone, and the
// sound system's complaints do not reach the terminal.
TEST(SoundOutput, NoDeviceLeavesTheTerminalQuiet) {
  const char* savedDriver = std::getenv("SDL_AUDIODRIVER");
  // A later setenv may invalidate the pointer getenv returned, so the old value is copied first.
  const std::string driver = savedDriver != nullptr ? savedDriver : "";
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  // Forcing ALSA with a configuration file that does not exist makes SDL's device opening fail.
  setenv("ALSA_CONFIG_PATH", "/no/such/alsa.conf", 1);
  ::testing::internal::CaptureStderr();
  plat::SoundDevice* device = plat::CreateSoundDevice();
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(device, nullptr);
  plat::ReleaseSoundDevice(device);
  // The environment is restored before the final check, so a failure there cannot leave it altered
  // for later tests.
  unsetenv("ALSA_CONFIG_PATH");
  if (savedDriver != nullptr) {
    setenv("SDL_AUDIODRIVER", driver.c_str(), 1);
  } else {
    unsetenv("SDL_AUDIODRIVER");
  }
  EXPECT_EQ(said, "");
}
