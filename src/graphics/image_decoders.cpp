// Image decoders: BMP, JPEG (libjpeg), PNG (libpng) and the raw "BGRA"
// format, as stream decoders (list A) and file-or-memory decoders (list B).
// Every header field is hostile: sizes are checked in 64 bits against
// kMaxImageBytes and the whole pixel data must be present.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// libjpeg's headers need <cstdio> first.
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "graphics/image.h"

#include "platform/gdi_dib.h"

namespace {

// Little-endian readers for header fields, independent of the host's byte order.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// True only when every requested byte arrives; a zero-byte request succeeds without reading.
bool ReadExact(StreamSource* s, void* buffer, uint32_t bytes) {
  return bytes == 0 || s->Read(buffer, 1, bytes, s->UserData) == bytes;
}

// Absolute offset of the stream's end; the position is left unchanged.
int32_t StreamEnd(StreamSource* s) {
  // The current position is saved and restored, so callers can measure the end in the middle of
  // parsing.
  int32_t position = s->Tell(s->UserData);
  s->Seek(s->UserData, 0, SEEK_END);
  int32_t end = s->Tell(s->UserData);
  s->Seek(s->UserData, position, SEEK_SET);
  return end;
}

// Bytes between the current position and end, never negative: a position beyond end gives 0.
int32_t StreamRemaining(StreamSource* s, int32_t end) {
  int32_t left = end - s->Tell(s->UserData);
  return left < 0 ? 0 : left;
}

// The pixels buffer passes to out.
void FillImage(GraphImage* out, const ColorInfo& format, int width, int height, int pitch,
               void* pixels) {
  out->format = format;
  out->width = width;
  out->height = height;
  out->pitch = pitch;
  out->pixels = pixels;
}

// Each 24-bit decoder here stores its bytes blue, green, red for this format.
ColorInfo Rgb24() {
  ColorInfo c;
  SetColorInfoRgb24(&c);
  return c;
}
// One-channel images: every colour channel reads the byte. The byte is no
// alpha: a grey picture must not turn translucent where it is dark.
ColorInfo Grey8() {
  ColorInfo c;
  SetColorInfoPalette8(&c);
  c.AlphaWidth = 0;
  c.AlphaShift = 0;
  c.AlphaMask = 0;
  return c;
}
// 32-bit format with alpha in the top byte, as SetColorInfoBgra32 sets it.
ColorInfo Bgra32() {
  ColorInfo c;
  SetColorInfoBgra32(&c);
  return c;
}

// ---------------------------------------------------------------------------
// BMP
// ---------------------------------------------------------------------------

bool BmpHeaderSizeKnown(uint32_t size) {
  // Only the 40-byte info header and its 52, 56, 108 and 124-byte extensions are accepted.
  return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Decodes a BMP file into a top-down 24-bit GraphImage and returns 0, or -1 on any malformed or
// truncated input. 24-bit files keep their own rows, reordered if bottom-up. Every other depth and
// compression is drawn through GDI into a 24-bit section, using the file's palette or masks.
int DecodeBmpStream(StreamSource* s, GraphImage* out) {
  uint8_t fileHeader[14];
  if (!ReadExact(s, fileHeader, 14) || fileHeader[0] != 'B' || fileHeader[1] != 'M') return -1;
  const int32_t end = StreamEnd(s);
  // offBits, the absolute offset of the pixel data, is checked against the stream end below.
  const int64_t offBits = Le32(fileHeader + 10);

  uint8_t head[52] = {};
  // Up to 44 bytes are read, but only the first 40 form the fixed header; fewer than 40 means a
  // truncated file.
  uint32_t got = s->Read(head, 1, 44, s->UserData);
  if (got < 40) return -1;
  BITMAPINFOHEADER h;
  std::memcpy(&h, head, 40);
  if (!BmpHeaderSizeKnown(h.biSize) || plat::DibBitsSize(h) < 0) return -1;
  const int width = h.biWidth, height = std::abs(h.biHeight);
  // The output is always 24-bit, so its pitch is width * 3 padded to four: width 10 gives 32
  // bytes.
  const int64_t pitch = (int64_t(width) * 3 + 3) / 4 * 4;
  if (pitch * height > kMaxImageBytes) return -1;

  // The BITMAPINFO GDI draws from: header plus palette or masks.
  size_t infoSize = 40;
  // Palette depths get 2^bits entries of 4 bytes each: 8 bits gives 40 + 1024 = 1064 bytes.
  // 16-bit, 32-bit and bit-field files get room for three masks.
  if (h.biBitCount <= 8) {
    infoSize = 40 + 4 * (size_t(1) << h.biBitCount);
  } else if (h.biBitCount == 16 || h.biBitCount == 32 || h.biCompression == plat::kDibBitFields) {
    infoSize = 52;
  }
  uint8_t* info = static_cast<uint8_t*>(std::calloc(1, infoSize < 44 ? 44 : infoSize));
  if (!info) return -1;
  std::memcpy(info, head, 40);
  if (h.biBitCount <= 8) {
    // The colour table follows the header whatever its size.
    s->Seek(s->UserData, 14 + int32_t(h.biSize), SEEK_SET);
    // A short palette is accepted and the rest stays zero from calloc; only a read that returns
    // nothing fails.
    if (s->Read(info + 40, 1, uint32_t(infoSize - 40), s->UserData) == 0) {
      std::free(info);
      return -1;
    }
  } else if (infoSize == 52) {
    s->Seek(s->UserData, 14 + 40, SEEK_SET);
    // Missing mask bytes are fatal only when the header says bit fields.
    if (!ReadExact(s, info + 40, 12) && h.biCompression == plat::kDibBitFields) {
      std::free(info);
      return -1;
    }
  }

  const bool rle = h.biCompression == plat::kDibRle8 || h.biCompression == plat::kDibRle4;
  const int64_t total = plat::DibBitsSize(h);
  // Bytes from the pixel offset to the end of the stream.
  const int64_t available = int64_t(end) - offBits;
  // Run-length data has no size of its own: it runs to the end of the file
  // (it may be longer than the rows it codes).
  const int64_t want = rle ? (available < kMaxImageBytes ? available : kMaxImageBytes) : total;
  // Uncompressed data must be complete. A pixel offset inside the file header, or at or past the
  // end, is refused.
  if (offBits < 14 || available <= 0 || want <= 0 || (!rle && available < total)) {
    std::free(info);
    return -1;
  }
  uint8_t* bits = static_cast<uint8_t*>(std::malloc(size_t(want)));
  if (!bits) {
    std::free(info);
    return -1;
  }
  s->Seek(s->UserData, int32_t(offBits), SEEK_SET);
  if (!ReadExact(s, bits, uint32_t(want))) {
    std::free(bits);
    std::free(info);
    return -1;
  }

  uint8_t* pixels = nullptr;
  if (h.biBitCount == 24) {
    // 24-bit rows are already our pixels; only bottom-up files need reordering.
    pixels = bits;
    if (h.biHeight > 0) {
      pixels = static_cast<uint8_t*>(std::malloc(size_t(want)));
      if (!pixels) {
        std::free(bits);
        std::free(info);
        return -1;
      }
      // Bottom-up rows are copied in reverse into a new buffer, so the image's row 0 is the file's
      // last row.
      for (int y = 0; y < height; ++y)
        std::memcpy(pixels + size_t(y) * pitch, bits + size_t(height - 1 - y) * pitch, size_t(pitch));
      std::free(bits);
    }
  } else {
    BITMAPINFO sectionInfo = {};
    sectionInfo.bmiHeader.biSize = 40;
    sectionInfo.bmiHeader.biWidth = width;
    sectionInfo.bmiHeader.biHeight = -height;
    sectionInfo.bmiHeader.biPlanes = 1;
    sectionInfo.bmiHeader.biBitCount = 24;
    void* sectionBits = nullptr;
    // The section is a top-down 24-bit DIB, the same layout as the output pixels.
    HBITMAP section = plat::CreateDibSection(&sectionInfo, &sectionBits);
    if (!section) {
      WriteLog("ＤＩＢの作成に失敗しました3\n");
      std::free(bits);
      std::free(info);
      return -1;
    }
    // The raw data is drawn into the section with the file's header and palette or masks. Both
    // buffers are released right after, on success or failure.
    int drawn = plat::SetDibBitsToSection(section, reinterpret_cast<BITMAPINFO*>(info), bits,
                                          size_t(want));
    std::free(bits);
    std::free(info);
    info = nullptr;
    if (drawn == 0) {  // damaged pixel data
      plat::DeleteDibSection(section);
      return -1;
    }
    // pitch is the section's padded row size, so pitch * height bytes cover all of its rows.
    pixels = static_cast<uint8_t*>(std::malloc(size_t(pitch * height)));
    if (!pixels) {
      WriteLog("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
      plat::DeleteDibSection(section);
      return -1;
    }
    std::memcpy(pixels, section->bits, size_t(pitch * height));
    plat::DeleteDibSection(section);
  }
  // Only the 24-bit branch still holds info here; the other branch set it to null.
  std::free(info);
  FillImage(out, Rgb24(), width, height, int(pitch), pixels);
  return 0;
}

// ---------------------------------------------------------------------------
// JPEG
// ---------------------------------------------------------------------------

struct JpegErrorRecord {
  // Must stay the first member. cinfo.err points at it, and JpegErrorExit turns that pointer back
  // into the whole record.
  jpeg_error_mgr manager;
  jmp_buf jump;  // right behind the manager: JpegErrorExit finds it there
};

// Bytes read from the source per refill.
constexpr int kJpegBufferSize = 4096;

// A libjpeg source manager over a StreamSource. pub comes first, so libjpeg's src pointer can be
// cast back to the record.
struct JpegStreamSourceRecord {
  jpeg_source_mgr pub;
  JOCTET* buffer;
  // Set at init and cleared after the first refill, so only an input that ends before its first
  // byte counts as empty.
  boolean startOfFile;
  StreamSource* stream;
  int32_t end;  // absolute end of the stream, measured at set-up
};

// The same manager over a memory block; position is the offset of the next byte to copy.
struct JpegMemorySourceRecord {
  jpeg_source_mgr pub;
  JOCTET* buffer;
  boolean startOfFile;
  const uint8_t* data;
  int32_t size;
  int32_t position;
};

// No more data: an empty input is an error, a cut one gets an end-of-image
// code so that what was decoded is kept.
size_t JpegFillEnd(j_decompress_ptr info, JOCTET* buffer, boolean startOfFile) {
  // ERREXIT leaves through error_exit, so the lines after it run only for a cut stream.
  if (startOfFile) ERREXIT(info, JERR_INPUT_EMPTY);
  WARNMS(info, JWRN_JPEG_EOF);
  buffer[0] = 0xFF;
  buffer[1] = JPEG_EOI;
  return 2;
}

void JpegStreamInit(j_decompress_ptr info) {
  reinterpret_cast<JpegStreamSourceRecord*>(info->src)->startOfFile = TRUE;
}

// Refills up to 4096 bytes but never past the end measured at set-up. An exhausted source gets the
// two-byte end marker, so this never suspends and always returns TRUE.
boolean JpegStreamFill(j_decompress_ptr info) {
  auto* src = reinterpret_cast<JpegStreamSourceRecord*>(info->src);
  int32_t n = StreamRemaining(src->stream, src->end);
  if (n > kJpegBufferSize) n = kJpegBufferSize;
  size_t got = n > 0 ? src->stream->Read(src->buffer, 1, uint32_t(n), src->stream->UserData) : 0;
  if (got == 0) got = JpegFillEnd(info, src->buffer, src->startOfFile);
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  src->startOfFile = FALSE;
  return TRUE;
}

// Every refill yields at least two bytes, so a skip past the data ends after consuming repeated
// end markers. Counts of zero or less do nothing.
void JpegSkip(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* src = info->src;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    (*src->fill_input_buffer)(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

// Nothing to release: both records live in libjpeg's permanent pool.
void JpegTerm(j_decompress_ptr) {}

void JpegMemoryInit(j_decompress_ptr info) {
  reinterpret_cast<JpegMemorySourceRecord*>(info->src)->startOfFile = TRUE;
}

// Copies the next chunk of up to 4096 bytes from the block; past its end it supplies the end
// marker, as the stream source does.
boolean JpegMemoryFill(j_decompress_ptr info) {
  auto* src = reinterpret_cast<JpegMemorySourceRecord*>(info->src);
  int32_t n = src->size - src->position;
  if (n > kJpegBufferSize) n = kJpegBufferSize;
  size_t got = 0;
  if (n > 0) {
    std::memcpy(src->buffer, src->data + src->position, size_t(n));
    src->position += n;
    got = size_t(n);
  } else {
    got = JpegFillEnd(info, src->buffer, src->startOfFile);
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = got;
  src->startOfFile = FALSE;
  return TRUE;
}

struct JpegInput {
  StreamSource* stream;  // or, when null, the memory block
  const void* data;
  int size;
};

// Decodes through setjmp: nothing with a destructor lives in this frame.
int DecodeJpeg(const JpegInput& input, GraphImage* out) {
  jpeg_decompress_struct cinfo;
  JpegErrorRecord error;
  std::memset(&cinfo, 0, sizeof cinfo);
  // volatile, so the cleanup after longjmp sees the buffer allocated later rather than a stale
  // register copy.
  uint8_t* volatile pixels = nullptr;
  cinfo.err = jpeg_std_error(&error.manager);
  // Errors jump back to the setjmp below instead of taking libjpeg's default exit.
  error.manager.error_exit = JpegErrorExit;
  // libjpeg would print its errors and warnings on stderr; a file that is
  // no JPEG is only the chain trying the next decoder.
  error.manager.output_message = [](j_common_ptr) {};
  // Any libjpeg error after this point lands here. The decompressor and any pixels are released
  // and -1 lets the chain try its next decoder.
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    return -1;
  }
  jpeg_create_decompress(&cinfo);
  if (input.stream)
    SetJpegStreamSource(&cinfo, input.stream);
  else
    SetJpegMemorySource(&cinfo, input.data, input.size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
      cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
    // Four-channel JPEGs are no form we deliver.
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  jpeg_calc_output_dimensions(&cinfo);
  // Width times components is checked in 64 bits against kMaxImageBytes over all rows before any
  // allocation. Only grey or three-component output passes.
  const int64_t rowBytes = int64_t(cinfo.output_width) * cinfo.output_components;
  if ((cinfo.output_components != 1 && cinfo.output_components != 3) ||
      rowBytes * cinfo.output_height > kMaxImageBytes || rowBytes == 0) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  jpeg_start_decompress(&cinfo);
  const int components = cinfo.output_components;
  // A one-scanline buffer from libjpeg's image pool, released by jpeg_destroy_decompress.
  JSAMPARRAY row = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                              JDIMENSION(rowBytes), 1);
  pixels = static_cast<uint8_t*>(std::malloc(size_t(rowBytes) * cinfo.output_height));
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    return -1;
  }
  // Each scanline goes to its own row of the output; rows are rowBytes wide with no padding.
  while (cinfo.output_scanline < cinfo.output_height) {
    uint8_t* d = pixels + size_t(rowBytes) * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, row, 1);
    const uint8_t* s = row[0];
    if (components == 1) {
      std::memcpy(d, s, size_t(rowBytes));
    } else {
      // libjpeg delivers red, green, blue; the bytes are stored blue, green, red for the 24-bit
      // format.
      for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
        d[x * 3] = s[x * 3 + 2];
        d[x * 3 + 1] = s[x * 3 + 1];
        d[x * 3 + 2] = s[x * 3];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  FillImage(out, components == 1 ? Grey8() : Rgb24(), int(cinfo.output_width),
            int(cinfo.output_height), int(rowBytes), pixels);
  jpeg_destroy_decompress(&cinfo);
  return 0;
}

// ---------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------

struct PngInput {
  StreamSource* stream;  // or, when null, the memory block
  const void* data;
  int size;
  bool stripAlpha;
};

// Decodes a PNG into 8-bit grey, 24-bit, or 32-bit BGRA pixels and returns 0 or -1. With
// stripAlpha, alpha is dropped at decode time. Errors from libpng, from the read callbacks and
// from the out-of-memory check all longjmp to the cleanup block.
int DecodePng(const PngInput& input, GraphImage* out) {
  png_structp png = CreatePngReader();
  if (!png) return -1;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return -1;
  }
  // Both records are declared so either can be handed to libpng; only the one for the input's kind
  // is used.
  PngStreamReadRecord streamRecord;
  PngMemoryReadRecord memoryRecord;
  // volatile, so the cleanup after longjmp frees buffers allocated after setjmp.
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    return -1;
  }
  if (input.stream)
    SetPngStreamRead(png, &streamRecord, input.stream);
  else
    SetPngMemoryRead(png, &memoryRecord, input.data, input.size);
  // No signature bytes are taken as already read, so png_read_info reads and checks the signature
  // itself.
  png_set_sig_bytes(png, 0);
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
  const bool hasTrns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;

  // These transformations bring every colour type toward 8-bit samples in blue, green, red order.
  // 16-bit samples are cut to 8, low depths are spread to one byte each, and palettes and
  // transparency chunks are expanded.
  png_set_strip_16(png);
  if (input.stripAlpha) png_set_strip_alpha(png);
  png_set_packing(png);
  png_set_packswap(png);
  if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
  if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth <= 8) png_set_expand(png);
  if (hasTrns) png_set_expand(png);
  // Grey with alpha is no form we deliver: it becomes 32-bit BGRA.
  if (!input.stripAlpha &&
      (colourType == PNG_COLOR_TYPE_GRAY_ALPHA || (colourType == PNG_COLOR_TYPE_GRAY && hasTrns)))
    png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  const int channels = png_get_channels(png, info);
  // After the transformations, only 8-bit output with one, three or four channels passes.
  // Oversized images and rows shorter than width times channels are refused too.
  if (png_get_bit_depth(png, info) != 8 || (channels != 1 && channels != 3 && channels != 4) ||
      rowBytes == 0 || int64_t(rowBytes) * height > kMaxImageBytes ||
      rowBytes < size_t(width) * channels) {
    png_destroy_read_struct(&png, &info, nullptr);
    return -1;
  }
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
  pixels = static_cast<uint8_t*>(std::malloc(rowBytes * height));
  // png_error jumps to the cleanup, which frees whichever buffer was allocated.
  if (!rows || !pixels) png_error(png, "Out of memory");
  // Rows point into one contiguous buffer, rowBytes apart, and rowBytes becomes the image's pitch.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + rowBytes * y;
  png_read_image(png, rows);
  // The row table is freed and nulled before png_read_end, so the cleanup cannot free it a second
  // time if that call fails.
  std::free(rows);
  rows = nullptr;
  png_read_end(png, nullptr);
  FillImage(out, channels == 1 ? Grey8() : channels == 4 ? Bgra32() : Rgb24(), int(width),
            int(height), int(rowBytes), pixels);
  png_destroy_read_struct(&png, &info, nullptr);
  return 0;
}

// ---------------------------------------------------------------------------
// "BGRA"
// ---------------------------------------------------------------------------

int DecodeBgraStream(StreamSource* s, GraphImage* out) {
  uint8_t header[16];
  // The header holds four magic bytes, a channel word, then width and height as little-endian
  // 32-bit values.
  if (!ReadExact(s, header, 16) || std::memcmp(header, "BGRA", 4) != 0) return -1;
  const uint32_t channelWord = Le32(header + 4);
  // One channel word means one byte per sample and the other means two bytes per sample; any other
  // value is refused.
  if (channelWord != 0x08080808 && channelWord != 0x10101010) return -1;
  const int32_t width = int32_t(Le32(header + 8)), height = int32_t(Le32(header + 12));
  // Checking width * height against a quarter of the limit keeps width * height * 4 within
  // kMaxImageBytes.
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxImageBytes / 4) return -1;
  const int64_t bytes = int64_t(width) * height * 4;
  // All pixels must be there before the header's size earns an allocation.
  const int64_t stored = channelWord == 0x08080808 ? bytes : bytes * 2;
  if (StreamRemaining(s, StreamEnd(s)) < stored) return -1;
  uint8_t* pixels = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
  if (!pixels) return -1;
  if (channelWord == 0x08080808) {
    if (!ReadExact(s, pixels, uint32_t(bytes))) {
      std::free(pixels);
      return -1;
    }
  } else {
    uint8_t* row = static_cast<uint8_t*>(std::malloc(size_t(width) * 8));
    if (!row) {
      std::free(pixels);
      return -1;
    }
    for (int y = 0; y < height; ++y) {
      if (!ReadExact(s, row, uint32_t(width) * 8)) {
        std::free(row);
        std::free(pixels);
        return -1;
      }
      uint8_t* d = pixels + size_t(y) * width * 4;
      // Each 16-bit little-endian sample keeps its high byte: 0xABCD becomes 0xAB.
      for (int i = 0; i < width * 4; ++i) d[i] = uint8_t(Le16(row + i * 2) >> 8);
    }
    std::free(row);
  }
  // Output rows are width * 4 bytes with no padding.
  FillImage(out, Bgra32(), width, height, width * 4, pixels);
  return 0;
}

// ---------------------------------------------------------------------------
// File-or-memory decoders
// ---------------------------------------------------------------------------

// Hands a decoded image to the caller in the form asked for.
int DeliverDecoded(GraphImage* image, int wantDib, GraphImage* out, BITMAPINFO** outInfo,
                   void** outBits) {
  if (!wantDib) {
    *out = *image;
    return 0;
  }
  // A DIB was asked for, so the image becomes a 24-bit header and bits.
  BITMAPINFO* info = static_cast<BITMAPINFO*>(std::malloc(sizeof(BITMAPINFO)));
  if (!info) {
    WriteLog("BITMAPINFO を格納するメモリの確保に失敗しました\n");
    FreeGraphImage(image);
    return -1;
  }
  void* bits = nullptr;
  int r = ConvertGraphImageToDib(image, info, &bits, 0);
  if (r == -1) {
    FreeGraphImage(image);
    std::free(info);
    return -1;
  }
  // r 0 means the bits are the image's pixels, now the caller's; r 1 means a new buffer, so the
  // image is freed. The failure paths above free the image too.
  if (r == 1) FreeGraphImage(image);
  *outInfo = info;
  *outBits = bits;
  return 0;
}

// The adapter type lets the BMP and BGRA stream decoders share LoadThroughStream; both ignore
// wantDib.
typedef int (*StreamDecodeStep)(StreamSource* s, GraphImage* out, int wantDib);

// Wraps the handle or block in a stream, decodes, closes a memory stream, and only then converts
// to the requested form.
int LoadThroughStream(StreamDecodeStep step, void* source, int size, int isMemory, int wantDib,
                      GraphImage* out, BITMAPINFO** outInfo, void** outBits) {
  StreamSource s;
  if (!OpenDecoderStream(source, size, isMemory, &s)) return -1;
  GraphImage image = {};
  int r = step(&s, &image, wantDib);
  CloseDecoderStream(&s, isMemory);
  if (r != 0) return -1;
  return DeliverDecoded(&image, wantDib, out, outInfo, outBits);
}

int BmpStep(StreamSource* s, GraphImage* out, int) { return DecodeBmpStream(s, out); }
int BgraStep(StreamSource* s, GraphImage* out, int) { return DecodeBgraStream(s, out); }

}  // namespace

// ---------------------------------------------------------------------------
// Public entries
// ---------------------------------------------------------------------------

void SetColorInfoBgra32(ColorInfo* out) {
  // The 24-bit format with a fourth byte that carries alpha in the top bits.
  SetColorInfoRgb24(out);
  out->BitsPerPixel = 32;
  out->BytesPerPixel = 4;
  out->AlphaWidth = 8;
  out->AlphaShift = 24;
  out->AlphaMask = 0xFF000000u;
}

// Fills out with the file or memory stream functions. For memory, a new memory stream is opened
// over the block and must later be closed with CloseDecoderStream. Returns false for a null file
// or a memory stream that cannot be opened.
bool OpenDecoderStream(void* source, int size, int isMemory, StreamSource* out) {
  const StreamAccess* access = isMemory ? GetMemStreamAccess() : GetFileStreamAccess();
  void* user = source;
  if (isMemory) {
    user = OpenMemStream(source, size);
    if (!user) return false;
  } else if (!source) {
    return false;
  }
  out->Tell = access->Tell;
  out->Seek = access->Seek;
  out->Read = access->Read;
  out->Eof = access->Eof;
  out->Close = access->Close;
  out->UserData = user;
  return true;
}

// Only memory streams are closed here; a file handle belongs to whoever opened it.
void CloseDecoderStream(StreamSource* stream, int isMemory) {
  if (isMemory) stream->Close(stream->UserData);
}

// Each stream decoder decodes into a local image and copies it to out only on success, so out is
// untouched on failure.
int DecodeBmpImage(StreamSource* source, GraphImage* out) {
  GraphImage image;
  if (DecodeBmpStream(source, &image) != 0) return -1;
  *out = image;
  return 0;
}

int DecodeJpegImage(StreamSource* source, GraphImage* out) {
  GraphImage image;
  if (DecodeJpeg(JpegInput{source, nullptr, 0}, &image) != 0) return -1;
  *out = image;
  return 0;
}

int DecodePngImage(StreamSource* source, GraphImage* out) {
  GraphImage image;
  if (DecodePng(PngInput{source, nullptr, 0, false}, &image) != 0) return -1;
  *out = image;
  return 0;
}

int DecodeBgraImage(StreamSource* source, GraphImage* out) {
  GraphImage image;
  if (DecodeBgraStream(source, &image) != 0) return -1;
  *out = image;
  return 0;
}

// Each file-or-memory loader decodes, then hands over the result in the form wantDib asks for
// through DeliverDecoded.
int LoadBmpImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                 BITMAPINFO** outInfo, void** outBits) {
  return LoadThroughStream(BmpStep, source, size, isMemory, wantDib, out, outInfo, outBits);
}

int LoadBgraImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                  BITMAPINFO** outInfo, void** outBits) {
  return LoadThroughStream(BgraStep, source, size, isMemory, wantDib, out, outInfo, outBits);
}

// Memory blocks go straight to the memory source manager. Files are wrapped as a stream, which is
// left open because only memory streams are closed.
int LoadJpegImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                  BITMAPINFO** outInfo, void** outBits) {
  GraphImage image = {};
  int r;
  if (isMemory) {
    r = DecodeJpeg(JpegInput{nullptr, source, size}, &image);
  } else {
    StreamSource s;
    if (!OpenDecoderStream(source, size, 0, &s)) return -1;
    r = DecodeJpeg(JpegInput{&s, nullptr, 0}, &image);
  }
  if (r != 0) return -1;
  return DeliverDecoded(&image, wantDib, out, outInfo, outBits);
}

int LoadPngImage(void* source, int size, int isMemory, int wantDib, GraphImage* out,
                 BITMAPINFO** outInfo, void** outBits) {
  GraphImage image = {};
  int r;
  if (isMemory) {
    // A DIB request strips alpha at decode time, since the DIB delivered is 24-bit.
    r = DecodePng(PngInput{nullptr, source, size, wantDib != 0}, &image);
  } else {
    StreamSource s;
    if (!OpenDecoderStream(source, size, 0, &s)) return -1;
    r = DecodePng(PngInput{&s, nullptr, 0, wantDib != 0}, &image);
  }
  if (r != 0) return -1;
  return DeliverDecoded(&image, wantDib, out, outInfo, outBits);
}

// Both tables are tried in order up to their null entry, and the callers stop at the first
// success, so earlier decoders take precedence.
const StreamImageDecoder StreamImageDecoders[5] = {DecodeBmpImage, DecodeJpegImage,
                                                   DecodePngImage, DecodeBgraImage, nullptr};
const FileOrMemoryImageDecoder FileOrMemoryImageDecoders[5] = {LoadBmpImage, LoadJpegImage,
                                                               LoadPngImage, LoadBgraImage, nullptr};

// libjpeg's error_exit: jumps to the setjmp in DecodeJpeg through the record that holds the error
// manager.
[[noreturn]] void JpegErrorExit(j_common_ptr info) {
  longjmp(reinterpret_cast<JpegErrorRecord*>(info->err)->jump, 1);
}

// The record and its buffer come once from the permanent pool and are reused if a source is
// already set. bytes_in_buffer 0 makes libjpeg refill on its first read.
void SetJpegStreamSource(j_decompress_ptr info, StreamSource* source) {
  if (!info->src) {
    auto* record = static_cast<JpegStreamSourceRecord*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegStreamSourceRecord)));
    record->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kJpegBufferSize));
    info->src = &record->pub;
  }
  auto* src = reinterpret_cast<JpegStreamSourceRecord*>(info->src);
  src->pub.init_source = JpegStreamInit;
  src->pub.fill_input_buffer = JpegStreamFill;
  src->pub.skip_input_data = JpegSkip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = JpegTerm;
  src->stream = source;
  // The end is measured once here, and every refill is bounded by it.
  src->end = StreamEnd(source);
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
}

// A negative size counts as an empty block.
void SetJpegMemorySource(j_decompress_ptr info, const void* data, int size) {
  if (!info->src) {
    auto* record = static_cast<JpegMemorySourceRecord*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegMemorySourceRecord)));
    record->buffer = static_cast<JOCTET*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kJpegBufferSize));
    info->src = &record->pub;
  }
  auto* src = reinterpret_cast<JpegMemorySourceRecord*>(info->src);
  src->pub.init_source = JpegMemoryInit;
  src->pub.fill_input_buffer = JpegMemoryFill;
  src->pub.skip_input_data = JpegSkip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = JpegTerm;
  src->data = static_cast<const uint8_t*>(data);
  src->size = size < 0 ? 0 : size;
  src->position = 0;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
}

namespace {

// libpng's error handler jumps back to DecodePng's setjmp and drops the message; warnings are
// dropped too.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngIgnore(png_structp, png_const_charp) {}

// Called after each read with the bytes still left behind it.
void RefuseLongChunk(png_structp png, png_const_bytep buffer, size_t count, int64_t left) {
  // Only an 8-byte read at a chunk header carries a chunk's length and type.
  if ((png_get_io_state(png) & PNG_IO_MASK_LOC) != PNG_IO_CHUNK_HDR || count != 8) return;
  const int64_t length = int64_t(png_get_uint_32(buffer));
  // A chunk whose length plus its 4-byte CRC exceeds the bytes left is refused before libpng reads
  // it: length 1000 with 200 bytes left fails at once.
  if (length + 4 > left) png_error(png, "chunk longer than the data");  // + its CRC
}

}  // namespace

// Creates a libpng reader whose errors longjmp and whose warnings are silent.
png_structp CreatePngReader() {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngIgnore);
#ifdef GRALT_FUZZ_SKIP_CHECKSUMS
  // Fuzz builds only: a mutated image is not thrown away at its checksums,
  // so that the fuzzer reaches the decoding behind them.
  if (png) {
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  }
#endif
  return png;
}

void SetPngStreamRead(png_structp png, PngStreamReadRecord* record, StreamSource* source) {
  record->source = source;
  record->length = StreamEnd(source);  // absolute end of the stream
  png_set_read_fn(png, record, PngStreamRead);
}

void PngStreamRead(png_structp png, png_bytep buffer, size_t count) {
  auto* record = static_cast<PngStreamReadRecord*>(png_get_io_ptr(png));
  StreamSource* s = record->source;
  // A read past the end is refused before reading, so a short stream fails as an error rather than
  // filling a partial buffer.
  if (size_t(StreamRemaining(s, record->length)) < count) png_error(png, "Read Error");
  if (s->Read(buffer, 1, uint32_t(count), s->UserData) != count) png_error(png, "Read Error");
  RefuseLongChunk(png, buffer, count, StreamRemaining(s, record->length));
}

void SetPngMemoryRead(png_structp png, PngMemoryReadRecord* record, const void* data, int size) {
  record->data = static_cast<const uint8_t*>(data);
  record->size = size < 0 ? 0 : size;
  record->position = 0;
  png_set_read_fn(png, record, PngMemoryRead);
}

void PngMemoryRead(png_structp png, png_bytep buffer, size_t count) {
  auto* record = static_cast<PngMemoryReadRecord*>(png_get_io_ptr(png));
  // For memory, a count beyond what is left is an error.
  if (size_t(record->size - record->position) < count) png_error(png, "Read Error");
  std::memcpy(buffer, record->data + record->position, count);
  record->position += int32_t(count);
  RefuseLongChunk(png, buffer, count, record->size - record->position);
}

// Clamps each edge of rect into bounds and always returns 0. A rectangle fully outside collapses
// to zero width or height: left 700 and right 800 against bounds 0 to 640 both become 640.
int ClipRect(RECT* rect, const RECT* bounds) {
  // The high limit is applied before the low one, so with inverted bounds the low bound wins.
  auto clamp = [](int& v, int high, int low) {
    if (v > high) v = high;
    if (v < low) v = low;
  };
  clamp(rect->bottom, bounds->bottom, bounds->top);
  clamp(rect->top, bounds->bottom, bounds->top);
  clamp(rect->right, bounds->right, bounds->left);
  clamp(rect->left, bounds->right, bounds->left);
  return 0;
}
