// Library queries, the mouse and the clocks.
#include <ctime>

#include "core/core.h"
#include "core/core_api.h"
#include "core/system_data.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

// Copies the last recorded client rectangle in desktop coordinates. OnWindowMoved and
// ApplyWindowStyle keep it up to date.
int GetClientScreenRect(RECT* out) {
  *out = WinData.ClientRect;
  return 0;
}
int IsAppActive() { return WinData.Active; }
int IsMainWindowActive() { return WinData.Active; }
void* QueryMainWindow() { return WinData.MainWindow; }
bool IsShutdownRunning() { return WinData.ShutdownRunning != 0; }
int IsWindowMode() { return WinData.WindowMode; }
// Each output pointer may be null. A null pointer's value is skipped.
int GetDesktopInfo(int* width, int* height, int* bits) {
  if (width) *width = WinData.DesktopWidth;
  if (height) *height = WinData.DesktopHeight;
  if (bits) *bits = WinData.DesktopBits;
  return 0;
}
int IsCursorShown() { return WinData.CursorShown; }
int IsAlwaysRun() { return WinData.AlwaysRun; }
int GetVersionCodes(int* library, int* directX, int* os) {
  if (library) *library = kLibraryVersion;
  if (directX) *directX = WinData.DirectXVersion;
  if (os) *os = WinData.OsVersion;
  return 0;
}
int IsMmxUsable() { return WinData.MmxUsable; }
int IsCloseRequested() { return WinData.CloseRequested; }
void* GetInstanceHandle() { return WinData.Instance; }
int HasWindowRegion() { return WinData.WindowRegion != nullptr ? 1 : 0; }

// In window mode the cursor is converted from desktop to client coordinates by subtracting the
// client corner stored in ClientRect.
int GetMousePosition(int* x, int* y) {
  int px = 0, py = 0;
  plat::GetCursorPos(&px, &py);
  if (WinData.WindowMode) {
    px -= WinData.ClientRect.left;
    py -= WinData.ClientRect.top;
  }
  if (x) *x = px;
  if (y) *y = py;
  return 0;
}

int SetMousePosition(int x, int y) {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  // Clamps to 0..w and 0..h inclusive, so x = -5 gives 0 and x = w + 10 gives w. The window-mode
  // corner is added after clamping.
  x = x < 0 ? 0 : (x > w ? w : x);
  y = y < 0 ? 0 : (y > h ? h : y);
  if (WinData.WindowMode) {
    x += WinData.ClientRect.left;
    y += WinData.ClientRect.top;
  }
  plat::SetCursorPos(x, y);
  return 0;
}

// Only the lowest three button bits are kept.
int GetMouseButtons() { return plat::GetMouseButtonState() & 7; }

// Returns the accumulated wheel count and resets it to zero, so each turn is reported once.
int TakeWheelCount() {
  int count = WinData.WheelCount;
  WinData.WheelCount = 0;
  return count;
}

namespace {

// The TSC is used only when it is usable, the caller asks for it with exactly 1, the library is
// running, and a nonzero rate is known, so the division below never divides by zero.
bool UseTsc(int useTsc) {
  return WinData.TscUsable == 1 && useTsc == 1 && WinData.LibraryRunning == 1 &&
         WinData.TscTicksPerSecond != 0;
}

}  // namespace

uint32_t GetMilliCount(int useTsc) {
  if (UseTsc(useTsc)) {
    double ms = static_cast<double>(plat::ReadTsc()) * 1000.0 /
                static_cast<double>(WinData.TscTicksPerSecond);
    // Whole milliseconds are truncated to 32 bits, so this count wraps like the tick clock does.
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(ms)));
  }
  return plat::TimeGetTime();
}

int64_t GetMicroCount(int useTsc) {
  if (UseTsc(useTsc)) {
    return static_cast<int64_t>(static_cast<double>(plat::ReadTsc()) * 1000000.0 /
                                static_cast<double>(WinData.TscTicksPerSecond));
  }
  // Without the TSC, the performance counter is scaled to microseconds. Ticks times 1,000,000
  // divided by the frequency.
  if (WinData.UsePerformanceCounter == 1 && WinData.PerformanceFrequency != 0) {
    return static_cast<int64_t>(static_cast<double>(plat::QueryPerformanceCounter()) * 1000000.0 /
                                static_cast<double>(WinData.PerformanceFrequency));
  }
  // Last fallback: milliseconds times 1000, so the steps are 1000 microseconds apart.
  return static_cast<int64_t>(static_cast<uint64_t>(plat::TimeGetTime()) * 1000u);
}

// out must hold six ints: year, month 1..12, day, hour, minute, second, in local time.
int GetLocalDateTime(int* out) {
  std::time_t now = static_cast<std::time_t>(plat::CalendarTime());
  std::tm local{};
  localtime_r(&now, &local);
  out[0] = local.tm_year + 1900;
  out[1] = local.tm_mon + 1;
  out[2] = local.tm_mday;
  out[3] = local.tm_hour;
  out[4] = local.tm_min;
  out[5] = local.tm_sec;
  return 0;
}
