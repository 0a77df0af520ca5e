#pragma once
// Unaligned pixel access for the software rasterisers: P is the stored
// pixel type (uint8_t, uint16_t or uint32_t).
#include <cstdint>
#include <cstring>

namespace raster {

template <class P>
inline uint32_t Load(const uint8_t* p) {
  P v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class P>
inline void Store(uint8_t* p, uint32_t v) {
  const P w = P(v);
  std::memcpy(p, &w, sizeof w);
}

}  // namespace raster
