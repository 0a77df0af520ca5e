// The layouts read from a pixel format.
#include "raster/pixel.h"

namespace raster {

// Each field must be one contiguous run of 1 to 8 bits inside the low 16 bits; the first field
// that breaks this returns false with info already reset.
bool MakeGeneral16(const ColorInfo& f, int fill, General16Info* info) {
  const uint32_t masks[3] = {f.RedMask, f.GreenMask, f.BlueMask};
  const int shifts[3] = {f.RedShift, f.GreenShift, f.BlueShift};
  const int widths[3] = {f.RedWidth, f.GreenWidth, f.BlueWidth};
  *info = General16Info{};
  for (int c = 0; c < 3; ++c) {
    if (widths[c] < 1 || widths[c] > 8 || shifts[c] + widths[c] > 16) return false;
    // The mask must be exactly the run its shift and width describe, e.g. width 6, shift 5 gives
    // 0x07E0.
    if (masks[c] != ((1u << widths[c]) - 1) << shifts[c]) return false;
    info->mask[c] = masks[c];
    info->shift[c] = shifts[c];
    info->width[c] = widths[c];
    info->guard |= 1u << (shifts[c] + widths[c]);
    info->low |= 1u << shifts[c];
  }
  // For 5-6-5 the guard bits are 16, 11 and 5 (0x10820), so add is 0xF7DF.
  info->add = (info->mask[0] | info->mask[1] | info->mask[2]) & ~info->guard;
  info->fill = fill;
  return true;
}

Layout Layout16Of(const ColorInfo& f) {
  // Only these exact masks take the fixed layouts; any other arrangement is drawn as general.
  if (f.RedMask == 0xF800 && f.GreenMask == 0x07E0 && f.BlueMask == 0x001F) return Layout::kRgb565;
  if (f.RedMask == 0x7C00 && f.GreenMask == 0x03E0 && f.BlueMask == 0x001F) return Layout::kRgb555;
  return Layout::kGeneral16;
}

}  // namespace raster
