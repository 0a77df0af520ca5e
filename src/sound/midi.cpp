// MIDI files through the sequencer, with music files as the fallback for
// what the sequencer refuses. One piece at a time; a looping piece starts
// again when the sequencer reports its end to the main window.
#include <cstdio>
#include <cstring>

#include "gralt.h"
#include "platform/midi.h"
#include "platform/system.h"
#include "sound/sound.h"

namespace {

// The one piece on the sequencer; all clear when nothing plays.
struct MidiPlaybackData {
  int Playing;
  int Loop;
  int DeviceId;
  void Reset() { *this = MidiPlaybackData{}; }
};
MidiPlaybackData MidiPlayback;

void StopMidiPlayback() {
  StopMusicFilePlayback();
  MidiPlayback.Loop = 0;
  if (MidiPlayback.Playing) {
    plat::CloseMidiSequencer(MidiPlayback.DeviceId);
    MidiPlayback.Reset();
    for (int i = 0; i < 5; ++i) ServiceMessages();
  }
}

// A name with a drive (a colon) is used as it is; so is one whose backslash
// comes after a blank. Anything else is relative to the current directory.
void MakeMidiPath(const char* name, char* out, size_t size) {
  bool asIs = std::strchr(name, ':') != nullptr;
  if (!asIs) {
    const char* blank = std::strchr(name, ' ');
    asIs = blank != nullptr && std::strchr(blank, '\\') != nullptr;
  }
  if (asIs) {
    std::snprintf(out, size, "%s", name);
    return;
  }
  char dir[260];
  if (!plat::GetCurrentDir(dir, sizeof dir)) dir[0] = '\0';
  std::snprintf(out, size, "%s\\%s", dir, name);
}

bool MidiSounds() { return IsMusicFilePlaying() == 1 || MidiPlayback.Playing != 0; }

}  // namespace

int StopMidi() {
  StopMidiPlayback();
  return 0;
}

int PlayMidiFile(const char* fileName, int playType) {
  StopMidiPlayback();
  if (fileName == nullptr) return -1;
  char path[600];
  MakeMidiPath(fileName, path, sizeof path);
  int id = plat::OpenMidiSequencer(SoundDev.DirectSound, path);
  if (id == 0) return PlayMusicFile(fileName, playType);
  uint32_t port = 0;
  if (!plat::QueryMidiPort(id, &port) || (port & 0xFFFF) != plat::kMidiMapperPort) {
    plat::CloseMidiSequencer(id);
    WriteLog("ＭＩＤＩ演奏開始処理でエラーが起きました\n");
    return -1;
  }
  if (!plat::PlayMidiSequencer(id, false, QueryMainWindow())) {
    plat::CloseMidiSequencer(id);
    WriteLog("ＭＩＤＩ演奏に失敗しました\n");
    return -1;
  }
  MidiPlayback.DeviceId = id;
  MidiPlayback.Playing = 1;
  if (playType == 3) MidiPlayback.Loop = 1;
  if (playType == 0) {
    bool ended = false;
    while (!ended && !MidiSounds()) ended = ServiceMessages() != 0;
    while (!ended && MidiSounds()) ended = ServiceMessages() != 0;
  }
  return 0;
}

int OnMidiNotify() {
  if (MidiPlayback.Loop) {
    plat::PlayMidiSequencer(MidiPlayback.DeviceId, true, QueryMainWindow());
    MidiPlayback.Playing = 1;
  } else if (MidiPlayback.Playing) {
    plat::CloseMidiSequencer(MidiPlayback.DeviceId);
    MidiPlayback.Reset();
  }
  return 0;
}

int IsMidiPlaying() {
  if (IsMusicFilePlaying() == 1) return 1;
  if (SoundDeviceMode == 0) return MidiPlayback.Playing ? 1 : 0;
  return 0;
}
