// The keyboard and joypad layer: scancode table, device steps.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/dinput.h"
#include "platform/testing.h"

namespace {

// Cursor keys sit exactly 128 above the keypad keys in the same positions (UP 200 = KP_8 72 + 128,
// INSERT 210 = KP_0 82 + 128), and KP_ENTER 156 sits the same distance above RETURN 28.
// SDL_SCANCODE_UNKNOWN and F24 have no code and must give 0.
TEST(DinputKeys, ScancodeTable) {
  const struct {
    SDL_Scancode scancode;
    int key;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_1, 2},        {SDL_SCANCODE_0, 11},
      {SDL_SCANCODE_BACKSPACE, 14}, {SDL_SCANCODE_TAB, 15},   {SDL_SCANCODE_Q, 16},
      {SDL_SCANCODE_W, 17},       {SDL_SCANCODE_RETURN, 28},  {SDL_SCANCODE_A, 30},
      {SDL_SCANCODE_S, 31},       {SDL_SCANCODE_D, 32},       {SDL_SCANCODE_Z, 44},
      {SDL_SCANCODE_X, 45},       {SDL_SCANCODE_C, 46},       {SDL_SCANCODE_M, 50},
      {SDL_SCANCODE_SPACE, 57},   {SDL_SCANCODE_F1, 59},      {SDL_SCANCODE_F10, 68},
      {SDL_SCANCODE_F11, 87},     {SDL_SCANCODE_F12, 88},     {SDL_SCANCODE_KP_8, 72},
      {SDL_SCANCODE_KP_4, 75},    {SDL_SCANCODE_KP_6, 77},    {SDL_SCANCODE_KP_2, 80},
      {SDL_SCANCODE_KP_0, 82},    {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_KP_DIVIDE, 181},
      {SDL_SCANCODE_LANG5, 148},  {SDL_SCANCODE_INTERNATIONAL3, 125},
      {SDL_SCANCODE_RCTRL, 157},  {SDL_SCANCODE_RALT, 184},   {SDL_SCANCODE_HOME, 199},
      {SDL_SCANCODE_UP, 200},     {SDL_SCANCODE_PAGEUP, 201}, {SDL_SCANCODE_LEFT, 203},
      {SDL_SCANCODE_RIGHT, 205},  {SDL_SCANCODE_END, 207},    {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_INSERT, 210}, {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_LGUI, 219},
      {SDL_SCANCODE_UNKNOWN, 0},  {SDL_SCANCODE_F24, 0},
  };
  // Streaming the scancode names the failing row, since all rows share one line.
  for (const auto& c : cases) EXPECT_EQ(plat::KeyCodeOfScancode(c.scancode), c.key) << c.scancode;
  // -1 and SDL_NUM_SCANCODES lie just outside the scancode range on each side, so the lookup must
  // check bounds and give 0 rather than index past its table.
  EXPECT_EQ(plat::KeyCodeOfScancode(-1), 0);
  EXPECT_EQ(plat::KeyCodeOfScancode(SDL_NUM_SCANCODES), 0);
}

// A device must be acquired (which needs its data format) before it reads,
// and a lost device stays unacquired until acquired again.
TEST(DinputDevices, AcquireAndLoss) {
  // Fault and fake-key state persist between tests, so both are cleared before creating anything.
  plat::test::ClearFailures();
  plat::test::ResetInputFakes();
  ASSERT_TRUE(plat::CreateInputSystem());
  plat::InputDevice* keyboard = plat::CreateKeyboardDevice();
  ASSERT_NE(keyboard, nullptr);
  uint8_t keys[256];
  // Before acquisition a read reports NotAcquired and leaves no key data.
  EXPECT_EQ(plat::ReadKeyboardState(keyboard, keys), plat::InputResult::NotAcquired);
  // Acquiring fails until SetKeyboardDataFormat has been called.
  EXPECT_FALSE(plat::AcquireDevice(keyboard));
  ASSERT_TRUE(plat::SetKeyboardDataFormat(keyboard));
  ASSERT_TRUE(plat::AcquireDevice(keyboard));

  // 57 is the code the scancode table gives SPACE.
  plat::test::SetKeyDown(57, true);
  EXPECT_EQ(plat::ReadKeyboardState(keyboard, keys), plat::InputResult::Ok);
  // A pressed key reads as 0x80 in its slot of the 256-byte state.
  EXPECT_EQ(keys[57], 0x80);
  // FailNext breaks only the next keyboard read. It reports InputLost, and the read after it
  // reports NotAcquired, so a loss also unacquires the device.
  plat::test::FailNext(plat::Fault::DinputKeyboardRead);
  EXPECT_EQ(plat::ReadKeyboardState(keyboard, keys), plat::InputResult::InputLost);
  EXPECT_EQ(plat::ReadKeyboardState(keyboard, keys), plat::InputResult::NotAcquired);
  // Reacquiring needs no new data format, since the one set before the loss still counts.
  EXPECT_TRUE(plat::AcquireDevice(keyboard));

  // Changes set the notification event only while acquired.
  plat::InputEvent* event = plat::CreateInputEvent();
  // The event is registered while the device is acquired, so the key release below sets it.
  EXPECT_EQ(plat::SetEventNotification(keyboard, event), plat::InputResult::Ok);
  plat::test::SetKeyDown(57, false);
  EXPECT_TRUE(plat::IsInputEventSet(event));
  plat::ResetInputEvent(event);
  // Once unacquired, the key press below leaves the event unset even though the key changed.
  plat::UnacquireDevice(keyboard);
  plat::test::SetKeyDown(57, true);
  EXPECT_FALSE(plat::IsInputEventSet(event));

  // The device and event are released before the input system, and the fakes are reset so the next
  // test starts clean.
  plat::ReleaseDevice(keyboard);
  plat::CloseInputEvent(event);
  plat::ReleaseInputSystem();
  plat::test::ResetInputFakes();
}

}  // namespace
