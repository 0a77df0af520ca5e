// Shared surfaces and graphic pieces: the two tables, piece creation and
// deletion, pixel transfer into pieces and the locks of pieces and main
// surfaces.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/graphics.h"
#include "platform/gdi.h"
#include "platform/gdi_dib.h"

// Table of shared surface records, indexed by slot; Count is the number of occupied slots and is
// kept in step by AddSurfaceManageData and FreeSurfaceManageSlot.
SurfaceManageTableData SurfaceManageTable;
// Table of graphic pieces; UsedLength is one past the highest occupied slot, so scans stop there,
// and Count is the number of occupied slots.
BmpDataTableData BmpDataTable;


// A shared surface's pixels between the release of its surface and the
// making of the next one.
struct KeptSurfacePixels {
  plat::DdPixelFormat Format;
  int Width, Height;
  // Width times bytes per pixel, with no pitch padding: Rows holds Height such rows packed back to
  // back.
  size_t RowBytes;
  uint8_t* Rows;
};

namespace {

// Works when nothing is kept, since FreeSurfaceRows returns on null; clearing Kept stops a later
// call from freeing the same memory again.
void FreeKeptPixels(SurfaceManageData* m) {
  FreeSurfaceRows(m->Kept);
  m->Kept = nullptr;
}

// The slot must be occupied. Frees the kept pixels, the User array and the record, and drops
// Count; the surface itself is not released here.
void FreeSurfaceManageSlot(int index) {
  SurfaceManageData* m = SurfaceManageTable.Data[index];
  FreeKeptPixels(m);
  std::free(m->User);
  std::free(m);
  SurfaceManageTable.Data[index] = nullptr;
  --SurfaceManageTable.Count;
}

// trans is packed as 0xRRGGBB, e.g. 0xFF00FF gives red 0xFF, green 0, blue 0xFF converted to the
// screen's pixel value; at 8-bit depth the key is always 0.
uint32_t ColorKeyOf(uint32_t trans) {
  if (GetScreenColorDepth() == 8) return 0;
  return static_cast<uint32_t>(RgbToScreenColor((trans >> 16) & 0xFF, (trans >> 8) & 0xFF, trans & 0xFF));
}

// The lock record of a screen (-4, -3, -2); null for a piece.
MainSurfaceLock* ScreenLock(int target) {
  // The lock slots do not follow the numbers' order: -4 uses Lock[0], -2 uses Lock[1] and -3 uses
  // Lock[2].
  switch (target) {
    case -4:
      return &DDrawData.Lock[0];
    case -2:
      return &DDrawData.Lock[1];
    case -3:
      return &DDrawData.Lock[2];
    default:
      return nullptr;
  }
}

// The surface and lock record of a lock target (-4, -3, -2 or a piece).
bool LockTarget(int target, plat::DdSurface** surface, uint8_t** locked, int** pitch, void*** pixels) {
  // Screens map to Primary (-4), Back (-2) or Work1 (-3); any other target must be an occupied
  // piece slot, otherwise false and the outputs are left unset.
  MainSurfaceLock* l = ScreenLock(target);
  if (!l) {
    // Negative targets other than the three screens fail here, as do empty slots.
    if (target < 0 || target >= kMaxBmpData || !BmpDataTable.Data[target]) return false;
    BmpData* b = BmpDataTable.Data[target];
    *surface = b->Surface;
    *locked = &b->Locked;
    *pitch = &b->LockPitch;
    *pixels = &b->LockPixels;
    return true;
  }
  *surface = target == -4 ? DDrawData.Primary : target == -2 ? DDrawData.Back : DDrawData.Work1;
  *locked = &l->Locked;
  *pitch = &l->Pitch;
  *pixels = &l->Pixels;
  return true;
}

// Cuts a transfer to what both the source (sw x sh) and the destination
// surface (dw x dh) hold, moving the destination point along with the
// rectangle's corner; false when nothing is left to copy.
bool ClipTransfer(RECT* rc, int* x, int* y, int sw, int sh, int dw, int dh) {
  // Widened to 64 bits so that subtracting negative corners and adding dw - dx cannot overflow
  // int.
  int64_t l = rc->left, t = rc->top, r = rc->right, b = rc->bottom, dx = *x, dy = *y;
  // A source corner left of or above 0 moves the destination by the same amount, e.g. left -3 with
  // x 10 becomes left 0, x 13.
  if (l < 0) dx -= l, l = 0;
  if (t < 0) dy -= t, t = 0;
  // A destination left of or above 0 trims the source instead, e.g. x -5 with left 2 becomes left
  // 7, x 0.
  if (dx < 0) l -= dx, dx = 0;
  if (dy < 0) t -= dy, dy = 0;
  // The right edge is the least of the requested edge, the source width and the room left in the
  // destination: l 7, dx 0, dw 100 allows at most 107.
  r = std::min<int64_t>({r, sw, l + (dw - dx)});
  b = std::min<int64_t>({b, sh, t + (dh - dy)});
  // Nothing left to copy: rc, x and y keep their earlier values.
  if (r <= l || b <= t) return false;
  *rc = RECT{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)};
  *x = static_cast<int>(dx);
  *y = static_cast<int>(dy);
  return true;
}

// The surface was made again while it was locked: what the lock shows (the
// held surface's memory, at lockPixels) goes into the new surface when that
// has the held one's format. The held one counts as lost after the
// display's loss, so it is read through the lock.
void CopyLockIntoNewSurface(const void* lockPixels, int lockPitch, plat::DdSurface* held, plat::DdSurface* fresh) {
  plat::DdPixelFormat heldFormat{}, freshFormat{};
  plat::GetDdSurfacePixelFormat(held, &heldFormat);
  plat::GetDdSurfacePixelFormat(fresh, &freshFormat);
  // Formats are compared byte for byte; any difference leaves the new surface as it was made.
  if (std::memcmp(&heldFormat, &freshFormat, sizeof heldFormat) != 0) return;
  int pitch = 0;
  void* into = nullptr;
  // A refused lock of the new surface skips the copy without reporting it.
  if (!plat::LockDdSurface(fresh, plat::kLockWait | plat::kLockWriteOnly, &pitch, &into)) return;
  int w = 0, h = 0, heldW = 0, heldH = 0;
  plat::GetDdSurfaceSize(fresh, &w, &h);
  plat::GetDdSurfaceSize(held, &heldW, &heldH);
  // Bytes per row come from the narrower width and the screen depth rounded up to whole bytes,
  // e.g. widths 640 and 800 at 16 bits give 1280 bytes; rows are limited to the lower height.
  const size_t row = size_t(std::min(w, heldW)) * size_t((GetScreenColorDepth() + 7) / 8);
  for (int y = 0; y < std::min(h, heldH); ++y)
    std::memcpy(static_cast<uint8_t*>(into) + size_t(y) * size_t(pitch),
                static_cast<const uint8_t*>(lockPixels) + size_t(y) * size_t(lockPitch), row);
  plat::UnlockDdSurface(fresh);
}

// Another piece of b's surface that holds a lock of it (a derived graphic
// and its source share one surface), or null.
const BmpData* SurfaceLockHolder(const BmpData& b) {
  // The first other piece with the same SurfaceRecord index and a held lock surface is returned; b
  // itself is skipped.
  for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
    const BmpData* o = BmpDataTable.Data[i];
    if (o && o != &b && o->LockSurface && o->SurfaceRecord == b.SurfaceRecord) return o;
  }
  return nullptr;
}

}  // namespace

// Returns the slot index of a new record, or -1 when the table is full or memory runs out.
int AddSurfaceManageData(int count, int kind, int width, int height) {
  if (SurfaceManageTable.Count >= kMaxSurfaceManage) {
    WriteLog("サーフェスの管理数が許容量を越えました。\n");
    return -1;
  }
  // The first empty slot; the Count check above means one exists as long as Count matches the
  // occupied slots.
  int index = 0;
  while (index < kMaxSurfaceManage && SurfaceManageTable.Data[index]) ++index;
  auto* m = static_cast<SurfaceManageData*>(std::calloc(1, sizeof(SurfaceManageData)));
  // A count of zero or less still allocates one element, so User is never null in a record.
  auto* user = static_cast<int32_t*>(std::calloc(count > 0 ? static_cast<size_t>(count) : 1, sizeof(int32_t)));
  // If either allocation failed both are freed (freeing null does nothing) and the table is
  // unchanged.
  if (!m || !user) {
    std::free(m);
    std::free(user);
    WriteLog("サーフェス管理用データを保存するメモリ領域の確保に失敗しました\n");
    return -1;
  }
  m->User = user;
  // The reference count starts at count; it and the sizes below are truncated to 16 bits.
  m->RefCount = static_cast<uint16_t>(count);
  m->Kind = static_cast<uint8_t>(kind);
  m->Width = static_cast<uint16_t>(width);
  m->Height = static_cast<uint16_t>(height);
  SurfaceManageTable.Data[index] = m;
  ++SurfaceManageTable.Count;
  return index;
}

// Frees the record whatever its reference count; -1 for an out-of-range or empty slot.
int DeleteSurfaceManageData(int index) {
  if (index < 0 || index >= kMaxSurfaceManage || !SurfaceManageTable.Data[index]) return -1;
  FreeSurfaceManageSlot(index);
  return 0;
}

// Returns the new count, or -1 for an out-of-range or empty slot.
int AddSurfaceManageRef(int index) {
  SurfaceManageData* m = GetSurfaceManageData(index);
  return m ? ++m->RefCount : -1;
}

// Stops at zero and returns what is left; zero means the last reference is gone, but the record is
// not freed here (DeleteBmpData does that).
int ReleaseSurfaceManageRef(int index) {
  SurfaceManageData* m = GetSurfaceManageData(index);
  if (!m) return -1;
  if (m->RefCount > 0) --m->RefCount;
  return m->RefCount;
}

SurfaceManageData* GetSurfaceManageData(int index) {
  if (index < 0 || index >= kMaxSurfaceManage) return nullptr;
  return SurfaceManageTable.Data[index];
}

// Clears Visited on every occupied record; always returns 0.
int ResetSurfaceManageVisitFlags() {
  for (SurfaceManageData* m : SurfaceManageTable.Data) {
    if (m) m->Visited = 0;
  }
  return 0;
}

KeptSurfacePixels* CopySurfaceRows(plat::DdSurface* surface) {
  void* pixels = nullptr;
  int pitch = 0, width = 0, height = 0, bits = 0;
  // Fails without allocating when the surface's memory cannot be reached.
  if (!plat::GetDdSurfaceMemory(surface, &pixels, &pitch, &width, &height, &bits)) return nullptr;
  // bits / 8 truncates, e.g. 640 pixels at 32 bits give 2560 bytes per row.
  const size_t rowBytes = size_t(width) * size_t(bits / 8);
  auto* kept = static_cast<KeptSurfacePixels*>(std::calloc(1, sizeof(KeptSurfacePixels)));
  // At least one byte is asked for, so a zero-sized surface does not yield a null that would read
  // as failure.
  uint8_t* rows = static_cast<uint8_t*>(std::malloc(std::max<size_t>(rowBytes * size_t(height), 1)));
  if (!kept || !rows) {
    std::free(kept);
    std::free(rows);
    return nullptr;
  }
  // The format is stored so WriteSurfaceRows can refuse a surface that differs.
  plat::GetDdSurfacePixelFormat(surface, &kept->Format);
  kept->Width = width;
  kept->Height = height;
  kept->RowBytes = rowBytes;
  kept->Rows = rows;
  for (int y = 0; y < height; ++y) {
    // The source is stepped by its pitch in 64 bits, the copy is packed by RowBytes.
    std::memcpy(rows + rowBytes * size_t(y), static_cast<uint8_t*>(pixels) + int64_t(y) * pitch, rowBytes);
  }
  return kept;
}

bool WriteSurfaceRows(const KeptSurfacePixels* kept, plat::DdSurface* surface) {
  if (!kept) return false;
  void* pixels = nullptr;
  int pitch = 0, width = 0, height = 0;
  plat::DdPixelFormat format{};
  plat::GetDdSurfacePixelFormat(surface, &format);
  // Pixels go back only into a surface of the same width, height and format; otherwise false and
  // the surface is untouched.
  const bool fits = plat::GetDdSurfaceMemory(surface, &pixels, &pitch, &width, &height, nullptr) &&
                    width == kept->Width && height == kept->Height &&
                    std::memcmp(&format, &kept->Format, sizeof format) == 0;
  if (!fits) return false;
  for (int y = 0; y < height; ++y) {
    std::memcpy(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch, kept->Rows + kept->RowBytes * size_t(y),
                kept->RowBytes);
  }
  return true;
}

void FreeSurfaceRows(KeptSurfacePixels* kept) {
  if (!kept) return;
  std::free(kept->Rows);
  std::free(kept);
}

// Any earlier copy is dropped first, so at most one copy is kept per record.
void KeepSurfacePixels(int index, plat::DdSurface* surface) {
  SurfaceManageData* m = GetSurfaceManageData(index);
  if (!m) return;
  FreeKeptPixels(m);
  // Without the memory the graphic is left to the restore callback, as
  // after a real loss.
  m->Kept = CopySurfaceRows(surface);
}

// The kept copy is freed after one attempt, whether it fitted or not, so a second call returns
// false.
bool PutBackSurfacePixels(int index, plat::DdSurface* surface) {
  SurfaceManageData* m = GetSurfaceManageData(index);
  if (!m || !m->Kept) return false;
  const bool fits = WriteSurfaceRows(m->Kept, surface);
  FreeKeptPixels(m);
  return fits;
}

// Makes a system-memory surface of the source's size and format; with block only that rectangle is
// copied, at the same coordinates, otherwise the whole surface.
plat::DdSurface* CopySurfaceAside(plat::DdSurface* source, uint32_t caps, const RECT* block) {
  plat::DdSurfaceDesc desc{};
  desc.Caps = caps | plat::kCapsSystemMemory;
  plat::GetDdSurfaceSize(source, &desc.Width, &desc.Height);
  desc.HasPixelFormat = true;
  plat::GetDdSurfacePixelFormat(source, &desc.PixelFormat);
  plat::DdSurface* copy = plat::CreateDdSurface(DDrawData.Device, &desc);
  // Copied without a colour key so transparent pixels come across too; a failed create or copy
  // returns null.
  if (!copy || !plat::BltFastDd(copy, block ? block->left : 0, block ? block->top : 0, source, block,
                                plat::kBltFastNoColorKey)) {
    plat::ReleaseDdSurface(copy);
    return nullptr;
  }
  // Keyed draws from the copy key out what they would have keyed out of the source.
  uint32_t low = 0, high = 0;
  if (plat::GetDdColorKey(source, &low, &high)) plat::SetDdColorKey(copy, low, high);
  return copy;
}

// Lock calls nest: only the first locks the surface, later ones count up and hand out the same
// pointer but return -1.
int LockSurfaceManageData(int index, int* outPitch, void** outPixels) {
  SurfaceManageData* m = GetSurfaceManageData(index);
  if (!m) return -1;
  if (m->LockCount != 0) {
    if (outPitch && outPixels) *outPitch = m->LockPitch, *outPixels = m->LockPixels;
    ++m->LockCount;
    return -1;
  }
  if (!plat::LockDdSurface(m->Surface, plat::kLockWait, &m->LockPitch, &m->LockPixels)) {
    // A refused first lock ends the program.
    ExitWithError("グラフィックのロックに失敗しました");
  }
  m->LockCount = 1;
  if (outPitch && outPixels) *outPitch = m->LockPitch, *outPixels = m->LockPixels;
  return 0;
}

// The surface is unlocked only when the count falls back to zero; -1 when nothing is locked.
int UnlockSurfaceManageData(int index) {
  SurfaceManageData* m = GetSurfaceManageData(index);
  if (!m || m->LockCount == 0) return -1;
  if (--m->LockCount == 0) plat::UnlockDdSurface(m->Surface);
  return 0;
}

// Returns the new piece's slot or -1; with pieceFlag 0 it gets a new surface record, otherwise it
// shares parent's, which must then be non-null.
int AddBmpData(int width, int height, int xInGraph, int yInGraph, int owner, int pieceFlag, const BmpData* parent,
               int sourceX, int sourceY, int alphaFlag) {
  if (!DDrawData.Device) {
    WriteLog("Ｇｒａｌｔライブラリが初期化されていません\n");
    return -1;
  }
  if (BmpDataTable.Count >= kMaxBmpData) {
    WriteLog("２Ｄグラフィックの量が許容量を越えました\n");
    return -1;
  }
  int index = 0;
  while (index < BmpDataTable.UsedLength && BmpDataTable.Data[index]) ++index;
  auto* record = static_cast<BmpData*>(std::calloc(1, sizeof(BmpData)));
  if (!record) {
    WriteLog("メモリの確保に失敗しました in AddBmpData \n");
    return -1;
  }
  BmpDataTable.Data[index] = record;
  if (pieceFlag == 0) {
    // The new record's reference count starts at 1 for this piece.
    int m = AddSurfaceManageData(1, 0, width, height);
    if (m == -1) {
      std::free(record);
      BmpDataTable.Data[index] = nullptr;
      return -1;
    }
    record->SurfaceRecord = m;
    InitBmpData(width, height, xInGraph, yInGraph, owner, GraphManage.DrawState.TransColor, GetScreenColorDepth(),
                alphaFlag, record, DDrawData.Device, 0, nullptr, 0, 0);
  } else {
    // The shared record gains a reference that DeleteBmpData gives back.
    AddSurfaceManageRef(parent->SurfaceRecord);
    record->SurfaceRecord = parent->SurfaceRecord;
    InitBmpData(width, height, xInGraph, yInGraph, owner, 0, 0, 0, record, nullptr, 1, parent, sourceX, sourceY);
  }
  ++BmpDataTable.Count;
  // UsedLength grows only when the slot was appended.
  if (index == BmpDataTable.UsedLength) ++BmpDataTable.UsedLength;
  return index;
}

// A piece takes its parent's surface, alpha buffer pointer, sizes and key; otherwise a surface is
// made. depth is not used.
int InitBmpData(int width, int height, int xInGraph, int yInGraph, int owner, unsigned transparentColour,
                int depth, int alphaFlag, BmpData* record, plat::DdDevice* device, int pieceFlag,
                const BmpData* parent, int sourceX, int sourceY) {
  (void)depth;
  if (pieceFlag == 1) {
    record->Surface = parent->Surface;
    record->SurfaceWidth = parent->SurfaceWidth;
    record->SurfaceHeight = parent->SurfaceHeight;
    record->InVideoMemory = parent->InVideoMemory;
    record->AlphaBuffer = parent->AlphaBuffer;
    record->AlphaPitch = parent->AlphaPitch;
    record->HasAlpha = parent->HasAlpha;
    record->SurfaceRecord = parent->SurfaceRecord;
    record->TransColor = parent->TransColor;
  } else {
    int screenW = 0;
    GetScreenSize(&screenW, nullptr);
    // System memory is used when the switch asks for it, the graphic is wider than the screen, or
    // 3D surfaces are turned off.
    int systemOnly = (DeviceSwitch.GraphSystemMemory || width > screenW || DeviceSwitch.No3DSurfaces) ? 1 : 0;
    CreateOffscreenSurface(device, &record->Surface, &record->InVideoMemory, systemOnly, width, height);
    record->TransColor = transparentColour;
    uint32_t key = ColorKeyOf(transparentColour);
    // Both ends of the key range are the same value; failure ends the program.
    if (!plat::SetDdColorKey(record->Surface, key, key)) {
      ExitWithError("サーフェイスのカラーキーの設定に失敗しました");
    }
    if (alphaFlag) {
      // One byte per pixel, width bytes per row, filled with 255; if the allocation fails HasAlpha
      // stays 0.
      record->AlphaPitch = width;
      record->AlphaBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
      if (record->AlphaBuffer) std::memset(record->AlphaBuffer, 255, static_cast<size_t>(width) * height);
    }
    record->SurfaceWidth = static_cast<uint16_t>(width);
    record->SurfaceHeight = static_cast<uint16_t>(height);
    record->HasAlpha = (alphaFlag && record->AlphaBuffer) ? 1 : 0;
  }
  record->Locked = 0;
  record->XInGraph = static_cast<uint16_t>(xInGraph);
  record->YInGraph = static_cast<uint16_t>(yInGraph);
  record->Width = static_cast<uint16_t>(width);
  record->Height = static_cast<uint16_t>(height);
  record->Owner = owner;
  // For a piece, where it starts in the parent's surface.
  record->SrcX = static_cast<uint16_t>(sourceX);
  record->SrcY = static_cast<uint16_t>(sourceY);
  return 0;
}

int DeleteBmpData(int index) {
  // Returns 0 even for a bad slot, and deletes nothing while graphics are disabled (any lock held,
  // see LockBmpSurface).
  if (index < 0 || index >= kMaxBmpData || !BmpDataTable.Data[index]) return 0;
  if (GraphManage.DrawState.GraphicsDisabled) return 0;
  BmpData* b = BmpDataTable.Data[index];
  // Gives back the reference taken when this piece was locked.
  if (b->LockSurface) plat::ReleaseDdSurface(b->LockSurface);
  SurfaceManageData* m = GetSurfaceManageData(b->SurfaceRecord);
  // The surface and alpha buffer are freed only by the last piece sharing them, or when the record
  // is gone.
  if (!m || ReleaseSurfaceManageRef(b->SurfaceRecord) == 0) {
    if (m) FreeSurfaceManageSlot(b->SurfaceRecord);
    if (b->Surface) plat::ReleaseDdSurface(b->Surface);
    if (b->HasAlpha) std::free(b->AlphaBuffer);
  }
  --BmpDataTable.Count;
  std::free(b);
  BmpDataTable.Data[index] = nullptr;
  // Deleting the highest slot shrinks UsedLength past trailing empty slots: with slots 0 and 1
  // used, 2 empty and 3 deleted, it becomes 2.
  if (index == BmpDataTable.UsedLength - 1) {
    int used = index;
    while (used > 0 && !BmpDataTable.Data[used - 1]) --used;
    BmpDataTable.UsedLength = used;
  }
  return 0;
}

int DeleteAllBmpData() {
  if (!DDrawData.Device) return -1;
  if (GraphManage.DrawState.GraphicsDisabled) return 0;
  // Read once because each deletion can shrink UsedLength.
  int used = BmpDataTable.UsedLength;
  for (int i = 0; i < used; ++i) {
    if (BmpDataTable.Data[i]) DeleteBmpData(i);
  }
  return 0;
}

// Copies sourceRect of the bitmap or image to (x, y) in the piece's surface, clipped on both
// sides, and fills the alpha buffer when the piece has one.
int TransferImageToBmpData(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                           const RECT* sourceRect, int x, int y, int index, int isBitmap, const GraphImage* image,
                           const GraphImage* alphaImage) {
  if (!DDrawData.Device) return -1;
  if (GraphManage.DrawState.GraphicsDisabled) return 0;
  if (index < 0 || index >= kMaxBmpData || !BmpDataTable.Data[index]) return -1;
  if (isBitmap ? !bitmap : !image) return -1;
  BmpData* r = BmpDataTable.Data[index];
  plat::DdSurface* s = r->Surface;
  // Never read past the source images nor write past the piece's surface.
  RECT rc = *sourceRect;
  int sw = isBitmap ? bitmap->width : image->width, sh = isBitmap ? bitmap->height : image->height;
  if (isBitmap && alphaBitmap) sw = std::min(sw, alphaBitmap->width), sh = std::min(sh, alphaBitmap->height);
  // A separate alpha image limits the area only when the image has no alpha channel of its own.
  if (!isBitmap && alphaImage && image->format.AlphaWidth == 0) {
    sw = std::min(sw, static_cast<int>(alphaImage->width));
    sh = std::min(sh, static_cast<int>(alphaImage->height));
  }
  if (!ClipTransfer(&rc, &x, &y, sw, sh, r->SurfaceWidth, r->SurfaceHeight)) {
    // Nothing of the rectangle lies on both sides.
  } else if (GetScreenColorDepth() == 8) {
    plat::Dc* mem = plat::CreateMemoryDc();
    plat::Dc* dc = plat::GetSurfaceDc(s);
    if (!dc) {
      plat::DeleteMemoryDc(mem);
      return -1;
    }
    HBITMAP section = nullptr;
    if (isBitmap) {
      plat::SelectDcBitmap(mem, bitmap);
    } else {
      struct {
        BITMAPINFO info;
        RGBQUAD more[255];
      } info{};
      void* bits = nullptr;
      // -1 is failure; 1 means bits was allocated and is freed once the section is made.
      int rc2 = ConvertGraphImageToDib(image, &info.info, &bits, 0);
      if (rc2 == -1) ExitWithError("GraphImage を BMP に変換する処理が失敗しました");
      ColorInfo format = ScreenColorInfo;
      section = CreateDIBGraphFromBmpData(&info.info, bits, 0, &format);
      if (!section) ExitWithError("ＢＭＰデータからＢＭＰハンドルを作成する処理が失敗しました");
      if (rc2 == 1) std::free(bits);
      plat::SelectDcBitmap(mem, section);
    }
    plat::BitBltDc(dc, x, y, rc.right - rc.left, rc.bottom - rc.top, mem, rc.left, rc.top);
    plat::ReleaseSurfaceDc(s, dc);
    plat::SelectDcBitmap(mem, nullptr);
    plat::DeleteMemoryDc(mem);
    if (section) plat::DeleteDibSection(section);
  } else {
    int pitch = 0;
    void* pixels = nullptr;
    // Other depths lock the surface and convert pixels straight into it.
    if (!plat::LockDdSurface(s, plat::kLockWait | plat::kLockWriteOnly, &pitch, &pixels)) {
      ExitWithError("ＢＭＰサーフェスのロックに失敗しました");
    }
    if (isBitmap) {
      ConvertImageToSurface(pixels, pitch, &ScreenColorInfo, bitmap->bits, bitmap->widthBytes, bitmapFormat,
                            nullptr, 0, nullptr, x, y, &rc, 0, 0, 0, GetImageConvertFlag(), 0);
    } else {
      ConvertImageToSurface(pixels, pitch, &ScreenColorInfo, image->pixels, image->pitch, &image->format, nullptr,
                            0, nullptr, x, y, &rc, 0, 0, 0, 0, 0);
    }
    plat::UnlockDdSurface(s);
    if (r->HasAlpha) {
      const size_t fill = static_cast<size_t>(r->Height) * r->AlphaPitch;
      const ColorInfo alpha8{8, 1, 8, 8, 8, 8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
      if (isBitmap && alphaBitmap) {
        // The first byte of each pixel (blue of a 24-bit alpha image); a
        // bitmap of another depth is stepped by its own pixel size.
        const int step = std::max(1, alphaBitmap->bitsPerPixel / 8);
        int w = rc.right - rc.left, h = rc.bottom - rc.top;
        for (int row = 0; row < h; ++row) {
          const uint8_t* sp = alphaBitmap->bits + static_cast<size_t>(rc.top + row) * alphaBitmap->widthBytes +
                              static_cast<size_t>(rc.left) * step;
          uint8_t* dp = r->AlphaBuffer + static_cast<size_t>(y + row) * r->AlphaPitch + x;
          for (int col = 0; col < w; ++col) dp[col] = sp[col * step];
        }
      } else if (isBitmap) {
        // A bitmap with no alpha bitmap makes the graphic fully opaque.
        std::memset(r->AlphaBuffer, 255, fill);
      } else if (image->format.AlphaWidth != 0) {
        ConvertImageToSurface(r->AlphaBuffer, r->AlphaPitch, &alpha8, image->pixels, image->pitch, &image->format,
                              nullptr, 0, nullptr, x, y, &rc, 0, 0, 0, 0, 1);
      } else if (alphaImage) {
        // The alpha image's red channel is read as the alpha.
        ColorInfo af = alphaImage->format;
        af.AlphaWidth = af.RedWidth;
        af.AlphaShift = af.RedShift;
        af.AlphaMask = af.RedMask;
        ConvertImageToSurface(r->AlphaBuffer, r->AlphaPitch, &alpha8, alphaImage->pixels, alphaImage->pitch, &af,
                              nullptr, 0, nullptr, x, y, &rc, 0, 0, 0, 0, 1);
      } else {
        std::memset(r->AlphaBuffer, 255, fill);
      }
    }
  }
  // The key is set again after every call, including when nothing was copied.
  uint32_t key = ColorKeyOf(r->TransColor);
  plat::SetDdColorKey(s, key, key);
  return 0;
}

int TransferBitmapToBmpData(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                            int sourceX, int sourceY, int index) {
  return TransferImageToBmpDataPiece(bitmapFormat, bitmap, alphaBitmap, sourceX, sourceY, index, 1, nullptr,
                                     nullptr);
}

int TransferGraphImageToBmpData(const GraphImage* image, const GraphImage* alphaImage, int sourceX, int sourceY,
                                int index) {
  return TransferImageToBmpDataPiece(nullptr, nullptr, nullptr, sourceX, sourceY, index, 0, image, alphaImage);
}

// The rectangle is the piece's own size at (sourceX, sourceY), written at the surface's origin.
int TransferImageToBmpDataPiece(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                int sourceX, int sourceY, int index, int isBitmap, const GraphImage* image,
                                const GraphImage* alphaImage) {
  if (index < 0 || index >= kMaxBmpData || !BmpDataTable.Data[index]) return -1;
  const BmpData* b = BmpDataTable.Data[index];
  RECT r{sourceX, sourceY, sourceX + b->Width, sourceY + b->Height};
  return TransferImageToBmpData(bitmapFormat, bitmap, alphaBitmap, &r, 0, 0, index, isBitmap, image, alphaImage);
}

// Takes every third byte of each source row, packing width bytes per row into destination, which
// must hold width times rows bytes.
int CopyChannelToBytes(unsigned char* destination, int ignored, const unsigned char* source, int sourcePitch,
                       int width, int rows) {
  (void)ignored;
  for (int row = 0; row < rows; ++row) {
    const unsigned char* sp = source + static_cast<size_t>(row) * sourcePitch;
    for (int col = 0; col < width; ++col) *destination++ = sp[col * 3];
  }
  return 0;
}

int LockBmpSurface(int target, int* outPitch, void** outPixels) {
  if (!DDrawData.Device) return -1;
  plat::DdSurface* surface = nullptr;
  uint8_t* locked = nullptr;
  int* pitch = nullptr;
  void** pixels = nullptr;
  if (!LockTarget(target, &surface, &locked, &pitch, &pixels)) return -1;
  // A target locked already is not counted again: the existing pointer is handed out and -1
  // returned.
  if (*locked) {
    if (outPitch && outPixels) *outPitch = *pitch, *outPixels = *pixels;
    return -1;
  }
  BmpData* b = target >= 0 ? BmpDataTable.Data[target] : nullptr;
  // Pieces sharing a surface must not lock it twice, so the holder's lock is reused.
  if (const BmpData* holder = b ? SurfaceLockHolder(*b) : nullptr) {
    // The surface is locked already through another of its pieces: this
    // piece's lock shows the same memory.
    *pitch = holder->LockPitch;
    *pixels = holder->LockPixels;
    // The holder's lock surface is the one this piece holds a reference to.
    surface = holder->LockSurface;
  } else if (!plat::LockDdSurface(surface, plat::kLockWait, pitch, pixels)) {
    // A refused lock (a lost surface) is the caller's to handle, not a
    // reason to end the program.
    return -1;
  }
  if (b) {
    // The caller's pointer must outlive a loss of the display, which
    // releases the piece's surface and makes a new one: the locked surface
    // is held until the unlock.
    plat::AddDdSurfaceRef(surface);
    b->LockSurface = surface;
  } else if (MainSurfaceLock* l = ScreenLock(target)) {
    // The same for a screen: a back buffer of a flip chain goes only with
    // its primary, so the primary is held.
    l->Surface = surface;
    l->Held = (plat::GetDdSurfaceCaps(surface) & plat::kCapsBackBuffer) ? DDrawData.Primary : surface;
    plat::AddDdSurfaceRef(l->Held);
  }
  if (outPitch && outPixels) *outPitch = *pitch, *outPixels = *pixels;
  *locked = 1;
  // Every lock of every target counts here; while any is held graphics stay disabled.
  ++ScreenLockCount;
  SetGraphicsDisabled(1);
  return 0;
}

int UnlockBmpSurface(int target) {
  plat::DdSurface* surface = nullptr;
  uint8_t* locked = nullptr;
  int* pitch = nullptr;
  void** pixels = nullptr;
  if (!LockTarget(target, &surface, &locked, &pitch, &pixels) || !*locked) return -1;
  BmpData* b = target >= 0 ? BmpDataTable.Data[target] : nullptr;
  // Only the last piece letting go of a shared surface unlocks it; each piece still drops its own
  // reference.
  if (b && b->LockSurface) {
    plat::DdSurface* held = b->LockSurface;
    b->LockSurface = nullptr;
    // The surface stays locked while another piece's lock shows it.
    if (!SurfaceLockHolder(*b)) {
      // When the piece's surface was made again during the lock, what the lock showed is carried
      // into the new one.
      if (surface && surface != held) CopyLockIntoNewSurface(b->LockPixels, b->LockPitch, held, surface);
      plat::UnlockDdSurface(held);
    }
    plat::ReleaseDdSurface(held);
  } else if (MainSurfaceLock* l = ScreenLock(target); l && l->Held) {
    plat::DdSurface* lockedSurface = l->Surface;
    plat::DdSurface* held = l->Held;
    l->Surface = l->Held = nullptr;
    plat::UnlockDdSurface(lockedSurface);
    if (surface && surface != lockedSurface) CopyLockIntoNewSurface(l->Pixels, l->Pitch, lockedSurface, surface);
    plat::ReleaseDdSurface(held);
  } else {
    // A screen lock with nothing held is only unlocked.
    plat::UnlockDdSurface(surface);
  }
  *locked = 0;
  // The count never stays below zero; the last unlock enables graphics again.
  if (--ScreenLockCount <= 0) {
    ScreenLockCount = 0;
    SetGraphicsDisabled(0);
  }
  return 0;
}

// Screen locks with no held surface are marked unlocked, then the count is rebuilt from every lock
// flag.
void RecountLocksAfterRebuild() {
  ScreenLockCount = 0;
  for (MainSurfaceLock& l : DDrawData.Lock) {
    if (!l.Held) l.Locked = 0;
    ScreenLockCount += l.Locked;
  }
  for (int i = 0; i < BmpDataTable.UsedLength; ++i)
    if (const BmpData* b = BmpDataTable.Data[i]) ScreenLockCount += b->Locked;
}

void UnlockEverySurface() {
  // Screens first, then pieces; targets that are not locked just return -1.
  for (int target : {-4, -3, -2}) UnlockBmpSurface(target);
  for (int i = 0; i < BmpDataTable.UsedLength; ++i)
    if (BmpDataTable.Data[i]) UnlockBmpSurface(i);
}

// Every screen lock record is emptied; ScreenLockCount and the graphics-disabled state are left as
// they were.
void LetGoOfScreenLocks() {
  for (MainSurfaceLock& l : DDrawData.Lock) {
    if (l.Held) {
      plat::UnlockDdSurface(l.Surface);
      plat::ReleaseDdSurface(l.Held);
    }
    l = MainSurfaceLock{};
  }
}
