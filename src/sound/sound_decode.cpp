// Recognising sound data (RIFF WAVE, Ogg Vorbis, MPEG audio) and decoding a
// whole sound to PCM. Nothing here logs: the callers log their failures.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gralt.h"
#include "platform/acm.h"
#include "platform/file.h"
#include "sound/sound.h"

namespace {

// Every format block gets at least this many bytes, so the fields up to cbSize can be read even
// when a header stores fewer.
constexpr int kWaveFormatSize = static_cast<int>(sizeof(WAVEFORMATEX));
constexpr int kMpegFormatSize = static_cast<int>(sizeof(MPEGLAYER3WAVEFORMAT));
// This is the most bytes asked of ov_read in one call while a whole sound is decoded.
constexpr int kOggPieceBytes = 4096;

// ---- stream helpers ------------------------------------------------------------------

uint32_t ReadBytes(StreamSource* s, void* buffer, uint32_t bytes) {
  // Asks for `bytes` items of one byte each, so the result is a byte count; a request for zero
  // bytes returns 0 without touching the stream.
  return bytes == 0 ? 0 : s->Read(buffer, 1, bytes, s->UserData);
}

bool ReadExact(StreamSource* s, void* buffer, uint32_t bytes) {
  return ReadBytes(s, buffer, bytes) == bytes;
}

int64_t Tell(StreamSource* s) { return s->Tell(s->UserData); }

// Origin 0 counts from the start; this file also uses 1 for the current position and 2 for the
// end. Positions are narrowed to 32 bits for Seek.
void SeekTo(StreamSource* s, int64_t position) {
  s->Seek(s->UserData, static_cast<int32_t>(position), 0);
}

// The stream's length, leaving its position where it was.
int64_t StreamLength(StreamSource* s) {
  // Seeks to the end, reads the position there as the length, then seeks back to where the stream
  // was.
  int64_t here = Tell(s);
  s->Seek(s->UserData, 0, 2);
  int64_t end = Tell(s);
  SeekTo(s, here);
  return end;
}

// Little-endian. The top byte is widened to unsigned before its shift, so a set high bit cannot
// land in the sign of an int.
uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A format whose rates, channels and block size are all known: everything
// later divides by them or sizes buffers from them.
bool IsUsableFormat(const WAVEFORMATEX* f) {
  if (f->nChannels == 0 || f->nSamplesPerSec == 0 || f->nAvgBytesPerSec == 0 ||
      f->nBlockAlign == 0) {
    return false;
  }
  // PCM (tag 1) also needs its bit depth; other tags may report 0 bits, as the MPEG format built
  // below does.
  return f->wFormatTag != 1 || f->wBitsPerSample != 0;
}

WAVEFORMATEX* CopyFormat(const void* format, int bytes) {
  // The copy is at least the size of WAVEFORMATEX and starts zeroed, so a shorter source leaves
  // the missing fields zero. The caller frees it with free.
  int size = std::max(bytes, kWaveFormatSize);
  auto* copy = static_cast<WAVEFORMATEX*>(std::calloc(1, size));
  if (copy != nullptr) std::memcpy(copy, format, bytes);
  return copy;
}

// ---- RIFF WAVE -------------------------------------------------------------------------

// After "RIFF" and its size: the form type, "fmt " as the first chunk, then
// chunks up to "data". Sizes are checked against the bytes that are left.
int ReadWaveHeader(StreamSource* s, int64_t length, WAVEFORMATEX** formatOut,
                   int* formatSizeOut) {
  unsigned char form[4];
  unsigned char chunk[8];
  // The stream stands just after the 8 bytes ReadSoundHeader read. Anything other than a WAVE form
  // whose first chunk is "fmt " gets -1.
  if (!ReadExact(s, form, 4) || std::memcmp(form, "WAVE", 4) != 0) return -1;
  if (!ReadExact(s, chunk, 8) || std::memcmp(chunk, "fmt ", 4) != 0) return -1;
  uint32_t formatBytes = Le32(chunk + 4);
  // For example, a 1000-byte stream positioned at 20 accepts a format body of at most 980 bytes.
  if (formatBytes > length - Tell(s)) return -1;
  // A 16-byte PCM body still gets the full record, with cbSize left zero by calloc; formatSizeOut
  // reports this size.
  int allocated = std::max(static_cast<int>(formatBytes), kWaveFormatSize);
  auto* format = static_cast<WAVEFORMATEX*>(std::calloc(1, allocated));
  if (format == nullptr) return -1;
  if (!ReadExact(s, format, formatBytes) || !IsUsableFormat(format)) {
    std::free(format);
    return -1;
  }
  // An odd-length body carries a pad byte, which is skipped here.
  if (formatBytes & 1) s->Seek(s->UserData, 1, 1);  // pad byte of an odd body

  int64_t dataBytes = -1;
  // Walks the chunks until "data". A header that cannot be read, or a body that does not fit in
  // what is left, ends the search without a data size.
  while (dataBytes < 0) {
    if (!ReadExact(s, chunk, 8)) break;
    uint64_t bodyBytes = Le32(chunk + 4);
    int64_t left = length - Tell(s);
    if (std::memcmp(chunk, "data", 4) == 0) {
      // A short data chunk delivers what is there.
      dataBytes = std::min<int64_t>(bodyBytes, std::max<int64_t>(left, 0));
      break;
    }
    // Odd bodies carry a pad byte, so a 7-byte body is skipped as 8.
    uint64_t skip = bodyBytes + (bodyBytes & 1);
    if (left < 0 || skip > static_cast<uint64_t>(left)) break;
    s->Seek(s->UserData, static_cast<int32_t>(skip), 1);
  }
  // With no data chunk, or one larger than an int can count, the format is freed and -1 is
  // returned.
  if (dataBytes < 0 || dataBytes > INT_MAX) {
    std::free(format);
    return -1;
  }
  if (formatOut != nullptr) {
    *formatOut = format;
  } else {
    std::free(format);
  }
  if (formatSizeOut != nullptr) *formatSizeOut = allocated;
  // The stream is left at the first audio byte, where DecodeSoundToPcm and the stream sources
  // start reading.
  return static_cast<int>(dataBytes);
}

// ---- MPEG audio ------------------------------------------------------------------------

// Kilobits per second for bit-rate indices 1 to 14: MPEG-1 Layers I, II,
// III, then MPEG-2 (lower sampling frequencies) Layers I, II, III.
constexpr uint16_t kBitRates[6][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Rows are MPEG-1, then the lower frequencies of MPEG-2. Columns are sample-rate indices 0 to 2;
// IsValidHeader refuses index 3.
constexpr uint32_t kSampleRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

// Holds the fields of one 4-byte frame header that the length and format computations need.
struct FrameHeader {
  bool mpeg1;
  int layer;  // 0 Layer I, 1 Layer II, 2 Layer III, 3 reserved
  int bitRateIndex;
  int sampleRateIndex;
  int padding;
  int channels;
};

// Free format (bit-rate index 0) has no length that could be computed, so it
// is refused like the reserved values.
bool IsValidHeader(const FrameHeader& h) {
  return h.layer != 3 && h.bitRateIndex != 0 && h.bitRateIndex != 15 && h.sampleRateIndex != 3;
}

uint32_t BitRate(const FrameHeader& h) {
  // The row is 0 for MPEG-1 or 3 for MPEG-2, plus the layer; the column is the index less one.
  // MPEG-1 Layer III with index 9 reads row 2, column 8: 128 kbps.
  return kBitRates[(h.mpeg1 ? 0 : 3) + h.layer][h.bitRateIndex - 1];
}

uint32_t SampleRate(const FrameHeader& h) { return kSampleRates[h.mpeg1 ? 0 : 1][h.sampleRateIndex]; }

uint32_t FrameLength(const FrameHeader& h) {
  uint32_t kbps = BitRate(h);
  uint32_t rate = SampleRate(h);
  uint32_t padding = static_cast<uint32_t>(h.padding);
  if (h.layer == 0) return (12000 * kbps / rate + padding) * 4;
  if (h.layer == 2 && !h.mpeg1) return 72000 * kbps / rate + padding;
  return 144000 * kbps / rate + padding;
}

// Reads on from the current position to the next frame header; false at the end.
bool ScanFrameHeader(StreamSource* s, FrameHeader* h) {
  unsigned char b0 = 0;
  unsigned char b1 = 0;
  unsigned char rest[2];
  for (;;) {
    if (!ReadExact(s, &b0, 1)) return false;
    // A sync is 0xFF followed by a byte whose top four bits are set. Other bytes are skipped, so
    // junk between frames is passed over.
    if (b0 != 0xFF) continue;
    if (!ReadExact(s, &b1, 1)) return false;
    if ((b1 & 0xF0) == 0xF0) break;
  }
  // On return the stream stands just past the 4-byte header.
  if (!ReadExact(s, rest, 2)) return false;
  h->mpeg1 = (b1 & 0x08) != 0;
  // Layer bits 3, 2 and 1 give Layers I, II and III (0, 1, 2); bits 0 give 3, the reserved value.
  h->layer = 3 - ((b1 >> 1) & 3);
  h->bitRateIndex = rest[0] >> 4;
  h->sampleRateIndex = (rest[0] >> 2) & 3;
  h->padding = (rest[0] >> 1) & 1;
  // Channel mode 3 is single channel; every other mode is taken as two channels.
  h->channels = (rest[1] >> 6) == 3 ? 1 : 2;
  return true;
}

}  // namespace

// ---- shared ------------------------------------------------------------------------------

bool IsSameWaveFormat(const WAVEFORMATEX* a, const WAVEFORMATEX* b) {
  // cbSize and any bytes after the base record take no part in the comparison.
  return a->wFormatTag == b->wFormatTag && a->nChannels == b->nChannels &&
         a->nSamplesPerSec == b->nSamplesPerSec && a->nAvgBytesPerSec == b->nAvgBytesPerSec &&
         a->nBlockAlign == b->nBlockAlign && a->wBitsPerSample == b->wBitsPerSample;
}

int ParseMp3Header(StreamSource* s, WAVEFORMATEX** formatOut, int* formatSizeOut) {
  // Measures the whole stream and then reads from its start, whatever the current position was.
  const int64_t length = StreamLength(s);
  SeekTo(s, 0);

  int64_t audioStart = 0;
  unsigned char tag[10];
  if (ReadExact(s, tag, 3) && std::memcmp(tag, "ID3", 3) == 0 && ReadExact(s, tag + 3, 7)) {
    // The ID3v2 size is four 7-bit digits and excludes the 10-byte tag header. Bytes 0, 0, 2, 1
    // give 2 × 128 + 1 = 257, so the audio starts at 267.
    audioStart = (((tag[6] * 128LL + tag[7]) * 128 + tag[8]) * 128 + tag[9]) + 10;
    // A version 4 tag whose flags byte has bit 0x10 set is followed by a 10-byte footer.
    if (tag[3] == 4 && (tag[5] & 0x10)) audioStart += 10;  // footer
  }
  int64_t tail = 0;
  // A trailing 128-byte ID3v1 tag that begins "TAG" is left out of the audio.
  if (length > 128) {
    SeekTo(s, length - 128);
    if (ReadExact(s, tag, 3) && std::memcmp(tag, "TAG", 3) == 0) tail = 128;
  }
  const int64_t audioEnd = length - tail;

  // Every header from the first to the last whole frame must be valid; each
  // step moves forward by a whole frame, which is never shorter than a header.
  FrameHeader h{};
  SeekTo(s, audioStart);
  while (ScanFrameHeader(s, &h)) {
    if (!IsValidHeader(h)) return -1;
    // Tell already stands 4 bytes into the frame, hence the subtraction. The loop stops at the
    // frame that reaches the audio end, and an invalid header on the way fails the whole stream.
    int64_t frameEnd = Tell(s) + FrameLength(h) - 4;
    if (frameEnd >= audioEnd) break;
    s->Seek(s->UserData, static_cast<int32_t>(FrameLength(h) - 4), 1);
  }

  SeekTo(s, audioStart);
  // The format is taken from the first frame alone, found by scanning again from the start of the
  // audio.
  if (!ScanFrameHeader(s, &h) || !IsValidHeader(h)) return -1;
  const int64_t headerPosition = Tell(s) - 4;
  // Counts from the first frame's header to the audio end, including any junk between frames.
  const int64_t audioBytes = audioEnd - headerPosition;
  if (audioBytes <= 0 || audioBytes > INT_MAX) return -1;

  auto* format = static_cast<MPEGLAYER3WAVEFORMAT*>(std::calloc(1, kMpegFormatSize));
  if (format == nullptr) return -1;
  format->wfx.wFormatTag = plat::kWaveFormatMpegLayer3;
  format->wfx.nChannels = static_cast<uint16_t>(h.channels);
  format->wfx.nSamplesPerSec = SampleRate(h);
  // Kilobits per second become bytes per second by multiplying by 125: 128 kbps gives 16000.
  format->wfx.nAvgBytesPerSec = BitRate(h) * 125;
  format->wfx.nBlockAlign = 1;
  format->wfx.wBitsPerSample = 0;
  // cbSize counts the bytes after the base record: 30 − 18 = 12.
  format->wfx.cbSize = 12;
  format->wID = 1;
  format->fdwFlags = 0;
  format->nBlockSize = static_cast<uint16_t>(FrameLength(h) + 4);
  format->nFramesPerBlock = 1;
  format->nCodecDelay = 1393;

  // The stream is left at the first frame, the start of the audio bytes whose count is returned.
  SeekTo(s, headerPosition);
  if (formatOut != nullptr) {
    *formatOut = &format->wfx;
  } else {
    std::free(format);
  }
  if (formatSizeOut != nullptr) *formatSizeOut = kMpegFormatSize;
  return static_cast<int>(audioBytes);
}

// ---- Ogg Vorbis ----------------------------------------------------------------------------

namespace {

size_t OggReadCallback(void* buffer, size_t size, size_t count, void* dataSource) {
  // The datasource is the StreamSource given to ov_open_callbacks. Reads go straight to its Read
  // with vorbisfile's size and count.
  if (dataSource == nullptr) return static_cast<size_t>(-1);
  auto* s = static_cast<StreamSource*>(dataSource);
  return s->Read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(count), s->UserData);
}

int OggSeekCallback(void* dataSource, ogg_int64_t offset, int origin) {
  if (dataSource == nullptr) return -1;
  auto* s = static_cast<StreamSource*>(dataSource);
  // The origin passes through unchanged; 0, 1 and 2 mean the start, the current position and the
  // end, here as in stdio.
  return s->Seek(s->UserData, static_cast<int32_t>(offset), origin);
}

// The stream belongs to whoever opened it.
int OggCloseCallback(void*) { return 0; }

long OggTellCallback(void* dataSource) {
  if (dataSource == nullptr) return -1;
  auto* s = static_cast<StreamSource*>(dataSource);
  return s->Tell(s->UserData);
}

}  // namespace

// ov_clear releases what the decoder holds inside the record, then delete frees the record that
// OpenOggSource allocated.
void CloseOggSource(OggVorbis_File* vorbis) {
  if (vorbis == nullptr) return;
  ov_clear(vorbis);
  delete vorbis;
}

// Opens a decoder on the stream from its current position and describes the decoded output as PCM.
// It returns the decoded byte count with the decoder left open in *vorbisOut, or -1 with nothing
// open. vorbisOut must not be null.
int OpenOggSource(StreamSource* s, WAVEFORMATEX** formatOut, void*, int* formatSizeOut,
                  OggVorbis_File** vorbisOut) {
  auto* vorbis = new (std::nothrow) OggVorbis_File;
  if (vorbis == nullptr) return -1;
  ov_callbacks callbacks = {OggReadCallback, OggSeekCallback, OggCloseCallback, OggTellCallback};
  if (ov_open_callbacks(s, vorbis, nullptr, 0, callbacks) != 0) {
    delete vorbis;
    return -1;
  }
  // ov_pcm_total with -1 counts the samples of the whole physical stream.
  vorbis_info* info = ov_info(vorbis, -1);
  // Counted in 64 bits: a sound of 2 GiB or more cannot be held.
  ogg_int64_t samples = ov_pcm_total(vorbis, -1);
  if (info == nullptr || samples < 0 || info->channels <= 0 || info->rate <= 0 ||
      info->channels > 0xFFFF || info->rate > 0xFFFFFFFFL) {
    CloseOggSource(vorbis);
    return -1;
  }
  // The decoded size is samples × channels × OggWordSize: 441000 stereo samples of 2 bytes give
  // 1764000 bytes.
  uint64_t bytes = static_cast<uint64_t>(samples) * info->channels * OggWordSize;
  if (bytes > static_cast<uint64_t>(INT_MAX)) {
    CloseOggSource(vorbis);
    return -1;
  }
  auto* format = static_cast<WAVEFORMATEX*>(std::calloc(1, kWaveFormatSize));
  if (format == nullptr) {
    CloseOggSource(vorbis);
    return -1;
  }
  format->wFormatTag = 1;
  format->nChannels = static_cast<uint16_t>(info->channels);
  format->nSamplesPerSec = static_cast<uint32_t>(info->rate);
  format->wBitsPerSample = static_cast<uint16_t>(OggWordSize * 8);
  // With OggWordSize 2 and two channels the block is 4 bytes, so 44100 Hz gives 176400 bytes per
  // second.
  format->nBlockAlign = static_cast<uint16_t>(OggWordSize * info->channels);
  format->nAvgBytesPerSec = format->nBlockAlign * format->nSamplesPerSec;
  format->cbSize = 18;
  if (formatOut != nullptr) {
    *formatOut = format;
  } else {
    std::free(format);
  }
  if (formatSizeOut != nullptr) *formatSizeOut = kWaveFormatSize;
  *vorbisOut = vorbis;
  return static_cast<int>(bytes);
}

// ---- recognition -------------------------------------------------------------------------

int ReadSoundHeader(StreamSource* s, WAVEFORMATEX** formatOut, int* formatSizeOut, int* isOggOut,
                    OggVorbis_File** vorbisOut) {
  // The length is measured first; the WAVE parser checks chunk sizes against it.
  const int64_t length = StreamLength(s);
  unsigned char head[8] = {};
  // A short read leaves zeros in the rest of head.
  ReadBytes(s, head, 8);
  if (std::memcmp(head, "RIFF", 4) == 0) {
    if (isOggOut != nullptr) *isOggOut = 0;
    return ReadWaveHeader(s, length, formatOut, formatSizeOut);
  }
  // Recognition runs RIFF, then Ogg, then MPEG. Ogg is tried only when the caller can take an open
  // decoder. MPEG, the fallback, accepts any stream whose frame chain checks out.
  SeekTo(s, 0);
  if (isOggOut != nullptr && vorbisOut != nullptr) {
    int bytes = OpenOggSource(s, formatOut, nullptr, formatSizeOut, vorbisOut);
    if (bytes >= 0) {
      *isOggOut = 1;
      return bytes;
    }
  }
  if (isOggOut != nullptr) *isOggOut = 0;
  return ParseMp3Header(s, formatOut, formatSizeOut);
}

// ---- whole sounds --------------------------------------------------------------------------

namespace {

// Decodes up to `total` bytes of 16-bit PCM into a new block. The block grows
// with what is decoded, so a stream whose header claims far more than it
// holds costs no more than its real length; one that ends early delivers only
// what it decoded.
int DecodeOgg(OggVorbis_File* vorbis, int total, void** dataOut) {
  // The first block holds at most 1 MiB and at least 1 byte.
  constexpr int kFirstBlock = 1 << 20;
  int capacity = std::min(std::max(total, 1), kFirstBlock);
  auto* data = static_cast<char*>(std::malloc(capacity));
  if (data == nullptr) return -1;
  int got = 0;
  while (got < total) {
    // Whole pieces only: the decoder refuses room for less than one sample frame.
    int want = std::min(kOggPieceBytes, total - got);
    if (capacity - got < want) {
      // Capacity doubles but never goes past total: for 3 MiB it goes 1, 2, then 3 MiB.
      capacity = static_cast<int>(std::min<int64_t>(int64_t{capacity} * 2, total));
      auto* grown = static_cast<char*>(std::realloc(data, capacity));
      if (grown == nullptr) {
        std::free(data);
        return -1;
      }
      data = grown;
    }
    int bitstream = 0;
    // Asks for little-endian (0), 2-byte, signed (1) samples; a result of 0 means the end of the
    // stream.
    long result = ov_read(vorbis, data + got, want, 0, 2, 1, &bitstream);
    if (result == 0) break;
    if (result < 0) {  // a hole, a bad link, or anything else the decoder refuses
      std::free(data);
      return -1;
    }
    got += static_cast<int>(result);
  }
  *dataOut = data;
  // got may fall short of total when the stream ends early; the block is not shrunk.
  return got;
}

// Converts `*data` (in `*format`) through the codec manager into `destination`'s
// format; on success replaces both and returns the converted length.
int ConvertWhole(void** data, WAVEFORMATEX** format, int bytes, WAVEFORMATEX* destination) {
  // Opens a conversion from the current format to the destination. On failure *data and *format
  // are unchanged and the caller keeps destination.
  plat::AcmStream* stream = plat::OpenAcmStream(*format, destination);
  if (stream == nullptr) return -1;
  // The codec manager's size estimate bounds the output block; an estimate of zero still gets 1
  // byte.
  uint32_t estimate = 0;
  if (!plat::AcmStreamSize(stream, *data, static_cast<uint32_t>(bytes), &estimate) ||
      estimate > static_cast<uint32_t>(INT_MAX)) {
    plat::CloseAcmStream(stream);
    return -1;
  }
  void* converted = std::malloc(std::max<uint32_t>(estimate, 1));
  if (converted == nullptr) {
    plat::CloseAcmStream(stream);
    return -1;
  }
  plat::AcmHeader header{};
  header.source = *data;
  header.sourceBytes = static_cast<uint32_t>(bytes);
  header.destination = converted;
  header.destinationBytes = estimate;
  bool ok = plat::PrepareAcmHeader(stream, &header) && plat::ConvertAcm(stream, &header);
  // The used length is capped at the estimate.
  uint32_t length = std::min(header.destinationUsed, estimate);
  // Pending messages are serviced once after the conversion; a nonzero return from ServiceMessages
  // abandons the result.
  if (ok && ServiceMessages() != 0) ok = false;
  // Unpreparing is retried while it reports Busy, with messages serviced between tries. Any other
  // result, or a nonzero ServiceMessages, fails the conversion.
  while (ok) {
    const plat::AcmUnprepare result = plat::UnprepareAcmHeader(stream, &header);
    if (result == plat::AcmUnprepare::Done) break;
    if (result != plat::AcmUnprepare::Busy || ServiceMessages() != 0) ok = false;
  }
  if (!plat::CloseAcmStream(stream)) ok = false;
  if (!ok) {
    std::free(converted);
    return -1;
  }
  // The old data and format are freed only on success; destination becomes the format, owned by
  // the caller from now on.
  std::free(*data);
  std::free(*format);
  *data = converted;
  *format = destination;
  return static_cast<int>(length);
}

}  // namespace

// Takes its input from a copy of raw data in memory or from a stream that ReadSoundHeader
// recognises, then converts it when asked. On success it returns the byte count and hands back
// malloc'd data and format for the caller to free. On failure it returns -1 with *dataOut null.
int DecodeSoundToPcm(StreamSource* source, void** dataOut, WAVEFORMATEX** formatOut, int toPcm,
                     const WAVEFORMATEX* targetFormat, const void* rawData, int rawSize,
                     const WAVEFORMATEX* rawFormat, int rawFormatSize) {
  if (dataOut == nullptr) return -1;
  *dataOut = nullptr;
  if (formatOut != nullptr) *formatOut = nullptr;

  void* data = nullptr;
  WAVEFORMATEX* format = nullptr;
  int bytes = 0;
  // Raw data is used only when all four raw arguments are given and both sizes are positive;
  // otherwise the stream is read.
  if (rawData != nullptr && rawSize > 0 && rawFormat != nullptr && rawFormatSize > 0) {
    // A format shorter than its record is completed with zeros.
    format = CopyFormat(rawFormat, rawFormatSize);
    data = std::malloc(rawSize);
    if (format == nullptr || data == nullptr || !IsUsableFormat(format)) {
      std::free(format);
      std::free(data);
      return -1;
    }
    std::memcpy(data, rawData, rawSize);
    bytes = rawSize;
  } else {
    if (source == nullptr) return -1;
    OggVorbis_File* vorbis = nullptr;
    int isOgg = 0;
    // The header readers leave a WAVE or MPEG stream at its first audio byte.
    bytes = ReadSoundHeader(source, &format, nullptr, &isOgg, &vorbis);
    if (bytes < 0) return -1;
    if (!isOgg) {
      // WAVE and MPEG sizes never exceed the bytes that are there.
      data = std::malloc(std::max(bytes, 1));
      if (data == nullptr) {
        std::free(format);
        return -1;
      }
      // What a short read leaves is silence, never stale memory.
      uint32_t got = ReadBytes(source, data, static_cast<uint32_t>(bytes));
      std::memset(static_cast<char*>(data) + got, 0, bytes - got);
    } else {
      // The decoder is closed whether or not decoding succeeded, and the result may be shorter
      // than the size the header gave.
      bytes = DecodeOgg(vorbis, bytes, &data);
      CloseOggSource(vorbis);
      if (bytes < 0) {
        std::free(format);
        return -1;
      }
    }
  }

  // Examples: MPEG data with toPcm 1 is converted, and 22050 Hz PCM with a 44100 Hz target is
  // converted. PCM with no target is kept, and non-PCM data is kept when toPcm is not 1 and no
  // differing target is given.
  bool keep = (format->wFormatTag == 1 || toPcm != 1) &&
              (targetFormat == nullptr || IsSameWaveFormat(format, targetFormat));
  if (!keep) {
    WAVEFORMATEX* destination = static_cast<WAVEFORMATEX*>(std::calloc(1, kWaveFormatSize));
    bool ready = destination != nullptr;
    if (ready && targetFormat != nullptr) {
      // Only the base record of the target is copied; any extra bytes after it are not.
      std::memcpy(destination, targetFormat, kWaveFormatSize);
    } else if (ready) {
      // Without a target the platform picks a PCM format for the source.
      ready = plat::SuggestPcmFormat(format, destination);
    }
    int converted = ready ? ConvertWhole(&data, &format, bytes, destination) : -1;
    if (converted < 0) {
      // ConvertWhole takes over destination only on success, so on failure it is freed here.
      std::free(destination);
      std::free(data);
      std::free(format);
      return -1;
    }
    bytes = converted;
  }
  *dataOut = data;
  if (formatOut != nullptr) {
    *formatOut = format;
  } else {
    std::free(format);
  }
  return bytes;
}

// The outputs are cleared first so they are null on every failure. The file is wrapped as a stream
// for DecodeSoundToPcm and closed here afterwards.
int DecodeSoundFileToPcm(const char* fileName, void** dataOut, WAVEFORMATEX** formatOut,
                         int toPcm, const WAVEFORMATEX* targetFormat) {
  if (dataOut != nullptr) *dataOut = nullptr;
  if (formatOut != nullptr) *formatOut = nullptr;
  if (fileName == nullptr) return -1;
  FILE* file = plat::OpenFile(fileName, "rb");
  if (file == nullptr) return -1;
  const StreamAccess* access = GetFileStreamAccess();
  // StreamSource is filled in the order Tell, Seek, Read, Eof, Close, user data. Its Close is not
  // called; the file is closed below with fclose.
  StreamSource source{access->Tell, access->Seek, access->Read, access->Eof, access->Close, file};
  int result = DecodeSoundToPcm(&source, dataOut, formatOut, toPcm, targetFormat, nullptr, 0,
                                nullptr, 0);
  std::fclose(file);
  return result;
}

int DecodeSoundImageToPcm(const void* image, int imageSize, void** dataOut,
                          WAVEFORMATEX** formatOut, const void* rawData, int rawSize,
                          const WAVEFORMATEX* rawFormat, int rawFormatSize) {
  // Raw data takes precedence, and then the image is ignored. Both paths decode with toPcm 1 and
  // no target, so non-PCM input becomes PCM in a format the platform suggests.
  if (rawData != nullptr && rawSize > 0 && rawFormat != nullptr && rawFormatSize > 0) {
    return DecodeSoundToPcm(nullptr, dataOut, formatOut, 1, nullptr, rawData, rawSize, rawFormat,
                            rawFormatSize);
  }
  if (dataOut != nullptr) *dataOut = nullptr;
  if (formatOut != nullptr) *formatOut = nullptr;
  if (image == nullptr) return -1;
  MemStream* stream = OpenMemStream(const_cast<void*>(image), imageSize);
  // The image is read through a memory stream that is closed after decoding.
  if (stream == nullptr) return -1;
  const StreamAccess* access = GetMemStreamAccess();
  StreamSource source{access->Tell, access->Seek, access->Read, access->Eof, access->Close, stream};
  int result =
      DecodeSoundToPcm(&source, dataOut, formatOut, 1, nullptr, nullptr, 0, nullptr, 0);
  CloseMemStream(stream);
  return result;
}
