// The sound device, the table of sounds and the beep.
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "sound_fixture.h"
#include "test_support.h"

namespace {

// One second of 44100 Hz 16-bit stereo.
int LoadSecondOfPcm() {
  // The wave is built once and shared by every call. Its data is 176400 bytes.
  static const Bytes wave = MakeWave16(2, 44100, Sine(44100, 2, 44100, 440));
  return LoadSoundImage(wave.data(), static_cast<int>(wave.size()));
}

WAVEFORMATEX PrimaryFormat() {
  WAVEFORMATEX f{};
  plat::GetSoundBufferFormat(SoundDev.PrimaryBuffer, &f);
  return f;
}

}  // namespace

using SoundDevice = SoundTest;

// The fixture has already opened the device, so a second start is refused with -1 and the start is
// logged once.
TEST_F(SoundDevice, OpensOnceReportsAndClosesOnce) {
  EXPECT_NE(GetDirectSoundObject(), nullptr);
  EXPECT_EQ(InitSoundDevice(), -1);
  std::string log = LogText();
  EXPECT_EQ(CountOf(log, "DirectSound の初期化を行います"), 1u);
  EXPECT_EQ(CountOf(log, "モジュール名:"), 1u);
  EXPECT_NE(log.find("最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz \r\n"),
            std::string::npos);
  EXPECT_NE(log.find(" プライマリ １６bit = OK  ８bit = OK \r\n"), std::string::npos);
  EXPECT_NE(log.find("DirectSound の初期化は正常に終了しました"), std::string::npos);
  // Started: the primary, the beep and the silent loop.
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), 3);
  uint32_t status = 0;
  ASSERT_TRUE(plat::GetSoundBufferStatus(SoundDev.SilentBuffer, &status));
  EXPECT_EQ(status, plat::kSoundStatusPlaying | plat::kSoundStatusLooping);

  LoadSecondOfPcm();
  // Closing also deletes the loaded sound. A second close finds nothing open and returns -1.
  EXPECT_EQ(TermSoundDevice(), 0);
  EXPECT_EQ(TermSoundDevice(), -1);
  EXPECT_EQ(GetDirectSoundObject(), nullptr);
  EXPECT_EQ(SoundTable.Count, 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), 0);
  EXPECT_NE(LogText().find("DirectSound の終了処理は正常に終了しました"), std::string::npos);
}

// Before each start the reported capabilities are replaced. The cases show the rate capped at
// 44100 and lowered to a smaller hardware maximum, with channels and bits following the flags.
TEST_F(SoundDevice, PrimaryFormatFollowsTheHardware) {
  struct Case {
    uint32_t flags, maxRate;
    uint16_t channels, bits;
    uint32_t rate;
  } cases[] = {
      {plat::kSoundCapsPrimaryStereo | plat::kSoundCapsPrimary16Bit, 22050, 2, 16, 22050},
      {plat::kSoundCapsPrimaryStereo | plat::kSoundCapsPrimary16Bit, 48000, 2, 16, 44100},
      {plat::kSoundCapsPrimaryMono | plat::kSoundCapsPrimary8Bit, 44100, 1, 8, 44100},
  };
  for (const Case& c : cases) {
    TermSoundDevice();
    plat::test::SetSoundCaps(plat::SoundCaps{c.flags, 100, c.maxRate, 0, 0});
    ASSERT_EQ(InitSoundDevice(), 0);
    WAVEFORMATEX f = PrimaryFormat();
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nSamplesPerSec, c.rate);
    // The block alignment and byte rate derive from the chosen format. For example, 2 channels of
    // 16 bits give 4 bytes per block, which at 44100 Hz is 176400 bytes a second.
    EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(f.nAvgBytesPerSec, f.nBlockAlign * c.rate);
  }
}

TEST_F(SoundDevice, StartFailuresLeaveTheDeviceClosedOrGoOn) {
  struct Case {
    plat::Fault fault;
    const char* line;
    int result;
    bool open;
    // The count is how many consecutive calls fail. The buffers field is the live buffer count
    // expected when the device stays open.
    int count = 1;
    int buffers = 3;
  } cases[] = {
      {plat::Fault::DsoundCreate, "DirectSoundの初期化に失敗しました", -1, false},
      {plat::Fault::DsoundCooperativeLevel, "DirectSoundの協調レベルの設定に失敗しました", -1, false},
      {plat::Fault::DsoundCreatePrimary, "DirectSoundのプライマリサウンドバッファの作成に失敗しました",
       -1, false},
      {plat::Fault::DsoundSetFormat,
       "DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました", 0, true},
      // The beep is the first secondary buffer: without it there is no device.
      {plat::Fault::DsoundCreateBuffer, "ビープ用DirectSoundのプライマリサウンドバッファの作成に失敗しました",
       0, false},
      // The beep stays unfilled, the silent loop is given up.
      {plat::Fault::DsoundLock, "無音バッファのロックに失敗しました\r\n", 0, true, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    TermSoundDevice();
    plat::test::FailNext(c.fault, c.count);
    EXPECT_EQ(InitSoundDevice(), c.result);
    EXPECT_EQ(GetDirectSoundObject() != nullptr, c.open);
    EXPECT_NE(LogText().find(c.line), std::string::npos);
    if (c.open) {
      EXPECT_EQ(plat::test::LiveSoundBufferCount(), c.buffers);
      EXPECT_EQ(PlayBeep(), 0);
    }
    // With no device open, loading, deleting all sounds and closing all refuse with -1.
    if (!c.open) {
      EXPECT_EQ(plat::test::LiveSoundBufferCount(), 0);
      EXPECT_EQ(LoadSecondOfPcm(), -1);
      EXPECT_EQ(DeleteAllSoundData(0), -1);
      EXPECT_EQ(TermSoundDevice(), -1);
    }
  }
}

// Mode 1 is attempted first. When the DirectMusic loader cannot be created, the log order shows
// the fallback message followed by a fresh mode-0 start, and the stored mode is reset to 0.
TEST_F(SoundDevice, OtherModeFallsBackToTheDirectMode) {
  TermSoundDevice();
  SoundDeviceMode = 1;
  EXPECT_EQ(InitSoundDevice(), 0);
  EXPECT_EQ(SoundDeviceMode, 0);
  EXPECT_NE(GetDirectSoundObject(), nullptr);
  const std::string log = LogText();
  const size_t start = log.find("DirectSound8 の初期化を行います\r\n");
  const size_t loader = log.find("DirectMusicLoader8 オブジェクトの作成に失敗しました\r\n");
  const size_t fallback = log.find("前バージョンでの初期化処理に移ります\r\n");
  const size_t direct = log.rfind("DirectSound の初期化を行います\r\n");
  ASSERT_NE(start, std::string::npos);
  EXPECT_LT(start, loader);
  EXPECT_LT(loader, fallback);
  EXPECT_LT(fallback, direct);
  EXPECT_NE(direct, std::string::npos);
}

using SoundHandles = SoundTest;

// Handles are 0x20000 plus the slot index. A deleted slot is reused before any higher slot.
TEST_F(SoundHandles, FirstFreeSlotIsTakenAndReused) {
  EXPECT_EQ(LoadSecondOfPcm(), 0x20000);
  EXPECT_EQ(LoadSecondOfPcm(), 0x20001);
  EXPECT_EQ(LoadSecondOfPcm(), 0x20002);
  EXPECT_EQ(DeleteSoundData(0x20001, 0), 0);
  EXPECT_EQ(SoundTable.Count, 2);
  EXPECT_EQ(LoadSecondOfPcm(), 0x20001);
  EXPECT_EQ(SoundTable.Count, 3);
}

TEST_F(SoundHandles, BadHandlesAreRefusedWithoutALogLine) {
  int handle = LoadSecondOfPcm();
  ASSERT_EQ(handle, 0x20000);
  const std::string before = LogText();
  // 0x20000 | 512 is the first index past the table, since the table holds kMaxSoundCount = 512
  // sounds. The values -1, 0 and 0x10000 lack the 0x20000 tag, and 0x30000 carries a different
  // tag.
  for (int bad : {0x20001, 0x30000, 0x20000 | 512, 0x20000 | 0xFFFF, -1, 0, 0x10000}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(PlaySoundData(bad, 1, 1), -1);
    EXPECT_EQ(StopSoundData(bad), -1);
    EXPECT_EQ(IsSoundDataPlaying(bad), -1);
    EXPECT_EQ(SetSoundDataVolume(5000, bad), -1);
    EXPECT_EQ(SetSoundDataPan(0, bad), -1);
    EXPECT_EQ(SetSoundDataFrequency(-1, bad), -1);
    EXPECT_EQ(SetSoundDataPosition(0, bad), -1);
    EXPECT_EQ(GetSoundDataPosition(bad), -1);
    EXPECT_EQ(SetSoundDataTime(0, bad), -1);
    EXPECT_EQ(GetSoundDataTime(bad), -1);
    EXPECT_EQ(DeleteSoundData(bad, 1), -1);
  }
  // Invalid handles are refused silently, so the log must be unchanged.
  EXPECT_EQ(LogText(), before);
  EXPECT_EQ(SoundTable.Count, 1);
}

TEST_F(SoundHandles, The513thSoundEndsTheProgram) {
  // The log is shared with the death-test child so that the lines it writes before exiting can be
  // read here afterwards.
  ShareLogWithDeathTestChild(true);
  EXPECT_EXIT(
      {
        for (int i = 0; i < kMaxSoundCount; ++i) AddSoundData();
        AddSoundData();
      },
      ::testing::ExitedWithCode(255), "");
  ShareLogWithDeathTestChild(false);
  std::string log = LogText();
  EXPECT_NE(log.find("サウンドの数が許容量を越えました終了します\r\n"), std::string::npos);
  EXPECT_NE(log.find("ソフトをエラー終了します"), std::string::npos);
}

// With nothing loaded, deleting all sounds logs nothing, so the log at that point is the
// reference. Flag 0 deletes without logging.
TEST_F(SoundHandles, DeleteAllLogsEachSoundByName) {
  EXPECT_EQ(DeleteAllSoundData(1), 0);
  const std::string empty = LogText();
  WriteFileBytes("beep.wav", MakeWave16(1, 8000, Sine(800, 1, 8000, 440)));
  ASSERT_EQ(LoadSoundFile("beep.wav"), 0x20000);
  ASSERT_EQ(LoadSecondOfPcm(), 0x20001);
  EXPECT_EQ(DeleteAllSoundData(0), 0);
  EXPECT_EQ(LogText(), empty);
  ASSERT_EQ(LoadSoundFile("beep.wav"), 0x20000);
  ASSERT_EQ(LoadSecondOfPcm(), 0x20001);
  EXPECT_EQ(DeleteAllSoundData(1), 0);
  std::string log = LogText().substr(empty.size());
  EXPECT_EQ(CountOf(log, "サウンドデータ beep.wav の削除\r\n"), 1u);
  // A sound loaded from memory has an empty name, which leaves two spaces in its log line.
  EXPECT_EQ(CountOf(log, "サウンドデータ  の削除\r\n"), 1u);
  EXPECT_EQ(SoundTable.Count, 0);
}

TEST_F(SoundHandles, FailedOrRefusedLoadsLeaveNoSound) {
  const Bytes junk(100, 0x11);
  const Bytes wave = MakeWave16(1, 8000, Sine(800, 1, 8000, 440));
  const int size = static_cast<int>(wave.size());
  EXPECT_EQ(LoadSoundImage(junk.data(), static_cast<int>(junk.size())), -1);
  EXPECT_EQ(LoadSoundFile("missing.wav"), -1);
  // Copy counts 0 and 11 are refused, and 10 is accepted as the number of buffers in the slot.
  EXPECT_EQ(LoadSoundImageCopies(wave.data(), size, 0), -1);
  EXPECT_EQ(LoadSoundImageCopies(wave.data(), size, 11), -1);
  EXPECT_EQ(LoadSoundFileCopies("missing.wav", -3), -1);
  EXPECT_EQ(SoundTable.Count, 0);
  EXPECT_EQ(LoadSoundImageCopies(wave.data(), size, 10), 0x20000);
  EXPECT_EQ(SoundTable.Slots[0]->BufferCount, 10);
}

TEST_F(SoundHandles, RefusedBufferFlagsFallBackToFixedFrequency) {
  // Only the first buffer creation fails, and the retry succeeds. The test name says the retry
  // uses fixed frequency, and here a frequency change still returns 0 but leaves the buffer at
  // 44100.
  plat::test::FailNext(plat::Fault::DsoundCreateBuffer, 1);
  int handle = LoadSecondOfPcm();
  ASSERT_EQ(handle, 0x20000);
  EXPECT_EQ(SetSoundDataFrequency(22050, handle), 0);
  uint32_t frequency = 0;
  plat::GetSoundBufferFrequency(SoundTable.Slots[0]->Buffers[0], &frequency);
  EXPECT_EQ(frequency, 44100u);
}

TEST_F(SoundHandles, BuffersThatCannotBeMadeOrFilledEndTheProgram) {
  struct Case {
    plat::Fault fault;
    int count;
    const char* line;
  } cases[] = {
      {plat::Fault::DsoundCreateBuffer, 2, "DirectSoundBuffer の作成に失敗しました\r\n"},
      {plat::Fault::DsoundLock, 1, "サウンドデータの転送に失敗しました\r\n"},
      {plat::Fault::DsoundUnlock, 1, "サウンドデータの転送に失敗しました\r\n"},
  };
  ShareLogWithDeathTestChild(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    EXPECT_EXIT(
        {
          plat::test::FailNext(c.fault, c.count);
          LoadSecondOfPcm();
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_NE(LogText().find(c.line), std::string::npos);
  }
  ShareLogWithDeathTestChild(false);
}

using Beep = SoundTest;

TEST_F(Beep, IsASineOfFiveSamplesAt8000Hertz) {
  ASSERT_EQ(PlayBeep(), 0);
  // The mixer output is interleaved stereo. Both channels must carry the same value, and the
  // values repeat every five frames.
  std::vector<int16_t> out = plat::test::StepMixer(12);
  const int16_t period[5] = {0, 29767, 24872, -8986, -32380};
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(out[i * 2], period[i % 5]) << i;
    EXPECT_EQ(out[i * 2 + 1], period[i % 5]) << i;
  }
}

TEST_F(Beep, PlaysOnceAtATimeAndRestartsFromTheStart) {
  EXPECT_EQ(StopBeep(), 0);
  ASSERT_EQ(PlayBeep(), 0);
  plat::test::StepMixer(3);
  EXPECT_EQ(PlayBeep(), -1);
  uint32_t cursor = 0;
  plat::GetSoundBufferPosition(SoundDev.BeepBuffer, &cursor, nullptr);
  // Three frames at 2 bytes each put the play cursor at byte 6. The refused PlayBeep leaves the
  // cursor where it was.
  EXPECT_EQ(cursor, 6u);
  EXPECT_EQ(StopBeep(), 0);
  EXPECT_EQ(PlayBeep(), 0);
  // Index 2 is the left channel of the second frame, which holds the second value of the period.
  // This shows the beep restarted from its first sample.
  EXPECT_EQ(plat::test::StepMixer(2)[2], 29767);
  TermSoundDevice();
  EXPECT_EQ(PlayBeep(), -1);
  EXPECT_EQ(StopBeep(), -1);
}
