#pragma once
// WindowSystemData: the one block of the library's system state.
//
// Its fields come in two records so that each field's lifetime is declared
// by where it stands: WindowSystemSettings is what the program sets before
// start-up and what the library learns once about the machine and the log,
// kept when start-up resets the rest; WindowSystemRuntime is the running
// window's state, cleared by that reset. A new field goes in the record
// whose lifetime it needs; nothing copies fields by hand.
#include <cstdint>

#include "gralt.h"

struct WindowSystemSettings {
  // Window look and mode.
  void* WindowRegion;
  int WindowStyleIndex;
  int WindowMode;
  int ModeChangeAllowed;
  void (*ModeChangeCallback)(intptr_t);
  intptr_t ModeChangeCallbackData;
  char Caption[256];
  int IconId;
  void* Menu;
  int MenuInUse;
  void (*MenuCallback)(unsigned int);
  int MenuResourceId;
  int (*UserMessageHook)(void* window, unsigned int message, uintptr_t wParam, intptr_t lParam);
  // Process behaviour.
  int ComInitialized;
  int DoubleStartAllowed;
  char StartDirectory[260];
  int LogDisabled;
  int AlwaysRun;
  uint32_t LogStartTime;
  // Machine facts, read once.
  int DirectXVersion;
  int OsVersion;
  int MmxUsable;
  int TscUsable;
  int64_t TscTicksPerSecond;
};

struct WindowSystemRuntime {
  void* Instance;
  void* MainWindow;
  RECT ClientRect;
  int ModeSwitching;
  int DisplayChangeSeen;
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
  int LogFileOpened, LogIndent, LogMidLine;
  RECT RequestedDrawArea;
  void* InactiveBitmap;
  int LibraryRunning;
  int MenuShown;
  int WindowStyleApplied;
  int SystemKeysDisabled;
  void* KeyboardHook;
  void* HookDllHook;
  char HookDllName[260];
  void* HookDll;
  void* SetHookFunction;
  void* PumpedWindows[100];
  int PumpedWindowCount;
  // Set while the shut-down sequence runs: nothing may wait for activation
  // then, or a fatal error raised while paused would never finish.
  int ShutdownRunning;
};

struct WindowSystemData : WindowSystemSettings, WindowSystemRuntime {
  // Clears the running state and keeps the settings (what start-up does).
  void Reset() { static_cast<WindowSystemRuntime&>(*this) = WindowSystemRuntime{}; }
  // Forgets the settings too: the state of a program that has set nothing.
  void ResetAll() { *this = WindowSystemData{}; }
};

extern WindowSystemData WinData;
