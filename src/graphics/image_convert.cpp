// Image-to-surface conversion: a rectangle of a memory image in one pixel
// format written into locked memory of another, with mirroring, alpha from
// the source, a separate alpha image or a transparent colour, depth
// reduction with dithering, or the alpha channel alone.
#include <cstring>

#include "graphics/graphics.h"

namespace {

// Ordered-dither thresholds for a 4 by 4 cell, indexed by (y & 3) * 4 + (x & 3); each value from 0
// to 15 appears once.
constexpr int kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// Shifting by 32 or more, or by a negative count, is undefined in C++; these helpers return 0
// instead.
inline uint32_t Shl(uint32_t v, int s) { return s >= 32 || s < 0 ? 0 : v << s; }
inline uint32_t Shr(uint32_t v, int s) { return s >= 32 || s < 0 ? 0 : v >> s; }

// A channel moved between widths: d > 0 drops low bits, d < 0 adds zeros.
inline uint32_t Move(uint32_t v, int d) { return d > 0 ? Shr(v, d) : d < 0 ? Shl(v, -d) : v; }

// Error diffusion along a row: the bits of p under mask m that a reduction
// drops gather in acc, and each overflow adds one to the kept channel part
// (whose lowest kept bit is at shift).
inline void CarryDropped(uint32_t p, uint32_t m, int shift, uint32_t& acc, uint32_t& part) {
  acc += p & m;
  // Example with three dropped bits (m = 7 at shift 0). Dropped values 5 and then 5 give acc 5,
  // then 10, which passes 7. One is added to the kept part and acc keeps the remainder 2.
  if (acc > m) part += Shl(1u, shift);
  acc &= m;
}

// The bits a reduction drops: only a narrowing channel drops any.
inline uint32_t DroppedMask(int d, int shift) { return d > 0 ? Shl(Shl(1u, d) - 1u, shift) : 0u; }

// Copies the pixels of one row, mirrored when step is negative.
template <int Bytes>
void CopyRowPixels(uint8_t* dst, const uint8_t* src, int width, int step) {
  // With a negative step, dst starts at the row's last destination pixel, so source pixel 0 lands
  // last.
  for (int i = 0; i < width; ++i, src += Bytes, dst += step) std::memcpy(dst, src, Bytes);
}

// Any depth other than 8, 16 or 24 is copied as 4-byte pixels.
void MirrorRow(uint8_t* dstLast, const uint8_t* src, int width, int bits) {
  switch (bits) {
    case 8:
      CopyRowPixels<1>(dstLast, src, width, -1);
      break;
    case 16:
      CopyRowPixels<2>(dstLast, src, width, -2);
      break;
    case 24:
      CopyRowPixels<3>(dstLast, src, width, -3);
      break;
    default:
      CopyRowPixels<4>(dstLast, src, width, -4);
      break;
  }
}

// Bytes per pixel for the supported depths; any other depth counts as 4.
int BytesOf(int bits) {
  switch (bits) {
    case 8:
      return 1;
    case 16:
      return 2;
    case 24:
      return 3;
    default:
      return 4;
  }
}

}  // namespace

// Converts srcRect of the source into the destination at (destX, destY) by one of three paths: a
// row copy when the formats match, a key-to-alpha copy when only the alpha bits change, or a
// per-pixel general conversion. Nothing is clipped, so both rectangles must lie inside their
// buffers. An empty or inverted rectangle writes nothing. Every path returns 0.
int ConvertImageToSurface(void* destBits, int destPitch, const ColorInfo* destFormat, const void* srcBits,
                          int srcPitch, const ColorInfo* srcFormat, const void* alphaBits, int alphaPitch,
                          const ColorInfo* alphaFormat, int destX, int destY, const RECT* srcRect, int mirrorFlag,
                          int keyFlag, int keyColour, int ditherMode, int alphaOnly) {
  const int width = srcRect->right - srcRect->left;
  const int height = srcRect->bottom - srcRect->top;
  if (width <= 0 || height <= 0) return 0;
  const ColorInfo& df = *destFormat;
  const ColorInfo& sf = *srcFormat;
  static const ColorInfo kNoFormat{};
  // A missing alpha format reads as all zero; its fields are consulted only when an alpha image is
  // given.
  const ColorInfo& af = alphaFormat ? *alphaFormat : kNoFormat;

  // 1. Where the alpha comes from.
  const bool destAlpha = df.AlphaWidth != 0;
  const bool srcAlpha = sf.AlphaWidth != 0;
  const bool alphaImage = alphaBits != nullptr;
  // The alpha image is used only when the destination has alpha and the source has none, so a
  // source's own alpha takes precedence over it.
  const bool alphaFromImage = destAlpha && alphaImage && !srcAlpha;
  // A key colour becomes alpha only when no other alpha source exists and the destination has
  // alpha bits to hold it.
  const bool key = keyFlag == 1 && destAlpha && !alphaImage && !srcAlpha;

  const int sBits = sf.BitsPerPixel, dBits = df.BitsPerPixel;
  const int sBytes = BytesOf(sBits), dBytes = BytesOf(dBits);
  const auto* src = static_cast<const uint8_t*>(srcBits) + static_cast<ptrdiff_t>(srcRect->top) * srcPitch +
                    static_cast<ptrdiff_t>(srcRect->left) * sBytes;
  auto* dst = static_cast<uint8_t*>(destBits) + static_cast<ptrdiff_t>(destY) * destPitch +
              static_cast<ptrdiff_t>(destX) * dBytes;
  // Mirroring reverses each row horizontally; rows keep their vertical order.
  const int mirror = mirrorFlag == 1;

  // 2. Straight copy.
  if (!key && !alphaFromImage && alphaOnly == 0 && sBits == dBits && sf.RedMask == df.RedMask &&
      sf.GreenMask == df.GreenMask && sf.BlueMask == df.BlueMask && sf.AlphaMask == df.AlphaMask) {
    // Same depth and all four masks, with no key, alpha image or alpha-only request: rows are
    // copied byte for byte.
    for (int y = 0; y < height; ++y, src += srcPitch, dst += destPitch) {
      if (mirror) {
        MirrorRow(dst + static_cast<ptrdiff_t>(width - 1) * dBytes, src, width, dBits);
      } else {
        std::memcpy(dst, src, static_cast<size_t>(width) * dBytes);
      }
    }
    return 0;
  }

  // 3. Key-to-alpha copy.
  if (key && alphaOnly == 0 && sBits == dBits && sf.RedMask == df.RedMask && sf.GreenMask == df.GreenMask &&
      sf.BlueMask == df.BlueMask) {
    // Same depth and colour masks with a key: colours pass through unchanged and only the
    // destination alpha bits are set or cleared. Depths other than these four leave the
    // destination unwritten.
    if (dBits != 8 && dBits != 16 && dBits != 24 && dBits != 32) return 0;
    // keyColour is read as 0xRRGGBB and converted into the destination format before whole pixels
    // are compared with it.
    const uint32_t k = static_cast<uint32_t>(
        RgbToColorInFormat(&df, (keyColour >> 16) & 0xFF, (keyColour >> 8) & 0xFF, keyColour & 0xFF));
    // For 24-bit pixels the alpha mask is cut to the three stored bytes.
    const uint32_t amask = dBits == 24 ? (df.AlphaMask & 0xFFFFFFu) : df.AlphaMask;
    const int step = mirror ? -dBytes : dBytes;
    for (int y = 0; y < height; ++y, src += srcPitch, dst += destPitch) {
      const uint8_t* s = src;
      uint8_t* d = mirror ? dst + static_cast<ptrdiff_t>(width - 1) * dBytes : dst;
      for (int x = 0; x < width; ++x, s += sBytes, d += step) {
        uint32_t p = ReadPixel(s, sBits);
        WritePixel(d, dBits, p == k ? (p & ~amask) : (p | amask));
      }
    }
    return 0;
  }

  // 4. General conversion.
  const bool reduce = sf.RedWidth != df.RedWidth || sf.GreenWidth != df.GreenWidth;
  const int dR = sf.RedWidth - df.RedWidth, dG = sf.GreenWidth - df.GreenWidth, dB = sf.BlueWidth - df.BlueWidth;
  // With an alpha image, the image's red channel supplies the alpha value, so its width and shift
  // stand in for those of the source alpha.
  const int dA = (alphaFromImage ? af.RedWidth : sf.AlphaWidth) - df.AlphaWidth;
  const int aShift = alphaFromImage ? af.RedShift : sf.AlphaShift;
  uint32_t mR = 0, mG = 0, mB = 0, mA = 0;
  uint32_t tR[16] = {}, tG[16] = {}, tB[16] = {}, tA[16] = {};
  if (reduce) {
    mR = DroppedMask(dR, sf.RedShift);
    mG = DroppedMask(dG, sf.GreenShift);
    mB = DroppedMask(dB, sf.BlueShift);
    mA = DroppedMask(dA, aShift);
    for (int i = 0; i < 16; ++i) {
      auto threshold = [i](int d, int shift) -> uint32_t {
        if (d <= 0) return 0;
        // The 0 to 15 Bayer value is scaled to the dropped range and placed at the source
        // channel's position. For example, three dropped bits and Bayer value 10 give 10 * 8 / 16
        // = 5, so dropped bits above 5 round up.
        return Shl((static_cast<uint32_t>(kBayer[i]) * Shl(1u, d)) >> 4, shift);
      };
      tR[i] = threshold(dR, sf.RedShift);
      tG[i] = threshold(dG, sf.GreenShift);
      tB[i] = threshold(dB, sf.BlueShift);
      tA[i] = threshold(dA, aShift);
    }
  }
  uint32_t accR = 0, accG = 0, accB = 0, accA = 0;
  uint32_t kR = 0, kG = 0, kB = 0;
  if (key) {
    uint32_t k = static_cast<uint32_t>(
        RgbToColorInFormat(&df, (keyColour >> 16) & 0xFF, (keyColour >> 8) & 0xFF, keyColour & 0xFF));
    // The key's colour parts, in destination positions, are compared with each converted pixel.
    kR = k & df.RedMask, kG = k & df.GreenMask, kB = k & df.BlueMask;
  }
  const int aBits = af.BitsPerPixel, aBytes = aBits ? BytesOf(aBits) : 0;
  // The alpha image is walked with its own pitch and pixel size over the same rectangle as the
  // source.
  const uint8_t* alpha = alphaFromImage ? static_cast<const uint8_t*>(alphaBits) +
                                              static_cast<ptrdiff_t>(srcRect->top) * alphaPitch +
                                              static_cast<ptrdiff_t>(srcRect->left) * aBytes
                                        : nullptr;
  const uint32_t allMasks = df.RedMask | df.GreenMask | df.BlueMask | df.AlphaMask;
  const int step = mirror ? -dBytes : dBytes;

  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * srcPitch;
    const uint8_t* a = alpha ? alpha + static_cast<ptrdiff_t>(y) * alphaPitch : nullptr;
    // When mirrored, each row is written from its last destination pixel backwards.
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * destPitch + (mirror ? static_cast<ptrdiff_t>(width - 1) * dBytes : 0);
    for (int x = 0; x < width; ++x, s += sBytes, d += step) {
      const uint32_t p = ReadPixel(s, sBits);
      uint32_t r = Shr(p & sf.RedMask, sf.RedShift);
      uint32_t g = Shr(p & sf.GreenMask, sf.GreenShift);
      uint32_t b = Shr(p & sf.BlueMask, sf.BlueShift);
      if (reduce) r = Move(r, dR), g = Move(g, dG), b = Move(b, dB);
      // The alpha value in the destination's width comes from the alpha image or from the source's
      // own alpha. It is 0 when only the source has alpha, and otherwise the destination's alpha
      // field with all bits set.
      uint32_t av;
      if (alphaFromImage) {
        uint32_t q = a ? ReadPixel(a, aBits) : 0;
        if (a) a += aBytes;
        av = Shr(q & af.RedMask, af.RedShift);
        if (reduce) av = Move(av, dA);
      } else if (destAlpha && srcAlpha) {
        av = Shr(p & sf.AlphaMask, sf.AlphaShift);
        if (reduce) av = Move(av, dA);
      } else if (srcAlpha) {
        av = 0;  // the destination has no alpha bits
      } else {
        av = Shr(df.AlphaMask, df.AlphaShift);
      }
      // Alpha-only output keeps the alpha value and zeroes the colour.
      if (alphaOnly == 1) r = g = b = 0;
      uint32_t v = Shl(r, df.RedShift) | Shl(g, df.GreenShift) | Shl(b, df.BlueShift) | Shl(av, df.AlphaShift);
      if (reduce) {
        // Each part may be rounded up by one step of its destination channel and is then clamped
        // to the channel mask. For example, a 5-bit red already at 0x7C00 plus 0x400 is clamped
        // back to 0x7C00.
        uint32_t pr = v & df.RedMask, pg = v & df.GreenMask, pb = v & df.BlueMask, pa = v & df.AlphaMask;
        if (ditherMode == 1) {
          // Ordered dither compares the source's dropped bits with the threshold for the pixel's
          // place in the 4 by 4 cell.
          const int i = (y & 3) * 4 + (x & 3);
          if (tR[i] < (p & mR)) pr += Shl(1u, df.RedShift);
          if (tG[i] < (p & mG)) pg += Shl(1u, df.GreenShift);
          if (tB[i] < (p & mB)) pb += Shl(1u, df.BlueShift);
          if (tA[i] < (p & mA)) pa += Shl(1u, df.AlphaShift);
        } else if (ditherMode == 2) {
          CarryDropped(p, mR, df.RedShift, accR, pr);
          CarryDropped(p, mG, df.GreenShift, accG, pg);
          CarryDropped(p, mB, df.BlueShift, accB, pb);
          CarryDropped(p, mA, df.AlphaShift, accA, pa);
        }
        if (pr > df.RedMask) pr = df.RedMask;
        if (pg > df.GreenMask) pg = df.GreenMask;
        if (pb > df.BlueMask) pb = df.BlueMask;
        if (pa > df.AlphaMask) pa = df.AlphaMask;
        // Bits outside the four destination masks are kept as the shifts left them.
        v = pr | pg | pb | pa | (v & ~allMasks);
      }
      // The key test uses colour parts only and comes after reduction, so source colours that
      // round to the key also become transparent.
      if (destAlpha && key) {
        if ((v & df.RedMask) == kR && (v & df.GreenMask) == kG && (v & df.BlueMask) == kB) {
          v &= ~df.AlphaMask;
        } else {
          v |= df.AlphaMask;
        }
      }
      WritePixel(d, dBits, v);
    }
  }
  return 0;
}

// Copies srcRect of a 16, 24 or 32-bit bitmap into a surface at (destX, destY). Alpha comes from
// an optional alpha bitmap laid out like the source, of whose pixels only the first byte is read,
// or from the drawing state's transparent colour. Any other depth, or an empty rectangle, writes
// nothing. Nothing is clipped, and the function always returns 0.
int ConvertBitmapToSurface(void* destBits, int destPitch, ColorInfo destFormat, int destX, int destY,
                           const void* srcBits, const void* alphaBits, int srcPitch, ColorInfo srcFormat,
                           RECT srcRect) {
  const int width = srcRect.right - srcRect.left, height = srcRect.bottom - srcRect.top;
  if (width <= 0 || height <= 0) return 0;
  auto readable = [](int bits) { return bits == 16 || bits == 24 || bits == 32; };
  if (!readable(srcFormat.BitsPerPixel) || !readable(destFormat.BitsPerPixel)) return 0;
  const bool destAlpha = destFormat.AlphaWidth != 0;
  const bool srcAlpha = srcFormat.AlphaWidth != 0;
  const bool useAlphaBitmap = alphaBits != nullptr && destAlpha;
  const int sBits = srcFormat.BitsPerPixel, dBits = destFormat.BitsPerPixel;
  const int sBytes = sBits / 8, dBytes = dBits / 8;
  auto srcAt = [&](const void* base, int y) {
    return static_cast<const uint8_t*>(base) + static_cast<ptrdiff_t>(srcRect.top + y) * srcPitch +
           static_cast<ptrdiff_t>(srcRect.left) * sBytes;
  };
  auto dstAt = [&](int y) {
    return static_cast<uint8_t*>(destBits) + static_cast<ptrdiff_t>(destY + y) * destPitch +
           static_cast<ptrdiff_t>(destX) * dBytes;
  };
  const bool rgbAgree = sBits == dBits && srcFormat.RedMask == destFormat.RedMask &&
                        srcFormat.GreenMask == destFormat.GreenMask && srcFormat.BlueMask == destFormat.BlueMask;
  // The transparent colour of the drawing state, as the texture side reads it.
  const GraphDrawState* state = GetDrawStateData();
  // TransColor is read as 0xRRGGBB and converted into the destination format; with no drawing
  // state it is 0.
  const uint32_t trans = state ? state->TransColor : 0;
  const uint32_t keyPixel = static_cast<uint32_t>(
      RgbToColorInFormat(&destFormat, (trans >> 16) & 0xFF, (trans >> 8) & 0xFF, trans & 0xFF));

  // A plain row copy is used when the colour layouts match exactly and there is either no alpha
  // bitmap and no source alpha, or an alpha bitmap with a destination that has no alpha bits.
  if ((!srcAlpha || alphaBits) && (!alphaBits || !destAlpha) && rgbAgree &&
      srcFormat.BytesPerPixel == destFormat.BytesPerPixel && srcFormat.RedShift == destFormat.RedShift &&
      srcFormat.GreenShift == destFormat.GreenShift && srcFormat.BlueShift == destFormat.BlueShift) {
    for (int y = 0; y < height; ++y) std::memcpy(dstAt(y), srcAt(srcBits, y), static_cast<size_t>(width) * dBytes);
    return 0;
  }
  // Same colour layout with alpha to place. The alpha bitmap's byte replaces the destination alpha
  // field. Without a bitmap, pixels equal to the key lose all alpha bits and every other pixel
  // gets them set. A 24-bit destination is left unwritten on this path.
  if (destAlpha && ((srcAlpha && !alphaBits) || alphaBits) && rgbAgree) {
    if (dBits == 24) return 0;
    for (int y = 0; y < height; ++y) {
      const uint8_t* s = srcAt(srcBits, y);
      const uint8_t* a = alphaBits ? srcAt(alphaBits, y) : nullptr;
      uint8_t* d = dstAt(y);
      for (int x = 0; x < width; ++x, s += sBytes, d += dBytes) {
        uint32_t p = ReadPixel(s, sBits);
        if (a) {
          // The byte is shifted to the alpha position and masked. An alpha field narrower than 8
          // bits therefore keeps only the byte's low bits: 4 bits at shift 12 keep the low nibble.
          uint32_t av = Shl(a[x * sBytes], destFormat.AlphaShift);
          p = (p & ~destFormat.AlphaMask) | (av & destFormat.AlphaMask);
        } else {
          p = p == keyPixel ? (p & ~destFormat.AlphaMask) : (p | destFormat.AlphaMask);
        }
        WritePixel(d, dBits, p);
      }
    }
    return 0;
  }
  // General conversion through the image converter's scheme.
  ColorInfo sf = srcFormat;
  // An alpha bitmap is treated as an 8-bit alpha channel in the top byte of the source pixel.
  if (useAlphaBitmap) {
    sf.AlphaWidth = 8, sf.AlphaShift = 24, sf.AlphaMask = 0xFF000000u;
  }
  const bool reduce = sf.RedWidth != destFormat.RedWidth || sf.GreenWidth != destFormat.GreenWidth;
  const int dR = sf.RedWidth - destFormat.RedWidth, dG = sf.GreenWidth - destFormat.GreenWidth,
            dB = sf.BlueWidth - destFormat.BlueWidth;
  const int dA = useAlphaBitmap ? 8 - destFormat.AlphaWidth : sf.AlphaWidth - destFormat.AlphaWidth;
  const uint32_t mR = reduce ? DroppedMask(dR, sf.RedShift) : 0, mG = reduce ? DroppedMask(dG, sf.GreenShift) : 0,
                 mB = reduce ? DroppedMask(dB, sf.BlueShift) : 0;
  // Dithering mode comes from the global conversion flag: 1 is ordered dither and 2 is error
  // carry, as in ConvertImageToSurface.
  const int dither = GetImageConvertFlag();
  // Key-as-alpha needs a drawing state, the global switch, no alpha bitmap and a destination alpha
  // field.
  const bool applyKey = state && GetColorKeyAsAlpha() && !alphaBits && destAlpha;
  uint32_t accR = 0, accG = 0, accB = 0;
  const uint32_t allMasks = destFormat.RedMask | destFormat.GreenMask | destFormat.BlueMask | destFormat.AlphaMask;
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = srcAt(srcBits, y);
    const uint8_t* a = useAlphaBitmap ? srcAt(alphaBits, y) : nullptr;
    uint8_t* d = dstAt(y);
    for (int x = 0; x < width; ++x, s += sBytes, d += dBytes) {
      uint32_t p = ReadPixel(s, sBits);
      // The alpha byte replaces the read pixel's top byte, matching the alpha mask set above.
      if (a) p = (p & 0x00FFFFFFu) | (static_cast<uint32_t>(a[x * sBytes]) << 24);
      uint32_t r = Shr(p & sf.RedMask, sf.RedShift), g = Shr(p & sf.GreenMask, sf.GreenShift),
               b = Shr(p & sf.BlueMask, sf.BlueShift);
      uint32_t av = sf.AlphaWidth ? Shr(p & sf.AlphaMask, sf.AlphaShift)
                                  : Shr(destFormat.AlphaMask, destFormat.AlphaShift);
      if (reduce) {
        r = Move(r, dR), g = Move(g, dG), b = Move(b, dB);
        // Alpha is narrowed only when a source alpha exists; otherwise av already holds the
        // destination's full alpha.
        if (sf.AlphaWidth) av = Move(av, dA);
      } else if (useAlphaBitmap) {
        av = Move(av, dA);
      }
      uint32_t v = Shl(r, destFormat.RedShift) | Shl(g, destFormat.GreenShift) | Shl(b, destFormat.BlueShift) |
                   (destAlpha ? Shl(av, destFormat.AlphaShift) : 0);
      if (reduce) {
        uint32_t pr = v & destFormat.RedMask, pg = v & destFormat.GreenMask, pb = v & destFormat.BlueMask;
        if (dither == 1) {
          const int i = (y & 3) * 4 + (x & 3);
          auto t = [i](int dd, int shift) -> uint32_t {
            return dd <= 0 ? 0 : Shl((static_cast<uint32_t>(kBayer[i]) * Shl(1u, dd)) >> 4, shift);
          };
          if (t(dR, sf.RedShift) < (p & mR)) pr += Shl(1u, destFormat.RedShift);
          if (t(dG, sf.GreenShift) < (p & mG)) pg += Shl(1u, destFormat.GreenShift);
          if (t(dB, sf.BlueShift) < (p & mB)) pb += Shl(1u, destFormat.BlueShift);
        } else if (dither == 2) {
          CarryDropped(p, mR, destFormat.RedShift, accR, pr);
          CarryDropped(p, mG, destFormat.GreenShift, accG, pg);
          CarryDropped(p, mB, destFormat.BlueShift, accB, pb);
        }
        if (pr > destFormat.RedMask) pr = destFormat.RedMask;
        if (pg > destFormat.GreenMask) pg = destFormat.GreenMask;
        if (pb > destFormat.BlueMask) pb = destFormat.BlueMask;
        // Only colour parts are rounded and clamped; alpha stays as converted.
        v = pr | pg | pb | (v & destFormat.AlphaMask) | (v & ~allMasks);
      }
      if (applyKey) {
        const uint32_t rgb = destFormat.RedMask | destFormat.GreenMask | destFormat.BlueMask;
        // Pixels whose colour bits equal the key's become fully transparent, and all others fully
        // opaque.
        v = (v & rgb) == (keyPixel & rgb) ? (v & ~destFormat.AlphaMask) : (v | destFormat.AlphaMask);
      }
      WritePixel(d, dBits, v);
    }
  }
  return 0;
}
