#pragma once
// Small image files written in the tests (no binary blobs): BMP by hand,
// PNG through libpng, JPEG through libjpeg, and the raw "BGRA" format.
#include <cstdint>
#include <string>
#include <vector>

#include "gralt.h"

using Bytes = std::vector<unsigned char>;

// One pixel as the decoders deliver 24-bit colour: 0xRRGGBB.
using Rgb = uint32_t;

struct BmpSpec {
  int width = 0;
  int height = 0;  // negative: stored top-down
  int bitCount = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB entries (bit counts <= 8)
  uint32_t clrUsed = 0;
  uint32_t masks[3] = {0, 0, 0};  // written after the header for compression 3
  Bytes bits;                      // pixel data exactly as stored
  uint32_t headerSize = 40;
};
Bytes MakeBmp(const BmpSpec& spec);
// Stored rows (bottom-up unless the height is negative) of an uncompressed
// BMP from one value per pixel (palette index or raw pixel value), top row first.
Bytes PackBmpRows(int width, int height, int bitCount, const std::vector<uint32_t>& values);

Bytes MakePng(int width, int height, int colourType, int bitDepth,
              const std::vector<uint16_t>& samples,  // per channel, rows top first
              const std::vector<uint32_t>& palette = {},  // 0xRRGGBB for colour type 3
              const Bytes& trns = {});
// 179 bytes: the head of a 1 x 1 PNG, then a text chunk that claims about
// 1.8 GB of which 138 bytes are there (found by fuzzing).
Bytes PngWithLongTextChunk();
Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, int quality = 100,
               bool cmyk = false);
Bytes MakeBgra(int width, int height, bool sixteen, const std::vector<uint16_t>& channels);

// Decodes a memory image through the whole chain; -1 on failure.
int DecodeBytes(const Bytes& bytes, GraphImage* out, int reverse = 0);
// The image's pixel (x, y) as 0xAARRGGBB through GetGraphImagePixel.
std::vector<uint32_t> ImagePixels(const GraphImage& image);
Bytes Inverted(Bytes bytes);
