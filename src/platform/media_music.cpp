// Music files: FFmpeg decodes the whole sound track at open into one mixer
// buffer at the mixer's rate; the graph is that buffer playing once.
#include "platform/media_music.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

#include <cstring>
#include <deque>
#include <vector>

#include "platform/faults.h"
#include "platform/system.h"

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

MusicGraph* g_graph = nullptr;

bool Decode(const char* path, std::vector<int16_t>* pcm) {
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // The buffer's limit, in whole stereo frames.
  constexpr size_t kMaxSamples = (kSoundBufferMaxBytes / 4) * 2;
  int index = -1;
  if (packet && frame && avformat_find_stream_info(format, nullptr) >= 0 &&
      (index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)) >= 0 && decoder &&
      (codec = avcodec_alloc_context3(decoder)) &&
      avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(codec, decoder, nullptr) >= 0 && codec->sample_rate > 0 &&
      swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &codec->ch_layout,
                          codec->sample_fmt, codec->sample_rate, 0, nullptr) >= 0 &&
      swr_init(resampler) >= 0) {
    bool draining = false;
    while (pcm->size() < kMaxSamples) {
      int rc = avcodec_receive_frame(codec, frame);
      if (rc == AVERROR(EAGAIN) && !draining) {
        if (av_read_frame(format, packet) < 0) {
          avcodec_send_packet(codec, nullptr);
          draining = true;
        } else {
          if (packet->stream_index == index) avcodec_send_packet(codec, packet);
          av_packet_unref(packet);
        }
        continue;
      }
      if (rc < 0) break;
      const int room = swr_get_out_samples(resampler, frame->nb_samples);
      if (room <= 0) continue;
      const size_t at = pcm->size();
      pcm->resize(at + size_t(room) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
      const int got = swr_convert(resampler, &out, room,
                                  const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      pcm->resize(at + size_t(got > 0 ? got : 0) * 2);
    }
    if (pcm->size() > kMaxSamples) pcm->resize(kMaxSamples);
  }
  swr_free(&resampler);
  avcodec_free_context(&codec);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return pcm->size() >= 2;
}

}  // namespace

MusicGraph* OpenMusicGraph(const char* path, SoundDevice* device) {
  if (ShouldFail("media.music_open") || path == nullptr || device == nullptr) return nullptr;
  char local[1024];
  TranslatePath(path, local, sizeof local);
  std::vector<int16_t> pcm;
  if (!Decode(local, &pcm)) return nullptr;
  WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = 2;
  format.nSamplesPerSec = kMixRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = kMixRate * 4;
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * sizeof(int16_t));
  SoundBuffer* buffer = CreateSoundBuffer(
      device, kSoundBufferStatic | kSoundBufferGlobalFocus | kSoundBufferCtrlVolume, bytes, &format);
  if (buffer == nullptr) return nullptr;
  void* region1;
  void* region2;
  uint32_t bytes1, bytes2;
  if (!LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2)) {
    ReleaseSoundBuffer(buffer);
    return nullptr;
  }
  std::memcpy(region1, pcm.data(), bytes1 < bytes ? bytes1 : bytes);
  UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
  auto* graph = new MusicGraph{buffer, bytes, nullptr, 0, false, false, {}};
  if (g_graph == nullptr) g_graph = graph;
  return graph;
}

bool RunMusicGraph(MusicGraph* graph) {
  if (graph == nullptr || ShouldFail("media.music_run")) return false;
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
  if (g_graph == graph) g_graph = nullptr;
  delete graph;
}

void PollMusicGraph() {
  MusicGraph* graph = g_graph;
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
