#pragma once
// WindowSystemData: the one block of the library's system state.
#include <cstdint>

#include "gralt.h"

struct WindowSystemData {
  void* Instance;
  void* MainWindow;
  void* WindowRegion;
  int WindowStyleIndex;
  RECT ClientRect;
  int WindowMode;
  int ModeSwitching;
  int DisplayChangeSeen;
  int ModeChangeAllowed;
  void (*ModeChangeCallback)(intptr_t);
  intptr_t ModeChangeCallbackData;
  int QuitFlag;
  int CloseRequested;
  int WindowDestroyed;
  int Active;
  int SurfacesLost;
  int ModeSwitchRequest;
  int CursorShown;
  int WheelCount;
  int UsePerformanceCounter;
  int64_t PerformanceFrequency;
  int DesktopWidth, DesktopHeight;
  int DesktopBits;
  int ComInitialized;
  int DoubleStartAllowed;
  int LogFileOpened, LogIndent, LogMidLine;
  RECT RequestedDrawArea;
  void* InactiveBitmap;
  int LibraryRunning;
  char StartDirectory[260];
  char Caption[256];
  int LogDisabled;
  int AlwaysRun;
  int IconId;
  void* Menu;
  int MenuInUse;
  void (*MenuCallback)(unsigned int);
  int MenuResourceId;
  int MenuShown;
  int WindowStyleApplied;
  int SystemKeysDisabled;
  void* KeyboardHook;
  void* HookDllHook;
  char HookDllName[260];
  void* HookDll;
  void* SetHookFunction;
  int DirectXVersion;
  int OsVersion;
  int MmxUsable;
  int TscUsable;
  int64_t TscTicksPerSecond;
  int (*UserMessageHook)(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
  uint32_t LogStartTime;
  void* PumpedWindows[100];
  int PumpedWindowCount;
  // Set while the shut-down sequence runs: nothing may wait for activation
  // then, or a fatal error raised while paused would never finish.
  int ShutdownRunning;
};

extern WindowSystemData WinData;
