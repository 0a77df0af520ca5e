// The image decoding chain: built-in stream decoders, the program's own
// loaders, then the file-or-memory decoders; mirroring, the alpha companion
// image, and the conversions between GraphImage and DIB.
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/graphics.h"
#include "graphics/image.h"
#include "platform/file.h"
#include "platform/gdi_dib.h"

namespace {

// Fixed capacity of each user loader list; registering an eleventh distinct function fails with
// -1.
constexpr int kUserLoaderSlots = 10;

// A fixed array of function slots plus the number of slots in use. A removed function's slot is
// nulled in place, so used slots need not be contiguous, and count only limits how many non-null
// slots are visited.
template <typename Fn>
struct UserLoaderList {
  Fn slot[kUserLoaderSlots];
  int count;
};

// The program's own loaders, tried in this order. Nothing resets them: the
// program adds and removes its loaders itself.
struct UserLoadersData {
  UserLoaderList<UserImageLoader> Image;
  UserLoaderList<UserDibLoader> Dib;
  UserLoaderList<UserFileDibLoader> FileDib;
};
// One namespace-scope instance, zero-initialised, so every slot starts null and every count at
// zero.
UserLoadersData UserLoaders;

// Returns -1 if the function already sits in any slot or no slot is null; otherwise it is stored
// in the first null slot and 0 is returned. For example, after the loader in slot 2 of three is
// removed, the next one added fills slot 2.
template <typename Fn>
int AddToList(UserLoaderList<Fn>& list, Fn fn) {
  for (Fn f : list.slot)
    if (f == fn) return -1;
  for (Fn& f : list.slot) {
    if (!f) {
      f = fn;
      ++list.count;
      return 0;
    }
  }
  return -1;
}

// Nulls the first slot that holds the function and returns 0; returns -1, with the count
// unchanged, when no slot holds it.
template <typename Fn>
int RemoveFromList(UserLoaderList<Fn>& list, Fn fn) {
  for (Fn& f : list.slot) {
    if (f == fn) {
      f = nullptr;
      --list.count;
      return 0;
    }
  }
  return -1;
}

// Calls `tryOne` for each registered function, as many as the count says;
// true at the first that accepts.
template <typename Fn, typename Try>
bool TryList(const UserLoaderList<Fn>& list, Try tryOne) {
  int tried = 0;
  // Only non-null slots are counted, so the loop stops once count of them has been tried and does
  // not scan an empty tail.
  for (int i = 0; i < kUserLoaderSlots && tried < list.count; ++i) {
    if (!list.slot[i]) continue;
    ++tried;
    if (tryOne(list.slot[i])) return true;
  }
  return false;
}

// Opens the named file for binary reading; the caller closes the returned handle.
FILE* OpenImageFile(const char* fileName) {
  return plat::OpenFile(fileName, "rb");
}

// Mirrors an image left to right in place of its pixels.
bool MirrorImage(GraphImage* image) {
  const size_t bytes = size_t(image->pitch) * size_t(image->height);
  // A buffer of the same size receives the mirrored copy. A zero-byte image still gets one byte,
  // so a null return can only mean failure.
  void* mirrored = std::malloc(bytes ? bytes : 1);
  if (!mirrored) {
    // On either failure the image itself is freed, so callers must not free it again.
    FreeGraphImage(image);
    return false;
  }
  RECT all = {0, 0, image->width, image->height};
  // Both sides use the same format, mirror flag 1, no alpha image and no key. The converter
  // therefore takes its straight-copy path and writes each row from its last pixel backwards.
  if (ConvertImageToSurface(mirrored, image->pitch, &image->format, image->pixels, image->pitch,
                            &image->format, nullptr, 0, nullptr, 0, 0, &all, 1, 0, 0, 0, 0) == -1) {
    std::free(mirrored);
    FreeGraphImage(image);
    return false;
  }
  // The new buffer replaces the old pixels only after success; width, height, pitch and format
  // stay as they were.
  std::free(image->pixels);
  image->pixels = mirrored;
  return true;
}

}  // namespace

// Bytes the pixel data of a caller's DIB may be read over.
size_t DibDataSize(const BITMAPINFOHEADER& h) {
  int64_t size = plat::DibBitsSize(h);
  // Uncompressed data is measured from the header's dimensions. For RLE8 and RLE4 a positive
  // biSizeImage is used instead, because run-length data has no size fixed by width and height. A
  // negative size becomes 0.
  if ((h.biCompression == plat::kDibRle8 || h.biCompression == plat::kDibRle4) && h.biSizeImage > 0)
    size = h.biSizeImage;
  return size < 0 ? 0 : size_t(size);
}

// Bytes in one 24-bit DIB row, padded to a multiple of four: width 5 gives 15 bytes, rounded to
// 16. The sum is done in 64 bits so large widths cannot overflow it.
int64_t DibRow24(int width) { return (int64_t(width) * 3 + 3) / 4 * 4; }

// The negative height marks the rows as top-down, first row first, which is the row order of
// GraphImage pixels.
void FillDibHeader24(BITMAPINFO* info, int width, int height) {
  std::memset(info, 0, sizeof(BITMAPINFO));
  info->bmiHeader.biSize = 40;
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = -height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = 24;
  info->bmiHeader.biCompression = plat::kDibRgb;
}

// Each add and remove returns 0 on success and -1 on a duplicate, a full list or an unknown
// function.
int AddUserImageLoader(UserImageLoader loader) { return AddToList(UserLoaders.Image, loader); }
int RemoveUserImageLoader(UserImageLoader loader) { return RemoveFromList(UserLoaders.Image, loader); }
int AddUserDibLoader(UserDibLoader loader) { return AddToList(UserLoaders.Dib, loader); }
int RemoveUserDibLoader(UserDibLoader loader) { return RemoveFromList(UserLoaders.Dib, loader); }
int AddUserFileDibLoader(UserFileDibLoader loader) { return AddToList(UserLoaders.FileDib, loader); }
int RemoveUserFileDibLoader(UserFileDibLoader loader) {
  return RemoveFromList(UserLoaders.FileDib, loader);
}

// The source is rewound before each decoder so every decoder sees the data from its first byte.
// Returns 0 at the first decoder that accepts and -1 once the null-terminated table is exhausted.
int DecodeGraphImage(StreamSource* source, GraphImage* out) {
  for (int i = 0; StreamImageDecoders[i]; ++i) {
    source->Seek(source->UserData, 0, SEEK_SET);
    if (StreamImageDecoders[i](source, out) == 0) return 0;
  }
  return -1;
}

// Loads from a named file or a memory block and delivers a GraphImage, or a 24-bit DIB header and
// bits when wantDib is nonzero. Returns 0 on success and -1 on failure. The built-in stream
// decoders go first. If they fail, the program's image loaders, DIB loaders, file-only DIB loaders
// and finally the file-or-memory decoders are tried in that order. reverse 1 mirrors the result
// before delivery.
int LoadImageFromSource(const char* fileName, const void* data, int size, int isMemory,
                        int wantDib, int reverse, GraphImage* out, BITMAPINFO** outInfo,
                        void** outBits) {
  FILE* file = nullptr;
  void* memory = const_cast<void*>(data);
  StreamSource stream;
  if (isMemory) {
    // A null block or a memory stream that cannot be opened fails at once.
    if (!memory || !OpenDecoderStream(memory, size, 1, &stream)) return -1;
  } else {
    file = OpenImageFile(fileName);
    if (!file || !OpenDecoderStream(file, 0, 0, &stream)) {
      if (file) std::fclose(file);
      return -1;
    }
  }
  // Every later exit runs this, so the file is closed on each path; memory sources need no
  // closing.
  auto closeFile = [&] {
    if (file) std::fclose(file);
  };

  GraphImage image = {};
  BITMAPINFO* info = nullptr;
  void* bits = nullptr;
  bool isDib = false;
  // The memory stream is closed right after the stream decoders, whatever their outcome, because
  // the later loaders take the raw block. A file stays open so they can read the same handle.
  if (DecodeGraphImage(&stream, &image) == 0) {
    if (isMemory) CloseDecoderStream(&stream, 1);
  } else {
    if (isMemory) CloseDecoderStream(&stream, 1);
    void* source = isMemory ? memory : static_cast<void*>(file);
    // A loader that fails may have moved the file position, so rewinding before each attempt gives
    // the next one the file from its start. Memory loaders receive the block itself and need no
    // rewinding.
    auto rewind = [&] {
      if (file) std::fseek(file, 0, SEEK_SET);
    };
    rewind();
    // A successful image loader is taken to have delivered the form that was asked for, so isDib
    // copies wantDib.
    bool found = TryList(UserLoaders.Image, [&](UserImageLoader f) {
      if (f(source, size, isMemory, wantDib, &image, &info, &bits) == 0) {
        isDib = wantDib != 0;
        return true;
      }
      rewind();
      return false;
    });
    if (!found) {
      found = TryList(UserLoaders.Dib, [&](UserDibLoader f) {
        if (f(source, size, isMemory, &info, &bits) == 0) return isDib = true;
        rewind();
        return false;
      });
    }
    // File-only DIB loaders take the FILE handle, so they are skipped for memory sources.
    if (!found && file) {
      found = TryList(UserLoaders.FileDib, [&](UserFileDibLoader f) {
        if (f(file, &info, &bits) == 0) return isDib = true;
        rewind();
        return false;
      });
    }
    for (int i = 0; !found && FileOrMemoryImageDecoders[i]; ++i) {
      if (FileOrMemoryImageDecoders[i](source, size, isMemory, wantDib, &image, &info, &bits) == 0) {
        found = true;
        isDib = wantDib != 0;
      } else {
        rewind();
      }
    }
    if (!found) {
      closeFile();
      return -1;
    }
  }

  // The DIB made into an image; its header is given up either way, and its
  // bits unless the image took them over (then they are the image's).
  auto dibToImage = [&](GraphImage* to) {
    const int r = ConvertDibToGraphImage(info, bits, to, 0);
    if (r != 0) std::free(bits);
    std::free(info);
    info = nullptr;
    bits = nullptr;
    // Only -1 counts as failure. A result of 0 means the image uses the DIB's bits as its pixels;
    // 1 means it has its own copy.
    return r != -1;
  };

  // Mirroring works on GraphImage pixels, so a DIB is converted first and stays an image. If a DIB
  // was asked for, the last delivery branch turns it back into one.
  if (reverse == 1) {
    if (isDib) {
      if (!dibToImage(&image)) {
        closeFile();
        return -1;
      }
      isDib = false;
    }
    if (!MirrorImage(&image)) {
      closeFile();
      return -1;
    }
  }

  // There are three deliveries. A result in the requested form is handed over as it is. A DIB
  // where an image was asked for is converted into out. An image where a DIB was asked for gets a
  // new header and 24-bit bits.
  if (wantDib == isDib) {
    if (isDib) {
      *outInfo = info;
      *outBits = bits;
    } else {
      *out = image;
    }
  } else if (!wantDib) {
    if (!dibToImage(out)) {
      closeFile();
      return -1;
    }
  } else {
    BITMAPINFO* newInfo = static_cast<BITMAPINFO*>(std::malloc(sizeof(BITMAPINFO)));
    if (!newInfo) {
      FreeGraphImage(&image);
      closeFile();
      return -1;
    }
    int r = ConvertGraphImageToDib(&image, newInfo, outBits, 0);
    if (r == -1) {
      FreeGraphImage(&image);
      std::free(newInfo);
      closeFile();
      return -1;
    }
    // r 0 means the bits are the image's own pixels, which now pass to the caller; r 1 means a
    // fresh buffer, so the image is freed.
    if (r == 1) FreeGraphImage(&image);
    *outInfo = newInfo;
  }
  closeFile();
  return 0;
}

// Always delivers a GraphImage, never a DIB.
int LoadGraphImage(const char* fileName, const void* data, int size, int isMemory,
                   GraphImage* out, int reverse) {
  return LoadImageFromSource(fileName, data, size, isMemory, 0, reverse, out, nullptr, nullptr);
}

// Returns -1 if the main image fails and 0 if both images load. Returns 1 if the main image loaded
// but the alpha image did not, or was not asked for (a null alpha, or an alphaIsMemory other than
// 0 or 1). The alpha image comes from alphaData when alphaIsMemory is 1, otherwise from the file
// named by AlphaCompanionName(fileName).
int LoadGraphImageWithAlpha(const char* fileName, const void* data, int size, int isMemory,
                            const void* alphaData, int alphaSize, int alphaIsMemory,
                            GraphImage* image, GraphImage* alpha, int reverse) {
  if (LoadImageFromSource(fileName, data, size, isMemory, 0, reverse, image, nullptr, nullptr) ==
      -1)
    return -1;
  if (!alpha || (alphaIsMemory != 0 && alphaIsMemory != 1)) return 1;
  std::string companion;
  const char* alphaName = nullptr;
  if (fileName) {
    companion = AlphaCompanionName(fileName);
    alphaName = companion.c_str();
  }
  return LoadImageFromSource(alphaName, alphaData, alphaSize, alphaIsMemory, 0, reverse, alpha,
                             nullptr, nullptr) == 0
             ? 0
             : 1;
}

// Inserts _a before the extension of the last path element. For example, pic.png gives pic_a.png,
// dir.v2\pic gives dir.v2\pic_a, and a name with no dot gets _a at its end.
std::string AlphaCompanionName(const char* fileName) {
  // A dot in a folder name is no extension.
  std::string name = fileName;
  size_t slash = name.find_last_of("\\/");
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
  name.insert(dot, "_a");
  return name;
}

// Frees the pixels and zeroes every field, so a second call on the same image frees nothing;
// always returns 0.
int FreeGraphImage(GraphImage* image) {
  if (image->pixels) std::free(image->pixels);
  std::memset(image, 0, sizeof(GraphImage));
  return 0;
}

// Returns the pixel as 0xAARRGGBB with each channel widened to 8 bits. Returns 0 outside the
// image, without pixels, or at a byte depth other than 1 to 4.
uint32_t GetGraphImagePixel(const GraphImage* image, int x, int y) {
  if (!image->pixels || x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
  const ColorInfo& f = image->format;
  // Pixel bytes are read little-endian: the lowest address is the lowest byte.
  const uint8_t* p = static_cast<const uint8_t*>(image->pixels) + int64_t(y) * image->pitch +
                     int64_t(x) * f.BytesPerPixel;
  uint32_t v = 0;
  switch (f.BytesPerPixel) {
    case 1: v = p[0]; break;
    case 2: v = uint32_t(p[0]) | uint32_t(p[1]) << 8; break;
    case 3: v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; break;
    case 4: v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; break;
    default: return 0;
  }
  // Each channel is masked, shifted down, then moved up so its top bit is bit 7 of its byte. The
  // low bits stay zero, so a full 5-bit red of 0x1F becomes 0xF8, not 0xFF. A channel that is
  // absent or wider than 8 bits reads as 0.
  auto channel = [v](uint32_t mask, int shift, int width, int at) -> uint32_t {
    if (width == 0 || width > 8) return 0;
    return (((v & mask) >> shift) << (8 - width)) << at;
  };
  uint32_t out = channel(f.RedMask, f.RedShift, f.RedWidth, 16) |
                 channel(f.GreenMask, f.GreenShift, f.GreenWidth, 8) |
                 channel(f.BlueMask, f.BlueShift, f.BlueWidth, 0);
  // Formats without alpha leave the top byte 0.
  if (f.AlphaWidth) out |= channel(f.AlphaMask, f.AlphaShift, f.AlphaWidth, 24);
  return out;
}

// Returns 0 when the image uses the DIB's bits in place (the caller then must not free them) and 1
// when the image owns new pixels. Returns -1 on a bad or oversized header, a failed allocation or
// a failed draw. Top-down 16, 24 or 32-bit uncompressed or bit-field DIBs are taken directly;
// every other DIB is drawn through GDI into 24 bits.
int ConvertDibToGraphImage(const BITMAPINFO* info, void* bits, GraphImage* out, int copyFlag) {
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // INT32_MIN is refused because its absolute value does not fit an int.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return -1;
  const int width = h.biWidth, height = std::abs(h.biHeight);
  const bool direct = h.biHeight < 0 &&
                      (h.biBitCount == 16 || h.biBitCount == 24 || h.biBitCount == 32) &&
                      (h.biCompression == plat::kDibRgb || h.biCompression == plat::kDibBitFields);
  if (direct) {
    ColorInfo format;
    if (h.biCompression == plat::kDibBitFields) {
      uint32_t m[3];
      // With bit fields, the three colour masks follow the 40-byte header, red first.
      std::memcpy(m, reinterpret_cast<const uint8_t*>(info) + 40, sizeof m);
      SetColorInfoFromMasks(&format, h.biBitCount, m[0], m[1], m[2], 0);
    } else if (h.biBitCount == 16) {
      SetColorInfoFromMasks(&format, 16, 0x7C00, 0x3E0, 0x1F, 0);
    } else if (h.biBitCount == 24) {
      SetColorInfoRgb24(&format);
    } else {
      return -1;  // 32-bit BI_RGB is refused
    }
    // Rows are padded to four bytes: width 3 at 16 bits gives 6 bytes, padded to 8.
    const int64_t pitch = (int64_t(width) * (h.biBitCount / 8) + 3) / 4 * 4;
    if (!ImageBytesFit(pitch, height)) return -1;
    void* pixels = bits;
    // copyFlag 1 gives the image its own copy; otherwise the image shares the caller's bits.
    if (copyFlag == 1) {
      pixels = std::malloc(size_t(pitch * height));
      if (!pixels) return -1;
      std::memcpy(pixels, bits, size_t(pitch * height));
    }
    out->format = format;
    out->width = width;
    out->height = height;
    out->pitch = int(pitch);
    out->pixels = pixels;
    return copyFlag == 1 ? 1 : 0;
  }

  // Everything else goes through GDI into a 24-bit top-down section.
  const int64_t row = DibRow24(width);
  if (!ImageBytesFit(row, height)) return -1;
  BITMAPINFO sectionInfo;
  FillDibHeader24(&sectionInfo, width, height);
  void* sectionBits = nullptr;
  // The section is top-down 24-bit, so its rows are already in GraphImage order. The caller's DIB
  // is drawn into it, with DibDataSize(h) passed as the size of its bits.
  HBITMAP section = plat::CreateDibSection(&sectionInfo, &sectionBits);
  if (!section) {
    WriteLog("ＤＩＢの作成に失敗しました3\n");
    return -1;
  }
  if (plat::SetDibBitsToSection(section, info, bits, DibDataSize(h)) == 0) {
    plat::DeleteDibSection(section);
    return -1;
  }
  // The pixels are copied out because the section's memory goes away with the section.
  void* pixels = std::malloc(size_t(row * height));
  if (!pixels) {
    WriteLog("２４ビットカラー化したグラフィックを格納するメモリ領域の確保に失敗しました\n");
    plat::DeleteDibSection(section);
    return -1;
  }
  std::memcpy(pixels, sectionBits, size_t(row * height));
  plat::DeleteDibSection(section);
  SetColorInfoRgb24(&out->format);
  out->width = width;
  out->height = height;
  out->pitch = int(row);
  out->pixels = pixels;
  return 1;
}

// Fills info as a 24-bit top-down header and sets *bits. Returns 0 when *bits is the image's own
// pixel buffer and 1 when it is a new buffer. Returns -1 for an empty image, missing pixels, an
// oversized size or a failed allocation.
int ConvertGraphImageToDib(const GraphImage* image, BITMAPINFO* info, void** bits, int copyFlag) {
  if (image->width <= 0 || image->height <= 0 || !image->pixels) return -1;
  FillDibHeader24(info, image->width, image->height);
  const int64_t row = DibRow24(image->width);
  if (!ImageBytesFit(row, image->height)) return -1;
  const ColorInfo& f = image->format;
  const bool rgb24 = f.BitsPerPixel == 24 && f.RedMask == 0xFF0000 && f.GreenMask == 0xFF00 &&
                     f.BlueMask == 0xFF;
  // An image already in 24-bit layout whose pitch equals the DIB row size is shared, unless
  // copyFlag is 1. Any other pitch is repacked row by row: a width-5 image with pitch 20 becomes
  // rows of 16 bytes.
  if (rgb24 && copyFlag != 1) {
    if (image->pitch == row) {
      *bits = image->pixels;
      return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(std::calloc(size_t(row * image->height), 1));
    if (!out) return -1;
    for (int y = 0; y < image->height; ++y)
      std::memcpy(out + y * row, static_cast<const uint8_t*>(image->pixels) + int64_t(y) * image->pitch,
                  size_t(image->width) * 3);
    *bits = out;
    return 1;
  }
  // Other formats are converted into a zeroed buffer by the surface converter, with no mirroring,
  // key or dithering.
  void* out = std::calloc(size_t(row * image->height), 1);
  if (!out) return -1;
  ColorInfo destFormat;
  SetColorInfoRgb24(&destFormat);
  RECT all = {0, 0, image->width, image->height};
  ConvertImageToSurface(out, int(row), &destFormat, image->pixels, image->pitch, &image->format,
                        nullptr, 0, nullptr, 0, 0, &all, 0, 0, 0, 0, 0);
  *bits = out;
  return 1;
}
