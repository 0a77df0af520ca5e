/*
 * Presents keyboards and joypads over SDL as devices that are created, given a data format,
 * optionally handed a notification event, acquired, and then polled and read. Reads fail until the
 * device is acquired, and a failed or lost read drops the acquisition, so the caller must acquire
 * again. An SDL event watch installed by CreateInputSystem sets the events of acquired devices
 * when keys or joysticks change. Keys held and pads attached through the test controls are merged
 * into every read. All of this shares two globals: a fixed table of live devices and the fake
 * input, with fault points able to refuse each step.
 */
#include "platform/dinput.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/faults.h"
#include "platform/testing.h"
#include "platform/text.h"

// A flag raised by Signal or AcquireDevice and cleared by ResetInputEvent. It is atomic, so the
// event watch can set it while another thread polls it without a data race.
struct plat::InputEvent {
  std::atomic<bool> set{false};
};

namespace {

using plat::InputDevice;
using plat::InputEvent;
using plat::InputResult;

enum class DeviceKind { Keyboard, Joypad };

// The per-axis range and dead zone that ScaleAxis applies. The dead zone is in ten-thousandths of
// the half range, from 0 to 10000.
struct AxisSetup {
  int32_t minimum = 0;  // a fresh device reports 0..65535 without a dead zone
  int32_t maximum = 65535;
  uint32_t deadZone = 0;
};

}  // namespace

// formatSet must be true before AcquireDevice succeeds, and acquired gates both reads and
// signalling. The event is not owned: CloseInputEvent deletes it and clears this pointer.
struct plat::InputDevice {
  DeviceKind kind;
  bool formatSet = false;
  bool acquired = false;
  InputEvent* event = nullptr;
  // Joypads: a real SDL joystick, or a fake of the test controls (fake >= 0).
  SDL_Joystick* joystick = nullptr;
  // SDL's instance id of the open joystick, which WatchEvents matches against each joystick
  // event's id.
  SDL_JoystickID instance = -1;
  // Index into g_fakeInput.pads for a fake pad, -1 otherwise.
  int fake = -1;
  // axes[0] is X and axes[1] is Y.
  AxisSetup axes[2];
};

namespace {

// Register fails once all these slots hold devices, so that many devices may be alive at once.
constexpr int kMaxDevices = 32;
constexpr int kMaxFakePads = 16;

// Raw values use SDL's axis range, as clamped by SetFakeJoypad. Bit i of buttons is button i.
struct FakePad {
  bool attached = false;
  char name[64] = {};
  int rawX = 0, rawY = 0;
  uint32_t buttons = 0;
};

// The input system: whether it was created, with SDL's joystick subsystem,
// and the devices alive. Reset when it is released; the devices survive a
// reset, since each is released on its own.
struct InputSystemState {
  bool created = false;
  bool joystickSubsystem = false;

  // Survives a reset.
  InputDevice* devices[kMaxDevices] = {};

  void Reset() {
    created = false;
    joystickSubsystem = false;
  }
};

// The tests' held keys and fake pads (see testing_dinput.h); reset by
// ResetInputFakes.
struct FakeInput {
  bool heldKeys[256] = {};
  FakePad pads[kMaxFakePads];
  // Only grows, since unplugging keeps the slot. Fake indices stay valid until ResetInputFakes.
  int padCount = 0;

  void Reset() { *this = FakeInput{}; }
};

// Global, so the event watch and the test controls reach the same devices as the API.
InputSystemState g_input;
FakeInput g_fakeInput;

// SDL scancode -> key number. Keys without a number stay 0.
struct ScancodeKey {
  SDL_Scancode scancode;
  uint8_t key;
};

// Scancode and key-number pairs. Several scancodes share one key number, so either one reports
// that key as held.
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65}, {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // katakana/hiragana (kana)
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // henkan (convert)
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // muhenkan (no convert)
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_LANG5, 0x94},  // hankaku/zenkaku (kanji)
    {SDL_SCANCODE_STOP, 0x95},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_MUTE, 0xA0}, {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1}, {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_SYSREQ, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD}, {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5}, {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7}, {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9}, {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB}, {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Built at compile time into an array indexed by scancode, so a lookup is one read. Scancodes not
// listed map to 0.
struct ScancodeTable {
  uint8_t keys[SDL_NUM_SCANCODES] = {};
  constexpr ScancodeTable() {
    for (const ScancodeKey& entry : kScancodeKeys) keys[entry.scancode] = entry.key;
  }
};
constexpr ScancodeTable kScancodeTable;

// A step shared by both kinds of device is a point of its own for each.
bool Refused(const InputDevice* device, plat::Fault keyboard, plat::Fault joypad) {
  return plat::ShouldFail(device->kind == DeviceKind::Keyboard ? keyboard : joypad);
}

// Devices that are not acquired, or have no event, get no signal.
void Signal(InputDevice* device) {
  if (device->acquired && device->event != nullptr) device->event->set = true;
}

void SignalKeyboards() {
  for (InputDevice* device : g_input.devices)
    if (device != nullptr && device->kind == DeviceKind::Keyboard) Signal(device);
}

// Key and joystick changes arrive through the SDL queue, pumped by the
// message loop; they set the notification events of the devices concerned.
int WatchEvents(void*, SDL_Event* event) {
  // SDL runs the watch as each event is added to its queue and ignores the return value.
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      SignalKeyboards();
      break;
    // The joystick id field sits at the same place in each of these SDL event structures, so
    // reading it through jaxis works for all five kinds.
    case SDL_JOYAXISMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYHATMOTION:
    case SDL_JOYBALLMOTION:
      for (InputDevice* device : g_input.devices)
        if (device != nullptr && device->joystick != nullptr && device->instance == event->jaxis.which)
          Signal(device);
      break;
    default:
      break;
  }
  return 1;
}

// Takes the first free slot and returns false when every slot is taken.
bool Register(InputDevice* device) {
  for (InputDevice*& slot : g_input.devices) {
    if (slot == nullptr) {
      slot = device;
      return true;
    }
  }
  return false;
}

// Clears every slot holding the device, so WatchEvents and the test controls no longer reach it.
void Unregister(InputDevice* device) {
  for (InputDevice*& slot : g_input.devices)
    if (slot == device) slot = nullptr;
}

// A fake pad answers from the fake table, a real one from SDL.
bool JoypadAttached(const InputDevice* device) {
  if (device->fake >= 0) return g_fakeInput.pads[device->fake].attached;
  return device->joystick != nullptr && SDL_JoystickGetAttached(device->joystick);
}

// Raw SDL axis value to the device's range: the dead zone (ten-thousandths
// of the half range) reads as the centre, the rest is stretched so that the
// zone's edge is the centre and the end of travel is the end of the range;
// any push beyond the zone reads at least one step off the centre.
int32_t ScaleAxis(int raw, const AxisSetup& axis) {
  // Example with range 0..65535 and no dead zone: centre is 32767. A raw value of 32767 gives
  // offset ceil(65535/2) = 32768, so the value is 65535. Raw 0 reads as 32767.
  const int64_t full = 32767;
  // Caps at 32767, so -32768 travels as far as 32767.
  const int64_t magnitude = std::min<int64_t>(std::abs(raw), full);
  // Capped so that 10000 - zone below is never negative.
  const int64_t zone = std::min<uint32_t>(axis.deadZone, 10000);
  // 64-bit, so a range spanning the whole int32 span cannot overflow.
  const int64_t span = static_cast<int64_t>(axis.maximum) - axis.minimum;
  const int64_t centre = axis.minimum + span / 2;
  // Both terms are in ten-thousandths of full travel. For example, raw 16384 with zone 1000 gives
  // 163840000 - 32767000 = 131073000.
  const int64_t beyond = magnitude * 10000 - full * zone;
  if (beyond <= 0) return static_cast<int32_t>(centre);
  // A zone of 10000 never reaches here, because beyond is then at most 0, so the denominator is
  // never zero.
  const int64_t denominator = 2 * full * (10000 - zone);
  // Rounds up, so any push beyond the zone moves at least one step. The example above gives
  // ceil(131073000 * 65535 / 589806000) = 14564, so the result is 47331.
  const int64_t offset = (beyond * span + denominator - 1) / denominator;
  const int64_t value = raw < 0 ? centre - offset : centre + offset;
  // The rounded offset can pass an end: raw -32768 with range 0..65535 gives -1, which is clamped
  // to 0.
  return static_cast<int32_t>(std::clamp<int64_t>(value, axis.minimum, axis.maximum));
}

}  // namespace

namespace plat {

// Failing to start the joystick subsystem is not an error; enumeration then finds only fake pads.
bool CreateInputSystem() {
  if (ShouldFail(Fault::DinputCreate)) return false;
  // Without a joystick subsystem there are simply no pads.
  g_input.joystickSubsystem = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  SDL_AddEventWatch(WatchEvents, nullptr);
  g_input.created = true;
  return true;
}

// Does nothing beyond its fault point.
bool InitializeInputSystem() { return !ShouldFail(Fault::DinputInitialize); }

// Devices are not released here; each stays registered until ReleaseDevice.
void ReleaseInputSystem() {
  if (!g_input.created) return;
  SDL_DelEventWatch(WatchEvents, nullptr);
  if (g_input.joystickSubsystem) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  g_input.Reset();
}

// Real pads come first, then attached fakes, and index counts across both. A fake in slot k is
// encoded as source -1 - k, so it stays tied to its slot even when earlier fakes are skipped as
// unplugged. Enumeration stops as soon as found returns false.
void EnumerateJoypads(bool (*found)(const JoypadInfo* info, void* context), void* context) {
  int order = 0;
  const int real = g_input.joystickSubsystem ? SDL_NumJoysticks() : 0;
  for (int i = 0; i < real; ++i) {
    JoypadInfo info{};
    info.index = order++;
    info.source = i;
    const char* name = SDL_JoystickNameForIndex(i);
    Utf8ToSjis(name ? name : "", info.instanceName, sizeof info.instanceName);
    Utf8ToSjis(name ? name : "", info.productName, sizeof info.productName);
    if (!found(&info, context)) return;
  }
  for (int k = 0; k < g_fakeInput.padCount; ++k) {
    if (!g_fakeInput.pads[k].attached) continue;
    JoypadInfo info{};
    info.index = order++;
    info.source = -1 - k;
    Utf8ToSjis(g_fakeInput.pads[k].name, info.instanceName, sizeof info.instanceName);
    Utf8ToSjis(g_fakeInput.pads[k].name, info.productName, sizeof info.productName);
    if (!found(&info, context)) return;
  }
}

InputDevice* CreateKeyboardDevice() {
  if (ShouldFail(Fault::DinputKeyboardCreate)) return nullptr;
  auto* device = new InputDevice{};
  device->kind = DeviceKind::Keyboard;
  if (!Register(device)) {
    delete device;
    return nullptr;
  }
  return device;
}

// Source 0 or above opens SDL joystick number source; below 0 selects fake -1 - source, so source
// -3 selects fake 2. Creation fails without the subsystem, or when the fake is past padCount or
// unplugged.
InputDevice* CreateJoypadDevice(const JoypadInfo* info) {
  if (info == nullptr || ShouldFail(Fault::DinputJoypadCreate)) return nullptr;
  auto* device = new InputDevice{};
  device->kind = DeviceKind::Joypad;
  if (info->source >= 0) {
    if (g_input.joystickSubsystem) device->joystick = SDL_JoystickOpen(info->source);
    if (device->joystick == nullptr) {
      delete device;
      return nullptr;
    }
    device->instance = SDL_JoystickInstanceID(device->joystick);
  } else {
    device->fake = -1 - info->source;
    if (device->fake >= g_fakeInput.padCount || !g_fakeInput.pads[device->fake].attached) {
      delete device;
      return nullptr;
    }
  }
  // A full device table also closes the joystick just opened.
  if (!Register(device)) {
    if (device->joystick != nullptr) SDL_JoystickClose(device->joystick);
    delete device;
    return nullptr;
  }
  return device;
}

// Unregisters before deleting, so neither the event watch nor the test controls reach a freed
// device.
void ReleaseDevice(InputDevice* device) {
  if (device == nullptr) return;
  Unregister(device);
  if (device->joystick != nullptr) SDL_JoystickClose(device->joystick);
  delete device;
}

// Only a keyboard accepts this format. It merely sets the flag AcquireDevice requires.
bool SetKeyboardDataFormat(InputDevice* device) {
  if (device == nullptr || device->kind != DeviceKind::Keyboard ||
      ShouldFail(Fault::DinputKeyboardDataFormat))
    return false;
  device->formatSet = true;
  return true;
}

// Only a joypad accepts this format; the effect is the same as for keyboards.
bool SetJoypadDataFormat(InputDevice* device) {
  if (device == nullptr || device->kind != DeviceKind::Joypad ||
      ShouldFail(Fault::DinputJoypadDataFormat))
    return false;
  device->formatSet = true;
  return true;
}

// The window is ignored. The SDL hint is process-wide, so it affects every joystick once any pad
// sets it.
bool SetCooperativeLevel(InputDevice* device, void*) {
  if (device == nullptr ||
      Refused(device, Fault::DinputKeyboardCooperativeLevel, Fault::DinputJoypadCooperativeLevel))
    return false;
  // Background access: pads keep reporting while the window is not focused.
  if (device->kind == DeviceKind::Joypad)
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  return true;
}

// Requires minimum < maximum. PadAxis::X selects axes[0]; any other axis selects axes[1].
bool SetAxisRange(InputDevice* device, PadAxis axis, int32_t minimum, int32_t maximum) {
  if (device == nullptr || device->kind != DeviceKind::Joypad || minimum >= maximum ||
      ShouldFail(Fault::DinputJoypadAxisRange))
    return false;
  AxisSetup& setup = device->axes[axis == PadAxis::X ? 0 : 1];
  setup.minimum = minimum;
  setup.maximum = maximum;
  return true;
}

bool SetAxisDeadZone(InputDevice* device, PadAxis axis, uint32_t zone) {
  if (device == nullptr || device->kind != DeviceKind::Joypad || zone > 10000 ||
      ShouldFail(Fault::DinputJoypadDeadZone))
    return false;
  device->axes[axis == PadAxis::X ? 0 : 1].deadZone = zone;
  return true;
}

// Clearing the event (null) skips the fault point, so it always succeeds for a device.
InputResult SetEventNotification(InputDevice* device, InputEvent* event) {
  if (device == nullptr) return InputResult::Failed;
  if (event != nullptr &&
      Refused(device, Fault::DinputKeyboardEventNotification, Fault::DinputJoypadEventNotification))
    return InputResult::Failed;
  device->event = event;
  return InputResult::Ok;
}

// The data format must already be set, and a pad must be attached. Only the first acquisition
// signals; acquiring again while acquired does not.
bool AcquireDevice(InputDevice* device) {
  if (device == nullptr || !device->formatSet ||
      Refused(device, Fault::DinputKeyboardAcquire, Fault::DinputJoypadAcquire))
    return false;
  if (device->kind == DeviceKind::Joypad && !JoypadAttached(device)) return false;
  // The state found at acquisition is news to the reader.
  if (!device->acquired && device->event != nullptr) device->event->set = true;
  device->acquired = true;
  return true;
}

void UnacquireDevice(InputDevice* device) {
  if (device != nullptr) device->acquired = false;
}

// SDL_JoystickUpdate refreshes every open joystick. Keyboards and fake pads need no polling.
void PollDevice(InputDevice* device) {
  if (device != nullptr && device->joystick != nullptr) SDL_JoystickUpdate();
}

// Fills 256 bytes, with 0x80 for a held key and 0 otherwise. It returns the union of SDL's
// keyboard state and the test-held keys. An injected read failure drops the acquisition and
// answers InputLost.
InputResult ReadKeyboardState(InputDevice* device, uint8_t keys[256]) {
  if (device == nullptr || device->kind != DeviceKind::Keyboard) return InputResult::Failed;
  if (!device->acquired) return InputResult::NotAcquired;
  if (ShouldFail(Fault::DinputKeyboardRead)) {
    device->acquired = false;
    return InputResult::InputLost;
  }
  int count = 0;
  const uint8_t* sdlKeys = SDL_GetKeyboardState(&count);
  std::memset(keys, 0, 256);
  // Bounded by the table size too, since the table has exactly SDL_NUM_SCANCODES entries.
  for (int i = 0; i < count && i < SDL_NUM_SCANCODES; ++i) {
    const uint8_t key = kScancodeTable.keys[i];
    if (sdlKeys[i] && key != 0) keys[key] = 0x80;
  }
  for (int key = 0; key < 256; ++key)
    if (g_fakeInput.heldKeys[key]) keys[key] = 0x80;
  return InputResult::Ok;
}

InputResult ReadJoypadState(InputDevice* device, JoypadState* state) {
  if (device == nullptr || device->kind != DeviceKind::Joypad || state == nullptr)
    return InputResult::Failed;
  if (!device->acquired) return InputResult::NotAcquired;
  // An unplugged pad is reported as lost, and the device must be acquired again.
  if (!JoypadAttached(device) || ShouldFail(Fault::DinputJoypadRead)) {
    device->acquired = false;
    return InputResult::InputLost;
  }
  JoypadState out{};
  int rawX = 0, rawY = 0;
  uint32_t buttons = 0;
  if (device->fake >= 0) {
    const FakePad& pad = g_fakeInput.pads[device->fake];
    rawX = pad.rawX;
    rawY = pad.rawY;
    buttons = pad.buttons;
  } else {
    // SDL axes 0 and 1 are X and Y, and at most 32 buttons are read.
    rawX = SDL_JoystickGetAxis(device->joystick, 0);
    rawY = SDL_JoystickGetAxis(device->joystick, 1);
    const int count = std::min(SDL_JoystickNumButtons(device->joystick), 32);
    for (int i = 0; i < count; ++i)
      if (SDL_JoystickGetButton(device->joystick, i)) buttons |= 1u << i;
  }
  out.x = ScaleAxis(rawX, device->axes[0]);
  out.y = ScaleAxis(rawY, device->axes[1]);
  for (int i = 0; i < 32; ++i) out.buttons[i] = (buttons >> i) & 1u ? 0x80 : 0;
  // No hat is read, so every POV reads as centred.
  for (uint32_t& pov : out.povs) pov = 0xFFFFFFFFu;  // centred
  *state = out;
  return InputResult::Ok;
}

// The caller owns the event and frees it with CloseInputEvent.
InputEvent* CreateInputEvent() { return new InputEvent{}; }

// Detaches the event from every device first, so Signal never writes through a freed pointer.
void CloseInputEvent(InputEvent* event) {
  if (event == nullptr) return;
  for (InputDevice* device : g_input.devices)
    if (device != nullptr && device->event == event) device->event = nullptr;
  delete event;
}

bool IsInputEventSet(const InputEvent* event) { return event != nullptr && event->set; }

void ResetInputEvent(InputEvent* event) {
  if (event != nullptr) event->set = false;
}

// Answers 0 for a scancode out of range or without a key number.
uint8_t KeyCodeOfScancode(int sdlScancode) {
  if (sdlScancode < 0 || sdlScancode >= SDL_NUM_SCANCODES) return 0;
  return kScancodeTable.keys[sdlScancode];
}

// Needs no device or acquisition. Test-held keys count first. SDL's keyboard state is consulted
// only after video is initialised, since it is filled from the video event queue.
bool IsKeyHeldNow(int keyCode) {
  if (keyCode < 0 || keyCode > 255) return false;
  if (g_fakeInput.heldKeys[keyCode]) return true;
  int count = 0;
  const uint8_t* sdlKeys = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetKeyboardState(&count) : nullptr;
  for (int i = 0; sdlKeys && i < count && i < SDL_NUM_SCANCODES; ++i) {
    if (sdlKeys[i] && kScancodeTable.keys[i] == keyCode) return true;
  }
  return false;
}

}  // namespace plat

namespace plat::test {

// Signals like a real key change, so acquired keyboards with events see it.
void SetKeyDown(int keyCode, bool down) {
  if (keyCode < 0 || keyCode > 255) return;
  g_fakeInput.heldKeys[keyCode] = down;
  SignalKeyboards();
}

void ReleaseAllKeys() {
  std::memset(g_fakeInput.heldKeys, 0, sizeof g_fakeInput.heldKeys);
  SignalKeyboards();
}

// Returns the new fake index, or -1 once all slots are used. Slots are not reused until
// ResetInputFakes.
int AttachFakeJoypad(const char* name) {
  if (g_fakeInput.padCount >= kMaxFakePads) return -1;
  FakePad& pad = g_fakeInput.pads[g_fakeInput.padCount];
  pad = FakePad{};
  pad.attached = true;
  std::snprintf(pad.name, sizeof pad.name, "%s", name ? name : "");
  return g_fakeInput.padCount++;
}

// Values are clamped to SDL's axis range before ScaleAxis reads them.
void SetFakeJoypad(int fake, int rawX, int rawY, uint32_t buttons) {
  if (fake < 0 || fake >= g_fakeInput.padCount) return;
  FakePad& pad = g_fakeInput.pads[fake];
  pad.rawX = std::clamp(rawX, -32768, 32767);
  pad.rawY = std::clamp(rawY, -32768, 32767);
  pad.buttons = buttons;
  for (InputDevice* device : g_input.devices)
    if (device != nullptr && device->fake == fake) Signal(device);
}

// The slot stays, so the next ReadJoypadState on its device answers InputLost and unacquires.
void UnplugFakeJoypad(int fake) {
  if (fake < 0 || fake >= g_fakeInput.padCount) return;
  g_fakeInput.pads[fake].attached = false;
  for (InputDevice* device : g_input.devices)
    if (device != nullptr && device->fake == fake) Signal(device);
}

// Clears held keys and pads and sets padCount back to 0. Devices are left untouched.
void ResetInputFakes() { g_fakeInput.Reset(); }

}  // namespace plat::test
