// The one Direct3D device: its start with a screen mode, its end, its
// release and rebuild around a lost display, the optional depth buffer and
// the start-up report.
#include <cstring>
#include <initializer_list>

#include "d3d/d3d_internal.h"

// Starts, ends, releases and rebuilds the single Direct3D object and the screen's device record,
// with an optional 16-bit depth buffer. InitDirect3D picks a HAL device for the screen depth and a
// depth format through the enumeration callbacks. It then fills the first free record and sets
// default stage states whose values the record caches. ReleaseDirect3D drops the screen device,
// depth surface and texture surfaces but keeps the record and its cached states. RestoreDirect3D
// makes the device again and replays those states with Force set. D3DStartedFlag gates both, so
// InitDirect3D must run first and TermDirect3D clears it.
D3DStateBlock D3D;
D3DDeviceRecord D3DDeviceTable[kMaxD3DDevices];

// Unlike a start, this zeroes the requests as well and empties every device record.
void D3DStateBlock::Reset() {
  std::memset(this, 0, sizeof *this);
  for (D3DDeviceRecord& r : D3DDeviceTable) std::memset(&r, 0, sizeof r);
}

void D3DStateBlock::ResetKeepingRequests() {
  // Saves the requests, value-initialises the whole block, then writes the requests back. A
  // ZBufferRequested set before start survives this.
  const D3DRequests kept = *this;
  *this = D3DStateBlock{};
  static_cast<D3DRequests&>(*this) = kept;
}

namespace {

void ReleaseObject() {
  plat::ReleaseD3d(D3D.Direct3D);
  // Direct3D being null is what marks the back end as not running for UsableRecord and the checks
  // below.
  D3D.Direct3D = nullptr;
}

// Releases every used record's device and zeroes the record.
void DeleteDeviceRecords() {
  for (D3DDeviceRecord& r : D3DDeviceTable) {
    if (!r.Used) continue;
    plat::ReleaseD3dDevice(r.Device);
    std::memset(&r, 0, sizeof r);
    WriteLog("３Ｄデバイスの削除は正常に終了しました\n");
  }
}

// The depth buffer of the screen size, attached to the back surface.
void CreateDepthSurface() {
  plat::DdSurfaceDesc desc{};
  desc.Caps = plat::kCapsZBuffer | plat::kCapsVideoMemory;
  GetScreenSize(&desc.Width, &desc.Height);
  desc.HasPixelFormat = true;
  desc.PixelFormat = D3D.ZBufferPixelFormat;
  D3D.ZBufferSurface = plat::CreateDdSurface(GetDirectDraw(), &desc);
  // Failing to create the buffer ends the program.
  if (!D3D.ZBufferSurface)
    ExitWithError("Ｚバッファの作成に失敗しました");
  plat::AttachDdSurface(GetBackSurface(), D3D.ZBufferSurface);
}

// Depth testing off on the current device before its buffer goes.
void SwitchDepthOff() {
  D3DDeviceRecord* r = DeviceRecord(CurrentDevice());
  if (r && r->Used && (r->ZEnable || r->Force)) {
    // Queued vertices are drawn before the state changes, so they still use depth testing. Force
    // sends the state even when the cache already shows it off.
    FlushVertexBatch(CurrentDevice());
    plat::SetD3dRenderState(r->Device, plat::kRsZEnable, 0);
    r->ZEnable = 0;
  }
}

void LogFormats() {
  const TextureFormatEntry* t = D3D.TextureFormatTable;
  LogIndentUp();
  WriteLogFmt("テクスチャ最大幅:%u 最小幅:%u ", D3D.TextureSizeMax, D3D.TextureSizeMin);
  WriteLogFmt("描画制限: D3DPTEXTURECAPS_POW2 = %d  D3DPTEXTURECAPS_SQUAREONLY = %d ",
              (D3D.D3DDeviceDesc.TriTextureCaps & plat::kTexCapsPow2) ? 1 : 0,
              (D3D.D3DDeviceDesc.TriTextureCaps & plat::kTexCapsSquareOnly) ? 1 : 0);
  WriteLog("テクスチャピクセルフォーマット\n");
  WriteLog("\t通常グラフィック用\n");
  // Logs the plain and alpha 16- and 32-bit formats; the key-alpha entry is not logged.
  for (int i : {kPlain16, kPlain32}) {
    const ColorInfo& c = t[i].Info;
    WriteLogFmt("\t\t BIT:%u  RED:%u  GREEN:%u  BLUE:%u ", c.BitsPerPixel, c.RedWidth, c.GreenWidth, c.BlueWidth);
    WriteLogFmt("\t\t RED:%06x GREEN:%06x BLUE:%06x \n", c.RedMask, c.GreenMask, c.BlueMask);
  }
  WriteLog("\tアルファチャンネル付きグラフィック用\n");
  for (int i : {kAlpha16, kAlpha32}) {
    const ColorInfo& c = t[i].Info;
    WriteLogFmt("\t\t BIT:%u  ALPHA:%u  RED:%u  GREEN:%u  BLUE:%u ", c.BitsPerPixel, c.AlphaWidth, c.RedWidth,
                c.GreenWidth, c.BlueWidth);
    WriteLogFmt("\t\t ALPHA:%08x RED:%08x GREEN:%08x BLUE:%08x \n", c.AlphaMask, c.RedMask, c.GreenMask,
                c.BlueMask);
  }
  LogIndentDown();
}

}  // namespace

int EnumD3DDeviceCallback(const char*, const char*, const plat::D3dDeviceDesc* desc, void* found) {
  const bool tnl = plat::SameGuid(desc->DeviceGuid, &plat::kD3dTnLHalDevice);
  const bool hal = plat::SameGuid(desc->DeviceGuid, &plat::kD3dHalDevice);
  uint32_t depth = 0;
  // Screen depths other than 16 or 32 leave depth at 0, so no device matches.
  if (GetScreenBitDepth() == 16) depth = plat::kBitDepth16;
  if (GetScreenBitDepth() == 32) depth = plat::kBitDepth32;
  if (!(tnl || hal) || !(desc->RenderBitDepths & depth)) return 1;
  *static_cast<int*>(found) = 1;
  D3D.D3DDeviceDesc = *desc;
  // A HAL device is stored but returns 1, so enumeration goes on. A later transform-and-lighting
  // HAL device overwrites it and returns 0.
  return tnl ? 0 : 1;
}

int EnumZBufferFormatCallback(const plat::DdPixelFormat* format, void* found) {
  if (!format) return 0;
  // Only a plain 16-bit depth format with no FourCC is taken. The first match ends the
  // enumeration.
  if (format->Flags != plat::kPfZBuffer || format->FourCC != 0 || format->BitCount != 16) return 1;
  D3D.ZBufferPixelFormat = *format;
  *static_cast<int*>(found) = 1;
  return 0;
}

int InitDirect3D() {
  // A second start while the object exists fails with -1.
  if (D3D.Direct3D) return -1;
  WriteLog("Direct3D 関連の初期化を行います\n");
  D3D.ResetKeepingRequests();

  WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
  if (!plat::QueryD3d(GetDirectDraw(), &D3D.Direct3D)) {
    D3D.Direct3D = nullptr;
    return WriteLog("Direct3Dオブジェクトの作成に失敗しました\n");
  }
  WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\n");

  int found = 0;
  if (!plat::EnumD3dDevices(D3D.Direct3D, EnumD3DDeviceCallback, &found) || !found) {
    WriteLog("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
    ReleaseObject();
    return -1;
  }
  found = 0;
  if (!plat::EnumD3dZBufferFormats(D3D.Direct3D, &plat::kD3dHalDevice, EnumZBufferFormatCallback, &found) ||
      !found) {
    WriteLog("使用可能なＺバッファが見つかりませんでした\n");
    ReleaseObject();
    return -1;
  }
  // A depth buffer requested before start is made here, before the device is created.
  if (D3D.ZBufferRequested) CreateZBuffer();

  int index = 0;
  while (index < kMaxD3DDevices && D3DDeviceTable[index].Used) ++index;
  if (index == kMaxD3DDevices) {
    D3D.ScreenD3DDevice = -1;
    ReleaseObject();
    return -1;
  }
  D3DDeviceRecord& r = D3DDeviceTable[index];
  WriteLog("３Ｄデバイスを作成します... ");
  if (!plat::CreateD3dDevice(D3D.Direct3D, D3D.D3DDeviceDesc.DeviceGuid, GetPrimarySurface(), &r.Device)) {
    r.Device = nullptr;
    WriteLog("３Ｄデバイスの作成に失敗しました\n");
    D3D.ScreenD3DDevice = -1;
    ReleaseObject();
    return -1;
  }
  plat::D3dDevice* dev = r.Device;
  // Defaults are clamped addressing, point filtering, lighting on, flat shading and blending off.
  // Colour is texture times diffuse and alpha is diffuse only.
  plat::SetD3dTextureStageState(dev, 0, plat::kTssAddress, plat::kAddressClamp);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssMagFilter, plat::kFilterPoint);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssMinFilter, plat::kFilterPoint);
  plat::SetD3dRenderState(dev, plat::kRsLighting, 1);
  plat::SetD3dRenderState(dev, plat::kRsShadeMode, plat::kShadeFlat);
  plat::SetD3dRenderState(dev, plat::kRsAlphaBlendEnable, 0);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssColorOp, plat::kTopModulate);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssColorArg1, plat::kTaTexture);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssColorArg2, plat::kTaDiffuse);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssAlphaOp, plat::kTopSelectArg2);
  plat::SetD3dTextureStageState(dev, 0, plat::kTssAlphaArg2, plat::kTaDiffuse);
  // The record's cache starts from the values just set, so the setters can skip calls that would
  // change nothing.
  r.Used = 1;
  r.DefaultTarget = GetPrimarySurface();
  r.CurrentTarget = nullptr;
  r.InScene = 0;
  r.BlendMode = 0;
  r.BlendParam = 0;
  r.FilterMode = 0;
  r.Texture = nullptr;
  r.AlphaTextureMode = 0;
  r.ShadeMode = plat::kShadeFlat;
  r.AddressMode = plat::kAddressClamp;
  r.BatchCount = 0;
  r.Batching = 0;
  r.ColorKey = 0;
  WriteLog("３Ｄデバイスの作成に成功しました\n");
  D3D.ScreenD3DDevice = index;

  r.Batching = 1;
  D3D.CurrentD3DDevice = D3D.ScreenD3DDevice;

  // This is the one state call whose result is checked. Its failure tears down every record and
  // the object.
  if (!plat::SetD3dTextureStageState(dev, 0, plat::kTssAddress, plat::kAddressClamp)) {
    DeleteDeviceRecords();
    ReleaseObject();
    return -1;
  }

  found = 0;
  if (!plat::EnumD3dTextureFormats(dev, EnumTextureFormatCallback, &found) || !found) {
    WriteLog("使用可能なテクスチャフォーマットが見つかりませんでした\n");
    DeleteDeviceRecords();
    ReleaseObject();
    return -1;
  }
  CompleteTextureFormatTable();

  D3D.EndSceneAfterDrawFlag = 1;
  const plat::D3dDeviceDesc& desc = D3D.D3DDeviceDesc;
  // Each limit is the smaller side. For example, a minimum of 1x1 becomes 32 and a maximum of
  // 2048x1024 becomes 1024. A maximum of 0 is treated as 256.
  int minSide = int(desc.MinTextureWidth < desc.MinTextureHeight ? desc.MinTextureWidth : desc.MinTextureHeight);
  int maxSide = int(desc.MaxTextureWidth < desc.MaxTextureHeight ? desc.MaxTextureWidth : desc.MaxTextureHeight);
  D3D.TextureSizeMin = minSide < 32 ? 32 : minSide;
  D3D.TextureSizeMax = maxSide == 0 ? 256 : maxSide;
  D3D.DDrawOnlyTargetFlag = 0;

  LogFormats();
  WriteLog("Direct3D 関連の初期化は正常に終了しました\n");
  D3D.D3DStartedFlag = 1;
  return 0;
}

int TermDirect3D() {
  // Ending while not started returns -1.
  if (!D3D.Direct3D) return -1;
  WriteLog("Direct3D 関連の終了処理を行います\n");
  D3DDeviceRecord* r = DeviceRecord(CurrentDevice());
  // The scene is ended and the texture unbound before the tiles go, and depth is turned off before
  // its surface is detached.
  if (r && r->Used && r->InScene) {
    FlushVertexBatch(CurrentDevice());
    plat::EndD3dScene(r->Device);
    r->InScene = 0;
  }
  D3D.EndSceneAfterDrawFlag = 0;
  if (r && r->Used && (r->Texture || r->Force)) {
    FlushVertexBatch(CurrentDevice());
    plat::SetD3dTexture(r->Device, 0, nullptr);
    r->Texture = nullptr;
  }
  DeleteAllTexData();
  if (D3D.ZBufferSurface) {
    SwitchDepthOff();
    plat::DetachDdSurface(GetBackSurface(), D3D.ZBufferSurface);
    plat::ReleaseDdSurface(D3D.ZBufferSurface);
    D3D.ZBufferSurface = nullptr;
  }
  DeleteDeviceRecords();
  ReleaseObject();
  WriteLog("Direct3D 関連の終了処理は正常に終了しました\n");
  D3D.D3DStartedFlag = 0;
  return 0;
}

// Only the device pointer is cleared; Used and the cached states stay, so RestoreDirect3D can
// rebuild the same record.
int ReleaseDirect3D() {
  if (!D3D.D3DStartedFlag) return -1;
  D3DDeviceRecord* r = DeviceRecord(D3D.ScreenD3DDevice);
  if (D3D.Direct3D && r && r->Used && r->Device) {
    if (r->InScene) {
      FlushVertexBatch(D3D.ScreenD3DDevice);
      plat::EndD3dScene(r->Device);
      r->InScene = 0;
    }
    // Texture surfaces are released before the device they were used with.
    ReleaseTextureSurfaces();
    plat::ReleaseD3dDevice(r->Device);
    r->Device = nullptr;
    if (D3D.ZBufferSurface) plat::ReleaseDdSurface(D3D.ZBufferSurface);
    D3D.ZBufferSurface = nullptr;
    WriteLog("Ｄｉｒｅｃｔ３Ｄデバイスを削除しました\n");
  }
  WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放します\n");
  if (!D3D.Direct3D) {
    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\n");
    return 0;
  }
  ReleaseObject();
  WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\n");
  return 0;
}

int RestoreDirect3D() {
  // Without a start there is nothing to rebuild, and this is not an error.
  if (!D3D.D3DStartedFlag) return 0;
  WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
  if (D3D.Direct3D) {
    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されています\n");
    return 0;
  }
  if (!plat::QueryD3d(GetDirectDraw(), &D3D.Direct3D)) {
    D3D.Direct3D = nullptr;
    return WriteLog("Direct3Dオブジェクトの作成に失敗しました\n");
  }
  WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトは正常に取得されました\n");
  // The draw state is taken again, and the record's targets are refreshed from the surfaces as
  // they are now.
  D3D.DrawState = GetDrawStateData();
  D3DDeviceRecord* r = DeviceRecord(D3D.ScreenD3DDevice);
  if (!r) return 0;
  r->DefaultTarget = GetPrimarySurface();
  r->CurrentTarget = GetDrawTargetSurface();
  // A record that is unused or still holds a device needs no rebuild.
  if (!r->Used || r->Device) return 0;

  WriteLog("３Ｄデバイスを作成します... ");
  if (!plat::CreateD3dDevice(D3D.Direct3D, D3D.D3DDeviceDesc.DeviceGuid, r->DefaultTarget, &r->Device)) {
    r->Device = nullptr;
    // Nothing may reach a record without a device: it is out of use until
    // the next screen mode starts Direct3D afresh.
    r->Used = 0;
    WriteLog("３Ｄデバイスの作成に失敗しました\n");
    return 0;
  }
  WriteLog("３Ｄデバイスの作成に成功しました\n");
  const int device = D3D.ScreenD3DDevice;
  // With Force on, the setters below send every cached state to the new device even where the
  // cache already matches.
  r->Force = 1;
  if (r->CurrentTarget && r->CurrentTarget != r->DefaultTarget) {
    FlushVertexBatch(device);
    plat::SetD3dRenderTarget(r->Device, r->CurrentTarget);
  }
  SetDeviceBlendMode(r->BlendMode, r->BlendParam, device);
  SetDeviceFilterMode(r->FilterMode, device);
  // Clearing the cached texture makes the next draw bind its texture again.
  r->Texture = nullptr;
  plat::SetD3dRenderState(r->Device, plat::kRsColorKeyEnable, uint32_t(D3D.ColorKeyInUse));
  G_D3D_SetDrawArea(&D3D.DrawState->DrawArea);
  RecreateTextureSurfaces();
  if (D3D.ZBufferRequested) {
    CreateDepthSurface();
    // The screens keep their pictures through the rebuild and are not
    // cleared after it: the new depth buffer starts as a clear leaves it.
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    const RECT all{0, 0, w, h};
    // The fill uses 0xFFFF, the largest value of the 16-bit depth format chosen at start.
    plat::BltDdDepthFill(D3D.ZBufferSurface, &all, 0xFFFF);
    if (r->ZEnable == 1) plat::SetD3dRenderState(r->Device, plat::kRsZEnable, 1);
  }
  // Force is cleared so that later setters go back to skipping unchanged states.
  r->Force = 0;
  return 0;
}

int CreateZBuffer() {
  // Before Direct3D runs, the buffer is only requested; InitDirect3D makes it at the next start.
  if (!D3D.Direct3D) {
    D3D.ZBufferRequested = 1;
    return 0;
  }
  D3DDeviceRecord* r = DeviceRecord(CurrentDevice());
  // Nothing is made once a depth surface exists or the current record already holds a device.
  if (D3D.ZBufferSurface || (r && r->Device)) return 0;
  CreateDepthSurface();
  if (r && r->Used) SetDeviceZEnable(1, CurrentDevice());
  return 0;
}

int DeleteZBuffer() {
  if (!D3D.Direct3D || !D3D.ZBufferSurface) return 0;
  // Depth testing is switched off before the surface is detached and released.
  SwitchDepthOff();
  plat::DetachDdSurface(GetBackSurface(), D3D.ZBufferSurface);
  plat::ReleaseDdSurface(D3D.ZBufferSurface);
  D3D.ZBufferSurface = nullptr;
  return 0;
}

int SetZBufferEnable(int flag) {
  if (!D3D.Direct3D) return 0;
  D3DDeviceRecord* r = DeviceRecord(CurrentDevice());
  // The call is skipped when the cached flag already matches, unless Force is set.
  if (r && r->Used && (r->ZEnable != flag || r->Force)) {
    FlushVertexBatch(CurrentDevice());
    plat::SetD3dRenderState(r->Device, plat::kRsZEnable, flag ? 1 : 0);
    r->ZEnable = flag;
  }
  return 0;
}

int IsD3DDrawingActive() {
  // Returns 1 only while row 1 takes new drawing and the current record is in use.
  return Row1TakesNewDrawing() && GetD3DDevice() != nullptr ? 1 : 0;
}

plat::D3dDevice* GetD3DDevice() {
  D3DDeviceRecord* r = DeviceRecord(CurrentDevice());
  // Returns null for a record that is not in use, even if its Device field is set.
  return r && r->Used ? r->Device : nullptr;
}
