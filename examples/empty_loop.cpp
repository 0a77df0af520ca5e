// The smallest program on the library: settings, start, an empty frame loop
// until the window is closed, Esc is pressed or SIGINT arrives, then the end.
#include <gralt.h>

#include <time.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
bool g_escapePressed = false;

void OnInterrupt(int) { g_interrupted = 1; }

void SleepOneMillisecond() {
  timespec ts{0, 1000000L};
  nanosleep(&ts, nullptr);
}

// Esc as the window sees it (a key-down message of the Esc key).
int WatchEscape(void*, unsigned int message, uintptr_t wParam, intptr_t) {
  constexpr unsigned int kKeyDown = 0x0100;
  constexpr uintptr_t kEscape = 0x1B;
  if (message == kKeyDown && wParam == kEscape) g_escapePressed = true;
  return 0;
}

}  // namespace

int main() {
  std::signal(SIGINT, OnInterrupt);

  PresetWindowMode(1);
  SetMainWindowCaption("empty_loop");
  SetUserMessageHook(WatchEscape);
  if (StartLibrary() == -1) return 1;

  uint32_t lastFrame = GetMilliCount(0);
  while (!g_interrupted && !g_escapePressed) {
    if (ServiceMessages() != 0) break;
    // One frame whenever more than 16 ms have passed.
    while (!g_interrupted && GetMilliCount(0) - lastFrame <= 16) {
      SleepOneMillisecond();
    }
    lastFrame = GetMilliCount(0);
  }

  EndLibrary();
  return 0;
}
