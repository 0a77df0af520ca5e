// The surface layouts of the 3D device, as layouts of the pixel foundation,
// and their conversions to and from 8-bit ARGB.
#include "raster/device/device_pixel.h"

namespace draster {

namespace {

using raster::Layout;
using raster::Traits;

// Fixed layouts need no per-format data, so their traits are default-built; only the general
// 16-bit layout reads its field description from the format.
template <Layout K>
Traits<K> TraitsOf(const Format&) {
  return Traits<K>{};
}
template <>
Traits<Layout::kGeneral16> TraitsOf<Layout::kGeneral16>(const Format& f) {
  return Traits<Layout::kGeneral16>(f.general);
}

// Channel c sits at shift 16 - 8c (red 16, green 8, blue 0); each field is widened to 8 bits, and
// a layout without alpha reads 0xFF.
template <Layout K>
uint32_t ToArgb(const Format& f, uint32_t p) {
  const auto l = TraitsOf<K>(f);
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= Widen(l.Get(p, c), l.Width(c), 0) << (16 - 8 * c);
  if constexpr (Traits<K>::kHasAlpha) return out | Widen(l.Get(p, 3), l.Width(3), 255) << 24;
  return out | 0xFF000000u;
}

template <Layout K>
uint32_t FromArgb(const Format& f, uint32_t argb) {
  const auto l = TraitsOf<K>(f);
  uint32_t out = 0;
  // Narrowing truncates instead of rounding by dropping the low 8 - width bits, so 0xFF into a
  // 5-bit field gives 0x1F.
  for (int c = 0; c < 3; ++c) out |= l.Put(((argb >> (16 - 8 * c)) & 0xFF) >> (8 - l.Width(c)), c);
  if constexpr (Traits<K>::kHasAlpha) out |= l.Put((argb >> 24) >> (8 - l.Width(3)), 3);
  return out;
}

template <Layout K>
void Bind(Format* f) {
  f->layout = K;
  f->bytes = Traits<K>::kBytes;
  const auto l = TraitsOf<K>(*f);
  // The mask leaves out alpha, so the colour key compares colour bits only.
  f->colourMask = l.Mask(0) | l.Mask(1) | l.Mask(2);
  f->toArgb = ToArgb<K>;
  f->fromArgb = FromArgb<K>;
}

}  // namespace

// Resetting out first means any false return leaves a default Format; only exact 32-bit and alpha
// masks are accepted, and masks without alpha fall back to the general layout.
bool MakeFormat(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a, Format* out) {
  *out = Format{};
  if (bits == 32) {
    if (r != 0xFF0000 || g != 0xFF00 || b != 0xFF) return false;
    if (a == 0) Bind<Layout::kXrgb8888>(out);
    else if (a == 0xFF000000u) Bind<Layout::kArgb8888>(out);
    else return false;
    return true;
  }
  if (bits != 16) return false;
  if (a == 0xF000 && r == 0x0F00 && g == 0x00F0 && b == 0x000F) {
    Bind<Layout::kArgb4444>(out);
    return true;
  }
  if (a == 0x8000 && r == 0x7C00 && g == 0x03E0 && b == 0x001F) {
    Bind<Layout::kArgb1555>(out);
    return true;
  }
  if (a != 0) return false;
  ColorInfo c{};
  SetColorInfoFromMasks(&c, 16, r, g, b, 0);
  switch (raster::Layout16Of(c)) {
    case Layout::kRgb565:
      Bind<Layout::kRgb565>(out);
      return true;
    case Layout::kRgb555:
      Bind<Layout::kRgb555>(out);
      return true;
    default:
      if (!raster::MakeGeneral16(c, 0, &out->general)) return false;
      Bind<Layout::kGeneral16>(out);
      return true;
  }
}

}  // namespace draster
