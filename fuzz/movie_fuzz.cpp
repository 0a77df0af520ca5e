// Movie files from outside: open, then pictures at a run of times forward
// and back (seeks, the decoder's catch-up and the scaler into a surface).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/ddraw.h"
#include "platform/media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/gralt_movie_fuzz_" + std::to_string(getpid()) + ".mpg";
  FILE* fp = std::fopen(path.c_str(), "wb");
  if (!fp) return 0;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);

  static plat::DdDevice* device = nullptr;
  if (!device) device = plat::CreateDdDevice(nullptr);
  if (!device) return 0;
  plat::MediaStream* stream = plat::OpenMediaStream(path.c_str(), nullptr);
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
