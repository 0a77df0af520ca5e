// Music files: FFmpeg decodes the whole sound track at open into one mixer
// buffer at the mixer's rate; the graph is that buffer playing once.
#include "platform/media_music.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/media.h"

namespace plat {

struct MusicGraph {
  SoundBuffer* buffer;
  uint32_t bytes;
  WindowHandle notify;
  uint32_t message;
  bool running;
  bool ended;  // the end was reported and the graph not moved since
  std::deque<int> events;
};

namespace {

// The graph whose end the message pump watches: the first opened while no
// other is watched. Reset when that graph is closed; nothing survives.
struct MusicWatchState {
  MusicGraph* watched = nullptr;

  void Reset() { *this = MusicWatchState{}; }
};

MusicWatchState g_music;

bool Decode(const char* path, std::vector<int16_t>* pcm) {
  av_log_set_level(AV_LOG_QUIET);
  return DecodeSoundTrack(path, INT64_MIN, pcm);
}

}  // namespace

MusicGraph* OpenMusicGraph(const char* path, SoundDevice* device) {
  if (ShouldFail(Fault::MediaMusicOpen) || path == nullptr || device == nullptr) return nullptr;
  char local[4096];
  if (!ResolvePath(path, local, sizeof local)) return nullptr;
  std::vector<int16_t> pcm;
  if (!Decode(local, &pcm)) return nullptr;
  SoundBuffer* buffer = CreateMixedPcmBuffer(device, pcm.data(), pcm.size());
  if (buffer == nullptr) return nullptr;
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
  auto* graph = new MusicGraph{buffer, bytes, nullptr, 0, false, false, {}};
  if (g_music.watched == nullptr) g_music.watched = graph;
  return graph;
}

bool RunMusicGraph(MusicGraph* graph) {
  if (graph == nullptr || ShouldFail(Fault::MediaMusicRun)) return false;
  if (!PlaySoundBuffer(graph->buffer, false)) return false;
  graph->running = true;
  graph->ended = false;
  return true;
}

void SetMusicGraphNotify(MusicGraph* graph, WindowHandle window, uint32_t message) {
  if (graph == nullptr) return;
  graph->notify = window;
  graph->message = message;
}

bool TakeMusicGraphEvent(MusicGraph* graph, int* code) {
  if (graph == nullptr || graph->events.empty()) return false;
  *code = graph->events.front();
  graph->events.pop_front();
  return true;
}

void SetMusicGraphPosition(MusicGraph* graph, int64_t time) {
  if (graph == nullptr) return;
  if (time < 0) time = 0;
  const int64_t frames = time / 10000 * kMixRate / 1000;
  const int64_t last = graph->bytes / 4;
  const uint32_t at = static_cast<uint32_t>(frames < last ? frames : last) * 4;
  SetSoundBufferPosition(graph->buffer, at < graph->bytes ? at : 0);
  graph->ended = false;
  uint32_t status = 0;
  if (graph->running && GetSoundBufferStatus(graph->buffer, &status) &&
      (status & kSoundStatusPlaying) == 0) {
    PlaySoundBuffer(graph->buffer, false);
  }
}

void SetMusicGraphVolume(MusicGraph* graph, int32_t volume) {
  if (graph != nullptr) SetSoundBufferVolume(graph->buffer, volume);
}

void CloseMusicGraph(MusicGraph* graph) {
  if (graph == nullptr) return;
  StopSoundBuffer(graph->buffer);
  ReleaseSoundBuffer(graph->buffer);
  if (g_music.watched == graph) g_music.Reset();
  delete graph;
}

void PollMusicGraph() {
  MusicGraph* graph = g_music.watched;
  if (graph == nullptr || !graph->running || graph->ended) return;
  uint32_t status = 0;
  if (!GetSoundBufferStatus(graph->buffer, &status) || (status & kSoundStatusPlaying) != 0) return;
  // A running graph that reached its end stays running (positioned there)
  // until it is moved or closed; it reports the end once.
  graph->ended = true;
  graph->events.push_back(kMusicEventComplete);
  if (graph->notify != nullptr) PostMessage(graph->notify, graph->message, 0, 0);
}

}  // namespace plat
