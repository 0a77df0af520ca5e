// MPEG audio to PCM through libmpg123 in feed mode.
#include "platform/acm.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/faults.h"

struct plat::AcmStream {
  mpg123_handle* decoder;
  int channels;
  long rate;
  // Bytes at the front of the caller's next source that were fed already but
  // not reported as used, because their output did not fit the destination.
  uint32_t carried;
};

namespace plat {
namespace {

bool IsDecodable(const WAVEFORMATEX* f) {
  return f != nullptr && f->wFormatTag == kWaveFormatMpegLayer3 &&
         (f->nChannels == 1 || f->nChannels == 2) && f->nSamplesPerSec != 0;
}

mpg123_handle* OpenDecoder(int channels, long rate) {
  int error = MPG123_OK;
  mpg123_handle* decoder = mpg123_new(nullptr, &error);
  if (decoder == nullptr) return nullptr;
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every frame's samples come out as decoded: no trimming of encoder delay.
  mpg123_param(decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_format_none(decoder);
  if (mpg123_format(decoder, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO,
                    MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(decoder) != MPG123_OK) {
    mpg123_delete(decoder);
    return nullptr;
  }
  return decoder;
}

// Feeds the source and takes decoded bytes into `out` (or, when null, only
// counts them) until the decoder wants more input or `capacity` is reached.
uint64_t Decode(mpg123_handle* decoder, const void* source, uint32_t sourceBytes,
                unsigned char* out, uint64_t capacity) {
  if (sourceBytes != 0 &&
      mpg123_feed(decoder, static_cast<const unsigned char*>(source), sourceBytes) != MPG123_OK) {
    return 0;
  }
  std::vector<unsigned char> scratch(out == nullptr ? 65536 : 0);
  uint64_t total = 0;
  for (;;) {
    size_t want = scratch.size();
    unsigned char* target = scratch.data();
    if (out != nullptr) {
      if (total >= capacity) break;
      want = static_cast<size_t>(std::min<uint64_t>(capacity - total, 1u << 20));
      target = out + total;
    }
    size_t done = 0;
    int result = mpg123_read(decoder, target, want, &done);
    total += done;
    if (result == MPG123_NEW_FORMAT) continue;
    if (result != MPG123_OK || (done == 0 && result == MPG123_OK)) break;
  }
  return total;
}

// Takes decoded bytes into `out` until the decoder wants more input (true)
// or `capacity` is reached with output perhaps still waiting (false).
bool Drain(mpg123_handle* decoder, unsigned char* out, uint64_t capacity, uint64_t* total) {
  for (;;) {
    if (*total >= capacity) return false;
    size_t want = static_cast<size_t>(std::min<uint64_t>(capacity - *total, 1u << 20));
    size_t done = 0;
    int result = mpg123_read(decoder, out + *total, want, &done);
    *total += done;
    if (result == MPG123_NEW_FORMAT) continue;
    if (result != MPG123_OK) return true;  // needs more input (or cannot go on)
    if (done == 0) return true;
  }
}

}  // namespace

bool SuggestPcmFormat(const WAVEFORMATEX* source, WAVEFORMATEX* pcm) {
  if (ShouldFail(Fault::AcmSuggest) || !IsDecodable(source) || pcm == nullptr) return false;
  pcm->wFormatTag = kWaveFormatPcm;
  pcm->nChannels = source->nChannels;
  pcm->nSamplesPerSec = source->nSamplesPerSec;
  pcm->wBitsPerSample = 16;
  pcm->nBlockAlign = static_cast<uint16_t>(source->nChannels * 2);
  pcm->nAvgBytesPerSec = pcm->nBlockAlign * source->nSamplesPerSec;
  pcm->cbSize = 0;
  return true;
}

AcmStream* OpenAcmStream(const WAVEFORMATEX* source, const WAVEFORMATEX* destination) {
  if (ShouldFail(Fault::AcmOpen) || !IsDecodable(source) || destination == nullptr) return nullptr;
  if (destination->wFormatTag != kWaveFormatPcm || destination->wBitsPerSample != 16 ||
      destination->nChannels != source->nChannels ||
      destination->nSamplesPerSec != source->nSamplesPerSec) {
    return nullptr;
  }
  mpg123_handle* decoder = OpenDecoder(source->nChannels, source->nSamplesPerSec);
  if (decoder == nullptr) return nullptr;
  return new AcmStream{decoder, source->nChannels, static_cast<long>(source->nSamplesPerSec), 0};
}

bool AcmStreamSize(AcmStream* stream, const void* source, uint32_t sourceBytes,
                   uint32_t* destinationBytes) {
  if (stream == nullptr || destinationBytes == nullptr || ShouldFail(Fault::AcmSize)) return false;
  if (source == nullptr && sourceBytes != 0) return false;
  // Exact, hence an upper bound: the data is decoded once by a decoder of its own.
  mpg123_handle* counter = OpenDecoder(stream->channels, stream->rate);
  if (counter == nullptr) return false;
  uint64_t bytes = Decode(counter, source, sourceBytes, nullptr, 0);
  mpg123_delete(counter);
  if (bytes > 0xFFFFFFFFu) return false;
  *destinationBytes = static_cast<uint32_t>(bytes);
  return true;
}

bool PrepareAcmHeader(AcmStream* stream, AcmHeader* header) {
  if (stream == nullptr || header == nullptr || header->prepared) return false;
  header->prepared = true;
  return true;
}

bool ConvertAcm(AcmStream* stream, AcmHeader* header) {
  if (stream == nullptr || header == nullptr || !header->prepared) return false;
  if (ShouldFail(Fault::AcmConvert)) return false;
  if (header->source == nullptr && header->sourceBytes != 0) return false;
  if (header->destination == nullptr && header->destinationBytes != 0) return false;
  // The source is fed in small pieces while the destination has room, and a
  // piece counts as used only once all of its output was delivered: a caller
  // that converts a long source piecewise loses nothing at the end.
  constexpr uint32_t kPiece = 512;
  const auto* source = static_cast<const unsigned char*>(header->source);
  auto* out = static_cast<unsigned char*>(header->destination);
  const uint64_t capacity = header->destinationBytes;
  uint64_t total = 0;
  uint32_t fed = std::min(stream->carried, header->sourceBytes);
  uint32_t used = 0;
  if (Drain(stream->decoder, out, capacity, &total)) used = fed;
  while (total < capacity && fed < header->sourceBytes) {
    uint32_t n = std::min(kPiece, header->sourceBytes - fed);
    if (mpg123_feed(stream->decoder, source + fed, n) != MPG123_OK) break;
    fed += n;
    if (Drain(stream->decoder, out, capacity, &total)) used = fed;
  }
  stream->carried = fed - used;
  header->destinationUsed = static_cast<uint32_t>(total);
  header->sourceUsed = used;
  return true;
}

AcmUnprepare UnprepareAcmHeader(AcmStream* stream, AcmHeader* header) {
  if (stream == nullptr || header == nullptr || !header->prepared) return AcmUnprepare::Failed;
  if (ShouldFail(Fault::AcmBusy)) return AcmUnprepare::Busy;
  if (ShouldFail(Fault::AcmUnprepare)) return AcmUnprepare::Failed;
  header->prepared = false;
  return AcmUnprepare::Done;
}

bool CloseAcmStream(AcmStream* stream) {
  if (stream == nullptr) return false;
  bool refused = ShouldFail(Fault::AcmClose);
  // Freed either way: a refused close must not leak the decoder.
  mpg123_delete(stream->decoder);
  delete stream;
  return !refused;
}

}  // namespace plat
