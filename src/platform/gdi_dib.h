#pragma once
// DIB sections in memory and the conversion of any DIB to 24-bit pixels:
// what the library asks of GDI's bitmap side (sections, SetDIBitsToDevice,
// StretchDIBits). Device contexts over surfaces live in gdi.h.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values (the drawing calls return
// the rows drawn, 0 on failure; sizes are -1 for a header not drawable).
#include <cstddef>
#include <cstdint>

#include "gralt.h"

// A DIB section: top-down rows of `widthBytes` bytes (padded to 4).
struct GdiBitmap {
  int width;
  int height;
  int bitsPerPixel;  // 8, 16, 24 or 32
  int widthBytes;
  uint32_t masks[3];  // red, green, blue (16 and 32 bits)
  uint8_t* bits;
};

namespace plat {

// Compression codes of a DIB header.
constexpr uint32_t kDibRgb = 0;
constexpr uint32_t kDibRle8 = 1;
constexpr uint32_t kDibRle4 = 2;
constexpr uint32_t kDibBitFields = 3;

// Creates a zero-filled top-down section for a 24-bit BI_RGB header or a
// 16/32-bit header (BI_RGB or BI_BITFIELDS with masks after the header), or
// an 8-bit palette-index section that its owner fills itself.
// Null for any other layout, or when Fault::GdiCreateDibSection is made to fail.
HBITMAP CreateDibSection(const BITMAPINFO* info, void** bits);
void DeleteDibSection(HBITMAP bitmap);

// Number of colour-table entries a DIB of this header carries.
int DibPaletteSize(const BITMAPINFOHEADER& header);
// Bytes of one stored row of an uncompressed DIB ((width x bits + 31) / 32 x 4).
int64_t DibRowBytes(int64_t width, int bitCount);

// Decodes a whole DIB (1/4/8-bit palettes, RLE4/RLE8, 16-bit 5-5-5 or bit
// fields, 24/32-bit, either row order) into top-down 24-bit rows (blue byte
// first) of `destPitch` bytes. `bitsSize` bounds every read of `bits`.
// False when the layout is not one GDI draws or the data runs out.
bool ConvertDibTo24(const BITMAPINFO* info, const void* bits, size_t bitsSize, uint8_t* dest,
                    int destPitch);

// SetDIBitsToDevice of a whole DIB onto a section at (0, 0), converting to
// the section's format. 0 on failure, else the number of rows drawn.
int SetDibBitsToSection(HBITMAP section, const BITMAPINFO* info, const void* bits,
                        size_t bitsSize);

// StretchDIBits onto a section with nearest-neighbour sampling; a negative
// source width mirrors left to right (the source then runs leftwards from
// srcX). 0 on failure, else the number of rows drawn.
int StretchDibBitsToSection(HBITMAP section, int destX, int destY, int destW, int destH, int srcX,
                            int srcY, int srcW, int srcH, const BITMAPINFO* info, const void* bits,
                            size_t bitsSize);

// Bytes a DIB's pixel data occupies when uncompressed (rows x row bytes);
// -1 when the header is not drawable or too large.
int64_t DibBitsSize(const BITMAPINFOHEADER& header);

}  // namespace plat
