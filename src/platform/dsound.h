#pragma once
// The sound device: a software mixer of our own. Buffers hold PCM (8 or 16
// bits, mono or stereo, any rate); their play cursors advance as the mixer
// pulls samples from them, resampled, scaled by volume and pan, into one
// stereo 16-bit stream. With a real audio device SDL2's output callback pulls
// that stream on its own thread, so every call here takes the mixer's lock.
// Headless (SDL's dummy audio driver, or no audio device) nothing pulls, so
// the cursors follow the performance counter instead: every call that reads
// or changes a buffer's play state first moves the playing buffers on by the
// time passed (a one-shot buffer that ran out stops). The test controls can
// also step the mixer by hand.
// Every step a real sound system could refuse asks plat::ShouldFail.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstddef>
#include <cstdint>

#include "gralt.h"

namespace plat {

struct SoundDevice;  // opaque
struct SoundBuffer;  // opaque

// Buffer flags.
// The device's own output buffer: no data, only a format.
constexpr uint32_t kSoundBufferPrimary = 0x1;
constexpr uint32_t kSoundBufferStatic = 0x2;
// Without it the frequency cannot be changed.
constexpr uint32_t kSoundBufferCtrlFrequency = 0x20;
constexpr uint32_t kSoundBufferCtrlPan = 0x40;
constexpr uint32_t kSoundBufferCtrlVolume = 0x80;
constexpr uint32_t kSoundBufferGlobalFocus = 0x8000;
constexpr uint32_t kSoundBufferPreciseCursor = 0x10000;

// Buffer status bits.
constexpr uint32_t kSoundStatusPlaying = 0x1;
constexpr uint32_t kSoundStatusLooping = 0x4;

// Capability flags.
constexpr uint32_t kSoundCapsPrimaryMono = 0x1;
constexpr uint32_t kSoundCapsPrimaryStereo = 0x2;
constexpr uint32_t kSoundCapsPrimary8Bit = 0x4;
constexpr uint32_t kSoundCapsPrimary16Bit = 0x8;
constexpr uint32_t kSoundCapsSecondaryMono = 0x100;
constexpr uint32_t kSoundCapsSecondaryStereo = 0x200;
constexpr uint32_t kSoundCapsSecondary8Bit = 0x400;
constexpr uint32_t kSoundCapsSecondary16Bit = 0x800;

struct SoundCaps {
  uint32_t flags;
  uint32_t minSecondaryRate;
  uint32_t maxSecondaryRate;
  uint32_t totalHardwareMemory;  // bytes
  uint32_t freeHardwareMemory;   // bytes
};

// Limits of a buffer.
constexpr uint32_t kSoundBufferMaxBytes = 0x0FFFFFFF;
constexpr int32_t kSoundVolumeMin = -10000;  // hundredths of a decibel
constexpr int32_t kSoundPanMax = 10000;
// The rate and layout the mixer produces: stereo, signed 16-bit.
constexpr int kMixRate = 44100;

// The device. Only one exists at a time; creating it opens the output.
SoundDevice* CreateSoundDevice();  // Fault::DsoundCreate
void ReleaseSoundDevice(SoundDevice* device);
// Priority is the only level the library asks for; `level` is kept as given.
bool SetSoundCooperativeLevel(SoundDevice* device, int level);  // Fault::DsoundCooperativeLevel
bool GetSoundCaps(SoundDevice* device, SoundCaps* caps);
// Calls `found` once per output driver while it returns non-zero.
void EnumerateSoundDrivers(int (*found)(const void* id, const char* description,
                                        const char* module, void* context),
                           void* context);

// Buffers. A primary buffer takes no size and no format; a secondary one a
// PCM format and a size from 4 bytes to kSoundBufferMaxBytes, zero-filled.
// Whether a secondary buffer of this format and size would be accepted (the
// device may still refuse it): PCM, 8 or 16 bits, 1 or 2 channels, a block
// align of whole samples, a rate up to the highest frequency.
bool CanCreateSoundBuffer(const WAVEFORMATEX* format, uint32_t bytes);
SoundBuffer* CreateSoundBuffer(SoundDevice* device, uint32_t flags, uint32_t bytes,
                               const WAVEFORMATEX* format);  // Fault::DsoundCreateBuffer,
                                                             // Fault::DsoundCreatePrimary
void ReleaseSoundBuffer(SoundBuffer* buffer);
bool SetSoundBufferFormat(SoundBuffer* primary, const WAVEFORMATEX* format);  // Fault::DsoundSetFormat
bool GetSoundBufferFormat(SoundBuffer* buffer, WAVEFORMATEX* format);

// Lock hands out one region, or two when the range wraps past the end; the
// data reaches the buffer at Unlock. Bytes 0 means the whole buffer.
// A static buffer filled with samples in the mixer's own layout (stereo,
// signed 16-bit, kMixRate), as the music players render a whole piece up
// front; null when it cannot be made or filled.
SoundBuffer* CreateMixedPcmBuffer(SoundDevice* device, const int16_t* samples, size_t count);
bool LockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2);  // Fault::DsoundLock
bool UnlockSoundBuffer(SoundBuffer* buffer, void* region1, uint32_t bytes1, void* region2,
                       uint32_t bytes2);  // Fault::DsoundUnlock

bool PlaySoundBuffer(SoundBuffer* buffer, bool looping);  // Fault::DsoundPlay
// Stopping keeps the position.
bool StopSoundBuffer(SoundBuffer* buffer);
bool GetSoundBufferStatus(SoundBuffer* buffer, uint32_t* status);
// The play cursor, and the write cursor a little ahead of it while playing.
bool GetSoundBufferPosition(SoundBuffer* buffer, uint32_t* play,
                            uint32_t* write);
bool SetSoundBufferPosition(SoundBuffer* buffer, uint32_t play);

// Volume -10000..0, pan -10000..10000, frequency 100..200000 or 0 for the
// buffer's own rate; refused out of range or without the buffer's control flag.
bool SetSoundBufferVolume(SoundBuffer* buffer, int32_t volume);
bool SetSoundBufferPan(SoundBuffer* buffer, int32_t pan);
bool SetSoundBufferFrequency(SoundBuffer* buffer, uint32_t frequency);
bool GetSoundBufferVolume(SoundBuffer* buffer, int32_t* volume);
bool GetSoundBufferPan(SoundBuffer* buffer, int32_t* pan);
bool GetSoundBufferFrequency(SoundBuffer* buffer, uint32_t* frequency);

}  // namespace plat
