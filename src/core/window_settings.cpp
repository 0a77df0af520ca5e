// The settings a program makes before (and after) start-up, and the switch
// between window and full-screen mode.
#include <cstring>

#include "core/core.h"
#include "core/system_data.h"
#include "platform/gdi_dib.h"
#include "platform/module.h"
#include "platform/region.h"
#include "platform/window.h"

namespace {

// Keeps program settings in the shared WinData block, most of which can be set before the main
// window exists. Several setters check MainWindow or WindowMode and also push the new value to the
// window or menu at once. Menu, caption, icon, cursor, style and region can therefore be changed
// before or after start-up. KeyboardHookProc reads Active and SystemKeysDisabled to swallow some
// system key combinations. CreateRegionFromPixels turns an image's non-zero pixels into the
// window's shape.
constexpr const char* kDefaultHookLibrary = "MesHook.dll";
constexpr const char* kHookExport = "SetMSGHookDll";

// Menus come from the program's resources, and a program here carries none:
// no menu ever loads, so `Menu` stays null and attaching it changes nothing.
void* LoadMenuResource(int) { return nullptr; }
void AttachMenu(bool) {}
void DestroyMenu() { WinData.Menu = nullptr; }

}  // namespace

int PresetWindowMode(int flag) {
  // Only records the flag and logs it; the mode itself is not switched here. The menu is attached
  // or detached to match only when one is in use.
  WinData.WindowMode = flag;
  WriteLog(flag ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
  if (WinData.MenuInUse == 1) AttachMenu(flag != 0);
  return 0;
}

int ChangeWindowMode(int flag) {
  WriteLog("ChangeWindowMode実行 \n");
  // Asking for the current mode returns 0 without calling SwitchWindowMode.
  if (flag == WinData.WindowMode) return 0;
  return SwitchWindowMode(flag);
}

int SetMainWindowCaption(const char* text) {
  // A null caption is treated as the empty string, both for the window title and for the stored
  // copy.
  if (text == nullptr) text = "";
  if (WinData.MainWindow != nullptr) plat::SetWindowTitle(WinData.MainWindow, text);
  // A longer caption than the block holds is cut, not overrun.
  std::strncpy(WinData.Caption, text, sizeof WinData.Caption - 1);
  WinData.Caption[sizeof WinData.Caption - 1] = '\0';
  return 0;
}

int SetLogOutput(int flag) {
  // The stored flag is inverted: SetLogOutput(0) sets LogDisabled to 1, and any non-zero flag sets
  // it to 0.
  WinData.LogDisabled = flag == 0 ? 1 : 0;
  return 0;
}

int SetAlwaysRun(int flag) {
  WinData.AlwaysRun = flag;
  return 0;
}

int SetWindowIcon(int iconId) {
  WinData.IconId = iconId;
  // Only the low 16 bits of the id reach the window class, and only when the window already
  // exists.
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
  // Each call moves the platform cursor counter, so a repeated request is skipped to keep the
  // counter from drifting.
  if (flag == WinData.CursorShown) return 0;
  WinData.CursorShown = flag;
  if (flag) {
    // Loops until the returned count reaches 0 or above (show) or drops below 0 (hide). The cursor
    // then ends in the asked state however many earlier show or hide calls there were.
    while (plat::ShowCursor(true) < 0) {
    }
  } else {
    while (plat::ShowCursor(false) >= 0) {
    }
  }
  // Posting the set-cursor message lets the window apply the new visibility straight away.
  plat::PostMessage(WinData.MainWindow, plat::kMsgSetCursor,
                    reinterpret_cast<uintptr_t>(WinData.MainWindow), 0);
  return 0;
}

int SetInactiveBitmap(const char* fileName) {
  // The previous bitmap is freed first, so repeated calls hold one bitmap at most; a null name
  // just clears it.
  if (WinData.InactiveBitmap) {
    plat::DeleteDibSection(static_cast<HBITMAP>(WinData.InactiveBitmap));
    WinData.InactiveBitmap = nullptr;
  }
  if (fileName != nullptr) WinData.InactiveBitmap = CreateDIBGraphFromFile(fileName, 0, nullptr);
  return 0;
}

int SetModeChangeAllowed(int flag, void (*callback)(intptr_t), intptr_t value) {
  WinData.ModeChangeAllowed = flag;
  // The maximise box follows the permission.
  ApplyWindowStyle();
  // The callback and its value are stored after the style change, so ApplyWindowStyle sees only
  // the new permission.
  WinData.ModeChangeCallback = callback;
  WinData.ModeChangeCallbackData = value;
  return 0;
}

int SetWindowStyleIndex(int index) {
  // Only indices 0 to 4 are accepted; any other returns -1 and keeps the old index.
  if (index < 0 || index >= 5) return -1;
  WinData.WindowStyleIndex = index;
  // In full-screen mode the index is only stored.
  if (WinData.WindowMode) ApplyWindowStyle();
  return 0;
}

int SetSystemKeysDisabled(int flag, const char* hookLibrary) {
  if (flag == WinData.SystemKeysDisabled) return 0;
  // With no library named, kDefaultHookLibrary is used and its export kHookExport is looked up.
  const char* name = hookLibrary ? hookLibrary : kDefaultHookLibrary;
  std::strncpy(WinData.HookDllName, name, sizeof WinData.HookDllName - 1);
  WinData.HookDllName[sizeof WinData.HookDllName - 1] = '\0';
  // The library is loaded and its hook installed only once, while HookDllHook is null. Turning
  // keys back on only clears the flag that KeyboardHookProc checks.
  if (flag == 1 && WinData.HookDllHook == nullptr) {
    WinData.HookDll = plat::LoadModule(WinData.HookDllName);
    if (WinData.HookDll) {
      WinData.SetHookFunction = plat::FindModuleExport(WinData.HookDll, kHookExport);
      if (WinData.SetHookFunction) {
        auto setHook = reinterpret_cast<void* (*)(void*)>(WinData.SetHookFunction);
        WinData.HookDllHook = setHook(WinData.MainWindow);
      }
    }
  }
  // The flag is stored even if loading the library or finding its export failed.
  WinData.SystemKeysDisabled = flag;
  return 0;
}

int KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam) {
  (void)wParam;
  const auto* key = reinterpret_cast<const KeyboardHookEvent*>(lParam);
  constexpr uint32_t kAltDown = 0x20, kKeyUp = 0x80;
  // Keys are filtered only while the program is active, the flag is exactly 1, and the hook code
  // is 0.
  if (WinData.Active == 1 && WinData.SystemKeysDisabled == 1 && code == 0 && key != nullptr) {
    const uint32_t vk = key->VirtualKey;
    const bool alt = (key->Flags & kAltDown) != 0;
    // Returning 1 swallows Ctrl+Esc, Alt+Tab, Alt+Esc, and key 0x73 with Alt or on its key-up.
    if ((vk == plat::kKeyEscape && plat::IsControlHeld()) || (vk == plat::kKeyTab && alt) ||
        (vk == plat::kKeyEscape && alt) || (vk == 0x73 && alt) ||
        (vk == 0x73 && (key->Flags & kKeyUp) != 0)) {
      return 1;
    }
  }
  // No further hook is chained here: the next hook's answer is "pass on".
  return 0;
}

void* CreateRegionFromPixels(int width, int height, const void* pixels, int pitch,
                             int bytesPerPixel) {
  plat::Region* region = plat::CreateRegion();
  // Other pixel sizes, or no pixels, give the empty region.
  if (region == nullptr || pixels == nullptr || bytesPerPixel < 1 || bytesPerPixel > 4) {
    return region;
  }
  const auto* p = static_cast<const uint8_t*>(pixels);
  // Each row is scanned for runs of opaque pixels, and each run becomes one rect one row high.
  // With 1 byte per pixel, row bytes 0,5,5,0 give the rect from x=1 to x=3. A run still open at
  // the row's end closes at width: 0,5,5,5 gives x=1 to x=4.
  for (int y = 0; y < height; ++y) {
    int runStart = -1;
    for (int x = 0; x < width; ++x, p += bytesPerPixel) {
      bool opaque = false;
      // A pixel counts as opaque if any of its bytes is non-zero.
      for (int b = 0; b < bytesPerPixel; ++b) opaque = opaque || p[b] != 0;
      if (opaque && runStart < 0) runStart = x;
      if (!opaque && runStart >= 0) {
        plat::AddRegionRect(region, {runStart, y, x, y + 1});
        runStart = -1;
      }
    }
    if (runStart >= 0) plat::AddRegionRect(region, {runStart, y, width, y + 1});
    // The inner loop has advanced width*bytesPerPixel bytes, so the row padding is skipped here.
    // For example, width 3 at 3 bytes per pixel with pitch 12 skips 3 bytes.
    p += pitch - width * bytesPerPixel;
  }
  return region;
}

int SetWindowRegionFromImage(const char* fileName) {
  if (fileName == nullptr) {
    // A region the window holds is the window's; only one still waiting for
    // the window is the library's to release.
    plat::DeleteRegion(static_cast<plat::Region*>(WinData.WindowRegion));
    WinData.WindowRegion = nullptr;
    return 0;
  }
  HBITMAP bitmap = CreateDIBGraphFromFile(fileName, 0, nullptr);
  if (bitmap == nullptr) return -1;
  // For example, 24 bits gives 3 and 32 gives 4. Depths below 8 bits give 0, which
  // CreateRegionFromPixels answers with the empty region.
  const int bytesPerPixel = bitmap->bitsPerPixel / 8;
  // Rows of a section are padded to 4 bytes.
  const int pitch = bitmap->widthBytes;
  // The old region is released before the new one replaces it, and the region is built before the
  // bitmap it reads is deleted.
  plat::DeleteRegion(static_cast<plat::Region*>(WinData.WindowRegion));
  WinData.WindowRegion =
      CreateRegionFromPixels(bitmap->width, bitmap->height, bitmap->bits, pitch, bytesPerPixel);
  plat::DeleteDibSection(bitmap);
  // Without a window the region waits in WindowRegion.
  if (WinData.MainWindow != nullptr) {
    plat::SetWindowRegion(WinData.MainWindow, static_cast<plat::Region*>(WinData.WindowRegion));
  }
  return 0;
}

int SetMenuResource(int menuId, void (*callback)(unsigned int)) {
  // Before the window exists, the id and callback are only recorded; -1 means no menu.
  if (WinData.MainWindow == nullptr) {
    if (menuId == -1) {
      WinData.MenuInUse = 0;
      WinData.MenuResourceId = 0;
    } else {
      WinData.MenuResourceId = menuId;
      WinData.MenuInUse = 1;
    }
    WinData.MenuCallback = callback;
    return 0;
  }
  // Any current menu is detached and destroyed before the new one is loaded.
  if (WinData.Menu != nullptr) {
    AttachMenu(false);
    DestroyMenu();
  }
  if (menuId == -1) {
    WinData.MenuInUse = 0;
    return 0;
  }
  WinData.Menu = LoadMenuResource(menuId & 0xFFFF);
  if (WinData.Menu == nullptr) return -1;
  // The menu is attached only in window mode.
  if (WinData.WindowMode) AttachMenu(true);
  WinData.MenuCallback = callback;
  WinData.MenuInUse = 1;
  return 0;
}

int SetMenuShownInFullScreen(int flag) {
  // In window mode the menu is always shown, whatever flag is passed.
  if (WinData.WindowMode == 1) flag = 1;
  if (flag == WinData.MenuShown) return 0;
  WinData.MenuShown = flag;
  if (flag == 1) {
    AttachMenu(true);
    // The style is reapplied only in window mode.
    if (WinData.WindowMode) ApplyWindowStyle();
  } else {
    AttachMenu(false);
  }
  return 0;
}
