// The per-draw record of the software rasterisers.
#include "raster/draw_frame.h"

#include <algorithm>
#include <cstring>

#include "d3d/d3d.h"

namespace raster {

namespace {

// The copy a tiling or chip map holds (HoldOwnBlockCopy): the size and
// layout of the surface it copies, only `block` copied. It lasts one call,
// so nothing else clears it.
struct HeldBlockRecord {
  plat::DdSurface* of = nullptr;  // null: none held
  plat::DdSurface* copy = nullptr;
  RECT block{};
} HeldBlock;

// True only while a copy is held for this very surface and r lies wholly inside the held block,
// edges included: with block {10,10,50,50}, r {10,20,50,40} qualifies, but {5,20,30,40} does not.
bool InHeldBlock(plat::DdSurface* source, const RECT& r) {
  const RECT& b = HeldBlock.block;
  return HeldBlock.of && source == HeldBlock.of && r.left >= b.left && r.top >= b.top && r.right <= b.right &&
         r.bottom <= b.bottom;
}

}  // namespace

// Uses the state that DDrawData.State points to when it is set, and otherwise the one
// GetDrawStateData returns.
GraphDrawState& DrawState() { return DDrawData.State ? *DDrawData.State : *GetDrawStateData(); }

// The mask surface, when masking is on and one exists, wins over the draw target; inVideo is also
// set by TargetInVideoMemory even when the mask is the one returned.
plat::DdSurface* ChooseDestination(const GraphDrawState& s, bool* inVideo) {
  plat::DdSurface* mask = s.MaskUse ? GetMaskSurface() : nullptr;
  *inVideo = (mask && s.MaskSurfaceInVideoMemory) || s.TargetInVideoMemory;
  return mask ? mask : DDrawData.DrawTarget;
}

// Returns false, leaving dest and inVideo unwritten, when a Direct3D target is set or no device
// exists; otherwise ends any pending 3D scene before software drawing begins.
bool BeginSoftwareDraw(const GraphDrawState& s, plat::DdSurface** dest, bool* inVideo) {
  if (DDrawData.D3DTarget || !DDrawData.Device) return false;
  *dest = ChooseDestination(s, inVideo);
  if (EndD3DSceneFirstFlag) EndD3DScene();
  return true;
}

// The surface bounds are shifted by ScreenArea's top-left, so the draw area is clipped in
// screen-offset coordinates: with ScreenArea.left = 100 on a 640-wide surface, x runs from -100 to
// 540. A null surface gives a zero-sized bound.
RECT WritableArea(plat::DdSurface* surface, const GraphDrawState& s) {
  RECT r = s.DrawArea;
  int w = 0, h = 0;
  if (surface) plat::GetDdSurfaceSize(surface, &w, &h);
  const RECT bounds{-s.ScreenArea.left, -s.ScreenArea.top, w - s.ScreenArea.left, h - s.ScreenArea.top};
  ClipRect(&r, &bounds);
  return r;
}

// Sizes arrive as int64 so that callers can subtract RECT edges without overflow; the screen size
// is the bound here.
bool FitsWorkSurface(int64_t w, int64_t h) {
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  return w <= sw && h <= sh;
}

bool InsideWorkSurface(const RECT& r) {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
}

// Splits the piece's 0xRRGGBB transparent colour into channels and converts it to the screen's
// pixel format.
uint32_t ScreenKeyOf(const BmpData& piece) {
  const uint32_t k = piece.TransColor;
  return uint32_t(RgbToScreenColor((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF));
}

// n is the 8-bit parameter scaled to sixteenths: p = 255 gives 16, p = 127 gives 8, p = 0 gives 0.
// Brightness counts as set unless Bright is all ones; its three factors come from bytes 1 to 3,
// and the low byte is unused.
BlendState ReadBlendState(const GraphDrawState& s) {
  BlendState b{};
  b.mode = s.BlendMode;
  b.p = uint32_t(s.BlendParam) & 0xFF;
  b.n = (b.p + 1) >> 4;
  b.bright = s.Bright != 0xFFFFFFFFu;
  b.factor[0] = (s.Bright >> 8) & 0xFF;
  b.factor[1] = (s.Bright >> 16) & 0xFF;
  b.factor[2] = (s.Bright >> 24) & 0xFF;
  b.coarse = CoarseBlendFlag != 0;
  b.mmx = MmxFlag != 0;
  return b;
}

// Copies `from` of the destination into Work1 at (x, y), and points the frame's work surface at
// Work1.
void ReadDestFromWork(DrawFrame* f, const RECT& from, int x, int y) {
  TransferSurfaceRect(DDrawData.Work1, f->dest, x, y, &from);
  f->work = DDrawData.Work1;
}

void ReadSourceFromWork(DrawFrame* f, plat::DdSurface* source, const RECT& from) {
  TransferSurfaceRect(DDrawData.Work2, source, 0, 0, &from);
  f->source = DDrawData.Work2;
}

// Tried in order: the held copy, then a Work2 copy when one is wanted or the source is the
// destination and it fits, then the source itself. A too-large own block is marked for LockFrame
// to copy into memory after locking. Returns true when a copy was made or will be made.
bool PlaceSource(DrawFrame* f, plat::DdSurface* source, const RECT& from, bool copyWanted) {
  const bool own = source == f->dest;
  if (own && InHeldBlock(source, from)) {
    f->source = HeldBlock.copy;
    return false;
  }
  if ((copyWanted || own) && FitsWorkSurface(int64_t(from.right) - from.left, int64_t(from.bottom) - from.top)) {
    ReadSourceFromWork(f, source, from);
    return true;
  }
  f->source = source;
  if (!own) return false;
  f->copiesOwnBlock = true;
  f->ownBlock = from;
  return true;
}

plat::DdSurface* HeldSource(plat::DdSurface* dest, plat::DdSurface* source, const RECT& r) {
  return source == dest && InHeldBlock(source, r) ? HeldBlock.copy : source;
}

// Both surfaces must report memory and share a bit depth, and the non-empty rectangle must lie
// within `from` and, placed at (x, y), within `to`.
bool CopiesWhole(plat::DdSurface* to, int x, int y, plat::DdSurface* from, const RECT& r) {
  int tw = 0, th = 0, tbits = 0, fw = 0, fh = 0, fbits = 0;
  if (!plat::GetDdSurfaceMemory(to, nullptr, nullptr, &tw, &th, &tbits) ||
      !plat::GetDdSurfaceMemory(from, nullptr, nullptr, &fw, &fh, &fbits) || tbits != fbits)
    return false;
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  return w > 0 && h > 0 && r.left >= 0 && r.top >= 0 && r.right <= fw && r.bottom <= fh && x >= 0 && y >= 0 &&
         x + w <= tw && y + h <= th;
}

bool SourceReadableInPlace(plat::DdSurface* source, const RECT& block, plat::DdSurface* dest) {
  return source != dest && CopiesWhole(DDrawData.Work2, 0, 0, source, block) && !plat::IsDdSurfaceLocked(source);
}

namespace {

// The own block copied out of the locked destination; the source then reads
// the copy from its corner.
void CopyOwnBlock(DrawFrame* f) {
  // Needs destBits, so it runs only after the destination is locked. The copy is tightly packed,
  // so its pitch is one row of bits / 8 bytes per pixel.
  int bits = 0;
  plat::GetDdSurfaceMemory(f->dest, nullptr, nullptr, nullptr, nullptr, &bits);
  const RECT& b = f->ownBlock;
  const size_t bytes = size_t(bits / 8), rowBytes = size_t(b.right - b.left) * bytes;
  const int rows = b.bottom - b.top;
  f->ownCopy.resize(rowBytes * size_t(rows));
  for (int y = 0; y < rows; ++y)
    std::memcpy(f->ownCopy.data() + size_t(y) * rowBytes,
                f->destBits + int64_t(b.top + y) * f->destPitch + int64_t(b.left) * int64_t(bytes), rowBytes);
  f->sourceBits = f->ownCopy.data();
  f->sourcePitch = int(rowBytes);
}

}  // namespace

// Locks the destination, then a separate source, then the work surface; readFlags applies only to
// the last two. A failed lock exits with texts[0], texts[1] or texts[2] in that order.
void LockFrame(DrawFrame* f, uint32_t readFlags, const char* const texts[3]) {
  void* bits = nullptr;
  if (!plat::LockDdSurface(f->dest, plat::kLockWait, &f->destPitch, &bits)) ExitWithError(texts[0]);
  f->destBits = static_cast<uint8_t*>(bits);
  if (f->source && f->source == f->dest) {
    f->sourceBits = f->destBits;
    f->sourcePitch = f->destPitch;
    if (f->copiesOwnBlock) CopyOwnBlock(f);
  } else if (f->source) {
    if (!plat::LockDdSurface(f->source, plat::kLockWait | readFlags, &f->sourcePitch, &bits)) {
      plat::UnlockDdSurface(f->dest);
      ExitWithError(texts[1]);
    }
    f->sourceBits = static_cast<uint8_t*>(bits);
  }
  if (f->work) {
    if (!plat::LockDdSurface(f->work, plat::kLockWait | readFlags, &f->workPitch, &bits)) {
      if (f->source) plat::UnlockDdSurface(f->source);
      plat::UnlockDdSurface(f->dest);
      ExitWithError(texts[2]);
    }
    f->workBits = static_cast<uint8_t*>(bits);
  }
}

// A source that is the destination is unlocked only once, through dest.
void UnlockFrame(const DrawFrame& f) {
  plat::UnlockDdSurface(f.dest);
  if (f.source && f.source != f.dest) plat::UnlockDdSurface(f.source);
  if (f.work) plat::UnlockDdSurface(f.work);
}

}  // namespace raster

bool HoldOwnBlockCopy(GraphData* const* graphs, int count) {
  using namespace raster;
  // Only one copy is held at a time; a second call returns false until ReleaseOwnBlockCopy.
  if (HeldBlock.of || !graphs) return false;
  bool inVideo = false;
  plat::DdSurface* dest = ChooseDestination(DrawState(), &inVideo);
  if (!dest) return false;
  plat::DdSurfaceDesc desc{};
  plat::GetDdSurfaceSize(dest, &desc.Width, &desc.Height);
  // The blocks on the destination, and the rectangle round them.
  RECT block{desc.Width, desc.Height, 0, 0};
  for (int i = 0; i < count; ++i) {
    const GraphData* g = graphs[i];
    // Only DirectDraw graphics have pieces; Direct3D ones hold texture tiles.
    const int index = g && g->BackEnd == 0 && g->PieceCount > 0 ? g->Piece[0] : -1;
    const BmpData* piece = index >= 0 && index < kMaxBmpData ? BmpDataTable.Data[index] : nullptr;
    if (!piece || piece->Surface != dest) continue;
    block.left = std::min(block.left, int(piece->SrcX));
    block.top = std::min(block.top, int(piece->SrcY));
    block.right = std::max(block.right, piece->SrcX + piece->Width);
    block.bottom = std::max(block.bottom, piece->SrcY + piece->Height);
  }
  const RECT all{0, 0, desc.Width, desc.Height};
  ClipRect(&block, &all);
  if (block.right <= block.left || block.bottom <= block.top) return false;
  // What earlier draws left batched for the 3D device lands before the copy.
  if (EndD3DSceneFirstFlag) EndD3DScene();
  plat::DdSurface* copy = CopySurfaceAside(dest, plat::kCapsOffscreenPlain, &block);
  if (!copy) return false;
  HeldBlock.of = dest;
  HeldBlock.copy = copy;
  HeldBlock.block = block;
  return true;
}

void ReleaseOwnBlockCopy() {
  plat::ReleaseDdSurface(raster::HeldBlock.copy);
  // Resetting `of` to null lets HoldOwnBlockCopy hold a new copy.
  raster::HeldBlock = raster::HeldBlockRecord{};
}
