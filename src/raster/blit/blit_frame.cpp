// The software blit frame shared by the plain and the stretched blit.
#include "raster/blit/blit_frame.h"

#include "graphics/graph_manage.h"

namespace blit {

// Uses the state that DDrawData.State points to when it is set, otherwise the state held by
// GraphManage.
GraphDrawState& DrawState() { return DDrawData.State ? *DDrawData.State : GraphManage.DrawState; }

plat::DdSurface* ChooseDestination(const GraphDrawState& s, bool* inVideo) {
  // The mask surface is used only when masking is on and GetMaskSurface returns one; its own
  // video-memory flag counts only in that case.
  plat::DdSurface* mask = s.MaskUse ? GetMaskSurface() : nullptr;
  *inVideo = (mask && s.MaskSurfaceInVideoMemory) || s.TargetInVideoMemory;
  return mask ? mask : DDrawData.DrawTarget;
}

void LockForBlit(BlitLocks* l, uint32_t readFlags, const char* const texts[3]) {
  void* bits = nullptr;
  if (plat::LockDdSurface(l->dest, plat::kLockWait, &l->destPitch, &bits) != 0) ExitWithError(texts[0]);
  l->destBits = static_cast<uint8_t*>(bits);
  // Source and work locks get kLockWait plus readFlags. A failed lock unlocks what is already
  // held, in reverse order, before ExitWithError.
  if (plat::LockDdSurface(l->source, plat::kLockWait | readFlags, &l->sourcePitch, &bits) != 0) {
    plat::UnlockDdSurface(l->dest);
    ExitWithError(texts[1]);
  }
  l->sourceBits = static_cast<uint8_t*>(bits);
  if (l->work) {
    if (plat::LockDdSurface(l->work, plat::kLockWait | readFlags, &l->workPitch, &bits) != 0) {
      plat::UnlockDdSurface(l->source);
      plat::UnlockDdSurface(l->dest);
      ExitWithError(texts[2]);
    }
    l->workBits = static_cast<uint8_t*>(bits);
  }
}

void UnlockForBlit(const BlitLocks& l) {
  plat::UnlockDdSurface(l.dest);
  plat::UnlockDdSurface(l.source);
  if (l.work) plat::UnlockDdSurface(l.work);
}

bool FitsWorkSurface(int64_t w, int64_t h) {
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  // Both bounds are inclusive, so a block exactly the screen's size fits.
  return w <= sw && h <= sh;
}

uint32_t ScreenKeyOf(const BmpData& piece) {
  // TransColor is packed as red, green and blue bytes from bit 16 down.
  const uint32_t k = piece.TransColor;
  return uint32_t(RgbToScreenColor((k >> 16) & 0xFF, (k >> 8) & 0xFF, k & 0xFF));
}

BlendSettings ReadBlendSettings(const GraphDrawState& s) {
  BlendSettings b{};
  b.mode = s.BlendMode;
  b.p = uint32_t(s.BlendParam) & 0xFF;
  // Bright equal to all ones means brightness is off; otherwise its three upper bytes are the red,
  // green and blue factors.
  b.bright = s.Bright != 0xFFFFFFFFu;
  b.factor[0] = (s.Bright >> 8) & 0xFF;
  b.factor[1] = (s.Bright >> 16) & 0xFF;
  b.factor[2] = (s.Bright >> 24) & 0xFF;
  b.coarse = CoarseBlendFlag != 0;
  b.mmx = MmxFlag != 0;
  // Rounds p to sixteenths: p=0 gives 0, p=127 gives 8 (128>>4), p=255 gives 16.
  b.n = (b.p + 1) >> 4;
  return b;
}

void MakeLayoutInfo(LayoutInfo* info, int fillShift) {
  const ColorInfo& f = ScreenColorInfo;
  info->mask[0] = f.RedMask;
  info->mask[1] = f.GreenMask;
  info->mask[2] = f.BlueMask;
  info->shift[0] = f.RedShift;
  info->shift[1] = f.GreenShift;
  info->shift[2] = f.BlueShift;
  info->width[0] = f.RedWidth;
  info->width[1] = f.GreenWidth;
  info->width[2] = f.BlueWidth;
  info->guard = info->low = 0;
  for (int c = 0; c < 3; ++c) {
    // For 5-6-5, guard gets bits 16, 11 and 5, and low gets bits 11, 5 and 0. So add = 0xFFFF &
    // ~0x10820 = 0xF7DF, which clears each channel's lowest bit that lies inside a mask.
    info->guard |= 1u << (info->shift[c] + info->width[c]);
    info->low |= 1u << info->shift[c];
  }
  info->add = (info->mask[0] | info->mask[1] | info->mask[2]) & ~info->guard;
  info->fillShift = fillShift;
}

Layout Layout16Of(const ColorInfo& f) {
  if (f.RedMask == 0xF800 && f.GreenMask == 0x07E0 && f.BlueMask == 0x001F) return Layout::k565;
  if (f.RedMask == 0x7C00 && f.GreenMask == 0x03E0 && f.BlueMask == 0x001F) return Layout::k555;
  return Layout::kGeneral;
}

}  // namespace blit
