// Recognising and decoding sound data: WAVE chunks, MPEG header maths,
// real MP3 and Ogg Vorbis decoding.
#include <ogg/ogg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing.h"
#include "sound_fixture.h"

namespace {

// The value is written low byte first. For example, 0x12345678 becomes 78 56 34 12.
void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Only the characters are appended, never the terminating zero.
void PutText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// A nonzero sizeField lets a chunk claim more bytes than it holds, which is how the truncated and
// oversized cases are built.
struct Chunk {
  const char* id;
  Bytes body;
  uint32_t sizeField = 0;  // 0: the body's size
};

// A RIFF form of the chunks; odd bodies get their pad byte.
Bytes Riff(const std::vector<Chunk>& chunks, const char* form = "WAVE") {
  // The RIFF size field stays 0. The accepted cases below show that the chunk walk does not depend
  // on it.
  Bytes out;
  PutText(out, "RIFF");
  Put32(out, 0);
  PutText(out, form);
  for (const Chunk& c : chunks) {
    PutText(out, c.id);
    Put32(out, c.sizeField ? c.sizeField : static_cast<uint32_t>(c.body.size()));
    out.insert(out.end(), c.body.begin(), c.body.end());
    // The pad byte is written but not counted in the size field. A 3-byte junk chunk therefore
    // occupies 4 bytes on disk while declaring 3.
    if (c.body.size() & 1) out.push_back(0);
  }
  return out;
}

// At most sizeof(WAVEFORMATEX) bytes of f are copied, and the rest stays 0xEE. A 16-byte body
// drops cbSize, while a 50-byte body keeps it and adds filler bytes.
Bytes FormatBody(const WAVEFORMATEX& f, size_t size = 16) {
  Bytes body(size, 0xEE);
  std::memcpy(body.data(), &f, std::min<size_t>(size, sizeof f));
  return body;
}

// Reads the header of `bytes`; the format is released here.
struct Header {
  int size;
  int formatSize;
  WAVEFORMATEX format;
};
// A refused header leaves format null, so h.format stays zeroed and only h.size (-1) matters. An
// Ogg source opened during the read is closed here before the format is freed.
Header ReadHeader(const Bytes& bytes) {
  MemSource m(bytes);
  WAVEFORMATEX* format = nullptr;
  int formatSize = 0;
  int isOgg = 0;
  OggVorbis_File* vorbis = nullptr;
  int size = ReadSoundHeader(&m.source, &format, &formatSize, &isOgg, &vorbis);
  Header h{size, formatSize, {}};
  if (format != nullptr) {
    h.format = *format;
    if (isOgg) CloseOggSource(vorbis);
  }
  std::free(format);
  return h;
}

struct Decoded {
  int size;
  Bytes data;
  WAVEFORMATEX format;
};
// The format is read only when size is at least 0. Freeing null pointers after a refusal is a
// no-op.
Decoded Decode(const Bytes& bytes) {
  void* data = nullptr;
  WAVEFORMATEX* format = nullptr;
  int size = DecodeSoundImageToPcm(bytes.data(), static_cast<int>(bytes.size()), &data, &format,
                                   nullptr, 0, nullptr, 0);
  Decoded d{size, {}, {}};
  if (size >= 0) {
    d.data.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    d.format = *format;
  }
  std::free(data);
  std::free(format);
  return d;
}

// The decoded bytes are read as native 16-bit samples, which is valid for the PCM output the tests
// request.
const int16_t* Samples(const Decoded& d) { return reinterpret_cast<const int16_t*>(d.data.data()); }

// An MPEG frame: header bytes FF b1 b2 b3 and a silent body, `length` bytes in all.
Bytes Frame(uint8_t b1, uint8_t b2, int length, uint8_t b3 = 0) {
  // The length includes the 4 header bytes, so a 417-byte frame has 413 body bytes.
  Bytes f(length, 0);
  f[0] = 0xFF;
  f[1] = b1;
  f[2] = b2;
  f[3] = b3;
  return f;
}

Bytes Frames(uint8_t b1, uint8_t b2, int length, int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    Bytes f = Frame(b1, b2, length);
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// By the MPEG audio header layout, 0xFB sets the last sync bits, version MPEG-1, layer III and no
// CRC. 0xF3 sets version MPEG-2 with layer III, and 0xF5 sets MPEG-2 with layer II.
constexpr uint8_t kMpeg1Layer3 = 0xFB;
constexpr uint8_t kMpeg2Layer3 = 0xF3;
constexpr uint8_t kMpeg2Layer2 = 0xF5;
const Bytes kBadHeader = {0xFF, kMpeg1Layer3, 0xF0, 0x00};  // bit-rate index 15

}  // namespace

using SoundDecode = SoundTest;

// The format size is never below 18, because the reader returns a whole WAVEFORMATEX even for a
// 16-byte fmt chunk. In that case cbSize reads 0 rather than the 0xEE filler.
TEST_F(SoundDecode, WaveChunksAreWalkedFromFmtToData) {
  const WAVEFORMATEX pcm = PcmFormat(2, 22050, 16);
  const Bytes eight(8, 0x42);
  WAVEFORMATEX extended = pcm;
  extended.cbSize = 34;
  struct Case {
    const char* name;
    Bytes file;
    int size;
    int formatSize;
  } cases[] = {
      {"plain", Riff({{"fmt ", FormatBody(pcm)}, {"data", eight}}), 8, 18},
      {"long fmt", Riff({{"fmt ", FormatBody(extended, 50)}, {"data", eight}}), 8, 50},
      {"odd chunk padded",
       Riff({{"fmt ", FormatBody(pcm)}, {"junk", Bytes(3, 0x61)}, {"LIST", Bytes(5, 1)},
             {"data", eight}}),
       8, 18},
      {"short data", Riff({{"fmt ", FormatBody(pcm)}, {"data", eight, 1000}}), 8, 18},
      {"fmt not first", Riff({{"junk", Bytes(4, 0)}, {"fmt ", FormatBody(pcm)}, {"data", eight}}),
       -1, 0},
      {"no data", Riff({{"fmt ", FormatBody(pcm)}, {"LIST", Bytes(4, 0)}}), -1, 0},
      {"chunk past the end",
       Riff({{"fmt ", FormatBody(pcm)}, {"junk", Bytes(4, 0), 0xFFFFFFF0u}, {"data", eight}}), -1,
       0},
      {"fmt past the end", Riff({{"fmt ", FormatBody(pcm), 0x7FFFFFFF}}), -1, 0},
      {"not WAVE", Riff({{"fmt ", FormatBody(pcm)}, {"data", eight}}, "AVI "), -1, 0},
  };
  // A data chunk that claims 1000 bytes but holds 8 is reported as 8. A file whose first chunk is
  // not fmt is refused, as is one without a data chunk or with a chunk running past the end.
  for (const Case& c : cases) {
    Header h = ReadHeader(c.file);
    EXPECT_EQ(h.size, c.size) << c.name;
    if (c.size >= 0) {
      EXPECT_EQ(h.formatSize, c.formatSize) << c.name;
      EXPECT_EQ(h.format.nSamplesPerSec, 22050u) << c.name;
      EXPECT_EQ(h.format.cbSize, c.formatSize == 18 ? 0 : 34) << c.name;
    }
  }
}

TEST_F(SoundDecode, WaveFormatsWithZeroFieldsAreRefused) {
  const WAVEFORMATEX pcm = PcmFormat(1, 8000, 16);
  std::vector<std::pair<const char*, WAVEFORMATEX>> cases;
  WAVEFORMATEX f = pcm;
  f.nChannels = 0;
  cases.push_back({"channels", f});
  f = pcm;
  f.nSamplesPerSec = 0;
  cases.push_back({"rate", f});
  f = pcm;
  f.nAvgBytesPerSec = 0;
  cases.push_back({"bytes per second", f});
  f = pcm;
  f.nBlockAlign = 0;
  cases.push_back({"block align", f});
  f = pcm;
  f.wBitsPerSample = 0;
  cases.push_back({"bits", f});
  // Each case zeroes one field of an otherwise valid format. Both the header reader and the loader
  // must refuse it, and no table slot may be taken.
  for (auto& [name, format] : cases) {
    Bytes file = MakeWave(format, Bytes(16, 0));
    EXPECT_EQ(ReadHeader(file).size, -1) << name;
    EXPECT_EQ(LoadSoundImage(file.data(), static_cast<int>(file.size())), -1) << name;
  }
  EXPECT_EQ(SoundTable.Count, 0);
}

TEST_F(SoundDecode, PcmWaveIsDeliveredUnchangedAndShortDataZeroFilled) {
  Bytes samples = {1, 2, 3, 4, 5, 6, 7, 8};
  Decoded d = Decode(MakeWave(PcmFormat(1, 8000, 16), samples));
  EXPECT_EQ(d.size, 8);
  EXPECT_EQ(d.data, samples);
  // PCM data needs no conversion, so the audio converter is never opened.
  EXPECT_EQ(plat::test::CallCount(plat::Fault::AcmOpen), 0);

  // The data chunk says 10 bytes but only 6 follow: 6 are delivered.
  Bytes file = Riff({{"fmt ", FormatBody(PcmFormat(1, 8000, 16))}, {"data", Bytes(6, 9), 10}});
  // Only the 6 bytes actually present are returned, even though the chunk claims 10.
  d = Decode(file);
  EXPECT_EQ(d.data, Bytes(6, 9));
}

TEST_F(SoundDecode, MpegFrameLengthsAndBitRates) {
  struct Case {
    uint8_t b1, b2;
    int length;
    uint32_t rate;
    uint32_t bytesPerSecond;
    uint16_t channels;
  } cases[] = {
      {kMpeg1Layer3, 0x90, 417, 44100, 16000, 2},  // 128 kbit/s
      {kMpeg1Layer3, 0x94, 384, 48000, 16000, 2},
      {kMpeg1Layer3, 0x92, 418, 44100, 16000, 2},  // padded
      {kMpeg2Layer3, 0x80, 208, 22050, 8000, 2},   // 64 kbit/s
      {kMpeg2Layer2, 0x80, 417, 22050, 8000, 2},
      {kMpeg2Layer3, 0xD0, 470, 22050, 18000, 2},  // index 13: 144 kbit/s
      {0xFF, 0x90, 312, 44100, 36000, 2},          // MPEG-1 Layer I, 288 kbit/s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes file = Frames(c.b1, c.b2, c.length, 3);
    MemSource m(file);
    WAVEFORMATEX* format = nullptr;
    int formatSize = 0;
    // The result is the audio length, which for three identical frames is 3 * length bytes.
    EXPECT_EQ(ParseMp3Header(&m.source, &format, &formatSize), 3 * c.length);
    ASSERT_NE(format, nullptr);
    auto* mp3 = reinterpret_cast<MPEGLAYER3WAVEFORMAT*>(format);
    // The format size of 30 is the 18-byte WAVEFORMATEX plus the 12 bytes that cbSize announces.
    EXPECT_EQ(formatSize, 30);
    EXPECT_EQ(mp3->wfx.wFormatTag, 0x55);
    EXPECT_EQ(mp3->wfx.nSamplesPerSec, c.rate);
    EXPECT_EQ(mp3->wfx.nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(mp3->wfx.nChannels, c.channels);
    EXPECT_EQ(mp3->nBlockSize, c.length + 4);
    EXPECT_EQ(mp3->wfx.cbSize, 12);
    EXPECT_EQ(mp3->nCodecDelay, 1393);
    std::free(format);
  }
}

TEST_F(SoundDecode, MpegTagsAreSkippedAndEveryHeaderChecked) {
  const Bytes frames = Frames(kMpeg1Layer3, 0x90, 417, 4);
  // ID3v2 with size bytes 00 00 02 01: audio at 257 + 10; a bad header inside the tag is not read.
  Bytes v23 = {'I', 'D', '3', 3, 0, 0, 0, 0, 2, 1};
  v23.resize(267, 0);
  std::copy(kBadHeader.begin(), kBadHeader.end(), v23.begin() + 100);
  Bytes v24 = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 2, 1};  // with a footer
  v24.resize(277, 0);
  std::copy(kBadHeader.begin(), kBadHeader.end(), v24.begin() + 270);
  Bytes tail = {'T', 'A', 'G'};
  tail.resize(128, 0);
  std::copy(kBadHeader.begin(), kBadHeader.end(), tail.begin() + 20);
  Bytes mono = Frame(kMpeg1Layer3, 0x90, 417, 0xC0);

  // The bad headers are placed inside the tags. These cases pass only if the tags are skipped as a
  // whole rather than scanned.
  struct Case {
    const char* name;
    Bytes file;
    int size;
  } cases[] = {
      {"ID3v2.3", Concat({v23, frames}), 4 * 417},
      {"ID3v2.4 footer", Concat({v24, frames}), 4 * 417},
      {"TAG tail", Concat({frames, tail}), 4 * 417},
      {"junk before the first frame", Concat({Bytes{0xFF, 0x00, 0x12}, frames}), 4 * 417},
      {"bad second header", Concat({Frame(kMpeg1Layer3, 0x90, 417), kBadHeader, frames}), -1},
      {"free format", Concat({Frame(kMpeg1Layer3, 0x00, 417), frames}), -1},
      {"reserved rate", Concat({Frame(kMpeg1Layer3, 0x9C, 417), frames}), -1},
      {"reserved layer", Concat({Frame(0xF9, 0x90, 417), frames}), -1},
      {"no frame", Bytes(500, 0x00), -1},
      {"mono", Concat({mono, frames}), 5 * 417},
  };
  for (const Case& c : cases) {
    MemSource m(c.file);
    WAVEFORMATEX* format = nullptr;
    EXPECT_EQ(ParseMp3Header(&m.source, &format, nullptr), c.size) << c.name;
    if (c.size >= 0) {
      // The stream stands at the first frame.
      EXPECT_EQ(TellMemStream(m.stream), static_cast<int>(c.file.size()) - c.size -
                                             (std::string(c.name) == "TAG tail" ? 128 : 0))
          << c.name;
      EXPECT_EQ(format->nChannels, std::string(c.name) == "mono" ? 1 : 2) << c.name;
    }
    std::free(format);
  }
}

TEST_F(SoundDecode, Mp3DecodesToPcmAtItsOwnRateAndChannels) {
  struct Case {
    int channels, rate, kbps;
  } cases[] = {{1, 44100, 128}, {2, 22050, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const int frames = c.rate / 2;
    std::vector<int16_t> input = Sine(frames, c.channels, c.rate, 441);
    Bytes mp3 = Mp3Encode(input, c.channels, c.rate, c.kbps);
    Decoded d = Decode(mp3);
    ASSERT_GT(d.size, 0);
    EXPECT_EQ(d.format.wFormatTag, 1);
    EXPECT_EQ(d.format.nChannels, c.channels);
    EXPECT_EQ(d.format.nSamplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(d.format.wBitsPerSample, 16);
    EXPECT_EQ(d.format.nBlockAlign, c.channels * 2);
    // Whole frames: the input plus the encoder's delay and padding.
    int decodedFrames = d.size / (c.channels * 2);
    EXPECT_EQ(d.size % (c.channels * 2), 0);
    EXPECT_GE(decodedFrames, frames);
    EXPECT_LE(decodedFrames, frames + 3 * 1152);
    EXPECT_NEAR(Rms(Samples(d), d.size / 2), Rms(input.data(), input.size()), 1000);

    // Tags around the same stream change nothing.
    Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
    tag.resize(30, 0);
    Bytes tail = {'T', 'A', 'G'};
    tail.resize(128, 'x');
    EXPECT_EQ(Decode(Concat({tag, mp3, tail})).data, d.data);
  }
}

TEST_F(SoundDecode, Mp3ConversionWaitsOutABusyCodecAndFailsCleanly) {
  Bytes mp3 = Mp3Encode(Sine(11025, 1, 44100, 441), 1, 44100, 96);
  // After two busy answers the converter succeeds on the third call, and the load takes the first
  // slot.
  plat::test::FailNext(plat::Fault::AcmBusy, 2);
  int handle = LoadSoundImage(mp3.data(), static_cast<int>(mp3.size()));
  ASSERT_EQ(handle, 0x20000);
  EXPECT_EQ(plat::test::CallCount(plat::Fault::AcmBusy), 3);
  EXPECT_EQ(SoundTable.Slots[0]->Format->wFormatTag, 1);

  using plat::Fault;
  // A failure at any converter step makes the decode fail with -1. The load afterwards gets
  // 0x20001, which shows that none of the failures kept a slot.
  for (Fault fault : {Fault::AcmSuggest, Fault::AcmOpen, Fault::AcmSize, Fault::AcmConvert,
                      Fault::AcmUnprepare, Fault::AcmClose}) {
    plat::test::FailNext(fault);
    EXPECT_EQ(Decode(mp3).size, -1) << fault;
  }
  EXPECT_EQ(LoadSoundImage(mp3.data(), static_cast<int>(mp3.size())), 0x20001);
}

namespace {

// Rewrites the granule position (total samples) of the last page.
void SetLastGranule(Bytes& ogg, int64_t granule) {
  // The scan goes backwards from the end to the last "OggS" capture pattern. The granule is the 8
  // little-endian bytes at offset 6, and the header is 27 bytes plus one lacing byte per segment,
  // whose count is at byte 26. The checksum is recomputed so that the page still reads as valid.
  size_t at = ogg.size() - 4;
  while (std::memcmp(&ogg[at], "OggS", 4) != 0) --at;
  for (int i = 0; i < 8; ++i) ogg[at + 6 + i] = static_cast<unsigned char>(granule >> (8 * i));
  ogg_page page;
  page.header = &ogg[at];
  page.header_len = 27 + ogg[at + 26];
  page.body = &ogg[at + page.header_len];
  page.body_len = static_cast<long>(ogg.size() - at - page.header_len);
  ogg_page_checksum_set(&page);
}

}  // namespace

TEST_F(SoundDecode, OggVorbisDecodesToSixteenBitPcm) {
  std::vector<int16_t> input = Sine(44100, 2, 44100, 440);
  Bytes ogg = OggEncode(input, 2, 44100);
  Decoded d = Decode(ogg);
  // One second of 44100 Hz 16-bit stereo is 44100*4 = 176400 bytes.
  EXPECT_EQ(d.size, 176400);
  EXPECT_EQ(d.format.wFormatTag, 1);
  EXPECT_EQ(d.format.nChannels, 2);
  EXPECT_EQ(d.format.wBitsPerSample, 16);
  EXPECT_EQ(d.format.nBlockAlign, 4);
  EXPECT_EQ(d.format.nAvgBytesPerSec, 176400u);
  EXPECT_EQ(d.format.cbSize, 18);
  ASSERT_EQ(d.size, 176400);
  // The comparison skips the first 4410 samples and compares 80000 samples, or 40000 stereo
  // frames.
  EXPECT_NEAR(Rms(Samples(d) + 4410, 80000), Rms(input.data() + 4410, 80000), 800);

  int handle = LoadSoundImage(ogg.data(), static_cast<int>(ogg.size()));
  EXPECT_EQ(handle, 0x20000);
}

TEST_F(SoundDecode, OggLengthsOfTwoGibibytesOrMoreAreRefused) {
  // Several pages, so that the last one alone sets the length.
  Bytes ogg = OggEncode(Sine(3 * 44100, 2, 44100, 440), 2, 44100);
  // Three seconds give 3*176400 = 529200 bytes.
  EXPECT_EQ(ReadHeader(ogg).size, 3 * 176400);
  // 2^32 + 100 samples: its low 32 bits alone would make a 400-byte sound.
  SetLastGranule(ogg, (int64_t{1} << 32) + 100);
  EXPECT_EQ(ReadHeader(ogg).size, -1);
  // 2^29 frames of 4 bytes is 2^31 bytes, which does not fit in a signed 32-bit size. One frame
  // fewer gives 2^31 - 4, which is 0x7FFFFFFC.
  SetLastGranule(ogg, int64_t{1} << 29);  // 2 GiB of 16-bit stereo
  EXPECT_EQ(ReadHeader(ogg).size, -1);
  SetLastGranule(ogg, (int64_t{1} << 29) - 1);
  EXPECT_EQ(ReadHeader(ogg).size, 0x7FFFFFFC);
  // Decoding delivers what is really there (the last block untrimmed now),
  // not what the header claims.
  int size = Decode(ogg).size;
  EXPECT_GE(size, 3 * 176400);
  EXPECT_LT(size, 3 * 176400 + 8192);
}

TEST_F(SoundDecode, OggBlocksGrowInWholeSampleFrames) {
  // Three channels (6-byte frames), a little over the first block of 1 MiB.
  const int frames = 4 * 44100;
  Decoded d = Decode(OggEncode(Sine(frames, 3, 44100, 440), 3, 44100));
  EXPECT_EQ(d.size, frames * 6);
  EXPECT_EQ(d.format.nBlockAlign, 6);
}
