// Graphic creation from memory images, DIBs, decoded images and raw 24-bit
// rows: make one graphic, refill one, make a divided set, refill a set;
// plus the divided-set maker and derived graphics.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "d3d/d3d.h"
#include "graphics/graph_manage.h"
#include "graphics/image.h"

namespace {

// A decoded source with its optional alpha image; frees only what it owns.
struct Source {
  GraphImage image = {};
  GraphImage alpha = {};
  bool hasAlpha = false;
  // FromImage borrows the caller's image, so ownership is tracked apart from presence and Free
  // only releases what a decoder allocated here.
  bool ownsImage = false;
  bool ownsAlpha = false;

  const GraphImage* AlphaOrNull() const { return hasAlpha ? &alpha : nullptr; }
  int AlphaFlag() const { return (image.format.AlphaWidth != 0 || hasAlpha) ? 1 : 0; }
  bool AlphaSizeDiffers() const {
    return hasAlpha && (alpha.width != image.width || alpha.height != image.height);
  }
  // The flags are cleared, so a second Free does nothing and a borrowed image is never released.
  void Free() {
    if (ownsImage) FreeGraphImage(&image);
    if (ownsAlpha) FreeGraphImage(&alpha);
    ownsImage = ownsAlpha = hasAlpha = false;
  }
};

bool FromMemory(Source& s, const void* data, int size, const void* alphaData, int alphaSize,
                int reverse) {
  // Alpha mode 1 reads the given alpha bytes; -1 is passed when there are none.
  int r = LoadGraphImageWithAlpha(nullptr, data, size, 1, alphaData, alphaSize, alphaData ? 1 : -1,
                                  &s.image, &s.alpha, reverse);
  if (r == -1) return false;
  s.ownsImage = true;
  // As with the file loader, only an answer of 0 means alpha came back; any other non-failing
  // answer keeps hasAlpha false.
  s.hasAlpha = s.ownsAlpha = r == 0;
  return true;
}

bool FromDib(Source& s, const BITMAPINFO* info, void* bits, const BITMAPINFO* alphaInfo,
             void* alphaBits) {
  int r = ConvertDibToGraphImage(info, bits, &s.image, 0);
  if (r == -1) return false;
  // Only an answer of 1 marks the image as owned; another non-failing answer leaves it to the
  // caller, and Free then leaves it alone.
  s.ownsImage = r == 1;
  if (alphaInfo && alphaBits) {
    int a = ConvertDibToGraphImage(alphaInfo, alphaBits, &s.alpha, 0);
    if (a == -1) {
      // A failed alpha conversion releases the main image already made, so a false answer leaves
      // nothing owned.
      s.Free();
      return false;
    }
    s.hasAlpha = true;
    s.ownsAlpha = a == 1;
  }
  return true;
}

// A plain struct copy with nothing owned: the caller's image is read but never freed here.
void FromImage(Source& s, const GraphImage* image) { s.image = *image; }

// Makes one graphic from a source and transfers its pixels.
int MakeOne(Source& s, int use3D) {
  int handle;
  {
    TransColourLoan loan(s.image);
    EndD3DScene();
    WaitActiveAndRestore();
    if (s.AlphaSizeDiffers() || !SizeFitsGraph(s.image.width, s.image.height)) {
      handle = -1;
    } else {
      GraphData* g = nullptr;
      handle = AddGraphData(s.image.width, s.image.height, use3D, 0, &g, s.AlphaFlag());
      if (handle != -1) {
        // Once a handle exists, a failure to give it surfaces ends the program instead of
        // answering -1.
        if (BackEndOf(g).CreateGraphSurfaces(g) == -1)
          ExitWithError("グラフィックの作成に失敗しました終了します");
        BltImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &s.image, s.AlphaOrNull(), 0, 0,
                        handle, 0);
      }
    }
  }
  s.Free();
  return handle;
}

// Refills one graphic of the same size.
int RefillOne(Source& s, GraphData* g, int handle, int reverse) {
  // A refill writes into surfaces already made, so only an image of the graphic's exact size, with
  // a matching alpha, is accepted.
  if (s.AlphaSizeDiffers() || s.image.width != g->Width || s.image.height != g->Height) {
    s.Free();
    return -1;
  }
  {
    TransColourLoan loan(s.image);
    // With TopLeftTransColor at 1, the current transparent colour is put on the graphic before the
    // transfer.
    if (GraphManage.TopLeftTransColor == 1) ApplyTransColour(g, GraphManage.DrawState.TransColor);
    BltImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &s.image, s.AlphaOrNull(), 0, 0, handle,
                    reverse);
  }
  s.Free();
  return 0;
}

// Whether a refill of one graphic ends before it starts, and its answer:
// nothing can be written while a surface is locked, so that refuses.
bool RefillOneEnds(int handle, GraphData** g, int* answer) {
  *answer = GraphicsDisabled() ? -1 : 0;
  if (GraphicsDisabled() || GraphManage.DrawState.AreaEmpty) return true;
  *g = GetGraphData(handle);
  return false;
}

int MakeDivided(Source& s, int allNum, int xNum, int yNum, int width, int height, int* handles,
                int use3D, int reverse) {
  int result;
  {
    TransColourLoan loan(s.image);
    result = CreateGRDivGraph(&s.image, s.AlphaOrNull(), allNum, xNum, yNum, width, height,
                              handles, use3D);
    if (result != -1)
      BltBmpToDivGraph(nullptr, nullptr, nullptr, nullptr, 0, &s.image, s.AlphaOrNull(), allNum,
                       xNum, yNum, width, height, handles, reverse);
  }
  s.Free();
  return result;
}

// -1 when the image cannot fill the set; else 0 with the transfer's result.
int RefillDivided(Source& s, int allNum, int xNum, int yNum, int width, int height,
                  const int* handles, int reverse, int* transferResult) {
  // The image must cover the whole grid, checked in 64 bits: 4 rows of 64 pixels need a height of
  // at least 256.
  if (s.AlphaSizeDiffers() || int64_t(s.image.width) < int64_t(xNum) * width ||
      int64_t(s.image.height) < int64_t(yNum) * height) {
    s.Free();
    return -1;
  }
  {
    TransColourLoan loan(s.image);
    // Handles that do not resolve are skipped here rather than failing the refill.
    for (int i = 0; i < allNum; ++i)
      if (GraphData* g = GetGraphData(handles[i])) ApplyTransColour(g, GraphManage.DrawState.TransColor);
    *transferResult = BltBmpToDivGraph(nullptr, nullptr, nullptr, nullptr, 0, &s.image,
                                       s.AlphaOrNull(), allNum, xNum, yNum, width, height,
                                       handles, reverse);
  }
  s.Free();
  return 0;
}

// Copies rows of width x 3 bytes into zero-filled rows of the DIB row size.
void* RepackRows(const void* rows, int width, int height, int pitch) {
  // The calloc leaves the padding past each row's width*3 bytes at zero, and the row product is
  // 64-bit so it cannot wrap.
  const int64_t row = DibRow24(width);
  uint8_t* out = static_cast<uint8_t*>(std::calloc(size_t(row * height), 1));
  if (!out) return nullptr;
  for (int y = 0; y < height; ++y)
    std::memcpy(out + y * row, static_cast<const uint8_t*>(rows) + int64_t(y) * pitch,
                size_t(width) * 3);
  return out;
}

}  // namespace

// ---- one graphic -------------------------------------------------------------------

int CreateGraphFromMemImage(const void* data, int size, const void* alphaData, int alphaSize,
                            int use3D, int reverse) {
  // The scene is ended before decoding, while the other checks wait for MakeOne.
  EndD3DScene();
  Source s;
  if (!FromMemory(s, data, size, alphaData, alphaSize, reverse)) return -1;
  return MakeOne(s, use3D);
}

int CreateGraphFromDib(const BITMAPINFO* info, void* bits, const BITMAPINFO* alphaInfo,
                       void* alphaBits, int use3D) {
  EndD3DScene();
  Source s;
  if (!FromDib(s, info, bits, alphaInfo, alphaBits)) return -1;
  return MakeOne(s, use3D);
}

int CreateGraphFromGraphImage(const GraphImage* image, int use3D) {
  EndD3DScene();
  Source s;
  FromImage(s, image);
  return MakeOne(s, use3D);
}

int ReCreateGraphFromMemImage(const void* data, int size, int handle, const void* alphaData,
                              int alphaSize, int, int reverse) {
  GraphData* g = nullptr;
  int answer = 0;
  if (RefillOneEnds(handle, &g, &answer)) return answer;
  if (!g) return -1;
  Source s;
  if (!FromMemory(s, data, size, alphaData, alphaSize, reverse)) return -1;
  // A memory refill keeps the graphic's own mirror setting; the DIB and image refills below always
  // pass 0.
  return RefillOne(s, g, handle, g->ReverseFlag);
}

int ReCreateGraphFromDib(const BITMAPINFO* info, void* bits, int handle,
                         const BITMAPINFO* alphaInfo, void* alphaBits, int, int) {
  GraphData* g = nullptr;
  int answer = 0;
  if (RefillOneEnds(handle, &g, &answer)) return answer;
  if (!g) return -1;
  Source s;
  if (!FromDib(s, info, bits, alphaInfo, alphaBits)) return -1;
  return RefillOne(s, g, handle, 0);
}

int ReCreateGraphFromGraphImage(const GraphImage* image, int handle) {
  GraphData* g = nullptr;
  int answer = 0;
  if (RefillOneEnds(handle, &g, &answer)) return answer;
  if (!g) return -1;
  Source s;
  FromImage(s, image);
  return RefillOne(s, g, handle, 0);
}

// ---- divided sets --------------------------------------------------------------------

int CreateDivGraphFromMemImage(const void* data, int size, int allNum, int xNum, int yNum,
                               int width, int height, int* handles, int use3D, int reverse,
                               const void* alphaData, int alphaSize) {
  // No disabled-graphics check comes first here: the image is decoded, then CreateGRDivGraph ends
  // the scene and refuses when graphics are disabled.
  Source s;
  if (!FromMemory(s, data, size, alphaData, alphaSize, reverse)) return -1;
  return MakeDivided(s, allNum, xNum, yNum, width, height, handles, use3D, reverse);
}

int CreateDivGraphFromDib(const BITMAPINFO* info, void* bits, int allNum, int xNum, int yNum,
                          int width, int height, int* handles, int use3D, int reverse,
                          const BITMAPINFO* alphaInfo, void* alphaBits) {
  Source s;
  if (!FromDib(s, info, bits, alphaInfo, alphaBits)) return -1;
  return MakeDivided(s, allNum, xNum, yNum, width, height, handles, use3D, reverse);
}

int CreateDivGraphFromGraphImage(const GraphImage* image, int allNum, int xNum, int yNum,
                                 int width, int height, int* handles, int use3D, int reverse) {
  Source s;
  FromImage(s, image);
  return MakeDivided(s, allNum, xNum, yNum, width, height, handles, use3D, reverse);
}

int ReCreateDivGraphFromMemImage(const void* data, int size, int allNum, int xNum, int yNum,
                                 int width, int height, const int* handles, int, int reverse,
                                 const void* alphaData, int alphaSize) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  EndD3DScene();
  if (allNum <= 0 || !GetGraphData(handles[0])) return -1;
  Source s;
  if (!FromMemory(s, data, size, alphaData, alphaSize, reverse)) return -1;
  int transfer = 0;
  // The answer is RefillDivided's 0 or -1; the transfer's own result is dropped.
  return RefillDivided(s, allNum, xNum, yNum, width, height, handles, reverse, &transfer);
}

int ReCreateDivGraphFromDib(const BITMAPINFO* info, void* bits, int allNum, int xNum, int yNum,
                            int width, int height, const int* handles, int, int reverse,
                            const BITMAPINFO* alphaInfo, void* alphaBits) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  EndD3DScene();
  if (allNum <= 0 || !GetGraphData(handles[0])) return -1;
  Source s;
  if (!FromDib(s, info, bits, alphaInfo, alphaBits)) return -1;
  int transfer = 0;
  return RefillDivided(s, allNum, xNum, yNum, width, height, handles, reverse, &transfer);
}

int ReCreateDivGraphFromGraphImage(const GraphImage* image, int allNum, int xNum, int yNum,
                                   int width, int height, const int* handles, int, int reverse) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  EndD3DScene();
  if (allNum <= 0 || !GetGraphData(handles[0])) return -1;
  Source s;
  FromImage(s, image);
  int transfer = 0;
  // Unlike the memory and DIB refills, this one answers with the transfer's result once the size
  // checks pass.
  if (RefillDivided(s, allNum, xNum, yNum, width, height, handles, reverse, &transfer) == -1)
    return -1;
  return transfer;
}

int CreateGRDivGraph(const GraphImage* image, const GraphImage* alpha, int allNum, int xNum,
                     int yNum, int width, int height, int* handles, int use3D) {
  EndD3DScene();
  WaitActiveAndRestore();
  // Checked after the scene ends and the wait returns, so a change during the wait is seen.
  if (GraphicsDisabled()) return RefuseDivGraph(allNum, handles);
  if (alpha && (alpha->width != image->width || alpha->height != image->height)) return -1;
  // A set needs cells to cut, and no more graphics than the grid has cells.
  if (allNum <= 0 || xNum <= 0 || yNum <= 0 || !SizeFitsGraph(width, height) ||
      int64_t(allNum) > int64_t(xNum) * yNum)
    return -1;
  if (int64_t(image->width) < int64_t(xNum) * width ||
      int64_t(image->height) < int64_t(yNum) * height) {
    WriteLogFmt("指定のサイズで分割できません in CreateGRDivGraph\n");
    return -1;
  }
  // A temporary list of the new graphics' records, handed to the back end in one call and freed on
  // every path.
  GraphData** list = static_cast<GraphData**>(std::calloc(size_t(allNum), sizeof(GraphData*)));
  if (!list) {
    WriteLogFmt("CreateGRDivGraph 関数内でメモリの確保に失敗しました");
    return -1;
  }
  const int alphaFlag = (image->format.AlphaWidth != 0 || alpha) ? 1 : 0;
  for (int i = 0; i < allNum; ++i) {
    // Each graphic is marked as part of a divided set and shares the same alpha flag.
    handles[i] = AddGraphData(width, height, use3D, 1, &list[i], alphaFlag);
    if (handles[i] == -1) {
      std::free(list);
      return -1;
    }
  }
  // The first graphic's back end makes the surfaces for the whole set at once; a failure there
  // ends the program.
  if (BackEndOf(list[0]).CreateDivGraphSurfaces(list, allNum, xNum, yNum, width, height) == -1) {
    std::free(list);
    ExitWithErrorFmt(
        "グラフィックファイルの格納用グラフィック領域の作成に失敗しました in CreateGRDivGraph Point1");
  }
  std::free(list);
  return 0;
}

int DeriveGraph(int srcX, int srcY, int width, int height, int source) {
  if (GraphicsDisabled()) return -1;  // nothing is made while a surface is locked
  GraphData* src = GetGraphData(source);
  if (!src) return -1;
  // A derived graphic lies inside its source: no negative corner, no empty size.
  if (srcX < 0 || srcY < 0 || width <= 0 || height <= 0) return -1;
  // A corner outside the source is refused, while a size that runs past the edge is cut back: from
  // a 100-wide source, srcX 80 with width 50 gives width 20.
  if (srcX >= src->Width || srcY >= src->Height) return -1;
  if (int64_t(srcX) + width > src->Width) width = src->Width - srcX;
  if (int64_t(srcY) + height > src->Height) height = src->Height - srcY;

  GraphData* g = nullptr;
  // The new graphic takes its back end, set flag and alpha flag from the source.
  int handle = AddGraphData(width, height, src->BackEnd, src->DivSetFlag, &g, src->AlphaFlag);
  if (handle == -1) return -1;
  g->MovieHandle = src->MovieHandle;
  std::memcpy(g->FileName, src->FileName, sizeof g->FileName);
  std::memcpy(g->LoadDirectory, src->LoadDirectory, sizeof g->LoadDirectory);
  // The recorded place is the source's own offset plus the new corner, passed through SourcePlace.
  g->SrcX = SourcePlace(int64_t(src->SrcX) + srcX);
  g->SrcY = SourcePlace(int64_t(src->SrcY) + srcY);
  g->ColorFormat = src->ColorFormat;
  g->BackEnd = src->BackEnd;
  g->ReverseFlag = src->ReverseFlag;
  // A failed derivation ends the program instead of answering -1.
  if (BackEndOf(src).CreateDerivedGraph(g, srcX, srcY, width, height, src) == -1)
    ExitWithError("グラフィックの派生に失敗しました終了します");
  return handle;
}

// Makes a graphic of the image's size with surfaces but copies no pixels; filling it is left to
// the caller.
int MakeGraphForGraphImage(const GraphImage* image, const GraphImage* alpha, int use3D) {
  EndD3DScene();
  WaitActiveAndRestore();
  if (alpha && (alpha->width != image->width || alpha->height != image->height)) return -1;
  if (!SizeFitsGraph(image->width, image->height)) return -1;
  GraphData* g = nullptr;
  const int alphaFlag = (image->format.AlphaWidth != 0 || alpha) ? 1 : 0;
  int handle = AddGraphData(image->width, image->height, use3D, 0, &g, alphaFlag);
  if (handle == -1) return -1;
  if (BackEndOf(g).CreateGraphSurfaces(g) == -1)
    ExitWithError("グラフィックの作成に失敗しました終了します");
  return handle;
}

// ---- raw 24-bit rows -----------------------------------------------------------------

int CreateGraphFromRgbData(int width, int height, int pitch, const void* rgb, const void* alpha,
                           int handle) {
  // No graphic takes another size: the rows are not read for one.
  if (!SizeFitsGraph(width, height) || !rgb) return -1;
  // A pitch of 0 means rows packed at width*3 bytes.
  if (pitch == 0) pitch = width * 3;
  const int64_t row = DibRow24(width);
  void* rows = const_cast<void*>(rgb);
  void* alphaRows = const_cast<void*>(alpha);
  void* ownRows = nullptr;
  void* ownAlpha = nullptr;
  // Rows already at the DIB row size are used in place; otherwise both colour and alpha are
  // repacked with the same pitch.
  if (pitch != row) {
    rows = ownRows = RepackRows(rgb, width, height, pitch);
    if (!ownRows) return -1;
    if (alpha) {
      alphaRows = ownAlpha = RepackRows(alpha, width, height, pitch);
      if (!ownAlpha) {
        std::free(ownRows);
        return -1;
      }
    }
  }
  BITMAPINFO info;
  FillDibHeader24(&info, width, height);
  int result;
  // A handle of -1 asks for a new graphic; any other handle is refilled in place.
  if (handle == -1) {
    result = CreateGraphFromDib(&info, rows, &info, alphaRows, 1);
  } else {
    result = ReCreateGraphFromDib(&info, rows, handle, &info, alphaRows, 0, 0);
  }
  // The buffers are freed only when repacking made them; otherwise both pointers are null.
  std::free(ownRows);
  std::free(ownAlpha);
  return result;
}

int ReCreateGraphFromRgbData(int width, int height, int pitch, const void* rgb, int handle,
                             const void* alpha) {
  // Same as CreateGraphFromRgbData with the handle and alpha arguments swapped in order.
  return CreateGraphFromRgbData(width, height, pitch, rgb, alpha, handle);
}

int MakeDibFromRgbData(BITMAPINFO* info, int width, int height, int pitch, const void* rgb,
                       void** outBits) {
  if (width <= 0 || height <= 0) return -1;
  // Sizes in 64 bits: a far width's rows pass the int range. No block holds
  // more bytes than a pointer difference counts; such a DIB is refused.
  const int64_t line = int64_t(width) * 3;
  const int64_t stride = pitch == 0 ? line : pitch;
  const int64_t row = DibRow24(width);
  // The product is checked before multiplying: a row size over PTRDIFF_MAX divided by the height
  // is refused rather than allocated.
  if (row > PTRDIFF_MAX / height) return -1;
  const size_t total = size_t(row) * size_t(height);
  uint8_t* bits = static_cast<uint8_t*>(std::calloc(total, 1));
  if (!bits) return -1;
  // When the source stride equals the DIB row, the block, padding included, is copied at once;
  // otherwise each row's width*3 bytes are copied and the padding stays zero.
  if (stride == row) {
    std::memcpy(bits, rgb, total);
  } else {
    for (int y = 0; y < height; ++y)
      std::memcpy(bits + int64_t(y) * row, static_cast<const uint8_t*>(rgb) + int64_t(y) * stride,
                  size_t(line));
  }
  FillDibHeader24(info, width, height);
  *outBits = bits;
  return 0;
}
