// Music files: playing into the mixer, looping or closing on the end event,
// volume, seeking, refusals, and the MIDI player's fallback to them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "sound_fixture.h"
#include "test_support.h"

namespace {

// Widening each sample to int before std::abs lets -32768 count as 32768 without overflowing
// int16_t. An empty vector yields 0, which the tests read as silence.
int Loudest(const std::vector<int16_t>& samples) {
  int loudest = 0;
  for (int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  return loudest;
}

// ServiceMessages relies on this procedure to reach the music file's end handling and the MIDI
// notification. Message 0x522 goes to HandleMusicFileEvent, the MCI notify message goes to
// OnMidiNotify, and everything else goes to the default procedure.
intptr_t TestMainProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == 0x522) return HandleMusicFileEvent();
  if (message == plat::kMsgMciNotify) return OnMidiNotify();
  return plat::DefWindowProc(window, message, wParam, lParam);
}

class MusicFile : public SoundTest {
 protected:
  // The main window exists before song.wav is written, so the music code has a window to post its
  // end event to. The song is 22050 zero samples followed by 22050 tone samples at 44100 Hz mono,
  // so the tone starts at 0.5 s and the file ends at 1 s.
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_TRUE(plat::RegisterWindowClass("MusicMain", TestMainProc, 0, false));
    WinData.MainWindow = plat::CreateWindow("MusicMain", "main", 0, 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(WinData.MainWindow, nullptr);
    // Half a second of silence, then half a second of tone.
    std::vector<int16_t> samples(44100 / 2, 0);
    const std::vector<int16_t> tone = Sine(44100 / 2, 1, 44100, 440);
    samples.insert(samples.end(), tone.begin(), tone.end());
    WriteFileBytes("song.wav", MakeWave16(1, 44100, samples));
    // The baseline is taken after the fixture has started the device, so later comparisons count
    // only buffers that music files add.
    baseline_ = plat::test::LiveSoundBufferCount();
  }
  // Both players are stopped before the buffer count is checked, so a test may leave music playing
  // but must still release every buffer it made.
  void TearDown() override {
    StopMidi();
    StopMusicFile();
    EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
    plat::DestroyWindow(WinData.MainWindow);
    WinData.MainWindow = nullptr;
    plat::UnregisterWindowClass("MusicMain");
    SoundTest::TearDown();
  }
  int baseline_ = 0;
};

// Each quarter step is 11025 samples. The first step covers only silence, the second step is
// skipped, and the third step falls wholly inside the tone.
TEST_F(MusicFile, PlaysThenClosesOrLoopsAtTheEnd) {
  EXPECT_EQ(HandleMusicFileEvent(), 0);  // nothing open: nothing to do
  ASSERT_EQ(PlayMusicFile("song.wav", 1), 0);
  EXPECT_EQ(IsMusicFilePlaying(), 1);
  EXPECT_LT(Loudest(plat::test::StepMixer(44100 / 4)), 64);
  plat::test::StepMixer(44100 / 4);
  EXPECT_GT(Loudest(plat::test::StepMixer(44100 / 4)), 5000);
  // One more second carries play past the 1 s end. The end event only takes effect once
  // ServiceMessages dispatches it, and then mode 1 closes the file and frees its buffer.
  plat::test::StepMixer(44100);
  ServiceMessages();
  EXPECT_EQ(IsMusicFilePlaying(), 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);

  // In mode 3, play stays silent after the end until the event is serviced. Only then does it
  // restart from the head, and the 22050-sample silent head plus 4410 samples must pass before the
  // tone is heard again.
  ASSERT_EQ(PlayMusicFile("song.wav", 3), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plat::test::StepMixer(44100 * 2);  // past the end
    EXPECT_LT(Loudest(plat::test::StepMixer(44100 / 10)), 64);
    ServiceMessages();
    EXPECT_EQ(QueryMusicFilePlaying(), 1);
    plat::test::StepMixer(44100 / 2 + 4410);  // the silent head again
    EXPECT_GT(Loudest(plat::test::StepMixer(44100 / 4)), 5000);
  }
  // A second file replaces the first.
  ASSERT_EQ(PlayMusicFile("song.wav", 1), 0);
  // Exactly one buffer above the baseline shows that the looping file's buffer was freed when the
  // second file opened.
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_ + 1);
}

TEST_F(MusicFile, VolumeAndSeek) {
  ASSERT_EQ(PlayMusicFile("song.wav", 3), 0);
  // The seek positions behave as milliseconds here: 500 is the first tone sample and 600 lies 0.1
  // s into the tone.
  EXPECT_EQ(SeekMusicFile(500), 0);  // straight into the tone
  const int full = Loudest(plat::test::StepMixer(4410));
  EXPECT_GT(full, 5000);
  struct Case {
    int volume;
    int hundredthsOfDb;
  } cases[] = {{255, 0}, {254, -79}, {128, -5000}, {0, -10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(SetMusicFileVolume(c.volume), 0);
    // Each case seeks back to 600, so every 4410-sample measurement falls inside the tone whatever
    // the previous step consumed.
    SeekMusicFile(600);
    // The amplitude factor is 10^(hundredths / 2000). For example, -79 gives about 0.913 and -5000
    // gives about 0.0032 of full, while -10000 gives almost nothing.
    const double expected = full * std::pow(10.0, c.hundredthsOfDb / 2000.0);
    EXPECT_NEAR(Loudest(plat::test::StepMixer(4410)), expected, full * 0.02 + 2);
  }
  // After the file volume was left at 0, setting the general music volume restores full amplitude.
  EXPECT_EQ(SetMusicVolume(255), 0);  // the music volume reaches the file
  SeekMusicFile(600);
  EXPECT_NEAR(Loudest(plat::test::StepMixer(4410)), full, full * 0.02);
  // Past the end: the file ends, and loops.
  EXPECT_EQ(SeekMusicFile(300000), 0);
  plat::test::StepMixer(10);
  ServiceMessages();
  EXPECT_EQ(IsMusicFilePlaying(), 1);
  plat::test::StepMixer(44100 / 2 + 4410);
  EXPECT_GT(Loudest(plat::test::StepMixer(4410)), 5000);
}

// Each case first plays song.wav so that a file is open when the refused play comes. The refusal
// must add one log line and leave nothing playing and no extra buffers.
TEST_F(MusicFile, RefusalsLogAndReleaseEverything) {
  WriteFileBytes("noise.wav", Bytes(300, 0x5A));
  struct Case {
    const char* name;
    std::optional<plat::Fault> fault;
  } cases[] = {
      {"missing.wav", std::nullopt},
      {"noise.wav", std::nullopt},
      {"song.wav", plat::Fault::MediaMusicOpen},
      {"song.wav", plat::Fault::MediaMusicRun},
  };
  for (const Case& c : cases) {
    // Cases without a fault print Fault::Count as a marker.
    SCOPED_TRACE(::testing::Message() << c.name << ' ' << c.fault.value_or(plat::Fault::Count));
    ASSERT_EQ(PlayMusicFile("song.wav", 1), 0);  // a playing file is released first
    if (c.fault) plat::test::FailNext(*c.fault, 1);
    const std::string line = std::string("ミュージックファイル ") + c.name + " の演奏に失敗しました";
    const size_t before = CountOf(LogText(), line);
    EXPECT_EQ(PlayMusicFile(c.name, 1), -1);
    EXPECT_EQ(CountOf(LogText(), line), before + 1);
    EXPECT_EQ(IsMusicFilePlaying(), 0);
    EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
  }
}

// The wave file takes the fallback path, so both players report playing, and stopping MIDI also
// stops the music file and frees its buffer.
TEST_F(MusicFile, IsTheMidiPlayersFallback) {
  // Not a MIDI file: the sequencer refuses it and the music file plays.
  ASSERT_EQ(PlayMidiFile("song.wav", 1), 0);
  EXPECT_EQ(IsMusicFilePlaying(), 1);
  EXPECT_EQ(IsMidiPlaying(), 1);
  EXPECT_EQ(StopMidi(), 0);
  EXPECT_EQ(IsMidiPlaying(), 0);
  EXPECT_EQ(IsMusicFilePlaying(), 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
}

}  // namespace
