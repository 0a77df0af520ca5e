// Texture formats: the device's formats sorted into five entries when
// Direct3D starts, the rule that picks a new tile's format from its alpha
// flag, colour-key-as-alpha flag and depth, and the texture settings.
#include "d3d/d3d_internal.h"

namespace {

// An entry counts as unfilled while its bit count is 0.
bool Empty(int entry) { return D3D.TextureFormatTable[entry].Info.BitsPerPixel == 0; }

void Store(int entry, const plat::DdPixelFormat& format, const ColorInfo& info) {
  D3D.TextureFormatTable[entry].Format = format;
  D3D.TextureFormatTable[entry].Info = info;
}

// Compares size and colour channel layout only; alpha is not compared.
bool LaidOutLikeScreen(const ColorInfo& c) {
  const ColorInfo& s = *GetScreenColorInfo();
  return c.BitsPerPixel == s.BitsPerPixel && c.BytesPerPixel == s.BytesPerPixel && c.RedWidth == s.RedWidth &&
         c.GreenWidth == s.GreenWidth && c.BlueWidth == s.BlueWidth && c.RedShift == s.RedShift &&
         c.GreenShift == s.GreenShift && c.BlueShift == s.BlueShift && c.RedMask == s.RedMask &&
         c.GreenMask == s.GreenMask && c.BlueMask == s.BlueMask;
}

// The alpha flag outranks colour-key-as-alpha, and depth index 0 means 16-bit: no alpha flag, key
// as alpha and depth 1 give kAlpha32.
int EntryOf(int alphaFlag, int keyAsAlpha, int depthIndex) {
  if (alphaFlag) return depthIndex == 0 ? kAlpha16 : kAlpha32;
  if (keyAsAlpha) {
    if (depthIndex != 0) return kAlpha32;
    // Without a one-bit alpha format the key still becomes alpha, in the
    // 16-bit alpha format.
    return Empty(kKeyAlpha) ? kAlpha16 : kKeyAlpha;
  }
  return depthIndex == 0 ? kPlain16 : kPlain32;
}

}  // namespace

// Formats with an alpha channel are sorted by alpha mask into the 4-bit 16-bit, 8-bit 32-bit and
// 1-bit entries; any other alpha mask is dropped. kPlain16 takes the first 16-bit format and any
// later one laid out like the screen, setting *found each time; kPlain32 takes the last 32-bit
// one. Returns 1 for every format.
int EnumTextureFormatCallback(const plat::DdPixelFormat* format, void* found) {
  constexpr uint32_t kSkipped = plat::kPfLuminance | plat::kPfBumpLuminance | plat::kPfBumpDuDv;
  if ((format->Flags & kSkipped) || (format->Flags & plat::kPfFourCC) || format->FourCC ||
      (format->Flags & plat::kPfAlpha))
    return 1;
  ColorInfo info{};
  ColorInfoFromPixelFormat(format, &info);
  if (info.AlphaWidth != 0) {
    switch (info.AlphaMask) {
      case 0xF000:
        Store(kAlpha16, *format, info);
        break;
      case 0xFF000000u:
        Store(kAlpha32, *format, info);
        break;
      case 0x8000:
        Store(kKeyAlpha, *format, info);
        break;
      default:
        break;
    }
    return 1;
  }
  if (info.BitsPerPixel == 16) {
    if (Empty(kPlain16) || LaidOutLikeScreen(info)) {
      Store(kPlain16, *format, info);
      *static_cast<int*>(found) = 1;
    }
  } else if (info.BitsPerPixel == 32) {
    Store(kPlain32, *format, info);
  }
  return 1;
}

// Fills gaps from fallbacks in an order that matters: kAlpha16 is filled before kAlpha32 copies
// it, so with no alpha formats both end up as kPlain16. kKeyAlpha stays empty, and EntryOf falls
// back for it.
void CompleteTextureFormatTable() {
  TextureFormatEntry* t = D3D.TextureFormatTable;
  if (Empty(kPlain32)) t[kPlain32] = t[kPlain16];
  if (Empty(kAlpha16)) t[kAlpha16] = t[kPlain16];
  if (Empty(kAlpha32)) t[kAlpha32] = t[kAlpha16];
}

const plat::DdPixelFormat* GetTexturePixelFormat(int alphaFlag, int keyAsAlpha, int depthIndex) {
  return &D3D.TextureFormatTable[EntryOf(alphaFlag, keyAsAlpha, depthIndex)].Format;
}

const ColorInfo* GetTextureColorFormat(int alphaFlag, int keyAsAlpha, int depthIndex) {
  return &D3D.TextureFormatTable[EntryOf(alphaFlag, keyAsAlpha, depthIndex)].Info;
}

// Any depth but 16 counts as index 1.
int DepthIndexOfTextureDepth() { return D3D.TextureColorDepth == 16 ? 0 : 1; }

int SetTextureColorDepth(int bits) {
  if (!D3D.Direct3D || (bits != 16 && bits != 32)) return -1;
  D3D.TextureColorDepth = bits;
  return 0;
}

// The argument is unused; the current depth is set again.
int RefreshTextureFormat(int) {
  if (!D3D.Direct3D) return -1;
  SetTextureColorDepth(D3D.TextureColorDepth);
  return 0;
}

int SetImageConvertFlag(int mode) {
  D3D.ImageConvertFlag = mode;
  return 0;
}

int GetImageConvertFlag() { return D3D.ImageConvertFlag; }

int GetTextureAlphaFlag() { return (D3D.DrawState ? D3D.DrawState : GetDrawStateData())->CreateGraphAlpha; }

int GetTextureColorDepth() { return D3D.TextureColorDepth; }

// Stored inverted; SplitTextureSize reads it.
int SetTextureSplitEnable(int flag) {
  D3D.TextureSplitDisabled = !flag;
  return 0;
}

// Turning it on while the colour key is in use flushes batched vertices before the device's colour
// key is switched off, so they still draw keyed. Only tiles made later take the new format.
int SetColorKeyAsAlpha(int flag) {
  if (flag && D3D.ColorKeyInUse && D3D.Direct3D && !D3D.ColorKeyAsAlpha) {
    D3DDeviceRecord* r = DeviceRecord(CurrentDevice());
    if (r && r->Used && (r->ColorKey || r->Force)) {
      FlushVertexBatch(CurrentDevice());
      plat::SetD3dRenderState(r->Device, plat::kRsColorKeyEnable, 0);
      r->ColorKey = 0;
    }
    D3D.ColorKeyInUse = 0;
  }
  D3D.ColorKeyAsAlpha = flag;
  SetTextureColorDepth(D3D.TextureColorDepth);
  return 0;
}

int GetColorKeyAsAlpha() { return D3D.ColorKeyAsAlpha; }

// Read by CreateTextureSurface and SplitTextureSize.
int SetRenderTargetTextureMode(int flag) {
  D3D.RenderTargetTextureMode = flag;
  return 0;
}
