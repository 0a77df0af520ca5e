// Writes small valid sound files into the folder given: seeds for the sound fuzzers.
#include <ogg/ogg.h>

#include <cstdio>
#include <string>

#include "sound_files.h"

namespace {
void Write(const std::string& path, const Bytes& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// The file followed by its own first page under another serial number: a
// second chained link whose headers never complete.
Bytes WithBrokenSecondLink(const Bytes& ogg) {
  const size_t header = 27 + ogg[26];
  size_t body = 0;
  for (size_t i = 27; i < header; ++i) body += ogg[i];
  Bytes page(ogg.begin(), ogg.begin() + static_cast<long>(header + body));
  page[14] ^= 0x5A;  // serial number
  ogg_page p{page.data(), static_cast<long>(header), page.data() + header, static_cast<long>(body)};
  ogg_page_checksum_set(&p);
  Bytes out = ogg;
  out.insert(out.end(), page.begin(), page.end());
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  Write(dir + "/sound_mono8.wav", MakeWave(PcmFormat(1, 8000, 8), Bytes(64, 0x90)));
  Write(dir + "/sound_stereo16.wav", MakeWave16(2, 22050, Sine(200, 2, 22050, 440)));
  Write(dir + "/sound_mpeg1.mp3", Mp3Encode(Sine(2304, 1, 44100, 440), 1, 44100, 64));
  Write(dir + "/sound_mpeg2.mp3", Mp3Encode(Sine(2304, 2, 22050, 440), 2, 22050, 32));
  Write(dir + "/sound_stereo.ogg", OggEncode(Sine(2000, 2, 44100, 440), 2, 44100));
  Write(dir + "/sound_mono.ogg", OggEncode(Sine(1000, 1, 8000, 440), 1, 8000));
  // Meets the leak inside libvorbisfile that the Ogg target suppresses.
  Write(dir + "/sound_chained.ogg", WithBrokenSecondLink(OggEncode(Sine(1000, 1, 8000, 440), 1, 8000)));
  return 0;
}
