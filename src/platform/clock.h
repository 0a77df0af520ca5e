#pragma once
// Clocks of the platform: a millisecond tick that wraps at 32 bits, a fine
// performance counter and sleeps. Tests can replace them with a virtual clock.
//
// Results: no call here fails; each returns its value.
#include <cstdint>

namespace plat {

// Milliseconds since an arbitrary origin; wraps like timeGetTime.
uint32_t TimeGetTime();
// Fine counter and its rate (counts per second; 0 means no counter).
int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();
// Sleeps; under the virtual clock it advances the clock instead.
void SleepMs(uint32_t ms);
// Sleeps until the millisecond tick reads `tick` (no sleep when it has
// passed it, within half the tick's range); under the virtual clock it sets
// the clock to that tick instead.
void SleepUntil(uint32_t tick);
// True while the virtual clock of the tests stands in for the real one:
// nothing may then really wait, since only sleeps move the clock.
bool ClockIsVirtual();
// Time-stamp counter (RDTSC); under the virtual clock derived from it.
uint64_t ReadTsc();

}  // namespace plat
