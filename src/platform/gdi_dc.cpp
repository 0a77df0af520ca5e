// Device contexts over memory: a view of pixels that BitBlt copies between.
#include <algorithm>
#include <cstring>

#include "platform/faults.h"
#include "platform/gdi.h"
#include "platform/gdi_dib.h"

namespace plat {

// A context does not own the pixels it describes. A surface context copies the surface's memory
// description when it is made, and a memory context gets its description from SelectDcMemory. A
// non-null surface marks the first kind, which SelectDcMemory and DeleteMemoryDc both refuse to
// touch.
struct Dc {
  DdSurface* surface;  // null for a memory context
  void* pixels;
  int pitch, width, height, bits;
};

Dc* GetSurfaceDc(DdSurface* surface) {
  if (!surface) return nullptr;
  auto* dc = new Dc{surface, nullptr, 0, 0, 0, 0};
  // If the surface's memory cannot be described, the new context is freed again, so the caller
  // gets null and nothing leaks.
  if (!GetDdSurfaceMemory(surface, &dc->pixels, &dc->pitch, &dc->width, &dc->height, &dc->bits)) {
    delete dc;
    return nullptr;
  }
  return dc;
}

bool ReleaseSurfaceDc(DdSurface* surface, Dc* dc) {
  // This refuses a memory context (its surface is null) and a context taken from a different
  // surface. The context is deleted before the surface is presented.
  if (!dc || dc->surface != surface) return false;
  delete dc;
  PresentDdPrimary(surface);
  return true;
}

Dc* CreateMemoryDc() { return new Dc{nullptr, nullptr, 0, 0, 0, 0}; }

bool SelectDcMemory(Dc* dc, void* pixels, int pitch, int width, int height, int bits) {
  if (!dc || dc->surface) return false;
  dc->pixels = pixels;
  dc->pitch = pitch;
  dc->width = width;
  dc->height = height;
  dc->bits = bits;
  return true;
}

bool SelectDcBitmap(Dc* dc, HBITMAP bitmap) {
  // A null bitmap empties the context. BitBltDc then refuses it, because its pixels are null.
  if (!bitmap) return SelectDcMemory(dc, nullptr, 0, 0, 0, 0);
  // widthBytes is the section's padded row length, so it becomes the pitch. Rows are used in the
  // order the section stores them.
  return SelectDcMemory(dc, bitmap->bits, bitmap->widthBytes, bitmap->width, bitmap->height,
                        bitmap->bitsPerPixel);
}

// Only memory contexts are freed here; surface contexts go through ReleaseSurfaceDc.
void DeleteMemoryDc(Dc* dc) {
  if (dc && !dc->surface) delete dc;
}

namespace {

// The palette entry nearest to a colour; ties keep the lower index.
uint8_t NearestEntry(const uint8_t (*pal)[4], int r, int g, int b) {
  int best = 0x7FFFFFFF, index = 0;
  for (int i = 0; i < 256; ++i) {
    int dr = pal[i][0] - r, dg = pal[i][1] - g, db = pal[i][2] - b;
    // The squared distance is at most 3 x 255 x 255 = 195075, so it fits in an int. Only a
    // strictly smaller distance replaces the best.
    int d = dr * dr + dg * dg + db * db;
    if (d < best) best = d, index = i;
  }
  return static_cast<uint8_t>(index);
}

}  // namespace

bool BitBltDc(Dc* dst, int x, int y, int w, int h, Dc* src, int srcX, int srcY) {
  if (!dst || !src || !dst->pixels || !src->pixels) return false;
  // Full-colour pixels onto a palettised surface take the nearest entry.
  uint8_t pal[256][4];
  // The nearest-entry path needs a destination that is a surface with readable palette entries.
  // Any other mismatch of pixel sizes is refused on the next line.
  const bool toPalette = dst->bits == 8 && (src->bits == 24 || src->bits == 32) && dst->surface &&
                         GetDdSurfacePaletteEntries(dst->surface, pal);
  if (dst->bits != src->bits && !toPalette) return false;
  int bytes = std::max(1, dst->bits / 8);
  const int srcBytes = std::max(1, src->bits / 8);
  // Clip to the source, then to the destination, moving both corners along.
  if (srcX < 0) w += srcX, x -= srcX, srcX = 0;
  if (srcY < 0) h += srcY, y -= srcY, srcY = 0;
  // For example, x = -2 with w = 10 gives w = 8, srcX moved on by 2 and x = 0.
  if (x < 0) w += x, srcX -= x, x = 0;
  if (y < 0) h += y, srcY -= y, y = 0;
  // After both corners are moved, the block is cut to what remains inside both images.
  w = std::min({w, src->width - srcX, dst->width - x});
  h = std::min({h, src->height - srcY, dst->height - y});
  if (w <= 0 || h <= 0) return true;
  if (toPalette) {
    for (int row = 0; row < h; ++row) {
      const auto* sp = static_cast<const uint8_t*>(src->pixels) + static_cast<size_t>(srcY + row) * src->pitch +
                       static_cast<size_t>(srcX) * srcBytes;
      auto* dp = static_cast<uint8_t*>(dst->pixels) + static_cast<size_t>(y + row) * dst->pitch + x;
      // Source pixels are stored blue, green, red, so sp[2] is red. The fourth byte of a 32-bit
      // pixel is skipped by the srcBytes step.
      for (int col = 0; col < w; ++col, sp += srcBytes) dp[col] = NearestEntry(pal, sp[2], sp[1], sp[0]);
    }
    return true;
  }
  for (int row = 0; row < h; ++row) {
    const auto* sp = static_cast<const uint8_t*>(src->pixels) + static_cast<size_t>(srcY + row) * src->pitch +
                     static_cast<size_t>(srcX) * bytes;
    auto* dp = static_cast<uint8_t*>(dst->pixels) + static_cast<size_t>(y + row) * dst->pitch +
               static_cast<size_t>(x) * bytes;
    std::memmove(dp, sp, static_cast<size_t>(w) * bytes);
  }
  return true;
}

// Drawing lands in memory at once, so there is nothing to flush.
void GdiFlushDc() {}

}  // namespace plat
