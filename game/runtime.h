#pragma once
// The game's own calls of the platform and the runtime library: the
// millisecond tick, the wait between frames, the Esc key, calendar time,
// random numbers and files. All of them go through the platform layer, so
// tests can drive them.
#include <cstddef>
#include <cstdint>

// timeGetTime: milliseconds, wrapping at 32 bits.
uint32_t GameTime();
// MsgWaitForMultipleObjects on the input alone: returns once a message or
// an event is there for the program, or once GameTime() reads `tick`.
void WaitForMessageOrTick(uint32_t tick);
// GetAsyncKeyState(VK_ESCAPE) & 0x8000: Esc held at this moment.
bool IsEscapeHeld();
// time(): seconds of calendar time.
int64_t CalendarSeconds();
// srand() / rand(): the runtime library's generator, 0 to 32767. Every
// random choice of the game is GameRand() modulo a small number.
void GameSrand(uint32_t seed);
int GameRand();

// _lopen + _lread + _lclose: reads up to maxBytes of the file into buffer.
// The number of bytes read, or -1 when the file cannot be opened.
int ReadGameFile(const char* path, void* buffer, int maxBytes);
