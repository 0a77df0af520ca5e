/*
 * Shared setup for the movie tests. WriteMovie encodes a short MPEG-1 program stream of flat
 * frames, each in the colour FrameColour gives its index, optionally with a stereo tone. MovieTest
 * writes that file before starting the screen. AllNear checks decoded pixels against a frame's
 * colour within a tolerance that is wide enough for the lossy codec but under half the gap between
 * frames, so LastFrameShown can name the one frame a graphic shows. Tests advance the virtual
 * clock by kFrameMs, which matches the stream's 25 frames per second.
 */
#pragma once
// Movie tests: small MPEG-1 files encoded here with libavcodec, one flat
// colour per frame so that every picture can be told apart after the lossy
// round trip, on a started headless screen with the virtual clock.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "graph_test_support.h"
#include "graphics/movie.h"

namespace movie_test {

constexpr int kWidth = 64, kHeight = 48, kFps = 25, kFrames = 50;
// 1000 / 25 = 40 ms per frame.
constexpr int kFrameMs = 1000 / kFps;

// Frame n's colour as 0xRRGGBB: neighbours differ by 28 or more in a channel.
inline uint32_t FrameColour(int n) {
  // Red steps by 30 through 7 values, and green steps by 28 every 7 frames. Frame 8 is r 50, g 48,
  // b 100; frame 49 reaches g 216, all within a byte.
  const int r = 20 + 30 * (n % 7), g = 20 + 28 * (n / 7), b = 100;
  return uint32_t(r << 16 | g << 8 | b);
}

// At 25 fps, each video frame spans 44100 / 25 = 1764 audio samples.
constexpr int kSoundRate = 44100;

// Writes an MPEG-1 program stream of `frames` flat frames, with a steady
// 440 Hz tone in MPEG-1 layer II when asked; false on failure.
inline bool WriteMovie(const std::string& path, int frames = kFrames, bool withSound = false) {
  const int width = kWidth, height = kHeight;
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "mpeg", path.c_str()) < 0) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  const AVCodec* soundCodec = withSound ? avcodec_find_encoder(AV_CODEC_ID_MP2) : nullptr;
  AVStream* soundStream = withSound ? avformat_new_stream(format, nullptr) : nullptr;
  AVCodecContext* a = withSound ? avcodec_alloc_context3(soundCodec) : nullptr;
  // Any failed allocation turns ok false. Later steps are then skipped, but the cleanup at the end
  // still runs.
  bool ok = codec && stream && c && frame && packet && (!withSound || (soundCodec && soundStream && a));
  // Sends one frame, or nullptr to flush, then writes every packet the encoder yields. Each
  // packet's timestamps are rescaled from the codec to the stream time base and the packet is
  // tagged with its stream.
  auto encode = [&](AVCodecContext* cc, AVStream* st, AVFrame* f) {
    if (avcodec_send_frame(cc, f) < 0) return false;
    while (avcodec_receive_packet(cc, packet) == 0) {
      av_packet_rescale_ts(packet, cc->time_base, st->time_base);
      packet->stream_index = st->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
    return true;
  };
  auto drain = [&](AVFrame* f) { return encode(c, stream, f); };
  if (ok && withSound) {
    a->sample_rate = kSoundRate;
    a->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&a->ch_layout, 2);
    a->bit_rate = 128000;
    a->time_base = AVRational{1, kSoundRate};
    // Opens the encoder before copying its parameters, so the stream gets settled values such as
    // the frame size.
    ok = avcodec_open2(a, soundCodec, nullptr) >= 0 && avcodec_parameters_from_context(soundStream->codecpar, a) >= 0;
    soundStream->time_base = a->time_base;
  }
  int64_t soundPts = 0;
  if (ok) {
    c->width = width;
    c->height = height;
    c->time_base = AVRational{1, kFps};
    c->framerate = AVRational{kFps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Short groups with no B frames, and a fixed quantiser of 2 through QSCALE, keep the flat
    // colours close after decoding.
    c->gop_size = 5;
    c->max_b_frames = 0;
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 2;
    ok = avcodec_open2(c, codec, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, c) >= 0;
    stream->time_base = c->time_base;
  }
  ok = ok && avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
  for (int n = 0; ok && n < frames; ++n) {
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    // A fresh buffer each time, since av_frame_unref released the last one.
    if (av_frame_get_buffer(frame, 0) < 0) {
      ok = false;
      break;
    }
    const uint32_t rgb = FrameColour(n);
    const double r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Converts RGB to studio-range YCbCr with rounding: frame 0 (20, 20, 100) gives y 41, u 163, v
    // 122.
    const int y = int(16.5 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
    const int u = int(128.5 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
    const int v = int(128.5 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
    for (int row = 0; row < height; ++row) memset(frame->data[0] + row * frame->linesize[0], y, size_t(width));
    // 4:2:0 layout: the chroma planes are half width and half height.
    for (int row = 0; row < height / 2; ++row) {
      memset(frame->data[1] + row * frame->linesize[1], u, size_t(width / 2));
      memset(frame->data[2] + row * frame->linesize[2], v, size_t(width / 2));
    }
    frame->pts = n;
    ok = drain(frame);
    // Audio is added until it covers video to the end of frame n, (n + 1) * 1764 samples, which
    // keeps the two streams interleaved.
    while (ok && withSound && soundPts < int64_t(n + 1) * kSoundRate / kFps) {
      av_frame_unref(frame);
      frame->format = AV_SAMPLE_FMT_S16;
      // frame_size is the encoder's samples per frame, set by avcodec_open2.
      frame->nb_samples = a->frame_size;
      frame->sample_rate = kSoundRate;
      av_channel_layout_default(&frame->ch_layout, 2);
      if (av_frame_get_buffer(frame, 0) < 0) {
        ok = false;
        break;
      }
      auto* samples = reinterpret_cast<int16_t*>(frame->data[0]);
      for (int i = 0; i < a->frame_size; ++i)
        samples[2 * i] = samples[2 * i + 1] = int16_t(8000 * std::sin(6.283185307 * 440 * double(soundPts + i) / kSoundRate));
      frame->pts = soundPts;
      soundPts += a->frame_size;
      ok = encode(a, soundStream, frame);
    }
  }
  // nullptr flushes each encoder before the trailer is written. Every step runs only while ok
  // holds.
  ok = ok && drain(nullptr) && (!withSound || encode(a, soundStream, nullptr)) && av_write_trailer(format) >= 0;
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&c);
  avcodec_free_context(&a);
  // pb is set only if avio_open succeeded.
  if (format->pb) avio_closep(&format->pb);
  avformat_free_context(format);
  return ok;
}

// True when every pixel lies within `tolerance` of `rgb` in each channel.
inline ::testing::AssertionResult AllNear(const std::vector<uint32_t>& pixels, uint32_t rgb, int tolerance = 12) {
  for (size_t i = 0; i < pixels.size(); ++i) {
    // Checks the blue, green and red bytes; the top byte is ignored.
    for (int shift = 0; shift < 24; shift += 8) {
      const int got = int(pixels[i] >> shift & 0xFF), want = int(rgb >> shift & 0xFF);
      if (std::abs(got - want) > tolerance)
        return ::testing::AssertionFailure() << "pixel " << i << " is " << std::hex << pixels[i] << ", want ~"
                                             << rgb;
    }
  }
  // Empty input counts as failure, so a check cannot pass on no pixels.
  if (pixels.empty()) return ::testing::AssertionFailure() << "no pixels";
  return ::testing::AssertionSuccess();
}

}  // namespace movie_test

class MovieTest : public GraphTest {
 protected:
  void TearDown() override {
    // Releases any key a test held so it cannot reach the next test.
    plat::test::ReleaseAllKeys();
    GraphTest::TearDown();
  }
  // A started screen with the test movie written beside it.
  void StartWithMovie(int bits = 32, bool withSound = false) {
    // The movie is written before the screen starts. On failure the ASSERT returns from this
    // helper only.
    ASSERT_TRUE(movie_test::WriteMovie("m.mpg", movie_test::kFrames, withSound));
    StartScreen(bits);
  }
  // Draws the graphic (which refreshes its frame) and reads its pixels.
  std::vector<uint32_t> DrawnPixels(int handle) {
    EXPECT_EQ(DrawGraph(0, 0, handle, 0), 0);
    return GraphPixels(handle);
  }
  static int LastFrameShown(int handle) {
    const auto px = GraphPixels(handle);
    // Frames differ by 28 or more in some channel, over twice the tolerance of 12, so at most one
    // n matches. Returns -1 when none does.
    for (int n = 0; n < movie_test::kFrames; ++n)
      if (movie_test::AllNear(px, movie_test::FrameColour(n))) return n;
    return -1;
  }
};
