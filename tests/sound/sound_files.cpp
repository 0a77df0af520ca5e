/*
 * Builds small audio inputs in memory for the sound tests. Sine makes interleaved 16-bit samples.
 * MakeWave wraps any byte block in a RIFF WAVE with a 16-byte format body, and MakeWave16 joins
 * the two through a PcmFormat header. Mp3Encode and OggEncode feed the same interleaved samples to
 * LAME and to the Vorbis encoder, and each returns the encoded stream as one byte vector. Rms
 * gives a loudness measure, so tests can compare decoded or resampled output with its source
 * without needing exact sample matches.
 */
#include "sound_files.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

// Each frame's value is pushed once per channel, so the result holds frames * channels interleaved
// samples; for example, 44100 stereo frames give 88200 values. The 12000 amplitude keeps peaks
// well inside the int16 range.
std::vector<int16_t> Sine(int frames, int channels, int rate, double hertz) {
  std::vector<int16_t> out;
  for (int i = 0; i < frames; ++i) {
    auto v = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hertz * i / rate));
    for (int c = 0; c < channels; ++c) out.push_back(v);
  }
  return out;
}

// Only the PCM fields are set, with format tag 1; the rest stay zero from the
// value-initialisation. nBlockAlign is bytes per frame: 2 channels of 16 bits give 4, and at 44100
// Hz that makes 176400 bytes per second.
WAVEFORMATEX PcmFormat(int channels, int rate, int bits) {
  WAVEFORMATEX f{};
  f.wFormatTag = 1;
  f.nChannels = static_cast<uint16_t>(channels);
  f.nSamplesPerSec = static_cast<uint32_t>(rate);
  f.wBitsPerSample = static_cast<uint16_t>(bits);
  f.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
  return f;
}

namespace {
// Writes v little-endian, lowest byte first, as RIFF sizes are stored.
void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
}  // namespace

Bytes MakeWave(const WAVEFORMATEX& format, const Bytes& data) {
  Bytes out = {'R', 'I', 'F', 'F'};
  // The RIFF size counts everything after itself: the 4-byte WAVE tag, the 8-byte fmt header, its
  // 16-byte body, the 8-byte data header and the data. With 600 data bytes that is 636.
  Put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size()));
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<unsigned char>(c));
  Put32(out, 16);
  // Only the first 16 bytes of the struct are copied, matching the fmt size of 16 written above;
  // anything the struct holds past them is not written.
  const auto* f = reinterpret_cast<const unsigned char*>(&format);
  out.insert(out.end(), f, f + 16);
  for (char c : std::string("data")) out.push_back(static_cast<unsigned char>(c));
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

Bytes MakeWave16(int channels, int rate, const std::vector<int16_t>& samples) {
  // Samples are copied as raw host-order bytes, 2 per sample, while WAVE data is little-endian, so
  // the result is a valid WAVE only on a little-endian host.
  const auto* p = reinterpret_cast<const unsigned char*>(samples.data());
  return MakeWave(PcmFormat(channels, rate, 16), Bytes(p, p + samples.size() * 2));
}

// Encodes at a constant bitrate without the VBR tag. The output rate equals the input rate, so the
// encoded stream keeps the source rate.
Bytes Mp3Encode(const std::vector<int16_t>& samples, int channels, int rate, int kbps) {
  lame_t lame = lame_init();
  lame_set_num_channels(lame, channels);
  lame_set_in_samplerate(lame, rate);
  lame_set_out_samplerate(lame, rate);
  lame_set_brate(lame, kbps);
  lame_set_mode(lame, channels == 1 ? MONO : STEREO);
  lame_set_bWriteVbrTag(lame, 0);
  lame_init_params(lame);
  int frames = static_cast<int>(samples.size()) / channels;
  // The buffer is sized at frames * 5 / 4 plus two 7200-byte margins, one for the encode and one
  // for the flush, so a single allocation holds both. For example, 44100 frames give 55125 + 14400
  // bytes.
  Bytes out(frames * 5 / 4 + 7200 + 7200);
  std::vector<short> copy(samples.begin(), samples.end());
  int n;
  if (channels == 2) {
    n = lame_encode_buffer_interleaved(lame, copy.data(), frames, out.data(),
                                       static_cast<int>(out.size()));
  } else {
    // Mono passes the same buffer as both the left and the right input.
    n = lame_encode_buffer(lame, copy.data(), copy.data(), frames, out.data(),
                           static_cast<int>(out.size()));
  }
  // The flush writes its remaining frames after the n bytes already produced, into what is left of
  // the buffer; the resize below then trims to n + m.
  int m = lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
  lame_close(lame);
  out.resize(n + m);
  return out;
}

// Writes an Ogg Vorbis stream at VBR quality 0.3. The three header packets are flushed onto their
// own pages first. Samples then go in as 1024-frame pieces, each finished block is analysed, and
// its packets are paged out.
Bytes OggEncode(const std::vector<int16_t>& samples, int channels, int rate) {
  Bytes out;
  auto append = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  vorbis_info info;
  vorbis_info_init(&info);
  vorbis_encode_init_vbr(&info, channels, rate, 0.3f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  ogg_packet header, commentPacket, codePacket;
  vorbis_analysis_headerout(&dsp, &comment, &header, &commentPacket, &codePacket);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &commentPacket);
  ogg_stream_packetin(&stream, &codePacket);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append(page);

  const int frames = static_cast<int>(samples.size()) / channels;
  const int piece = 1024;
  for (int done = 0;; done += piece) {
    // count falls to 0 once done reaches frames. For example, 2500 frames are fed as 1024, 1024
    // and 452, then 0; that last pass still drains the encoder before the loop breaks.
    int count = std::max(0, std::min(piece, frames - done));
    if (count > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, count);
      for (int i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
          // Deinterleaves the input: frame done+i of channel c sits at (done+i)*channels+c.
          // Dividing by 32768 maps int16 values into [-1, 1).
          buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
        }
      }
    }
    vorbis_analysis_wrote(&dsp, count);  // 0 marks the end
    // The loops are nested because one piece can yield several blocks and each block several
    // packets. pageout only emits full pages, so the flush after the loop writes out the partial
    // last page.
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append(page);
      }
    }
    if (count <= 0) break;
  }
  while (ogg_stream_flush(&stream, &page) != 0) append(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// An empty range returns 0 rather than dividing by zero. The sum is kept in double, so squares up
// to 32768 squared cannot overflow.
double Rms(const int16_t* samples, size_t count) {
  double sum = 0;
  for (size_t i = 0; i < count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return count ? std::sqrt(sum / count) : 0.0;
}

