#pragma once
// Keyboard, joypads and typed characters: what the rest of the core uses
// beyond the public functions (start/end, the two key flags, the ring's
// writer and the key map of the window procedure).
#include <cstdint>

#include "gralt.h"
#include "platform/dinput.h"

// Start and end of the input devices (run by start-up, shut-down, the error
// exit and the surface-loss rebuild).
int InitInputDevices();
int TermInputDevices();
// Enumeration step for one joypad found; 1 to go on, 0 once eight are set up.
int AddJoypadDevice(const plat::JoypadInfo* info, void* context);
// Reads pad `index` (0 to 7) into its slot when due; -1 when message
// servicing reports the end.
int PollJoypad(int index);

// The F10 and F12 flags, driven by window messages.
int SetF10Flag();
int ClearF10Flag();
int SetF12Flag();
int ClearF12Flag();

// The typed-character ring.
constexpr int kCharBufferSize = 1025;  // one slot always stays free
struct CharCodeBufferData {
  unsigned char Bytes[kCharBufferSize];
  int ReadIndex;
  int WriteIndex;
  // Whether the next byte offered is the second byte of a two-byte
  // character: 0 no, 1 its lead byte is in the ring, 2 its lead byte was
  // dropped. A character's two bytes are kept or dropped together.
  int SecondByteDue;
  void Reset() { *this = CharCodeBufferData{}; }
};
extern CharCodeBufferData CharCodeBuffer;

int InitCharBuffer();
int PushInputChar(unsigned char code);

// The editing keys that produce no character message, with the byte each
// stands for in the ring; ends with a zero key.
struct KeyCharPair {
  uint32_t VirtualKey;
  unsigned char Code;
};
extern const KeyCharPair KeyCharMap[];
