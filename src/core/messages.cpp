// Message servicing: the library's only message loop, the extra serviced
// windows and the two waits built on it.
#include "core/core.h"
#include "core/system_data.h"
#include "platform/clock.h"
#include "platform/media_music.h"
#include "platform/midi.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

constexpr int kMaxPumpedWindows = 100;
constexpr int kMessagesPerCall = 5;  // then one more pass that takes one

// 1 while the text-input editing step runs: it must not be entered again.
int ServicingGuard = 0;

// Takes the next message the loop serves: a screen-saver start at the head
// of the queue, else a thread message, else one of the main window (any
// message of the thread while there is no main window).
bool TakeMessage(plat::Message* out) {
  if (plat::PeekMessage(out, nullptr, false) && out->message == plat::kMsgSysCommand &&
      out->wParam == plat::kCmdScreenSave) {
    return plat::PeekMessage(out, nullptr, true);
  }
  if (plat::PeekMessage(out, plat::kThreadMessages, true)) return true;
  return plat::PeekMessage(out, WinData.MainWindow, true);
}

void ServicePumpedWindows() {
  for (int i = 0; i < WinData.PumpedWindowCount; ++i) {
    plat::Message m;
    if (plat::PeekMessage(&m, WinData.PumpedWindows[i], true)) plat::DispatchMessage(m);
  }
}

void RunDeferredModeSwitch() {
  int newMode = WinData.WindowMode == 1 ? 0 : 1;
  WinData.ModeSwitchRequest = 0;
  WriteLog("ChangeWindowMode実行 \n");
  if (newMode != WinData.WindowMode) SwitchWindowMode(newMode);
  if (WinData.ModeChangeCallback) WinData.ModeChangeCallback(WinData.ModeChangeCallbackData);
}

}  // namespace

int ServiceMessages() {
  if (ServicingGuard) return 0;
  // Finished music notifies the main window.
  plat::PollMidi();
  plat::PollMusicGraph();

  if (WinData.ModeSwitchRequest == 1 && WinData.ModeChangeAllowed == 1) RunDeferredModeSwitch();

  int dispatched = 0;
  bool previousEmpty = false;
  for (;;) {
    if ((WinData.CloseRequested || WinData.Active || WinData.AlwaysRun) &&
        (previousEmpty || WinData.QuitFlag)) {
      break;
    }
    bool empty = true;
    if (!WinData.Active && !WinData.AlwaysRun) plat::SleepMs(1);

    bool quitNow = false;
    bool took;
    do {
      plat::Message m;
      took = TakeMessage(&m);
      if (took) {
        if (m.message == plat::kMsgActivateApp) WinData.Active = static_cast<int>(m.wParam & 0xFFFF);
        if (WinData.QuitFlag) {
          quitNow = true;  // the message is dropped
          break;
        }
        if (m.message == plat::kMsgQuit) WinData.QuitFlag = 1;
        plat::DispatchMessage(m);
        if (++dispatched >= kMessagesPerCall) break;
        empty = false;
      }
      ServicePumpedWindows();
    } while (took);
    if (quitNow) break;

    if (!WinData.Active) {
      RefillAllStreamSounds();
      plat::SleepMs(1);
    }
    if (WinData.QuitFlag) break;
    previousEmpty = empty;
  }

  RefillAllStreamSounds();
  ServicingGuard = 1;
  UpdateInputFields();
  ServicingGuard = 0;
  return WinData.QuitFlag == 1 ? -1 : 0;
}

int AddPumpedWindow(void* window) {
  if (WinData.PumpedWindowCount >= kMaxPumpedWindows) return -1;
  WinData.PumpedWindows[WinData.PumpedWindowCount++] = window;
  return 0;
}

int RemovePumpedWindow(void* window) {
  for (int i = 0; i < WinData.PumpedWindowCount; ++i) {
    if (WinData.PumpedWindows[i] != window) continue;
    for (int j = i + 1; j < WinData.PumpedWindowCount; ++j) {
      WinData.PumpedWindows[j - 1] = WinData.PumpedWindows[j];
    }
    WinData.PumpedWindows[--WinData.PumpedWindowCount] = nullptr;
    return 0;
  }
  return -1;
}

int WaitMilliseconds(int milliseconds) {
  uint32_t start = plat::TimeGetTime();
  if (ServiceMessages() != 0) return 0;
  while (static_cast<int64_t>(plat::TimeGetTime() - start) < milliseconds) {
    if (ServiceMessages() != 0) break;
    plat::SpinPause();
  }
  return 0;
}

namespace {

// One test of the input: the first key down (0 when none) and whether
// anything at all is down.
bool AnythingDown(int* key) {
  bool down = false;
  for (int type = 0; type < 4; ++type) {
    if (GetPadInputBits(type) != 0) down = true;
  }
  *key = GetFirstPressedKey();
  return down || *key != 0;
}

}  // namespace

int WaitForAnyKey() {
  bool ended = false;
  int key = 0;
  int remembered = 0;
  // Phase 1: wait while anything is down.
  ended = ServiceMessages() != 0;
  while (!ended && AnythingDown(&key)) ended = ServiceMessages() != 0;
  // Phase 2: wait while nothing is down.
  bool tested = false;
  bool phaseEnded = ServiceMessages() != 0 || ended;
  while (!phaseEnded) {
    bool down = AnythingDown(&key);
    tested = true;
    remembered = key;
    if (down) break;
    phaseEnded = ServiceMessages() != 0;
  }
  ended = ended || phaseEnded;
  if (!tested) remembered = 0;
  // Phase 3: wait while anything is down again.
  phaseEnded = ServiceMessages() != 0 || ended;
  while (!phaseEnded && AnythingDown(&key)) phaseEnded = ServiceMessages() != 0;
  return remembered;
}
