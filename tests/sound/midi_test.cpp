// MIDI files: playing through the sequencer into the mixer, looping on the
// end notification, stopping, and files the sequencer must refuse.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/midi.h"
#include "platform/testing.h"
#include "sound_fixture.h"
#include "test_support.h"

namespace {

using Midi = std::vector<unsigned char>;

void Put32(Midi* m, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) m->push_back(static_cast<unsigned char>(v >> shift));
}

// A format-0 file around one track body.
Midi WrapTrack(const Midi& track) {
  Midi m = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
  m.insert(m.end(), {'M', 'T', 'r', 'k'});
  Put32(&m, static_cast<uint32_t>(track.size()));
  m.insert(m.end(), track.begin(), track.end());
  return m;
}

// Four loud piano notes, a quarter of a second each at the default tempo.
Midi Tune() {
  Midi t = {0x00, 0xC0, 0x00};  // piano
  for (unsigned char note : {60, 64, 67, 72}) {
    t.insert(t.end(), {0x00, 0x90, note, 0x7F, 0x30, 0x80, note, 0x40});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  return WrapTrack(t);
}

int Loudest(const std::vector<int16_t>& samples) {
  int loudest = 0;
  for (int16_t s : samples) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  return loudest;
}

intptr_t TestMainProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == plat::kMsgMciNotify) return OnMidiNotify();
  return plat::DefWindowProc(window, message, wParam, lParam);
}

class MidiFile : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_TRUE(plat::RegisterWindowClass("MidiMain", TestMainProc, 0, false));
    WinData.MainWindow = plat::CreateWindow("MidiMain", "main", 0, 0, 0, 0, 10, 10, nullptr);
    ASSERT_NE(WinData.MainWindow, nullptr);
    WriteFileBytes("tune.mid", Tune());
    baseline_ = plat::test::LiveSoundBufferCount();
  }
  void TearDown() override {
    StopMidi();
    EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
    plat::DestroyWindow(WinData.MainWindow);
    WinData.MainWindow = nullptr;
    plat::UnregisterWindowClass("MidiMain");
    SoundTest::TearDown();
  }
  int baseline_ = 0;
};

TEST_F(MidiFile, PlaysIntoTheMixerAndStops) {
  EXPECT_EQ(IsMidiPlaying(), 0);
  ASSERT_EQ(PlayMidiFile("tune.mid", 1), 0);
  EXPECT_EQ(IsMidiPlaying(), 1);
  EXPECT_GT(Loudest(plat::test::StepMixer(plat::kMixRate / 4)), 1000);
  EXPECT_EQ(StopMidi(), 0);
  EXPECT_EQ(IsMidiPlaying(), 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
  EXPECT_EQ(Loudest(plat::test::StepMixer(plat::kMixRate / 10)), 0);
  // A new piece ends the one playing.
  ASSERT_EQ(PlayMidiFile("tune.mid", 1), 0);
  ASSERT_EQ(PlayMidiFile("tune.mid", 1), 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_ + 1);
}

TEST_F(MidiFile, EndClosesOrLoops) {
  // Played once: the end notification closes the sequencer.
  ASSERT_EQ(PlayMidiFile("tune.mid", 1), 0);
  for (int i = 0; i < 10 && IsMidiPlaying() == 1; ++i) {
    plat::test::StepMixer(plat::kMixRate / 2);
    ServiceMessages();
  }
  EXPECT_EQ(IsMidiPlaying(), 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);

  // Looping: each end starts the piece again from the start.
  ASSERT_EQ(PlayMidiFile("tune.mid", 3), 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    plat::test::StepMixer(plat::kMixRate * 4);  // well past the end
    EXPECT_LT(Loudest(plat::test::StepMixer(plat::kMixRate / 10)), 64);  // silent
    ServiceMessages();
    EXPECT_EQ(IsMidiPlaying(), 1);
    EXPECT_GT(Loudest(plat::test::StepMixer(plat::kMixRate / 4)), 1000);
  }
}

TEST_F(MidiFile, SequencerRefusalsCloseItAndLog) {
  struct Case {
    plat::Fault fault;
    const char* log;
  } cases[] = {
      {plat::Fault::MidiStatus, "ＭＩＤＩ演奏開始処理でエラーが起きました"},
      {plat::Fault::MidiPlay, "ＭＩＤＩ演奏に失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    plat::test::FailNext(c.fault, 1);
    EXPECT_EQ(PlayMidiFile("tune.mid", 3), -1);
    EXPECT_EQ(CountOf(LogText(), c.log), 1u);
    EXPECT_EQ(IsMidiPlaying(), 0);
    EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
  }
}

TEST_F(MidiFile, MalformedFilesAreRefused) {
  const Midi good = Tune();
  Midi longHeader = good;
  longHeader[7] = 0xF0;  // header length beyond the file
  Midi longTrack = good;
  longTrack[21] += 1;  // track length one past the end
  struct Case {
    const char* what;
    Midi bytes;
  } cases[] = {
      {"empty", {}},
      {"not MIDI", {'R', 'I', 'F', 'F', 0, 0, 0, 4, 'W', 'A', 'V', 'E', 0, 0}},
      {"header only", Midi(good.begin(), good.begin() + 14)},
      {"cut inside the track", Midi(good.begin(), good.end() - 5)},
      {"header length", longHeader},
      {"track length", longTrack},
      {"meta length past the track", WrapTrack({0x00, 0xFF, 0x01, 0x40, 'a'})},
      {"sysex length past the track", WrapTrack({0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F})},
      {"delta of five bytes", WrapTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1})},
      {"data without a status", WrapTrack({0x00, 60, 100})},
      {"note cut short", WrapTrack({0x00, 0x90, 60})},
      {"data byte with the top bit", WrapTrack({0x00, 0x90, 60, 0x80})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(plat::IsMidiFileValid(c.bytes.data(), c.bytes.size()));
  }
  EXPECT_TRUE(plat::IsMidiFileValid(good.data(), good.size()));
  // Running status, a second (unknown) chunk and sysex are all fine.
  Midi other = WrapTrack({0x00, 0x90, 60, 100, 0x10, 64, 100, 0x00, 0xF0, 0x01, 0xF7,
                          0x00, 0xFF, 0x2F, 0x00});
  other.insert(other.end(), {'X', 'x', 'x', 'x', 0, 0, 0, 1, 0});
  EXPECT_TRUE(plat::IsMidiFileValid(other.data(), other.size()));

  // Refused by the sequencer, the file goes to the music file player, which
  // cannot play it either.
  WriteFileBytes("bad.mid", longTrack);
  EXPECT_EQ(PlayMidiFile("bad.mid", 1), -1);
  EXPECT_EQ(PlayMidiFile("missing.mid", 1), -1);
  EXPECT_EQ(IsMidiPlaying(), 0);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), baseline_);
}

}  // namespace
