// Image transfer into graphics: every creation, load and reload ends here.
// Each transfer first records where the pixels came from, so that a restore
// after a device loss can load them again.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/graph_manage.h"
#include "platform/system.h"

namespace {

// File names are kept whole or not at all: a cut name could reload another
// file. A name that does not fit is stored empty (never reloaded).
void StoreFileName(GraphData* g, const char* fileName) {
  // The name is emptied first, so a null name or one without room for its terminator leaves the
  // record nameless, and the reload passes nameless graphics over.
  g->FileName[0] = 0;
  if (fileName && std::strlen(fileName) < sizeof g->FileName)
    std::strcpy(g->FileName, fileName);
}

// Same whole-or-nothing rule as the file name, but the directory must be non-null: strlen reads it
// unchecked, and the callers pass only the buffer CurrentDirectory fills.
void StoreDirectory(GraphData* g, const char* directory) {
  g->LoadDirectory[0] = 0;
  if (std::strlen(directory) < sizeof g->LoadDirectory) std::strcpy(g->LoadDirectory, directory);
}

// The working directory at transfer time becomes the load directory, because the reload makes that
// directory current before loading the bare file name; if it cannot be read, an empty directory is
// stored.
void CurrentDirectory(char (&out)[4096]) {
  if (!plat::GetCurrentDir(out, sizeof out)) out[0] = 0;
}

// A bitmap transfer records the caller's format, or 24-bit RGB when none is given; an image
// transfer records the image's own format, so image must be non-null whenever isBitmap is 0.
ColorInfo SourceFormat(const ColorInfo* format, int isBitmap, const GraphImage* image) {
  ColorInfo c;
  if (isBitmap) {
    if (format)
      c = *format;
    else
      SetColorInfoRgb24(&c);
  } else {
    c = image->format;
  }
  return c;
}

// This replaces the colour format AddGraphData set from the back end with the source's format, and
// it writes every field the restore reads back.
void RecordSource(GraphData* g, const ColorInfo& format, const char* directory,
                  const char* fileName, int reverse, int64_t srcX, int64_t srcY) {
  g->ColorFormat = format;
  StoreDirectory(g, directory);
  StoreFileName(g, fileName);
  g->ReverseFlag = uint8_t(reverse);
  g->SrcX = SourcePlace(srcX);
  g->SrcY = SourcePlace(srcY);
}

}  // namespace

// The source is recorded before the back end copies pixels, so the record holds even when the
// transfer fails; the result is the back end's.
int BltImageToGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                    const char* fileName, int isBitmap, const GraphImage* image,
                    const GraphImage* alpha, int srcX, int srcY, int handle, int reverse) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  char directory[4096];
  CurrentDirectory(directory);
  RecordSource(g, SourceFormat(format, isBitmap, image), directory, fileName, reverse, srcX, srcY);
  return BackEndOf(g).TransferImageToGraph(format, bitmap, alphaBitmap, srcX, srcY, g, isBitmap,
                                           image, alpha);
}

// This is the bitmap form, so no decoded image or alpha image is passed, and the source format
// comes from the format argument.
int BltBitmapToGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                     const char* fileName, int srcX, int srcY, int handle, int reverse) {
  return BltImageToGraph(format, bitmap, alphaBitmap, fileName, 1, nullptr, nullptr, srcX, srcY,
                         handle, reverse);
}

// The recorded source place is the rectangle's top-left corner, not the destination; srcRect must
// be non-null.
int BltImageRectToGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                        const char* fileName, int isBitmap, const GraphImage* image,
                        const GraphImage* alpha, const RECT* srcRect, int destX, int destY,
                        int handle, int reverse) {
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  char directory[4096];
  CurrentDirectory(directory);
  RecordSource(g, SourceFormat(format, isBitmap, image), directory, fileName, reverse,
               srcRect->left, srcRect->top);
  return BackEndOf(g).TransferImageToGraphRect(format, bitmap, alphaBitmap, srcRect, destX, destY,
                                               g, isBitmap, image, alpha);
}

int BltBmpToDivGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                     const char* fileName, int isBitmap, const GraphImage* image,
                     const GraphImage* alpha, int allNum, int xNum, int yNum, int width,
                     int height, const int* handles, int reverse) {
  (void)yNum;
  if (GraphicsDisabled()) return -1;  // nothing is written while a surface is locked
  char directory[4096];
  CurrentDirectory(directory);
  // Counts and columns of zero or below fail before anything is allocated or recorded.
  if (allNum <= 0 || xNum <= 0) return -1;
  GraphData** list = static_cast<GraphData**>(std::malloc(sizeof(GraphData*) * size_t(allNum)));
  if (!list) {
    WriteLog("メモリの確保に失敗しました in BltBmpToDivGraph \n");
    return -1;
  }
  const ColorInfo sourceFormat = SourceFormat(format, isBitmap, image);
  int column = 0, row = 0;
  // Cells run left to right, then down. With xNum 3, width 32 and height 16, cell 4 is column 1,
  // row 1, so it records (32,16). With reverse 1 the column is mirrored: cell 3 records x =
  // 32*(3-1-0) = 64.
  for (int i = 0; i < allNum; ++i) {
    GraphData* g = GetGraphData(handles[i]);
    // One bad handle fails the whole set, though the cells before it already hold their new
    // source.
    if (!g) {
      std::free(list);
      return -1;
    }
    list[i] = g;
    // Far cell sizes are multiplied out in 64 bits.
    const int64_t x = int64_t(width) * (reverse == 1 ? xNum - 1 - column : column);
    RecordSource(g, sourceFormat, directory, fileName, reverse, x, int64_t(height) * row);
    if (++column == xNum) {
      column = 0;
      ++row;
    }
  }
  // Only the first graphic's back end is called, and it receives the list of every cell.
  int result = BackEndOf(list[0]).TransferImageToDivGraph(format, bitmap, alphaBitmap, list, allNum,
                                                          isBitmap, image, alpha);
  std::free(list);
  return result;
}

int BltBitmapToDivGraph(const ColorInfo* format, HBITMAP bitmap, HBITMAP alphaBitmap,
                        const char* fileName, int allNum, int xNum, int yNum, int width,
                        int height, const int* handles, int reverse) {
  return BltBmpToDivGraph(format, bitmap, alphaBitmap, fileName, 1, nullptr, nullptr, allNum, xNum,
                          yNum, width, height, handles, reverse);
}

// This asks the row that ChooseBackEnd gives a new graphic, so the format matches what
// AddGraphData sets for the same use3D and alpha flag.
int GetNewGraphColorFormat(int use3D, ColorInfo* out, int alphaFlag) {
  return GraphBackEndTable[ChooseBackEnd(use3D)].GetGraphColorFormat(out, alphaFlag);
}
