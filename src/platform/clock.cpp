#include "platform/clock.h"

#include <time.h>
#include <x86intrin.h>

#include "platform/testing.h"

namespace {

// Virtual clock state (tests only). The performance counter runs at 1 MHz
// under it so that milliseconds and counts convert exactly.
bool g_virtual = false;
uint64_t g_virtualUs = 0;
int64_t g_counterStep = 0;
bool g_counterFrozen = false;
int64_t g_frozenCount = 0;
constexpr int64_t kVirtualFrequency = 1000000;

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

namespace plat {

uint32_t TimeGetTime() {
  if (g_virtual) return static_cast<uint32_t>(g_virtualUs / 1000);
  return static_cast<uint32_t>(MonotonicNs() / 1000000ull);
}

int64_t QueryPerformanceCounter() {
  if (g_virtual) {
    if (g_counterFrozen) return g_frozenCount;
    g_virtualUs += static_cast<uint64_t>(g_counterStep);
    return static_cast<int64_t>(g_virtualUs);
  }
  return static_cast<int64_t>(MonotonicNs());
}

int64_t QueryPerformanceFrequency() { return g_virtual ? kVirtualFrequency : 1000000000; }

void SleepMs(uint32_t ms) {
  if (g_virtual) {
    g_virtualUs += static_cast<uint64_t>(ms) * 1000;
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

uint64_t ReadTsc() {
  if (g_virtual) return g_virtualUs * 1000;  // a 1 GHz counter
  return __rdtsc();
}

}  // namespace plat

namespace plat::test {

void UseVirtualClock(bool on, uint32_t startMs) {
  g_virtual = on;
  g_virtualUs = static_cast<uint64_t>(startMs) * 1000;
  g_counterStep = 0;
  g_counterFrozen = false;
}

void AdvanceClock(uint32_t ms) { g_virtualUs += static_cast<uint64_t>(ms) * 1000; }

void SetCounterStep(int64_t counts) { g_counterStep = counts; }

void FreezeCounter(bool frozen) {
  g_counterFrozen = frozen;
  g_frozenCount = static_cast<int64_t>(g_virtualUs);
}

}  // namespace plat::test
