/*
 * Hands the game's millisecond tick, frame wait, Esc test, calendar time and random numbers
 * straight to the plat:: layer, one call each. ReadGameFile adds its own rules on top of
 * plat::OpenFile.
 */
#include "runtime.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/dinput.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {
constexpr int kKeyEscape = 1;  // key number of Esc
}

uint32_t GameTime() { return plat::TimeGetTime(); }

void WaitForMessageOrTick(uint32_t tick) { plat::WaitForMessageUntil(tick); }

bool IsEscapeHeld() { return plat::IsKeyHeldNow(kKeyEscape); }

int64_t CalendarSeconds() { return plat::CalendarTime(); }

void GameSrand(uint32_t seed) { plat::SeedRuntimeRandom(seed); }

int GameRand() { return plat::RuntimeRandom(); }

int ReadGameFile(const char* path, void* buffer, int maxBytes) {
  FILE* file = plat::OpenFile(path, "rb");
  if (file == nullptr) return -1;
  // A maxBytes of 0 or less reads nothing and returns 0, not -1. A file shorter than maxBytes
  // returns only the bytes it holds.
  const size_t read = maxBytes > 0 ? std::fread(buffer, 1, static_cast<size_t>(maxBytes), file) : 0;
  std::fclose(file);
  return static_cast<int>(read);
}
