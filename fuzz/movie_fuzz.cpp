// Movie files from outside: open, then pictures at a run of times forward
// and back (seeks, the decoder's catch-up and the scaler into a surface).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ddraw.h"
#include "platform/media.h"

namespace {

// The stream layer opens movies by name: each input goes through a file of
// this process's own, which is removed again once the input is done.
struct InputFile {
  std::string path = "/tmp/gralt_movie_fuzz_" + std::to_string(getpid()) + ".mpg";
  bool Write(const uint8_t* data, size_t size) const {
    FILE* fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    const bool whole = std::fwrite(data, 1, size, fp) == size;
    return std::fclose(fp) == 0 && whole;
  }
  ~InputFile() { unlink(path.c_str()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const InputFile file;
  if (!file.Write(data, size)) return 0;

  static plat::DdDevice* device = nullptr;
  if (!device) device = plat::CreateDdDevice(nullptr);
  if (!device) return 0;
  plat::MediaStream* stream = plat::OpenMediaStream(file.path.c_str(), nullptr);
  if (!stream) return 0;
  plat::DdSurface* surface = nullptr;
  RECT rect;
  if (plat::CreateMediaSample(stream, device, nullptr, &surface, &rect)) {
    const int64_t step = plat::GetMediaTimePerFrame(stream);
    const int64_t times[] = {0, step, 3 * step, 40 * step, 2 * step, plat::GetMediaStopPosition(stream), 0};
    for (int64_t t : times) {
      plat::SeekMedia(stream, t);
      plat::UpdateMediaSample(stream);
    }
    plat::ReleaseDdSurface(surface);
  }
  plat::CloseMediaStream(stream);
  return 0;
}
