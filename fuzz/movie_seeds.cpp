// Writes short MPEG-1 movies into the fuzz seed folder, so that the movie
// target starts from streams the demuxer and the decoder accept:
// movie_seeds <folder>. One holds pictures only; the other adds MPEG-1
// layer II sound, as the game's intro movie has.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// Ten pictures of 32 by 32 at 25 per second make 0.4 seconds of movie; at 44100 samples per second
// each picture spans 44100 / 25 = 1764 samples of sound.
constexpr int kWidth = 32, kHeight = 32, kFps = 25, kFrames = 10, kRate = 44100;

// Owns every FFmpeg object of one movie, so each early false return in WriteMovie frees them
// through the destructor; WriteMovie checks frame and packet before use, and one frame serves
// pictures and sound in turn.
struct Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  // The output file is closed before the format context is freed, because freeing the context does
  // not close its I/O; the codec contexts may still be null here when sound is off or a step
  // failed.
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Hands one frame to the encoder, or nullptr to flush it, then writes every packet it has ready;
  // receiving stops on EAGAIN or end of stream, which are not failures here. Timestamps are
  // rescaled because the muxer may pick its own stream time base when the header is written.
  bool Send(AVCodecContext* codec, AVStream* stream, AVFrame* f) {
    if (avcodec_send_frame(codec, f) < 0) return false;
    while (avcodec_receive_packet(codec, packet) == 0) {
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
    return true;
  }
};

// A square that moves across a gradient, so that frames differ and the
// encoder writes motion as well as whole pictures.
void DrawPicture(int n, AVFrame* f) {
  // Luma runs from 16 in the top row to 16 + 6 * 31 = 202 in the bottom row, with an 8 by 8 square
  // of 235 in rows 8 to 15 that moves 2 pixels right per picture; for picture 9 it covers columns
  // 18 to 25, inside the 32 columns.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool square = x >= 2 * n && x < 2 * n + 8 && y >= 8 && y < 16;
      f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(square ? 235 : 16 + 6 * y);
    }
  // For 4:2:0 the chroma planes are 16 by 16; their values go from 128 up to 173 across and from
  // 128 down to 83 downward.
  for (int y = 0; y < kHeight / 2; ++y)
    for (int x = 0; x < kWidth / 2; ++x) {
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + 3 * x);
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 - 3 * y);
    }
}

bool WriteMovie(const std::string& path, bool withSound) {
  Encoder e;
  if (!e.frame || !e.packet) return false;
  if (avformat_alloc_output_context2(&e.format, nullptr, "mpeg", path.c_str()) < 0) return false;
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  const AVCodec* acodec = withSound ? avcodec_find_encoder(AV_CODEC_ID_MP2) : nullptr;
  if (!vcodec || (withSound && !acodec)) return false;

  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.video = avcodec_alloc_context3(vcodec);
  if (!e.videoStream || !e.video) return false;
  e.video->width = kWidth;
  e.video->height = kHeight;
  // With a time base of one picture, each picture's pts is simply its number n.
  e.video->time_base = AVRational{1, kFps};
  e.video->framerate = AVRational{kFps, 1};
  e.video->pix_fmt = AV_PIX_FMT_YUV420P;
  e.video->bit_rate = 200000;
  // A group of four pictures with one B-picture makes intra, predicted and bidirectional pictures
  // all appear within ten frames.
  e.video->gop_size = 4;
  e.video->max_b_frames = 1;
  if (avcodec_open2(e.video, vcodec, nullptr) < 0) return false;
  avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
  e.videoStream->time_base = e.video->time_base;

  if (withSound) {
    e.audioStream = avformat_new_stream(e.format, nullptr);
    e.audio = avcodec_alloc_context3(acodec);
    if (!e.audioStream || !e.audio) return false;
    e.audio->sample_rate = kRate;
    e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&e.audio->ch_layout, 1);
    e.audio->bit_rate = 64000;
    e.audio->time_base = AVRational{1, kRate};
    if (avcodec_open2(e.audio, acodec, nullptr) < 0) return false;
    avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);
    e.audioStream->time_base = e.audio->time_base;
  }

  if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(e.format, nullptr) < 0) return false;
  int64_t samples = 0;
  for (int n = 0; n < kFrames; ++n) {
    // The frame is unreffed before each refill, because av_frame_get_buffer needs a frame without
    // buffers and its last use may have been sound.
    av_frame_unref(e.frame);
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = kWidth;
    e.frame->height = kHeight;
    if (av_frame_get_buffer(e.frame, 0) < 0) return false;
    DrawPicture(n, e.frame);
    e.frame->pts = n;
    if (!e.Send(e.video, e.videoStream, e.frame)) return false;
    // The sound keeps up with the pictures: a plain tone.
    while (withSound && samples < int64_t(n + 1) * kRate / kFps) {
      av_frame_unref(e.frame);
      e.frame->format = AV_SAMPLE_FMT_S16;
      e.frame->nb_samples = e.audio->frame_size;
      e.frame->sample_rate = kRate;
      av_channel_layout_default(&e.frame->ch_layout, 1);
      if (av_frame_get_buffer(e.frame, 0) < 0) return false;
      auto* s = reinterpret_cast<int16_t*>(e.frame->data[0]);
      for (int i = 0; i < e.frame->nb_samples; ++i)
        s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 440 * double(samples + i) / kRate));
      e.frame->pts = samples;
      samples += e.frame->nb_samples;
      if (!e.Send(e.audio, e.audioStream, e.frame)) return false;
    }
  }
  // Flushing drains the pictures the encoder still holds for B-picture reordering, then the last
  // sound frames; the trailer is written only after both.
  if (!e.Send(e.video, e.videoStream, nullptr)) return false;
  if (withSound && !e.Send(e.audio, e.audioStream, nullptr)) return false;
  return av_write_trailer(e.format) >= 0;
}

}  // namespace

// Both movies are attempted even if the first fails; the exit code is 1 when no folder is given or
// either write failed.
int main(int argc, char** argv) {
  if (argc < 2) return 1;
  av_log_set_level(AV_LOG_ERROR);
  const std::string dir = argv[1];
  const bool pictures = WriteMovie(dir + "/pictures.mpg", false);
  const bool withSound = WriteMovie(dir + "/with_sound.mpg", true);
  return pictures && withSound ? 0 : 1;
}
