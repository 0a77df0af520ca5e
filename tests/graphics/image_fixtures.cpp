/*
 * Builds small image files in memory for the decoder tests. BMP bytes are assembled field by field
 * with the little-endian Put16/Put32 helpers. PNG goes through libpng with a write callback that
 * appends to a Bytes buffer, JPEG through libjpeg's memory destination, and the BGRA format is
 * written by hand. PackBmpRows lays out pixel rows in BMP storage order for MakeBmp to wrap in its
 * headers. DecodeBytes and ImagePixels run a built buffer through LoadGraphImage and read the
 * result back, top row first.
 */
#include "image_fixtures.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace {

// Little-endian, low byte first: 0x1234 becomes 34 12. Only the low 16 bits of v are written.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

Bytes MakeBmp(const BmpSpec& s) {
  // Palette entries go out as blue, green, red and a zero byte, which is 0xRRGGBB read
  // little-endian.
  Bytes extra;
  for (uint32_t c : s.palette) {
    extra.push_back(uint8_t(c));
    extra.push_back(uint8_t(c >> 8));
    extra.push_back(uint8_t(c >> 16));
    extra.push_back(0);
  }
  // Version 4/5 headers carry the masks inside the header.
  const bool masksInHeader = s.compression == 3 && s.headerSize >= 52;
  // For bitfield compression with a 40-byte header, the three masks follow the header ahead of the
  // pixels and count toward offBits.
  if (s.compression == 3 && !masksInHeader)
    for (uint32_t m : s.masks) Put32(extra, m);
  // Pixels start after the 14-byte file header, the info header and any palette or masks. A 24-bit
  // picture with a 40-byte header and no palette gets 54.
  const uint32_t offBits = 14 + s.headerSize + uint32_t(extra.size());
  Bytes b = {'B', 'M'};
  Put32(b, offBits + uint32_t(s.bits.size()));
  Put32(b, 0);
  Put32(b, offBits);
  Put32(b, s.headerSize);
  Put32(b, uint32_t(s.width));
  Put32(b, uint32_t(s.height));
  // The rest of the info header in order: planes (1), bits per pixel, compression, image size, two
  // zero resolutions, colours used and a zero important-colour count.
  Put16(b, 1);
  Put16(b, uint32_t(s.bitCount));
  Put32(b, s.compression);
  Put32(b, uint32_t(s.bits.size()));
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, s.clrUsed);
  Put32(b, 0);
  // Pads the header with zeros up to headerSize, so larger header versions get zeroed extra
  // fields.
  b.resize(14 + s.headerSize, 0);
  // In larger headers the masks sit right after the 40 basic bytes, from file offset 54, each
  // little-endian.
  if (masksInHeader)
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 4; ++k) b[14 + 40 + i * 4 + k] = uint8_t(s.masks[i] >> (8 * k));
  b.insert(b.end(), extra.begin(), extra.end());
  b.insert(b.end(), s.bits.begin(), s.bits.end());
  return b;
}

Bytes PackBmpRows(int width, int height, int bitCount, const std::vector<uint32_t>& values) {
  const int rows = height < 0 ? -height : height;
  // Each stored row is padded to a multiple of 4 bytes: 3 pixels at 24 bits give (72 + 31) / 32 *
  // 4 = 12 bytes.
  const size_t rowBytes = (size_t(width) * bitCount + 31) / 32 * 4;
  Bytes out(rowBytes * rows, 0);
  for (int y = 0; y < rows; ++y) {
    // Input row y counts from the top. A positive height stores it at rows - 1 - y (bottom-up), a
    // negative height at y.
    const int stored = height < 0 ? y : rows - 1 - y;
    uint8_t* r = out.data() + rowBytes * stored;
    for (int x = 0; x < width; ++x) {
      uint32_t v = values[size_t(y) * width + x];
      // Below 8 bits the leftmost pixel takes the highest bits: at 4 bits pixel 0 shifts by 4 and
      // pixel 1 by 0. Values are ORed into the zeroed row.
      if (bitCount < 8) {
        const int perByte = 8 / bitCount;
        r[x / perByte] |= uint8_t(v << ((perByte - 1 - x % perByte) * bitCount));
      } else {
        // Wider pixels go little-endian, bitCount / 8 bytes each.
        for (int k = 0; k < bitCount / 8; ++k) r[x * (bitCount / 8) + k] = uint8_t(v >> (8 * k));
      }
    }
  }
  return out;
}

namespace {
// Appends each block libpng emits to the Bytes buffer registered as the io pointer in MakePng.
void PngWrite(png_structp png, png_bytep data, size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}
}  // namespace

Bytes PngWithLongTextChunk() {
  Bytes head = MakePng(1, 1, 2, 8, {1, 2, 3});
  // Keeps the 8-byte signature and the 25-byte IHDR chunk (length, type, 13 data bytes, CRC), 33
  // bytes in all.
  head.resize(33);  // signature and IHDR
  // A 4-byte length, the type tEXt, then the keyword Comment with its terminating zero. No CRC
  // follows.
  const Bytes chunk = {0x6B, 0x49, 0xD2, 0x00, 't', 'E', 'X', 't', 'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  head.insert(head.end(), chunk.begin(), chunk.end());
  while (head.size() < 179) head.push_back('x');
  return head;
}

Bytes MakePng(int width, int height, int colourType, int bitDepth,
              const std::vector<uint16_t>& samples, const std::vector<uint32_t>& palette,
              const Bytes& trns) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by longjmp back here, so the structures are freed and an empty buffer is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    std::vector<png_color> p;
    for (uint32_t c : palette) p.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    png_set_PLTE(png, info, p.data(), int(p.size()));
  }
  // Palette images take trns as one alpha per entry. Other types take a single colour key: gray
  // and red from trns[0], green and blue from trns[1] and trns[2] or 0.
  if (!trns.empty()) {
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, trns.data(), int(trns.size()), nullptr);
    } else {
      png_color_16 c = {};
      c.gray = trns[0];
      c.red = trns[0];
      c.green = trns.size() > 1 ? trns[1] : 0;
      c.blue = trns.size() > 2 ? trns[2] : 0;
      png_set_tRNS(png, info, nullptr, 0, &c);
    }
  }
  png_write_info(png, info);
  const int channels = colourType == PNG_COLOR_TYPE_RGB         ? 3
                       : colourType == PNG_COLOR_TYPE_RGB_ALPHA ? 4
                       : colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                 : 1;
  // Row length in bytes, rounded up: width 3 with one channel at 4 bits gives (12 + 7) / 8 = 2.
  const size_t rowBytes = (size_t(width) * channels * bitDepth + 7) / 8;
  Bytes row(rowBytes);
  for (int y = 0; y < height; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int i = 0; i < width * channels; ++i) {
      uint16_t v = samples[size_t(y) * width * channels + i];
      // 16-bit samples are written big-endian. Below 8 bits the first sample takes the highest
      // bits of its byte.
      if (bitDepth == 16) {
        row[i * 2] = uint8_t(v >> 8);
        row[i * 2 + 1] = uint8_t(v);
      } else if (bitDepth == 8) {
        row[i] = uint8_t(v);
      } else {
        const int perByte = 8 / bitDepth;
        row[i / perByte] |= uint8_t(v << ((perByte - 1 - i % perByte) * bitDepth));
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes MakeJpeg(int width, int height, int components, const Bytes& samples, int quality,
               bool cmyk) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // jpeg_mem_dest allocates the buffer and sets mem and size when compression finishes. The bytes
  // are copied out before free.
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(width);
  c.image_height = JDIMENSION(height);
  c.input_components = components;
  // This must be set before jpeg_set_defaults, which picks its settings from the input colour
  // space.
  c.in_color_space = cmyk ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  // TRUE limits the quantisation tables to baseline values.
  jpeg_set_quality(&c, quality, TRUE);
  if (components == 3) {
    // No chroma subsampling: flat test colours come back close.
    for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  }
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(samples.data() + size_t(c.next_scanline) * width * components);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

Bytes MakeBgra(int width, int height, bool sixteen, const std::vector<uint16_t>& channels) {
  // Header: the tag BGRA, a 32-bit word chosen by sixteen, then width and height, all
  // little-endian. The channel values follow in order.
  Bytes b = {'B', 'G', 'R', 'A'};
  Put32(b, sixteen ? 0x10101010 : 0x08080808);
  Put32(b, uint32_t(width));
  Put32(b, uint32_t(height));
  for (uint16_t v : channels) {
    // 16-bit values go little-endian; otherwise each value is cut to its low byte.
    if (sixteen)
      Put16(b, v);
    else
      b.push_back(uint8_t(v));
  }
  return b;
}

int DecodeBytes(const Bytes& bytes, GraphImage* out, int reverse) {
  return LoadGraphImage(nullptr, bytes.data(), int(bytes.size()), 1, out, reverse);
}

std::vector<uint32_t> ImagePixels(const GraphImage& image) {
  std::vector<uint32_t> out;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) out.push_back(GetGraphImagePixel(&image, x, y));
  return out;
}

// Takes its argument by value and returns the flipped copy, where each byte becomes 255 minus
// itself.
Bytes Inverted(Bytes bytes) {
  for (auto& b : bytes) b = uint8_t(~b);
  return bytes;
}
