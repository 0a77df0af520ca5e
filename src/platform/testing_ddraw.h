#pragma once
// Test controls of the display device (see platform/ddraw.h).
#include <cstdint>
#include <vector>

namespace plat {
struct DdSurface;
enum class DdResult;
}

namespace plat::test {

// Desktop size (its depth is always 32 bits). Default: the SDL desktop, or
// 1024 x 768 when there is none.
void SetDesktopSize(int width, int height);
// Total video memory in bytes (default 32 MiB).
void SetVideoMemorySize(uint32_t bytes);
// Refuses SetDisplayMode for a mode; refreshRate -1 refuses every rate.
void RefuseDisplayMode(int width, int height, int bits, int refreshRate);
// 16-bit display modes use 5-5-5 (true) or 5-6-5 (false, the default).
void UseDisplay555(bool on);
// The next cooperative-level call answers this code (once).
void SetNextCooperativeResult(DdResult code);
// Marks one surface, or every live surface in video memory, lost.
void MarkSurfaceLost(DdSurface* surface);
void MarkAllSurfacesLost();
// Back to the defaults above (refusals, desktop, memory, layout, showing
// in the dummy window).
void ResetDisplay();
// Number of live surfaces, and the last modes set.
int LiveSurfaceCount();
int DisplayModeSetCount();
// The last presented frame as 0x00RRGGBB pixels (false when none yet).
bool GetPresentedFrame(int* width, int* height, std::vector<uint32_t>* pixels);
int PresentCount();
// Keeps every frame presented from now on, in order, each as
// GetPresentedFrame gives the last one; off drops them (so does ResetDisplay).
void KeepPresentedFrames(bool on);
// The frames kept since the last call, oldest first; the list starts empty.
std::vector<std::vector<uint32_t>> TakePresentedFrames();
// Presents into the SDL window on the dummy video driver too (through SDL's
// software renderer), so that ReadShownWindow sees what a person would. Off
// by default: presenting every frame would slow the suites. The dummy
// display has no blanks of its own: presentations that wait for one are
// paced by the platform clock at 60 Hz.
void ShowInDummyWindow(bool on);
// What the window showed at the last presentation, in the window's pixels,
// as 0x00RRGGBB (false when nothing was shown in a window yet).
bool ReadShownWindow(int* width, int* height, std::vector<uint32_t>* pixels);

}  // namespace plat::test
