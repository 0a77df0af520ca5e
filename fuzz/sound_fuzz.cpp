// Sound data from outside: recognition and whole decoding of one kind of data.
// FUZZ_SOUND_KIND picks the kind: 0 RIFF WAVE, 1 MPEG audio, 2 Ogg Vorbis.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/system_data.h"
#include "gralt.h"
#include "sound/sound.h"

namespace {

StreamSource Over(MemStream* stream) {
  const StreamAccess* a = GetMemStreamAccess();
  return StreamSource{a->Tell, a->Seek, a->Read, a->Eof, a->Close, stream};
}

// The header reader alone, then the whole decoder (which converts MPEG audio).
void Run(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  MemStream* stream = OpenMemStream(copy.data(), static_cast<int32_t>(copy.size()));
  StreamSource source = Over(stream);
  WAVEFORMATEX* format = nullptr;
  int formatSize = 0;
  int isOgg = 0;
  OggVorbis_File* vorbis = nullptr;
#if FUZZ_SOUND_KIND == 1
  int bytes = ParseMp3Header(&source, &format, &formatSize);
#else
  int bytes = ReadSoundHeader(&source, &format, &formatSize, &isOgg, &vorbis);
  if (bytes >= 0 && isOgg) CloseOggSource(vorbis);
#endif
  if (bytes >= 0 && format->nChannels == 0) std::abort();  // refused formats never come out
  std::free(format);
  CloseMemStream(stream);

  void* pcm = nullptr;
  WAVEFORMATEX* pcmFormat = nullptr;
  bytes = DecodeSoundImageToPcm(copy.data(), static_cast<int>(copy.size()), &pcm, &pcmFormat,
                                nullptr, 0, nullptr, 0);
  if (bytes >= 0) {
    // Every delivered byte is defined (MSan aside, reading them shows ASan overruns).
    volatile unsigned sum = 0;
    for (int i = 0; i < bytes; ++i) sum = sum + static_cast<unsigned char*>(pcm)[i];
    if (pcmFormat->nBlockAlign == 0 || pcmFormat->nSamplesPerSec == 0) std::abort();
  }
  std::free(pcm);
  std::free(pcmFormat);

  // A whole load into buffers: outside data may be refused, never end the program.
  int handle = LoadSoundImage(copy.data(), static_cast<int>(copy.size()));
  if (handle != -1) DeleteSoundData(handle, 0);
}

}  // namespace

// libvorbisfile (1.3.7) leaks one 8-byte block when the headers of a second
// chained link turn out bad: the list of serial numbers made while it looks
// for that link is not freed on the way out; a program that only calls
// ov_open_callbacks and ov_clear leaks the same. The fast unwinder stops at
// the first frame inside the library, so this names only blocks that
// libvorbisfile allocated itself: what we fail to free through it still
// shows in the blocks of libvorbis and libogg.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvorbisfile.so\n"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No window: message servicing during a conversion must not wait for one.
  WinData.AlwaysRun = 1;
  WinData.LogDisabled = 1;
  // A headless device, so that loads make real buffers.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  InitSoundDevice();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kPrefix[] = {"RIFF", nullptr, "OggS"};
  const char* prefix = kPrefix[FUZZ_SOUND_KIND];
  // Keep each target on its own kind of data.
  if (prefix != nullptr && (size < 4 || std::memcmp(data, prefix, 4) != 0)) return 0;
  if (prefix == nullptr && size >= 4 &&
      (std::memcmp(data, "RIFF", 4) == 0 || std::memcmp(data, "OggS", 4) == 0)) {
    return 0;
  }
  Run(data, size);
  return 0;
}
