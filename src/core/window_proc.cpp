// The main window's procedure: activation and surface loss, display
// changes, closing, moves and sizes, cursor, wheel, typed characters, menu,
// music and socket events, and the private key messages.
#include "core/core.h"
#include "core/input.h"
#include "core/system_data.h"
#include "platform/gdi.h"
#include "platform/region.h"
#include "platform/window.h"

namespace {

// Private message numbers handled at the end of MainWindowProc. For the F10 and F12 ones, a wParam
// of 1 sets the flag and any other value clears it.
constexpr uint32_t kMsgPrivateF10 = 0x46F;
constexpr uint32_t kMsgPrivateF12 = 0x470;
constexpr uint32_t kMsgSocketEvent = 0x505;
constexpr uint32_t kMsgMusicGraphEvent = 0x522;

// The steps that bring the devices back after the surfaces were lost; the
// desktop-change order swaps the input and DirectDraw releases. Nothing is
// really lost here: the screens keep their pictures through the rebuild,
// and the player sees the last one again until the program's next frame,
// never a cleared screen.
void RebuildDevices(bool desktopChange) {
  // Movies are released here only for a desktop change. On reactivation OnActivate has already
  // released them when it marked the surfaces lost, so ReopenAllMovies below always finds them
  // released.
  if (desktopChange) ReleaseAllMovies();
  ReleaseDirect3D();
  ReleaseMaskScreen();
  // Must come before ReleaseMainSurfaces, so the screen pictures survive the release and come back
  // after the rebuild.
  KeepScreenPictures();
  ReleaseMainSurfaces();
  if (desktopChange) {
    ReleaseDirectDraw();
    TermInputDevices();
  } else {
    TermInputDevices();
    ReleaseDirectDraw();
  }
  RecreateDirectDraw();
  CreateMainSurfaces();
  RecreatePalette();
  // Points the recreated surfaces at the draw screen the program had chosen, before Direct3D is
  // restored over them.
  G_DDraw_SetDrawScreen(GetDrawScreen());
  RestoreDirect3D();
  ShowScreenAfterRebuild();
  ResetGraphicsAfterDeviceLoss();
  ReopenAllMovies();
  RestoreMaskScreen();
}

// The window shows the front surface, so the window's device context is a
// context over that surface; releasing it shows what was painted.
void PaintInactiveScreen() {
  plat::DdSurface* front = GetPrimarySurface();
  plat::Dc* dc = plat::GetSurfaceDc(front);
  // When no device context can be obtained, nothing is painted.
  if (dc == nullptr) return;
  PaintInactiveBitmap(dc);
  plat::ReleaseSurfaceDc(front, dc);
}

void OnActivate(uintptr_t wParam) {
  // The low word of wParam is the activation state, and any nonzero value counts as active. In GDI
  // present mode 1 only this flag is recorded.
  WinData.Active = static_cast<int>(wParam & 0xFFFF);
  if (GetGdiPresentMode() == 1) return;
  if (WinData.Active) {
    WriteLog("アクティブになりました\n");
    // A full rebuild happens only in full-screen mode, after a deactivation marked the surfaces
    // lost, and while the library runs. Clearing SurfacesLost afterwards keeps the next activation
    // from rebuilding again.
    if (WinData.WindowMode == 0 && WinData.SurfacesLost && WinData.LibraryRunning) {
      RebuildDevices(false);
      WinData.SurfacesLost = 0;
    } else {
      ResumeAllMovies();
    }
    ResumeMusicFile();
  } else {
    WriteLog("非アクティブになりました\n");
    PauseMusicFile();
    // In full-screen mode with a changed display mode, movies are released instead of paused, and
    // SurfacesLost makes the next activation rebuild the devices.
    if (WinData.WindowMode == 0 && GetDisplayModeChanged() && GetDirectDraw() != nullptr) {
      ReleaseAllMovies();
      WinData.SurfacesLost = 1;
    } else {
      PauseAllMovies();
    }
    if (WinData.InactiveBitmap) PaintInactiveScreen();
  }
  // Disabling the system keys needs a hook library, which this platform
  // does not load; the setting therefore never takes effect here.
}

void OnDisplayChange(uintptr_t wParam, intptr_t lParam) {
  // In full-screen mode, or during the library's own mode switch, the change is only recorded.
  if (WinData.WindowMode == 0 || WinData.ModeSwitching) {
    WinData.DisplayChangeSeen = 1;
    return;
  }
  int bits = static_cast<int>(wParam);
  int width = static_cast<int>(lParam & 0xFFFF);
  // wParam carries the new bit depth, and lParam carries the width in its low word and the height
  // in its high word.
  int height = static_cast<int>((lParam >> 16) & 0xFFFF);
  int sw = 0, sh = 0, sb = 0;
  GetScreenState(&sw, &sh, &sb);
  // The same mode as the current screen needs no rebuild.
  if (bits == sb && width == sw && height == sh) {
    WinData.DisplayChangeSeen = 1;
    return;
  }
  // The program closes on 24-bit colour, on a switch to 8 bits from another depth, or on a desktop
  // smaller than the screen. CloseRequested makes sure only one close message is posted.
  if (bits == 24 || (bits == 8 && bits != sb) || width < sw || height < sh) {
    WriteLog("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
    WriteLog("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
    if (!WinData.CloseRequested) {
      WinData.CloseRequested = 1;
      plat::PostMessage(WinData.MainWindow, plat::kMsgClose, 0, 0);
    }
    return;
  }
  // Any other change, such as a larger desktop with the same depth, rebuilds the devices in the
  // desktop-change order.
  RebuildDevices(true);
  WinData.DisplayChangeSeen = 1;
}

void HideCursorForMouse() {
  // ShowCursor keeps a display count, so this lowers it until it is negative and hides the cursor
  // however many times it was shown.
  while (plat::ShowCursor(false) >= 0) {
  }
}

}  // namespace

intptr_t MainWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The user hook sees every message first. Its return value is ignored, and processing continues
  // below.
  if (WinData.UserMessageHook) WinData.UserMessageHook(window, message, wParam, lParam);

  switch (message) {
    case plat::kMsgCreate:
      // A shape set before the window existed is given to it now.
      if (WinData.WindowRegion) {
        plat::SetWindowRegion(window, static_cast<plat::Region*>(WinData.WindowRegion));
      }
      break;
    case plat::kMsgDestroy:
      WriteLog("ウインドウが破棄されようとしています\n");
      WinData.WindowDestroyed = 1;
      WriteLog("ソフトを終了する準備が整いました\n");
      // The quit message ends the message loop, and QuitFlag lets code outside the loop see the
      // same.
      plat::PostQuitMessage(0);
      WinData.QuitFlag = 1;
      break;
    case plat::kMsgMove:
      // Moves are followed only in window mode and outside a mode switch.
      if (WinData.WindowMode && !WinData.ModeSwitching) OnWindowMoved(lParam);
      break;
    case plat::kMsgSize:
      // Maximizing becomes a request to switch modes, honoured only in window mode with switching
      // allowed. Every other size message refits the window to the screen.
      if (wParam == plat::kSizeMaximized) {
        if (WinData.ModeChangeAllowed == 1 && !WinData.ModeSwitching && WinData.WindowMode == 1) {
          WinData.ModeSwitchRequest = 1;
        }
      } else {
        FitWindowToScreen();
      }
      break;
    case plat::kMsgActivate:
      OnActivate(wParam);
      break;
    case plat::kMsgPaint:
      if (!WinData.Active && WinData.InactiveBitmap && !WinData.AlwaysRun) {
        PaintInactiveScreen();
      }
      break;
    case plat::kMsgClose:
      WriteLog("ウインドウを閉じようとしています\n");
      // The window is destroyed at once, and the destroy message that follows sets the quit state.
      plat::DestroyWindow(WinData.MainWindow);
      break;
    case plat::kMsgSetCursor:
    case plat::kMsgMouseMove:
    case plat::kMsgLButtonDown:
    case plat::kMsgLButtonUp:
    case plat::kMsgRButtonDown:
    case plat::kMsgRButtonUp:
    case plat::kMsgMButtonDown:
    case plat::kMsgMButtonUp:
      // Every mouse message re-hides the cursor while it is set hidden, so the default processing
      // cannot leave it showing.
      if (WinData.CursorShown == 0) HideCursorForMouse();
      break;
    case plat::kMsgDisplayChange:
      OnDisplayChange(wParam, lParam);
      break;
    case plat::kMsgKeyDown:
      // KeyCharMap ends at a VirtualKey of 0, and only the first match pushes its code. Keys
      // outside the table add nothing here; typed characters arrive through kMsgChar.
      for (const KeyCharPair* k = KeyCharMap; k->VirtualKey != 0; ++k) {
        if (k->VirtualKey == wParam) {
          PushInputChar(k->Code);
          break;
        }
      }
      break;
    case plat::kMsgChar:
      PushInputChar(static_cast<unsigned char>(wParam & 0xFF));
      break;
    case plat::kMsgSysChar:
      // Enter typed as a system character requests a mode switch and skips default processing.
      // Other system characters go on to the default procedure.
      if ((wParam & 0xFF) == 13 && WinData.ModeChangeAllowed) {
        WinData.ModeSwitchRequest = 1;
        return 0;
      }
      break;
    case plat::kMsgImeStartComposition:
    case plat::kMsgImeEndComposition:
    case plat::kMsgImeComposition:
    case plat::kMsgImeSetContext:
    case plat::kMsgImeNotify:
      // IME messages always return 0 without default processing, and they are handled only while
      // IME use is on.
      if (GetImeUse()) OnImeMessage(window, message, wParam, lParam);
      return 0;
    case plat::kMsgCommand:
      if (WinData.MenuInUse == 1 && WinData.MenuCallback) {
        WinData.MenuCallback(static_cast<unsigned int>(wParam));
      }
      break;
    case plat::kMsgSysCommand:
      // Returning 1 refuses the screen saver. The close command is swallowed while system keys are
      // disabled.
      if (wParam == plat::kCmdScreenSave) return 1;
      if (wParam == plat::kCmdClose && WinData.SystemKeysDisabled == 1) return 0;
      if (wParam == 1) {
        SetF10Flag();
      } else {
        ClearF10Flag();
      }
      break;
    case plat::kMsgMouseWheel:
      // The signed high word of wParam is the wheel delta. Each message counts one step whatever
      // its size, and a delta of zero counts downward.
      if (static_cast<int16_t>((wParam >> 16) & 0xFFFF) > 0) {
        ++WinData.WheelCount;
      } else {
        --WinData.WheelCount;
      }
      break;
    case plat::kMsgMoving:
      // In full-screen mode the rectangle the system proposes is replaced with the current one, so
      // the window cannot be dragged.
      if (WinData.WindowMode == 0 && lParam != 0) {
        plat::Rect current;
        if (plat::GetWindowRect(WinData.MainWindow, &current)) {
          *reinterpret_cast<RECT*>(lParam) = {current.left, current.top, current.right,
                                              current.bottom};
        }
      }
      break;
    case plat::kMsgMciNotify:
      OnMidiNotify();
      break;
    case kMsgPrivateF10:
      if (wParam == 1) {
        SetF10Flag();
      } else {
        ClearF10Flag();
      }
      break;
    case kMsgPrivateF12:
      if (wParam == 1) {
        SetF12Flag();
      } else {
        ClearF12Flag();
      }
      break;
    case kMsgSocketEvent:
      // The socket handler's result is returned directly, without default processing.
      return HandleSocketEvent(wParam, lParam);
    case kMsgMusicGraphEvent:
      HandleMusicFileEvent();
      break;
    default:
      break;
  }
  // Every case that breaks, and every unlisted message, reaches the default procedure.
  return plat::DefWindowProc(window, message, wParam, lParam);
}
