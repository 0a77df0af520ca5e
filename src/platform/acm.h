#pragma once
// Compressed audio to PCM: MPEG audio (format tag 0x55) decoded by libmpg123
// to signed 16-bit PCM at the source's rate and channel count. A stream keeps
// its decoder between conversions, so data may also be converted piece by
// piece: what does not fit the destination waits for the next conversion.
// Every step a real codec manager could refuse asks plat::ShouldFail.
//
// Results: bool for success or failure; a result code only where the library
// branches on the kind of failure (an unprepare that finds the header busy).
#include <cstdint>

#include "gralt.h"

namespace plat {

struct AcmStream;  // opaque

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatMpegLayer3 = 0x55;

// One conversion: the caller names source and destination; the stream fills
// in what it took and gave.
struct AcmHeader {
  const void* source;
  uint32_t sourceBytes;
  uint32_t sourceUsed;
  void* destination;
  uint32_t destinationBytes;
  uint32_t destinationUsed;
  bool prepared;
};

// The PCM format a compressed format decodes to (18 bytes, extra size 0).
bool SuggestPcmFormat(const WAVEFORMATEX* source, WAVEFORMATEX* pcm);  // Fault::AcmSuggest
// Only conversions that a suggested format describes are offered.
AcmStream* OpenAcmStream(const WAVEFORMATEX* source, const WAVEFORMATEX* destination);  // Fault::AcmOpen
// An upper bound of the PCM bytes that `sourceBytes` of `source` convert to.
bool AcmStreamSize(AcmStream* stream, const void* source, uint32_t sourceBytes,
                   uint32_t* destinationBytes);  // Fault::AcmSize
bool PrepareAcmHeader(AcmStream* stream, AcmHeader* header);
// Decodes the source while its output fits the destination. The bytes
// reported used are those whose output was all delivered; output that did
// not fit waits for the next conversion, whose source must begin where the
// used bytes ended.
bool ConvertAcm(AcmStream* stream, AcmHeader* header);  // Fault::AcmConvert
enum class AcmUnprepare {
  Done,
  Busy,  // a conversion still holds the header: try again later
  Failed,
};
// Fault::AcmUnprepare, Fault::AcmBusy
AcmUnprepare UnprepareAcmHeader(AcmStream* stream, AcmHeader* header);
// The stream is freed even when the close is refused.
bool CloseAcmStream(AcmStream* stream);  // Fault::AcmClose

}  // namespace plat
