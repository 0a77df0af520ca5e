// Library start-up and shut-down in their fixed orders, and COM.
#include <cstring>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/clock.h"
#include "platform/system.h"
#include "platform/window.h"

int InitCom() {
  if (WinData.ComInitialized) return -1;
  WriteLog("ＣＯＭの初期化... ");
  if (!plat::CoInitialize()) {
    WriteLog("ＣＯＭの初期化に失敗しました\n");
    return -1;
  }
  WriteLog("成功しました\n");
  WinData.ComInitialized = 1;
  return 0;
}

int TermCom() {
  if (!WinData.ComInitialized) return -1;
  plat::CoUninitialize();
  WriteLog("ＣＯＭを終了... 完了\n");
  WinData.ComInitialized = 0;
  return 0;
}

namespace {

// The one shut-down sequence of EndLibrary, a failed start and the error
// exit. Each step does nothing for what was never started.
void ShutDown() {
  WinData.ShutdownRunning = 1;
  if (IsNetWorkRunning()) EndNetWork();
  StopMusicFileAtExit();
  StopMidi();
  TerminateModels();
  TermDirectDraw();
  TermInputDevices();
  TermSoundDevice();
  DestroyMainWindow();
  if (WinData.ComInitialized) TermCom();
  WinData.LibraryRunning = 0;
  if (WinData.MainWindow != nullptr) {
    while (ServiceMessages() == 0 && !WinData.QuitFlag) {
    }
  }
  plat::SetCurrentDir(WinData.StartDirectory);
  WinData.ShutdownRunning = 0;
}

int FailStart() {
  ShutDown();
  return -1;
}

}  // namespace

int StartLibrary() {
  // The log lives in the directory the program started in.
  char current[sizeof WinData.StartDirectory];
  plat::GetCurrentDir(current, sizeof current);
  std::memcpy(WinData.StartDirectory, current, sizeof current);

  if (!WinData.LogDisabled) ResetLog();

  WinData.PerformanceFrequency = plat::QueryPerformanceFrequency();
  WinData.UsePerformanceCounter = WinData.PerformanceFrequency != 0;

  ReportSystem();
  // The stream tables are constant; nothing to fill at run time.
  SetRestoreGraphCallback(nullptr);

  if (InitCom() == -1) return FailStart();
  if (CreateMainWindow() == -1) return FailStart();
  if (InitInputDevices() == -1) return FailStart();
  InitSoundDevice();  // the library runs without sound when it fails
  PrepareDirectDrawInit();
  if (InitDirectDraw() == -1) return FailStart();
  InitCharBuffer();

  WinData.LibraryRunning = 1;
  SetVSyncWaitFlag(1);

  if (WinData.WindowMode == 0) {
    plat::BringWindowToFront(WinData.MainWindow);
    plat::Rect r;
    if (plat::GetWindowRect(WinData.MainWindow, &r)) {
      plat::SetWindowPos(WinData.MainWindow, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         true);
    }
  }

  InitScreenConsole();
  return 0;
}

int EndLibrary() {
  ShutDown();
  return 0;
}
