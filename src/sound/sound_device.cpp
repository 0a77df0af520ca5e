// Opening and closing the sound device, and the report of its capabilities.
#include <algorithm>

#include "gralt.h"
#include "sound/sound.h"

SoundDeviceData SoundDev;
int SoundDeviceMode = 0;
int InitialMasterVolume = 0;
// -1 means no music sound; DeleteEverySound sets it back to this.
int MusicSoundHandle = -1;
int SoundLoadMode = 0;
// Bytes per decoded Ogg sample; InitSoundDevice sets it back to 2 each time the device opens.
int OggWordSize = 2;

namespace {

constexpr int kCooperativePriority = 2;
constexpr uint32_t kSilentBufferFlags = plat::kSoundBufferStatic | plat::kSoundBufferGlobalFocus;
// 400 bytes of the 4-byte frames used below make 100 frames, about 2.3 ms at 44100 Hz.
constexpr uint32_t kSilentBufferBytes = 400;

void ReleaseDirectSound() {
  plat::ReleaseSoundDevice(SoundDev.DirectSound);
  // Set to null afterwards, since InitSoundDevice and TermSoundDevice test this pointer for an
  // open device.
  SoundDev.DirectSound = nullptr;
}

void DeleteEverySound() {
  for (int i = 0; i < kMaxSoundCount; ++i) {
    // A handle is the kind bit joined with the slot index: slot 5 gives 0x20005.
    if (SoundTable.Slots[i] != nullptr) DeleteSoundData(kSoundHandleKind | i, 0);
  }
  // The music sound was deleted with the rest, so its handle is dropped.
  MusicSoundHandle = -1;
}

// DirectSound of its own, with a primary buffer set to the best format the
// hardware offers.
int OpenDirectSound() {
  // Each failure below releases what was made and returns WriteLog's result; InitSoundDevice
  // treats a nonzero result as failure.
  WriteLog("DirectSound の初期化を行います\n");
  SoundDev.DirectSound = plat::CreateSoundDevice();
  if (SoundDev.DirectSound == nullptr) return WriteLog("DirectSoundの初期化に失敗しました\n");
  if (!plat::SetSoundCooperativeLevel(SoundDev.DirectSound, kCooperativePriority)) {
    ReleaseDirectSound();
    return WriteLog("DirectSoundの協調レベルの設定に失敗しました\n");
  }
  SoundDev.PrimaryBuffer =
      plat::CreateSoundBuffer(SoundDev.DirectSound, plat::kSoundBufferPrimary, 0, nullptr);
  if (SoundDev.PrimaryBuffer == nullptr) {
    ReleaseDirectSound();
    return WriteLog("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
  }
  plat::SoundCaps caps{};
  plat::GetSoundCaps(SoundDev.DirectSound, &caps);
  WAVEFORMATEX format{};
  format.wFormatTag = 1;
  format.nChannels = (caps.flags & plat::kSoundCapsPrimaryStereo) ? 2 : 1;
  format.wBitsPerSample = (caps.flags & plat::kSoundCapsPrimary16Bit) ? 16 : 8;
  // The rate is the hardware's maximum capped at 44100: 48000 gives 44100, while 22050 stays
  // 22050.
  format.nSamplesPerSec = caps.maxSecondaryRate < 44100 ? caps.maxSecondaryRate : 44100;
  // Stereo 16-bit gives a 4-byte block and 4 × 44100 = 176400 bytes per second.
  format.nBlockAlign = static_cast<uint16_t>(format.nChannels * format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  // A refused format is only logged; the device stays open and 0 is returned.
  if (!plat::SetSoundBufferFormat(SoundDev.PrimaryBuffer, &format)) {
    WriteLog("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");
  }
  return 0;
}

// A short silent loop that keeps the output running for as long as the device is open.
void StartSilentBuffer() {
  // Stereo 16-bit PCM at 44100 Hz: 4-byte blocks and 176400 bytes per second.
  WAVEFORMATEX format{1, 2, 44100, 176400, 4, 16, 0};
  SoundDev.SilentBuffer = plat::CreateSoundBuffer(SoundDev.DirectSound, kSilentBufferFlags,
                                                  kSilentBufferBytes, &format);
  if (SoundDev.SilentBuffer == nullptr) {
    WriteLogFmt("%s", "無音バッファの作成に失敗しました");
    return;
  }
  void* region1 = nullptr;
  void* region2 = nullptr;
  uint32_t bytes1 = 0, bytes2 = 0;
  if (!plat::LockSoundBuffer(SoundDev.SilentBuffer, 0, kSilentBufferBytes, &region1, &bytes1,
                             &region2, &bytes2)) {
    WriteLogFmt("%s", "無音バッファのロックに失敗しました");
    plat::ReleaseSoundBuffer(SoundDev.SilentBuffer);
    SoundDev.SilentBuffer = nullptr;
    return;
  }
  // Both lock regions are zeroed, which is silence in 16-bit PCM.
  std::fill_n(static_cast<unsigned char*>(region1), bytes1, 0);
  if (region2 != nullptr) std::fill_n(static_cast<unsigned char*>(region2), bytes2, 0);
  plat::UnlockSoundBuffer(SoundDev.SilentBuffer, region1, bytes1, region2, bytes2);
  plat::SetSoundBufferPosition(SoundDev.SilentBuffer, 0);
  // Plays from the start with looping on, until TermSoundDevice stops it.
  plat::PlaySoundBuffer(SoundDev.SilentBuffer, true);
}

const char* OkOrNo(uint32_t flags, uint32_t bit) { return (flags & bit) ? "OK" : "NO"; }

void WriteCapabilityReport() {
  // The two indent levels are raised and lowered in pairs, so the log's indentation comes back to
  // where it was.
  LogIndentUp();
  plat::SoundCaps caps{};
  plat::GetSoundCaps(SoundDev.DirectSound, &caps);
  WriteLog("DirectSound デバイスを列挙します\n");
  LogIndentUp();
  plat::EnumerateSoundDrivers(LogSoundDriver, nullptr);
  LogIndentDown();
  WriteLogFmt("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
              caps.maxSecondaryRate * 0.001, caps.minSecondaryRate * 0.001);
  WriteLogFmt("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n",
              caps.totalHardwareMemory / 1024.0, caps.freeHardwareMemory / 1024.0);
  WriteLog("利用可能サンプリング精度\n");
  WriteLogFmt(" プライマリ １６bit = %s  ８bit = %s ",
              OkOrNo(caps.flags, plat::kSoundCapsPrimary16Bit),
              OkOrNo(caps.flags, plat::kSoundCapsPrimary8Bit));
  WriteLogFmt(" セカンダリ １６bit = %s  ８bit = %s \n",
              OkOrNo(caps.flags, plat::kSoundCapsSecondary16Bit),
              OkOrNo(caps.flags, plat::kSoundCapsSecondary8Bit));
  WriteLog("利用可能チャンネル\n");
  WriteLogFmt(" プライマリ MONO = %s  STEREO = %s ",
              OkOrNo(caps.flags, plat::kSoundCapsPrimaryMono),
              OkOrNo(caps.flags, plat::kSoundCapsPrimaryStereo));
  WriteLogFmt(" セカンダリ MONO = %s  STEREO = %s \n",
              OkOrNo(caps.flags, plat::kSoundCapsSecondaryMono),
              OkOrNo(caps.flags, plat::kSoundCapsSecondaryStereo));
  LogIndentDown();
}

}  // namespace

int LogSoundDriver(const void*, const char* description, const char* module, void*) {
  WriteLogFmt("モジュール名:%15s  ドライバ記述:%s ", module, description);
  // Returns 1 for every driver.
  return 1;
}

int InitSoundDevice() {
  // Returns -1 when a device is already open.
  if (SoundDev.DirectSound != nullptr) return -1;
  if (SoundDeviceMode == 0) {
    if (OpenDirectSound() != 0) return -1;
  } else if (SoundDeviceMode == 1) {
    // No DirectMusic exists on this platform: its loader can never be made,
    // so the device falls back to the direct mode.
    WriteLog("DirectSound8 の初期化を行います\n");
    WriteLog("DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    WriteLog("前バージョンでの初期化処理に移ります\n");
    SoundDeviceMode = 0;
    // Mode 1 is switched to 0, and initialisation runs once more in the direct mode.
    return InitSoundDevice();
  }
  // The beep buffer is asked for even when no device was opened, as happens in modes other than 0
  // and 1.
  CreateBeepBuffer(8000);
  if (SoundDev.DirectSound != nullptr) StartSilentBuffer();
  SoundLoadMode = 0;
  OggWordSize = 2;
  if (SoundDev.DirectSound != nullptr) WriteCapabilityReport();
  WriteLog("DirectSound の初期化は正常に終了しました\n");
  // Any sounds still in the table are deleted once the device is ready.
  if (SoundDev.DirectSound != nullptr) DeleteEverySound();
  return 0;
}

int TermSoundDevice() {
  if (SoundDev.DirectSound == nullptr) return -1;
  // Sounds are deleted before the device's own buffers and the device itself are released.
  DeleteEverySound();
  if (SoundDev.PrimaryBuffer != nullptr) {
    plat::StopSoundBuffer(SoundDev.PrimaryBuffer);
    plat::ReleaseSoundBuffer(SoundDev.PrimaryBuffer);
  }
  if (SoundDev.SilentBuffer != nullptr) {
    plat::StopSoundBuffer(SoundDev.SilentBuffer);
    plat::ReleaseSoundBuffer(SoundDev.SilentBuffer);
  }
  plat::ReleaseSoundBuffer(SoundDev.BeepBuffer);
  ReleaseDirectSound();
  // Reset sets every device pointer back to null, the beep buffer included.
  SoundDev.Reset();
  WriteLog("DirectSound の終了処理は正常に終了しました\n");
  return 0;
}

// Returns the device pointer, which is null while no device is open.
void* GetDirectSoundObject() { return SoundDev.DirectSound; }
