// Static sounds: which copy plays, restarts, looping, setters, position and time.
#include <iterator>
#include <string>
#include <vector>

#include "core/system_data.h"
#include "platform/clock.h"
#include "platform/testing.h"
#include "test_support.h"
#include "sound_fixture.h"

namespace {

// Cursor and Playing read the copies of table slot 0 directly, so they assume the loaded sound
// sits in that slot.
class StaticSound : public SoundTest {
 protected:
  // One second of 44100 Hz 16-bit stereo in `copies` copies.
  int Load(int copies) {
    // 44100 stereo 16-bit frames make 176400 bytes per copy. wave_ keeps the image alive for the
    // whole test.
    wave_ = MakeWave16(2, 44100, Sine(44100, 2, 44100, 440));
    return LoadSoundImageCopies(wave_.data(), static_cast<int>(wave_.size()), copies);
  }
  static uint32_t Cursor(int copy) {
    uint32_t cursor = 0;
    plat::GetSoundBufferPosition(SoundTable.Slots[0]->Buffers[copy], &cursor, nullptr);
    return cursor;
  }
  static bool Playing(int copy) {
    uint32_t status = 0;
    plat::GetSoundBufferStatus(SoundTable.Slots[0]->Buffers[copy], &status);
    return (status & plat::kSoundStatusPlaying) != 0;
  }
  Bytes wave_;
};

}  // namespace

TEST_F(StaticSound, PlaysTheFirstIdleCopyElseTheOneFurthestAlong) {
  int h = Load(3);
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);  // copy 0
  plat::test::StepMixer(100);
  ASSERT_EQ(SetSoundDataPosition(4000, h), 0);  // copy 1, the next idle one
  ASSERT_EQ(PlaySoundData(h, 1, 0), 0);
  plat::test::StepMixer(10);
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);  // copy 2
  EXPECT_TRUE(Playing(0) && Playing(1) && Playing(2));
  // Copy 0 has run 100 + 10 frames. Copy 1 started at 4000 bytes, which is 1000 frames, and then
  // ran 10; each frame is 4 bytes.
  EXPECT_EQ(Cursor(0), 110u * 4);
  EXPECT_EQ(Cursor(1), 1010u * 4);
  // The fourth play restarts copy 1, furthest into the sound.
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
  // Copy 1, at 1010 frames, is further along than copy 0 at 110, so it is the one restarted. Copy
  // 2 only started at the last play, so it still reads 0.
  EXPECT_EQ(Cursor(0), 110u * 4);
  EXPECT_EQ(Cursor(1), 0u);
  EXPECT_EQ(Cursor(2), 0u);

  // With equal cursors copy 0 wins.
  ASSERT_EQ(StopSoundData(h), 0);
  // After the stop all three copies are idle, so the three plays take copies 0, 1 and 2. Ten
  // frames later each copy sits at 40 bytes, and the tie goes to the lowest index.
  for (int i = 0; i < 3; ++i) PlaySoundData(h, 1, 1);
  plat::test::StepMixer(10);
  ASSERT_EQ(PlaySoundData(h, 1, 1), 0);
  EXPECT_EQ(Cursor(0), 0u);
  EXPECT_EQ(Cursor(1), 40u);
  EXPECT_EQ(Cursor(2), 40u);
}

// 250 frames at 4 bytes each give position 1000. Stopping keeps that position, a play with restart
// 0 resumes from it, and restart 1 rewinds to 0.
TEST_F(StaticSound, RestartChoosesBetweenTheStartAndTheKeptPosition) {
  int h = Load(1);
  PlaySoundData(h, 1, 1);
  plat::test::StepMixer(250);
  ASSERT_EQ(StopSoundData(h), 0);
  EXPECT_EQ(IsSoundDataPlaying(h), 0);
  EXPECT_EQ(GetSoundDataPosition(h), 1000);
  PlaySoundData(h, 1, 0);
  EXPECT_EQ(GetSoundDataPosition(h), 1000);
  PlaySoundData(h, 1, 1);
  EXPECT_EQ(GetSoundDataPosition(h), 0);
}

// After 44100 + 500 frames a looping copy has wrapped and sits 500 frames, or 2000 bytes, into the
// sound. Types 1 and 2 have stopped at the end.
TEST_F(StaticSound, LoopingPlaysOnUntilStoppedOtherTypesOnce) {
  struct Case {
    int type;
    bool playingAfterTheEnd;
  } cases[] = {{3, true}, {1, false}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    int h = Load(1);
    ASSERT_EQ(PlaySoundData(h, c.type, 1), 0);
    EXPECT_EQ(IsSoundDataPlaying(h), 1);
    plat::test::StepMixer(44100 + 500);
    EXPECT_EQ(IsSoundDataPlaying(h), c.playingAfterTheEnd ? 1 : 0);
    if (c.playingAfterTheEnd) {
      EXPECT_EQ(GetSoundDataPosition(h), 500 * 4);
    }
    EXPECT_EQ(StopSoundData(h), 0);
    EXPECT_EQ(IsSoundDataPlaying(h), 0);
    DeleteSoundData(h, 0);
  }
}

// Play type 0 waits for the sound to end. With QuitFlag set the wait returns at once and leaves
// the sound playing. Clearing the flag afterwards keeps TearDown and later tests from seeing a
// quit.
TEST_F(StaticSound, WaitingPlayReturnsWhenTheProgramEnds) {
  int h = Load(1);
  WinData.QuitFlag = 1;  // message servicing now reports the end
  EXPECT_EQ(PlaySoundData(h, 0, 1), 0);
  EXPECT_EQ(IsSoundDataPlaying(h), 1);
  WinData.QuitFlag = 0;
}

// Only the wait's own counter reads move time here. The sound must run its full second before the
// call returns, and the 1100 ms bound limits how far past the end the wait polls.
TEST_F(StaticSound, WaitingPlayEndsWithTheSoundHeadless) {
  int h = Load(1);  // one second
  // Every counter reading moves the clock 1 ms, so the wait's own queries let time pass.
  plat::test::SetCounterStep(1000);
  const uint32_t start = plat::TimeGetTime();
  EXPECT_EQ(PlaySoundData(h, 0, 1), 0);
  const uint32_t waited = plat::TimeGetTime() - start;
  plat::test::SetCounterStep(0);
  EXPECT_EQ(IsSoundDataPlaying(h), 0);
  EXPECT_GE(waited, 1000u);
  EXPECT_LT(waited, 1100u);
}

TEST_F(StaticSound, UnplayableDataIsRefusedBeforeAnyBuffer) {
  // A block align of 4 disagrees with the 2 bytes a mono 16-bit frame takes.
  WAVEFORMATEX wideAlign = PcmFormat(1, 8000, 16);
  wideAlign.nBlockAlign = 4;
  wideAlign.nAvgBytesPerSec = 32000;
  struct Case {
    const char* name;
    Bytes file;
  } cases[] = {
      {"empty data chunk", MakeWave(PcmFormat(1, 8000, 16), Bytes{})},
      {"shorter than a buffer", MakeWave(PcmFormat(1, 8000, 16), Bytes(2, 0))},
      {"24-bit", MakeWave(PcmFormat(1, 8000, 24), Bytes(300, 0))},
      {"three channels", MakeWave(PcmFormat(3, 8000, 16), Bytes(600, 0))},
      {"rate too high", MakeWave(PcmFormat(1, 400000, 16), Bytes(600, 0))},
      {"block align", MakeWave(wideAlign, Bytes(600, 0))},
      {"three-channel Ogg", OggEncode(Sine(4410, 3, 44100, 440), 3, 44100)},
  };
  // Taken before the loads, these counts let the checks below show that no refused load created or
  // kept a buffer.
  const int buffersTried = plat::test::CallCount(plat::Fault::DsoundCreateBuffer);
  const int liveBuffers = plat::test::LiveSoundBufferCount();
  for (const Case& c : cases) {
    EXPECT_EQ(LoadSoundImage(c.file.data(), static_cast<int>(c.file.size())), -1) << c.name;
  }
  // The same 24-bit data is also tried through the file and raw PCM loaders, which is why the log
  // count below is the case count plus 2.
  WriteFileBytes("deep.wav", cases[2].file);
  EXPECT_EQ(LoadSoundFile("deep.wav"), -1);
  const Bytes samples(300, 0);
  WAVEFORMATEX deep = PcmFormat(1, 8000, 24);
  EXPECT_EQ(LoadSoundRawPcm(samples.data(), 300, &deep, sizeof deep), -1);

  EXPECT_EQ(plat::test::CallCount(plat::Fault::DsoundCreateBuffer), buffersTried);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), liveBuffers);
  EXPECT_EQ(SoundTable.Count, 0);
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "再生できない形式のサウンドデータです"), std::size(cases) + 2);
  // The message line carries the format tag, channels, bits, rate and data size of the refused
  // data.
  EXPECT_NE(log.find("再生できない形式のサウンドデータです 形式:1 チャンネル数:1 ビット数:24 "
                     "サンプリングレート:8000 サイズ:300 in LoadSoundFileBase\r\n"),
            std::string::npos);
  // Since the refusals stored nothing, the next load gets slot 0 in the low 16 bits of its handle.
  EXPECT_EQ(Load(1), 0x20000);
}

// Volume clamps the input to 0..10000 and stores it minus 10000: 12000 gives 0, -5 gives -10000
// and 7000 gives -3000. Pan clamps to plus or minus 10000. A frequency of -1 returns to the source
// rate, 44100. Every value is checked on both copies.
TEST_F(StaticSound, SettersClampAndReachEveryCopy) {
  int h = Load(2);
  struct Case {
    int (*set)(int, int);
    int value;
    int32_t expected;
  } cases[] = {
      {SetSoundDataVolume, 12000, 0},      {SetSoundDataVolume, -5, -10000},
      {SetSoundDataVolume, 7000, -3000},   {SetSoundDataPan, -20000, -10000},
      {SetSoundDataPan, 20000, 10000},     {SetSoundDataPan, 1234, 1234},
      {SetSoundDataFrequency, 22050, 22050}, {SetSoundDataFrequency, -1, 44100},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.set(c.value, h), 0);
    for (int copy = 0; copy < 2; ++copy) {
      plat::SoundBuffer* b = SoundTable.Slots[0]->Buffers[copy];
      int32_t volume = 0, pan = 0;
      uint32_t frequency = 0;
      plat::GetSoundBufferVolume(b, &volume);
      plat::GetSoundBufferPan(b, &pan);
      plat::GetSoundBufferFrequency(b, &frequency);
      // The setter pointer selects which read-back value to compare.
      int32_t got = c.set == SetSoundDataVolume ? volume
                    : c.set == SetSoundDataPan  ? pan
                                                : static_cast<int32_t>(frequency);
      EXPECT_EQ(got, c.expected) << c.value << " copy " << copy;
    }
  }
}

TEST_F(StaticSound, PositionAndTimeInBytesAndMilliseconds) {
  int h = Load(2);
  ASSERT_EQ(SetSoundDataTime(500, h), 0);
  // 500 ms at 44100 Hz is 22050 frames, and at 4 bytes per frame that is 88200 bytes.
  EXPECT_EQ(GetSoundDataPosition(h), 88200);
  EXPECT_EQ(GetSoundDataTime(h), 500);
  ASSERT_EQ(SetSoundDataTime(1, h), 0);  // 44.1 frames: whole frames only
  // 44.1 frames truncate to 44, which is 176 bytes.
  EXPECT_EQ(GetSoundDataPosition(h), 44 * 4);

  // The position goes to the copy the next play takes: copy 1 while 0 plays.
  SetSoundDataPosition(0, h);
  // Copy 0 takes this play, so the position set next goes to copy 1. Copy 1 then plays on from
  // 4000 bytes without restarting.
  PlaySoundData(h, 1, 1);
  ASSERT_EQ(SetSoundDataPosition(4000, h), 0);
  PlaySoundData(h, 1, 0);
  uint32_t cursor = 0;
  plat::GetSoundBufferPosition(SoundTable.Slots[0]->Buffers[1], &cursor, nullptr);
  EXPECT_EQ(cursor, 4000u);
  // Every copy plays: nothing to set.
  EXPECT_EQ(SetSoundDataPosition(8, h), -1);
  EXPECT_EQ(SetSoundDataTime(8, h), -1);
  plat::GetSoundBufferPosition(SoundTable.Slots[0]->Buffers[1], &cursor, nullptr);
  // The refused sets leave copy 1's cursor where it was.
  EXPECT_EQ(cursor, 4000u);
}

// Out-of-range modes are refused without changing SoundLoadMode.
TEST_F(StaticSound, LoadModeOutsideTheRangeIsRefused) {
  EXPECT_EQ(SetSoundLoadMode(3), -1);
  EXPECT_EQ(SetSoundLoadMode(-1), -1);
  EXPECT_EQ(SoundLoadMode, 0);
  EXPECT_EQ(SetSoundLoadMode(0), 0);
}

TEST_F(StaticSound, RawPcmPlaysResampledAndBadFormatsAreRefused) {
  const std::vector<int16_t> samples = Sine(1000, 1, 8000, 300);
  WAVEFORMATEX format = PcmFormat(1, 8000, 16);
  int raw = LoadSoundRawPcm(samples.data(), 2000, &format, sizeof format);
  ASSERT_EQ(raw, 0x20000);
  // 1000 frames at 8000 Hz last 5512.5 frames of the 44100 Hz output.
  PlaySoundData(raw, 1, 1);
  // At 5500 frames the sound is still playing; by 5520 it has ended. The first output sample
  // matches the first input sample, and an RMS within 200 shows that resampling kept the loudness.
  std::vector<int16_t> out = plat::test::StepMixer(5500);
  EXPECT_EQ(out[0], samples[0]);
  EXPECT_NEAR(Rms(out.data(), out.size()), Rms(samples.data(), samples.size()), 200);
  EXPECT_EQ(IsSoundDataPlaying(raw), 1);
  plat::test::StepMixer(20);
  EXPECT_EQ(IsSoundDataPlaying(raw), 0);
  WAVEFORMATEX zeroRate = format;
  zeroRate.nSamplesPerSec = 0;
  // A zero rate is refused and adds no slot, so Count stays at 1 from the earlier load.
  EXPECT_EQ(LoadSoundRawPcm(samples.data(), 2000, &zeroRate, sizeof zeroRate), -1);
  EXPECT_EQ(SoundTable.Count, 1);
}
