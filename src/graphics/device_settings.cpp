// Switches of the DirectDraw device and getters for its state.
#include <cstring>

#include "graphics/graphics.h"
#include "platform/gdi.h"

DeviceSwitchData DeviceSwitch;
int CoarseBlendFlag;

// Stored as true or false, whatever nonzero value is passed.
int SetVSyncWaitFlag(int flag) {
  DeviceSwitch.VSyncWait = flag != 0;
  return 0;
}

// Stored inverted: a flag of 0 keeps graphics in system memory.
int SetGraphVideoMemoryFlag(int flag) {
  DeviceSwitch.GraphSystemMemory = flag == 0;
  return 0;
}

int SetNo3DFlag(int flag) {
  DeviceSwitch.No3D = flag;
  return 0;
}

int SetCoarseBlendFlag(int flag) {
  CoarseBlendFlag = flag;
  return 0;
}

// Stored inverted; with a device, every graphic is deleted, the screen mode rebuilt and the
// primary or back draw screen selected again, while a graphic's handle is not reselected.
int SetUse3DSurfaces(int flag) {
  // The surfaces are made again at once: not from under a lock.
  if (IsScreenModeHeldByLock()) return -1;
  DeviceSwitch.No3DSurfaces = flag == 0;
  if (DDrawData.Device) {
    int screen = GraphManage.DrawState.DrawScreen;
    DeleteAllGraphs(0);
    ChangeScreenMode(-1, -1, -1, 1, -1);
    if (screen == -4 || screen == -2) SetDrawScreen(screen);
  }
  return 0;
}

int SetGdiPresentMode(int flag) {
  DeviceSwitch.GdiPresentMode = flag;
  // Setting 1 with a device flips to the GDI surface; the draw screen is selected again either
  // way, which sets or drops the primary's clipper for the new mode.
  if (flag == 1 && DDrawData.Device) plat::FlipDdToGdiSurface(DDrawData.Device);
  G_DDraw_SetDrawScreen(GraphManage.DrawState.DrawScreen);
  return 0;
}

int SetRefreshRate(int rate) {
  // Under a lock the mode cannot change, so success means the rate already matches; otherwise
  // success means the rebuilt mode took the rate.
  if (IsScreenModeHeldByLock()) return ScreenSetting.RefreshRate == rate ? 0 : -1;
  DeleteAllGraphs(0);
  ChangeScreenMode(-1, -1, -1, 0, rate);
  return ScreenSetting.RefreshRate == rate ? 0 : -1;
}

int SetEndD3DSceneFirstFlag(int flag) {
  EndD3DSceneFirstFlag = flag;
  return 0;
}

int SetMultiThreadFlag(int flag) {
  DDrawData.MultiThread = flag;
  return 0;
}

int SetDirectDrawDeviceGuid(const void* guid) {
  DDrawData.DeviceGuid = guid;
  return 0;
}

// Returns 1, unlike the other setters.
int SetDisplayModeChanged(int flag) {
  DDrawData.DisplayModeChanged = flag;
  return 1;
}

int GetScreenSize(int* width, int* height) {
  // A stored size of 0 reads as 640 by 480.
  if (width) *width = ScreenSetting.Width ? ScreenSetting.Width : 640;
  if (height) *height = ScreenSetting.Height ? ScreenSetting.Height : 480;
  return 0;
}

// A stored depth of 0 reads as 16.
int GetScreenBitDepth() { return ScreenSetting.ColorDepth ? ScreenSetting.ColorDepth : 16; }
int GetScreenColorDepth() { return GetScreenBitDepth(); }
plat::DdDevice* GetDirectDraw() { return DDrawData.Device; }
plat::DdSurface* GetPrimarySurface() { return DDrawData.Primary; }
plat::DdSurface* GetBackSurface() { return DDrawData.Back; }
plat::DdSurface* GetDrawTargetSurface() { return DDrawData.DrawTarget; }

// Returns 1 only in window mode while drawing goes to the primary surface.
int IsDrawTargetWindowPrimary() {
  return IsWindowMode() && DDrawData.DrawTarget && DDrawData.DrawTarget == DDrawData.Primary ? 1 : 0;
}

int GetDisplayModeChanged() { return DDrawData.DisplayModeChanged; }
const ColorInfo* GetScreenColorInfo() { return &ScreenColorInfo; }
const plat::DdPixelFormat* GetScreenPixelFormat() { return &ScreenSetting.PixelFormat; }
// Reports the inverse of the stored GraphSystemMemory flag.
int IsGraphVideoMemoryAllowed() { return DeviceSwitch.GraphSystemMemory ? 0 : 1; }
int GetNo3DSurfacesFlag() { return DeviceSwitch.No3DSurfaces; }
int GetNo3DFlag() { return DeviceSwitch.No3D; }
int GetGdiPresentMode() { return DeviceSwitch.GdiPresentMode; }

const plat::DdPixelFormat* GetOverlayPixelFormat() {
  int w, h;
  GetScreenSize(&w, &h);
  // Nothing was probed before the device first started.
  if (!DDrawData.Initialized || w < 640 || h < 400 || DDrawData.OverlayFormatIndex < 0) return nullptr;
  return &OverlayFormatTable[DDrawData.OverlayFormatIndex].Format;
}

void* GetDirectDrawCaps(void* out380) {
  // out380 must have room for the whole saved caps block.
  std::memcpy(out380, DDrawData.SavedCaps, sizeof(DDrawData.SavedCaps));
  return out380;
}

int GetVideoMemorySize(int* total, int* free) {
  if (!DDrawData.Device) return -1;
  uint32_t t = 0, f = 0;
  // Either pointer may be null; only the video-memory figures are asked for.
  plat::GetDdVideoMemory(DDrawData.Device, plat::kCapsVideoMemory, &t, &f);
  if (total) *total = static_cast<int>(t);
  if (free) *free = static_cast<int>(f);
  return 0;
}

namespace {

// The surface a draw-screen context stands on, or null when there is none.
plat::DdSurface* DrawScreenDcSurface() {
  // -4 and -2 name the primary and back surfaces; a row-1 graphic or a bad handle gives null, and
  // any other graphic gives the current draw target.
  int screen = GraphManage.DrawState.DrawScreen;
  if (screen == -4) return DDrawData.Primary;
  if (screen == -2) return DDrawData.Back;
  GraphData* g = GetGraphData(screen);
  if (!g || g->BackEnd == 1) return nullptr;
  return DDrawData.DrawTarget;
}

}  // namespace

void* GetDrawScreenDC() {
  // Null without a device or while graphics are disabled; the surface is looked up again on
  // release, so the draw screen must stay the same until the context goes back.
  if (!DDrawData.Device || GraphManage.DrawState.GraphicsDisabled) return nullptr;
  plat::DdSurface* s = DrawScreenDcSurface();
  return s ? plat::GetSurfaceDc(s) : nullptr;
}

int ReleaseDrawScreenDC(void* dc) {
  // Giving a context back touches no pixels: it is done while a surface is
  // locked too, or the context would stay out.
  if (!DDrawData.Device) return -1;
  plat::DdSurface* s = DrawScreenDcSurface();
  if (!s) return -1;
  // Returns 0 when the release succeeds and -1 when it fails.
  return plat::ReleaseSurfaceDc(s, static_cast<plat::Dc*>(dc)) ? 0 : -1;
}
