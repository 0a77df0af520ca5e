// One stream image decoder over arbitrary bytes (FUZZ_DECODER names it).
#include <cstddef>
#include <cstdint>

#include "gralt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemStream* m = OpenMemStream(const_cast<uint8_t*>(data), int32_t(size));
  const StreamAccess* a = GetMemStreamAccess();
  StreamSource s = {a->Tell, a->Seek, a->Read, a->Eof, a->Close, m};
  GraphImage image = {};
  if (FUZZ_DECODER(&s, &image) == 0) {
    // Every byte the image claims must be there.
    const volatile uint8_t* p = static_cast<const uint8_t*>(image.pixels);
    unsigned sum = 0;
    for (int64_t i = 0; i < int64_t(image.pitch) * image.height; ++i) sum += p[i];
    (void)sum;
    FreeGraphImage(&image);
  }
  CloseMemStream(m);
  return 0;
}
