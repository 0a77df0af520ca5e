// The table of sounds: handles, records, their buffers, and deletion.
#include <cstdlib>

#include "gralt.h"
#include "sound/sound.h"

// Keeps the global table of sound records that every sound call reaches through an integer handle,
// whose upper 16 bits carry kSoundHandleKind and lower 16 bits the slot index. AddSoundData claims
// a slot with a zeroed record, CreateSoundBuffers gives that record either its static copies or
// one stream ring, and DeleteSoundData stops, releases and frees it again. SoundTable.Count must
// change with every slot change, since the stream refill stops scanning after it has seen that
// many records.
SoundTableData SoundTable;

namespace {

constexpr uint32_t kStaticBufferFlags = plat::kSoundBufferStatic |
                                        plat::kSoundBufferCtrlFrequency |
                                        plat::kSoundBufferCtrlPan | plat::kSoundBufferCtrlVolume |
                                        plat::kSoundBufferGlobalFocus;
// Without frequency control and global focus, for devices that refuse the above.
constexpr uint32_t kPlainBufferFlags =
    plat::kSoundBufferStatic | plat::kSoundBufferCtrlPan | plat::kSoundBufferCtrlVolume;
constexpr uint32_t kRingBufferFlags = kStaticBufferFlags | plat::kSoundBufferPreciseCursor;
constexpr int kRingSeconds = 6;

}  // namespace

// Returns null rather than an error code for any handle that names no live record: no sound
// device, wrong upper 16 bits, an index at or past kMaxSoundCount, or a slot emptied by deletion.
SoundData* GetSoundData(int handle) {
  if (SoundDev.DirectSound == nullptr) return nullptr;
  uint32_t value = static_cast<uint32_t>(handle);
  if ((value & 0xFFFF0000u) != static_cast<uint32_t>(kSoundHandleKind)) return nullptr;
  uint32_t index = value & 0xFFFFu;
  if (index >= static_cast<uint32_t>(kMaxSoundCount)) return nullptr;
  return SoundTable.Slots[index];
}

// Takes the lowest empty slot. calloc zeroes the record, so Kind and BufferCount start at 0 and
// every buffer and Format pointer stays null until filled. For slot 5 the handle is
// kSoundHandleKind | 5.
int AddSoundData() {
  int slot = 0;
  while (slot < kMaxSoundCount && SoundTable.Slots[slot] != nullptr) ++slot;
  if (slot == kMaxSoundCount) ExitWithError("サウンドの数が許容量を越えました終了します");
  auto* data = static_cast<SoundData*>(std::calloc(1, sizeof(SoundData)));
  if (data == nullptr) ExitWithError("メモリ領域の確保に失敗しました in AddSoundData");
  SoundTable.Slots[slot] = data;
  ++SoundTable.Count;
  return kSoundHandleKind | slot;
}

// Kind 0 makes count static copies of bytes each, falling back to the plain flags when a copy
// cannot be made with the full set. Any other kind makes one ring of six seconds: 176400 bytes per
// second gives 1058400 bytes. Either way, Chunk becomes one second of bytes.
int CreateSoundBuffers(const WAVEFORMATEX* format, int bytes, int kind, int count, int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr || format == nullptr) return -1;
  if (kind == 0) {
    if (count < 1 || count > kMaxSoundCopies || bytes < 0) return -1;
    for (int i = 0; i < count; ++i) {
      plat::SoundBuffer* buffer = plat::CreateSoundBuffer(
          SoundDev.DirectSound, kStaticBufferFlags, static_cast<uint32_t>(bytes), format);
      if (buffer == nullptr) {
        buffer = plat::CreateSoundBuffer(SoundDev.DirectSound, kPlainBufferFlags,
                                         static_cast<uint32_t>(bytes), format);
      }
      // The copies made before the failure are released before the error is raised.
      if (buffer == nullptr) {
        for (int j = 0; j < i; ++j) {
          plat::ReleaseSoundBuffer(sound->Buffers[j]);
          sound->Buffers[j] = nullptr;
        }
        ExitWithError("DirectSoundBuffer の作成に失敗しました");
      }
      sound->Buffers[i] = buffer;
    }
    sound->BufferCount = count;
  } else {
    // Six seconds; sized in 64 bits so that a huge rate cannot wrap into a small ring.
    uint64_t ringBytes = static_cast<uint64_t>(format->nAvgBytesPerSec) * kRingSeconds;
    plat::SoundBuffer* ring = nullptr;
    if (ringBytes <= plat::kSoundBufferMaxBytes) {
      ring = plat::CreateSoundBuffer(SoundDev.DirectSound, kRingBufferFlags,
                                     static_cast<uint32_t>(ringBytes), format);
    }
    if (ring == nullptr) ExitWithError("ストリーム風サウンドバッファの作成に失敗しました");
    sound->Buffers[0] = ring;
    sound->BufferCount = 1;
  }
  sound->Chunk = static_cast<int>(format->nAvgBytesPerSec);
  sound->Kind = static_cast<uint8_t>(kind);
  return 0;
}

int DeleteSoundData(int handle, int logFlag) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) {
    StopStreamSound(handle);
    FreeStreamSoundSources(sound);
  } else {
    for (int i = 0; i < sound->BufferCount; ++i) {
      uint32_t status = 0;
      if (plat::GetSoundBufferStatus(sound->Buffers[i], &status) &&
          (status & plat::kSoundStatusPlaying)) {
        plat::StopSoundBuffer(sound->Buffers[i]);
      }
    }
  }
  // Walks every copy slot, not only BufferCount of them; slots that were never filled hold the
  // null left by calloc.
  for (int i = 0; i < kMaxSoundCopies; ++i) plat::ReleaseSoundBuffer(sound->Buffers[i]);
  if (logFlag != 0) WriteLogFmt("サウンドデータ %s の削除", sound->FileName);
  std::free(sound->Format);
  std::free(sound);
  // The low 16 bits are the slot index, already range-checked by GetSoundData.
  SoundTable.Slots[handle & 0xFFFF] = nullptr;
  --SoundTable.Count;
  return 0;
}

int DeleteAllSoundData(int logFlag) {
  if (SoundDev.DirectSound == nullptr) return -1;
  for (int i = 0; i < kMaxSoundCount; ++i) {
    if (SoundTable.Slots[i] != nullptr) DeleteSoundData(kSoundHandleKind | i, logFlag);
  }
  // With every sound gone, the music handle is set to -1 so it no longer names a freed slot.
  MusicSoundHandle = -1;
  return 0;
}
