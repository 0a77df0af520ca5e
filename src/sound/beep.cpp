// The beep: one second of a synthesised sine, made at device start-up.
#include <cmath>
#include <cstring>

#include "gralt.h"
#include "sound/sound.h"

namespace {

// One second of mono 16-bit sound at 44100 samples a second: 44100 samples of 2 bytes each.
constexpr uint32_t kBeepBytes = 88200;
constexpr uint32_t kBeepFlags =
    plat::kSoundBufferStatic | plat::kSoundBufferCtrlPan | plat::kSoundBufferCtrlVolume;

// Copies through memcpy, so the locked region needs no 16-bit alignment; index counts samples, not
// bytes.
void WriteSample(void* region, uint32_t index, int16_t value) {
  std::memcpy(static_cast<unsigned char*>(region) + index * 2, &value, 2);
}

}  // namespace

int CreateBeepBuffer(int frequency) {
  // Mono 16-bit PCM at 44100 Hz, which makes kBeepBytes exactly one second.
  WAVEFORMATEX format{1, 1, 44100, 88200, 2, 16, 18};
  SoundDev.BeepBuffer = nullptr;
  if (SoundDev.DirectSound != nullptr) {
    SoundDev.BeepBuffer =
        plat::CreateSoundBuffer(SoundDev.DirectSound, kBeepFlags, kBeepBytes, &format);
  }
  if (SoundDev.BeepBuffer == nullptr) {
    WriteLog("ビープ用DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
    // The device counts as closed from here on; its primary buffer goes with it.
    plat::ReleaseSoundBuffer(SoundDev.PrimaryBuffer);
    SoundDev.PrimaryBuffer = nullptr;
    plat::ReleaseSoundDevice(SoundDev.DirectSound);
    SoundDev.DirectSound = nullptr;
    return -1;
  }
  // A period of at least one sample: frequencies above the rate make no wave.
  if (frequency <= 0 || frequency > 44100) return -1;
  void* region[2] = {nullptr, nullptr};
  uint32_t bytes[2] = {0, 0};
  // The lock may hand back the buffer in two regions; the loop below fills both as one run of
  // samples.
  if (!plat::LockSoundBuffer(SoundDev.BeepBuffer, 0, kBeepBytes, &region[0], &bytes[0],
                             &region[1], &bytes[1])) {
    return -1;
  }
  // For 440 Hz, cycle is about 100.23 and period is 100, so the phase restarts every 100 samples
  // and each wave is cut to a whole number of samples.
  const double cycle = 44100.0 / frequency;
  const uint32_t period = static_cast<uint32_t>(cycle);
  const double step = 2.0 * M_PI / cycle;
  uint32_t sample = 0;
  for (int r = 0; r < 2; ++r) {
    for (uint32_t i = 0; i < bytes[r] / 2; ++i, ++sample) {
      // 32764 keeps the peak inside int16_t, and trunc rounds toward zero.
      double value = 32764.0 * std::sin((sample % period) * step);
      WriteSample(region[r], i, static_cast<int16_t>(std::trunc(value)));
    }
  }
  plat::UnlockSoundBuffer(SoundDev.BeepBuffer, region[0], bytes[0], region[1], bytes[1]);
  return 0;
}

int PlayBeep() {
  if (SoundDev.DirectSound == nullptr || SoundDev.BeepBuffer == nullptr) return -1;
  uint32_t status = 0;
  if (!plat::GetSoundBufferStatus(SoundDev.BeepBuffer, &status)) return -1;
  // A beep that is already sounding is not restarted; the call fails instead.
  if (status & plat::kSoundStatusPlaying) return -1;
  plat::SetSoundBufferPosition(SoundDev.BeepBuffer, 0);
  return plat::PlaySoundBuffer(SoundDev.BeepBuffer, true) ? 0 : -1;
}

int StopBeep() {
  if (SoundDev.DirectSound == nullptr) return -1;
  // With no device the stop fails, but with no beep buffer it still succeeds.
  if (SoundDev.BeepBuffer == nullptr) return 0;
  uint32_t status = 0;
  if (!plat::GetSoundBufferStatus(SoundDev.BeepBuffer, &status)) return -1;
  if (status & plat::kSoundStatusPlaying) plat::StopSoundBuffer(SoundDev.BeepBuffer);
  return 0;
}
