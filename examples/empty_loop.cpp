// The smallest program on the library: settings, start, an empty frame loop
// until the window is closed, Esc is pressed or SIGINT arrives, then the end.
#include <gralt.h>

#include <time.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
constexpr int kKeyEscape = 1;

void OnInterrupt(int) { g_interrupted = 1; }

void SleepOneMillisecond() {
  timespec ts{0, 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main() {
  std::signal(SIGINT, OnInterrupt);

  PresetWindowMode(1);
  SetMainWindowCaption("empty_loop");
  if (StartLibrary() == -1) return 1;

  uint32_t lastFrame = GetMilliCount(0);
  while (!g_interrupted) {
    if (ServiceMessages() != 0) break;
    if (IsKeyDown(kKeyEscape)) break;
    // One frame whenever more than 16 ms have passed.
    while (!g_interrupted && GetMilliCount(0) - lastFrame <= 16) {
      SleepOneMillisecond();
    }
    lastFrame = GetMilliCount(0);
  }

  EndLibrary();
  return 0;
}
