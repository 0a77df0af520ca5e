// Keyboard and joypads: start and end of the input devices, the cached key
// array, joypad polling and the queries the game reads every frame.
#include "core/input.h"

#include "core/system_data.h"
#include "gralt.h"
#include "graphics/graphics_api.h"
#include "platform/clock.h"
#include "platform/dinput.h"
#include "platform/window.h"

namespace {

constexpr int kMaxPads = 8;
constexpr int kKeyboardFlag = 0x1000;
constexpr int kKeyF10 = 68;
constexpr int kKeyF12 = 88;
constexpr int kKeyKanji = 148;
constexpr int kAxisRange = 1000;
constexpr uint32_t kDeadZone = 2500;  // a quarter of the axis, in ten-thousandths

struct JoypadSlot {
  plat::InputDevice* Device;
  plat::InputEvent* Event;
  plat::JoypadState State;
  uint32_t ReadTime;
};

struct InputState {
  bool Running;  // the input system exists
  plat::InputDevice* Keyboard;
  plat::InputEvent* KeyboardEvent;
  uint32_t KeyboardReadTime;
  uint8_t Keys[256];
  int PadCount;
  JoypadSlot Pads[kMaxPads];
  int F10Flag;
  int F12Flag;
  void Reset() { *this = InputState{}; }
};

InputState Input;

// Key numbers of the keyboard layout folded into the pad bits.
struct KeyBit {
  int Bit;
  uint8_t Keys[2];
};
constexpr KeyBit kKeyboardLayout[] = {
    {0x1, {80, 208}},   // numpad 2, down
    {0x2, {75, 203}},   // numpad 4, left
    {0x4, {77, 205}},   // numpad 6, right
    {0x8, {72, 200}},   // numpad 8, up
    {0x10, {44, 44}},   // Z
    {0x20, {45, 45}},   // X
    {0x40, {46, 46}},   // C
    {0x80, {30, 30}},   // A
    {0x100, {31, 31}},  // S
    {0x200, {32, 32}},  // D
    {0x400, {16, 16}},  // Q
    {0x800, {17, 17}},  // W
    {0x1000, {1, 1}},   // Esc
    {0x2000, {57, 57}}, // Space
};

bool KeyHeld(int key) { return (Input.Keys[key] & 0x80) != 0; }

// Releases every device and the input system, without a log line.
void ReleaseAllDevices() {
  for (int i = 0; i < Input.PadCount && i < kMaxPads; ++i) {
    JoypadSlot& pad = Input.Pads[i];
    if (pad.Device != nullptr) {
      plat::UnacquireDevice(pad.Device);
      plat::SetEventNotification(pad.Device, nullptr);
      plat::ReleaseDevice(pad.Device);
      pad.Device = nullptr;
    }
    plat::CloseInputEvent(pad.Event);
    pad.Event = nullptr;
  }
  if (Input.Keyboard != nullptr) {
    plat::UnacquireDevice(Input.Keyboard);
    plat::ReleaseDevice(Input.Keyboard);
    Input.Keyboard = nullptr;
  }
  plat::CloseInputEvent(Input.KeyboardEvent);
  Input.KeyboardEvent = nullptr;
  plat::ReleaseInputSystem();
  Input.Running = false;
}

[[noreturn]] void KeyboardFailure(const char* text) {
  ReleaseAllDevices();
  ExitWithError(text);
}

bool EnumerationStep(const plat::JoypadInfo* info, void* context) {
  return AddJoypadDevice(info, context) != 0;
}

// The two steps every query begins with: wait while inactive, then restart
// the devices when they were ended (by the surface-loss rebuild). A restart
// answers the query on its own, with the query's neutral value: whatever the
// restart returned would otherwise read as keys or buttons held.
bool WaitAndRestart() {
  WaitActiveAndRestore();
  if (!Input.Running && IsCloseRequested() == 0) {
    InitInputDevices();
    return true;
  }
  return false;
}

// Reads the key array again when the keyboard signalled a change, at most
// once per millisecond.
void RefreshKeyboard() {
  const uint32_t now = plat::TimeGetTime();
  if (now == Input.KeyboardReadTime || !plat::IsInputEventSet(Input.KeyboardEvent)) return;
  plat::InputResult result = plat::ReadKeyboardState(Input.Keyboard, Input.Keys);
  // A keyboard that stayed unacquired after a loss is acquired again as well,
  // or it would never be read again.
  if (result == plat::InputResult::InputLost || result == plat::InputResult::NotAcquired) {
    if (!plat::AcquireDevice(Input.Keyboard)) return;
    if (plat::ReadKeyboardState(Input.Keyboard, Input.Keys) != plat::InputResult::Ok) return;
  }
  Input.KeyboardReadTime = now;
  plat::ResetInputEvent(Input.KeyboardEvent);
}

int KeyboardBits() {
  int bits = 0;
  for (const KeyBit& entry : kKeyboardLayout)
    if (KeyHeld(entry.Keys[0]) || KeyHeld(entry.Keys[1])) bits |= entry.Bit;
  return bits;
}

// Pad index of a pad number, or -2 when the number is out of range: -1
// names no pad, 0 to 8 a slot (8 and slots past the pad count are missing).
int PadIndex(int type) {
  // Range-checked as a pad number first: subtracting from any int overflows.
  const int number = type & ~kKeyboardFlag;
  return number < 0 || number > kMaxPads + 1 ? -2 : number - 1;
}

const JoypadSlot* PresentPad(int index) {
  if (index < 0 || index >= Input.PadCount || index >= kMaxPads) return nullptr;
  const JoypadSlot& pad = Input.Pads[index];
  return pad.Device != nullptr ? &pad : nullptr;
}

bool ReadPadInto(JoypadSlot& pad) {
  plat::JoypadState state;
  if (plat::ReadJoypadState(pad.Device, &state) != plat::InputResult::Ok) return false;
  pad.State = state;
  return true;
}

}  // namespace

int InitInputDevices() {
  if (Input.Running) return 0;

  Input.Reset();
  WriteLog("DirectInput関係初期化処理\n");
  LogIndentUp();
  WriteLog("DirectInputオブジェクトの取得中... ");
  if (!plat::CreateInputSystem()) {
    WriteLog("取得に失敗\n");
    LogIndentDown();
    return -1;
  }
  WriteLog("成功\n");
  LogIndentUp();
  WriteLog("引き続き初期化処理... ");
  if (!plat::InitializeInputSystem()) {
    WriteLog("初期化に失敗\n");
    plat::ReleaseInputSystem();
    LogIndentDown();
    LogIndentDown();
    return -1;
  }
  Input.Running = true;
  WriteLog("初期化成功\n");
  LogIndentDown();

  plat::BringWindowToFront(WinData.MainWindow);
  ServiceMessages();

  WriteLog("ジョイパッドの初期化... \n");
  Input.PadCount = 0;
  plat::EnumerateJoypads(EnumerationStep, nullptr);
  WriteLog("ジョイパッドの初期化は正常に終了しました\n");

  WriteLog("キーボードデバイスの初期化... ");
  Input.Keyboard = plat::CreateKeyboardDevice();
  if (Input.Keyboard == nullptr) KeyboardFailure("キーボードデバイスの取得に失敗しました");
  if (!plat::SetKeyboardDataFormat(Input.Keyboard))
    KeyboardFailure("キーボードデバイスのデータ形式の設定に失敗しました");
  if (!plat::SetCooperativeLevel(Input.Keyboard, WinData.MainWindow))
    KeyboardFailure("キーボードデバイスの協調レベルの設定に失敗しました");

  plat::InputEvent* event = plat::CreateInputEvent();
  const plat::InputResult notify = plat::SetEventNotification(Input.Keyboard, event);
  if (notify != plat::InputResult::Ok && notify != plat::InputResult::PolledDevice) {
    // The keyboard stays, unread: every query then sees no key down.
    WriteLog("キーボードイベントのセットアップが失敗しました\n");
    plat::CloseInputEvent(event);
    LogIndentDown();
    return 1;
  }
  Input.KeyboardEvent = event;
  if (!plat::AcquireDevice(Input.Keyboard) && !plat::AcquireDevice(Input.Keyboard))
    KeyboardFailure("キーボードデバイスの取得に失敗しました");

  WriteLog("初期化成功\n");
  Input.KeyboardReadTime = plat::TimeGetTime();
  LogIndentDown();
  WriteLog("DirectInput 関連の初期化は正常に終了しました\n");
  return 0;
}

int AddJoypadDevice(const plat::JoypadInfo* info, void*) {
  WriteLog("入力装置を見つけました\n");
  plat::InputDevice* device = plat::CreateJoypadDevice(info);
  if (device == nullptr) {
    WriteLog("入力装置の取得に失敗しました\n");
    return 1;
  }
  LogIndentUp();
  WriteLogFmt("デバイスの登録名:%s", info->instanceName);
  WriteLogFmt("デバイスの製品登録名:%s", info->productName);
  LogIndentDown();

  const char* failure = nullptr;
  if (!plat::SetJoypadDataFormat(device))
    failure = "ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n";
  else if (!plat::SetCooperativeLevel(device, WinData.MainWindow))
    failure = "ジョイパッドデバイスの協調レベルの設定に失敗しました\n";
  else if (!plat::SetAxisRange(device, plat::PadAxis::X, -kAxisRange, kAxisRange))
    failure = "ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n";
  else if (!plat::SetAxisRange(device, plat::PadAxis::Y, -kAxisRange, kAxisRange))
    failure = "ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n";
  else if (!plat::SetAxisDeadZone(device, plat::PadAxis::X, kDeadZone))
    failure = "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n";
  else if (!plat::SetAxisDeadZone(device, plat::PadAxis::Y, kDeadZone))
    failure = "ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n";
  if (failure != nullptr) {
    plat::ReleaseDevice(device);
    WriteLog(failure);
    return 1;
  }

  plat::InputEvent* event = plat::CreateInputEvent();
  const plat::InputResult notify = plat::SetEventNotification(device, event);
  if (notify != plat::InputResult::Ok && notify != plat::InputResult::PolledDevice) {
    WriteLog("ジョイパッドイベントのセットアップが失敗しました\n");
    plat::ReleaseDevice(device);
    plat::CloseInputEvent(event);
    return 1;
  }

  plat::AcquireDevice(device);
  JoypadSlot& pad = Input.Pads[Input.PadCount];
  pad = JoypadSlot{};
  pad.Device = device;
  pad.Event = event;
  ++Input.PadCount;
  WriteLog("ジョイパッドの追加は正常に終了しました\n");
  return Input.PadCount < kMaxPads ? 1 : 0;
}

int TermInputDevices() {
  if (!Input.Running) return 0;
  WriteLog("DirectInput 関連の終了処理... 完了\n");
  ReleaseAllDevices();
  return 0;
}

int PollJoypad(int index) {
  if (index < 0 || index >= kMaxPads || Input.Pads[index].Device == nullptr) return 0;
  JoypadSlot& pad = Input.Pads[index];

  // Read when the pad signalled a change, and at most once per millisecond
  // otherwise, so that a pad that never signals is still current.
  const uint32_t now = plat::TimeGetTime();
  if (!plat::IsInputEventSet(pad.Event) && now == pad.ReadTime) return 0;

  pad.ReadTime = now;
  plat::PollDevice(pad.Device);
  if (ReadPadInto(pad)) {
    plat::ResetInputEvent(pad.Event);
    return 0;
  }
  if (ServiceMessages() != 0) return -1;
  if (!plat::AcquireDevice(pad.Device)) {
    plat::ResetInputEvent(pad.Event);
    return 0;
  }
  if (ServiceMessages() != 0) return -1;
  ReadPadInto(pad);
  plat::ResetInputEvent(pad.Event);
  return 0;
}

int IsKeyDown(int key) {
  if (WaitAndRestart()) return 0;
  if (key == kKeyF10) return Input.F10Flag;
  if (key < 0 || key > 255) return 0;
  RefreshKeyboard();
  return KeyHeld(key) ? 1 : 0;
}

int GetFirstPressedKey() {
  if (WaitAndRestart()) return 0;
  RefreshKeyboard();
  for (int key = 0; key < 256; ++key)
    if (key != kKeyKanji && KeyHeld(key)) return key;
  if (Input.F10Flag) return kKeyF10;
  for (int number = 1; number <= Input.PadCount; ++number)
    if (GetPadInputBits(number) != 0) return 1;
  return GetMouseButtons() != 0 ? 1 : 0;
}

int GetAllKeyStates(char* keyStates) {
  if (WaitAndRestart()) return 0;
  RefreshKeyboard();
  for (int key = 0; key < 256; ++key) keyStates[key] = KeyHeld(key) ? 1 : 0;
  keyStates[kKeyF10] = static_cast<char>(Input.F10Flag);
  keyStates[kKeyF12] = static_cast<char>(Input.F12Flag);
  return 0;
}

int GetJoypadCount() {
  if (WaitAndRestart()) return 0;
  return Input.PadCount;
}

int GetPadInputBits(int type) {
  if (WaitAndRestart()) return 0;
  const int index = PadIndex(type);
  if (index == -2) return 0;

  int bits = 0;
  if (const JoypadSlot* pad = PresentPad(index)) {
    PollJoypad(index);
    const plat::JoypadState& state = pad->State;
    if (state.y > 0) bits |= 0x1;
    if (state.x < 0) bits |= 0x2;
    if (state.x > 0) bits |= 0x4;
    if (state.y < 0) bits |= 0x8;
    for (int button = 0; button < 24; ++button)
      if (state.buttons[button] & 0x80) bits |= 0x10 << button;
  }
  if (type & kKeyboardFlag) {
    RefreshKeyboard();
    bits |= KeyboardBits();
  }
  return bits;
}

int GetPadAnalog(int* x, int* y, int type) {
  if (WaitAndRestart()) return 0;
  const int index = PadIndex(type);
  if (index == -2) return 0;

  if (const JoypadSlot* pad = PresentPad(index)) {
    PollJoypad(index);
    *x = pad->State.x;
    *y = pad->State.y;
  }
  if (type & kKeyboardFlag) {
    RefreshKeyboard();
    // In this order, so that right wins over left and up over down.
    if (KeyHeld(80) || KeyHeld(208)) *y = kAxisRange;
    if (KeyHeld(75) || KeyHeld(203)) *x = -kAxisRange;
    if (KeyHeld(77) || KeyHeld(205)) *x = kAxisRange;
    if (KeyHeld(72) || KeyHeld(200)) *y = -kAxisRange;
  }
  return 0;
}

int SetF10Flag() {
  Input.F10Flag = 1;
  return 0;
}

int ClearF10Flag() {
  Input.F10Flag = 0;
  return 0;
}

int SetF12Flag() {
  Input.F12Flag = 1;
  return 0;
}

int ClearF12Flag() {
  Input.F12Flag = 0;
  return 0;
}
