// Static sounds: decoded whole at load into one to ten copies, so that one
// sound can sound several times at once. Stream-like handles are passed on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gralt.h"
#include "platform/file.h"
#include "sound/sound.h"

namespace {

// Raw PCM is used only when all four raw arguments are present; otherwise the image is decoded.
bool HasRawData(const void* rawData, int rawSize, const WAVEFORMATEX* rawFormat,
                int rawFormatSize) {
  return rawData != nullptr && rawSize > 0 && rawFormat != nullptr && rawFormatSize > 0;
}

// A load that failed leaves no sound behind.
int FailLoad(int handle) {
  // Every failure after AddSoundData comes through here. logFlag 0 keeps the deletion out of the
  // log.
  DeleteSoundData(handle, 0);
  return -1;
}

// Decoded data that no buffer can hold (an empty data chunk, 24-bit or
// multi-channel PCM, a rate or size out of range) comes from outside: its
// load is refused here, before buffer creation could end the program.
bool IsPlayableSound(const WAVEFORMATEX* format, int bytes, const char* function) {
  // A negative size is refused before the unsigned cast. The log line gives the format tag,
  // channels, bits, rate, size and the caller's name.
  if (bytes >= 0 && plat::CanCreateSoundBuffer(format, static_cast<uint32_t>(bytes))) return true;
  WriteLogFmt("再生できない形式のサウンドデータです 形式:%d チャンネル数:%d ビット数:%d "
              "サンプリングレート:%u サイズ:%d in %s",
              format->wFormatTag, format->nChannels, format->wBitsPerSample,
              format->nSamplesPerSec, bytes, function);
  return false;
}

// Makes the copies of a new static sound and fills each with the PCM; takes
// the format, frees the PCM.
void FillStaticSound(int handle, void* pcm, int bytes, WAVEFORMATEX* format, int copies) {
  // Kind 0 gives BufferCount copies. From here the record owns format, and DeleteSoundData frees
  // it.
  CreateSoundBuffers(format, bytes, 0, copies, handle);
  SoundData* sound = GetSoundData(handle);
  sound->Format = format;
  for (int i = 0; i < sound->BufferCount; ++i) {
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    // A lock can come back as two regions; the second region takes the PCM that follows the first
    // region's bytes.
    if (!plat::LockSoundBuffer(sound->Buffers[i], 0, static_cast<uint32_t>(bytes), &region1,
                               &bytes1, &region2, &bytes2)) {
      ExitWithError("サウンドデータの転送に失敗しました");
    }
    std::memcpy(region1, pcm, bytes1);
    if (region2 != nullptr) std::memcpy(region2, static_cast<char*>(pcm) + bytes1, bytes2);
    if (!plat::UnlockSoundBuffer(sound->Buffers[i], region1, bytes1, region2, bytes2)) {
      ExitWithError("サウンドデータの転送に失敗しました");
    }
  }
  std::free(pcm);
}

// Pairs an access table's callbacks with the object they act on, either a FILE or a MemStream.
StreamSource SourceOver(const StreamAccess* access, void* userData) {
  return StreamSource{access->Tell, access->Seek, access->Read, access->Eof, access->Close,
                      userData};
}

// The first copy, in index order, that is idle; -1 when a status query fails,
// -2 when every copy plays.
int FirstIdleCopy(const SoundData* sound) {
  // Stops at the first status query that fails, so a failure at copy 1 hides an idle copy 2.
  for (int i = 0; i < sound->BufferCount; ++i) {
    uint32_t status = 0;
    if (!plat::GetSoundBufferStatus(sound->Buffers[i], &status)) return -1;
    if (!(status & plat::kSoundStatusPlaying)) return i;
  }
  return -2;
}

int AnyCopyPlaying(const SoundData* sound) {
  for (int i = 0; i < sound->BufferCount; ++i) {
    uint32_t status = 0;
    if (plat::GetSoundBufferStatus(sound->Buffers[i], &status) &&
        (status & plat::kSoundStatusPlaying)) {
      return 1;
    }
  }
  return 0;
}

// Sets the play position of the copy that the next play will choose.
int SetIdleCopyPosition(SoundData* sound, int64_t bytes) {
  // Positions the copy that PlaySoundData will take next, so a position set here applies to the
  // next play made without restart. The range test keeps the value within uint32 before the cast.
  int copy = FirstIdleCopy(sound);
  if (copy < 0) return -1;
  if (bytes < 0 || bytes > UINT32_MAX) return -1;
  return plat::SetSoundBufferPosition(sound->Buffers[copy], static_cast<uint32_t>(bytes)) ? 0 : -1;
}

}  // namespace

int LoadSoundFileBase(const char* fileName, int copies) {
  // Arguments are checked before AddSoundData, so a bad call takes no slot.
  if (copies < 1 || copies > kMaxSoundCopies || fileName == nullptr) return -1;
  if (SoundDev.DirectSound == nullptr) return -1;
  int handle = AddSoundData();
  // Load modes 1 and 2 hand the file to the stream code, and it is not decoded here.
  if (SoundLoadMode == 1 || SoundLoadMode == 2) {
    if (AddStreamSoundFile(fileName, 0, handle, SoundLoadMode) < 0) return FailLoad(handle);
    return handle;
  }
  FILE* file = plat::OpenFile(fileName, "rb");
  if (file == nullptr) return FailLoad(handle);
  StreamSource source = SourceOver(GetFileStreamAccess(), file);
  void* pcm = nullptr;
  WAVEFORMATEX* format = nullptr;
  int bytes = DecodeSoundToPcm(&source, &pcm, &format, 1, nullptr, nullptr, 0, nullptr, 0);
  // The file is closed as soon as decoding ends, because the whole sound is now in pcm. A negative
  // byte count means the decode failed.
  std::fclose(file);
  if (bytes < 0) return FailLoad(handle);
  if (!IsPlayableSound(format, bytes, "LoadSoundFileBase")) {
    std::free(pcm);
    std::free(format);
    return FailLoad(handle);
  }
  FillStaticSound(handle, pcm, bytes, format, copies);
  SoundData* sound = GetSoundData(handle);
  // snprintf cuts a long name to fit the field and terminates it; DeleteSoundData logs this name.
  std::snprintf(sound->FileName, sizeof sound->FileName, "%s", fileName);
  return handle;
}

int LoadSoundFile(const char* fileName) { return LoadSoundFileBase(fileName, 1); }

int LoadSoundFileCopies(const char* fileName, int copies) {
  return LoadSoundFileBase(fileName, copies);
}

int LoadSoundImageBase(const void* image, int imageSize, int copies, const void* rawData,
                       int rawSize, const WAVEFORMATEX* rawFormat, int rawFormatSize) {
  if (copies < 1 || copies > kMaxSoundCopies) return -1;
  if (SoundDev.DirectSound == nullptr) return -1;
  // When both are passed, raw PCM takes precedence over the image.
  const bool raw = HasRawData(rawData, rawSize, rawFormat, rawFormatSize);
  int handle = AddSoundData();
  if (SoundLoadMode == 1 || SoundLoadMode == 2) {
    int result;
    if (raw) {
      int consumed = 0;
      result = AddSreamSound(nullptr, 0, handle, SoundLoadMode, &consumed, rawData, rawSize,
                             rawFormat, rawFormatSize);
    } else {
      result = AddStreamSoundImage(image, imageSize, 0, handle, SoundLoadMode);
    }
    return result < 0 ? FailLoad(handle) : handle;
  }
  void* pcm = nullptr;
  WAVEFORMATEX* format = nullptr;
  int bytes;
  if (raw) {
    bytes = DecodeSoundToPcm(nullptr, &pcm, &format, 1, nullptr, rawData, rawSize, rawFormat,
                             rawFormatSize);
  } else {
    // A null image opens no stream, and the load fails.
    MemStream* stream =
        image != nullptr ? OpenMemStream(const_cast<void*>(image), imageSize) : nullptr;
    if (stream == nullptr) return FailLoad(handle);
    StreamSource source = SourceOver(GetMemStreamAccess(), stream);
    bytes = DecodeSoundToPcm(&source, &pcm, &format, 1, nullptr, nullptr, 0, nullptr, 0);
    CloseMemStream(stream);
  }
  if (bytes < 0) return FailLoad(handle);
  if (!IsPlayableSound(format, bytes, "LoadSoundImageBase")) {
    std::free(pcm);
    std::free(format);
    return FailLoad(handle);
  }
  FillStaticSound(handle, pcm, bytes, format, copies);
  return handle;
}

int LoadSoundImage(const void* image, int imageSize) {
  return LoadSoundImageBase(image, imageSize, 1, nullptr, 0, nullptr, 0);
}

int LoadSoundImageCopies(const void* image, int imageSize, int copies) {
  return LoadSoundImageBase(image, imageSize, copies, nullptr, 0, nullptr, 0);
}

// With no image, raw arguments that fail HasRawData end in a failed load.
int LoadSoundRawPcm(const void* rawData, int rawSize, const WAVEFORMATEX* rawFormat,
                    int rawFormatSize) {
  return LoadSoundImageBase(nullptr, 0, 1, rawData, rawSize, rawFormat, rawFormatSize);
}

// Accepts only modes 0 to 2, and only while a sound device exists. Modes 1 and 2 send later loads
// down the stream path.
int SetSoundLoadMode(int mode) {
  if (SoundDev.DirectSound == nullptr || mode < 0 || mode > 2) return -1;
  SoundLoadMode = mode;
  return 0;
}

int PlaySoundData(int handle, int playType, int restart) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return PlayStreamSound(handle, playType, restart);
  if (sound->BufferCount < 1) return -1;

  int copy = FirstIdleCopy(sound);
  if (copy == -1) return -1;
  if (copy == -2) {
    // Every copy plays: take the one furthest into the sound, the lowest on a tie.
    copy = 0;
    uint32_t furthest = 0;
    for (int i = 0; i < sound->BufferCount; ++i) {
      uint32_t cursor = 0;
      // A failed position query on copy 0 leaves copy 0 as the default, with a furthest cursor of
      // 0. A failure on any later copy ends the play with -1.
      if (!plat::GetSoundBufferPosition(sound->Buffers[i], &cursor, nullptr)) {
        if (i > 0) return -1;
        continue;
      }
      // For cursors 1000, 5000 and 5000, copy 1 is chosen, because only a strictly larger cursor
      // replaces the choice.
      if (cursor > furthest) {
        furthest = cursor;
        copy = i;
      }
    }
  }
  plat::SoundBuffer* buffer = sound->Buffers[copy];
  uint32_t status = 0;
  // A copy taken from a playing voice is stopped before it starts again.
  if (plat::GetSoundBufferStatus(buffer, &status) && (status & plat::kSoundStatusPlaying)) {
    plat::StopSoundBuffer(buffer);
  }
  // Without restart, the copy resumes from its current position, which is where
  // SetSoundDataPosition or SetSoundDataTime put it.
  if (restart != 0) plat::SetSoundBufferPosition(buffer, 0);
  // Only play type 3 passes true, the same type that makes a stream chain start over.
  if (!plat::PlaySoundBuffer(buffer, playType == 3)) return -1;

  // Play type 0 blocks, servicing messages until servicing returns nonzero, the handle is deleted
  // during servicing, or no copy is playing any more.
  if (playType == 0) {
    int ending = ServiceMessages();
    while (ending == 0 && GetSoundData(handle) != nullptr && IsSoundDataPlaying(handle) == 1) {
      ending = ServiceMessages();
    }
  }
  return 0;
}

int StopSoundData(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return StopStreamSound(handle);
  // Returns -1 at the first status query that fails, and the copies after it are left as they are.
  for (int i = 0; i < sound->BufferCount; ++i) {
    uint32_t status = 0;
    if (!plat::GetSoundBufferStatus(sound->Buffers[i], &status)) return -1;
    if (status & plat::kSoundStatusPlaying) plat::StopSoundBuffer(sound->Buffers[i]);
  }
  return 0;
}

// Returns 1 while any copy plays, 0 when none does, and -1 for a bad handle.
int IsSoundDataPlaying(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return IsStreamSoundPlaying(handle);
  return AnyCopyPlaying(sound);
}

int SetSoundDataPan(int pan, int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  int32_t value = std::clamp(pan, -plat::kSoundPanMax, plat::kSoundPanMax);
  for (int i = 0; i < sound->BufferCount; ++i) plat::SetSoundBufferPan(sound->Buffers[i], value);
  return 0;
}

int SetSoundDataVolume(int volume, int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  // Volume 10000 maps to 0, and 8000 gives -2000; the floor is kSoundVolumeMin. The 64-bit
  // subtraction keeps a very negative volume from overflowing.
  int64_t level = std::clamp<int64_t>(static_cast<int64_t>(volume) - 10000, plat::kSoundVolumeMin, 0);
  for (int i = 0; i < sound->BufferCount; ++i) {
    plat::SetSoundBufferVolume(sound->Buffers[i], static_cast<int32_t>(level));
  }
  return 0;
}

int SetSoundDataFrequency(int frequency, int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  // A frequency of -1 is sent as 0; any other value, negative ones included, passes as its
  // unsigned bits.
  uint32_t value = frequency == -1 ? 0 : static_cast<uint32_t>(frequency);
  for (int i = 0; i < sound->BufferCount; ++i) {
    plat::SetSoundBufferFrequency(sound->Buffers[i], value);
  }
  return 0;
}

int SetSoundDataPosition(int bytes, int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return SetStreamSoundPosition(bytes, handle);
  return SetIdleCopyPosition(sound, bytes);
}

int GetSoundDataPosition(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return GetStreamSoundPosition(handle);
  uint32_t cursor = 0;
  // Reports copy 0 only, whichever copy is playing.
  if (sound->BufferCount < 1 || !plat::GetSoundBufferPosition(sound->Buffers[0], &cursor, nullptr)) {
    return -1;
  }
  return static_cast<int>(cursor);
}

int SetSoundDataTime(int milliseconds, int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return SetStreamSoundTime(milliseconds, handle);
  if (sound->Format == nullptr) return -1;
  // Whole sample frames: the rate times the time first, then the frame size.
  int64_t frames = static_cast<int64_t>(sound->Format->nSamplesPerSec) * milliseconds / 1000;
  return SetIdleCopyPosition(sound, frames * sound->Format->nBlockAlign);
}

int GetSoundDataTime(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  if (sound->Kind == 1) return GetStreamSoundTime(handle);
  int cursor = GetSoundDataPosition(handle);
  if (cursor < 0 || sound->Format == nullptr) return -1;
  // This reverses SetSoundDataTime: 264600 bytes at 4 bytes times 44100 Hz, or 176400 bytes per
  // second, gives 1500 ms. The 64-bit math keeps cursor times 1000 from overflowing.
  int64_t perSecond =
      static_cast<int64_t>(sound->Format->nBlockAlign) * sound->Format->nSamplesPerSec;
  return static_cast<int>(static_cast<int64_t>(cursor) * 1000 / perSecond);
}
