#pragma once
// Test controls of the keyboard and joypads.
//
// Operations that can be made to fail with plat::test::FailNext:
//   Fault::DinputCreate, Fault::DinputInitialize              the input system
//   Fault::DinputKeyboardCreate, Fault::DinputJoypadCreate  device creation
//   "dinput.<kind>.data_format", "dinput.<kind>.cooperative_level",
//   "dinput.<kind>.event_notification", "dinput.<kind>.acquire",
//   Fault::DinputJoypadAxisRange, Fault::DinputJoypadDeadZone
//   "dinput.<kind>.read"   the read reports the device lost (and unacquires it)
// where <kind> is keyboard or joypad.
#include <cstdint>

namespace plat::test {

// Holds or releases a key (by key number) on top of the real keyboard and
// signals the keyboard's change, as a real key event would.
void SetKeyDown(int keyCode, bool down);
void ReleaseAllKeys();

// Fake joypads are found after the real ones, in the order attached.
// The name is UTF-8, as SDL reports names. Returns the fake's number
// (0, 1 ...), or -1 when no more can be attached.
int AttachFakeJoypad(const char* name);
// Raw axes in SDL's units (-32768 to 32767); bit n of `buttons` holds button n.
// Signals the pad's change.
void SetFakeJoypad(int fake, int rawX, int rawY, uint32_t buttons);
// Detaches the fake: its device then reads as lost and cannot be acquired.
void UnplugFakeJoypad(int fake);

// Held keys and fake pads back to none.
void ResetInputFakes();

}  // namespace plat::test
