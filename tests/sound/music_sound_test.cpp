// The music sound (one piece at a time), the device mode switch and the music volume.
#include <string>

#include "sound_fixture.h"
#include "test_support.h"

namespace {
class MusicSound : public SoundTest {};
}  // namespace

TEST_F(MusicSound, ReplacesTheLastPiece) {
  const Bytes wave = MakeWave16(2, 44100, Sine(44100, 2, 44100, 440));
  WriteFileBytes("music.wav", wave);
  EXPECT_EQ(IsMusicSoundPlaying(), 0);  // none yet: nothing to do
  EXPECT_EQ(StopMusicSound(), 0);
  EXPECT_EQ(SetMusicSoundVolume(5000), 0);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    SetSoundLoadMode(mode);
    ASSERT_EQ(PlayMusicSound("music.wav", 3), 0);
    const int first = MusicSoundHandle;
    ASSERT_EQ(PlayMusicSound("music.wav", 3), 0);
    // The first piece was deleted before the second loaded into its slot.
    EXPECT_EQ(MusicSoundHandle, first);
    EXPECT_EQ(SoundTable.Count, 1);
    EXPECT_EQ(IsMusicSoundPlaying(), 1);
    EXPECT_EQ(SetMusicSoundVolume(9000), 0);
    int32_t volume = 0;
    plat::GetSoundBufferVolume(SoundTable.Slots[first & 0xFFFF]->Buffers[0], &volume);
    EXPECT_EQ(volume, -1000);
    EXPECT_EQ(StopMusicSound(), 0);
    EXPECT_EQ(IsMusicSoundPlaying(), 0);
  }
  EXPECT_EQ(PlayMusicSound("missing.wav", 1), -1);
  EXPECT_EQ(MusicSoundHandle, -1);
  EXPECT_EQ(SoundTable.Count, 0);
  ASSERT_EQ(PlayMusicSound("music.wav", 1), 0);
  DeleteAllSoundData(0);
  EXPECT_EQ(IsMusicSoundPlaying(), 0);
  TermSoundDevice();
  EXPECT_EQ(PlayMusicSound("music.wav", 1), -1);
  EXPECT_EQ(IsMusicSoundPlaying(), -1);
  EXPECT_EQ(StopMusicSound(), -1);
  EXPECT_EQ(SetMusicVolume(100), -1);
}

TEST_F(MusicSound, DeviceModeSwitchReopensTheDevice) {
  const Bytes wave = MakeWave16(1, 8000, Sine(800, 1, 8000, 440));
  ASSERT_GE(LoadSoundImage(wave.data(), static_cast<int>(wave.size())), 0);
  EXPECT_EQ(SetSoundDeviceMode(0), 0);  // the current mode: nothing happens
  EXPECT_EQ(SoundTable.Count, 1);
  EXPECT_EQ(SetMusicVolume(128), 0);
  // The other mode while open: every sound goes with the old device. No
  // DirectMusic exists here, so the reopened device falls back to mode 0.
  EXPECT_EQ(SetSoundDeviceMode(1), 0);
  EXPECT_EQ(SoundTable.Count, 0);
  EXPECT_NE(GetDirectSoundObject(), nullptr);
  EXPECT_EQ(SoundDeviceMode, 0);
  // Closed, the mode is only stored for the next start.
  TermSoundDevice();
  EXPECT_EQ(SetSoundDeviceMode(1), 0);
  EXPECT_EQ(SoundDeviceMode, 1);
  EXPECT_EQ(GetDirectSoundObject(), nullptr);
}
