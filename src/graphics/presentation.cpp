// Presentation and whole-screen services: the per-frame flip or copy, the
// surface-to-surface rectangle copy, vertical-blank waits, reading a screen
// pixel, a scanline flood fill, clearing the screen surfaces and saving a
// rectangle of the draw screen as a BMP file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "d3d/d3d.h"
#include "graphics/graph_manage.h"
#include "platform/file.h"
#include "platform/gdi.h"

namespace {

void ScreenSize(int* w, int* h) { GetScreenSize(w, h); }

// Draws the console over the frame with neutral drawing state.
void DrawConsoleOverlay() {
  if (!IsConsoleVisible()) return;
  GraphDrawState& s = GraphManage.DrawState;
  const int mode = s.BlendMode, param = s.BlendParam;
  const RECT area = s.DrawArea;
  const int coarse = CoarseBlendFlag;
  int w, h;
  ScreenSize(&w, &h);
  SetDrawArea(0, 0, w, h);
  SetDrawBlendMode(0, 0);
  DrawConsole();
  SetDrawArea(area.left, area.top, area.right, area.bottom);
  SetDrawBlendMode(mode, param);
  CoarseBlendFlag = coarse;
}

// One vertical blank and a message pass; -1 when the program must end.
int WaitOneBlankAndService() {
  plat::WaitDdVerticalBlank(DDrawData.Device);
  return ServiceMessages() != 0 ? -1 : 0;
}

}  // namespace

int ClearAttachedSurfaceCallback(plat::DdSurface* surface, void*) {
  int w, h;
  ScreenSize(&w, &h);
  RECT r = {0, 0, w, h};
  plat::BltDdColorFill(surface, &r, 0);
  return 1;
}

int CopyBackToFront() {
  if (!DDrawData.Device) return -1;
  DrawConsoleOverlay();
  if (GraphManage.DrawState.DrawScreen == -4) {
    WaitActiveAndRestore();
    return WaitOneBlankAndService();
  }
  WaitActiveAndRestore();
  EndD3DScene();
  int w, h;
  ScreenSize(&w, &h);
  const bool vsync = DeviceSwitch.VSyncWait != 0;
  if (IsWindowMode()) {
    RECT dest;
    GetClientScreenRect(&dest);
    int desktopW = 0, desktopH = 0;
    GetDesktopInfo(&desktopW, &desktopH, nullptr);
    RECT src = {0, 0, w, h};
    // Only the part of the window on the desktop is copied, each pixel to
    // its own screen position.
    if (dest.left < 0) {
      src.left = -dest.left;
      dest.left = 0;
    }
    if (dest.top < 0) {
      src.top = -dest.top;
      dest.top = 0;
    }
    if (dest.left + w >= desktopW) src.right = desktopW - dest.left;
    if (dest.top + h >= desktopH) src.bottom = desktopH - dest.top;
    dest.right = dest.left + (src.right - src.left);
    dest.bottom = dest.top + (src.bottom - src.top);
    if (vsync) plat::WaitDdVerticalBlank(DDrawData.Device);
    if (src.right > src.left && src.bottom > src.top)
      plat::BltDd(DDrawData.Primary, &dest, DDrawData.Back, &src);
    return 0;
  }
  if (GetGdiPresentMode() == 1) {
    if (vsync) plat::WaitDdVerticalBlank(DDrawData.Device);
    plat::BltDd(DDrawData.Primary, nullptr, DDrawData.Back, nullptr);
    return 0;
  }
  if (vsync) plat::WaitDdVerticalBlank(DDrawData.Device);
  RECT all = {0, 0, w, h};
  plat::BltFastDd(DDrawData.Primary, 0, 0, DDrawData.Back, &all, plat::kBltFastNoColorKey);
  return 0;
}

int FlipScreen() {
  if (!DDrawData.Device) return -1;
  WaitActiveAndRestore();
  if (IsWindowMode() || GetGdiPresentMode() || GetNo3DSurfacesFlag()) return CopyBackToFront();
  DrawConsoleOverlay();
  if (GraphManage.DrawState.DrawScreen == -4 && DeviceSwitch.VSyncWait) {
    WaitActiveAndRestore();
    return WaitOneBlankAndService();
  }
  EndD3DScene();
  // A flip the display refuses (a locked screen) shows nothing new.
  return plat::FlipDd(DDrawData.Primary, DeviceSwitch.VSyncWait ? plat::kFlipWait
                                                                : plat::kFlipWait | plat::kFlipNoVSync)
             ? 0
             : -1;
}

int TransferSurfaceRect(plat::DdSurface* destination, plat::DdSurface* source, int x, int y,
                        const RECT* sourceRect) {
  if (SurfaceTransferMethod == 0) {
    plat::BltFastDd(destination, x, y, source, sourceRect, plat::kBltFastNoColorKey);
    return 0;
  }
  plat::Dc* dst = plat::GetSurfaceDc(destination);
  plat::Dc* src = plat::GetSurfaceDc(source);
  if (dst && src)
    plat::BitBltDc(dst, x, y, sourceRect->right - sourceRect->left,
                   sourceRect->bottom - sourceRect->top, src, sourceRect->left, sourceRect->top);
  plat::GdiFlushDc();
  if (src) plat::ReleaseSurfaceDc(source, src);
  if (dst) plat::ReleaseSurfaceDc(destination, dst);
  return 0;
}

// A wait touches no pixels: it takes place while a surface is locked too.
int WaitVerticalBlank(int count) {
  if (!DDrawData.Device) return -1;
  WaitActiveAndRestore();
  for (int i = 0; i < count; ++i)
    if (WaitOneBlankAndService() == -1) return -1;
  return 0;
}

int ReadScreenPixel(int x, int y) {
  if (!DDrawData.Device) return -1;
  WaitActiveAndRestore();
  if (EndD3DSceneFirstFlag) EndD3DScene();
  // Bounded by the draw screen itself, which may be a graphic smaller than
  // the screen.
  const GraphDrawState& s = GraphManage.DrawState;
  int w = s.DrawScreenWidth, h = s.DrawScreenHeight;
  if (w <= 0 || h <= 0) ScreenSize(&w, &h);
  if (x < 0 || x >= w || y < 0 || y >= h) return -1;
  x += s.ScreenArea.left;
  y += s.ScreenArea.top;
  // A window partly off the desktop has draw-screen points outside the
  // front surface: there is no pixel to read.
  int surfaceW = 0, surfaceH = 0;
  if (DDrawData.DrawTarget) plat::GetDdSurfaceSize(DDrawData.DrawTarget, &surfaceW, &surfaceH);
  if (x < 0 || x >= surfaceW || y < 0 || y >= surfaceH) return -1;
  int pitch = 0;
  void* pixels = nullptr;
  const int screen = s.DrawScreen;
  // A screen the program holds locked is read through that lock: locking it
  // again hands out what the lock shows (answering -1 where such a lock is
  // not counted, and then there is nothing of ours to unlock). A refused
  // lock gives no pixels and no value.
  const int locked = LockGraph(screen, &pitch, &pixels);
  if (!pixels) return -1;
  const int bits = GetScreenColorDepth();
  const int bytes = bits / 8;
  uint32_t v = ReadPixel(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch + int64_t(x) * bytes, bits);
  if (locked == 0) UnlockGraph(screen);
  return int(v);
}

int FloodFillScreen(int x, int y, int fillColour, int borderColour) {
  if (!DDrawData.Device) return -1;
  // Nothing is drawn while a surface is locked; the fill's own lock of a
  // locked draw target would fail and end the program.
  if (GraphicsDisabled()) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  if (DDrawData.D3DTarget) return -1;
  const GraphDrawState& s = GraphManage.DrawState;
  plat::DdSurface* target = DDrawData.DrawTarget;
  plat::DdSurface* work = DDrawData.Work1;
  if (!target || !work) return -1;

  // The copy lives in the screen-sized work surface: the fill stays inside
  // the draw area, inside that surface and inside the target (a window
  // partly off the desktop reaches beyond the front surface).
  const int ox = s.ScreenArea.left, oy = s.ScreenArea.top;
  int workW = 0, workH = 0, targetW = 0, targetH = 0;
  plat::GetDdSurfaceSize(work, &workW, &workH);
  plat::GetDdSurfaceSize(target, &targetW, &targetH);
  RECT area = s.DrawArea;
  const RECT workBounds = {0, 0, workW, workH};
  const RECT targetBounds = {-ox, -oy, targetW - ox, targetH - oy};
  ClipRect(&area, &workBounds);
  ClipRect(&area, &targetBounds);
  if (x < area.left || x >= area.right || y < area.top || y >= area.bottom) return 0;
  RECT source = {area.left + ox, area.top + oy, area.right + ox, area.bottom + oy};
  TransferSurfaceRect(work, target, area.left, area.top, &source);

  int targetPitch = 0, workPitch = 0;
  void* targetPixels = nullptr;
  void* workPixels = nullptr;
  if (!plat::LockDdSurface(target, plat::kLockWait, &targetPitch, &targetPixels))
    ExitWithError("転送先サーフェスのロックに失敗しました in G_DDraw_DrawLine ");
  if (!plat::LockDdSurface(work, plat::kLockWait, &workPitch, &workPixels)) {
    plat::UnlockDdSurface(target);
    ExitWithError("転送元サーフェスのロックに失敗しました in G_DDraw_DrawLine");
  }
  const int bits = GetScreenColorDepth();
  const int bytes = bits / 8;
  if (bits == 8 || bits == 16 || bits == 32) {
    auto copyAt = [&](int px, int py) {
      return static_cast<uint8_t*>(workPixels) + int64_t(py) * workPitch + int64_t(px) * bytes;
    };
    auto targetAt = [&](int px, int py) {
      return static_cast<uint8_t*>(targetPixels) + int64_t(oy + py) * targetPitch +
             int64_t(ox + px) * bytes;
    };
    const uint32_t border = uint32_t(borderColour), fill = uint32_t(fillColour);
    constexpr int kQueue = 8000;
    struct Point {
      uint16_t x, y;
    };
    Point* queue = static_cast<Point*>(std::malloc(sizeof(Point) * kQueue));
    if (queue) {
      int read = 0, write = 0;
      auto push = [&](int px, int py) {
        queue[write] = Point{uint16_t(px), uint16_t(py)};
        write = (write + 1) % kQueue;
      };
      push(x, y);
      while (read != write) {
        int px = queue[read].x, py = queue[read].y;
        read = (read + 1) % kQueue;
        if (ReadPixel(copyAt(px, py), bits) == border) continue;
        while (px > area.left && ReadPixel(copyAt(px, py), bits) != border) --px;
        if (ReadPixel(copyAt(px, py), bits) == border) ++px;
        bool above = false, below = false;
        while (px < area.right && ReadPixel(copyAt(px, py), bits) != border) {
          WritePixel(copyAt(px, py), bits, border);
          WritePixel(targetAt(px, py), bits, fill);
          if (py - 1 >= area.top) {
            if (ReadPixel(copyAt(px, py - 1), bits) == border) {
              above = false;
            } else if (!above) {
              push(px, py - 1);
              above = true;
            }
          }
          if (py + 1 < area.bottom) {
            if (ReadPixel(copyAt(px, py + 1), bits) == border) {
              below = false;
            } else if (!below) {
              push(px, py + 1);
              below = true;
            }
          }
          ++px;
        }
      }
      std::free(queue);
    }
  }
  plat::UnlockDdSurface(work);
  plat::UnlockDdSurface(target);
  return 0;
}

int ClearScreenSurfaces() {
  if (!DDrawData.Device) return -1;
  WaitActiveAndRestore();
  int w, h;
  ScreenSize(&w, &h);
  RECT client = {0, 0, 0, 0};
  GetClientScreenRect(&client);
  RECT r = {client.left, client.top, client.left + w, client.top + h};
  if (!plat::BltDdColorFill(DDrawData.Primary, &r, 0))
    ExitWithError("プライマリサーフェスの画像情報初期化に失敗しました");
  if (IsWindowMode()) {
    RECT all = {0, 0, w, h};
    plat::BltDdColorFill(DDrawData.Back, &all, 0);
  } else {
    plat::EnumDdAttachedSurfaces(DDrawData.Primary, ClearAttachedSurfaceCallback, nullptr);
  }
  return 0;
}

int SaveScreenRectBmp(int left, int top, int right, int bottom, const char* fileName) {
  if (!DDrawData.Device) return -1;
  WaitActiveAndRestore();
  if (EndD3DSceneFirstFlag) EndD3DScene();
  plat::DdSurface* target = DDrawData.DrawTarget;
  if (!target) return -1;
  const GraphDrawState& s = GraphManage.DrawState;
  RECT r = {left, top, right, bottom};
  ClipRect(&r, &s.DrawArea);
  r.left += s.ScreenArea.left;
  r.right += s.ScreenArea.left;
  r.top += s.ScreenArea.top;
  r.bottom += s.ScreenArea.top;
  if (r.left >= r.right || r.top >= r.bottom) return -1;  // empty (or given inverted)

  plat::DdSurface* read = target;
  int readX = r.left, readY = r.top;
  if (s.TargetInVideoMemory) {
    // Read through the screen-sized work surface: a draw screen taller than
    // the screen is cut to what that surface holds.
    if (!DDrawData.Work1) return -1;
    int workW = 0, workH = 0;
    plat::GetDdSurfaceSize(DDrawData.Work1, &workW, &workH);
    if (r.right - r.left > workW) r.right = r.left + workW;
    if (r.bottom - r.top > workH) r.bottom = r.top + workH;
    if (r.left >= r.right || r.top >= r.bottom) return -1;
  }
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (s.TargetInVideoMemory) {
    TransferSurfaceRect(DDrawData.Work1, target, 0, 0, &r);
    read = DDrawData.Work1;
    readX = readY = 0;
  }
  int pitch = 0;
  void* pixels = nullptr;
  if (!plat::LockDdSurface(read, plat::kLockWait | plat::kLockReadOnly, &pitch, &pixels)) {
    WriteLog("作業用サーフェスのロックに失敗しました\n");
    return -1;
  }
  const int bits = GetScreenColorDepth();
  int result = 0;
  if (bits == 8 || bits == 16 || bits == 32) {
    const bool paletted = bits == 8;
    const int64_t rowSize = ((paletted ? int64_t(w) : int64_t(w) * 3) + 3) / 4 * 4;
    const uint32_t offset = paletted ? 1078 : 54;
    uint8_t* header = static_cast<uint8_t*>(std::calloc(offset, 1));
    uint8_t* image = header ? static_cast<uint8_t*>(std::calloc(size_t(rowSize * h), 1)) : nullptr;
    if (!header) {
      WriteLog("BITMAPINFO構造体用メモリの確保に失敗しました\n");
      result = -1;
    } else if (!image) {
      WriteLog("グラフィック保存用メモリの確保に失敗しました\n");
      result = -1;
    } else {
      auto put = [&](int at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) header[at + i] = uint8_t(v >> (8 * i));
      };
      header[0] = 'B';
      header[1] = 'M';
      put(2, uint32_t(offset + rowSize * h), 4);
      put(10, offset, 4);
      put(14, 40, 4);
      put(18, uint32_t(w), 4);
      put(22, uint32_t(h), 4);
      put(26, 1, 2);
      put(28, paletted ? 8 : 24, 2);
      if (paletted) {
        if (DDrawData.Palette)
          plat::GetDdPaletteEntries(DDrawData.Palette, 0, 256, DDrawData.PaletteEntries);
        for (int i = 0; i < 256; ++i) {
          header[54 + i * 4] = DDrawData.PaletteEntries[i][2];
          header[54 + i * 4 + 1] = DDrawData.PaletteEntries[i][1];
          header[54 + i * 4 + 2] = DDrawData.PaletteEntries[i][0];
        }
      }
      const ColorInfo& f = ScreenColorInfo;
      auto channel = [](uint32_t p, uint32_t mask, int shift, int width) -> uint8_t {
        return width ? uint8_t(((p & mask) >> shift) << (8 - width)) : 0;
      };
      const int bytes = bits / 8;
      for (int row = 0; row < h; ++row) {
        // Bottom row of the rectangle first.
        const uint8_t* src = static_cast<uint8_t*>(pixels) + int64_t(readY + h - 1 - row) * pitch +
                             int64_t(readX) * bytes;
        uint8_t* dst = image + rowSize * row;
        for (int x = 0; x < w; ++x) {
          if (bits == 8) {
            dst[x] = src[x];
          } else if (bits == 16) {
            uint32_t p = uint32_t(src[x * 2]) | uint32_t(src[x * 2 + 1]) << 8;
            dst[x * 3] = channel(p, f.BlueMask, f.BlueShift, f.BlueWidth);
            dst[x * 3 + 1] = channel(p, f.GreenMask, f.GreenShift, f.GreenWidth);
            dst[x * 3 + 2] = channel(p, f.RedMask, f.RedShift, f.RedWidth);
          } else {
            std::memcpy(dst + x * 3, src + x * 4, 3);
          }
        }
      }
      FILE* file = fileName ? plat::OpenFile(fileName, "wb") : nullptr;
      if (!file) {
        WriteLog("ＢＭＰセーブ用ファイルのオープンに失敗しました\n");
        result = -1;
      } else {
        bool ok = std::fwrite(header, 1, offset, file) == offset &&
                  std::fwrite(image, 1, size_t(rowSize * h), file) == size_t(rowSize * h);
        ok = std::fclose(file) == 0 && ok;
        if (!ok) {  // leave no half-written file behind
          plat::RemoveFile(fileName);
          result = -1;
        }
      }
    }
    std::free(image);
    std::free(header);
  }
  plat::UnlockDdSurface(read);
  return result;
}
