// The DirectDraw device: the device object, its cooperative level and
// display mode, the clipper, the four main surfaces, their release and
// rebuild around a device loss, and the blend multiplication table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/graphics.h"
#include "platform/dinput.h"
#include "raster/raster_api.h"

// The one device record shared by every function here. InitDirectDraw and RecreateDirectDraw fill
// Device; CreateMainSurfaces fills Primary, Back, Work1 and Work2; the release and term functions
// null them again. A null Device is what most entries test before doing anything.
DDrawDeviceData DDrawData;
int UseFontCacheFlag;
// InitDirectDraw sets this to 1. While it is set, the drawing entries call EndD3DScene before they
// lock a surface.
int EndD3DSceneFirstFlag;
// Set from IsMmxUsable during InitDirectDraw.
int MmxFlag;
int ScreenLockCount;
// Entry [a][b] holds (a*b)>>8, filled once at the end of InitDirectDraw. For example, [128][255]
// is 32640>>8 = 127, and [255][255] is 65025>>8 = 254.
int32_t BlendMultiplyTable[256][256];


namespace {

// The pictures of the front and back surfaces while a rebuild of the device
// has no surfaces: nothing is really lost on this platform, so the surfaces
// made again take them back instead of being cleared, and the player sees
// the last picture again on return, not a black screen. Kept by
// KeepScreenPictures, put back by CreateMainSurfaces, and dropped once
// ShowScreenAfterRebuild has shown them (or by the device's end).
struct KeptScreenPictures {
  // Row copies made by CopySurfaceRows from the primary and back surfaces; null when nothing is
  // kept.
  KeptSurfacePixels* Front = nullptr;
  KeptSurfacePixels* Back = nullptr;
  // Whether the surface made again really took its kept picture back. ShowScreenAfterRebuild reads
  // these to choose between showing, clearing and flipping.
  bool FrontPutBack = false;
  bool BackPutBack = false;

  // Frees both copies and returns every field to null or false. It runs before each keep, after
  // each show and at TermDirectDraw, so a copy never outlives the rebuild it belongs to.
  void Reset() {
    FreeSurfaceRows(Front);
    FreeSurfaceRows(Back);
    *this = KeptScreenPictures{};
  }
};

KeptScreenPictures KeptScreens;

// Key number of the non-convert key.
constexpr int kKeyNonConvert = 0x7B;

// Packs the four characters with code[0] in bits 0-7 up to code[3] in bits 24-31, giving the form
// the overlay table's first two entries use.
plat::DdPixelFormat FourCCFormat(const char code[4]) {
  plat::DdPixelFormat f{};
  f.Size = sizeof(f);
  f.Flags = plat::kPfFourCC;
  f.FourCC = static_cast<uint32_t>(code[0]) | (static_cast<uint32_t>(code[1]) << 8) |
             (static_cast<uint32_t>(code[2]) << 16) | (static_cast<uint32_t>(code[3]) << 24);
  return f;
}

// A 16-bit RGB format from three channel masks. It is used for the 5:5:5 and 5:6:5 overlay
// entries.
plat::DdPixelFormat Rgb16Format(uint32_t r, uint32_t g, uint32_t b) {
  plat::DdPixelFormat f{};
  f.Size = sizeof(f);
  f.Flags = plat::kPfRgb;
  f.BitCount = 16;
  f.RedMask = r, f.GreenMask = g, f.BlueMask = b;
  return f;
}

// Fills only caps, size and back-buffer count. It writes the result to *out even when creation
// fails (null there), and returns whether a surface was made. backBuffers is nonzero only for the
// fullscreen flip chain.
bool CreateSurface(plat::DdSurface** out, uint32_t caps, int width, int height, int backBuffers = 0) {
  plat::DdSurfaceDesc desc{};
  desc.Caps = caps;
  desc.Width = width;
  desc.Height = height;
  desc.BackBufferCount = backBuffers;
  *out = plat::CreateDdSurface(DDrawData.Device, &desc);
  return *out != nullptr;
}

// A zero width or height counts as unset and falls back to 640 or 480. Unlike InitDirectDraw, it
// does not write the default back into ScreenSetting.
void ScreenSizeOrDefault(int* w, int* h) {
  *w = ScreenSetting.Width ? ScreenSetting.Width : 640;
  *h = ScreenSetting.Height ? ScreenSetting.Height : 480;
}

// A main surface takes its kept picture back, or is cleared as a new one.
void PutBackOrClear(plat::DdSurface* surface, const KeptSurfacePixels* kept, bool* putBack) {
  *putBack = WriteSurfaceRows(kept, surface);
  // When WriteSurfaceRows writes nothing, the whole surface (null rectangle) is filled with colour
  // 0.
  if (!*putBack) plat::BltDdColorFill(surface, nullptr, 0);
}

// A new flip chain takes the kept pictures back: every buffer the front's
// (the flips that reach them show that picture), then the back buffer its
// own. False, with nothing written, when they do not fit the new chain.
bool PutBackFlipChain() {
  void* pixels = nullptr;
  int w = 0, h = 0, bits = 0;
  int backW = 0, backH = 0, backBits = 0;
  const KeptSurfacePixels* front = KeptScreens.Front;
  const KeptSurfacePixels* back = KeptScreens.Back;
  // The surface memory is queried only for size and depth; the pixels pointer is overwritten and
  // never used. Any mismatch returns before anything is written, so the caller's clear loop sees
  // untouched buffers.
  if (!front || !back || !plat::GetDdSurfaceMemory(DDrawData.Primary, &pixels, nullptr, &w, &h, &bits) ||
      !plat::GetDdSurfaceMemory(DDrawData.Back, &pixels, nullptr, &backW, &backH, &backBits) ||
      backW != w || backH != h || backBits != bits) {
    return false;
  }
  // Three write-and-flip rounds cover a chain of the primary plus up to two back buffers, which is
  // the most CreateMainSurfaces asks for. kFlipNoVSync keeps the rounds from waiting on the
  // display.
  for (int i = 0; i < 3; ++i) {
    // A write that fails part-way returns false, and the caller then clears and flips the whole
    // chain, overwriting what was written.
    if (!WriteSurfaceRows(front, DDrawData.Back)) return false;
    plat::FlipDd(DDrawData.Primary, plat::kFlipNoVSync);
  }
  KeptScreens.FrontPutBack = true;
  // The back picture is written last, after the flips, so it stays in the buffer that drawing uses
  // next. This write alone decides BackPutBack.
  KeptScreens.BackPutBack = WriteSurfaceRows(back, DDrawData.Back);
  return true;
}

// Releases and then nulls the pointer, so a second call finds null and does nothing.
void ReleaseIf(plat::DdSurface*& s) {
  if (s) plat::ReleaseDdSurface(s);
  s = nullptr;
}

// The fullscreen path accepts any result but Failed, whereas the windowed path demands exactly Ok.
bool IsCooperativeSuccess(plat::DdResult r) { return r != plat::DdResult::Failed; }

void FillBlendMultiplyTable() {
  for (int a = 0; a < 256; ++a) {
    // p runs through a*0, a*1, a*2 and so on by adding a each step, avoiding a multiply per entry.
    // Its largest value is 255*255 = 65025.
    int p = 0;
    for (int b = 0; b < 256; ++b) {
      BlendMultiplyTable[a][b] = p >> 8;
      p += a;
    }
  }
}

// The outcome lands in DDrawData.OverlayFormatIndex, where -1 means no overlay. SavedCaps is
// filled only when the stretch limits let overlays be considered.
void ProbeOverlay() {
  uint32_t minStretch = 0, maxStretch = 0;
  uint8_t caps[380];
  if (!plat::GetDdOverlayCaps(DDrawData.Device, &minStretch, &maxStretch, caps)) {
    DDrawData.OverlayFormatIndex = -1;
    return;
  }
  if (minStretch >= 1000 && maxStretch >= 2000) {
    DDrawData.OverlayFormatIndex = -1;
    WriteLog("オーバーレイサーフェスは使用しません\n");
    return;
  }
  std::memcpy(DDrawData.SavedCaps, caps, sizeof(caps));
  DDrawData.OverlayFormatIndex = -1;
  // Walks OverlayFormatTable up to the entry with an empty name. Each format is probed with a
  // 16x16 video-memory overlay, and the first one whose surface is not reported as system memory
  // wins. Table order is therefore preference order: UYVY, YUY2, 5:5:5, 5:6:5.
  for (int i = 0; OverlayFormatTable[i].Name[0] != '\0'; ++i) {
    plat::DdSurfaceDesc desc{};
    desc.Caps = plat::kCapsOverlay | plat::kCapsVideoMemory;
    desc.Width = 16;
    desc.Height = 16;
    desc.HasPixelFormat = true;
    desc.PixelFormat = OverlayFormatTable[i].Format;
    if (plat::DdSurface* s = plat::CreateDdSurface(DDrawData.Device, &desc)) {
      bool inSystem = (plat::GetDdSurfaceCaps(s) & plat::kCapsSystemMemory) != 0;
      // The probe surface is released at once; only the table index is kept.
      plat::ReleaseDdSurface(s);
      if (!inSystem) {
        DDrawData.OverlayFormatIndex = i;
        break;
      }
    }
  }
  if (DDrawData.OverlayFormatIndex >= 0) {
    WriteLogFmt("オーバーレイサーフェスを使用します　　　%s", OverlayFormatTable[DDrawData.OverlayFormatIndex].Name);
  } else {
    WriteLog("オーバーレイサーフェスは使用しません\n");
  }
}

// Releases (or takes back) the surfaces of every piece, once per shared surface.
void ReleasePieceSurfaces() {
  // Clears every record's Visited flag so that the loop below can mark each shared record on its
  // first piece.
  ResetSurfaceManageVisitFlags();
  for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
    BmpData* b = BmpDataTable.Data[i];
    if (!b) continue;
    // Every shared surface goes once, whether a rebuild made it or not.
    SurfaceManageData* m = GetSurfaceManageData(b->SurfaceRecord);
    if (m && !m->Visited) {
      plat::DdSurface* s = m->Surface ? m->Surface : b->Surface;
      // The pixels are kept before the release so that RecreatePieceSurfaces can write them into
      // the new surface.
      KeepSurfacePixels(b->SurfaceRecord, s);
      if (s) plat::ReleaseDdSurface(s);
      m->Surface = nullptr;
      m->Visited = 1;
    }
    // Every piece loses its pointer, including those whose record was already visited. A piece
    // with no manage record only has its pointer cleared here.
    b->Surface = nullptr;
  }
}

void RecreatePieceSurfaces() {
  // The same visit flags as the release: the first piece of a shared record makes the surface, and
  // later pieces of that record take it at the next test.
  ResetSurfaceManageVisitFlags();
  for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
    BmpData* b = BmpDataTable.Data[i];
    // Pieces that already hold a surface are left alone.
    if (!b || b->Surface) continue;
    SurfaceManageData* m = GetSurfaceManageData(b->SurfaceRecord);
    if (m && m->Visited) {
      b->Surface = m->Surface;
      continue;
    }
    // A fresh own surface, made as for a new piece, keeping the placement.
    BmpData fresh{};
    // InitBmpData writes into a scratch BmpData so that the piece's own placement fields stay as
    // they were. Only the surface, its memory placement and, in one branch, the alpha buffer are
    // copied over.
    InitBmpData(b->SurfaceWidth, b->SurfaceHeight, b->XInGraph, b->YInGraph, b->Owner, b->TransColor, 0,
                b->HasAlpha, &fresh, DDrawData.Device, 0, nullptr, b->SrcX, b->SrcY);
    b->Surface = fresh.Surface;
    b->InVideoMemory = fresh.InVideoMemory;
    // Kept pixels come back with the alpha plane they were drawn with.
    if (PutBackSurfacePixels(b->SurfaceRecord, fresh.Surface)) {
      std::free(fresh.AlphaBuffer);
    } else if (b->HasAlpha && fresh.AlphaBuffer) {
      // The old buffer may still be held by other pieces of the same surface:
      // hand the new one to all of them and free the old one once.
      uint8_t* old = b->AlphaBuffer;
      for (int j = 0; j < BmpDataTable.UsedLength; ++j) {
        BmpData* o = BmpDataTable.Data[j];
        if (o && o != b && o->SurfaceRecord == b->SurfaceRecord && o->AlphaBuffer == old) {
          o->AlphaBuffer = fresh.AlphaBuffer;
        }
      }
      std::free(old);
      b->AlphaBuffer = fresh.AlphaBuffer;
      b->AlphaPitch = fresh.AlphaPitch;
    }
    // Marking the record lets later pieces sharing it pick up this surface instead of making their
    // own.
    if (m) {
      m->Surface = b->Surface;
      m->Visited = 1;
    }
  }
}

}  // namespace

// The final entry with an empty name ends the table for ProbeOverlay's loop. Each name starts with
// a space because it is printed straight after log text.
const OverlayFormatEntry OverlayFormatTable[5] = {
    {FourCCFormat("UYVY"), " UYVY"},
    {FourCCFormat("YUY2"), " YUY2"},
    {Rgb16Format(0x7C00, 0x03E0, 0x001F), " 16-bit RGB 5:5:5 "},
    {Rgb16Format(0xF800, 0x07E0, 0x001F), " 16-bit RGB 5:6:5 "},
    {plat::DdPixelFormat{}, ""},
};

// Creation and initialisation are two steps. A failed initialise releases the device before
// returning -1, and *out is written only on success.
int CreateDirectDrawObject(plat::DdDevice** out) {
  WriteLog("DirectDraw オブジェクトの取得を行います....  ");
  plat::DdDevice* device = plat::CreateDdDevice(DDrawData.DeviceGuid);
  if (!device) {
    WriteLog("オブジェクトの取得に失敗しました\n");
    return -1;
  }
  WriteLog("成功\n");
  WriteLog("引き続き初期化処理... ");
  if (!plat::InitializeDdDevice(device, DDrawData.DeviceGuid)) {
    WriteLog("DirectDrawオブジェクトの初期化に失敗しました\n");
    plat::ReleaseDdDevice(device);
    return -1;
  }
  WriteLog("初期化に成功しました\n");
  WriteLog("ビデオカードの情報\n");
  LogIndentUp();
  // Holding the non-convert key at start-up skips the driver query.
  plat::DdDeviceIdentifier id;
  if (!plat::IsKeyHeldNow(kKeyNonConvert) && plat::GetDdDeviceIdentifier(device, &id)) {
    // The 64-bit driver version is split into four 16-bit parts, high part first. Parts 4, 13, 1,
    // 0 print as 4.13.1.0.
    WriteLogFmt("ビデオカードドライバ:%s バージョン:%u.%u.%u.%u ", id.Driver,
                static_cast<unsigned>((id.DriverVersion >> 48) & 0xFFFF),
                static_cast<unsigned>((id.DriverVersion >> 32) & 0xFFFF),
                static_cast<unsigned>((id.DriverVersion >> 16) & 0xFFFF),
                static_cast<unsigned>(id.DriverVersion & 0xFFFF));
    WriteLogFmt("ドライバ記述:%s \n", id.Description);
  }
  uint32_t total = 0, free = 0;
  plat::GetDdVideoMemory(device, plat::kCapsVideoMemory, &total, &free);
  // Sizes are in bytes; dividing by 1048576 gives MB, so 268435456 prints as 256.00.
  WriteLogFmt("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB", total / 1048576.0, free / 1048576.0);
  LogIndentDown();
  *out = device;
  return 0;
}

// Returns 1 on every path, failures included. At most 10 records are filled, into the first slot
// whose Used is not 1. When all ten are used, the device is opened and released without a record.
int EnumDirectDrawDeviceCallback(const void* guid, const char* description, const char* driverName,
                                 DirectDrawDeviceInfo* records, void* monitor) {
  (void)monitor;
  plat::DdDevice* device = plat::CreateDdDevice(guid);
  if (!device) return 1;
  if (!plat::InitializeDdDevice(device, guid)) {
    plat::ReleaseDdDevice(device);
    return 1;
  }
  DirectDrawDeviceInfo* r = nullptr;
  for (int i = 0; i < 10; ++i) {
    if (records[i].Used != 1) {
      r = &records[i];
      break;
    }
  }
  if (r) {
    uint32_t total = 0, free = 0;
    plat::GetDdVideoMemory(device, plat::kCapsVideoMemory, &total, &free);
    // The record keeps the guid pointer as given. The names are copied with snprintf, which cuts
    // them to the field size and turns null into an empty string.
    r->Guid = guid;
    std::snprintf(r->DriverName, sizeof(r->DriverName), "%s", driverName ? driverName : "");
    std::snprintf(r->Description, sizeof(r->Description), "%s", description ? description : "");
    r->TotalVideoMemory = total;
    r->Has3D = 1;  // the memory device takes textures
    r->Used = 1;
    WriteLogFmt("ドライバドライバ:%s ", r->DriverName);
    WriteLogFmt("ドライバ記述:%s ", r->Description);
    WriteLogFmt("３Ｄ機能の有無:%s ", r->Has3D ? "あり" : "なし");
    WriteLogFmt("ビデオメモリ総量:%.2fMB ビデオメモリ空き容量:%.2fMB ", total / 1048576.0, free / 1048576.0);
    WriteLog("\n");
  }
  plat::ReleaseDdDevice(device);
  return 1;
}

// On failure it returns -1 and leaves *out untouched.
int CreateClipperForWindow(plat::DdDevice* device, plat::DdClipper** out, void* window) {
  plat::DdClipper* clipper = plat::CreateDdClipper(device);
  if (!clipper) {
    WriteLog("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
    return -1;
  }
  plat::SetDdClipperWindow(clipper, window);
  *out = clipper;
  return 0;
}

// It tries video memory with 3D use first, unless systemMemoryOnly is exactly 1, and retries in
// system memory when that fails. A second failure goes to ExitWithError.
int CreateOffscreenSurface(plat::DdDevice* device, plat::DdSurface** out, unsigned char* outInVideoMemory,
                           int systemMemoryOnly, int width, int height) {
  plat::DdSurfaceDesc desc{};
  desc.Width = width;
  desc.Height = height;
  desc.Caps = systemMemoryOnly == 1
                  ? (plat::kCapsOffscreenPlain | plat::kCapsSystemMemory)
                  : (plat::kCapsOffscreenPlain | plat::kCapsVideoMemory | plat::kCaps3DDevice);
  plat::DdSurface* s = plat::CreateDdSurface(device, &desc);
  if (!s) {
    desc.Caps = plat::kCapsOffscreenPlain | plat::kCapsSystemMemory;
    s = plat::CreateDdSurface(device, &desc);
    if (!s) {
      ExitWithError("オフスクリーンサーフェスの作成に失敗しました");
    }
  }
  // The placement is read back from the surface's caps, because the first attempt may have fallen
  // back to system memory.
  if (outInVideoMemory) *outInVideoMemory = (plat::GetDdSurfaceCaps(s) & plat::kCapsVideoMemory) ? 1 : 0;
  *out = s;
  return 0;
}

// Returns -1 without doing anything when a device already exists. The order is: device, then
// clipper bound to the main window, then default 640x480x16 written into ScreenSetting before the
// screen mode is changed.
int InitDirectDraw() {
  if (DDrawData.Device) return -1;
  WriteLog("DirectDraw 関連の初期化を行います\n");
  LogIndentUp();
  if (CreateDirectDrawObject(&DDrawData.Device) != 0) {
    ExitWithError("DirectDrawオブジェクトの作成に失敗しました");
  }
  DDrawData.Clipper = plat::CreateDdClipper(DDrawData.Device);
  if (!DDrawData.Clipper) {
    WriteLog("ＤｉｒｅｃｔＤｒａｗＣｌｉｐｐｅｒオブジェクトの作成に失敗しました\n");
    ExitWithError("DirectDrawClipperオブジェクトの作成時にエラーが発生しました");
  }
  plat::SetDdClipperWindow(DDrawData.Clipper, QueryMainWindow());
  if (ScreenSetting.Width == 0) ScreenSetting.Width = 640;
  if (ScreenSetting.Height == 0) ScreenSetting.Height = 480;
  if (ScreenSetting.ColorDepth == 0) ScreenSetting.ColorDepth = 16;
  ChangeScreenMode(-1, -1, -1, 1, -1);
  // Without a window region, draw screen -2 is cleared and copied to the front before draw screen
  // -4 is selected.
  if (HasWindowRegion() == 0) {
    SetDrawScreen(-2);
    ClearDrawScreen();
    CopyBackToFront();
    SetDrawScreen(-4);
  }
  UseFontCacheFlag = 1;
  EndD3DSceneFirstFlag = 1;
  MmxFlag = IsMmxUsable();
  raster::SelectVectorUnit();
  ProbeOverlay();
  LogIndentDown();
  WriteLog("DirectDraw 関連の初期化は正常に終了しました\n");
  // The blend table is filled and Initialized set only after every earlier step has come back.
  FillBlendMultiplyTable();
  DDrawData.Initialized = 1;
  return 0;
}

// The windowed path needs the size to fit the desktop and takes the desktop depth (0 read as 32);
// a 24-bit desktop is refused with -1. The fullscreen path refuses depth 24, and tries the stored
// refresh rate and then rate 0. The depth in effect goes to *outDepth. Each early return first
// calls LogIndentDown to balance LogIndentUp.
int SetCooperativeLevelAndDisplayMode(plat::DdDevice* device, int desktopWidth, int desktopHeight, int width,
                                      int height, int depth, int* outDepth, int* outCooperativeFlags,
                                      int windowMode, int* displayModeChanged, void* window) {
  WriteLogFmt("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(width),
              static_cast<unsigned>(height), static_cast<unsigned>(depth));
  LogIndentUp();
  const int mt = DDrawData.MultiThread ? static_cast<int>(plat::kCoopMultithreaded) : 0;
  if (DDrawData.MultiThread) WriteLog("協調レベルはマルチスレッド対応にします\n");
  if (windowMode) {
    WriteLog("ウインドウモードにします\n");
    // An 800x600 window on a 1024x768 desktop passes this check; a 1280x720 one fails on width.
    if (width > desktopWidth || height > desktopHeight) {
      LogIndentDown();
      ExitWithError("デスクトップ画面のサイズが足りません、ソフトを終了します");
    }
    if (displayModeChanged && *displayModeChanged) {
      WriteLog("フルスクリーンモードから抜けます\n");
      plat::RestoreDdDisplayMode(device);
      *displayModeChanged = 0;
    }
    int desktopBits = 32;
    GetDesktopInfo(nullptr, nullptr, &desktopBits);
    if (desktopBits == 0) desktopBits = 32;
    if (desktopBits == 24) {
      LogIndentDown();
      return -1;
    }
    if (outDepth) *outDepth = desktopBits;
    int flags = static_cast<int>(plat::kCoopNormal) | mt;
    if (plat::SetDdCooperativeLevel(device, window, static_cast<uint32_t>(flags)) != plat::DdResult::Ok) {
      LogIndentDown();
      ExitWithError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
    }
    if (outCooperativeFlags) *outCooperativeFlags = flags;
  } else {
    if (depth == 24) {
      LogIndentDown();
      return -1;
    }
    WriteLog("画面解像度を変更します... ");
    int flags = static_cast<int>(plat::kCoopExclusive | plat::kCoopFullscreen) | mt;
    if (!IsCooperativeSuccess(plat::SetDdCooperativeLevel(device, window, static_cast<uint32_t>(flags)))) {
      LogIndentDown();
      ExitWithError("DirectDrawの協調レベルの設定に失敗しました、ソフトを終了します");
    }
    if (outCooperativeFlags) *outCooperativeFlags = flags;
    if (!plat::SetDdDisplayMode(device, width, height, depth, ScreenSetting.RefreshRate)) {
      // Clearing the stored rate means that later mode changes do not try the failing rate again.
      ScreenSetting.RefreshRate = 0;
      if (!plat::SetDdDisplayMode(device, width, height, depth, 0)) {
        WriteLog("画面モードの変更に失敗しました\n");
        LogIndentDown();
        return -1;
      }
    }
    if (outDepth) *outDepth = depth;
    if (displayModeChanged) *displayModeChanged = 1;
    WriteLog("成功しました\n");
  }
  WriteLog("画面モードの変更は正常に終了しました \n");
  LogIndentDown();
  return 0;
}

// Through outDepth, a windowed mode writes the desktop depth back into ScreenSetting.ColorDepth.
int ApplyScreenModeSettings() {
  if (!DDrawData.Device) return -1;
  if (ScreenSetting.Width == 0) ScreenSetting.Width = 640;
  if (ScreenSetting.Height == 0) ScreenSetting.Height = 480;
  if (ScreenSetting.ColorDepth == 0) ScreenSetting.ColorDepth = 16;
  int dw = 0, dh = 0;
  GetDesktopInfo(&dw, &dh, nullptr);
  return SetCooperativeLevelAndDisplayMode(DDrawData.Device, dw, dh, ScreenSetting.Width, ScreenSetting.Height,
                                           ScreenSetting.ColorDepth, &ScreenSetting.ColorDepth,
                                           &DDrawData.CooperativeFlags, IsWindowMode(),
                                           &DDrawData.DisplayModeChanged, QueryMainWindow());
}

int RestoreDisplayModeIfExclusive() {
  if (!DDrawData.Device) return -1;
  // The cooperative level drops to normal before the mode is restored. DisplayModeChanged is
  // cleared even when the device was never exclusive.
  if (DDrawData.CooperativeFlags & static_cast<int>(plat::kCoopExclusive)) {
    plat::SetDdCooperativeLevel(DDrawData.Device, QueryMainWindow(), plat::kCoopNormal);
    plat::RestoreDdDisplayMode(DDrawData.Device);
  }
  DDrawData.DisplayModeChanged = 0;
  WriteLog("画面モードを元に戻す処理は正常に終了しました\n");
  return 0;
}

int CreateMainSurfaces() {
  // Returns -1 when a primary already exists, so ReleaseMainSurfaces must run before building
  // again.
  if (!DDrawData.Device || DDrawData.Primary) return -1;
  WriteLog("DirectDraw メインサーフェスの作成を行います\n");
  LogIndentUp();
  int w, h;
  ScreenSizeOrDefault(&w, &h);
  const bool no3D = DeviceSwitch.No3DSurfaces != 0;
  using namespace plat;
  if (IsWindowMode()) {
    if (!CreateSurface(&DDrawData.Primary, no3D ? kCapsPrimarySurface : (kCapsPrimarySurface | kCaps3DDevice), 0, 0)) {
      ExitWithError("プライマリサーフェスの作成に失敗しました");
    }
    if (!CreateSurface(&DDrawData.Back,
                       no3D ? (kCapsOffscreenPlain | kCapsSystemMemory) : (kCapsOffscreenPlain | kCaps3DDevice), w, h)) {
      ExitWithError("バックサーフェスの作成に失敗しました");
    }
    KeptScreens.FrontPutBack = WriteSurfaceRows(KeptScreens.Front, DDrawData.Primary);
    PutBackOrClear(DDrawData.Back, KeptScreens.Back, &KeptScreens.BackPutBack);
  } else if (!no3D) {
    uint32_t total = 0;
    GetDdVideoMemory(DDrawData.Device, kCapsVideoMemory, &total, nullptr);
    int depth = ScreenSetting.ColorDepth ? ScreenSetting.ColorDepth : 16;
    // need is 8 times the bytes per pixel times the screen area. At 640x480x16 that is 8*2*307200
    // = 4915200, so 8 MB of video memory gets 2 back buffers. At 1024x768x32 it is 25165824, so 8
    // MB gets 1.
    uint64_t need = 8ull * static_cast<uint64_t>(depth / 8) * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    int backBuffers = (total >= 8388608u && total >= need) ? 2 : 1;
    if (!CreateSurface(&DDrawData.Primary, kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3DDevice, 0, 0,
                       backBuffers)) {
      ExitWithError("プライマリサーフェスの作成に失敗しました");
    }
    // Back here belongs to the flip chain and is not separately owned; ReleaseMainSurfaces tells
    // this from kCapsBackBuffer.
    DDrawData.Back = GetDdAttachedBackBuffer(DDrawData.Primary);
    if (!DDrawData.Back) ExitWithError("バックバッファのポインタ取得に失敗しました");
    if (!PutBackFlipChain()) {
      // When the kept pictures cannot go back, three clear-and-flip rounds clear each buffer of
      // the chain.
      for (int i = 0; i < 3; ++i) {
        BltDdColorFill(DDrawData.Back, nullptr, 0);
        FlipDd(DDrawData.Primary, kFlipNoVSync);
      }
    }
  } else {
    if (!CreateSurface(&DDrawData.Primary, kCapsPrimarySurface, 0, 0)) {
      ExitWithError("プライマリサーフェスの作成に失敗しました");
    }
    if (!CreateSurface(&DDrawData.Back, kCapsOffscreenPlain | kCapsSystemMemory, w, h)) {
      ExitWithError("バックサーフェスの作成に失敗しました");
    }
    PutBackOrClear(DDrawData.Back, KeptScreens.Back, &KeptScreens.BackPutBack);
    PutBackOrClear(DDrawData.Primary, KeptScreens.Front, &KeptScreens.FrontPutBack);
  }
  // Two screen-sized system-memory work surfaces with colour key 0. G_DDraw_DrawPrimitive copies
  // the draw screen into Work1 and source pieces into Work2.
  if (!CreateSurface(&DDrawData.Work1, kCapsOffscreenPlain | kCapsSystemMemory, w, h) ||
      !SetDdColorKey(DDrawData.Work1, 0, 0)) {
    ExitWithError("作業用サーフェスの作成に失敗しました");
  }
  if (!CreateSurface(&DDrawData.Work2, kCapsOffscreenPlain | kCapsSystemMemory, w, h) ||
      !SetDdColorKey(DDrawData.Work2, 0, 0)) {
    ExitWithError("作業用サーフェス２の作成に失敗しました");
  }
  RecountLocksAfterRebuild();
  WriteLog("各スクリーンメモリの配置位置\n");
  LogIndentUp();
  WriteLogFmt("PrimaryBuffer : %s  ",
              (GetDdSurfaceCaps(DDrawData.Primary) & kCapsVideoMemory) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
  WriteLogFmt("BaskBuffer : %s  ",
              (GetDdSurfaceCaps(DDrawData.Back) & kCapsVideoMemory) ? "VIDEOMEMORY" : "SYSTEMMEMORY");
  LogIndentDown();
  LogIndentDown();
  WriteLog("DirectDraw メインサーフェスの作成は正常に終了しました\n");
  return 0;
}

// Must run while Primary and Back still exist, before they are released. Reset first frees any
// earlier copies.
int KeepScreenPictures() {
  KeptScreens.Reset();
  KeptScreens.Front = CopySurfaceRows(DDrawData.Primary);
  KeptScreens.Back = CopySurfaceRows(DDrawData.Back);
  return 0;
}

int ShowScreenAfterRebuild() {
  // The flags are read before Reset, because Reset clears them.
  const bool front = KeptScreens.FrontPutBack, back = KeptScreens.BackPutBack;
  KeptScreens.Reset();
  if (front) {
    plat::ShowDdPrimary(DDrawData.Primary);
    return 0;
  }
  // A window's front follows the desktop and may have changed with it; the
  // back buffer there holds the picture last copied to the window.
  if (!back || !IsWindowMode()) ClearDrawScreen();
  return FlipScreen();
}

int ReleaseMainSurfaces() {
  if (!DDrawData.Device) return -1;
  if (DDrawData.Primary) {
    WriteLog("メインサーフェスを破棄をします... 完了しました\n");
    // The clipper is detached before the primary goes.
    plat::SetDdSurfaceClipper(DDrawData.Primary, nullptr);
    // A flip-chain back buffer goes with its primary.
    if (DDrawData.Back && !(plat::GetDdSurfaceCaps(DDrawData.Back) & plat::kCapsBackBuffer)) {
      plat::ReleaseDdSurface(DDrawData.Back);
    }
    DDrawData.Back = nullptr;
    ReleaseIf(DDrawData.Primary);
  }
  ReleaseIf(DDrawData.Work1);
  ReleaseIf(DDrawData.Work2);
  // Primary is null on every path by this point, so DrawTarget is always cleared.
  if (DDrawData.DrawTarget && !DDrawData.Primary) DDrawData.DrawTarget = nullptr;
  return 0;
}

int RestoreLostMainSurfaces() {
  if (!DDrawData.Device) return -1;
  // While graphics are disabled it returns 0 without touching anything. Only surfaces reported
  // lost are restored, and their pixels are not redrawn here.
  if (GraphManage.DrawState.GraphicsDisabled) return 0;
  if (DDrawData.Primary && plat::IsDdSurfaceLost(DDrawData.Primary)) {
    plat::RestoreDdSurface(DDrawData.Primary);
  }
  if (DDrawData.Back && plat::IsDdSurfaceLost(DDrawData.Back)) {
    plat::RestoreDdSurface(DDrawData.Back);
  }
  return 0;
}

int ReleaseDirectDraw() {
  WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
  // A second call only logs and returns 0.
  if (!DDrawData.Device) {
    WriteLog("既に解放されています\n");
    return 0;
  }
  // Piece surfaces go first, each keeping its pixels for RecreatePieceSurfaces. The display mode
  // is restored only when a fullscreen change was made.
  ReleasePieceSurfaces();
  if (!IsWindowMode() && DDrawData.DisplayModeChanged) {
    plat::SetDdCooperativeLevel(DDrawData.Device, QueryMainWindow(), plat::kCoopNormal);
    plat::RestoreDdDisplayMode(DDrawData.Device);
    DDrawData.DisplayModeChanged = 0;
  }
  if (DDrawData.Palette) plat::ReleaseDdPalette(DDrawData.Palette);
  DDrawData.Palette = nullptr;
  if (DDrawData.Clipper) plat::ReleaseDdClipper(DDrawData.Clipper);
  DDrawData.Clipper = nullptr;
  plat::ReleaseDdDevice(DDrawData.Device);
  DDrawData.Device = nullptr;
  WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
  return 0;
}

int RecreateDirectDraw() {
  // Does nothing while a device exists. It reuses ScreenSetting, and passes a null outDepth so
  // that ColorDepth is not overwritten. The mode call's result is not checked. The main surfaces
  // are not made here.
  if (DDrawData.Device) return 0;
  if (CreateDirectDrawObject(&DDrawData.Device) != 0) {
    ExitWithError("DirectDraw オブジェクトの作成処理時にエラーが発生しました");
  }
  int dw = 0, dh = 0;
  GetDesktopInfo(&dw, &dh, nullptr);
  SetCooperativeLevelAndDisplayMode(DDrawData.Device, dw, dh, ScreenSetting.Width, ScreenSetting.Height,
                                    ScreenSetting.ColorDepth, nullptr, &DDrawData.CooperativeFlags, IsWindowMode(),
                                    &DDrawData.DisplayModeChanged, QueryMainWindow());
  // Pieces are remade after the new mode is set. A clipper is made only in windowed mode.
  RecreatePieceSurfaces();
  if (IsWindowMode()) {
    if (CreateClipperForWindow(DDrawData.Device, &DDrawData.Clipper, QueryMainWindow()) != 0) {
      ExitWithError("クリッパーオブジェクトの作成失敗しました");
    }
  }
  return 0;
}

int RecreatePalette() {
  // Only 8-bit screens have a palette.
  if (ScreenSetting.ColorDepth != 8) return 0;
  uint8_t saved[256][4];
  std::memcpy(saved, DDrawData.PaletteEntries, sizeof(saved));
  // CreateDefaultPalette overwrites PaletteEntries, so the 256 saved four-byte entries are put
  // back after it. They are pushed to the device palette and read back, so the table holds what
  // the device accepted.
  CreateDefaultPalette();
  std::memcpy(DDrawData.PaletteEntries, saved, sizeof(saved));
  if (DDrawData.Palette) {
    plat::SetDdPaletteEntries(DDrawData.Palette, 0, 256, DDrawData.PaletteEntries);
    plat::GetDdPaletteEntries(DDrawData.Palette, 0, 256, DDrawData.PaletteEntries);
  }
  return 0;
}

int TermDirectDraw() {
  // The kept pictures are freed even when there is no device.
  KeptScreens.Reset();
  if (!DDrawData.Device) return 0;
  WriteLog("DirectDraw 関連の終了処理をおこないます\n");
  LogIndentUp();
  if (DDrawData.Palette) plat::ReleaseDdPalette(DDrawData.Palette);
  DDrawData.Palette = nullptr;
  // Locks left held would keep every graphic from being freed, and their
  // count would hold a library started again.
  UnlockEverySurface();
  TermGraphicsManager();
  // Runs twice, before and after TermDirect3D; each pass is skipped while graphics are disabled.
  auto deletePieces = [] {
    if (GraphManage.DrawState.GraphicsDisabled) return;
    for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
      if (BmpDataTable.Data[i]) DeleteBmpData(i);
    }
  };
  deletePieces();
  TermDirect3D();
  deletePieces();
  ReleaseMainSurfaces();
  LetGoOfScreenLocks();
  if (DDrawData.Clipper) plat::ReleaseDdClipper(DDrawData.Clipper);
  DDrawData.Clipper = nullptr;
  // As in RestoreDisplayModeIfExclusive, the level drops to normal before the mode is restored.
  if (DDrawData.CooperativeFlags & static_cast<int>(plat::kCoopExclusive)) {
    plat::SetDdCooperativeLevel(DDrawData.Device, QueryMainWindow(), plat::kCoopNormal);
    plat::RestoreDdDisplayMode(DDrawData.Device);
    DDrawData.DisplayModeChanged = 0;
    WriteLog("画面モードを元に戻す処理は正常に終了しました\n");
  }
  WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\n");
  plat::ReleaseDdDevice(DDrawData.Device);
  DDrawData.Device = nullptr;
  DDrawData.DrawTarget = nullptr;
  WriteLog("ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\n");
  LogIndentDown();
  WriteLog("DirectDraw 関連の終了処理は正常に終了しました\n");
  // Cleared last, after the device and DrawTarget are gone.
  DDrawData.Initialized = 0;
  return 0;
}
