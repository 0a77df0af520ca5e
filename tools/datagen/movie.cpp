// The intro movie: a few seconds of MPEG-1 video with MPEG-1 layer II audio
// in a program stream, drawn frame by frame with the set's own font.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <string>

#include "canvas.h"
#include "generate.h"

namespace datagen {

namespace {

// Full screen at the scale the game plays it (1).
constexpr int kWidth = 640, kHeight = 480, kFps = 25, kSeconds = 4, kRate = 44100;

// Owns every libav object EncodeMovie makes, so each early return there frees them. The destructor
// releases packet, frame and both codec contexts with free calls that accept null, then the format
// context; the two AVStream pointers belong to the format context and go with it.
struct Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Encoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) {
      // avformat_free_context does not close the I/O context, so the file opened by avio_open is
      // closed here first.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// Sends one frame, or nullptr to start a flush, then writes every packet the encoder has ready.
// EAGAIN (wants more input) and EOF (flush finished) both end with success; any other negative
// code fails. Timestamps move from the codec's time base to the stream's, which
// avformat_write_header may have changed.
bool Drain(Encoder& e, AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int rc = avcodec_receive_packet(codec, e.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
    e.packet->stream_index = stream->index;
    if (av_interleaved_write_frame(e.format, e.packet) < 0) return false;
  }
}

// Draws frame n on an RGB canvas, then converts it to YUV 4:2:0 with limited-range coefficients:
// white (255, 255, 255) gives Y = 16 + 219.9 * 255 / 256, about 235, and Cb = Cr = 128.
void DrawFrame(int n, AVFrame* f) {
  Canvas cv(kWidth, kHeight, Rgb{0, 0, 0}, 255);
  const double t = double(n) / kFps;
  // The colors brighten with t; at the last frame, n 99 and t 3.96, red reaches 59 at the top and
  // 199 at the bottom, both within a byte.
  cv.VerticalGradient(0, kHeight, Rgb{uint8_t(20 + 10 * t), 20, 80}, Rgb{uint8_t(120 + 20 * t), 60, 30});
  // The ball's center swings over x 120-520 and y 220-380, so with radius 48 it stays inside the
  // 640 by 480 frame.
  cv.FillEllipse(kWidth / 2.0 + std::cos(t * 2) * 200, 300 + std::sin(t * 3) * 80, 48, 48, Rgb{255, 220, 80});
  cv.TextInBox(40, 80, kWidth - 80, 120, "GRALT", Rgb{255, 255, 255});
  cv.Text(16, kHeight - 32, 2, "FRAME " + std::to_string(n), Rgb{200, 200, 200});
  // Rows are addressed by linesize, which libav may pad beyond the width.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb c = cv.color[static_cast<size_t>(y) * kWidth + x];
      f->data[0][y * f->linesize[0] + x] =
          static_cast<uint8_t>(16 + (65.7 * c.r + 129.1 * c.g + 25.1 * c.b) / 256);
    }
  }
  // Chroma is half size each way and takes the top-left pixel of each 2 by 2 block rather than an
  // average.
  for (int y = 0; y < kHeight / 2; ++y) {
    for (int x = 0; x < kWidth / 2; ++x) {
      const Rgb c = cv.color[static_cast<size_t>(y * 2) * kWidth + x * 2];
      f->data[1][y * f->linesize[1] + x] = static_cast<uint8_t>(128 + (-37.9 * c.r - 74.5 * c.g + 112.4 * c.b) / 256);
      f->data[2][y * f->linesize[2] + x] = static_cast<uint8_t>(128 + (112.4 * c.r - 94.2 * c.g - 18.2 * c.b) / 256);
    }
  }
}

}  // namespace

// Opens the MPEG program-stream muxer and both encoders, creates and opens the file, writes the
// header, then encodes 100 pictures with the audio kept in step, flushes both encoders and writes
// the trailer. Any failure puts a message beginning "movie: " into *error, which must not be null,
// and returns false; Encoder's destructor frees whatever was made.
bool EncodeMovie(const std::string& path, std::string* error) {
  av_log_set_level(AV_LOG_ERROR);
  Encoder e;
  auto fail = [error](const char* what) {
    *error = std::string("movie: ") + what;
    return false;
  };
  if (avformat_alloc_output_context2(&e.format, nullptr, "mpeg", path.c_str()) < 0) return fail("no muxer");
  const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
  if (!vcodec || !acodec) return fail("no encoder");

  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.video = avcodec_alloc_context3(vcodec);
  e.video->width = kWidth;
  e.video->height = kHeight;
  e.video->time_base = AVRational{1, kFps};
  e.video->framerate = AVRational{kFps, 1};
  e.video->pix_fmt = AV_PIX_FMT_YUV420P;
  e.video->bit_rate = 2000000;
  e.video->gop_size = 12;
  // Without B-frames the encoder emits pictures in display order.
  e.video->max_b_frames = 0;
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.video, vcodec, nullptr) < 0) return fail("video encoder");
  avcodec_parameters_from_context(e.videoStream->codecpar, e.video);
  e.videoStream->time_base = e.video->time_base;

  e.audioStream = avformat_new_stream(e.format, nullptr);
  e.audio = avcodec_alloc_context3(acodec);
  e.audio->sample_rate = kRate;
  e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
  av_channel_layout_default(&e.audio->ch_layout, 2);
  e.audio->bit_rate = 128000;
  e.audio->time_base = AVRational{1, kRate};
  if (avcodec_open2(e.audio, acodec, nullptr) < 0) return fail("audio encoder");
  avcodec_parameters_from_context(e.audioStream->codecpar, e.audio);
  e.audioStream->time_base = e.audio->time_base;

  std::string dirError;
  if (!WriteFile(path, Bytes(), &dirError)) return fail("cannot create the file");
  if (avio_open(&e.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return fail("cannot open the file");
  if (avformat_write_header(e.format, nullptr) < 0) return fail("header");

  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  if (!e.frame || !e.packet) return fail("memory");

  // MP2 takes a fixed number of samples per frame, 1152, read here from the opened context;
  // totalSamples is 4 * 44100 = 176,400.
  const int frameSamples = e.audio->frame_size;
  int64_t audioPts = 0;
  const int64_t totalSamples = int64_t(kSeconds) * kRate;
  for (int n = 0; n < kFps * kSeconds; ++n) {
    // The one AVFrame serves both video and audio, so it is released and described anew before
    // each buffer is allocated.
    av_frame_unref(e.frame);
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = kWidth;
    e.frame->height = kHeight;
    if (av_frame_get_buffer(e.frame, 0) < 0) return fail("frame");
    DrawFrame(n, e.frame);
    // pts counts pictures, in the 1/25 time base set above.
    e.frame->pts = n;
    if (!Drain(e, e.video, e.videoStream, e.frame)) return fail("video frame");
    // The audio follows the pictures: a rising chime.
    const int64_t until = int64_t(n + 1) * kRate / kFps;
    // Audio is encoded until it reaches the end of this picture, (n + 1) * 1764 samples: after
    // picture 0 that takes two blocks, ending at 2304. The cap at 176,400 is crossed by the last
    // block, so 154 blocks end at 177,408.
    while (audioPts < until && audioPts < totalSamples) {
      av_frame_unref(e.frame);
      e.frame->format = AV_SAMPLE_FMT_S16;
      e.frame->nb_samples = frameSamples;
      e.frame->sample_rate = kRate;
      av_channel_layout_default(&e.frame->ch_layout, 2);
      if (av_frame_get_buffer(e.frame, 0) < 0) return fail("audio frame");
      auto* s = reinterpret_cast<int16_t*>(e.frame->data[0]);
      for (int i = 0; i < frameSamples; ++i) {
        const double t = double(audioPts + i) / kRate;
        // The pitch steps up 110 Hz every half second, from 220 Hz to 990 Hz in the last half, and
        // each half second's note decays from a peak of 0.3 of full scale.
        const double v = 0.3 * std::sin(2 * M_PI * (220 + 110 * std::floor(t * 2)) * t) * std::exp(-3 * std::fmod(t, 0.5));
        // S16 is interleaved, so data[0] holds left and right pairs; both channels get the same
        // sample.
        s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(v * 32767);
      }
      e.frame->pts = audioPts;
      audioPts += frameSamples;
      if (!Drain(e, e.audio, e.audioStream, e.frame)) return fail("audio samples");
    }
  }
  // nullptr tells each encoder to flush the packets it still holds.
  if (!Drain(e, e.video, e.videoStream, nullptr) || !Drain(e, e.audio, e.audioStream, nullptr)) {
    return fail("flush");
  }
  // The trailer completes the file; the destructor then closes it.
  if (av_write_trailer(e.format) < 0) return fail("trailer");
  return true;
}

}  // namespace datagen
