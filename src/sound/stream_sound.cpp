// Stream-like sounds: a chain of up to nine sources played through a ring of
// six seconds that the message servicing refills (stream_refill.cpp). Sources
// are decoded at add time, kept in memory as stored and converted while
// playing, or read from their stream while playing.
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gralt.h"
#include "platform/file.h"
#include "sound/sound.h"

namespace {

// All four raw arguments must be present for raw data to count; if any one is null or not
// positive, AddSreamSound treats the whole set as absent and then requires a stream.
bool HasRawData(const void* rawData, int rawSize, const WAVEFORMATEX* rawFormat,
                int rawFormatSize) {
  return rawData != nullptr && rawSize > 0 && rawFormat != nullptr && rawFormatSize > 0;
}

// Copies the five callbacks out of the access table and pairs them with userData, which is stored
// as a bare pointer, so whatever it points to must stay open for as long as the StreamSource is
// used.
StreamSource SourceOver(const StreamAccess* access, void* userData) {
  return StreamSource{access->Tell, access->Seek, access->Read, access->Eof, access->Close,
                      userData};
}

void CloseConversion(StreamSoundSource* source) {
  if (source->Conversion != nullptr) plat::CloseAcmStream(source->Conversion);
  // Nulling the pointer lets StopStreamSound, PrepareStreamSource and ClearSourceEntry all call
  // this on the same entry without closing the stream twice.
  source->Conversion = nullptr;
}

// Frees what one entry owns and zeroes it; its stream is the caller's business.
void ClearSourceEntry(StreamSoundSource* source) {
  CloseConversion(source);
  if (source->IsOgg) CloseOggSource(source->Vorbis);
  std::free(source->MemoryData);
  std::free(source->Format);
  // Zeroing leaves the slot ready for reuse, because AddSreamSound fills the slot at SourceCount
  // again after a failed add; FreeStreamSoundSources copies Stream out before calling this.
  std::memset(source, 0, sizeof *source);
}

// The PCM format the ACM proposes for compressed data, as a new 18-byte block.
WAVEFORMATEX* SuggestedPcm(const WAVEFORMATEX* format) {
  // calloc zeroes the block, so any field SuggestPcmFormat leaves unset reads as zero.
  auto* pcm = static_cast<WAVEFORMATEX*>(std::calloc(1, sizeof(WAVEFORMATEX)));
  if (pcm == nullptr) return nullptr;
  if (!plat::SuggestPcmFormat(format, pcm)) {
    std::free(pcm);
    return nullptr;
  }
  return pcm;
}

WAVEFORMATEX* CopyFormat(const WAVEFORMATEX* format) {
  auto* copy = static_cast<WAVEFORMATEX*>(std::malloc(sizeof(WAVEFORMATEX)));
  // Only the fixed-size part is copied, so AddFirstSource sets cbSize to 0 on the copy to make it
  // claim no extra bytes.
  if (copy != nullptr) std::memcpy(copy, format, sizeof(WAVEFORMATEX));
  return copy;
}

// A source converted while playing needs a conversion stream between its
// format and the ring's: refused at add time rather than found missing
// when it comes to play.
bool CanConvert(const WAVEFORMATEX* from, const WAVEFORMATEX* to) {
  // The stream is opened only as a test and is closed at once; PrepareStreamSource opens the
  // stream that playback actually uses.
  plat::AcmStream* probe = plat::OpenAcmStream(from, to);
  if (probe == nullptr) return false;
  plat::CloseAcmStream(probe);
  return true;
}

// The ring's format comes from outside data: it must be a PCM format that a
// ring of six whole seconds can hold, or the refill could not step by chunks.
bool IsRingFormat(const WAVEFORMATEX* format) {
  // Only block-aligned PCM passes. For example, 44100 Hz 16-bit stereo has nBlockAlign 4 and
  // nAvgBytesPerSec 176400 = 4 * 44100, while a compressed rate that differs from that product
  // fails.
  if (format == nullptr || format->nAvgBytesPerSec == 0 ||
      format->nAvgBytesPerSec !=
          static_cast<uint32_t>(format->nBlockAlign) * format->nSamplesPerSec) {
    return false;
  }
  // The product is taken in 64 bits so that a very large byte rate cannot wrap before the signed
  // 32-bit limit is checked; 176400 * 6 = 1058400 passes easily.
  uint64_t ring = static_cast<uint64_t>(format->nAvgBytesPerSec) * kRingChunks;
  return ring <= 0x7FFFFFFF &&
         plat::CanCreateSoundBuffer(format, static_cast<uint32_t>(ring));
}

// The 2-chunk work buffers, made when a source first needs them.
bool EnsureBuffer(unsigned char** buffer, int chunk) {
  // Each buffer is made once per sound and shared by all later sources, sized at two chunks and
  // zeroed, and FreeStreamSoundSources releases it.
  if (*buffer == nullptr) *buffer = static_cast<unsigned char*>(std::calloc(2, chunk));
  return *buffer != nullptr;
}

// Reads the header of a source played from its stream into the entry.
int OpenStreamedSource(StreamSoundSource* entry, StreamSource* stream) {
  // The entry keeps its own copy of the callbacks, and both the header read and every later seek
  // and read during playback go through this copy.
  entry->Stream = *stream;
  WAVEFORMATEX* format = nullptr;
  int size = ReadSoundHeader(&entry->Stream, &format, nullptr, &entry->IsOgg, &entry->Vorbis);
  if (size < 0) {
    // On failure the entry is zeroed, so the caller's ClearSourceEntry finds nothing in it to
    // free.
    std::memset(entry, 0, sizeof *entry);
    return -1;
  }
  entry->Format = format;
  entry->DataSize = size;
  // The current OggWordSize setting is fixed per entry at add time, so changing it later does not
  // affect sources already added.
  entry->OggWordSize = OggWordSize;
  // DataStart is the stream position just past the header, or 0 when the stream cannot report its
  // position; PrepareStreamSource seeks to DataStart + ReadPosition.
  entry->DataStart = entry->Stream.Tell != nullptr ? entry->Stream.Tell(entry->Stream.UserData) : 0;
  entry->Kind = 2;
  return 0;
}

// Kind 0 is PCM held in memory, Kind 1 is compressed data held in memory and converted while
// playing, and Kind 2 is read from the stream while playing. The first source also decides the
// ring's format, and the ring format is derived from that source.
int AddFirstSource(SoundData* sound, int handle, StreamSoundSource* entry, StreamSource* stream,
                   int type, int* consumed, const void* rawData, int rawSize,
                   const WAVEFORMATEX* rawFormat, int rawFormatSize) {
  WAVEFORMATEX* ring = nullptr;
  bool needDecode = false, needCompressed = false;
  if (type == 0 || type == 1) {
    void* data = nullptr;
    WAVEFORMATEX* format = nullptr;
    int size = DecodeSoundToPcm(stream, &data, &format, type == 0 ? 1 : 0, nullptr, rawData,
                                rawSize, rawFormat, rawFormatSize);
    if (size < 0) return -1;
    entry->MemoryData = data;
    entry->MemorySize = size;
    // For decoded PCM the decoded format block itself becomes the ring format, and entry->Format
    // stays null, so SourceFormat falls back to the ring for this entry.
    if (format->wFormatTag == plat::kWaveFormatPcm) {
      entry->Kind = 0;
      ring = format;
    } else {
      entry->Kind = 1;
      entry->Format = format;
      ring = SuggestedPcm(format);
      needDecode = true;
    }
    *consumed = 1;
  } else if (type == 2) {
    if (OpenStreamedSource(entry, stream) < 0) return -1;
    // Ogg data and PCM are fed to the ring without an ACM stream, so the ring takes the source's
    // own format; any other tag goes through the ACM-suggested PCM format.
    entry->SameFormat = entry->IsOgg || entry->Format->wFormatTag == plat::kWaveFormatPcm;
    if (entry->SameFormat) {
      ring = CopyFormat(entry->Format);
      if (ring != nullptr) ring->cbSize = 0;
    } else {
      ring = SuggestedPcm(entry->Format);
      needCompressed = true;
    }
    needDecode = true;
  } else {
    return -1;  // a first source must give the ring its format
  }
  const bool convert = entry->Kind == 1 || (entry->Kind == 2 && !entry->SameFormat);
  // A null ring, from a failed allocation or suggestion, is rejected by IsRingFormat, and the log
  // line is written only when there is a format to describe.
  if (!IsRingFormat(ring) || (convert && !CanConvert(entry->Format, ring))) {
    if (ring != nullptr) {
      WriteLogFmt("再生できない形式のサウンドデータです 形式:%d チャンネル数:%d ビット数:%d "
                  "サンプリングレート:%u in AddSreamSound",
                  ring->wFormatTag, ring->nChannels, ring->wBitsPerSample, ring->nSamplesPerSec);
    }
    // For Kind 0 the ring format is the decoded block and is owned by no one else, so it is freed
    // here; the decoded data is left for the caller's ClearSourceEntry.
    std::free(ring);
    return -1;
  }
  // One chunk is one second of ring bytes, for example 176400, so each work buffer holds two
  // seconds.
  const int chunk = static_cast<int>(ring->nAvgBytesPerSec);
  if ((needCompressed && !EnsureBuffer(&sound->CompressedBuffer, chunk)) ||
      (needDecode && !EnsureBuffer(&sound->DecodeBuffer, chunk))) {
    std::free(ring);
    return -1;
  }
  CreateSoundBuffers(ring, 0, 1, 1, handle);
  // From here sound->Format owns the block, and every later source is checked against it.
  sound->Format = ring;
  return 0;
}

// Later sources never change the ring; each one must either match the ring's format exactly or be
// convertible into it.
int AddLaterSource(SoundData* sound, StreamSoundSource* entry, StreamSource* stream, int type,
                   int* consumed, const void* rawData, int rawSize,
                   const WAVEFORMATEX* rawFormat, int rawFormatSize) {
  const WAVEFORMATEX* ring = sound->Format;
  if (type == 0) {
    void* data = nullptr;
    WAVEFORMATEX* format = nullptr;
    // Type 0 decodes toward the ring format and is kept only if the result matches it exactly; the
    // format copy is freed because Kind 0 entries are counted in the ring's format.
    int size = DecodeSoundToPcm(stream, &data, &format, 0, ring, rawData, rawSize, rawFormat,
                                rawFormatSize);
    if (size < 0) return -1;
    const bool fits = IsSameWaveFormat(format, ring);
    std::free(format);
    if (!fits) {
      std::free(data);
      return -1;
    }
    entry->Kind = 0;
    entry->MemoryData = data;
    entry->MemorySize = size;
    *consumed = 1;
  } else if (type == 1) {
    void* data = nullptr;
    WAVEFORMATEX* format = nullptr;
    int size = DecodeSoundToPcm(stream, &data, &format, 0, nullptr, rawData, rawSize, rawFormat,
                                rawFormatSize);
    if (size < 0) return -1;
    entry->Format = format;
    entry->MemoryData = data;
    entry->MemorySize = size;
    // Type 1 decodes without a target, so an exact match plays directly and anything else becomes
    // Kind 1, converted while playing.
    entry->Kind = IsSameWaveFormat(format, ring) ? 0 : 1;
    *consumed = 1;
    if (entry->Kind == 1 &&
        (!CanConvert(format, ring) || !EnsureBuffer(&sound->DecodeBuffer, sound->Chunk))) {
      return -1;
    }
  } else if (type == 2) {
    if (OpenStreamedSource(entry, stream) < 0) return -1;
    entry->SameFormat = IsSameWaveFormat(entry->Format, ring) ? 1 : 0;
    // Every streamed source needs the decode buffer, and only a non-Ogg source whose format
    // differs from the ring also needs a conversion stream and the compressed buffer.
    if (!EnsureBuffer(&sound->DecodeBuffer, sound->Chunk)) return -1;
    if (!entry->IsOgg && !entry->SameFormat &&
        (!CanConvert(entry->Format, ring) ||
         !EnsureBuffer(&sound->CompressedBuffer, sound->Chunk))) {
      return -1;
    }
  } else {
    // An entry with no data has a size of 0, so the position and time walks step over it.
    entry->Kind = 0;  // an entry without data
  }
  return 0;
}

// Stream-like sounds only; the ring is Buffers[0].
SoundData* GetStreamSound(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr || sound->Kind != 1 || sound->Buffers[0] == nullptr) return nullptr;
  return sound;
}

int SourceSize(const SoundData* sound, int i) {
  const StreamSoundSource& s = sound->Sources[i];
  // The size is in the bytes of SourceFormat: the header's data size for a streamed source, and
  // the decoded size for a source held in memory.
  return s.Kind == 2 ? s.DataSize : s.MemorySize;
}

// The format a source's bytes are counted in.
const WAVEFORMATEX* SourceFormat(const SoundData* sound, int i) {
  const StreamSoundSource& s = sound->Sources[i];
  return s.Kind == 0 || s.Format == nullptr ? sound->Format : s.Format;
}

int64_t BytesToMs(const SoundData* sound, int i, int64_t bytes) {
  uint32_t perSecond = SourceFormat(sound, i)->nAvgBytesPerSec;
  // For example, 88200 bytes at 176400 bytes per second gives 500 ms; a rate of zero gives 0
  // instead of dividing by zero.
  return perSecond == 0 ? 0 : bytes * 1000 / perSecond;
}

}  // namespace

int AddSreamSound(StreamSource* stream, int repeat, int handle, int type, int* consumedOut,
                  const void* rawData, int rawSize, const WAVEFORMATEX* rawFormat,
                  int rawFormatSize) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  // Cleared first so that every early return reports the stream as not consumed.
  if (consumedOut != nullptr) *consumedOut = 0;
  // The count is kept in a signed byte: anything else would wrap into
  // another count, or into -1, "for ever".
  if (repeat < -1 || repeat > 127) return -1;
  int consumed = 0;
  const bool raw = HasRawData(rawData, rawSize, rawFormat, rawFormatSize);
  if (!raw) {
    rawData = nullptr;
    rawFormat = nullptr;
    if (stream == nullptr) return -1;
  }
  // Type 2 would read from the stream while playing, but raw data is already in memory, so it is
  // decoded at add time instead.
  if (raw && type == 2) type = 1;  // raw data is in memory already

  // The first source is added only to a sound with neither sources nor buffers, and it is the one
  // that creates the ring.
  const bool first = sound->SourceCount == 0 && sound->BufferCount == 0;
  if (!first) {
    if (sound->Kind != 1) {
      return WriteLog("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound\n");
    }
    uint32_t status = 0;
    // The refill reads Sources while the ring plays, so adding to a sound that is playing is
    // refused.
    if (plat::GetSoundBufferStatus(sound->Buffers[0], &status) &&
        (status & plat::kSoundStatusPlaying)) {
      return WriteLog("既に再生中のストリームサウンドデータにデータを追加しようとしました\n");
    }
    if (sound->SourceCount >= kMaxStreamSources) {
      return WriteLog("ストリーム風サウンドの制御データ領域がいっぱいです\n");
    }
  }
  StreamSoundSource* entry = &sound->Sources[sound->SourceCount];
  // The slot is zeroed before filling, so on failure ClearSourceEntry frees only what the add set,
  // and SourceCount stays unchanged so the slot is reused.
  std::memset(entry, 0, sizeof *entry);
  int result = first ? AddFirstSource(sound, handle, entry, stream, type, &consumed, rawData,
                                      rawSize, rawFormat, rawFormatSize)
                     : AddLaterSource(sound, entry, stream, type, &consumed, rawData, rawSize,
                                      rawFormat, rawFormatSize);
  if (result < 0) {
    ClearSourceEntry(entry);
    return -1;
  }
  entry->Repeat = static_cast<int8_t>(repeat);
  ++sound->SourceCount;
  // The consumed flag is passed out only on success; a failed add reports 0.
  if (consumedOut != nullptr) *consumedOut = consumed;
  return 0;
}

int AddStreamSoundFile(const char* fileName, int repeat, int handle, int type) {
  if (GetSoundData(handle) == nullptr || fileName == nullptr) return -1;
  FILE* file = plat::OpenFile(fileName, "rb");
  if (file == nullptr) {
    // WriteLogFmt's result is returned as the error value.
    return WriteLogFmt("右記のＷＡＶファイルのロードに失敗しました：%s \n", fileName);
  }
  StreamSource source = SourceOver(GetFileStreamAccess(), file);
  int consumed = 0;
  // On failure the file is closed here, since no entry refers to it.
  if (AddSreamSound(&source, repeat, handle, type, &consumed, nullptr, 0, nullptr, 0) < 0) {
    std::fclose(file);
    return WriteLogFmt("右記のＷＡＶファイルのセットアップに失敗しました：%s \n", fileName);
  }
  SoundData* sound = GetSoundData(handle);
  // When the data was decoded into memory, the file is closed now; otherwise it stays open and
  // SourceOwned makes FreeStreamSoundSources close it through stream.Close.
  if (consumed) {
    std::fclose(file);
  } else {
    sound->SourceOwned[sound->SourceCount - 1] = 1;
  }
  return 0;
}

int AddStreamSoundImage(const void* image, int imageSize, int repeat, int handle, int type) {
  if (GetSoundData(handle) == nullptr) return -1;
  // The memory stream is closed as soon as AddSreamSound returns, so a source that is read while
  // playing could not use it.
  if (type == 2) type = 1;  // an image is in memory already
  // Size 0 is passed on to OpenMemStream, and a negative size or a null image goes straight to the
  // error log.
  MemStream* stream =
      image != nullptr && imageSize >= 0 ? OpenMemStream(const_cast<void*>(image), imageSize)
                                         : nullptr;
  if (stream == nullptr) {
    return WriteLog("ＷＡＶファイルのストリームイメージハンドルの作成に失敗しました \n");
  }
  StreamSource source = SourceOver(GetMemStreamAccess(), stream);
  int consumed = 0;
  int result = AddSreamSound(&source, repeat, handle, type, &consumed, nullptr, 0, nullptr, 0);
  CloseMemStream(stream);
  if (result < 0) {
    return WriteLog("ＷＡＶファイルのストリームイメージのセットアップに失敗しました \n");
  }
  return 0;
}

int LoadIntroLoopSoundFiles(const char* introFile, const char* loopFile) {
  if (SoundDev.DirectSound == nullptr) return -1;
  int handle = AddSoundData();
  // The intro goes first, so it sets the ring format and plays once (repeat 0); the loop must fit
  // that format and repeats for ever (-1).
  if (AddStreamSoundFile(introFile, 0, handle, SoundLoadMode) < 0) return -1;
  if (AddStreamSoundFile(loopFile, -1, handle, SoundLoadMode) < 0) return -1;
  return handle;
}

int LoadIntroLoopSoundImages(const void* introImage, int introSize, const void* loopImage,
                             int loopSize) {
  if (SoundDev.DirectSound == nullptr) return -1;
  int handle = AddSoundData();
  if (AddStreamSoundImage(introImage, introSize, 0, handle, SoundLoadMode) < 0) return -1;
  if (AddStreamSoundImage(loopImage, loopSize, -1, handle, SoundLoadMode) < 0) return -1;
  return handle;
}

// Positions the current source at ReadPosition before a refill. For Ogg, the byte position becomes
// a frame count, so 8820 bytes with nBlockAlign 4 seeks to frame 2205.
void PrepareStreamSource(SoundData* sound) {
  StreamSoundSource* source = &sound->Sources[sound->CurrentSource];
  if (source->Kind == 2 && source->IsOgg) {
    int align = source->Format->nBlockAlign > 0 ? source->Format->nBlockAlign : 1;
    ov_pcm_seek(source->Vorbis, sound->ReadPosition / align);
    return;
  }
  if (source->Kind == 1 || (source->Kind == 2 && !source->SameFormat)) {
    CloseConversion(source);
    // A fresh conversion stream is opened so that no state is left over from an earlier play;
    // StopStreamSound closed the old one.
    source->Conversion = plat::OpenAcmStream(source->Format, sound->Format);
  }
  if (source->Kind == 2 && source->Stream.Seek != nullptr) {
    // Seeks with origin 0 to DataStart + ReadPosition; a stream without Seek is read from wherever
    // it currently stands.
    source->Stream.Seek(source->Stream.UserData, source->DataStart + sound->ReadPosition, 0);
  }
}

// Unless restart is 1, play resumes from CurrentSource and ReadPosition, which
// SetStreamSoundPosition or SetStreamSoundTime may have set. With playType 0 the call blocks until
// the ring stops, the handle is gone, or ServiceMessages returns nonzero.
int PlayStreamSound(int handle, int playType, int restart) {
  SoundData* sound = GetStreamSound(handle);
  if (sound == nullptr) return -1;
  plat::SoundBuffer* ring = sound->Buffers[0];
  // Stopping also closes every conversion stream before PrepareStreamSource opens the current one
  // again.
  StopStreamSound(handle);
  plat::SetSoundBufferPosition(ring, 0);
  // kRingUnprimed and a RefillThreshold of -1 mark the ring as not yet filled, so
  // RefillStreamSound starts over with empty work buffers.
  sound->WritePosition = kRingUnprimed;
  sound->RefillThreshold = -1;
  sound->RepeatCounter = 0;
  sound->EndFlag = 0;
  sound->DecodeOffset = sound->DecodeLeft = 0;
  sound->CompressedOffset = sound->CompressedLeft = 0;
  if (restart == 1) {
    sound->CurrentSource = 0;
    sound->ReadPosition = 0;
  }
  PrepareStreamSource(sound);
  sound->PlayType = static_cast<uint8_t>(playType);
  // The ring is filled before it starts playing, so it never plays stale data.
  if (RefillStreamSound(handle) < 0 || !plat::PlaySoundBuffer(ring, true)) {
    // Left stopped, not primed: the message servicing must not fill it.
    StopStreamSound(handle);
    sound->WritePosition = 0;
    return -1;
  }
  if (playType == 0) {
    int ending = ServiceMessages();
    while (ending == 0 && GetStreamSound(handle) != nullptr && IsStreamSoundPlaying(handle) == 1) {
      ending = ServiceMessages();
    }
  }
  return 0;
}

int IsStreamSoundPlaying(int handle) {
  SoundData* sound = GetSoundData(handle);
  if (sound == nullptr) return -1;
  // Returns -1 only when there is no sound data; a sound that is not stream-like, or whose status
  // cannot be read, counts as not playing.
  if (sound->Kind != 1 || sound->Buffers[0] == nullptr) return 0;
  uint32_t status = 0;
  if (!plat::GetSoundBufferStatus(sound->Buffers[0], &status)) return 0;
  return (status & plat::kSoundStatusPlaying) ? 1 : 0;
}

int StopStreamSound(int handle) {
  SoundData* sound = GetStreamSound(handle);
  if (sound == nullptr) return -1;
  uint32_t status = 0;
  // If the status cannot be read, the call returns -1 and leaves the conversion streams open.
  if (!plat::GetSoundBufferStatus(sound->Buffers[0], &status)) return -1;
  if (status & plat::kSoundStatusPlaying) {
    plat::StopSoundBuffer(sound->Buffers[0]);
    plat::SetSoundBufferPosition(sound->Buffers[0], 0);
  }
  for (int i = 0; i < sound->SourceCount; ++i) CloseConversion(&sound->Sources[i]);
  return 0;
}

// Walks the sources and subtracts their sizes. With sizes 1000 and 500, 1200 gives source 1 at
// byte 200; 1500 or more gives -1. The change takes effect at the next PlayStreamSound without
// restart.
int SetStreamSoundPosition(int bytes, int handle) {
  SoundData* sound = GetStreamSound(handle);
  if (sound == nullptr || bytes < 0) return -1;
  int64_t left = bytes;
  for (int i = 0; i < sound->SourceCount; ++i) {
    int size = SourceSize(sound, i);
    if (left < size) {
      sound->CurrentSource = i;
      sound->ReadPosition = static_cast<int>(left);
      return 0;
    }
    left -= size;
  }
  return -1;
}

int SetStreamSoundTime(int milliseconds, int handle) {
  SoundData* sound = GetStreamSound(handle);
  if (sound == nullptr || milliseconds < 0) return -1;
  int64_t left = milliseconds;
  for (int i = 0; i < sound->SourceCount; ++i) {
    int64_t duration = BytesToMs(sound, i, SourceSize(sound, i));
    if (left < duration) {
      const WAVEFORMATEX* format = SourceFormat(sound, i);
      // The remaining milliseconds are converted to bytes and rounded down to a whole block: 3 ms
      // at 176400 bytes per second gives 529 bytes, trimmed to 528 with nBlockAlign 4.
      int64_t read = left * format->nAvgBytesPerSec / 1000;
      if (format->nBlockAlign > 1) read -= read % format->nBlockAlign;
      sound->CurrentSource = i;
      sound->ReadPosition = static_cast<int>(read);
      return 0;
    }
    left -= duration;
  }
  return -1;
}

int GetStreamSoundPosition(int handle) {
  SoundData* sound = GetStreamSound(handle);
  if (sound == nullptr) return -1;
  int64_t position = sound->ReadPosition;
  // Adds the full sizes of all earlier sources to ReadPosition, each counted in its own source's
  // bytes.
  for (int i = 0; i < sound->CurrentSource; ++i) position += SourceSize(sound, i);
  return static_cast<int>(position);
}

int GetStreamSoundTime(int handle) {
  SoundData* sound = GetStreamSound(handle);
  if (sound == nullptr) return -1;
  // Each source's bytes are converted at that source's own rate, so the total stays correct when
  // the sources' formats differ.
  int64_t time = BytesToMs(sound, sound->CurrentSource, sound->ReadPosition);
  for (int i = 0; i < sound->CurrentSource; ++i) time += BytesToMs(sound, i, SourceSize(sound, i));
  return static_cast<int>(time);
}

void FreeStreamSoundSources(SoundData* sound) {
  for (int i = 0; i < sound->SourceCount; ++i) {
    StreamSoundSource* source = &sound->Sources[i];
    // The stream is copied before ClearSourceEntry zeroes the entry, so an owned stream can still
    // be closed afterwards.
    StreamSource stream = source->Stream;
    ClearSourceEntry(source);
    if (sound->SourceOwned[i] && stream.UserData != nullptr && stream.Close != nullptr) {
      stream.Close(stream.UserData);
    }
    sound->SourceOwned[i] = 0;
  }
  sound->SourceCount = 0;
  // The shared work buffers go too, so the next first source allocates them again; sound->Format
  // is left alone here.
  std::free(sound->DecodeBuffer);
  std::free(sound->CompressedBuffer);
  sound->DecodeBuffer = nullptr;
  sound->CompressedBuffer = nullptr;
}
