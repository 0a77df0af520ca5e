// Screen mode change: tears down everything that depends on the screen,
// sets the cooperative level and display mode with fall-backs, and builds
// the surfaces, the graphics manager and the palette again.
#include <cstring>

#include "graphics/graphics.h"
#include "platform/clock.h"
#include "platform/gdi.h"

ScreenSettingData ScreenSetting;
ColorInfo ScreenColorInfo;
// 0 selects BltFast and 1 selects BitBlt, as the log in ChooseSurfaceTransferMethod spells out;
// the value is set again after every rebuild.
int SurfaceTransferMethod;

namespace {

// The four values are compared as one, so a change in the refresh rate alone counts as a different
// mode.
struct Mode {
  int w, h, depth, rate;
  bool operator==(const Mode&) const = default;
};

Mode CurrentSettings() {
  return {ScreenSetting.Width, ScreenSetting.Height, ScreenSetting.ColorDepth, ScreenSetting.RefreshRate};
}

void StoreSettings(const Mode& m) {
  ScreenSetting.Width = m.w;
  ScreenSetting.Height = m.h;
  ScreenSetting.ColorDepth = m.depth;
  ScreenSetting.RefreshRate = m.rate;
}

// Zero width, height or depth is filled with 640, 480 or 16 first. The set-up is handed the
// addresses of ColorDepth, the cooperative flags and DisplayModeChanged, so it can write them.
// Callers treat -1 as failure.
int TryFirstSetUp() {
  int dw = 0, dh = 0;
  GetDesktopInfo(&dw, &dh, nullptr);
  if (ScreenSetting.Width == 0) ScreenSetting.Width = 640;
  if (ScreenSetting.Height == 0) ScreenSetting.Height = 480;
  if (ScreenSetting.ColorDepth == 0) ScreenSetting.ColorDepth = 16;
  return SetCooperativeLevelAndDisplayMode(DDrawData.Device, dw, dh, ScreenSetting.Width, ScreenSetting.Height,
                                           ScreenSetting.ColorDepth, &ScreenSetting.ColorDepth,
                                           &DDrawData.CooperativeFlags, IsWindowMode(),
                                           &DDrawData.DisplayModeChanged, QueryMainWindow());
}

// Returns true when the mode is set; the fall-back chain in ChangeScreenMode tests this result.
bool TrySetDisplayMode(int w, int h, int depth, int rate) {
  return plat::SetDdDisplayMode(DDrawData.Device, w, h, depth, rate);
}

// Times 8 whole-screen copies each way; a tie picks BitBlt.
void ChooseSurfaceTransferMethod() {
  // The rectangle covers the whole screen at the settings just stored.
  RECT r{0, 0, ScreenSetting.Width, ScreenSetting.Height};
  int64_t t0 = GetMicroCount(0);
  for (int i = 0; i < 8; ++i) plat::BltFastDd(DDrawData.Work1, 0, 0, DDrawData.Primary, &r, plat::kBltFastNoColorKey);
  int64_t bltFast = GetMicroCount(0) - t0;
  t0 = GetMicroCount(0);
  // Both DCs are taken once, outside the loop, and each is released only if it was obtained.
  plat::Dc* work = plat::GetSurfaceDc(DDrawData.Work1);
  plat::Dc* primary = plat::GetSurfaceDc(DDrawData.Primary);
  for (int i = 0; i < 8; ++i) plat::BitBltDc(work, 0, 0, r.right, r.bottom, primary, 0, 0);
  if (primary) plat::ReleaseSurfaceDc(DDrawData.Primary, primary);
  if (work) plat::ReleaseSurfaceDc(DDrawData.Work1, work);
  int64_t bitBlt = GetMicroCount(0) - t0;
  // Example: BitBlt 1200 µs against BltFast 800 µs gives 0, so BltFast is used; the two messages
  // log the choice and both timings.
  SurfaceTransferMethod = bitBlt > bltFast ? 0 : 1;
  WriteLogFmt("サーフェス間転送には %s を使用します", SurfaceTransferMethod == 0 ? "BltFast" : "BitBlt");
  WriteLogFmt("BitBlt:%.0lfμs   BltFast:%.0lfμs", static_cast<double>(bitBlt), static_cast<double>(bltFast));
}

}  // namespace

int PrepareDirectDrawInit() { return 0; }

// A pointer the program was handed by a lock stays good until its unlock,
// and the unlock of a screen puts what it shows on that screen: a rebuild
// in between would free the memory of a locked graphic, leave a locked
// piece's lock behind, or lay the old screen's pixels over the new one.
// Nothing is locked before the device's first set-up has ended.
bool IsScreenModeHeldByLock() {
  return DDrawData.Initialized && (ScreenLockCount > 0 || IsAnyGraphLocked());
}

int ChangeScreenMode(int width, int height, int depth, int force, int refreshRate) {
  const bool initialised = DDrawData.Initialized != 0;
  // The transparent colour is saved here because the rebuild below recreates the graphics manager;
  // it is put back at the end, and only when the device had already been set up once.
  uint32_t transColor = initialised ? GraphManage.DrawState.TransColor : 0;
  Mode cur = CurrentSettings();
  Mode req{width == -1 ? cur.w : width, height == -1 ? cur.h : height, depth == -1 ? cur.depth : depth,
           refreshRate == -1 ? cur.rate : refreshRate};
  // Example: with 800x600x32 at 60 Hz current, a call of (-1, -1, -1, 0, -1) builds a request
  // equal to the current mode and returns 0 without touching anything.
  if (req == cur && force == 0) return 0;
  if (IsScreenModeHeldByLock()) return -1;

  WriteLog("画面モード変更処理を開始します\n");
  LogIndentUp();
  // The default font's face, size and thickness are read before the teardown so that
  // ChangeDefaultFont can recreate the same font once InitGraphicsManager has run.
  char face[256] = {0};
  int fontSize = 0, fontThick = 0;
  bool haveFont = false;
  int fontHandle = GetDefaultFontHandle();
  if (CheckFontHandle(fontHandle)) {
    GetFontStateToHandle(face, &fontSize, &fontThick, fontHandle);
    haveFont = true;
  }
  const Mode prev = cur;
  // The request is stored before the device is checked, so with no device yet the new values stay
  // in ScreenSetting and the call returns 0.
  StoreSettings(req);
  if (!DDrawData.Device) {
    LogIndentDown();
    return 0;
  }

  // Everything built on the screen goes first, in this order: graphs, manager, Direct3D, palette,
  // then the main surfaces, all while the old device still exists.
  DeleteAllGraphs(0);
  TermGraphicsManager();
  TermDirect3D();
  if (DDrawData.Palette) plat::ReleaseDdPalette(DDrawData.Palette);
  DDrawData.Palette = nullptr;
  ReleaseMainSurfaces();

  int result = 0;
  // The multithreaded bit is ORed into both the window and the full-screen cooperative levels
  // below.
  const int mt = DDrawData.MultiThread ? static_cast<int>(plat::kCoopMultithreaded) : 0;
  if (initialised) {
    WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
    if (!GraphManage.DrawState.GraphicsDisabled) {
      // Bitmap data is freed while the old device is still alive, unless graphics are disabled.
      for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
        if (BmpDataTable.Data[i]) DeleteBmpData(i);
      }
    }
    DDrawData.CooperativeFlags = static_cast<int>(plat::kCoopNormal);
    plat::SetDdCooperativeLevel(DDrawData.Device, QueryMainWindow(), plat::kCoopNormal);
    // The clipper belongs to the old object: it goes with it and a new one
    // is bound to the window below.
    if (DDrawData.Clipper) plat::ReleaseDdClipper(DDrawData.Clipper);
    DDrawData.Clipper = nullptr;
    plat::ReleaseDdDevice(DDrawData.Device);
    DDrawData.Device = nullptr;
    WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
    if (CreateDirectDrawObject(&DDrawData.Device) != 0) {
      ExitWithError("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
    }
    if (CreateClipperForWindow(DDrawData.Device, &DDrawData.Clipper, QueryMainWindow()) != 0) {
      ExitWithError("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
    }
    if (IsWindowMode()) {
      DDrawData.CooperativeFlags = static_cast<int>(plat::kCoopNormal) | mt;
      if (plat::SetDdCooperativeLevel(DDrawData.Device, QueryMainWindow(),
                                      static_cast<uint32_t>(DDrawData.CooperativeFlags)) != plat::DdResult::Ok) {
        ExitWithError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
      }
    } else {
      DDrawData.CooperativeFlags = static_cast<int>(plat::kCoopExclusive | plat::kCoopFullscreen) | mt;
      // A window or mode already in place is as good as set.
      if (plat::SetDdCooperativeLevel(DDrawData.Device, QueryMainWindow(),
                                      static_cast<uint32_t>(DDrawData.CooperativeFlags)) == plat::DdResult::Failed) {
        ExitWithError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
      }
    }
    // DisplayModeChanged becomes 1 only once a full-screen mode has been set; in window mode it
    // stays 0.
    DDrawData.DisplayModeChanged = 0;
    if (!IsWindowMode()) {
      WriteLog("画面解像度を変更します... ");
      // Fall-back chain: the request at its rate, the request at rate 0, the previous mode at rate
      // 0 (result -1), then 640x480x16 (result -2), else exit. Example: 1024x768x32 at 75 Hz fails
      // but works at 0, so RefreshRate becomes 0 and the result stays 0.
      if (!TrySetDisplayMode(req.w, req.h, req.depth, req.rate)) {
        ScreenSetting.RefreshRate = 0;
        if (!TrySetDisplayMode(req.w, req.h, req.depth, 0)) {
          StoreSettings(prev);
          result = -1;
          if (!TrySetDisplayMode(prev.w, prev.h, prev.depth, 0)) {
            StoreSettings({640, 480, 16, 0});
            result = -2;
            if (!TrySetDisplayMode(640, 480, 16, 0)) {
              ExitWithError("予期せぬ画面モード変更不能現象が起きました2\n");
            }
          }
        }
      }
      DDrawData.DisplayModeChanged = 1;
      WriteLog("成功しました\n");
    }
  } else {
    // In full screen the window style is applied before every set-up attempt.
    if (!IsWindowMode()) ApplyWindowStyle();
    if (TryFirstSetUp() == -1) {
      result = -1;
      StoreSettings(prev);
      if (!IsWindowMode()) ApplyWindowStyle();
      // TryFirstSetUp does not pass the rate, so when the previous size and depth equal the
      // request's and the previous rate is 0, the retry would repeat the same call; the chain goes
      // straight to 640x480x16.
      bool sameAttempt = prev.w == req.w && prev.h == req.h && prev.depth == req.depth && prev.rate == 0;
      if (sameAttempt || TryFirstSetUp() == -1) {
        result = -2;
        StoreSettings({640, 480, 16, 0});
        if (!IsWindowMode()) ApplyWindowStyle();
        if (TryFirstSetUp() == -1) ExitWithError("予期せぬ画面モード変更不能現象が起きました\n");
      }
    }
  }

  // The real pixel format is read back and ColorDepth is overwritten with its bit count, so the
  // stored depth can differ from the request.
  plat::GetDdDisplayMode(DDrawData.Device, nullptr, nullptr, &ScreenSetting.PixelFormat);
  ColorInfoFromPixelFormat(&ScreenSetting.PixelFormat, &ScreenColorInfo);
  WriteLog("カラー情報\n");
  LogIndentUp();
  WriteLogFmt("A:%08x  B:%08x  G:%08x  B:%08x", ScreenColorInfo.AlphaMask, ScreenColorInfo.RedMask,
              ScreenColorInfo.GreenMask, ScreenColorInfo.BlueMask);
  LogIndentDown();
  ScreenSetting.ColorDepth = static_cast<int>(ScreenSetting.PixelFormat.BitCount);
  if (IsWindowMode()) ApplyWindowStyle();
  // The rebuild runs in this order: surfaces, Direct3D (unless switched off), manager, default
  // font, console, palette. The transfer timing comes last because it copies between Primary and
  // Work1.
  CreateMainSurfaces();
  if (!DeviceSwitch.No3D && !DeviceSwitch.No3DSurfaces) InitDirect3D();
  InitGraphicsManager();
  if (haveFont) ChangeDefaultFont(face, fontSize, fontThick);
  InitScreenConsole();
  CreateDefaultPalette();
  ChooseSurfaceTransferMethod();
  if (!IsWindowMode()) plat::SleepMs(100);
  if (initialised) GraphManage.DrawState.TransColor = transColor;
  LogIndentDown();
  WriteLog("画面モード変更処理は正常に終了しました\n");
  ServiceMessages();
  return result;
}

// Returns 0, -1 or -2 judged by the settings left after the call, not by ChangeScreenMode's own
// result. Example: a request of exactly 640x480x16 at 0 that succeeds returns 0 from the first
// test.
int SetScreenMode(int width, int height, int depth, int refreshRate) {
  Mode cur = CurrentSettings();
  Mode req{width == -1 ? cur.w : width, height == -1 ? cur.h : height, depth == -1 ? cur.depth : depth,
           refreshRate == -1 ? cur.rate : refreshRate};
  // Graphics go only when the mode is going to change, and never from under
  // a lock.
  if (!(req == cur)) {
    if (IsScreenModeHeldByLock()) return -1;
    DeleteAllGraphs(0);
  }
  const Mode prev = cur;
  ChangeScreenMode(req.w, req.h, req.depth, 0, req.rate);
  Mode now = CurrentSettings();
  if (now == req) return 0;
  // The tests run in order, so if the previous mode was itself 640x480x16 at 0, falling back to it
  // returns -1, not -2.
  if (now == prev) return -1;
  if (now == Mode{640, 480, 16, 0}) return -2;
  return -1;
}
