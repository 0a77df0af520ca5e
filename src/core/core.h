#pragma once
// The library core's private header: start-up steps, the main window and its
// procedure, the system report, and the input steps they run. Other
// subsystems include core/core_api.h instead.
#include <cstdint>

#include "gralt.h"

// ---- core ----------------------------------------------------------------------
int InitCom();
int TermCom();
int CreateMainWindow();
int DestroyMainWindow();
int OnWindowMoved(intptr_t lParam);
// Paints `InactiveBitmap` into a context over the front surface (plat::Dc).
int PaintInactiveBitmap(void* deviceContext);
intptr_t MainWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);
int ReportSystem();
// The window-mode switch shared by ChangeWindowMode and the deferred switch
// of message servicing; returns the screen-mode change's result.
int SwitchWindowMode(int windowMode);

// The class name of the main window (also its default caption).
inline constexpr const char* kMainWindowClass = "Gralt";
// The library's own version code (2.12d).
inline constexpr int kLibraryVersion = 0x212D;

// ---- input and text input (the core's own) ----------------------------------------
// Typed characters, the key flags, devices.
int InitInputDevices();
int TermInputDevices();
int SetF10Flag();
int ClearF10Flag();
int SetF12Flag();
int ClearF12Flag();
int InitCharBuffer();
int PushInputChar(unsigned char code);
// The IME of text input: whether it is in use, and the window procedure's
// handling of its messages while it is.
int GetImeUse();
int OnImeMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The steps of other subsystems that start-up, shut-down and the window
// procedure run: each subsystem's header for the rest of the library.
#include "d3d/d3d.h"
#include "graphics/graphics_api.h"
#include "net/net_api.h"
#include "sound/sound_api.h"
