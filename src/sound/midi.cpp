// MIDI files through the sequencer, with music files as the fallback for
// what the sequencer refuses. One piece at a time; a looping piece starts
// again when the sequencer reports its end to the main window.
#include <cstdio>
#include <cstring>

#include "core/core.h"
#include "gralt.h"
#include "platform/midi.h"
#include "platform/system.h"
#include "sound/sound.h"

int PlayMusicFile(const char* fileName, int playType);
int IsMusicFilePlaying();
int StopMusicFilePlayback();

namespace {

int MidiPlaying = 0;
int MidiLoop = 0;
int MidiDeviceId = 0;

void StopMidiPlayback() {
  StopMusicFilePlayback();
  MidiLoop = 0;
  if (MidiPlaying) {
    plat::CloseMidiSequencer(MidiDeviceId);
    MidiDeviceId = 0;
    MidiPlaying = 0;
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

bool MidiSounds() { return IsMusicFilePlaying() == 1 || MidiPlaying != 0; }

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
  MidiDeviceId = id;
  MidiPlaying = 1;
  if (playType == 3) MidiLoop = 1;
  if (playType == 0) {
    bool ended = false;
    while (!ended && !MidiSounds()) ended = ServiceMessages() != 0;
    while (!ended && MidiSounds()) ended = ServiceMessages() != 0;
  }
  return 0;
}

int OnMidiNotify() {
  if (MidiLoop) {
    plat::PlayMidiSequencer(MidiDeviceId, true, QueryMainWindow());
    MidiPlaying = 1;
  } else if (MidiPlaying) {
    plat::CloseMidiSequencer(MidiDeviceId);
    MidiDeviceId = 0;
    MidiPlaying = 0;
  }
  return 0;
}

int IsMidiPlaying() {
  if (IsMusicFilePlaying() == 1) return 1;
  if (SoundDeviceMode == 0) return MidiPlaying ? 1 : 0;
  return 0;
}
