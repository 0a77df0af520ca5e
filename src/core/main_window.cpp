// The main window: creation with the double-start check, the timer test and
// the fit to the screen size; destruction; moves; the window-mode style.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "platform/gdi_dib.h"
#include "platform/ime.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// Window-mode style per row, picked by StyleRow; WindowModeStyle may add the maximize box to the
// chosen value.
constexpr uint32_t kWindowStyles[5] = {0x80CA0000u, 0x80080000u, 0x80080000u, 0x80CA0000u,
                                       0x80080000u};
// Extended styles in the same five rows as kWindowStyles, so one StyleRow index picks both.
constexpr uint32_t kWindowExStyles[5] = {0x300u, 0x300u, 0u, 0x80u, 0x80u};
constexpr uint32_t kFullScreenStyle = 0x80000000u;
constexpr uint32_t kFullScreenExStyle = 0x8u;
// Number of input-field slots that DestroyMainWindow deletes, from index 0 to 19.
constexpr int kInputFieldCount = 20;

// Any index outside 0..4 falls back to row 0 (7 or -1 both give 0), so the two table reads can
// never go out of bounds.
int StyleRow() {
  int i = WinData.WindowStyleIndex;
  return i >= 0 && i < 5 ? i : 0;
}

// The maximize box is added only when ModeChangeAllowed is exactly 1. CreateMainWindow and
// ApplyWindowStyle both call this, so the first window and later restyles get the same style.
uint32_t WindowModeStyle() {
  uint32_t style = kWindowStyles[StyleRow()];
  if (WinData.ModeChangeAllowed == 1) style |= plat::kStyleMaximizeBox;
  return style;
}

// The outer rectangle of a window-mode window whose client is w x h,
// centred on a desktop of the given size.
plat::Rect CentredWindowRect(uint32_t style, uint32_t exStyle, int w, int h, int desktopW,
                             int desktopH) {
  plat::Rect r{0, 0, w, h};
  plat::AdjustWindowRect(&r, style, true, exStyle);
  // The outer rectangle is widened by a further 3 pixels on every side after the platform
  // adjustment.
  r.left -= 3;
  r.top -= 3;
  r.right += 3;
  r.bottom += 3;
  // Half the spare desktop space on each axis. For a 640x480 client on a 1920x1080 desktop, dx =
  // 640 and dy = 300. A client larger than the desktop gives a negative offset.
  int dx = (desktopW - w) / 2, dy = (desktopH - h) / 2;
  return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

// Maps the client origin (0,0) to desktop coordinates and keeps the client size. If GetClientRect
// fails, it returns false and leaves *out unchanged.
bool ClientRectOnDesktop(RECT* out) {
  plat::Rect c;
  if (!plat::GetClientRect(WinData.MainWindow, &c)) return false;
  int x = 0, y = 0;
  plat::ClientToScreen(WinData.MainWindow, &x, &y);
  *out = {x, y, x + c.right, y + c.bottom};
  return true;
}

void ResetSystemData() {
  // An inactive-screen picture set before start-up is not kept; release it
  // rather than lose it.
  plat::DeleteDibSection(static_cast<HBITMAP>(WinData.InactiveBitmap));
  // Reset runs after the bitmap is released. Releasing afterwards would find the pointer already
  // cleared.
  WinData.Reset();
  // Our module: there is one program image.
  WinData.Instance = &WinData;
}

// Which clock is finer: the multimedia tick or the performance counter.
void TestTimers(uint32_t minimumPeriod) {
  WriteLog("タイマーの精度を検査します\n");
  int m = 0, p = 0;
  uint32_t lastTick = plat::TimeGetTime();
  int64_t lastCount = plat::QueryPerformanceCounter();
  // If messages already report the end, both counts stay 0 and the tie falls to the performance
  // counter.
  if (ServiceMessages() == 0) {
    // Counts how often each clock changes value, stopping when either reaches 60 changes or the
    // message service reports the end.
    while (m < 60 && p < 60) {
      int64_t count = plat::QueryPerformanceCounter();
      if (count != lastCount) {
        ++p;
        lastCount = count;
      }
      uint32_t tick = plat::TimeGetTime();
      if (tick != lastTick) {
        ++m;
        lastTick = tick;
      }
      if (ServiceMessages() != 0) break;
      plat::SpinPause();
    }
  }
  WriteLogFmt("精度結果 更新回数 マルチメディアタイマー：%d  パフォーマンスカウンター：%d", m, p);
  // Only a strict win for the multimedia tick clears UsePerformanceCounter. A tie, or a lead for
  // the counter, leaves the flag as the caller set it.
  if (m > p) {
    WriteLogFmt("マルチメディアタイマーを使用します タイマー分解能 : %d.00 ms ",
                static_cast<int>(minimumPeriod));
    WinData.UsePerformanceCounter = 0;
  } else {
    WriteLogFmt("パフォーマンスカウンターを使用します タイマー分解能 : %lf KHz ",
                static_cast<double>(WinData.PerformanceFrequency) * 0.001);
  }
}

}  // namespace

// Returns -1 if class registration or window creation fails, and 0 otherwise. It ends the process
// with exit code 0 when a second instance is found and DoubleStartAllowed is 0.
int CreateMainWindow() {
  ResetSystemData();

  WriteLog("ソフトの２重起動検査... ");
  // A failed lock means another instance holds it. The run continues only when DoubleStartAllowed
  // is nonzero.
  if (!plat::AcquireInstanceLock()) {
    if (WinData.DoubleStartAllowed == 0) {
      WriteLog("２重起動されています、ソフトを終了します\n");
      plat::ReportInstanceRunning();
      std::exit(0);
    }
    WriteLog("２重起動されていますが続行します\n");
  } else {
    WriteLog("２重起動はされていませんでした\n");
  }

  plat::MemoryStatus memory;
  plat::ReadMemoryStatus(&memory);
  WriteLogFmt("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ",
              static_cast<double>(memory.totalPhysical) / 1048576.0,
              static_cast<double>(memory.availablePhysical) / 1048576.0);

  // No menu resources exist here: a menu asked for cannot be loaded.
  if (WinData.MenuInUse) {
    WinData.MenuResourceId = 0;
    WinData.MenuInUse = 0;
  }
  WinData.Menu = nullptr;

  plat::ReadDesktopMode(&WinData.DesktopWidth, &WinData.DesktopHeight, &WinData.DesktopBits);
  WriteLog("ソフトの実行優先レベルを上げました\n");

  int w = 0, h = 0;
  GetScreenSize(&w, &h);

  WriteLog("ウインドウクラスを登録します... ");
  if (!plat::RegisterWindowClass(kMainWindowClass, MainWindowProc, WinData.IconId,
                                 WinData.WindowRegion != nullptr)) {
    WriteLog("ウインドウクラスの登録に失敗しました\n");
    return -1;
  }
  WriteLog("登録に成功しました\n");

  // An empty caption is replaced by the class name. strncpy is limited to one byte less than the
  // buffer, so the last byte is never overwritten.
  if (WinData.Caption[0] == '\0') {
    std::strncpy(WinData.Caption, kMainWindowClass, sizeof WinData.Caption - 1);
  }

  // In window mode the window is created at the centred outer rectangle and the cursor is shown.
  // In full-screen mode it covers 0,0 to the screen size with the fixed style and no menu.
  if (WinData.WindowMode) {
    WriteLog("ウインドウモード起動用のウインドウを作成します\n");
    WinData.CursorShown = 1;
    uint32_t style = WindowModeStyle();
    uint32_t exStyle = kWindowExStyles[StyleRow()];
    plat::Rect r = CentredWindowRect(style, exStyle, w, h, WinData.DesktopWidth,
                                     WinData.DesktopHeight);
    WinData.MainWindow = plat::CreateWindow(kMainWindowClass, WinData.Caption, style, exStyle,
                                            r.left, r.top, r.right - r.left, r.bottom - r.top,
                                            WinData.Menu);
  } else {
    WriteLog("フルスクリーンモード用のウインドウを作成します\n");
    WinData.CursorShown = 0;
    WinData.MainWindow = plat::CreateWindow(kMainWindowClass, WinData.Caption, kFullScreenStyle,
                                            kFullScreenExStyle, 0, 0, w, h, nullptr);
    if (WinData.MainWindow) plat::SetWindowFullScreen(WinData.MainWindow, true);
  }
  if (WinData.MainWindow == nullptr) {
    WriteLog("ウインドウの作成に失敗しました\n");
    return -1;
  }

  WinData.CloseRequested = 0;
  WinData.WindowDestroyed = 0;
  WinData.Active = 1;

  if (!WinData.WindowMode) {
    WriteLog("カーソルを不可視にしました\n");
    // Repeats until the returned display count is below zero, so the cursor is hidden however many
    // times it had been shown before.
    while (plat::ShowCursor(false) >= 0) {
    }
  }
  WriteLog("ＩＭＥを無効にしました\n");
  plat::EnableIme(WinData.MainWindow, false);
  // Only window mode needs the client's desktop position. In full-screen mode ApplyWindowStyle
  // sets ClientRect to the screen size instead.
  if (WinData.WindowMode) ClientRectOnDesktop(&WinData.ClientRect);

  WinData.PerformanceFrequency = plat::QueryPerformanceFrequency();
  // The timer test runs only when a performance frequency exists. Otherwise the multimedia tick is
  // the only clock.
  WinData.UsePerformanceCounter = WinData.PerformanceFrequency != 0;
  constexpr uint32_t kMinimumTimerPeriod = 1;
  if (WinData.UsePerformanceCounter == 1) TestTimers(kMinimumTimerPeriod);

  SeedRandom(plat::TimeGetTime());

  uint32_t start = plat::TimeGetTime();
  // Services messages for 200 ms. The unsigned difference of the tick values stays correct even if
  // the millisecond count wraps.
  do {
    ServiceMessages();
    plat::SpinPause();
  } while (plat::TimeGetTime() - start < 200);

  // Runs last, so the window has been serviced before its outer size is fitted to the screen size.
  FitWindowToScreen();
  return 0;
}

int FitWindowToScreen() {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  plat::Rect outer, client;
  if (plat::GetWindowRect(WinData.MainWindow, &outer) &&
      plat::GetClientRect(WinData.MainWindow, &client)) {
    // New outer size = old outer size minus client size plus screen size. For example, outer
    // 656x518, client 640x480 and screen 800x600 give 816x638, so the client ends up exactly the
    // screen size.
    plat::MoveWindow(WinData.MainWindow, outer.left, outer.top,
                     (outer.right - outer.left) - client.right + w,
                     (outer.bottom - outer.top) - client.bottom + h, true);
  }
  // The flag is set before ApplyWindowStyle is called. This makes ApplyWindowStyle add the visible
  // style, and it stops this branch from running again until SwitchWindowMode clears the flag.
  if (WinData.WindowMode == 1 && WinData.WindowStyleApplied == 0) {
    WinData.WindowStyleApplied = 1;
    ApplyWindowStyle();
  }
  return 0;
}

// lParam packs the new client corner as two 16-bit values. ClientRect is rebuilt from that corner
// and the current client size.
int OnWindowMoved(intptr_t lParam) {
  plat::Rect client;
  if (!plat::GetClientRect(WinData.MainWindow, &client)) return 0;
  // The casts to int16_t sign-extend the values, so a low word of 0xFFFB gives x = -5.
  int x = static_cast<int16_t>(lParam & 0xFFFF);
  int y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  WinData.ClientRect = {x, y, x + client.right, y + client.bottom};
  // For draw screen -4, the screen area rectangle is updated with mask use turned off for that
  // call, then the earlier mask flag is restored.
  if (GetDrawScreen() == -4) {
    int maskUse = GetMaskScreenUseFlag();
    SetMaskScreenUse(0);
    SetScreenAreaRect(&WinData.ClientRect);
    SetMaskScreenUse(maskUse);
  }
  // Reapplies the draw area from the last requested area after the move.
  const RECT& a = WinData.RequestedDrawArea;
  SetDrawArea(a.left, a.top, a.right, a.bottom);
  return 0;
}

namespace {

// One pixel of a DIB section as 8-bit red, green and blue.
void ReadDibPixel(const GdiBitmap& b, const uint8_t* p, uint8_t rgb[3]) {
  // A 24-bit pixel is stored blue, green, red, so the bytes are reversed into rgb.
  if (b.bitsPerPixel == 24) {
    rgb[0] = p[2], rgb[1] = p[1], rgb[2] = p[0];
    return;
  }
  // Two bytes are read little-endian for 16-bit pixels. Any other depth reads four bytes.
  uint32_t v = b.bitsPerPixel == 16 ? uint32_t(p[0] | p[1] << 8)
                                    : uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
  for (int c = 0; c < 3; ++c) {
    uint32_t mask = b.masks[c];
    if (mask == 0) {
      rgb[c] = 0;
      continue;
    }
    // Each channel is taken out by its mask and scaled to 0..255. With mask 0xF800 the field has a
    // maximum of 31, so a field value of 16 gives 16*255/31 = 131. A zero mask gives 0.
    uint32_t max = mask >> __builtin_ctz(mask);
    rgb[c] = uint8_t(((v & mask) >> __builtin_ctz(mask)) * 255u / max);
  }
}

// The bitmap in the pixel format of the screen (a 24-bit screen stores blue
// first), as a context compatible with the screen holds it.
void ConvertToScreenFormat(const GdiBitmap& b, const plat::DdPixelFormat& f,
                           std::vector<uint8_t>* out, int* pitch) {
  // Rows are packed with no padding: pitch = width times bytes per screen pixel.
  const int bytes = int(f.BitCount / 8);
  *pitch = b.width * bytes;
  out->assign(size_t(*pitch) * size_t(b.height), 0);
  const uint32_t masks[3] = {f.RedMask, f.GreenMask, f.BlueMask};
  const int srcBytes = b.bitsPerPixel / 8;
  for (int y = 0; y < b.height; ++y) {
    // Source rows advance by widthBytes, the DIB's own row stride, which may include padding
    // beyond width times pixel size.
    const uint8_t* sp = b.bits + size_t(y) * size_t(b.widthBytes);
    uint8_t* dp = out->data() + size_t(y) * size_t(*pitch);
    for (int x = 0; x < b.width; ++x, sp += srcBytes, dp += bytes) {
      uint8_t rgb[3];
      ReadDibPixel(b, sp, rgb);
      // A 24-bit screen takes the bytes in blue, green, red order.
      if (bytes == 3) {
        dp[0] = rgb[2], dp[1] = rgb[1], dp[2] = rgb[0];
        continue;
      }
      uint32_t v = 0;
      for (int c = 0; c < 3; ++c) {
        if (masks[c] == 0) continue;
        int shift = __builtin_ctz(masks[c]);
        uint32_t max = masks[c] >> shift;
        // Rounds each 0..255 channel to the nearest step of the mask's field. 131 into a 5-bit
        // field gives (131*31+127)/255 = 16, which matches the ReadDibPixel example.
        v |= ((uint32_t(rgb[c]) * max + 127) / 255) << shift;
      }
      // The packed value is written lowest byte first, using only as many bytes as the screen
      // pixel has.
      for (int i = 0; i < bytes; ++i) dp[i] = uint8_t(v >> (8 * i));
    }
  }
}

}  // namespace

// The window's context covers the whole front surface (the desktop in window
// mode), so the client area's corner is added here and the copy is kept
// inside the client area, as a window's own context would clip it.
int PaintInactiveBitmap(void* deviceContext) {
  auto* target = static_cast<plat::Dc*>(deviceContext);
  auto* bitmap = static_cast<HBITMAP>(WinData.InactiveBitmap);
  plat::DdSurface* screen = GetPrimarySurface();
  // Returns 0 without drawing if there is no target, no bitmap, no bits or no primary surface.
  if (target == nullptr || bitmap == nullptr || bitmap->bits == nullptr || screen == nullptr) {
    return 0;
  }
  plat::Dc* memory = plat::CreateMemoryDc();
  if (memory == nullptr) return 0;

  plat::DdPixelFormat format{};
  plat::GetDdSurfacePixelFormat(screen, &format);
  // The layouts match when the depths are equal and, except at 24 bits, all three channel masks
  // are equal. In that case the bitmap can be selected into the memory context as it is.
  const bool sameLayout =
      int(format.BitCount) == bitmap->bitsPerPixel &&
      (format.BitCount == 24 ||
       (format.RedMask == bitmap->masks[0] && format.GreenMask == bitmap->masks[1] &&
        format.BlueMask == bitmap->masks[2]));
  // Declared outside the branch so its buffer stays alive until the BitBlt below has read it.
  std::vector<uint8_t> converted;
  if (sameLayout || format.BitCount == 8) {
    // A palettised screen takes each colour's nearest entry in the copy.
    plat::SelectDcBitmap(memory, bitmap);
  } else if ((format.BitCount == 16 || format.BitCount == 24 || format.BitCount == 32) &&
             (bitmap->bitsPerPixel == 16 || bitmap->bitsPerPixel == 24 ||
              bitmap->bitsPerPixel == 32)) {
    int pitch = 0;
    ConvertToScreenFormat(*bitmap, format, &converted, &pitch);
    plat::SelectDcMemory(memory, converted.data(), pitch, bitmap->width, bitmap->height,
                         int(format.BitCount));
  }

  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  // Centres the bitmap on the screen. A bitmap larger than the screen gives a negative offset.
  int x = (w - bitmap->width) / 2, y = (h - bitmap->height) / 2;
  int srcX = 0, srcY = 0, cw = bitmap->width, ch = bitmap->height;
  // Clips the left and top edges. A 1000-pixel-wide bitmap on an 800-pixel screen has x = -100,
  // which becomes srcX = 100, cw = 900 and x = 0. The min step below then trims cw to 800.
  if (x < 0) srcX = -x, cw += x, x = 0;
  if (y < 0) srcY = -y, ch += y, y = 0;
  cw = std::min(cw, w - x);
  ch = std::min(ch, h - y);
  if (cw > 0 && ch > 0) {
    // In full-screen mode the client area starts at 0,0, so no origin is added.
    int originX = WinData.WindowMode ? WinData.ClientRect.left : 0;
    int originY = WinData.WindowMode ? WinData.ClientRect.top : 0;
    plat::BitBltDc(target, originX + x, originY + y, cw, ch, memory, srcX, srcY);
  }

  // The bitmap or memory is deselected before the context is deleted.
  plat::SelectDcBitmap(memory, nullptr);
  plat::DeleteMemoryDc(memory);
  return 0;
}

// Once WindowDestroyed is set, repeated calls return 0 and do nothing.
int DestroyMainWindow() {
  if (WinData.WindowDestroyed) return 0;
  WinData.KeyboardHook = nullptr;
  WinData.HookDllHook = nullptr;
  WinData.HookDll = nullptr;
  WinData.WindowRegion = nullptr;
  WinData.Menu = nullptr;
  if (WinData.MainWindow != nullptr) {
    // The close message is posted at most once. CloseRequested records that it was sent.
    if (!WinData.CloseRequested) {
      WinData.CloseRequested = 1;
      plat::PostMessage(WinData.MainWindow, plat::kMsgClose, 0, 0);
    }
    // Services messages until the service reports the end, which ServiceMessages signals once
    // QuitFlag is set.
    while (ServiceMessages() == 0) {
    }
  }
  // Every input-field slot is deleted, whether or not it was used.
  for (int i = 0; i < kInputFieldCount; ++i) DeleteInputField(i);
  if (WinData.InactiveBitmap) {
    plat::DeleteDibSection(static_cast<HBITMAP>(WinData.InactiveBitmap));
    WinData.InactiveBitmap = nullptr;
  }
  plat::UnregisterWindowClass(kMainWindowClass);
  plat::ReleaseInstanceLock();
  return 0;
}

int ApplyWindowStyle() {
  if (WinData.MainWindow == nullptr) return 0;
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  if (WinData.WindowMode) {
    WriteLog("ウインドウスタイルをウインドウモード用に変更します... ");
    uint32_t style = WindowModeStyle();
    if (WinData.WindowStyleApplied == 1) style |= plat::kStyleVisible;
    uint32_t exStyle = kWindowExStyles[StyleRow()];
    // Full-screen state is turned off before the style change and repositioning.
    plat::SetWindowFullScreen(WinData.MainWindow, false);
    plat::SetWindowStyle(WinData.MainWindow, style, exStyle);
    plat::Rect r = CentredWindowRect(style, exStyle, w, h, WinData.DesktopWidth,
                                     WinData.DesktopHeight);
    plat::SetWindowPos(WinData.MainWindow, r.left, r.top, r.right - r.left, r.bottom - r.top,
                       false);
    ClientRectOnDesktop(&WinData.ClientRect);
    RECT& c = WinData.ClientRect;
    // If the client corner is left of or above the desktop, the window is shifted by the opposite
    // amount. With c.left = -4 and c.top = -20, the window moves 4 right and 20 down, and
    // ClientRect becomes 0,0 to the client size.
    if (c.left < 0 || c.top < 0) {
      // Keep the client's top-left corner on the desktop.
      plat::Rect outer;
      if (plat::GetWindowRect(WinData.MainWindow, &outer)) {
        plat::SetWindowPos(WinData.MainWindow, outer.left - c.left, outer.top - c.top,
                           outer.right - outer.left, outer.bottom - outer.top, false);
      }
      c = {0, 0, c.right - c.left, c.bottom - c.top};
    }
    // Repeats ShowCursor(true) until the count is zero or above, then posts a set-cursor message
    // so the visible cursor is refreshed.
    if (WinData.CursorShown != 1) {
      WinData.CursorShown = 1;
      while (plat::ShowCursor(true) < 0) {
      }
      plat::PostMessage(WinData.MainWindow, plat::kMsgSetCursor,
                        reinterpret_cast<uintptr_t>(WinData.MainWindow), 0);
    }
    WriteLog("完了\n");
  } else {
    WriteLog("ウインドウスタイルをフルスクリーンモード用に変更します... ");
    plat::SetWindowStyle(WinData.MainWindow, kFullScreenStyle, kFullScreenExStyle);
    // ClientRect is set to the screen size before the window is moved there, so the full-screen
    // client is 0,0 to w,h.
    WinData.ClientRect = {0, 0, w, h};
    plat::SetWindowPos(WinData.MainWindow, 0, 0, w, h, true);
    plat::SetWindowFullScreen(WinData.MainWindow, true);
    if (WinData.CursorShown) {
      WinData.CursorShown = 0;
      while (plat::ShowCursor(false) >= 0) {
      }
      plat::PostMessage(WinData.MainWindow, plat::kMsgSetCursor,
                        reinterpret_cast<uintptr_t>(WinData.MainWindow), 0);
    }
    WriteLog("完了\n");
  }
  // A set-cursor message is posted after either branch, so the cursor is refreshed even when its
  // shown state did not change.
  plat::PostMessage(WinData.MainWindow, plat::kMsgSetCursor,
                    reinterpret_cast<uintptr_t>(WinData.MainWindow), 0);
  plat::BringWindowToFront(WinData.MainWindow);
  return 0;
}

int SwitchWindowMode(int windowMode) {
  // The switch sets the screen up again: not while the program holds a lock.
  if (IsScreenModeHeldByLock()) return -1;
  // Clearing the flag lets the next FitWindowToScreen in window mode apply the style again.
  WinData.WindowStyleApplied = 0;
  WinData.WindowMode = windowMode;
  WriteLog(windowMode ? "ウインドウモードフラグが立てられました\n"
                      : "ウインドウモードフラグが倒されました\n");
  // Without a window, only the flag is stored and the function returns 0.
  if (WinData.MainWindow == nullptr) return 0;
  WinData.ModeSwitching = 1;
  WinData.DisplayChangeSeen = 0;
  ApplyWindowStyle();
  // The result of the screen-mode change is what the function returns. The wait below only affects
  // timing.
  int result = ChangeScreenMode(-1, -1, -1, 1, -1);
  // The display change may never be reported; do not wait for it forever.
  uint32_t start = plat::TimeGetTime();
  while (ServiceMessages() == 0 && !WinData.DisplayChangeSeen &&
         plat::TimeGetTime() - start < 2000) {
    plat::SpinPause();
  }
  WinData.ModeSwitching = 0;
  return result;
}
