// Graphic loading from image files: new graphics, divided sets, reloads,
// and GDI DIB sections made from image files for the window and mask code.
#include <cstdlib>
#include <cstring>
#include <string>

#include "d3d/d3d.h"
#include "graphics/front_dispatch.h"
#include "graphics/graph_manage.h"
#include "graphics/image.h"
#include "platform/gdi_dib.h"

namespace {

// A file's image and its optional "_a" companion, freed on leaving.
struct FileImages {
  GraphImage image = {};
  GraphImage alpha = {};
  bool hasAlpha = false;
  int Load(const char* fileName, int reverse) {
    // An answer of -1 means the file could not be read, and callers test exactly that; only an
    // answer of 0 marks the "_a" companion as loaded, so any other answer leaves hasAlpha false
    // and the graphic is built without separate alpha.
    int r = LoadGraphImageWithAlpha(fileName, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha,
                                    reverse);
    hasAlpha = r == 0;
    return r;
  }
  const GraphImage* AlphaOrNull() const { return hasAlpha ? &alpha : nullptr; }
  // Callers refuse the whole load when this holds, because the companion is read pixel for pixel
  // against the image and must cover exactly the same width and height.
  bool AlphaSizeDiffers() const {
    return hasAlpha && (alpha.width != image.width || alpha.height != image.height);
  }
  // Both images go through FreeGraphImage on every way out of the loaders below, early returns
  // included, so those functions never free them by hand.
  ~FileImages() {
    FreeGraphImage(&image);
    FreeGraphImage(&alpha);
  }
};

// Declared ahead because the two section makers call each other: a format of 8 bits or fewer sends
// SectionFromDib here, and this in turn asks SectionFromDib for a plain 24-bit section.
HBITMAP SectionFromDib(const BITMAPINFO* dib, const void* bits, int reverse, ColorInfo* format,
                       const char* failText);

// An 8-bit format (a palettized screen): each pixel becomes the format's
// colour for it, the nearest palette entry, so that the section copies
// straight onto an 8-bit surface.
HBITMAP PaletteSectionFromDib(const BITMAPINFO* dib, const void* bits, int reverse,
                              ColorInfo* format, const char* failText) {
  // Passing no format forces the 24-bit branch in SectionFromDib, so every source pixel is read
  // below as three bytes in blue, green, red order.
  HBITMAP rgb = SectionFromDib(dib, bits, reverse, nullptr, failText);
  if (!rgb) return nullptr;
  BITMAPINFO head = {};
  head.bmiHeader.biSize = 40;
  head.bmiHeader.biWidth = rgb->width;
  // A negative height makes the section top-down, the same row order as the 24-bit intermediate,
  // so row y of one matches row y of the other.
  head.bmiHeader.biHeight = -rgb->height;
  head.bmiHeader.biPlanes = 1;
  head.bmiHeader.biBitCount = 8;
  void* sectionBits = nullptr;
  HBITMAP section = plat::CreateDibSection(&head, &sectionBits);
  if (!section) {
    WriteLog(failText);
    plat::DeleteDibSection(rgb);
    return nullptr;
  }
  // Rows are stepped by each section's own widthBytes, which can exceed the pixel bytes, and the
  // offsets are taken in 64 bits so a tall, wide image cannot overflow int.
  for (int y = 0; y < rgb->height; ++y) {
    const uint8_t* s = rgb->bits + int64_t(y) * rgb->widthBytes;
    uint8_t* d = section->bits + int64_t(y) * section->widthBytes;
    // The DIB byte order is blue, green, red, so x*3+2 is red and x*3 is blue; each triple becomes
    // one palette index in the caller's format.
    for (int x = 0; x < rgb->width; ++x)
      d[x] = uint8_t(RgbToColorInFormat(format, s[x * 3 + 2], s[x * 3 + 1], s[x * 3]));
  }
  // The 24-bit intermediate is deleted on success as on failure; only the 8-bit section is handed
  // back.
  plat::DeleteDibSection(rgb);
  return section;
}

// Makes a top-down section of the DIB's size in the format asked for (the
// format is rewritten to what the section really is) and draws the DIB in.
HBITMAP SectionFromDib(const BITMAPINFO* dib, const void* bits, int reverse, ColorInfo* format,
                       const char* failText) {
  const int width = dib->bmiHeader.biWidth;
  // A bottom-up DIB carries a positive height and a top-down one a negative height; either way the
  // new section is made top-down with the absolute value.
  const int height = std::abs(dib->bmiHeader.biHeight);
  struct {
    BITMAPINFOHEADER header;
    uint32_t masks[3];
  } head = {};
  head.header.biSize = 40;
  head.header.biWidth = width;
  head.header.biHeight = -height;
  head.header.biPlanes = 1;
  head.header.biBitCount = 24;
  head.header.biCompression = plat::kDibRgb;
  const int bits16 = format ? format->BitsPerPixel : 0;
  // Palettized formats of 8 bits or fewer take the per-pixel palette route instead of a bit-field
  // section.
  if (format && bits16 <= 8) return PaletteSectionFromDib(dib, bits, reverse, format, failText);
  // With a 16-bit format and DibUse24Bit set, force24 is true: the section is 24-bit and the
  // format is rewritten to RGB24 below, so the caller learns the real layout.
  const bool force24 = !format || bits16 == 24 ||
                       (bits16 == 16 && (GraphManage.DibUse24Bit || GetImageConvertFlag() != 0));
  // A 32-bit format over a 32-bit source gives a 32-bit bit-field section with the format's masks,
  // and the format is left as it was; the same format over a 24-bit source falls through to a
  // 24-bit section.
  if (!force24 && (bits16 == 16 || (bits16 > 24 && dib->bmiHeader.biBitCount != 24))) {
    head.header.biBitCount = uint16_t(bits16);
    head.header.biCompression = plat::kDibBitFields;
    head.masks[0] = format->RedMask;
    head.masks[1] = format->GreenMask;
    head.masks[2] = format->BlueMask;
  } else if (format && bits16 != 24) {
    SetColorInfoRgb24(format);
  }
  void* sectionBits = nullptr;
  HBITMAP section =
      plat::CreateDibSection(reinterpret_cast<const BITMAPINFO*>(&head), &sectionBits);
  if (!section) {
    WriteLog(failText);
    return nullptr;
  }
  // A section without a bits pointer cannot take pixels, so this ends the program rather than
  // answer an empty handle.
  if (!sectionBits) ExitWithError("ＤＩＢの作成に失敗しました2\n");
  const size_t size = DibDataSize(dib->bmiHeader);
  // Reverse 1 draws the source from column width-1 with a width of -width, which mirrors it left
  // to right; any other value copies it unchanged.
  if (reverse == 1)
    plat::StretchDibBitsToSection(section, 0, 0, width, height, width - 1, 0, -width, height, dib,
                                  bits, size);
  else
    plat::SetDibBitsToSection(section, dib, bits, size);
  return section;
}

}  // namespace

// Returns the new handle, or -1 when graphics are disabled, the sizes are refused or no graphic
// can be made; a file that does not load as an image is tried as a movie instead.
int LoadGraphFile(const char* fileName, int use3D, int reverse, int movieSurfaceKind) {
  if (GraphicsDisabled()) return -1;
  EndD3DScene();
  WaitActiveAndRestore();
  FileImages f;
  if (f.Load(fileName, reverse) == -1) return OpenMovieToGraph(fileName, use3D, movieSurfaceKind);
  // The loan lives until the function returns, so it spans the graphic's creation and the pixel
  // transfer.
  TransColourLoan loan(f.image);
  // Repeated after the file load, just before the graphic is created.
  EndD3DScene();
  WaitActiveAndRestore();
  if (f.AlphaSizeDiffers() || !SizeFitsGraph(f.image.width, f.image.height)) return -1;
  // Alpha is kept when the image's own format has alpha bits or a companion was loaded.
  const int alphaFlag = (f.image.format.AlphaWidth != 0 || f.hasAlpha) ? 1 : 0;
  int handle = CreateBlankGraph(f.image.width, f.image.height, use3D, alphaFlag);
  if (handle == -1) return -1;  // graphics became disabled while we waited
  BltImageToGraph(nullptr, nullptr, nullptr, fileName, 0, &f.image, f.AlphaOrNull(), 0, 0, handle,
                  reverse);
  return handle;
}

int LoadDivGraphFile(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                     int* handles, int use3D, int reverse) {
  // RefuseDivGraph supplies the answer and handle contents for a set that cannot be made while
  // graphics are disabled.
  if (GraphicsDisabled()) return RefuseDivGraph(allNum, handles);
  EndD3DScene();
  WaitActiveAndRestore();
  FileImages f;
  // Unlike the single-graphic load, a divided set has no movie fallback: a failed read is logged
  // and answers -1.
  if (f.Load(fileName, reverse) == -1) {
    WriteLogFmt("右記のグラフィックファイルのロードに失敗しました：%s", fileName);
    return -1;
  }
  TransColourLoan loan(f.image);
  // CreateGRDivGraph checks the grid and makes every handle; pixels are cut into them only when it
  // succeeds.
  int result = CreateGRDivGraph(&f.image, f.AlphaOrNull(), allNum, xNum, yNum, width, height,
                                handles, use3D);
  if (result != -1)
    BltBmpToDivGraph(nullptr, nullptr, nullptr, fileName, 0, &f.image, f.AlphaOrNull(), allNum,
                     xNum, yNum, width, height, handles, reverse);
  return result;
}

// The wrappers differ only in their flags: a notUse3D of 0 asks for 3D, and the Reverse forms pass
// 1 to mirror the image left to right.
int LoadGraph(const char* fileName) { return LoadGraphFile(fileName, 1, 0, 0); }
int LoadGraphNo3D(const char* fileName, int notUse3D) {
  return LoadGraphFile(fileName, notUse3D == 0, 0, 0);
}
int LoadReverseGraph(const char* fileName) { return LoadGraphFile(fileName, 1, 1, 0); }
int LoadReverseGraphNo3D(const char* fileName, int notUse3D) {
  return LoadGraphFile(fileName, notUse3D == 0, 1, 0);
}
// No 3D and a surface kind of 1, which only matters when the file opens as a movie.
int LoadMovieGraph(const char* fileName) { return LoadGraphFile(fileName, 0, 0, 1); }
int LoadDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                 int* handles) {
  return LoadDivGraphFile(fileName, allNum, xNum, yNum, width, height, handles, 1, 0);
}
int LoadDivGraphNo3D(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                     int* handles, int notUse3D) {
  return LoadDivGraphFile(fileName, allNum, xNum, yNum, width, height, handles, notUse3D == 0, 0);
}
int LoadReverseDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width,
                        int height, int* handles) {
  return LoadDivGraphFile(fileName, allNum, xNum, yNum, width, height, handles, 1, 1);
}
int LoadReverseDivGraphNo3D(const char* fileName, int allNum, int xNum, int yNum, int width,
                            int height, int* handles, int notUse3D) {
  return LoadDivGraphFile(fileName, allNum, xNum, yNum, width, height, handles, notUse3D == 0, 1);
}

int ReloadGraph(const char* fileName, int handle, int reverse) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  EndD3DScene();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  FileImages f;
  if (f.Load(fileName, reverse) == -1) {
    WriteLogFmt("右記のグラフィックファイルのリロードに失敗しました：%s", fileName);
    return -1;
  }
  // A reload writes into the existing surfaces, so the file must have exactly the graphic's size.
  if (f.image.width != g->Width || f.image.height != g->Height) {
    WriteLogFmt("右記のグラフィックファイルのリロードでグラフィックのサイズが違いました：%s", fileName);
    return -1;
  }
  if (f.AlphaSizeDiffers()) return -1;
  TransColourLoan loan(f.image);
  // With TopLeftTransColor at 1, the current transparent colour is applied to the graphic before
  // the new pixels arrive.
  if (GraphManage.TopLeftTransColor == 1) ApplyTransColour(g, GraphManage.DrawState.TransColor);
  BltImageToGraph(nullptr, nullptr, nullptr, fileName, 0, &f.image, f.AlphaOrNull(), 0, 0, handle,
                  reverse);
  return handle;
}

int ReloadDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                   const int* handles, int reverse) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  // Only the first handle is checked here; later invalid handles are passed over in the colour
  // loop.
  if (allNum <= 0 || !GetGraphData(handles[0])) return -1;
  EndD3DScene();
  FileImages f;
  if (f.Load(fileName, reverse) == -1) {
    WriteLogFmt("右記のグラフィックファイルのリロードに失敗しました：%s", fileName);
    return -1;
  }
  // Products are taken in 64 bits: 3 columns of 32 pixels need an image at least 96 wide, and
  // large counts times sizes cannot wrap.
  if (int64_t(f.image.width) < int64_t(xNum) * width ||
      int64_t(f.image.height) < int64_t(yNum) * height) {
    WriteLogFmt("指定のサイズで分割できません %s in ReloadDivGraph\n", fileName);
    return -1;
  }
  if (f.AlphaSizeDiffers()) return -1;
  TransColourLoan loan(f.image);
  for (int i = 0; i < allNum; ++i)
    if (GraphData* g = GetGraphData(handles[i])) ApplyTransColour(g, GraphManage.DrawState.TransColor);
  BltBmpToDivGraph(nullptr, nullptr, nullptr, fileName, 0, &f.image, f.AlphaOrNull(), allNum, xNum,
                   yNum, width, height, handles, reverse);
  // The answer is 0 whatever the transfer itself returned.
  return 0;
}

int ReloadReverseGraph(const char* fileName, int handle) { return ReloadGraph(fileName, handle, 1); }
int ReloadReverseDivGraph(const char* fileName, int allNum, int xNum, int yNum, int width,
                          int height, const int* handles) {
  return ReloadDivGraph(fileName, allNum, xNum, yNum, width, height, handles, 1);
}

int SetGraphTransColor(int handle, int red, int green, int blue) {
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  // The graphic's back-end row decides how the transparent colour is applied, and its answer is
  // returned as is.
  return BackEndOf(g).SetGraphTransColor(g, red, green, blue);
}

// A Linux program carries no bitmap resources: every id is "not found".
int LoadGraphFromResource(int) { return 0; }

// The graphic exists only for this one draw: it is loaded, drawn, then deleted, so the answer is 0
// or -1, never a handle.
int LoadAndDrawGraph(int x, int y, const char* fileName, int transFlag) {
  if (DrawBlockedByLock()) return -1;
  int handle = LoadGraphFile(fileName, 1, 0, 0);
  if (handle < 0) return -1;
  DrawGraph(x, y, handle, transFlag);
  DeleteGraphData(handle, 0);
  return 0;
}

HBITMAP CreateDIBGraph(const char* fileName, const void* data, int size, int isMemory, int reverse,
                       ColorInfo* format) {
  BITMAPINFO* info = nullptr;
  void* bits = nullptr;
  // Any non-zero answer from the loader gives no section; on success info and bits come back as
  // allocations freed below.
  if (LoadImageFromSource(fileName, data, size, isMemory, 1, 0, nullptr, &info, &bits) != 0)
    return nullptr;
  // The section is a copy, so the decoded header and pixels are released once it is made, on
  // failure as on success.
  HBITMAP section = SectionFromDib(info, bits, reverse, format, "ＤＩＢの作成に失敗しました3\n");
  std::free(info);
  std::free(bits);
  return section;
}

HBITMAP CreateDIBGraphFromFile(const char* fileName, int reverse, ColorInfo* format) {
  return CreateDIBGraph(fileName, nullptr, 0, 0, reverse, format);
}

int CreateDIBGraphFromFileWithAlpha(const char* fileName, HBITMAP* out, HBITMAP* alphaOut,
                                    int reverse, ColorInfo* format) {
  *out = CreateDIBGraphFromFile(fileName, reverse, format);
  if (!*out) return -1;
  if (alphaOut) {
    std::string companion = AlphaCompanionName(fileName);
    *alphaOut = CreateDIBGraphFromFile(companion.c_str(), reverse, format);
  }
  return 0;
}

int CreateDIBGraphPair(const char* fileName, const void* data, int size, const void* alphaData,
                       int alphaSize, int isMemory, HBITMAP* out, HBITMAP* alphaOut, int reverse,
                       ColorInfo* format) {
  if (isMemory == 0) return CreateDIBGraphFromFileWithAlpha(fileName, out, alphaOut, reverse, format);
  // Only 0 (a file) and 1 (memory) are handled; any other value answers 0 and leaves both outputs
  // untouched.
  if (isMemory != 1) return 0;
  *out = CreateDIBGraph(nullptr, data, size, 1, reverse, format);
  if (!*out) return -1;
  // Without alpha bytes and a size, *alphaOut is not written at all, so the caller's value stays.
  if (alphaOut && alphaData && alphaSize)
    *alphaOut = CreateDIBGraph(nullptr, alphaData, alphaSize, 1, reverse, format);
  return 0;
}

HBITMAP CreateDIBGraphFromBmpData(const BITMAPINFO* info, const void* bits, int reverse,
                                  ColorInfo* format) {
  // A missing header or pixel block answers null before any section is made.
  if (!info || !bits) return nullptr;
  return SectionFromDib(info, bits, reverse, format, "ＤＩＢの作成に失敗しました5\n");
}
