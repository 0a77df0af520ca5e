#pragma once
// Test controls: what a real platform offers only through a person or
// hardware. Only tests and tools include this; the library never calls it.
#include <cstdint>

namespace plat::test {

// Virtual clock: once enabled, TimeGetTime, the performance counter, RDTSC
// and sleeps follow it instead of the real clock.
void UseVirtualClock(bool on, uint32_t startMs = 0);
void AdvanceClock(uint32_t ms);
// The virtual performance counter advances this many counts per call
// (0: it only moves with AdvanceClock); lets tests model a stuck counter.
void SetCounterStep(int64_t counts);
// The virtual performance counter stops at its present value while the
// millisecond tick goes on (a counter that does not advance between reads).
void FreezeCounter(bool frozen);

// Make the next `count` calls of a named operation fail (count < 0: all).
void FailNext(const char* operation, int count = 1);
void ClearFailures();
// How often a named operation was asked for (whether it failed or not).
int CallCount(const char* operation);

// The processor is reported without AVX2 (until switched back), so that the
// pixel loops chosen at the next DirectDraw start run on the baseline.
void HideAvx2(bool hidden);

}  // namespace plat::test

// Each platform service adds its own controls in a testing_<service>.h.
#if __has_include("platform/testing_window.h")
#include "platform/testing_window.h"
#endif
#if __has_include("platform/testing_dinput.h")
#include "platform/testing_dinput.h"
#endif
#if __has_include("platform/testing_ddraw.h")
#include "platform/testing_ddraw.h"
#endif
#if __has_include("platform/testing_dsound.h")
#include "platform/testing_dsound.h"
#endif
#if __has_include("platform/testing_ime.h")
#include "platform/testing_ime.h"
#endif
#if __has_include("platform/testing_d3d.h")
#include "platform/testing_d3d.h"
#endif
#if __has_include("platform/testing_net.h")
#include "platform/testing_net.h"
#endif
