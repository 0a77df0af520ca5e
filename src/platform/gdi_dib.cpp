// DIB sections in memory and our own DIB-to-24-bit converter.
#include "platform/gdi_dib.h"

#include <cstdlib>
#include <cstring>

#include "platform/faults.h"

namespace plat {
namespace {

// Nothing we decode may be larger than this (a 8192 x 8192 x 4 image).
constexpr int64_t kMaxDibBytes = int64_t(256) << 20;
// This caps each side at 65536. Together with the byte cap, it keeps every row-by-height product
// well inside int64.
constexpr int kMaxDibSide = 1 << 16;

uint32_t ReadLe32(const uint8_t* p) {
  // The bytes are read in little-endian order whatever the host's byte order is.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// One channel of a bit-field pixel: where it lies and how wide it is.
struct Field {
  uint32_t mask;
  int shift;
  int width;
};

// shift is the lowest set bit, and width is the run of set bits from there. For 0x3E0 that gives
// shift 5 and width 5. A zero mask gives width 0, which Widen and Narrow turn into 0.
Field MakeField(uint32_t mask) {
  Field f{mask, 0, 0};
  if (mask == 0) return f;
  while (!(mask & (1u << f.shift))) ++f.shift;
  while (f.shift + f.width < 32 && (mask & (1u << (f.shift + f.width)))) ++f.width;
  return f;
}

// Widens a channel to 8 bits. Narrower fields repeat their top bits into the
// low bits (5-bit 31 becomes 255, not 248) so that full intensity stays full
// and black stays black; wider fields keep their top 8 bits.
uint8_t Widen(uint32_t pixel, const Field& f) {
  if (f.width == 0) return 0;
  uint32_t v = (pixel & f.mask) >> f.shift;
  // For example, a 10-bit value of 1023 shifted right by 2 gives 255.
  if (f.width >= 8) return uint8_t(v >> (f.width - 8));
  uint32_t out = 0;
  // With width 5 and v = 31: pos 3 gives 248, and pos -2 gives 7. The result 248 | 7 = 255. A
  // 1-bit field of 1 is copied into every bit, which also gives 255.
  for (int pos = 8 - f.width; pos > -f.width; pos -= f.width)
    out |= pos >= 0 ? v << pos : v >> -pos;
  return uint8_t(out);
}

// Narrows an 8-bit channel into a bit field (top bits kept).
uint32_t Narrow(uint8_t value, const Field& f) {
  if (f.width == 0) return 0;
  // For example, 255 into a 5-bit field at shift 10 gives 255 >> 3 = 31, which becomes 0x7C00.
  uint32_t v = f.width >= 8 ? uint32_t(value) << (f.width - 8) : uint32_t(value) >> (8 - f.width);
  return (v << f.shift) & f.mask;
}

const uint8_t* InfoBytes(const BITMAPINFO* info) {
  return reinterpret_cast<const uint8_t*>(info);
}

// The three masks after the header of a BI_BITFIELDS DIB, or the defaults.
void DibMasks(const BITMAPINFO* info, Field out[3]) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  uint32_t m[3];
  // The masks are read as three little-endian words starting at byte 40, right after the 40-byte
  // header.
  if (h.biCompression == kDibBitFields) {
    for (int i = 0; i < 3; ++i) m[i] = ReadLe32(InfoBytes(info) + 40 + 4 * i);
  } else if (h.biBitCount == 16) {
    // The defaults are 5-5-5 for 16 bits and 8-8-8 otherwise. The order is red, green, blue.
    m[0] = 0x7C00, m[1] = 0x3E0, m[2] = 0x1F;
  } else {
    m[0] = 0xFF0000, m[1] = 0xFF00, m[2] = 0xFF;
  }
  for (int i = 0; i < 3; ++i) out[i] = MakeField(m[i]);
}

bool HeaderDrawable(const BITMAPINFOHEADER& h) {
  // A negative height means the rows are stored top-down. INT32_MIN is rejected because its
  // absolute value would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return false;
  if (h.biWidth > kMaxDibSide || std::abs(h.biHeight) > kMaxDibSide) return false;
  switch (h.biCompression) {
    case kDibRgb:
      return h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 16 ||
             h.biBitCount == 24 || h.biBitCount == 32;
    // Run-length data is accepted only bottom-up and only at its own bit depth.
    case kDibRle8:
      return h.biBitCount == 8 && h.biHeight > 0;
    case kDibRle4:
      return h.biBitCount == 4 && h.biHeight > 0;
    case kDibBitFields:
      return h.biBitCount == 16 || h.biBitCount == 32;
    default:
      return false;
  }
}

void PutPalette(uint8_t* out, const BITMAPINFO* info, int paletteSize, unsigned index) {
  // An index past the palette gives black instead of reading beyond the colour table. Output is
  // blue, green, red.
  if (int(index) >= paletteSize) {
    out[0] = out[1] = out[2] = 0;
    return;
  }
  const RGBQUAD& q = info->bmiColors[index];
  out[0] = q.rgbBlue;
  out[1] = q.rgbGreen;
  out[2] = q.rgbRed;
}

// Run-length data (always stored bottom-up). Pixels the codes skip stay 0.
bool DecodeRle(const BITMAPINFO* info, const uint8_t* src, size_t size, uint8_t* dest,
               int destPitch) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const bool four = h.biCompression == kDibRle4;
  const int width = h.biWidth, height = h.biHeight;
  const int palette = DibPaletteSize(h);
  for (int y = 0; y < height; ++y) std::memset(dest + size_t(y) * destPitch, 0, size_t(width) * 3);
  int x = 0, y = 0;
  size_t pos = 0;
  // x stops at the row's end: runs past it draw nothing, and a long file of
  // runs can neither overflow x nor make us walk pixels that are not there.
  auto put = [&](unsigned index) {
    if (x >= width) return;
    // File row y, counted from the bottom, lands in destination row height-1-y, so the output is
    // top-down.
    if (y < height) PutPalette(dest + size_t(height - 1 - y) * destPitch + size_t(x) * 3, info, palette, index);
    ++x;
  };
  while (y < height) {
    if (pos + 2 > size) return false;  // ran out before the last row
    unsigned count = src[pos], value = src[pos + 1];
    pos += 2;
    // A count above zero repeats the value. In RLE4 the two nibbles alternate, high first: count 5
    // of 0x12 draws 1,2,1,2,1.
    if (count > 0) {
      for (unsigned i = 0; i < count && x < width; ++i)
        put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (pos + 2 > size) return false;
      // The move is clamped at the row's end. A move of y past the last row ends the loop as
      // success.
      x = x + src[pos] < width ? x + src[pos] : width;
      y += src[pos + 1];
      pos += 2;
    } else {  // absolute run, padded to a 16-bit boundary
      // For example, 5 RLE4 pixels take 3 bytes, which are padded to 4.
      size_t bytes = four ? (value + 1) / 2 : value;
      if (pos + bytes > size) return false;
      for (unsigned i = 0; i < value && x < width; ++i)
        put(four ? ((i & 1) ? src[pos + i / 2] & 15 : src[pos + i / 2] >> 4) : src[pos + i]);
      pos += (bytes + 1) & ~size_t(1);
    }
  }
  // Reaching the last row without an end-of-bitmap code also counts as success.
  return true;
}

}  // namespace

int DibPaletteSize(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  int full = 1 << h.biBitCount;
  // biClrUsed counts only when it is below the full 2^bits. With 8 bits, 16 gives 16, while 0 or
  // 300 gives 256.
  return (h.biClrUsed > 0 && h.biClrUsed < uint32_t(full)) ? int(h.biClrUsed) : full;
}

// Rows are padded to whole 32-bit words. Three pixels at 24 bits need (72+31)/32 words, which is 3
// words or 12 bytes.
int64_t DibRowBytes(int64_t width, int bitCount) { return (width * bitCount + 31) / 32 * 4; }

int64_t DibBitsSize(const BITMAPINFOHEADER& h) {
  if (!HeaderDrawable(h)) return -1;
  // An 8192 x 8192 image at 32 bits comes to exactly the cap and is allowed.
  int64_t size = DibRowBytes(h.biWidth, h.biBitCount) * std::abs(int64_t(h.biHeight));
  return size > kMaxDibBytes ? -1 : size;
}

bool ConvertDibTo24(const BITMAPINFO* info, const void* bitsVoid, size_t bitsSize, uint8_t* dest,
                    int destPitch) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int64_t total = DibBitsSize(h);
  if (total < 0 || !bitsVoid || !dest) return false;
  const uint8_t* bits = static_cast<const uint8_t*>(bitsVoid);
  if (h.biCompression == kDibRle8 || h.biCompression == kDibRle4)
    return DecodeRle(info, bits, bitsSize, dest, destPitch);
  if (size_t(total) > bitsSize) return false;

  const int width = h.biWidth, height = std::abs(h.biHeight);
  const size_t rowBytes = size_t(DibRowBytes(width, h.biBitCount));
  const int palette = DibPaletteSize(h);
  Field fields[3];
  DibMasks(info, fields);
  for (int y = 0; y < height; ++y) {
    // Top-down files are read row by row; bottom-up files are read from their last row.
    const uint8_t* s = bits + rowBytes * size_t(h.biHeight < 0 ? y : height - 1 - y);
    uint8_t* d = dest + size_t(y) * destPitch;
    switch (h.biBitCount) {
      case 1:
      case 2:
      case 4:
      case 8: {
        const int bpp = h.biBitCount, perByte = 8 / bpp, mask = (1 << bpp) - 1;
        for (int x = 0; x < width; ++x) {
          // Packed pixels take the high bits first. At 4 bits, x = 0 uses shift 4 and x = 1 uses
          // shift 0.
          int shift = (perByte - 1 - x % perByte) * bpp;
          PutPalette(d + x * 3, info, palette, (s[x / perByte] >> shift) & mask);
        }
        break;
      }
      case 16:
        for (int x = 0; x < width; ++x) {
          uint32_t p = uint32_t(s[x * 2]) | uint32_t(s[x * 2 + 1]) << 8;
          // Output is blue first: fields[2] is blue and fields[0] is red.
          d[x * 3] = Widen(p, fields[2]);
          d[x * 3 + 1] = Widen(p, fields[1]);
          d[x * 3 + 2] = Widen(p, fields[0]);
        }
        break;
      case 24:
        // 24-bit rows are already blue, green, red and are copied unpadded.
        std::memcpy(d, s, size_t(width) * 3);
        break;
      case 32:
        for (int x = 0; x < width; ++x) {
          uint32_t p = ReadLe32(s + x * 4);
          d[x * 3] = Widen(p, fields[2]);
          d[x * 3 + 1] = Widen(p, fields[1]);
          d[x * 3 + 2] = Widen(p, fields[0]);
        }
        break;
    }
  }
  return true;
}

HBITMAP CreateDibSection(const BITMAPINFO* info, void** bits) {
  if (bits) *bits = nullptr;
  if (!info || ShouldFail(Fault::GdiCreateDibSection)) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  if (h.biWidth > kMaxDibSide || std::abs(h.biHeight) > kMaxDibSide) return nullptr;
  // Only 8- and 24-bit uncompressed sections and 16- and 32-bit sections with default or given
  // masks are made. The pixels start zeroed.
  const bool rgb24 = (h.biBitCount == 24 || h.biBitCount == 8) && h.biCompression == kDibRgb;
  const bool fields = (h.biBitCount == 16 || h.biBitCount == 32) &&
                      (h.biCompression == kDibRgb || h.biCompression == kDibBitFields);
  if (!rgb24 && !fields) return nullptr;
  const int64_t row = DibRowBytes(h.biWidth, h.biBitCount);
  const int64_t height = std::abs(int64_t(h.biHeight));
  if (row * height > kMaxDibBytes) return nullptr;
  // The block is allocated with calloc, so any field not set below stays zero. DeleteDibSection
  // frees it with free.
  GdiBitmap* b = static_cast<GdiBitmap*>(std::calloc(1, sizeof(GdiBitmap)));
  if (!b) return nullptr;
  b->bits = static_cast<uint8_t*>(std::calloc(size_t(row * height), 1));
  if (!b->bits) {
    std::free(b);
    return nullptr;
  }
  b->width = h.biWidth;
  b->height = int(height);
  b->bitsPerPixel = h.biBitCount;
  b->widthBytes = int(row);
  Field f[3];
  DibMasks(info, f);
  // The masks are kept even for 8- and 24-bit sections. StorePixel reads them only for 16 and 32
  // bits.
  for (int i = 0; i < 3; ++i) b->masks[i] = f[i].mask;
  if (bits) *bits = b->bits;
  return b;
}

void DeleteDibSection(HBITMAP bitmap) {
  if (!bitmap) return;
  std::free(bitmap->bits);
  std::free(bitmap);
}

namespace {

// y indexes the section's rows as stored. The colour comes in blue, green, red order.
void StorePixel(GdiBitmap* s, int x, int y, const uint8_t* bgr) {
  uint8_t* p = s->bits + size_t(y) * s->widthBytes;
  if (s->bitsPerPixel == 24) {
    std::memcpy(p + x * 3, bgr, 3);
    return;
  }
  uint32_t v = 0;
  // masks[0] is red and takes bgr[2]. In 5-5-5, a blue of 255 narrows to 31 in mask 0x1F.
  for (int i = 0; i < 3; ++i) v |= Narrow(bgr[2 - i], MakeField(s->masks[i]));
  if (s->bitsPerPixel == 16) {
    p[x * 2] = uint8_t(v);
    p[x * 2 + 1] = uint8_t(v >> 8);
  } else {
    for (int i = 0; i < 4; ++i) p[x * 4 + i] = uint8_t(v >> (8 * i));
  }
}

// The DIB as top-down 24-bit rows in a new block (pitch width x 3).
uint8_t* DibToTemp(const BITMAPINFO* info, const void* bits, size_t bitsSize) {
  if (!info || DibBitsSize(info->bmiHeader) < 0) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // The pitch is unpadded, which ConvertDibTo24 allows because it takes the pitch as given. The
  // caller frees the block.
  const size_t pitch = size_t(h.biWidth) * 3;
  uint8_t* temp = static_cast<uint8_t*>(std::malloc(pitch * size_t(std::abs(h.biHeight))));
  if (!temp) return nullptr;
  if (!ConvertDibTo24(info, bits, bitsSize, temp, int(pitch))) {
    std::free(temp);
    return nullptr;
  }
  return temp;
}

}  // namespace

int SetDibBitsToSection(HBITMAP section, const BITMAPINFO* info, const void* bits,
                        size_t bitsSize) {
  // The result is the number of rows set, with 0 on failure. 8-bit sections are refused.
  if (!section || !info || section->bitsPerPixel == 8) return 0;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int height = std::abs(h.biHeight);
  // A 24-bit section of the same size is filled directly with its own padded pitch. Anything else
  // goes through a one-to-one stretch that packs pixel by pixel.
  if (section->bitsPerPixel == 24 && section->width == h.biWidth && section->height == height)
    return ConvertDibTo24(info, bits, bitsSize, section->bits, section->widthBytes) ? height : 0;
  return StretchDibBitsToSection(section, 0, 0, h.biWidth, height, 0, 0, h.biWidth, height, info,
                                 bits, bitsSize);
}

int StretchDibBitsToSection(HBITMAP section, int destX, int destY, int destW, int destH, int srcX,
                            int srcY, int srcW, int srcH, const BITMAPINFO* info, const void* bits,
                            size_t bitsSize) {
  // A negative source width or height mirrors the image, reading leftward or upward from srcX or
  // srcY.
  if (!section || !info || destW <= 0 || destH <= 0 || srcW == 0 || srcH == 0) return 0;
  if (section->bitsPerPixel == 8) return 0;  // palette sections are filled by their owner
  uint8_t* temp = DibToTemp(info, bits, bitsSize);
  if (!temp) return 0;
  const int width = info->bmiHeader.biWidth, height = std::abs(info->bmiHeader.biHeight);
  const int64_t absW = srcW < 0 ? -int64_t(srcW) : srcW, absH = srcH < 0 ? -int64_t(srcH) : srcH;
  for (int dy = 0; dy < destH; ++dy) {
    const int64_t ty = int64_t(destY) + dy;
    if (ty < 0 || ty >= section->height) continue;
    // Scaling is nearest-neighbour. With destH 4 and srcH 2, the destination rows read source rows
    // 0, 0, 1, 1.
    const int64_t off = int64_t(dy) * absH / destH;
    const int64_t sy = srcH > 0 ? srcY + off : srcY - off;
    // A source row outside the image leaves the destination row as it was.
    if (sy < 0 || sy >= height) continue;
    for (int dx = 0; dx < destW; ++dx) {
      const int64_t tx = int64_t(destX) + dx;
      if (tx < 0 || tx >= section->width) continue;
      const int64_t offX = int64_t(dx) * absW / destW;
      const int64_t sx = srcW > 0 ? srcX + offX : srcX - offX;
      if (sx < 0 || sx >= width) continue;
      // sy counts temp's top-down rows, and each row is width x 3 bytes long.
      StorePixel(section, int(tx), int(ty), temp + (size_t(sy) * width + size_t(sx)) * 3);
    }
  }
  std::free(temp);
  // The result is destH even when rows were clipped or skipped.
  return destH;
}

}  // namespace plat
