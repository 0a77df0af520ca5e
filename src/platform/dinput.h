#pragma once
// Keyboard and joypads. The keyboard is a 256-byte state array in the PC
// keyboard scan codes the library uses for key numbers (Esc 1, F10 68, the
// arrows 200/203/205/208 ...), bit 7 meaning down, filled from SDL2's
// keyboard state. Joypads are SDL2 joysticks. Devices are created, set up,
// acquired and read in the same steps the library branches on; every step
// that a real input system could refuse asks plat::ShouldFail.
//
// Results: bool for success or failure; InputResult where the library
// branches on which failure it was (a lost or polled device); devices come
// back as a pointer (null on failure).
#include <cstdint>

namespace plat {

enum class InputResult {
  Ok,
  PolledDevice,  // notification accepted, but the device must be polled
  InputLost,     // the device lost its acquisition; acquire again
  NotAcquired,
  Failed,
};

// The state read from a joypad: the first two axes in the range set on the
// device (dead zone applied), buttons 0x80 when down. 80 bytes, field for
// field the classic joystick record; fields the library does not use stay 0.
struct JoypadState {
  int32_t x, y, z;
  int32_t rx, ry, rz;
  int32_t sliders[2];
  uint32_t povs[4];
  uint8_t buttons[32];
};
static_assert(sizeof(JoypadState) == 80);

enum class PadAxis { X, Y };

struct JoypadInfo {
  int index;              // position in discovery order
  int source;             // the layer's own reference to the device
  char instanceName[260];  // Shift-JIS
  char productName[260];
};

struct InputDevice;  // opaque
struct InputEvent;   // manual-reset flag that a device sets on change

// The input system as a whole; creating it opens SDL's joystick subsystem
// and starts watching the event queue for key and joystick changes.
bool CreateInputSystem();
bool InitializeInputSystem();
void ReleaseInputSystem();

// Calls `found` for each attached joypad in discovery order while it
// returns true.
void EnumerateJoypads(bool (*found)(const JoypadInfo* info, void* context), void* context);

InputDevice* CreateKeyboardDevice();
InputDevice* CreateJoypadDevice(const JoypadInfo* info);
void ReleaseDevice(InputDevice* device);

bool SetKeyboardDataFormat(InputDevice* device);
bool SetJoypadDataFormat(InputDevice* device);
// Non-exclusive, background: the only level the library asks for.
bool SetCooperativeLevel(InputDevice* device, void* window);
bool SetAxisRange(InputDevice* device, PadAxis axis, int32_t minimum, int32_t maximum);
// In ten-thousandths of the axis' half range.
bool SetAxisDeadZone(InputDevice* device, PadAxis axis, uint32_t zone);
// The device sets `event` whenever its state changes (nullptr: stop).
InputResult SetEventNotification(InputDevice* device, InputEvent* event);
bool AcquireDevice(InputDevice* device);
void UnacquireDevice(InputDevice* device);
void PollDevice(InputDevice* device);
// Writes only on success (Ok).
InputResult ReadKeyboardState(InputDevice* device, uint8_t keys[256]);
InputResult ReadJoypadState(InputDevice* device, JoypadState* state);

InputEvent* CreateInputEvent();
void CloseInputEvent(InputEvent* event);
bool IsInputEventSet(const InputEvent* event);
void ResetInputEvent(InputEvent* event);

// Key number (scan code) of an SDL scancode; 0 when the key has none.
uint8_t KeyCodeOfScancode(int sdlScancode);

// Whether a key (by key number) is held at this moment, as the window
// system sees the keyboard: no input device is needed.
bool IsKeyHeldNow(int keyCode);

}  // namespace plat
