// The frame of the software shapes: refusals, destination, colour,
// work copy, locks, the blend gate and the layout constants.
#include "raster/shape/shape_frame.h"

#include <algorithm>
#include <cstdlib>

#include "d3d/d3d.h"
#include "graphics/graph_manage.h"

namespace shape {

GraphDrawState& State() { return DDrawData.State ? *DDrawData.State : GraphManage.DrawState; }

Layout ScreenLayout(int bits) {
  Layout l{};
  if (bits == 32) {
    l = Layout{LayoutKind::k32,
               {0xFF0000, 0xFF00, 0xFF},
               {16, 8, 0},
               {8, 8, 8},
               0xFEFEFF,
               0x1010100,
               0x010100,
               8,
               {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F}};
    return l;
  }
  const ColorInfo& f = ScreenColorInfo;
  if (f.RedMask == 0xF800 && f.GreenMask == 0x07E0 && f.BlueMask == 0x001F) {
    return Layout{LayoutKind::k565,
                  {0xF800, 0x07E0, 0x001F},
                  {11, 5, 0},
                  {5, 6, 5},
                  0xF7DF,
                  0x10820,
                  0x0820,
                  5,
                  {0xFFFF, 0x7BEF, 0x39E7, 0x18E3, 0x0861}};
  }
  if (f.RedMask == 0x7C00 && f.GreenMask == 0x03E0 && f.BlueMask == 0x001F) {
    return Layout{LayoutKind::k555,
                  {0x7C00, 0x03E0, 0x001F},
                  {10, 5, 0},
                  {5, 5, 5},
                  0x7BDF,
                  0x8420,
                  0x0420,
                  5,
                  {0x7FFF, 0x3DEF, 0x1CE7, 0x0C63, 0x0421}};
  }
  // Any other 16-bit layout: constants made from the screen format. Fields
  // are kept to 8 bits so that they index one row of the multiply table.
  l.kind = LayoutKind::kOther;
  const uint32_t masks[3] = {f.RedMask, f.GreenMask, f.BlueMask};
  const int shifts[3] = {f.RedShift, f.GreenShift, f.BlueShift};
  const int widths[3] = {f.RedWidth, f.GreenWidth, f.BlueWidth};
  for (int i = 0; i < 3; ++i) {
    l.mask[i] = masks[i] & 0xFFFF;
    l.shift[i] = shifts[i] & 15;
    l.width[i] = widths[i] > 8 ? 8 : widths[i];
    l.K |= 1u << (l.width[i] + l.shift[i]);
    l.L |= 1u << l.shift[i];
  }
  l.M = (l.mask[0] | l.mask[1] | l.mask[2]) & ~l.K;
  l.w = l.width[0];
  return l;
}

uint32_t TableColour(const Layout& l, uint32_t c, uint32_t p) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) out |= l.Put(uint32_t(BlendMultiplyTable[p][l.Get(c, i)]), i);
  return out;
}

int Begin(Frame* f) {
  if (DDrawData.D3DTarget) return -1;
  GraphDrawState& s = State();
  f->s = &s;
  plat::DdSurface* mask = s.MaskUse ? GetMaskSurface() : nullptr;
  f->dest = mask ? mask : DDrawData.DrawTarget;
  f->destInVideo = s.TargetInVideoMemory || (mask && s.MaskSurfaceInVideoMemory);
  if (!DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  f->bits = GetScreenColorDepth();
  f->bytes = f->bits / 8;
  f->ox = s.ScreenArea.left;
  f->oy = s.ScreenArea.top;
  // A draw area that outlived its screen never leads outside the memory.
  int w = 0, h = 0;
  if (f->dest) plat::GetDdSurfaceSize(f->dest, &w, &h);
  f->left = std::max<int64_t>(s.DrawArea.left, -int64_t(f->ox));
  f->top = std::max<int64_t>(s.DrawArea.top, -int64_t(f->oy));
  f->right = std::min<int64_t>(s.DrawArea.right, int64_t(w) - f->ox);
  f->bottom = std::min<int64_t>(s.DrawArea.bottom, int64_t(h) - f->oy);
  if (f->right < f->left) f->right = f->left;
  if (f->bottom < f->top) f->bottom = f->top;
  return 0;
}

uint32_t PrepareColour(int colour) {
  const uint32_t bright = State().Bright;
  // An 8-bit colour outside the palette has no channels: it is taken as black.
  int r = 0, g = 0, b = 0;
  ScreenColorToRgb(colour, &r, &g, &b);
  r = r * int((bright >> 8) & 0xFF) / 255;
  g = g * int((bright >> 16) & 0xFF) / 255;
  b = b * int((bright >> 24) & 0xFF) / 255;
  return uint32_t(RgbToScreenColor(r, g, b));
}

void MakeWorkCopy(Frame* f, RECT rect) {
  const GraphDrawState& s = *f->s;
  if (s.BlendMode == 0 || f->bits == 8 || !f->destInVideo) return;
  plat::DdSurface* work = DDrawData.Work1;
  if (!work || work == f->dest) return;
  ClipRect(&rect, &s.DrawArea);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  // The copy is read at draw-area coordinates: a part beyond the work
  // surface is read from the destination itself.
  int ww = 0, wh = 0;
  plat::GetDdSurfaceSize(work, &ww, &wh);
  if (rect.left < 0 || rect.top < 0 || rect.right > ww || rect.bottom > wh) return;
  const RECT source{rect.left + f->ox, rect.top + f->oy, rect.right + f->ox, rect.bottom + f->oy};
  TransferSurfaceRect(work, f->dest, rect.left, rect.top, &source);
  f->work = true;
}

void Lock(Frame* f, const char* destText, const char* workText) {
  void* bits = nullptr;
  if (plat::LockDdSurface(f->dest, plat::kLockWait, &f->dstPitch, &bits) != 0) ExitWithError(destText);
  f->dst = static_cast<uint8_t*>(bits);
  if (f->work) {
    if (plat::LockDdSurface(DDrawData.Work1, plat::kLockWait, &f->rdPitch, &bits) != 0) {
      plat::UnlockDdSurface(f->dest);
      ExitWithError(workText);
    }
    f->rd = static_cast<uint8_t*>(bits);
  } else {
    f->rd = f->dst;
    f->rdPitch = f->dstPitch;
  }
}

void Unlock(const Frame& f) {
  plat::UnlockDdSurface(f.dest);
  if (f.work) plat::UnlockDdSurface(DDrawData.Work1);
}

Gate GateOf(int mode, uint32_t p, bool coarse) {
  if (coarse) {
    const uint32_t q = (p + 1) & ~15u;
    if (q == 0) return Gate::kNothing;
    if (mode == 1 && q == 256) return Gate::kStore;
    return Gate::kBlend;
  }
  if (p == 0) return Gate::kNothing;
  if (mode == 1 && p == 255) return Gate::kStore;
  return Gate::kBlend;
}

uint8_t* AllocRowTable(int rows) {
  auto* table = static_cast<uint8_t*>(std::calloc(size_t(rows > 0 ? rows : 1), 1));
  if (!table) ExitWithError("メモリの確保に失敗しました in G_DDraw_DrawCircle");
  return table;
}

void FreeRowTable(uint8_t* table) { std::free(table); }

}  // namespace shape
