#pragma once
// Image decoders and the decoding chain: private parts shared by the
// decoders, the chain and the graphic loaders.
#include <cstdint>
#include <cstdio>
#include <string>

#include "gralt.h"

// libjpeg's and libpng's records, known here only by name: the libraries'
// headers stay in the files that call them.
struct jpeg_common_struct;
struct jpeg_decompress_struct;
struct png_struct_def;

// Largest decoded image we accept, in bytes of pixels (about 8192 x 8192 x 4):
// sizes come from hostile file headers and are checked in 64 bits first.
constexpr int64_t kMaxImageBytes = int64_t(256) << 20;
// Whether `rows` rows of rowBytes each stay within it. Asked by division:
// the product of a far width's rows and a far height passes 64 bits.
inline bool ImageBytesFit(int64_t rowBytes, int64_t rows) {
  return rows > 0 && rowBytes <= kMaxImageBytes / rows;
}

typedef int (*StreamImageDecoder)(StreamSource* source, GraphImage* out);
typedef int (*FileOrMemoryImageDecoder)(void* source, int size, int isMemory, int wantDib,
                                        GraphImage* out, BITMAPINFO** outInfo, void** outBits);

// Built-in list A (stream decoders) and list B (file-or-memory), each ended
// by a null entry.
extern const StreamImageDecoder StreamImageDecoders[5];
extern const FileOrMemoryImageDecoder FileOrMemoryImageDecoders[5];

// libjpeg and libpng plumbing.
[[noreturn]] void JpegErrorExit(jpeg_common_struct* info);
void SetJpegStreamSource(jpeg_decompress_struct* info, StreamSource* source);
void SetJpegMemorySource(jpeg_decompress_struct* info, const void* data, int size);

// A libpng reader whose messages go nowhere: errors jump back to the
// caller's setjmp, warnings are dropped (the chain tries decoders in turn,
// and a failed try is no news).
png_struct_def* CreatePngReader();
// The read functions below refuse, at its header, any chunk longer than
// what is left of the data: libpng would otherwise warn and go on to
// allocate (and clear) whatever length a file claims.
struct PngStreamReadRecord {
  StreamSource* source;
  int32_t length;
};
struct PngMemoryReadRecord {
  const uint8_t* data;
  int32_t size;
  int32_t position;
};
void SetPngStreamRead(png_struct_def* png, PngStreamReadRecord* record, StreamSource* source);
void PngStreamRead(png_struct_def* png, uint8_t* buffer, size_t count);
void SetPngMemoryRead(png_struct_def* png, PngMemoryReadRecord* record, const void* data, int size);
void PngMemoryRead(png_struct_def* png, uint8_t* buffer, size_t count);

// The 24-bit and 32-bit BGRA formats the decoders deliver.
void SetColorInfoBgra32(ColorInfo* out);

// Wraps a file-or-memory source as a stream: a FILE* through the file
// stream functions, or a new MemStream (closed by CloseDecoderStream).
bool OpenDecoderStream(void* source, int size, int isMemory, StreamSource* out);
void CloseDecoderStream(StreamSource* stream, int isMemory);

// A top-down 24-bit RGB DIB: the bytes of one row (padded to 4) and its
// header.
int64_t DibRow24(int width);
void FillDibHeader24(BITMAPINFO* info, int width, int height);

// Bytes the pixel data of a caller's DIB may be read over.
size_t DibDataSize(const BITMAPINFOHEADER& h);

// The alpha companion of an image file: "_a" inserted before the extension
// of the file name itself ("a.b\\pic.bmp" -> "a.b\\pic_a.bmp", "pic" -> "pic_a").
std::string AlphaCompanionName(const char* fileName);
