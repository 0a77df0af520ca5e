// Music files: one at a time, played through a media graph whose events
// reach the main window as a private message; at its end a file plays again
// from the start (play type 3) or is closed.
#include <cstdint>

#include "gralt.h"
#include "platform/media_music.h"
#include "sound/sound.h"

namespace {

constexpr uint32_t kMsgMusicGraphEvent = 0x522;

// The one music file open; all clear when none is.
struct MusicFileData {
  plat::MusicGraph* Graph;
  int Playing;
  int PlayType;
  void Reset() { *this = MusicFileData{}; }
};
MusicFileData MusicFile;

bool EndsPlayback(int code) {
  switch (code) {
    case 1: case 2: case 3: case 6: case 7: case 8: case 0x1C: return true;
    default: return false;
  }
}

}  // namespace

int StopMusicFile() {
  if (MusicFile.Playing && MusicFile.Graph != nullptr) {
    plat::SetMusicGraphNotify(MusicFile.Graph, nullptr, 0);
  }
  plat::CloseMusicGraph(MusicFile.Graph);
  MusicFile.Reset();
  return 0;
}

int StopMusicFilePlayback() { return StopMusicFile(); }

int StopMusicFileAtExit() {
  StopMusicFile();
  return 1;
}

int PlayMusicFile(const char* fileName, int playType) {
  if (MusicFile.Playing) StopMusicFile();
  if (fileName == nullptr) return -1;
  MusicFile.Graph = plat::OpenMusicGraph(fileName, SoundDev.DirectSound);
  if (MusicFile.Graph == nullptr || !plat::RunMusicGraph(MusicFile.Graph)) {
    StopMusicFile();
    WriteLogFmt("ミュージックファイル %s の演奏に失敗しました", fileName);
    return -1;
  }
  MusicFile.Playing = 1;
  MusicFile.PlayType = playType;
  plat::SetMusicGraphNotify(MusicFile.Graph, QueryMainWindow(), kMsgMusicGraphEvent);
  if (playType == 0) {
    while (MusicFile.Playing && ServiceMessages() == 0) {
    }
  }
  return 0;
}

int HandleMusicFileEvent() {
  if (MusicFile.Graph == nullptr) return 0;
  for (int i = 0; i < 10; ++i) {
    int code = 0;
    if (!plat::TakeMusicGraphEvent(MusicFile.Graph, &code)) continue;
    if (!EndsPlayback(code)) continue;
    if (MusicFile.PlayType == 3) {
      plat::SetMusicGraphPosition(MusicFile.Graph, 0);
    } else {
      StopMusicFile();
    }
    break;
  }
  return 0;
}

int SetMusicFileVolume(int volume) {
  if (MusicFile.Graph == nullptr) return 0;
  const int32_t level = volume == 255 ? 0 : static_cast<int32_t>(volume * 39.0625) - 10000;
  plat::SetMusicGraphVolume(MusicFile.Graph, level);
  return 0;
}

int SeekMusicFile(int milliseconds) {
  if (MusicFile.Graph == nullptr) return 0;
  plat::SetMusicGraphPosition(MusicFile.Graph, static_cast<int64_t>(milliseconds) * 10000);
  return 0;
}

int IsMusicFilePlaying() { return MusicFile.Playing; }
int QueryMusicFilePlaying() { return MusicFile.Playing; }

// The music goes on while the window is inactive.
int PauseMusicFile() { return 0; }
int ResumeMusicFile() { return 0; }
