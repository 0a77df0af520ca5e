// Music files: one at a time, played through a media graph whose events
// reach the main window as a private message; at its end a file plays again
// from the start (play type 3) or is closed.
#include <cstdint>

#include "core/core.h"
#include "gralt.h"
#include "platform/media_music.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t kMsgMusicGraphEvent = 0x522;

plat::MusicGraph* MusicGraph = nullptr;
int MusicFilePlaying = 0;
int MusicFilePlayType = 0;

bool EndsPlayback(int code) {
  switch (code) {
    case 1: case 2: case 3: case 6: case 7: case 8: case 0x1C: return true;
    default: return false;
  }
}

}  // namespace

int StopMusicFile() {
  if (MusicFilePlaying && MusicGraph != nullptr) plat::SetMusicGraphNotify(MusicGraph, nullptr, 0);
  plat::CloseMusicGraph(MusicGraph);
  MusicGraph = nullptr;
  MusicFilePlaying = 0;
  return 0;
}

int StopMusicFilePlayback() { return StopMusicFile(); }

int StopMusicFileAtExit() {
  StopMusicFile();
  return 1;
}

int PlayMusicFile(const char* fileName, int playType) {
  if (MusicFilePlaying) StopMusicFile();
  if (fileName == nullptr) return -1;
  MusicGraph = plat::OpenMusicGraph(fileName, SoundDev.DirectSound);
  if (MusicGraph == nullptr || !plat::RunMusicGraph(MusicGraph)) {
    StopMusicFile();
    WriteLogFmt("ミュージックファイル %s の演奏に失敗しました", fileName);
    return -1;
  }
  MusicFilePlaying = 1;
  MusicFilePlayType = playType;
  plat::SetMusicGraphNotify(MusicGraph, QueryMainWindow(), kMsgMusicGraphEvent);
  if (playType == 0) {
    while (MusicFilePlaying && ServiceMessages() == 0) {
    }
  }
  return 0;
}

int HandleMusicFileEvent() {
  if (MusicGraph == nullptr) return 0;
  for (int i = 0; i < 10; ++i) {
    int code = 0;
    if (!plat::TakeMusicGraphEvent(MusicGraph, &code)) continue;
    if (!EndsPlayback(code)) continue;
    if (MusicFilePlayType == 3) {
      plat::SetMusicGraphPosition(MusicGraph, 0);
    } else {
      StopMusicFile();
    }
    break;
  }
  return 0;
}

int SetMusicFileVolume(int volume) {
  if (MusicGraph == nullptr) return 0;
  const int32_t level = volume == 255 ? 0 : static_cast<int32_t>(volume * 39.0625) - 10000;
  plat::SetMusicGraphVolume(MusicGraph, level);
  return 0;
}

int SeekMusicFile(int milliseconds) {
  if (MusicGraph == nullptr) return 0;
  plat::SetMusicGraphPosition(MusicGraph, static_cast<int64_t>(milliseconds) * 10000);
  return 0;
}

int IsMusicFilePlaying() { return MusicFilePlaying; }
int QueryMusicFilePlaying() { return MusicFilePlaying; }

// The music goes on while the window is inactive.
int PauseMusicFile() { return 0; }
int ResumeMusicFile() { return 0; }
