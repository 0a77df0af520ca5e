#include "platform/clock.h"

#include <errno.h>
#include <time.h>
#include <x86intrin.h>

#include "platform/testing.h"

namespace {

// The performance counter runs at 1 MHz under the virtual clock so that
// milliseconds and counts convert exactly.
constexpr int64_t kVirtualFrequency = 1000000;

// The virtual clock of the tests (off: the real clocks are read). Reset by
// UseVirtualClock, which every test that takes the clock calls; nothing
// survives a reset.
struct VirtualClock {
  bool on = false;
  uint64_t us = 0;
  int64_t counterStep = 0;  // counts added per counter read
  bool counterFrozen = false;
  int64_t frozenCount = 0;

  void Reset() { *this = VirtualClock{}; }
};

VirtualClock g_clock;

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

}  // namespace

namespace plat {

uint32_t TimeGetTime() {
  if (g_clock.on) return static_cast<uint32_t>(g_clock.us / 1000);
  return static_cast<uint32_t>(MonotonicNs() / 1000000ull);
}

int64_t QueryPerformanceCounter() {
  if (g_clock.on) {
    if (g_clock.counterFrozen) return g_clock.frozenCount;
    g_clock.us += static_cast<uint64_t>(g_clock.counterStep);
    return static_cast<int64_t>(g_clock.us);
  }
  return static_cast<int64_t>(MonotonicNs());
}

int64_t QueryPerformanceFrequency() { return g_clock.on ? kVirtualFrequency : 1000000000; }

void SleepMs(uint32_t ms) {
  if (g_clock.on) {
    g_clock.us += static_cast<uint64_t>(ms) * 1000;
    return;
  }
  timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void SleepUntil(uint32_t tick) {
  if (g_clock.on) {
    const int32_t left = static_cast<int32_t>(tick - TimeGetTime());
    if (left > 0) g_clock.us = (g_clock.us / 1000 + static_cast<uint64_t>(left)) * 1000;
    return;
  }
  // The tick is the monotonic clock's milliseconds cut to 32 bits: the
  // moment it reads `tick` is that many whole milliseconds on.
  const uint64_t nowNs = MonotonicNs();
  const int32_t left = static_cast<int32_t>(tick - static_cast<uint32_t>(nowNs / 1000000ull));
  if (left <= 0) return;
  const uint64_t dueNs = (nowNs / 1000000ull + static_cast<uint64_t>(left)) * 1000000ull;
  const timespec due{static_cast<time_t>(dueNs / 1000000000ull), static_cast<long>(dueNs % 1000000000ull)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
  }
}

bool ClockIsVirtual() { return g_clock.on; }

uint64_t ReadTsc() {
  if (g_clock.on) return g_clock.us * 1000;  // a 1 GHz counter
  return __rdtsc();
}

}  // namespace plat

namespace plat::test {

void UseVirtualClock(bool on, uint32_t startMs) {
  g_clock.Reset();
  g_clock.on = on;
  g_clock.us = static_cast<uint64_t>(startMs) * 1000;
}

void AdvanceClock(uint32_t ms) { g_clock.us += static_cast<uint64_t>(ms) * 1000; }

void SetCounterStep(int64_t counts) { g_clock.counterStep = counts; }

void FreezeCounter(bool frozen) {
  g_clock.counterFrozen = frozen;
  g_clock.frozenCount = static_cast<int64_t>(g_clock.us);
}

}  // namespace plat::test
