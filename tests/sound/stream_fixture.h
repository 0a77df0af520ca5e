#pragma once
// Shared helpers of the stream-like sound tests: rings read back whole, the
// play cursor moved by hand, and sources whose bytes tell where they came from.
#include <cstdint>
#include <vector>

#include "platform/testing.h"
#include "sound_fixture.h"

class StreamTest : public SoundTest {
 protected:
  static SoundData* Sound(int handle) { return SoundTable.Slots[handle & 0xFFFF]; }
  static plat::SoundBuffer* Ring(int handle) { return Sound(handle)->Buffers[0]; }

  // The ring's bytes as they stand.
  static Bytes RingBytes(int handle) {
    void* r1 = nullptr;
    void* r2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    Bytes out;
    if (!plat::LockSoundBuffer(Ring(handle), 0, 0, &r1, &n1, &r2, &n2)) return out;
    out.assign(static_cast<unsigned char*>(r1), static_cast<unsigned char*>(r1) + n1);
    plat::UnlockSoundBuffer(Ring(handle), r1, n1, r2, n2);
    return out;
  }
  static uint32_t Cursor(int handle) {
    uint32_t cursor = 0;
    plat::GetSoundBufferPosition(Ring(handle), &cursor, nullptr);
    return cursor;
  }
  // Moves the play cursor on to `to` (bytes, going forward round the ring);
  // the mixer runs at 44100 Hz, so rings of rates that divide it land exactly.
  static void StepTo(int handle, uint32_t to) {
    const uint32_t ring = static_cast<uint32_t>(Sound(handle)->Chunk) * kRingChunks;
    const uint32_t frameBytes = Sound(handle)->Format->nBlockAlign;
    const uint32_t from = Cursor(handle);
    const uint32_t bytes = (to + ring - from) % ring;
    const uint64_t frames = uint64_t{bytes / frameBytes} * plat::kMixRate /
                            Sound(handle)->Format->nSamplesPerSec;
    if (frames > 0) plat::test::StepMixer(static_cast<int>(frames));
  }
};

// A 44100 Hz PCM WAVE of the given bytes.
inline Bytes Wave44k(int bits, int channels, const Bytes& data) {
  return MakeWave(PcmFormat(channels, 44100, bits), data);
}

// `n` bytes counting up from `first`, wrapping below 251 so that no two
// nearby seconds look alike.
inline Bytes Ramp(int n, int first) {
  Bytes out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out[static_cast<size_t>(i)] = static_cast<unsigned char>((first + i) % 251);
  return out;
}

inline Bytes Slice(const Bytes& b, size_t from, size_t n) {
  return Bytes(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(from + n));
}
