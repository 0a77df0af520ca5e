// The whole decoding chain from a memory image: as an image mirrored, and
// as a DIB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gralt.h"

namespace {
// Reads each byte through a volatile pointer so the reads are kept, and a buffer shorter than
// claimed shows up under a memory checker.
unsigned Touch(const void* pixels, int64_t bytes) {
  const volatile uint8_t* p = static_cast<const uint8_t*>(pixels);
  unsigned sum = 0;
  for (int64_t i = 0; i < bytes; ++i) sum += p[i];
  return sum;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GraphImage image = {};
  if (LoadImageFromSource(nullptr, data, int(size), 1, 0, 1, &image, nullptr, nullptr) == 0) {
    Touch(image.pixels, int64_t(image.pitch) * image.height);
    GetGraphImagePixel(&image, image.width - 1, image.height - 1);
    FreeGraphImage(&image);
  }
  BITMAPINFO* info = nullptr;
  void* bits = nullptr;
  if (LoadImageFromSource(nullptr, data, int(size), 1, 1, 0, nullptr, &info, &bits) == 0) {
    // DIB rows are padded to 4 bytes: a width of 5 at 3 bytes a pixel gives 15 bytes, rounded up
    // to 16.
    const int64_t row = (int64_t(info->bmiHeader.biWidth) * 3 + 3) / 4 * 4;
    // The height is negated because a top-down DIB stores it as a negative number.
    Touch(bits, row * -int64_t(info->bmiHeader.biHeight));
    std::free(info);
    std::free(bits);
  }
  return 0;
}
