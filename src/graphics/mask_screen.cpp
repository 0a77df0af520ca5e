// The mask screen: a screen-sized byte buffer (0 blocks drawing) and a
// screen-sized work surface that drawing goes into while masking is on;
// before and after each draw the target's rectangle is copied in and the
// allowed pixels copied back. Plus the 512 mask records that fill it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "d3d/d3d.h"
#include "graphics/graph_manage.h"
#include "platform/gdi_dib.h"

namespace {

GraphDrawState& St() { return GraphManage.DrawState; }

MaskData* UsedMask(int handle) {
  const int slot = handle & 0xFFFF;
  if (slot >= kMaxMasks || !GraphManage.Mask[slot].Used) return nullptr;
  return &GraphManage.Mask[slot];
}

void ScreenSize(int* w, int* h) { GetScreenSize(w, h); }

// The far edge of a span that starts near the int limits; held at them,
// where it lies outside every screen.
int FarEdge(int from, int length) { return int(std::clamp<int64_t>(int64_t(from) + length, INT_MIN, INT_MAX)); }

// The draw area cut to the screen-sized buffer.
RECT MaskClip(RECT r) {
  ClipRect(&r, &St().DrawArea);
  int w, h;
  ScreenSize(&w, &h);
  const RECT screen = {0, 0, w, h};
  ClipRect(&r, &screen);
  return r;
}

// The pixels a draw's rectangle may reach, cut to the mask buffer.
RECT DrawnRect(const RECT& r) { return MaskClip(TouchedRect(r)); }

// The surface a masked draw lands on: the DirectDraw side's draw target, or
// the texture of a render-target graphic as draw screen, which only the
// Direct3D row draws into (the DirectDraw side's target is then still the
// screen it had before).
plat::DdSurface* DrawScreenSurface(plat::DdSurface* target) {
  plat::DdSurface* texture = RenderTargetOf(St().DrawScreen);
  return texture ? texture : target;
}

ColorInfo LayoutOf(plat::DdSurface* surface) {
  plat::DdPixelFormat format{};
  plat::GetDdSurfacePixelFormat(surface, &format);
  ColorInfo info{};
  ColorInfoFromPixelFormat(&format, &info);
  return info;
}

bool SameLayout(const ColorInfo& a, const ColorInfo& b) {
  return a.BitsPerPixel == b.BitsPerPixel && a.RedMask == b.RedMask && a.GreenMask == b.GreenMask &&
         a.BlueMask == b.BlueMask && a.AlphaMask == b.AlphaMask;
}

// One pixel into another layout, channel by channel, as the device reads
// and writes pixels: a field widened to 8 bits as the nearest value, then
// cut to the other field's width; an alpha the source lacks reads full.
uint32_t ConvertPixel(uint32_t p, const ColorInfo& from, const ColorInfo& to) {
  const struct {
    uint32_t fromMask;
    int fromShift, fromWidth;
    uint32_t toMask;
    int toShift, toWidth;
  } channels[] = {{from.RedMask, from.RedShift, from.RedWidth, to.RedMask, to.RedShift, to.RedWidth},
                  {from.GreenMask, from.GreenShift, from.GreenWidth, to.GreenMask, to.GreenShift, to.GreenWidth},
                  {from.BlueMask, from.BlueShift, from.BlueWidth, to.BlueMask, to.BlueShift, to.BlueWidth},
                  {from.AlphaMask, from.AlphaShift, from.AlphaWidth, to.AlphaMask, to.AlphaShift, to.AlphaWidth}};
  uint32_t out = 0;
  for (const auto& c : channels) {
    if (c.toWidth == 0 || c.toWidth > 8 || c.fromWidth > 8) continue;
    const uint32_t fromMax = (1u << c.fromWidth) - 1;
    const uint32_t v8 = c.fromWidth ? (((p & c.fromMask) >> c.fromShift) * 255 + fromMax / 2) / fromMax : 255;
    out |= (v8 >> (8 - c.toWidth) << c.toShift) & c.toMask;
  }
  return out;
}

// The rectangle between the mask surface and a draw screen laid out
// otherwise (a render-target texture of another depth, or with its colour
// key kept as alpha), at the same place on both. Into the mask surface
// every pixel is converted. Back onto the screen only what the draw changed
// goes: neither the key (as a keyed blit leaves it) nor a pixel that still
// reads what went in, so an undrawn pixel keeps every bit it had.
void ConvertAcrossMask(plat::DdSurface* screen, RECT r, bool back) {
  int sw = 0, sh = 0;
  plat::GetDdSurfaceSize(screen, &sw, &sh);
  const RECT size{0, 0, sw, sh};
  ClipRect(&r, &size);
  if (r.left >= r.right || r.top >= r.bottom) return;
  const ColorInfo sf = LayoutOf(screen), mf = LayoutOf(GraphManage.MaskSurface);
  int sp = 0, mp = 0;
  void* sv = nullptr;
  void* mv = nullptr;
  if (!plat::LockDdSurface(screen, plat::kLockWait, &sp, &sv)) return;
  if (!plat::LockDdSurface(GraphManage.MaskSurface, plat::kLockWait, &mp, &mv)) {
    plat::UnlockDdSurface(screen);
    return;
  }
  const int sBits = sf.BitsPerPixel, mBits = mf.BitsPerPixel;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* srow = static_cast<uint8_t*>(sv) + int64_t(y) * sp;
    uint8_t* mrow = static_cast<uint8_t*>(mv) + int64_t(y) * mp;
    for (int x = r.left; x < r.right; ++x) {
      uint8_t* s = srow + int64_t(x) * (sBits / 8);
      uint8_t* m = mrow + int64_t(x) * (mBits / 8);
      const uint32_t in = ConvertPixel(ReadPixel(s, sBits), sf, mf);
      if (!back) {
        WritePixel(m, mBits, in);
        continue;
      }
      const uint32_t drawn = ReadPixel(m, mBits);
      if (drawn != GraphManage.MaskColorKey && drawn != in) WritePixel(s, sBits, ConvertPixel(drawn, mf, sf));
    }
  }
  plat::UnlockDdSurface(GraphManage.MaskSurface);
  plat::UnlockDdSurface(screen);
}

// A texture as draw screen that the mask surface cannot take block by block.
bool LaidOutOtherwise(plat::DdSurface* screen, plat::DdSurface* target) {
  return screen != target && !SameLayout(LayoutOf(screen), LayoutOf(GraphManage.MaskSurface));
}

// The screen-area rule for the current mask use flag, then slot 42 of both
// rows (the origin is (0, 0) while masking is on: drawing goes into the
// screen-sized mask surface).
void ApplyMaskUse() {
  const GraphDrawState& s = St();
  ApplyScreenAreaRule();
  GraphBackEndTable[0].SetMaskScreenUse(s.MaskUse);
  GraphBackEndTable[1].SetMaskScreenUse(s.MaskUse);
}

void CreateMaskSurfaces(bool makeBuffer, bool makeSurface) {
  int w, h;
  ScreenSize(&w, &h);
  if (makeBuffer && !GraphManage.MaskBuffer) {
    GraphManage.MaskBufferPitch = (w + 3) / 4 * 4;
    GraphManage.MaskBuffer =
        static_cast<uint8_t*>(std::calloc(size_t(GraphManage.MaskBufferPitch) * size_t(h), 1));
  }
  if (makeSurface && !GraphManage.MaskSurface) {
    plat::DdSurfaceDesc desc = {};
    desc.Caps = GetNo3DSurfacesFlag() ? (plat::kCapsOffscreenPlain | plat::kCapsSystemMemory)
                                      : (plat::kCapsOffscreenPlain | plat::kCaps3DDevice);
    desc.Width = w;
    desc.Height = h;
    GraphManage.MaskSurface = plat::CreateDdSurface(DDrawData.Device, &desc);
    if (!GraphManage.MaskSurface)
      ExitWithError("マスク用サーフェスの作成に失敗しました");
    plat::SetDdColorKey(GraphManage.MaskSurface, GraphManage.MaskColorKey, GraphManage.MaskColorKey);
    St().MaskSurfaceInVideoMemory =
        (plat::GetDdSurfaceCaps(GraphManage.MaskSurface) & plat::kCapsVideoMemory) ? 1 : 0;
  }
}

void ReleaseSurfaceAndBuffer() {
  if (GraphManage.MaskSurface) plat::ReleaseDdSurface(GraphManage.MaskSurface);
  GraphManage.MaskSurface = nullptr;
  std::free(GraphManage.MaskBuffer);
  GraphManage.MaskBuffer = nullptr;
}

// Caller bytes (rows of width bytes) into the buffer, clipped to the draw
// area and the buffer; mode 2 copies every byte, mode 0 the non-zero ones.
void BlitMaskBytes(int x, int y, uint8_t* buffer, int pitch, int width, int height,
                   const uint8_t* data, int mode) {
  if (mode != 0 && mode != 2) return;
  const RECT r = MaskClip(RECT{x, y, FarEdge(x, width), FarEdge(y, height)});
  for (int py = r.top; py < r.bottom; ++py) {
    const uint8_t* src = data + int64_t(py - y) * width;
    uint8_t* dst = buffer + int64_t(py) * pitch;
    for (int px = r.left; px < r.right; ++px) {
      const uint8_t m = src[px - x];
      if (mode == 2 || m != 0) dst[px] = m;
    }
  }
}

int CopyBitmapToMask(HBITMAP bitmap, int srcX, int srcY, int handle) {
  MaskData* m = UsedMask(handle);
  if (!m || !bitmap) return -1;
  if (srcX < 0 || srcY < 0 || srcX + m->Width > bitmap->width || srcY + m->Height > bitmap->height)
    return -1;
  const int pitch = (bitmap->widthBytes + 3) / 4 * 4;
  const int bytes = bitmap->bitsPerPixel / 8;
  for (int y = 0; y < m->Height; ++y) {
    const uint8_t* src = bitmap->bits + int64_t(srcY + y) * pitch + int64_t(srcX) * bytes;
    for (int x = 0; x < m->Width; ++x) m->Pixels[int64_t(y) * m->Pitch + x] = src[x * bytes];
  }
  return 0;
}

}  // namespace

// Corners put in order (a mirrored draw hands over its right or bottom edge
// first) and widened by a pixel on every side: a line ends on its far
// corner, quads and triangles reach the pixels on their right and bottom
// corners, and a box outline with its corners swapped runs one pixel before
// its near ones.
RECT TouchedRect(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return RECT{FarEdge(r.left, -1), FarEdge(r.top, -1), FarEdge(r.right, 1), FarEdge(r.bottom, 1)};
}

int CreateMaskScreen() {
  WaitActiveAndRestore();
  CreateMaskSurfaces(true, true);
  GraphManage.MaskScreenCreated = 1;
  if (St().MaskUse && GraphManage.MaskBuffer) {
    St().MaskUse = 1;
    ApplyMaskUse();
  }
  return 0;
}

int DeleteMaskScreen() {
  WaitActiveAndRestore();
  if (St().MaskUse && GraphManage.MaskBuffer) {
    St().MaskUse = 0;
    ApplyMaskUse();
  }
  ReleaseSurfaceAndBuffer();
  GraphManage.MaskScreenCreated = 0;
  return 0;
}

int SetMaskScreenUse(int flag) {
  if (!GraphManage.MaskBuffer) return -1;
  St().MaskUse = flag;
  ApplyMaskUse();
  return 0;
}

int GetMaskScreenUse() { return St().MaskUse; }
int GetMaskScreenUseFlag() { return St().MaskUse; }
plat::DdSurface* GetMaskSurface() { return GraphManage.MaskSurface; }

int ReleaseMaskScreen() {
  ReleaseSurfaceAndBuffer();
  return 0;
}

int RestoreMaskScreen() {
  const bool created = GraphManage.MaskScreenCreated != 0;
  CreateMaskSurfaces(created, created);
  if (St().MaskUse && GraphManage.MaskBuffer) ApplyMaskUse();
  return 0;
}

int ReleaseMaskScreenAndMasks() {
  if (St().MaskUse) SetMaskScreenUse(0);
  ReleaseSurfaceAndBuffer();
  GraphManage.MaskScreenCreated = 0;
  DeleteAllMasks();
  return 0;
}

int FillMaskScreen(int flag) {
  if (!GraphManage.MaskBuffer) return -1;
  WaitActiveAndRestore();
  int w, h;
  ScreenSize(&w, &h);
  std::memset(GraphManage.MaskBuffer, flag ? 0xFF : 0, size_t(GraphManage.MaskBufferPitch) * size_t(h));
  return 0;
}

int PrepareMaskedDraw(const RECT* rect, plat::DdSurface* target) {
  if (!GraphManage.MaskSurface) return 0;
  EndD3DScene();
  RECT r = DrawnRect(*rect);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  const int left = r.left, top = r.top;
  if (IsWindowMode() && St().DrawScreen == -4) {
    RECT client;
    GetClientScreenRect(&client);
    r.left += client.left, r.right += client.left;
    r.top += client.top, r.bottom += client.top;
  }
  plat::DdSurface* screen = DrawScreenSurface(target);
  if (LaidOutOtherwise(screen, target)) {
    ConvertAcrossMask(screen, r, false);
  } else {
    plat::BltFastDd(GraphManage.MaskSurface, left, top, screen, &r, plat::kBltFastNoColorKey);
  }
  return 0;
}

int ApplyMaskedDraw(const RECT* rect, plat::DdSurface* target) {
  if (!GraphManage.MaskSurface) return 0;
  EndD3DScene();
  const RECT r = DrawnRect(*rect);
  if (r.left >= r.right || r.top >= r.bottom) return 0;
  int bx = r.left, by = r.top;
  if (IsWindowMode() && St().DrawScreen == -4) {
    RECT client;
    GetClientScreenRect(&client);
    bx += client.left;
    by += client.top;
  }
  int pitch = 0;
  void* pixels = nullptr;
  if (GraphManage.MaskBuffer &&
      plat::LockDdSurface(GraphManage.MaskSurface, plat::kLockWait | plat::kLockWriteOnly, &pitch,
                          &pixels)) {
    const int bits = GetScreenColorDepth();
    const int bytes = bits / 8;
    for (int y = r.top; y < r.bottom; ++y) {
      const uint8_t* m = GraphManage.MaskBuffer + int64_t(y) * GraphManage.MaskBufferPitch;
      uint8_t* p = static_cast<uint8_t*>(pixels) + int64_t(y) * pitch;
      for (int x = r.left; x < r.right; ++x)
        if (m[x] == 0) WritePixel(p + int64_t(x) * bytes, bits, GraphManage.MaskColorKey);
    }
    plat::UnlockDdSurface(GraphManage.MaskSurface);
  }
  plat::DdSurface* screen = DrawScreenSurface(target);
  if (LaidOutOtherwise(screen, target)) {
    ConvertAcrossMask(screen, r, true);
  } else {
    plat::BltFastDd(screen, bx, by, GraphManage.MaskSurface, &r, plat::kBltFastSrcColorKey);
  }
  return 0;
}

int DrawRawDataOnMaskScreen(int x, int y, int width, int height, const uint8_t* data, int mode) {
  if (!GraphManage.MaskSurface || !GraphManage.MaskBuffer) return -1;
  if (!data) return 0;
  WaitActiveAndRestore();
  BlitMaskBytes(x, y, GraphManage.MaskBuffer, GraphManage.MaskBufferPitch, width, height, data,
                mode);
  return 0;
}

int TileRawDataOnMaskScreen(int x1, int y1, int x2, int y2, int width, int height,
                            const uint8_t* data) {
  WaitActiveAndRestore();
  int mask = MakeMask(width, height);
  if (mask == -1) return -1;
  CopyDataToMask(width, height, data, mask);
  DrawFillMask(x1, y1, x2, y2, mask);
  DeleteMask(mask);
  return 0;
}

int MakeMask(int width, int height) {
  if (width <= 0 || height <= 0) return -1;
  WaitActiveAndRestore();
  for (int slot = 0; slot < kMaxMasks; ++slot) {
    MaskData& m = GraphManage.Mask[slot];
    if (m.Used) continue;
    const int pitch = (width + 3) / 4 * 4;
    m.Pixels = static_cast<uint8_t*>(std::calloc(size_t(pitch) * size_t(height), 1));
    if (!m.Pixels) return -1;
    m.Pitch = pitch;
    m.Width = width;
    m.Height = height;
    m.Used = 1;
    return slot;
  }
  return -1;
}

int DeleteMask(int handle) {
  MaskData* m = UsedMask(handle);
  if (!m) return -1;
  std::free(m->Pixels);
  std::memset(m, 0, sizeof *m);
  return 0;
}

int DeleteAllMasks() {
  for (int slot = 0; slot < kMaxMasks; ++slot)
    if (GraphManage.Mask[slot].Used) DeleteMask(slot);
  return 0;
}

int GetMaskSize(int* width, int* height, int handle) {
  MaskData* m = UsedMask(handle);
  if (!m) return -1;
  if (width) *width = m->Width;
  if (height) *height = m->Height;
  return 0;
}

int CopyDataToMask(int width, int height, const uint8_t* data, int handle) {
  MaskData* m = UsedMask(handle);
  if (!m || width != m->Width || height != m->Height) return -1;
  WaitActiveAndRestore();
  if (!data) return 0;
  for (int y = 0; y < height; ++y)
    std::memcpy(m->Pixels + int64_t(y) * m->Pitch, data + int64_t(y) * width, size_t(width));
  return 0;
}

int LoadMask(const char* fileName) {
  WaitActiveAndRestore();
  HBITMAP dib = CreateDIBGraph(fileName, nullptr, 0, 0, 0, nullptr);
  if (!dib) return -1;
  int mask = MakeMask(dib->width, dib->height);
  if (mask != -1) CopyBitmapToMask(dib, 0, 0, mask);
  plat::DeleteDibSection(dib);
  return mask;
}

int LoadDivMask(const char* fileName, int allNum, int xNum, int yNum, int width, int height,
                int* handles) {
  if (allNum <= 0 || xNum <= 0 || yNum <= 0 || width <= 0 || height <= 0 ||
      int64_t(allNum) > int64_t(xNum) * yNum || !handles)
    return -1;
  WaitActiveAndRestore();
  HBITMAP dib = CreateDIBGraph(fileName, nullptr, 0, 0, 0, nullptr);
  if (!dib) return -1;
  if (int64_t(dib->width) < int64_t(xNum) * width || int64_t(dib->height) < int64_t(yNum) * height) {
    plat::DeleteDibSection(dib);
    return -1;
  }
  for (int i = 0; i < allNum; ++i) {
    handles[i] = MakeMask(width, height);
    if (handles[i] != -1) CopyBitmapToMask(dib, (i % xNum) * width, (i / xNum) * height, handles[i]);
  }
  plat::DeleteDibSection(dib);
  return 0;
}

int DrawMask(int x, int y, int handle, int mode) {
  if (!GraphManage.MaskSurface || !GraphManage.MaskBuffer) return 0;
  MaskData* m = UsedMask(handle);
  if (!m) return -1;
  const RECT r = MaskClip(RECT{x, y, FarEdge(x, m->Width), FarEdge(y, m->Height)});
  for (int py = r.top; py < r.bottom; ++py) {
    const uint8_t* src = m->Pixels + int64_t(py - y) * m->Pitch;
    uint8_t* dst = GraphManage.MaskBuffer + int64_t(py) * GraphManage.MaskBufferPitch;
    for (int px = r.left; px < r.right; ++px) {
      const uint8_t b = src[px - x];
      if (mode == 2 || (mode == 0 && b != 255) || (mode == 1 && b != 0)) dst[px] = b;
    }
  }
  return 0;
}

int DrawFillMask(int x1, int y1, int x2, int y2, int handle) {
  if (!GraphManage.MaskSurface || !GraphManage.MaskBuffer) return 0;
  MaskData* m = UsedMask(handle);
  if (!m) return -1;
  if (x1 == x2 || y1 == y2) return 0;
  WaitActiveAndRestore();
  const RECT r = MaskClip(RECT{x1, y1, x2, y2});
  for (int py = r.top; py < r.bottom; ++py) {
    // The phase of the tiling from a corner far off the screen.
    const uint8_t* src = m->Pixels + ((int64_t(py) - y1) % m->Height) * m->Pitch;
    uint8_t* dst = GraphManage.MaskBuffer + int64_t(py) * GraphManage.MaskBufferPitch;
    for (int px = r.left; px < r.right; ++px) dst[px] = src[(int64_t(px) - x1) % m->Width];
  }
  return 0;
}

int CopyMaskScreenToMask(int x1, int y1, int x2, int y2, int handle) {
  if (!GraphManage.MaskSurface || !GraphManage.MaskBuffer) return 0;
  MaskData* m = UsedMask(handle);
  if (!m) return -1;
  int w, h;
  ScreenSize(&w, &h);
  RECT r = {x1, y1, x2, y2};
  const RECT screen = {0, 0, w, h};
  ClipRect(&r, &screen);
  if (r.left >= r.right || r.top >= r.bottom) return -1;
  if (r.right - r.left != m->Width || r.bottom - r.top != m->Height) return -1;
  // Rows land at the clipped corner's offset in the mask; what would fall
  // beyond the mask is left out.
  const int64_t ox = int64_t(r.left) - x1, oy = int64_t(r.top) - y1;
  for (int y = r.top; y < r.bottom && oy + (y - r.top) < m->Height; ++y) {
    const uint8_t* src = GraphManage.MaskBuffer + int64_t(y) * GraphManage.MaskBufferPitch;
    uint8_t* dst = m->Pixels + int64_t(oy + (y - r.top)) * m->Pitch;
    for (int x = r.left; x < r.right && ox + (x - r.left) < m->Width; ++x)
      dst[ox + (x - r.left)] = src[x];
  }
  return 0;
}

int SetMaskColorKey(int key) {
  if (!GraphManage.MaskSurface) return 0;
  if (uint32_t(key) != GraphManage.MaskColorKey) {
    plat::SetDdColorKey(GraphManage.MaskSurface, uint32_t(key), uint32_t(key));
    GraphManage.MaskColorKey = uint32_t(key);
  }
  return 0;
}
