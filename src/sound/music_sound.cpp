// Background music as a sound: one piece at a time through the sound
// handles, replaced by each new piece; the device mode switch; the music
// volume.
#include "gralt.h"
#include "sound/sound.h"

int PlayMusicSound(const char* fileName, int playType) {
  if (SoundDev.DirectSound == nullptr) return -1;
  if (MusicSoundHandle != -1) DeleteSoundData(MusicSoundHandle, 0);
  MusicSoundHandle = LoadSoundFileBase(fileName, 1);
  if (MusicSoundHandle == -1) return -1;
  PlaySoundData(MusicSoundHandle, playType, 1);
  return 0;
}

int IsMusicSoundPlaying() {
  if (SoundDev.DirectSound == nullptr) return -1;
  if (MusicSoundHandle == -1) return 0;
  return IsSoundDataPlaying(MusicSoundHandle);
}

int StopMusicSound() {
  if (SoundDev.DirectSound == nullptr) return -1;
  if (MusicSoundHandle == -1) return 0;
  return StopSoundData(MusicSoundHandle);
}

int SetMusicSoundVolume(int volume) {
  if (SoundDev.DirectSound == nullptr) return -1;
  if (MusicSoundHandle == -1) return 0;
  return SetSoundDataVolume(volume, MusicSoundHandle);
}

int SetSoundDeviceMode(int mode) {
  if (mode == SoundDeviceMode) return 0;
  SoundDeviceMode = mode;
  if (SoundDev.DirectSound == nullptr) return 0;
  TermSoundDevice();
  return InitSoundDevice();
}

int SetMusicVolume(int volume) {
  if (SoundDev.DirectSound == nullptr) return -1;
  SetMusicFileVolume(volume);
  // The DirectMusic performance's master volume would be set here in mode 1;
  // that mode never opens on this platform (the device falls back to mode 0).
  return 0;
}
