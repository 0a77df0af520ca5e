// The software mixer behind the sound device, and its SDL2 audio output.
#include "platform/dsound.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/testing.h"

struct plat::SoundDevice {
  int level;
  bool audioSubsystem;          // SDL's audio subsystem was started for us
  SDL_AudioDeviceID output;     // 0 when silent (headless)
  SoundCaps caps;
};

struct plat::SoundBuffer {
  uint32_t flags;
  WAVEFORMATEX format;
  uint32_t bytes;
  unsigned char* data;
  uint32_t frameBytes;   // channels x bytes per sample, from the format itself
  uint64_t position;     // frames, 32.32 fixed point
  bool playing;
  bool looping;
  int32_t volume;
  int32_t pan;
  uint32_t frequency;    // 0: the format's own rate
  unsigned char* staging;  // the locked range while a lock is open
  uint32_t lockOffset;
  uint32_t lockBytes;
};

namespace plat {
namespace {

// The mixer: the one device and the headless clock its cursors follow.
// Reset when the device is released. The buffers survive a reset: each is
// released on its own, and may outlive the device.
struct MixerState {
  SoundDevice* device = nullptr;
  // Headless clock: the counter reading and its rate that the cursors were
  // last brought to, and the output frames advanced since that reading.
  int64_t clockCount = 0;
  int64_t clockFrequency = 0;
  uint64_t clockFrames = 0;
  std::vector<int32_t> accumulator;  // one mix's sums, kept to spare allocations

  // Survives a reset.
  std::vector<SoundBuffer*> mixed;  // secondary buffers
  int liveBuffers = 0;

  void Reset() {
    device = nullptr;
    clockCount = clockFrequency = 0;
    clockFrames = 0;
  }
};

// The capabilities tests make new devices report; reset by ResetSoundCaps.
struct SoundControls {
  bool capsOverridden = false;
  SoundCaps capsOverride{};

  void Reset() { *this = SoundControls{}; }
};

// The output callback runs on SDL's thread; everything it reads of the
// mixer is guarded by this.
std::mutex g_mutex;
MixerState g_mixer;
SoundControls g_soundControls;

constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMinFrequency = 100;
constexpr uint32_t kMaxFrequency = 200000;
constexpr uint32_t kWriteLeadMs = 15;

SoundCaps DefaultCaps() {
  SoundCaps caps{};
  caps.flags = kSoundCapsPrimaryMono | kSoundCapsPrimaryStereo | kSoundCapsPrimary8Bit |
               kSoundCapsPrimary16Bit | kSoundCapsSecondaryMono | kSoundCapsSecondaryStereo |
               kSoundCapsSecondary8Bit | kSoundCapsSecondary16Bit;
  caps.minSecondaryRate = kMinFrequency;
  caps.maxSecondaryRate = kMaxFrequency;
  return caps;
}

bool IsPlayableFormat(const WAVEFORMATEX* f) {
  return f != nullptr && f->wFormatTag == 1 && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) &&
         f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 && f->nSamplesPerSec >= 1 &&
         f->nSamplesPerSec <= kMaxFrequency;
}

bool IsPrimary(const SoundBuffer* b) { return (b->flags & kSoundBufferPrimary) != 0; }

uint64_t FrameCount(const SoundBuffer* b) { return b->bytes / b->frameBytes; }

uint32_t EffectiveRate(const SoundBuffer* b) {
  return b->frequency != 0 ? b->frequency : b->format.nSamplesPerSec;
}

// Source frames per output frame, 32.32 fixed point.
uint64_t StepOf(const SoundBuffer* b) {
  return (static_cast<uint64_t>(EffectiveRate(b)) << 32) / kMixRate;
}

// Volume in hundredths of a decibel to a linear factor; the floor is silence.
double Attenuation(int32_t hundredthsDb) {
  if (hundredthsDb <= kSoundVolumeMin) return 0.0;
  if (hundredthsDb >= 0) return 1.0;
  return std::pow(10.0, hundredthsDb / 2000.0);
}

// One channel's sample of a frame as signed 16-bit.
int32_t SampleAt(const SoundBuffer* b, uint64_t frame, int channel) {
  const unsigned char* p = b->data + frame * b->frameBytes;
  if (b->format.wBitsPerSample == 8) return (static_cast<int32_t>(p[channel]) - 128) * 256;
  int16_t s;
  std::memcpy(&s, p + channel * 2, 2);
  return s;
}

// Wraps a looping buffer's position into the data, or ends a one-shot one.
// Returns false when the buffer stopped.
bool SettlePosition(SoundBuffer* b, uint64_t frames) {
  uint64_t index = b->position >> 32;
  if (index < frames) return true;
  if (b->looping) {
    b->position -= ((index / frames) * frames) << 32;
    return true;
  }
  // A one-shot buffer stops by itself at its end and starts over next time.
  b->playing = false;
  b->position = 0;
  return false;
}

void MixBuffer(SoundBuffer* b, int32_t* acc, int frames) {
  uint64_t total = FrameCount(b);
  if (total == 0) {
    b->playing = false;
    return;
  }
  const uint64_t step = StepOf(b);
  const double volume = Attenuation(b->volume);
  const double left = volume * Attenuation(b->pan > 0 ? -b->pan : 0);
  const double right = volume * Attenuation(b->pan < 0 ? b->pan : 0);
  const bool stereo = b->format.nChannels == 2;
  for (int i = 0; i < frames; ++i) {
    if (!SettlePosition(b, total)) return;
    uint64_t index = b->position >> 32;
    uint64_t next = index + 1;
    if (next >= total) next = b->looping ? 0 : index;
    int32_t weight = static_cast<int32_t>((b->position >> 16) & 0xFFFF);
    for (int c = 0; c < 2; ++c) {
      int channel = stereo ? c : 0;
      int32_t s0 = SampleAt(b, index, channel);
      int32_t s1 = SampleAt(b, next, channel);
      int32_t v = s0 + static_cast<int32_t>((static_cast<int64_t>(s1 - s0) * weight) >> 16);
      acc[i * 2 + c] += static_cast<int32_t>(std::lrint(v * (c == 0 ? left : right)));
    }
    b->position += step;
  }
  SettlePosition(b, total);
}

// Mixes every playing buffer into `out` (stereo 16-bit); the caller holds the lock.
void MixLocked(int16_t* out, int frames) {
  g_mixer.accumulator.assign(static_cast<size_t>(frames) * 2, 0);
  for (SoundBuffer* b : g_mixer.mixed) {
    if (b->playing) MixBuffer(b, g_mixer.accumulator.data(), frames);
  }
  for (size_t i = 0; i < g_mixer.accumulator.size(); ++i) {
    out[i] = static_cast<int16_t>(std::clamp(g_mixer.accumulator[i], -32768, 32767));
  }
}

// Moves a playing buffer on by `frames` output frames without mixing it, as
// mixing would have moved it.
void AdvanceBuffer(SoundBuffer* b, uint64_t frames) {
  const uint64_t total = FrameCount(b);
  const uint64_t step = StepOf(b);
  // In pieces, so that the position cannot overflow however long the wait was.
  constexpr uint64_t kPiece = uint64_t{1} << 24;
  while (frames > 0 && b->playing) {
    uint64_t n = std::min(frames, kPiece);
    b->position += step * n;
    frames -= n;
    SettlePosition(b, total);
  }
}

void RestartClockLocked() {
  g_mixer.clockFrequency = QueryPerformanceFrequency();
  g_mixer.clockCount = QueryPerformanceCounter();
  g_mixer.clockFrames = 0;
}

// Without an output thread nothing pulls the mix, so the cursors follow the
// clock: the playing buffers move on by the frames due since the last call.
// The caller holds the lock.
void FollowClockLocked() {
  if (g_mixer.device == nullptr || g_mixer.device->output != 0) return;
  const int64_t frequency = QueryPerformanceFrequency();
  const int64_t now = QueryPerformanceCounter();
  if (frequency <= 0 || frequency != g_mixer.clockFrequency || now < g_mixer.clockCount) {
    // A clock that changed (a virtual one switched on or off) starts over.
    RestartClockLocked();
    return;
  }
  const auto due = static_cast<uint64_t>(static_cast<unsigned __int128>(now - g_mixer.clockCount) *
                                         kMixRate / static_cast<uint64_t>(frequency));
  if (due <= g_mixer.clockFrames) return;
  const uint64_t frames = due - g_mixer.clockFrames;
  g_mixer.clockFrames = due;
  for (SoundBuffer* b : g_mixer.mixed) {
    if (b->playing) AdvanceBuffer(b, frames);
  }
}

void OutputCallback(void*, Uint8* stream, int length) {
  std::lock_guard<std::mutex> lock(g_mutex);
  MixLocked(reinterpret_cast<int16_t*>(stream), length / 4);
}

// ALSA prints every failure of its own on stderr, a page of them where there
// is no sound card; SDL's answer is all the library goes by.
void QuietAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Real output unless the dummy driver is asked for or no device opens.
void OpenOutput(SoundDevice* device) {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver != nullptr && std::strcmp(driver, "dummy") == 0) return;
  snd_lib_error_set_handler(QuietAlsaError);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  device->audioSubsystem = true;
  SDL_AudioSpec want{};
  want.freq = kMixRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  want.callback = OutputCallback;
  SDL_AudioSpec have{};
  device->output = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device->output == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device->audioSubsystem = false;
    return;
  }
  SDL_PauseAudioDevice(device->output, 0);
}

}  // namespace

SoundDevice* CreateSoundDevice() {
  if (ShouldFail(Fault::DsoundCreate)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_mixer.device != nullptr) return nullptr;
  }
  auto* device = new SoundDevice{};
  device->caps = g_soundControls.capsOverridden ? g_soundControls.capsOverride : DefaultCaps();
  OpenOutput(device);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_mixer.device = device;
  RestartClockLocked();
  return device;
}

void ReleaseSoundDevice(SoundDevice* device) {
  if (device == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_mixer.device == device) g_mixer.Reset();
  }
  // Outside the lock: closing waits for a running callback, which takes it.
  if (device->output != 0) SDL_CloseAudioDevice(device->output);
  if (device->audioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  delete device;
}

bool SetSoundCooperativeLevel(SoundDevice* device, int level) {
  if (device == nullptr || ShouldFail(Fault::DsoundCooperativeLevel)) return false;
  device->level = level;
  return true;
}

bool GetSoundCaps(SoundDevice* device, SoundCaps* caps) {
  if (device == nullptr || caps == nullptr) return false;
  *caps = device->caps;
  return true;
}

void EnumerateSoundDrivers(int (*found)(const void*, const char*, const char*, void*),
                           void* context) {
  if (found != nullptr) found(nullptr, "Gralt software mixer", "gralt-mixer", context);
}

bool CanCreateSoundBuffer(const WAVEFORMATEX* format, uint32_t bytes) {
  return IsPlayableFormat(format) && bytes >= kMinBufferBytes && bytes <= kSoundBufferMaxBytes;
}

SoundBuffer* CreateSoundBuffer(SoundDevice* device, uint32_t flags, uint32_t bytes,
                               const WAVEFORMATEX* format) {
  if (device == nullptr) return nullptr;
  if (ShouldFail((flags & kSoundBufferPrimary) ? Fault::DsoundCreatePrimary
                                                : Fault::DsoundCreateBuffer)) {
    return nullptr;
  }
  auto* b = new SoundBuffer{};
  b->flags = flags;
  if (flags & kSoundBufferPrimary) {
    if (bytes != 0 || format != nullptr) {
      delete b;
      return nullptr;
    }
    b->format = WAVEFORMATEX{1, 2, 22050, 88200, 4, 16, 0};
    b->frameBytes = 4;
  } else {
    if (!CanCreateSoundBuffer(format, bytes)) {
      delete b;
      return nullptr;
    }
    b->data = static_cast<unsigned char*>(std::calloc(bytes, 1));
    if (b->data == nullptr) {
      delete b;
      return nullptr;
    }
    b->format = *format;
    b->format.cbSize = 0;
    b->bytes = bytes;
    b->frameBytes = format->nChannels * format->wBitsPerSample / 8u;
  }
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!IsPrimary(b)) g_mixer.mixed.push_back(b);
  ++g_mixer.liveBuffers;
  return b;
}

void ReleaseSoundBuffer(SoundBuffer* buffer) {
  if (buffer == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_mixer.mixed.erase(std::remove(g_mixer.mixed.begin(), g_mixer.mixed.end(), buffer), g_mixer.mixed.end());
    --g_mixer.liveBuffers;
  }
  std::free(buffer->staging);
  std::free(buffer->data);
  delete buffer;
}

bool SetSoundBufferFormat(SoundBuffer* primary, const WAVEFORMATEX* format) {
  if (primary == nullptr || !IsPrimary(primary) || ShouldFail(Fault::DsoundSetFormat)) return false;
  if (!IsPlayableFormat(format)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  primary->format = *format;
  primary->format.cbSize = 0;
  return true;
}

bool GetSoundBufferFormat(SoundBuffer* buffer, WAVEFORMATEX* format) {
  if (buffer == nullptr || format == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  *format = buffer->format;
  return true;
}

bool LockSoundBuffer(SoundBuffer* buffer, uint32_t offset, uint32_t bytes, void** region1,
                     uint32_t* bytes1, void** region2, uint32_t* bytes2) {
  if (buffer == nullptr || IsPrimary(buffer) || region1 == nullptr || bytes1 == nullptr) {
    return false;
  }
  if (ShouldFail(Fault::DsoundLock)) return false;
  if (bytes == 0) bytes = buffer->bytes;
  if (buffer->staging != nullptr || offset >= buffer->bytes || bytes > buffer->bytes) {
    return false;
  }
  uint32_t first = std::min(bytes, buffer->bytes - offset);
  uint32_t second = bytes - first;
  if (second != 0 && (region2 == nullptr || bytes2 == nullptr)) return false;
  // The caller writes into a copy, so the mixer never reads half-written data.
  auto* staging = static_cast<unsigned char*>(std::malloc(bytes));
  if (staging == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::memcpy(staging, buffer->data + offset, first);
  if (second) std::memcpy(staging + first, buffer->data, second);
  buffer->staging = staging;
  buffer->lockOffset = offset;
  buffer->lockBytes = bytes;
  *region1 = staging;
  *bytes1 = first;
  if (region2 != nullptr) *region2 = second ? staging + first : nullptr;
  if (bytes2 != nullptr) *bytes2 = second;
  return true;
}

bool UnlockSoundBuffer(SoundBuffer* buffer, void* region1, uint32_t bytes1, void* region2,
                       uint32_t bytes2) {
  if (buffer == nullptr || buffer->staging == nullptr || region1 != buffer->staging) return false;
  if (ShouldFail(Fault::DsoundUnlock)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  uint32_t first = std::min(buffer->lockBytes, buffer->bytes - buffer->lockOffset);
  uint32_t second = buffer->lockBytes - first;
  std::memcpy(buffer->data + buffer->lockOffset, buffer->staging, std::min(bytes1, first));
  if (region2 != nullptr && second != 0) {
    std::memcpy(buffer->data, buffer->staging + first, std::min(bytes2, second));
  }
  std::free(buffer->staging);
  buffer->staging = nullptr;
  return true;
}

SoundBuffer* CreateMixedPcmBuffer(SoundDevice* device, const int16_t* samples, size_t count) {
  WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = 2;
  format.nSamplesPerSec = kMixRate;
  format.wBitsPerSample = 16;
  format.nBlockAlign = 4;
  format.nAvgBytesPerSec = kMixRate * 4;
  const uint32_t bytes = static_cast<uint32_t>(count * sizeof(int16_t));
  SoundBuffer* buffer = CreateSoundBuffer(
      device, kSoundBufferStatic | kSoundBufferGlobalFocus | kSoundBufferCtrlVolume, bytes, &format);
  if (buffer == nullptr) return nullptr;
  void* region1;
  void* region2;
  uint32_t bytes1, bytes2;
  if (!LockSoundBuffer(buffer, 0, 0, &region1, &bytes1, &region2, &bytes2)) {
    ReleaseSoundBuffer(buffer);
    return nullptr;
  }
  std::memcpy(region1, samples, bytes1 < bytes ? bytes1 : bytes);
  UnlockSoundBuffer(buffer, region1, bytes1, region2, bytes2);
  return buffer;
}

bool PlaySoundBuffer(SoundBuffer* buffer, bool looping) {
  if (buffer == nullptr || ShouldFail(Fault::DsoundPlay)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  buffer->playing = true;
  buffer->looping = looping;
  return true;
}

bool StopSoundBuffer(SoundBuffer* buffer) {
  if (buffer == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  buffer->playing = false;
  return true;
}

bool GetSoundBufferStatus(SoundBuffer* buffer, uint32_t* status) {
  if (buffer == nullptr || status == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  *status = 0;
  if (buffer->playing) *status = kSoundStatusPlaying | (buffer->looping ? kSoundStatusLooping : 0);
  return true;
}

bool GetSoundBufferPosition(SoundBuffer* buffer, uint32_t* play, uint32_t* write) {
  if (buffer == nullptr || IsPrimary(buffer)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  uint32_t cursor = static_cast<uint32_t>(buffer->position >> 32) * buffer->frameBytes;
  if (play != nullptr) *play = cursor;
  if (write != nullptr) {
    uint64_t lead = 0;
    if (buffer->playing) {
      lead = static_cast<uint64_t>(EffectiveRate(buffer)) * kWriteLeadMs / 1000 *
             buffer->frameBytes;
    }
    *write = static_cast<uint32_t>((cursor + lead) % buffer->bytes);
  }
  return true;
}

bool SetSoundBufferPosition(SoundBuffer* buffer, uint32_t play) {
  if (buffer == nullptr || IsPrimary(buffer) || play >= buffer->bytes) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  buffer->position = static_cast<uint64_t>(play / buffer->frameBytes) << 32;
  return true;
}

bool SetSoundBufferVolume(SoundBuffer* buffer, int32_t volume) {
  if (buffer == nullptr || !(buffer->flags & kSoundBufferCtrlVolume)) return false;
  if (volume < kSoundVolumeMin || volume > 0) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  buffer->volume = volume;
  return true;
}

bool SetSoundBufferPan(SoundBuffer* buffer, int32_t pan) {
  if (buffer == nullptr || !(buffer->flags & kSoundBufferCtrlPan)) return false;
  if (pan < -kSoundPanMax || pan > kSoundPanMax) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  buffer->pan = pan;
  return true;
}

bool SetSoundBufferFrequency(SoundBuffer* buffer, uint32_t frequency) {
  if (buffer == nullptr || !(buffer->flags & kSoundBufferCtrlFrequency)) return false;
  if (frequency != 0 && (frequency < kMinFrequency || frequency > kMaxFrequency)) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  buffer->frequency = frequency;
  return true;
}

bool GetSoundBufferVolume(SoundBuffer* buffer, int32_t* volume) {
  if (buffer == nullptr || volume == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  *volume = buffer->volume;
  return true;
}

bool GetSoundBufferPan(SoundBuffer* buffer, int32_t* pan) {
  if (buffer == nullptr || pan == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  *pan = buffer->pan;
  return true;
}

bool GetSoundBufferFrequency(SoundBuffer* buffer, uint32_t* frequency) {
  if (buffer == nullptr || frequency == nullptr) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  *frequency = EffectiveRate(buffer);
  return true;
}

}  // namespace plat

namespace plat::test {

std::vector<int16_t> StepMixer(int frames) {
  std::vector<int16_t> out(frames > 0 ? static_cast<size_t>(frames) * 2 : 0);
  if (frames <= 0) return out;
  std::lock_guard<std::mutex> lock(g_mutex);
  FollowClockLocked();
  MixLocked(out.data(), frames);
  return out;
}

void SetSoundCaps(const SoundCaps& caps) {
  g_soundControls.capsOverridden = true;
  g_soundControls.capsOverride = caps;
}

void ResetSoundCaps() { g_soundControls.Reset(); }

int LiveSoundBufferCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_mixer.liveBuffers;
}

}  // namespace plat::test
