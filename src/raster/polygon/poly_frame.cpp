// The frame shared by the software rotation, quadrilateral and triangle
// drawing, and the per-call settings of the polygon kernels.
#include "raster/polygon/poly_frame.h"

#include "graphics/graph_manage.h"

namespace poly {

Layout Layout16Of(const ColorInfo& f) {
  if (f.RedMask == 0xF800 && f.GreenMask == 0x07E0 && f.BlueMask == 0x001F) return Layout::k565;
  if (f.RedMask == 0x7C00 && f.GreenMask == 0x03E0 && f.BlueMask == 0x001F) return Layout::k555;
  return Layout::kGeneric;
}

bool MakeGenericInfo(GenericInfo* info, int fill) {
  const ColorInfo& f = ScreenColorInfo;
  const uint32_t masks[3] = {f.RedMask, f.GreenMask, f.BlueMask};
  const int shifts[3] = {f.RedShift, f.GreenShift, f.BlueShift};
  const int widths[3] = {f.RedWidth, f.GreenWidth, f.BlueWidth};
  info->guard = info->low = 0;
  for (int c = 0; c < 3; ++c) {
    // A field a table row cannot index, or one that does not fit 16 bits.
    if (widths[c] < 1 || widths[c] > 8 || shifts[c] < 0 || shifts[c] + widths[c] > 16) return false;
    info->mask[c] = masks[c] & 0xFFFF;
    info->shift[c] = shifts[c];
    info->guard |= 1u << (shifts[c] + widths[c]);
    info->low |= 1u << shifts[c];
  }
  info->add = (info->mask[0] | info->mask[1] | info->mask[2]) & ~info->guard;
  info->fill = fill < 1 ? 1 : fill > 16 ? 16 : fill;
  return true;
}

Blend ReadBlend(const GraphDrawState& s) {
  Blend b{};
  b.mode = s.BlendMode;
  b.p = uint32_t(s.BlendParam) & 0xFF;
  b.n = (b.p + 1) >> 4;
  b.bright = s.Bright != 0xFFFFFFFFu;
  b.f[0] = (s.Bright >> 8) & 0xFF;
  b.f[1] = (s.Bright >> 16) & 0xFF;
  b.f[2] = (s.Bright >> 24) & 0xFF;
  b.coarse = CoarseBlendFlag != 0;
  return b;
}

GraphDrawState& DrawState() { return DDrawData.State ? *DDrawData.State : GraphManage.DrawState; }

plat::DdSurface* ChooseDestination(const GraphDrawState& s, bool* readsVideo) {
  plat::DdSurface* mask = s.MaskUse ? GetMaskSurface() : nullptr;
  *readsVideo = s.TargetInVideoMemory || (mask && s.MaskSurfaceInVideoMemory);
  return mask ? mask : DDrawData.DrawTarget;
}

RECT WritableArea(plat::DdSurface* surface, const GraphDrawState& s) {
  RECT r = s.DrawArea;
  int w = 0, h = 0;
  if (surface) plat::GetDdSurfaceSize(surface, &w, &h);
  const RECT bounds{-s.ScreenArea.left, -s.ScreenArea.top, w - s.ScreenArea.left, h - s.ScreenArea.top};
  ClipRect(&r, &bounds);
  return r;
}

BmpData* FirstPiece(const GraphData* graph) {
  if (!graph) return nullptr;
  const int index = graph->Piece[0];
  if (index < 0 || index >= kMaxBmpData) return nullptr;
  return BmpDataTable.Data[index];
}

bool InsideWorkSurface(const RECT& r) {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h;
}

void LockAll(Locks* l, const char* const texts[3]) {
  void* bits = nullptr;
  if (plat::LockDdSurface(l->dest, plat::kLockWait, &l->destPitch, &bits) != 0) ExitWithError(texts[0]);
  l->destBits = static_cast<uint8_t*>(bits);
  if (l->source) {
    if (plat::LockDdSurface(l->source, plat::kLockWait | plat::kLockReadOnly, &l->sourcePitch, &bits) != 0) {
      plat::UnlockDdSurface(l->dest);
      ExitWithError(texts[1]);
    }
    l->sourceBits = static_cast<uint8_t*>(bits);
  }
  if (l->work) {
    if (plat::LockDdSurface(l->work, plat::kLockWait | plat::kLockReadOnly, &l->workPitch, &bits) != 0) {
      if (l->source) plat::UnlockDdSurface(l->source);
      plat::UnlockDdSurface(l->dest);
      ExitWithError(texts[2]);
    }
    l->workBits = static_cast<uint8_t*>(bits);
  }
}

void UnlockAll(const Locks& l) {
  plat::UnlockDdSurface(l.dest);
  if (l.source) plat::UnlockDdSurface(l.source);
  if (l.work) plat::UnlockDdSurface(l.work);
}

uint32_t ScreenKeyOf(const BmpData& piece) {
  const uint32_t k = piece.TransColor;
  return uint32_t(RgbToScreenColor((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF));
}

bool CopyAndLockForImage(Locks* l, plat::DdSurface* dest, const RECT& box, int ox, int oy, bool copyDest,
                         const BmpData& piece, const char* const texts[3]) {
  l->dest = dest;
  if (copyDest && InsideWorkSurface(box)) {
    const RECT from{box.left + ox, box.top + oy, box.right + ox, box.bottom + oy};
    TransferSurfaceRect(DDrawData.Work1, dest, box.left, box.top, &from);
    l->work = DDrawData.Work1;
  }
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  const bool srcCopy = piece.InVideoMemory && piece.Width <= sw && piece.Height <= sh;
  if (srcCopy) {
    const RECT r{piece.SrcX, piece.SrcY, piece.SrcX + piece.Width, piece.SrcY + piece.Height};
    TransferSurfaceRect(DDrawData.Work2, piece.Surface, 0, 0, &r);
    l->source = DDrawData.Work2;
  } else {
    l->source = piece.Surface;
  }
  LockAll(l, texts);
  return srcCopy;
}

}  // namespace poly
