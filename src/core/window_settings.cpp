// The settings a program makes before (and after) start-up, and the switch
// between window and full-screen mode.
#include <cstring>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/window.h"

int PresetWindowMode(int flag) {
  WinData.WindowMode = flag;
  WriteLog(flag ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  return 0;
}

int ChangeWindowMode(int flag) {
  WriteLog("ChangeWindowMode実行 \n");
  if (flag == WinData.WindowMode) return 0;
  return SwitchWindowMode(flag);
}

int SetMainWindowCaption(const char* text) {
  if (text == nullptr) text = "";
  if (WinData.MainWindow != nullptr) plat::SetWindowTitle(WinData.MainWindow, text);
  // A longer caption than the block holds is cut, not overrun.
  std::strncpy(WinData.Caption, text, sizeof WinData.Caption - 1);
  WinData.Caption[sizeof WinData.Caption - 1] = '\0';
  return 0;
}

int SetLogOutput(int flag) {
  WinData.LogDisabled = flag == 0 ? 1 : 0;
  return 0;
}

int SetAlwaysRun(int flag) {
  WinData.AlwaysRun = flag;
  return 0;
}

int SetWindowIcon(int iconId) {
  WinData.IconId = iconId;
  if (WinData.MainWindow != nullptr) plat::SetWindowClassIcon(kMainWindowClass, iconId & 0xFFFF);
  return 0;
}

int SetDoubleStartAllowed(int flag) {
  WinData.DoubleStartAllowed = flag;
  return 0;
}

int SetUserMessageHook(int (*hook)(void* window, unsigned int message, uintptr_t wParam,
                                   intptr_t lParam)) {
  WinData.UserMessageHook = hook;
  return 0;
}

int SetCursorVisible(int flag) {
  if (flag == WinData.CursorShown) return 0;
  WinData.CursorShown = flag;
  if (flag) {
    while (plat::ShowCursor(true) < 0) {
    }
  } else {
    while (plat::ShowCursor(false) >= 0) {
    }
  }
  plat::PostMessage(WinData.MainWindow, plat::kMsgSetCursor,
                    reinterpret_cast<uintptr_t>(WinData.MainWindow), 0);
  return 0;
}
