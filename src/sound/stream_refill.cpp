// Keeps the rings of playing stream-like sounds filled: four seconds when a
// play primes the ring, then one second each time the play cursor has moved
// on by a second; moves through the chain of sources, pads with silence once
// the data has ended and stops the ring when the cursor has passed the end.
// Runs from message servicing, on the program's one thread.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

#include "gralt.h"
#include "sound/sound.h"

namespace {

// Decoding holes tolerated in one Ogg step before the rest of the source is skipped.
constexpr int kMaxOggHoles = 64;

bool InCircularRange(int cursor, int from, int to) {
  if (from <= to) return cursor >= from && cursor <= to;
  return cursor >= from || cursor <= to;
}

void MoveWritePosition(SoundData* sound) {
  const int chunk = sound->Chunk;
  sound->WritePosition += chunk;
  if (sound->WritePosition >= kRingChunks * chunk) sound->WritePosition -= kRingChunks * chunk;
  sound->RefillThreshold = sound->WritePosition - 4 * chunk;
  if (sound->RefillThreshold < 0) sound->RefillThreshold += kRingChunks * chunk;
}

bool LockRegions(plat::SoundBuffer* ring, int offset, int bytes, StreamRegions* regions) {
  void* region1 = nullptr;
  void* region2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (!plat::LockSoundBuffer(ring, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes),
                             &region1, &bytes1, &region2, &bytes2)) {
    return false;
  }
  regions->LockOffset = offset;
  regions->Region[0] = static_cast<unsigned char*>(region1);
  regions->Region[1] = static_cast<unsigned char*>(region2);
  regions->Length[0] = static_cast<int>(bytes1);
  regions->Length[1] = region2 != nullptr ? static_cast<int>(bytes2) : 0;
  for (int r = 0; r < 2; ++r) {
    regions->Written[r] = 0;
    regions->Free[r] = regions->Length[r];
  }
  return true;
}

void UnlockRegions(plat::SoundBuffer* ring, const StreamRegions& regions) {
  plat::UnlockSoundBuffer(ring, regions.Region[0], static_cast<uint32_t>(regions.Length[0]),
                          regions.Region[1], static_cast<uint32_t>(regions.Length[1]));
}

// Copies what waits in the decode buffer; returns the bytes copied.
int CopyDecoded(SoundData* sound, StreamRegions* regions, int wanted) {
  int n = std::min(wanted, sound->DecodeLeft);
  CopyToStreamRegions(regions, sound->DecodeBuffer + sound->DecodeOffset, n);
  sound->DecodeOffset += n;
  sound->DecodeLeft -= n;
  return n;
}

// One conversion into the decode buffer. Returns the source bytes used, or
// -1 when the header cannot be prepared. A conversion that fails or moves
// nothing reports everything as used, so that a bad source cannot stall the
// refill.
int Convert(SoundData* sound, StreamSoundSource* source, const unsigned char* data, int bytes) {
  plat::AcmHeader header{};
  header.source = data;
  header.sourceBytes = static_cast<uint32_t>(bytes);
  header.destination = sound->DecodeBuffer;
  header.destinationBytes = static_cast<uint32_t>(2 * sound->Chunk);
  if (!plat::PrepareAcmHeader(source->Conversion, &header)) return -1;
  const bool converted = plat::ConvertAcm(source->Conversion, &header);
  plat::UnprepareAcmHeader(source->Conversion, &header);
  sound->DecodeOffset = 0;
  sound->DecodeLeft = converted ? static_cast<int>(header.destinationUsed) : 0;
  if (!converted || (header.sourceUsed == 0 && header.destinationUsed == 0)) return bytes;
  return static_cast<int>(std::min<uint32_t>(header.sourceUsed, static_cast<uint32_t>(bytes)));
}

// How much of a streamed source one step reads: two seconds of it, within
// what is left and what the 2-chunk work buffers hold.
int StepBytes(const SoundData* sound, const StreamSoundSource* source) {
  int64_t two = 2 * static_cast<int64_t>(source->Format->nAvgBytesPerSec);
  int64_t left = source->DataSize - sound->ReadPosition;
  return static_cast<int>(std::min({two, left, 2 * static_cast<int64_t>(sound->Chunk)}));
}

void DecodeOgg(SoundData* sound, StreamSoundSource* source) {
  const int amount = StepBytes(sound, source);
  int got = 0, holes = 0;
  bool ended = false;
  while (got < amount) {
    int bitstream = 0;
    long r = ov_read(source->Vorbis, reinterpret_cast<char*>(sound->DecodeBuffer) + got,
                     std::min(4096, amount - got), 0, source->OggWordSize, 1, &bitstream);
    if (r > 0) {
      got += static_cast<int>(r);
    } else if (r == OV_HOLE && ++holes < kMaxOggHoles) {
      continue;
    } else {
      ended = true;  // the stream ended before its stated size
      break;
    }
  }
  sound->DecodeOffset = 0;
  sound->DecodeLeft = got;
  sound->ReadPosition += got;
  if (ended) sound->ReadPosition = source->DataSize;
}

// Reads one step of a streamed source into `buffer`; a stream that ends
// early ends the source.
int ReadStep(SoundData* sound, StreamSoundSource* source, unsigned char* buffer) {
  const int amount = StepBytes(sound, source);
  uint32_t got = source->Stream.Read != nullptr
                     ? source->Stream.Read(buffer, 1, static_cast<uint32_t>(amount),
                                           source->Stream.UserData)
                     : 0;
  got = std::min(got, static_cast<uint32_t>(amount));
  sound->ReadPosition += static_cast<int>(got);
  if (got == 0) sound->ReadPosition = source->DataSize;
  return static_cast<int>(got);
}

// Ends the chain after the last byte written: up to one chunk of silence
// follows, and the refill stops the ring once the cursor has passed it.
void EndChain(SoundData* sound, StreamRegions* regions, int playCursor) {
  const int ringBytes = kRingChunks * sound->Chunk;
  sound->EndFlag = 1;
  sound->EndPosition = regions->Written[1] > 0
                           ? regions->Written[1]
                           : (regions->LockOffset + regions->Written[0]) % ringBytes;
  sound->EndCursor = playCursor;
  FillStreamSilence(sound, regions, sound->Chunk);
}

// Fills `wanted` bytes of the locked regions from the chain. Returns false
// when a conversion header could not be prepared.
//
// A chain that can yield nothing more ends whatever its repeat counts say,
// or the refill (and with it the message servicing) would spin for ever:
// when every source has played through without a byte since the last byte
// came, or when a source that repeats for ever has.
bool FillFromSources(SoundData* sound, StreamRegions* regions, int wanted, int playCursor) {
  unsigned emptySources = 0;  // one bit per source
  bool playYielded = true;    // the play under way may have given bytes in an earlier refill
  while (wanted > 0 && !sound->EndFlag) {
    StreamSoundSource* source = &sound->Sources[sound->CurrentSource];
    int copied = 0;
    bool advance = false;
    if (source->Kind == 1 && sound->DecodeLeft > 0) {
      copied = CopyDecoded(sound, regions, wanted);
    } else if (source->Kind == 0) {
      if (sound->ReadPosition >= source->MemorySize) {
        advance = true;
      } else {
        copied = std::min(wanted, source->MemorySize - sound->ReadPosition);
        CopyToStreamRegions(regions,
                            static_cast<unsigned char*>(source->MemoryData) + sound->ReadPosition,
                            copied);
        sound->ReadPosition += copied;
      }
    } else if (source->Kind == 1) {
      if (sound->ReadPosition >= source->MemorySize) {
        advance = true;
      } else {
        int used = Convert(sound, source,
                           static_cast<unsigned char*>(source->MemoryData) + sound->ReadPosition,
                           source->MemorySize - sound->ReadPosition);
        if (used < 0) return false;
        sound->ReadPosition += used;
      }
    } else if (sound->DecodeLeft > 0) {
      copied = CopyDecoded(sound, regions, wanted);
    } else if (source->IsOgg) {
      if (sound->ReadPosition >= source->DataSize) {
        advance = true;
      } else {
        DecodeOgg(sound, source);
      }
    } else if (source->SameFormat) {
      if (sound->ReadPosition >= source->DataSize) {
        advance = true;
      } else {
        sound->DecodeLeft = ReadStep(sound, source, sound->DecodeBuffer);
        sound->DecodeOffset = 0;
      }
    } else if (sound->CompressedLeft > 0) {
      int used = Convert(sound, source, sound->CompressedBuffer + sound->CompressedOffset,
                         sound->CompressedLeft);
      if (used < 0) return false;
      sound->CompressedOffset += used;
      sound->CompressedLeft -= used;
    } else if (sound->ReadPosition >= source->DataSize) {
      advance = true;
    } else {
      sound->CompressedLeft = ReadStep(sound, source, sound->CompressedBuffer);
      sound->CompressedOffset = 0;
    }
    wanted -= copied;
    if (copied > 0) {
      playYielded = true;
      emptySources = 0;
    }
    if (advance) {
      if (!playYielded) {
        emptySources |= 1u << sound->CurrentSource;
        const unsigned all = (1u << sound->SourceCount) - 1;
        if (sound->Sources[sound->CurrentSource].Repeat == -1 || emptySources == all) {
          EndChain(sound, regions, playCursor);
          break;
        }
      }
      playYielded = false;
      AdvanceStreamSource(sound, regions, playCursor);
    }
  }
  return true;
}

}  // namespace

void CopyToStreamRegions(StreamRegions* regions, const void* data, int bytes) {
  const auto* from = static_cast<const unsigned char*>(data);
  for (int r = 0; r < 2 && bytes > 0; ++r) {
    int n = std::min(bytes, regions->Free[r]);
    if (n <= 0) continue;
    std::memcpy(regions->Region[r] + regions->Written[r], from, static_cast<size_t>(n));
    regions->Written[r] += n;
    regions->Free[r] -= n;
    from += n;
    bytes -= n;
  }
}

void FillStreamSilence(SoundData* sound, StreamRegions* regions, int bytes) {
  const int value = sound->Format->wBitsPerSample == 8 ? 0x80 : 0;
  for (int r = 0; r < 2 && bytes > 0; ++r) {
    int n = std::min(bytes, regions->Free[r]);
    if (n <= 0) continue;
    std::memset(regions->Region[r] + regions->Written[r], value, static_cast<size_t>(n));
    regions->Written[r] += n;
    regions->Free[r] -= n;
    bytes -= n;
  }
}

void AdvanceStreamSource(SoundData* sound, StreamRegions* regions, int playCursor) {
  const int repeat = sound->Sources[sound->CurrentSource].Repeat;
  ++sound->RepeatCounter;
  if (repeat != -1 && sound->RepeatCounter > repeat) {
    sound->RepeatCounter = 0;
    if (sound->CurrentSource + 1 < sound->SourceCount) {
      ++sound->CurrentSource;
    } else if (sound->PlayType == 3) {
      sound->CurrentSource = 0;
    } else {
      EndChain(sound, regions, playCursor);
      return;
    }
  }
  sound->DecodeOffset = sound->DecodeLeft = 0;
  sound->CompressedOffset = sound->CompressedLeft = 0;
  sound->ReadPosition = 0;
  PrepareStreamSource(sound);
}

int RefillStreamSound(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind != 1 || sound->Buffers[0] == nullptr) return 0;
  plat::SoundBuffer* ring = sound->Buffers[0];
  const int chunk = sound->Chunk;
  uint32_t status = 0;
  if (!plat::GetSoundBufferStatus(ring, &status)) return -1;
  const bool playing = (status & plat::kSoundStatusPlaying) != 0;

  if (sound->EndFlag) {
    if (!playing) return 0;
    uint32_t cursor = 0;
    if (!plat::GetSoundBufferPosition(ring, &cursor, nullptr)) return -1;
    const int at = static_cast<int>(cursor);
    // An end cursor equal to the end position (the data ran out just where
    // the cursor stood, or an empty chain) finishes as one below it would;
    // otherwise such a ring would loop its silence for ever.
    const bool finished = sound->EndCursor <= sound->EndPosition
                              ? at > sound->EndPosition
                              : at > sound->EndPosition && at < sound->EndCursor;
    if (finished) {
      plat::StopSoundBuffer(ring);
      sound->EndFlag = 0;
      return 0;
    }
    if (!InCircularRange(at, sound->RefillThreshold, sound->WritePosition)) return -1;
    StreamRegions regions{};
    if (!LockRegions(ring, sound->WritePosition, chunk, &regions)) return -1;
    FillStreamSilence(sound, &regions, chunk);
    UnlockRegions(ring, regions);
    MoveWritePosition(sound);
    return 0;
  }

  const bool priming = sound->WritePosition == kRingUnprimed;
  int offset = 0, bytes = 4 * chunk, cursor = 0;
  if (!priming) {
    if (!playing) return 0;
    uint32_t play = 0;
    if (!plat::GetSoundBufferPosition(ring, &play, nullptr)) return -1;
    cursor = static_cast<int>(play);
    if (!InCircularRange(cursor, sound->RefillThreshold, sound->WritePosition)) return -1;
    offset = sound->WritePosition;
    bytes = chunk;
  }
  StreamRegions regions{};
  if (!LockRegions(ring, offset, bytes, &regions)) return -1;
  if (!FillFromSources(sound, &regions, bytes, cursor)) {
    UnlockRegions(ring, regions);
    return -1;
  }
  UnlockRegions(ring, regions);
  if (priming) {
    sound->WritePosition = 4 * chunk;
    sound->RefillThreshold = chunk;
  } else {
    MoveWritePosition(sound);
  }
  return 0;
}

int RefillAllStreamSounds() {
  if (SoundDev.DirectSound == nullptr) return -1;
  int seen = 0;
  for (int i = 0; i < kMaxSoundCount && seen < SoundTable.Count; ++i) {
    SoundData* sound = SoundTable.Slots[i];
    if (sound == nullptr) continue;
    ++seen;
    if (sound->Kind == 1) RefillStreamSound(kSoundHandleKind | i);
  }
  return 0;
}
