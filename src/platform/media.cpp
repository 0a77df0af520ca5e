// Movie streams over FFmpeg: a demuxer and video decoder per stream, a clock
// of its own on the platform tick, and a scaler that writes the picture of
// the present time into the sample surface.
#include "platform/media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/dsound.h"
#include "platform/faults.h"
#include "platform/file.h"

namespace plat {

namespace {

constexpr AVRational kHundredNs{1, 10000000};
constexpr int64_t kUnknownStop = INT64_MAX / 4;
// A forward seek shorter than this decodes on instead of repositioning.
constexpr int64_t kShortSeek = 20000000;

}  // namespace

struct MediaStream {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* pending = nullptr;  // decoded, not yet due
  AVFrame* current = nullptr;  // the picture of the present time
  SwsContext* scaler = nullptr;
  int index = -1;
  AVRational timeBase{1, 1};
  int64_t startPts = 0;
  int width = 0, height = 0;
  int64_t timePerFrame = 0;
  int64_t stop = kUnknownStop;
  bool stopKnown = false;
  // Decoder position.
  bool hasPending = false, hasCurrent = false, currentShown = false;
  int64_t pendingTime = 0, currentTime = -1, lastDecodedTime = -1;
  bool draining = false, decoderDone = false, verifySeek = false;
  // Clock: the time stands at `base` unless running and not paused, when it
  // runs on from `base` since `startMs`.
  int state = 0;
  bool paused = false;
  int64_t base = 0;
  uint32_t startMs = 0;
  int32_t volume = 0;
  // The sound track, whole, in a buffer of the sound device (may be absent).
  SoundBuffer* sound = nullptr;
  // Sample.
  DdSurface* surface = nullptr;
  AVPixelFormat surfaceFormat = AV_PIX_FMT_NONE;
  uint8_t* picture[4] = {};  // the scaler's output, the surface's size
  int picturePitch[4] = {};
};

namespace {

AVPixelFormat SurfaceFormatOf(const DdPixelFormat& pf) {
  if (!(pf.Flags & kPfRgb)) return AV_PIX_FMT_NONE;
  const bool rgb888 = pf.RedMask == 0xFF0000 && pf.GreenMask == 0xFF00 && pf.BlueMask == 0xFF;
  if (pf.BitCount == 24 && rgb888) return AV_PIX_FMT_BGR24;
  if (pf.BitCount == 32 && rgb888) return AV_PIX_FMT_BGR0;
  if (pf.BitCount == 16 && pf.RedMask == 0xF800 && pf.GreenMask == 0x7E0 && pf.BlueMask == 0x1F)
    return AV_PIX_FMT_RGB565LE;
  if (pf.BitCount == 16 && pf.RedMask == 0x7C00 && pf.GreenMask == 0x3E0 && pf.BlueMask == 0x1F)
    return AV_PIX_FMT_RGB555LE;
  return AV_PIX_FMT_NONE;
}

int64_t Now(MediaStream* s) {
  if (s->state != 1 || s->paused) return s->base;
  const int64_t t = s->base + int64_t(uint32_t(TimeGetTime() - s->startMs)) * 10000;
  if (t < s->stop) return t;
  // The end stops the stream where it is.
  s->base = s->stop;
  s->state = 0;
  return s->base;
}

void Restart(MediaStream* s) {
  s->base = Now(s);
  s->startMs = TimeGetTime();
}

// The sound track plays while the time runs, from the byte of the present time.
void SyncSound(MediaStream* s) {
  if (!s->sound) return;
  const int64_t t = Now(s);
  if (s->state == 1 && !s->paused) {
    const int64_t frame = av_rescale(t, kMixRate, 10000000);
    // Past the end of the track (a refused position) it stays silent.
    if (frame < int64_t(kSoundBufferMaxBytes / 4) && SetSoundBufferPosition(s->sound, uint32_t(frame * 4))) {
      PlaySoundBuffer(s->sound, false);
      return;
    }
  }
  StopSoundBuffer(s->sound);
}

int64_t FrameTime(MediaStream* s, const AVFrame* f) {
  const int64_t next = s->lastDecodedTime < 0 ? 0 : s->lastDecodedTime + s->timePerFrame;
  const int64_t ts = f->best_effort_timestamp;
  int64_t diff;
  if (ts == AV_NOPTS_VALUE || __builtin_sub_overflow(ts, s->startPts, &diff)) return next;
  // Kept in a range where adding a frame's time cannot overflow.
  const int64_t t = av_rescale_q(diff, s->timeBase, kHundredNs);
  return t < -kUnknownStop ? -kUnknownStop : t > kUnknownStop ? kUnknownStop : t;
}

// Decodes the next picture into `pending`: true, or false at the end (a
// file that stops decoding ends there).
bool DecodeNext(MediaStream* s) {
  for (;;) {
    int rc = avcodec_receive_frame(s->codec, s->pending);
    if (rc == 0) {
      s->pendingTime = FrameTime(s, s->pending);
      s->lastDecodedTime = s->pendingTime;
      return true;
    }
    if (rc != AVERROR(EAGAIN) || s->draining) {
      s->decoderDone = true;
      if (!s->stopKnown && s->lastDecodedTime >= 0) {
        s->stop = s->lastDecodedTime + s->timePerFrame;
        s->stopKnown = true;
      }
      return false;
    }
    rc = av_read_frame(s->format, s->packet);
    if (rc < 0) {
      avcodec_send_packet(s->codec, nullptr);
      s->draining = true;
      continue;
    }
    // A damaged packet is skipped; the file's end comes in any case.
    if (s->packet->stream_index == s->index) avcodec_send_packet(s->codec, s->packet);
    av_packet_unref(s->packet);
  }
}

void ResetDecoder(MediaStream* s) {
  avcodec_flush_buffers(s->codec);
  s->hasPending = s->hasCurrent = false;
  s->draining = s->decoderDone = false;
  s->lastDecodedTime = -1;
}

void Rewind(MediaStream* s) {
  if (av_seek_frame(s->format, s->index, s->startPts, AVSEEK_FLAG_BACKWARD) < 0)
    av_seek_frame(s->format, -1, 0, AVSEEK_FLAG_BYTE);
  ResetDecoder(s);
  s->verifySeek = false;
}

int WritePicture(MediaStream* s) {
  const AVFrame* f = s->current;
  if (f->width <= 0 || f->height <= 0) return 0;
  int w = 0, h = 0;
  GetDdSurfaceSize(s->surface, &w, &h);
  s->scaler = sws_getCachedContext(s->scaler, f->width, f->height, AVPixelFormat(f->format), w, h,
                                   s->surfaceFormat, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!s->scaler) return -1;
  // The scaler writes in wide steps that may pass a row's end: it gets a
  // buffer laid out its own way, and the rows are copied over exactly.
  if (!s->picture[0]) {
    if (av_image_alloc(s->picture, s->picturePitch, w, h, s->surfaceFormat, 64) < 0) return -1;
  }
  sws_scale(s->scaler, f->data, f->linesize, 0, f->height, s->picture, s->picturePitch);
  int pitch = 0;
  void* pixels = nullptr;
  if (!LockDdSurface(s->surface, kLockWait | kLockWriteOnly, &pitch, &pixels)) return -1;
  const size_t rowBytes = size_t(w) * size_t(av_get_padded_bits_per_pixel(av_pix_fmt_desc_get(s->surfaceFormat)) / 8);
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(pixels) + size_t(y) * size_t(pitch), s->picture[0] + size_t(y) * size_t(s->picturePitch[0]),
                rowBytes);
  UnlockDdSurface(s->surface);
  return 0;
}

}  // namespace

bool DecodeSoundTrack(const char* path, int64_t videoStartUs, std::vector<int16_t>* pcm) {
  // One sound buffer's worth, in whole stereo frames.
  constexpr size_t kMaxSoundTrackSamples = (kSoundBufferMaxBytes / 4) * 2;
  pcm->clear();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path, nullptr, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  int index = -1;
  bool first = true;
  if (packet && frame && avformat_find_stream_info(format, nullptr) >= 0 &&
      (index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0)) >= 0 && decoder &&
      (codec = avcodec_alloc_context3(decoder)) &&
      avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
      avcodec_open2(codec, decoder, nullptr) >= 0 && codec->sample_rate > 0 &&
      swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_S16, kMixRate, &codec->ch_layout,
                          codec->sample_fmt, codec->sample_rate, 0, nullptr) >= 0 &&
      swr_init(resampler) >= 0) {
    const AVRational tb = format->streams[index]->time_base;
    bool draining = false;
    while (pcm->size() < kMaxSoundTrackSamples) {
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
      if (first) {
        first = false;
        // Silence before a track that starts after the picture; a track
        // that starts before it loses its head.
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE && videoStartUs != AV_NOPTS_VALUE) {
          const int64_t lead = av_rescale_q(frame->best_effort_timestamp, tb, AV_TIME_BASE_Q) - videoStartUs;
          const int64_t frames = av_rescale(lead, kMixRate, AV_TIME_BASE);
          if (frames > 0 && frames < int64_t(kMaxSoundTrackSamples / 2)) pcm->resize(size_t(frames) * 2, 0);
          if (frames < 0) swr_drop_output(resampler, int(frames < -INT32_MAX ? INT32_MAX : -frames));
        }
      }
      const int room = swr_get_out_samples(resampler, frame->nb_samples);
      if (room <= 0) continue;
      const size_t at = pcm->size();
      pcm->resize(at + size_t(room) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(pcm->data() + at);
      const int got = swr_convert(resampler, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                  frame->nb_samples);
      pcm->resize(at + size_t(got > 0 ? got : 0) * 2);
    }
  }
  swr_free(&resampler);
  avcodec_free_context(&codec);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  if (pcm->size() > kMaxSoundTrackSamples) pcm->resize(kMaxSoundTrackSamples);
  return pcm->size() >= 2;
}

namespace {

// The file's sound track in one buffer of the device, lined up with the
// start of the video. A file whose sound cannot be read plays without it.
SoundBuffer* LoadSoundTrack(const char* path, int64_t videoStartUs, SoundDevice* device) {
  std::vector<int16_t> pcm;
  if (!DecodeSoundTrack(path, videoStartUs, &pcm)) return nullptr;

  WAVEFORMATEX wave{1, 2, uint32_t(kMixRate), uint32_t(kMixRate) * 4, 4, 16, 0};
  const uint32_t bytes = uint32_t(pcm.size() * 2);
  SoundBuffer* buffer =
      CreateSoundBuffer(device, kSoundBufferCtrlVolume | kSoundBufferGlobalFocus, bytes < 4 ? 4 : bytes, &wave);
  if (!buffer) return nullptr;
  void *region1 = nullptr, *region2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (!LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2)) {
    ReleaseSoundBuffer(buffer);
    return nullptr;
  }
  std::memcpy(region1, pcm.data(), bytes1 < bytes ? bytes1 : bytes);
  UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
  return buffer;
}

// The end of the video: containers estimate their duration, and some (a
// program stream of small pictures) estimate it short, so the packets are
// read through once for their last time stamp. The stop position is the
// later of the two.
void FindStop(MediaStream* s) {
  int64_t last = AV_NOPTS_VALUE, count = 0;
  while (av_read_frame(s->format, s->packet) >= 0) {
    if (s->packet->stream_index == s->index) {
      ++count;
      const int64_t ts = s->packet->pts != AV_NOPTS_VALUE ? s->packet->pts : s->packet->dts;
      if (ts != AV_NOPTS_VALUE && (last == AV_NOPTS_VALUE || ts > last)) last = ts;
    }
    av_packet_unref(s->packet);
  }
  int64_t diff;
  if (last != AV_NOPTS_VALUE && !__builtin_sub_overflow(last, s->startPts, &diff) && diff >= 0) {
    // A packet without its own presentation time shows a little after its
    // decoding time: one picture per packet bounds the end as well.
    int64_t end = av_rescale_q(diff, s->timeBase, kHundredNs);
    end = (end < 0 || end >= kUnknownStop) ? kUnknownStop : end + s->timePerFrame;
    if (count < kUnknownStop / s->timePerFrame && count * s->timePerFrame > end) end = count * s->timePerFrame;
    if (end > 0 && end < kUnknownStop && (!s->stopKnown || end > s->stop)) {
      s->stop = end;
      s->stopKnown = true;
    }
  }
  if (av_seek_frame(s->format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
    av_seek_frame(s->format, s->index, s->startPts, AVSEEK_FLAG_BACKWARD);
}

}  // namespace

MediaStream* OpenMediaStream(const char* path, SoundDevice* sound) {
  if (!path || ShouldFail(Fault::MediaOpen)) return nullptr;
  char resolved[4096];
  if (!ResolvePath(path, resolved, sizeof resolved)) return nullptr;
  av_log_set_level(AV_LOG_QUIET);

  auto* s = new MediaStream;
  if (avformat_open_input(&s->format, resolved, nullptr, nullptr) < 0) {
    delete s;
    return nullptr;
  }
  const char* demuxer = s->format->iformat->name;
  const bool stillImage = std::strstr(demuxer, "image2") || std::strstr(demuxer, "_pipe");
  const AVCodec* decoder = nullptr;
  if (stillImage || avformat_find_stream_info(s->format, nullptr) < 0 ||
      (s->index = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 || !decoder) {
    CloseMediaStream(s);
    return nullptr;
  }
  const AVStream* st = s->format->streams[s->index];
  s->timeBase = st->time_base;
  if (s->timeBase.num <= 0 || s->timeBase.den <= 0) s->timeBase = AVRational{1, 90000};
  s->startPts = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  s->width = st->codecpar->width;
  s->height = st->codecpar->height;
  AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  s->timePerFrame = (rate.num > 0 && rate.den > 0) ? av_rescale(10000000, rate.den, rate.num) : 333333;
  if (s->timePerFrame <= 0 || s->timePerFrame > 10000000000) s->timePerFrame = 333333;
  if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
    s->stop = av_rescale_q(st->duration, s->timeBase, kHundredNs);
  } else if (s->format->duration > 0 && s->format->duration != AV_NOPTS_VALUE) {
    s->stop = av_rescale_q(s->format->duration, AV_TIME_BASE_Q, kHundredNs);
  }
  s->stopKnown = s->stop > 0 && s->stop < kUnknownStop;
  if (!s->stopKnown) s->stop = kUnknownStop;

  s->codec = avcodec_alloc_context3(decoder);
  s->packet = av_packet_alloc();
  s->pending = av_frame_alloc();
  s->current = av_frame_alloc();
  if (!s->codec || !s->packet || !s->pending || !s->current ||
      avcodec_parameters_to_context(s->codec, st->codecpar) < 0) {
    CloseMediaStream(s);
    return nullptr;
  }
  s->codec->thread_count = 1;
  if (avcodec_open2(s->codec, decoder, nullptr) < 0) {
    CloseMediaStream(s);
    return nullptr;
  }
  FindStop(s);
  if (sound) {
    const int64_t startUs = st->start_time != AV_NOPTS_VALUE
                                ? av_rescale_q(st->start_time, s->timeBase, AV_TIME_BASE_Q)
                                : int64_t(AV_NOPTS_VALUE);
    s->sound = LoadSoundTrack(resolved, startUs, sound);
  }
  s->startMs = TimeGetTime();
  return s;
}

void CloseMediaStream(MediaStream* s) {
  if (!s) return;
  if (s->sound) ReleaseSoundBuffer(s->sound);
  sws_freeContext(s->scaler);
  av_freep(&s->picture[0]);
  av_frame_free(&s->pending);
  av_frame_free(&s->current);
  av_packet_free(&s->packet);
  avcodec_free_context(&s->codec);
  avformat_close_input(&s->format);
  delete s;
}

void GetMediaFrameSize(MediaStream* s, int* width, int* height) {
  // A picture too large for the device is no picture at all.
  const bool fits = s->width > 0 && s->height > 0 && s->width <= kMediaMaxFrameSide &&
                    s->height <= kMediaMaxFrameSide;
  if (width) *width = fits ? s->width : 0;
  if (height) *height = fits ? s->height : 0;
}

int64_t GetMediaTimePerFrame(MediaStream* s) { return s->timePerFrame; }
int64_t GetMediaStopPosition(MediaStream* s) { return s->stop; }

void SetMediaState(MediaStream* s, int state) {
  Restart(s);
  s->state = state == 1 ? 1 : 0;
  s->paused = false;
  SyncSound(s);
}

int GetMediaState(MediaStream* s) {
  Now(s);
  return s->state;
}

void PauseMedia(MediaStream* s) {
  s->base = Now(s);
  s->paused = true;
  SyncSound(s);
}

int64_t GetMediaTime(MediaStream* s) { return Now(s); }

void SeekMedia(MediaStream* s, int64_t time) {
  if (time < 0) time = 0;
  if (time > s->stop) time = s->stop;
  Now(s);
  s->base = time;
  s->startMs = TimeGetTime();
  SyncSound(s);
  const bool shortForward = s->hasCurrent && time >= s->currentTime && time - s->currentTime < kShortSeek;
  if (shortForward) return;
  const int64_t target = s->startPts + av_rescale_q(time, kHundredNs, s->timeBase);
  if (av_seek_frame(s->format, s->index, target, AVSEEK_FLAG_BACKWARD) >= 0) {
    ResetDecoder(s);
    // The demuxer may land past the target; that is checked at the next picture.
    s->verifySeek = true;
  } else {
    Rewind(s);
  }
}

void SetMediaVolume(MediaStream* s, int32_t volume) {
  s->volume = volume < -10000 ? -10000 : volume > 0 ? 0 : volume;
  if (s->sound) SetSoundBufferVolume(s->sound, s->volume);
}

bool CreateMediaSample(MediaStream* s, DdDevice* device, DdSurface* surface, DdSurface** outSurface,
                       RECT* outRect) {
  if (ShouldFail(Fault::MediaCreateSample)) return false;
  int w = 0, h = 0;
  GetMediaFrameSize(s, &w, &h);
  if (w == 0 || h == 0) return false;
  DdPixelFormat pf{};
  if (surface) {
    GetDdSurfacePixelFormat(surface, &pf);
    int sw = 0, sh = 0;
    GetDdSurfaceSize(surface, &sw, &sh);
    if (SurfaceFormatOf(pf) == AV_PIX_FMT_NONE || sw < w || sh < h) return false;
  } else {
    int mw = 0, mh = 0;
    if (!device || !GetDdDisplayMode(device, &mw, &mh, &pf) || SurfaceFormatOf(pf) == AV_PIX_FMT_NONE)
      pf = DdPixelFormat{32, kPfRgb, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
    DdSurfaceDesc desc{};
    desc.Caps = kCapsOffscreenPlain | kCapsSystemMemory;
    desc.Width = w;
    desc.Height = h;
    desc.HasPixelFormat = true;
    desc.PixelFormat = pf;
    if (device) surface = CreateDdSurface(device, &desc);
    if (!surface) return false;
  }
  av_freep(&s->picture[0]);
  s->surface = surface;
  s->surfaceFormat = SurfaceFormatOf(pf);
  s->currentShown = false;
  if (outSurface) *outSurface = surface;
  if (outRect) *outRect = RECT{0, 0, w, h};
  return true;
}

bool UpdateMediaSample(MediaStream* s) {
  if (!s->surface) return false;
  const int64_t t = Now(s);
  for (;;) {
    if (!s->hasPending) {
      if (s->decoderDone || !DecodeNext(s)) break;
      s->hasPending = true;
      if (s->verifySeek) {
        s->verifySeek = false;
        if (s->pendingTime > t) {
          Rewind(s);
          continue;
        }
      }
    }
    if (s->hasCurrent && s->pendingTime > t) break;
    std::swap(s->current, s->pending);
    s->currentTime = s->pendingTime;
    s->hasCurrent = true;
    s->hasPending = false;
    s->currentShown = false;
  }
  if (s->hasCurrent && !s->currentShown) {
    if (WritePicture(s) != 0) return false;
    s->currentShown = true;
  }
  const bool pastLast =
      s->decoderDone && !s->hasPending && (!s->hasCurrent || t >= s->currentTime + s->timePerFrame);
  return t < s->stop && !pastLast;
}

}  // namespace plat
