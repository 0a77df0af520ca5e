// The display device over memory surfaces, presented through SDL2.
#include "platform/ddraw.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "raster/rows.h"

namespace plat {

struct DdPalette {
  uint8_t entries[256][4];
};

struct DdClipper {
  void* window;
};

struct DdDevice {
  uint32_t coopFlags;
  void* window;
  bool modeSet;
};

struct DdSurface {
  DdDevice* device;
  uint32_t caps;
  int width, height;
  DdPixelFormat format;
  int bytes;
  int pitch;
  std::vector<uint8_t> memory;
  bool hasKey;
  uint32_t keyLow, keyHigh;
  bool lost;
  bool locked;
  DdPalette* palette;
  DdClipper* clipper;
  std::vector<DdSurface*> chain;  // back buffers of a flip-chain primary
  DdSurface* owner;               // the primary a back buffer belongs to
  DdSurface* depth;               // depth buffer attached to this render target
  DdSurface* depthOf;             // the render target this depth buffer is attached to
  int refs;                       // the creator's reference, attachments and the 3D device's
  uint32_t videoBytes;
  RECT lastPresentRect;           // window mode: region last drawn on the primary
  bool hasPresentRect;
};

namespace {

struct Refusal {
  int w, h, bits, rate;
};

// The machine the tests stand the display on (see testing_ddraw.h); reset
// by ResetDisplay.
struct DisplayControls {
  int desktopW = 0, desktopH = 0;  // 0: asked of SDL when first needed
  uint32_t videoTotal = 32u << 20;
  bool use555 = false;
  bool haveNextCoop = false;
  DdResult nextCoop = DdResult::Ok;
  std::vector<Refusal> refusals;
  bool showInDummyWindow = false;
  // What the window showed last (for ReadShownWindow).
  std::vector<uint32_t> shown;
  int shownW = 0, shownH = 0;
  // Every frame presented while asked for (for TakePresentedFrames).
  bool keepFrames = false;
  std::vector<std::vector<uint32_t>> keptFrames;

  void Reset() { *this = DisplayControls{}; }
};

// The display: the mode in force, the live surfaces and the video memory
// they take, and presentation. Never reset, as a real display is not:
// devices and surfaces are released one by one, and the counts and the last
// frame are the tests' to read at any time.
struct DisplayState {
  DisplayControls controls;
  uint32_t videoUsed = 0;
  // The mode in force (none: the desktop's).
  bool modeActive = false;
  int modeW = 0, modeH = 0, modeBits = 0;
  int modeSetCount = 0;
  std::set<DdSurface*> live;
  // Presentation.
  std::vector<uint32_t> frame;
  int frameW = 0, frameH = 0;
  bool haveFrame = false;
  DdSurface* dirty = nullptr;  // a primary changed since it was last shown
  int presentCount = 0;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Window* rendererWindow = nullptr;
  int textureW = 0, textureH = 0;
  // The frame column each shown column shows, and one shown row, for a
  // frame drawn at another size.
  std::vector<int> shownColumns;
  int shownColumnsFrameW = 0;
  std::vector<uint32_t> shownRow;
  SDL_Rect shownPlace{};  // where the texture was last drawn
  // Waiting for vertical blanks on a real display. The renderer presents at
  // the blank while vsync is on; without it (or where a display ignores it)
  // the platform clock paces the presentations that must wait.
  bool vsyncOn = false;
  bool vsyncUnusable = false;
  bool blankOwed = false;  // a blank waited for that the next presentation takes
  int quickBlanks = 0;     // blank presentations in a row that came too soon
  bool haveBlankTime = false;
  uint32_t lastBlankTime = 0;
  // Every 16-bit pixel value as shown, for the masks in lut16Masks: one
  // lookup per pixel instead of three divisions.
  std::vector<uint32_t> lut16;
  uint32_t lut16Masks[3] = {};
};

DisplayState& Display() {
  static DisplayState state;
  return state;
}

void DesktopSize(int* w, int* h) {
  DisplayState& d = Display();
  if (d.controls.desktopW <= 0) {
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0) {
      d.controls.desktopW = mode.w;
      d.controls.desktopH = mode.h;
    } else {
      d.controls.desktopW = 1024;
      d.controls.desktopH = 768;
    }
  }
  *w = d.controls.desktopW;
  *h = d.controls.desktopH;
}

DdPixelFormat FormatForBits(int bits) {
  DdPixelFormat f{};
  f.Size = sizeof(DdPixelFormat);
  f.Flags = kPfRgb;
  f.BitCount = static_cast<uint32_t>(bits);
  switch (bits) {
    case 8:
      f.Flags |= kPfPaletteIndexed8;
      break;
    case 16:
      if (Display().controls.use555) {
        f.RedMask = 0x7C00, f.GreenMask = 0x03E0, f.BlueMask = 0x001F;
      } else {
        f.RedMask = 0xF800, f.GreenMask = 0x07E0, f.BlueMask = 0x001F;
      }
      break;
    case 24:
    case 32:
      f.RedMask = 0xFF0000, f.GreenMask = 0x00FF00, f.BlueMask = 0x0000FF;
      break;
    default:
      break;
  }
  return f;
}

void CurrentMode(int* w, int* h, int* bits) {
  DisplayState& d = Display();
  if (d.modeActive) {
    *w = d.modeW, *h = d.modeH, *bits = d.modeBits;
  } else {
    DesktopSize(w, h);
    *bits = 32;
  }
}

bool IsOfferedMode(int w, int h, int bits, int rate) {
  if (bits != 8 && bits != 16 && bits != 32) return false;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return false;
  if (rate != 0 && rate != 60) return false;
  for (const Refusal& r : Display().controls.refusals) {
    if (r.w == w && r.h == h && r.bits == bits && (r.rate < 0 || r.rate == rate)) return false;
  }
  return true;
}

DdSurface* NewSurface(DdDevice* device, uint32_t caps, int w, int h, const DdPixelFormat& format) {
  auto* s = new DdSurface{};
  s->refs = 1;
  s->device = device;
  s->caps = caps;
  s->width = w;
  s->height = h;
  s->format = format;
  s->bytes = std::max(1u, format.BitCount / 8);
  // Rows are padded past their width so that pitch mistakes show.
  s->pitch = ((w * s->bytes + 15) & ~15) + 16;
  try {
    s->memory.assign(static_cast<size_t>(s->pitch) * static_cast<size_t>(h), 0);
  } catch (const std::bad_alloc&) {
    delete s;  // refused like a surface that does not fit
    return nullptr;
  }
  Display().live.insert(s);
  return s;
}

void FreeSurface(DdSurface* s) {
  DisplayState& d = Display();
  // The attached depth buffer loses the reference its render target held.
  if (DdSurface* depth = s->depth) {
    s->depth = nullptr;
    depth->depthOf = nullptr;
    ReleaseDdSurface(depth);
  }
  if (s->depthOf) s->depthOf->depth = nullptr;
  if (d.dirty == s) d.dirty = nullptr;
  d.videoUsed -= std::min(d.videoUsed, s->videoBytes);
  d.live.erase(s);
  delete s;
}

// Intersects r with (0, 0, w, h).
RECT ClipToSize(RECT r, int w, int h) {
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, w);
  r.bottom = std::min(r.bottom, h);
  return r;
}

uint32_t ReadPixel(const uint8_t* p, int bytes) {
  switch (bytes) {
    case 1:
      return p[0];
    case 2:
      return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3:
      return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default:
      return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

void WritePixel(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t ToXrgb(const DdSurface* s, uint32_t v) {
  const DdPixelFormat& f = s->format;
  if (f.BitCount == 8) {
    const DdPalette* pal = s->palette;
    if (!pal && s->owner) pal = s->owner->palette;
    if (!pal) return v * 0x010101u;
    return (static_cast<uint32_t>(pal->entries[v & 0xFF][0]) << 16) |
           (static_cast<uint32_t>(pal->entries[v & 0xFF][1]) << 8) | pal->entries[v & 0xFF][2];
  }
  auto channel = [v](uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((v & mask) >> shift) * 255u / max;
  };
  return (channel(f.RedMask) << 16) | (channel(f.GreenMask) << 8) | channel(f.BlueMask);
}

// The SDL window the device was bound to; none without a real display.
SDL_Window* PresentWindow(const DdSurface* s) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "offscreen") == 0) return nullptr;
  if (std::strcmp(driver, "dummy") == 0 && !Display().controls.showInDummyWindow) return nullptr;
  void* window = s->device ? s->device->window : nullptr;
  if (!window && s->clipper) window = s->clipper->window;
  return window ? static_cast<SDL_Window*>(GetSdlWindow(window)) : nullptr;
}

// Keeps what the renderer drew, for ReadShownWindow.
void ReadBackShown(DisplayState& d) {
  DisplayControls& c = d.controls;
  if (SDL_GetRendererOutputSize(d.renderer, &c.shownW, &c.shownH) != 0 || c.shownW <= 0 || c.shownH <= 0) {
    c.shown.clear();
    return;
  }
  c.shown.resize(static_cast<size_t>(c.shownW) * static_cast<size_t>(c.shownH));
  if (SDL_RenderReadPixels(d.renderer, nullptr, SDL_PIXELFORMAT_RGB888, c.shown.data(), c.shownW * 4) != 0) {
    c.shown.clear();
  }
  for (uint32_t& p : c.shown) p &= 0xFFFFFFu;  // the unused byte is the renderer's
}

// The refresh rate of the display a window is on (60 where it is not known).
int RefreshRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  const int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  if (SDL_WasInit(SDL_INIT_VIDEO) && display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 &&
      mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return 60;
}

// Sleeps to the next blank of a display refreshing `rate` times a second,
// on the platform clock.
void WaitForClockBlank(int rate) {
  const uint64_t now = TimeGetTime();
  const uint64_t index = now * rate / 1000;
  const uint64_t next = ((index + 1) * 1000 + rate - 1) / rate;
  SleepMs(static_cast<uint32_t>(next > now ? next - now : 1));
}

// Only a real display has blanks to wait for; SDL would stand in for them
// on the dummy driver with real sleeps.
bool RealDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

// Turns the renderer's vsync on or off; false when it cannot be on.
bool SetVsync(DisplayState& d, bool on) {
  if (on && (d.vsyncUnusable || !RealDisplay())) return false;
  if (d.vsyncOn == on) return true;
  SDL_RendererInfo info{};
  if (SDL_RenderSetVSync(d.renderer, on ? 1 : 0) != 0 || SDL_GetRendererInfo(d.renderer, &info) != 0 ||
      ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0) != on) {
    if (on) {
      d.vsyncUnusable = true;
      SDL_RenderSetVSync(d.renderer, 0);
    }
    d.vsyncOn = false;
    return !on;
  }
  d.vsyncOn = on;
  return true;
}

// After a presentation that waited for the blank: a display that keeps
// answering sooner than half a refresh apart does not wait, however it
// answered the request (a renderer may queue two or three frames, never
// eight), and the clock paces from then on.
void NoteBlankPresentation(DisplayState& d, int rate) {
  const uint32_t now = TimeGetTime();
  const bool quick = d.haveBlankTime && now - d.lastBlankTime < static_cast<uint32_t>(500 / rate);
  d.quickBlanks = quick ? d.quickBlanks + 1 : 0;
  d.haveBlankTime = true;
  d.lastBlankTime = now;
  if (d.quickBlanks >= 8) {
    SetVsync(d, false);
    d.vsyncUnusable = true;
  }
}

// Draws the texture where it was last shown and presents it.
void PresentTexture(DisplayState& d) {
  SDL_SetRenderDrawColor(d.renderer, 0, 0, 0, 255);
  SDL_RenderClear(d.renderer);
  SDL_RenderCopy(d.renderer, d.texture, nullptr, &d.shownPlace);
  if (d.controls.showInDummyWindow) ReadBackShown(d);
  SDL_RenderPresent(d.renderer);
}

// The frame into the texture at the texture's size, each shown pixel the
// frame pixel ShownPicturePixel names.
bool UploadScaledFrame(DisplayState& d) {
  const int w = d.textureW, h = d.textureH;
  if (static_cast<int>(d.shownColumns.size()) != w || d.shownColumnsFrameW != d.frameW) {
    d.shownColumns.resize(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) d.shownColumns[static_cast<size_t>(x)] = ShownPicturePixel(x, w, d.frameW);
    d.shownColumnsFrameW = d.frameW;
    d.shownRow.resize(static_cast<size_t>(w));
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(d.texture, nullptr, &pixels, &pitch) != 0) return false;
  const int* columns = d.shownColumns.data();
  uint32_t* row = d.shownRow.data();
  int rowOf = -1;
  for (int y = 0; y < h; ++y) {
    const int sy = ShownPicturePixel(y, h, d.frameH);
    if (sy != rowOf) {
      const uint32_t* src = d.frame.data() + static_cast<size_t>(sy) * d.frameW;
      for (int x = 0; x < w; ++x) row[x] = src[columns[x]];
      rowOf = sy;
    }
    std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch, row, static_cast<size_t>(w) * 4);
  }
  SDL_UnlockTexture(d.texture);
  return true;
}

// Shows the frame in the window; `atBlank` waits for the vertical blank
// first (a blank owed by an earlier wait is taken too).
void ShowFrame(const DdSurface* s, bool atBlank) {
  DisplayState& d = Display();
  SDL_Window* window = PresentWindow(s);
  if (!window) return;
  atBlank = atBlank || d.blankOwed;
  d.blankOwed = false;
  // A window made anew (perhaps at the same address) has no renderer yet;
  // the old one went with its window.
  if (d.renderer && SDL_GetRenderer(window) != d.renderer) {
    d.renderer = nullptr;
    d.texture = nullptr;
    d.rendererWindow = nullptr;
  }
  // A renderer made before the window changed size keeps its old output:
  // make a new one for the window as it is now.
  if (d.renderer && d.rendererWindow == window) {
    int ww = 0, wh = 0, rw = 0, rh = 0;
    SDL_GetWindowSizeInPixels(window, &ww, &wh);
    SDL_GetRendererOutputSize(d.renderer, &rw, &rh);
    if (ww != rw || wh != rh) d.rendererWindow = nullptr;
  }
  if (d.rendererWindow != window) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    if (d.renderer) SDL_DestroyRenderer(d.renderer);
    d.texture = nullptr;
    // The window may have one already (it painted its background with it).
    d.renderer = SDL_GetRenderer(window);
    if (!d.renderer) d.renderer = SDL_CreateRenderer(window, -1, 0);
    d.rendererWindow = d.renderer ? window : nullptr;
    d.vsyncOn = false;
    d.vsyncUnusable = false;
    d.quickBlanks = 0;
    d.haveBlankTime = false;
    if (!d.renderer) return;
    // The window may have come with vsync on: start from a known state.
    SDL_RenderSetVSync(d.renderer, 0);
  }
  // The window as it really is now (it may have been granted less than the
  // desktop, or changed since), not the size it was asked for.
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(d.renderer, &outW, &outH);
  const Rect place = FitPicture(outW, outH, d.frameW, d.frameH);
  const SDL_Rect target{place.left, place.top, place.right - place.left, place.bottom - place.top};
  if (target.w <= 0 || target.h <= 0) return;
  // The texture is as large as the picture is shown and the renderer copies
  // it pixel for pixel: renderers round a scaled copy each their own way,
  // and the mouse must read the very pixel shown under it.
  if (!d.texture || d.textureW != target.w || d.textureH != target.h) {
    if (d.texture) SDL_DestroyTexture(d.texture);
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, target.w,
                                  target.h);
    d.textureW = target.w;
    d.textureH = target.h;
    if (!d.texture) return;
  }
  if (target.w == d.frameW && target.h == d.frameH) {
    SDL_UpdateTexture(d.texture, nullptr, d.frame.data(), d.frameW * 4);
  } else if (!UploadScaledFrame(d)) {
    return;
  }
  d.shownPlace = target;
  const int rate = RefreshRate(window);
  const bool byRenderer = atBlank && SetVsync(d, true);
  if (!byRenderer) {
    SetVsync(d, false);
    if (atBlank) WaitForClockBlank(rate);
  }
  PresentTexture(d);
  if (byRenderer) NoteBlankPresentation(d, rate);
}

// The client area of the window a primary is bound to, on the desktop.
bool BoundClientArea(const DdSurface* s, RECT* out) {
  void* window = s->device ? s->device->window : nullptr;
  if (!window && s->clipper) window = s->clipper->window;
  Rect c;
  int x = 0, y = 0;
  if (!window || !GetClientRect(window, &c) || !ClientToScreen(window, &x, &y)) return false;
  *out = RECT{x, y, x + c.right, y + c.bottom};
  return true;
}

// Shows the visible part of a primary: the whole surface in full screen, in
// a window its client area (else the region last drawn onto the primary).
// Drawing straight onto the primary must not change what is shown.
void Present(DdSurface* s, bool atBlank = false) {
  if (!s || !(s->caps & kCapsPrimarySurface)) return;
  DisplayState& d = Display();
  RECT r{0, 0, s->width, s->height};
  bool exclusive = s->device && (s->device->coopFlags & kCoopExclusive);
  RECT client;
  if (!exclusive && BoundClientArea(s, &client)) {
    r = ClipToSize(client, s->width, s->height);
  } else if (!exclusive && s->hasPresentRect) {
    r = ClipToSize(s->lastPresentRect, s->width, s->height);
  }
  if (r.right <= r.left || r.bottom <= r.top) return;
  d.frameW = r.right - r.left;
  d.frameH = r.bottom - r.top;
  d.frame.resize(static_cast<size_t>(d.frameW) * static_cast<size_t>(d.frameH));
  // One lookup per pixel: a palette table for 8 bits, per-channel scales
  // worked out once for the other depths.
  uint32_t lut[256];
  if (s->bytes == 1) {
    for (uint32_t i = 0; i < 256; ++i) lut[i] = ToXrgb(s, i);
  }
  struct Channel {
    uint32_t mask;
    int shift;
    uint32_t max;
  } ch[3];
  const uint32_t masks[3] = {s->format.RedMask, s->format.GreenMask, s->format.BlueMask};
  for (int c = 0; c < 3; ++c) {
    ch[c].mask = masks[c];
    ch[c].shift = masks[c] ? __builtin_ctz(masks[c]) : 0;
    ch[c].max = masks[c] ? masks[c] >> ch[c].shift : 1;
  }
  auto scaled = [&ch](uint32_t v) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c) rgb = (rgb << 8) | ((v & ch[c].mask) >> ch[c].shift) * 255u / ch[c].max;
    return rgb;
  };
  if (s->bytes == 2 && (d.lut16.empty() || !std::equal(masks, masks + 3, d.lut16Masks))) {
    d.lut16.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v) d.lut16[v] = scaled(v);
    std::copy(masks, masks + 3, d.lut16Masks);
  }
  const bool plain32 = s->bytes == 4 && masks[0] == 0xFF0000u && masks[1] == 0xFF00u && masks[2] == 0xFFu;
  for (int y = 0; y < d.frameH; ++y) {
    const uint8_t* row = s->memory.data() + static_cast<size_t>(r.top + y) * s->pitch + r.left * s->bytes;
    uint32_t* out = d.frame.data() + static_cast<size_t>(y) * d.frameW;
    if (s->bytes == 2) {
      const uint32_t* lut16 = d.lut16.data();
      for (int x = 0; x < d.frameW; ++x) {
        uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        out[x] = lut16[v];
      }
      continue;
    }
    for (int x = 0; x < d.frameW; ++x) {
      uint32_t v = ReadPixel(row + x * s->bytes, s->bytes);
      if (s->bytes == 1) {
        out[x] = lut[v & 0xFF];
      } else if (plain32) {
        out[x] = v & 0xFFFFFFu;
      } else {
        out[x] = scaled(v);
      }
    }
  }
  d.dirty = nullptr;
  d.haveFrame = true;
  ++d.presentCount;
  if (d.controls.keepFrames) d.controls.keptFrames.push_back(d.frame);
  ShowFrame(s, atBlank);
}

void NotePrimaryRect(DdSurface* s, const RECT& r) {
  if (!(s->caps & kCapsPrimarySurface)) return;
  s->lastPresentRect = r;
  s->hasPresentRect = true;
}

}  // namespace

// ---- device ----

DdDevice* CreateDdDevice(const void* guid) {
  (void)guid;
  if (ShouldFail(Fault::DdrawCreate)) return nullptr;
  return new DdDevice{kCoopNormal, nullptr, false};
}

bool InitializeDdDevice(DdDevice* device, const void* guid) {
  (void)guid;
  if (!device) return false;
  return !ShouldFail(Fault::DdrawInitialize);
}

void ReleaseDdDevice(DdDevice* device) {
  if (!device) return;
  DisplayState& d = Display();
  // A device that set the display mode gives the desktop back.
  if (device->modeSet) d.modeActive = false;
  for (DdSurface* s : d.live) {
    if (s->device == device) s->device = nullptr;
  }
  delete device;
}

bool GetDdDeviceIdentifier(DdDevice* device, DdDeviceIdentifier* out) {
  if (!device || !out) return false;
  std::memset(out, 0, sizeof(*out));
  std::strcpy(out->Driver, "gralt-memory");
  std::strcpy(out->Description, "Gralt memory display");
  out->DriverVersion = (1ull << 48) | (0ull << 32) | (0ull << 16) | 1ull;
  return true;
}

bool GetDdVideoMemory(DdDevice* device, uint32_t caps, uint32_t* total, uint32_t* free) {
  (void)caps;
  if (!device) return false;
  DisplayState& d = Display();
  if (total) *total = d.controls.videoTotal;
  if (free) *free = d.controls.videoTotal - std::min(d.controls.videoTotal, d.videoUsed);
  return true;
}

DdResult SetDdCooperativeLevel(DdDevice* device, void* window, uint32_t flags) {
  if (!device) return DdResult::Failed;
  DisplayState& d = Display();
  DdResult result = DdResult::Ok;
  if (d.controls.haveNextCoop) {
    d.controls.haveNextCoop = false;
    result = d.controls.nextCoop;
  }
  if (result != DdResult::Failed) {
    device->coopFlags = flags;
    device->window = window;
  }
  return result;
}

bool SetDdDisplayMode(DdDevice* device, int width, int height, int bits, int refreshRate) {
  if (!device) return false;
  if (!IsOfferedMode(width, height, bits, refreshRate)) return false;
  DisplayState& d = Display();
  d.modeActive = true;
  d.modeW = width;
  d.modeH = height;
  d.modeBits = bits;
  ++d.modeSetCount;
  device->modeSet = true;
  return true;
}

bool RestoreDdDisplayMode(DdDevice* device) {
  if (!device) return false;
  Display().modeActive = false;
  device->modeSet = false;
  return true;
}

bool GetDdDisplayMode(DdDevice* device, int* width, int* height, DdPixelFormat* format) {
  if (!device) return false;
  int w, h, bits;
  CurrentMode(&w, &h, &bits);
  if (width) *width = w;
  if (height) *height = h;
  if (format) *format = FormatForBits(bits);
  return true;
}

bool FlipDdToGdiSurface(DdDevice* device) { return device != nullptr; }

bool WaitDdVerticalBlank(DdDevice* device) {
  if (!device) return false;
  DisplayState& d = Display();
  if (d.dirty) Present(d.dirty);
  SDL_Window* window =
      device->window && SDL_WasInit(SDL_INIT_VIDEO) ? static_cast<SDL_Window*>(GetSdlWindow(device->window)) : nullptr;
  // Where the renderer waits for blanks, the next presentation takes this
  // one (the copy that follows a wait then shows at the blank); a blank
  // already owed is waited for now, showing the same picture again.
  if (window && d.renderer && d.texture && d.rendererWindow == window && SetVsync(d, true)) {
    if (d.blankOwed) {
      PresentTexture(d);
      NoteBlankPresentation(d, RefreshRate(window));
    }
    if (!d.vsyncUnusable) {
      d.blankOwed = true;
      return true;
    }
  }
  d.blankOwed = false;
  WaitForClockBlank(RefreshRate(window));
  return true;
}

bool GetDdOverlayCaps(DdDevice* device, uint32_t* minStretch, uint32_t* maxStretch, void* caps380) {
  if (!device) return false;
  // No overlay hardware: the stretch factors say overlays are unusable.
  if (minStretch) *minStretch = 1000;
  if (maxStretch) *maxStretch = 2000;
  if (caps380) std::memset(caps380, 0, 380);
  return true;
}

// ---- surfaces ----

DdSurface* CreateDdSurface(DdDevice* device, const DdSurfaceDesc* desc) {
  if (!device || !desc) return nullptr;
  if (ShouldFail(Fault::DdrawCreateSurface)) return nullptr;
  DisplayState& d = Display();
  uint32_t caps = desc->Caps;
  if (caps & kCapsOverlay) return nullptr;  // no overlay hardware
  int w = desc->Width, h = desc->Height;
  DdPixelFormat format;
  int modeW, modeH, modeBits;
  CurrentMode(&modeW, &modeH, &modeBits);
  if (caps & kCapsPrimarySurface) {
    w = modeW, h = modeH;
    format = FormatForBits(modeBits);
  } else {
    // Any size a graphic can have (16-bit sides), within 1 GiB of pixels.
    if (w <= 0 || h <= 0 || w > 65535 || h > 65535) return nullptr;
    format = desc->HasPixelFormat ? desc->PixelFormat : FormatForBits(modeBits);
    if (format.Flags & kPfFourCC) return nullptr;
    // A depth buffer needs a depth format, and only a depth buffer has one.
    if (((caps & kCapsZBuffer) != 0) != ((format.Flags & kPfZBuffer) != 0)) return nullptr;
    if (format.BitCount != 8 && format.BitCount != 16 && format.BitCount != 24 && format.BitCount != 32)
      return nullptr;
    if (static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * (format.BitCount / 8) > (1ull << 30)) return nullptr;
  }
  bool flipChain = (caps & kCapsPrimarySurface) && (caps & kCapsFlip) && (caps & kCapsComplex);
  int buffers = 1 + (flipChain ? std::clamp(desc->BackBufferCount, 1, 2) : 0);
  // Placement: system memory when asked; else video memory while it lasts
  // (an explicit video-memory request fails when it does not fit).
  bool wantSystem = (caps & kCapsSystemMemory) != 0 || (desc->Caps2 & kCaps2TextureManage) != 0;
  bool inVideo = false;
  int pitch = ((w * static_cast<int>(std::max(1u, format.BitCount / 8)) + 15) & ~15) + 16;
  uint64_t need = static_cast<uint64_t>(pitch) * h * buffers;
  // The display's own surfaces always exist, whatever memory is left.
  if (caps & kCapsPrimarySurface) {
    inVideo = true;
  } else if (!wantSystem) {
    if (d.videoUsed + need <= d.controls.videoTotal) {
      inVideo = true;
    } else if (caps & kCapsVideoMemory) {
      return nullptr;
    }
  }
  uint32_t placed = (caps & ~(kCapsVideoMemory | kCapsSystemMemory)) | (inVideo ? kCapsVideoMemory : kCapsSystemMemory);
  DdSurface* s = NewSurface(device, placed, w, h, format);
  if (!s) return nullptr;
  if (inVideo) {
    s->videoBytes = static_cast<uint32_t>(need / buffers);
    d.videoUsed += s->videoBytes;
  }
  for (int i = 1; i < buffers; ++i) {
    DdSurface* b = NewSurface(device, (placed & ~(kCapsPrimarySurface)) | kCapsBackBuffer, w, h, format);
    if (!b) {
      ReleaseDdSurface(s);
      return nullptr;
    }
    b->owner = s;
    b->videoBytes = s->videoBytes;
    d.videoUsed += b->videoBytes;
    s->chain.push_back(b);
  }
  return s;
}

void ReleaseDdSurface(DdSurface* surface) {
  if (!surface) return;
  if (surface->owner) return;  // back buffers go with their primary
  if (--surface->refs > 0) return;
  for (DdSurface* b : surface->chain) FreeSurface(b);
  FreeSurface(surface);
}

DdSurface* GetDdAttachedBackBuffer(DdSurface* primary) {
  if (!primary || primary->chain.empty()) return nullptr;
  return primary->chain.front();
}

bool EnumDdAttachedSurfaces(DdSurface* primary, int (*fn)(DdSurface*, void*), void* context) {
  if (!primary || !fn) return false;
  std::vector<DdSurface*> chain = primary->chain;
  for (DdSurface* b : chain) {
    if (!fn(b, context)) break;
  }
  return true;
}

uint32_t GetDdSurfaceCaps(DdSurface* surface) { return surface ? surface->caps : 0; }

void GetDdSurfaceSize(DdSurface* surface, int* width, int* height) {
  if (width) *width = surface ? surface->width : 0;
  if (height) *height = surface ? surface->height : 0;
}

void GetDdSurfacePixelFormat(DdSurface* surface, DdPixelFormat* out) {
  if (surface && out) *out = surface->format;
}

bool LockDdSurface(DdSurface* surface, uint32_t flags, int* pitch, void** pixels) {
  (void)flags;
  if (!surface || surface->lost || surface->locked) return false;
  if (ShouldFail(Fault::DdrawLock)) return false;
  surface->locked = true;
  if (pitch) *pitch = surface->pitch;
  if (pixels) *pixels = surface->memory.data();
  return true;
}

bool UnlockDdSurface(DdSurface* surface) {
  if (!surface || !surface->locked) return false;
  surface->locked = false;
  // Drawing straight onto the front shows at the next vertical blank or
  // presentation, not after every lock.
  if (surface->caps & kCapsPrimarySurface) Display().dirty = surface;
  return true;
}

bool SetDdColorKey(DdSurface* surface, uint32_t low, uint32_t high) {
  if (!surface) return false;
  surface->hasKey = true;
  surface->keyLow = low;
  surface->keyHigh = high;
  return true;
}

bool BltDdColorFill(DdSurface* surface, const RECT* rect, uint32_t color) {
  if (!surface || surface->lost) return false;
  RECT r = rect ? *rect : RECT{0, 0, surface->width, surface->height};
  NotePrimaryRect(surface, r);
  r = ClipToSize(r, surface->width, surface->height);
  if (r.right > r.left && r.bottom > r.top) {
    uint8_t* p = surface->memory.data() + static_cast<size_t>(r.top) * surface->pitch + r.left * surface->bytes;
    const int w = r.right - r.left, h = r.bottom - r.top;
    switch (surface->bytes) {
      case 1:
        for (int y = 0; y < h; ++y) std::memset(p + static_cast<size_t>(y) * surface->pitch, int(color & 0xFF), w);
        break;
      case 2: raster::FillRows<uint16_t>(p, surface->pitch, w, h, color); break;
      case 4: raster::FillRows<uint32_t>(p, surface->pitch, w, h, color); break;
      default:
        for (int y = 0; y < h; ++y) {
          uint8_t* q = p + static_cast<size_t>(y) * surface->pitch;
          for (int x = 0; x < w; ++x, q += surface->bytes) WritePixel(q, surface->bytes, color);
        }
        break;
    }
  }
  Present(surface);
  return true;
}

bool BltFastDd(DdSurface* dst, int x, int y, DdSurface* src, const RECT* srcRect, uint32_t flags) {
  if (!dst || !src || dst->lost || src->lost) return false;
  if (dst->bytes != src->bytes) return false;
  RECT s = srcRect ? *srcRect : RECT{0, 0, src->width, src->height};
  // Clip to the source, moving the destination along.
  if (s.left < 0) x -= s.left, s.left = 0;
  if (s.top < 0) y -= s.top, s.top = 0;
  s.right = std::min(s.right, src->width);
  s.bottom = std::min(s.bottom, src->height);
  // Clip to the destination.
  if (x < 0) s.left -= x, x = 0;
  if (y < 0) s.top -= y, y = 0;
  s.right = std::min(s.right, s.left + (dst->width - x));
  s.bottom = std::min(s.bottom, s.top + (dst->height - y));
  if (s.right <= s.left || s.bottom <= s.top) return true;
  int w = s.right - s.left, h = s.bottom - s.top, bytes = dst->bytes;
  const uint8_t* from = src->memory.data() + static_cast<size_t>(s.top) * src->pitch + s.left * bytes;
  int fromPitch = src->pitch;
  // A block copied onto its own surface where the two overlap is read from
  // a copy taken first: every pixel then shows the source as it was.
  std::vector<uint8_t> before;
  if (src == dst && x < s.right && s.left < x + w && y < s.bottom && s.top < y + h) {
    const size_t rowBytes = static_cast<size_t>(w) * bytes;
    before.resize(rowBytes * h);
    for (int row = 0; row < h; ++row)
      std::memcpy(before.data() + row * rowBytes, from + static_cast<size_t>(row) * src->pitch, rowBytes);
    from = before.data();
    fromPitch = static_cast<int>(rowBytes);
  }
  bool keyed = (flags & kBltFastSrcColorKey) && src->hasKey;
  // A key no pixel of this size can hold keys nothing.
  if (keyed && bytes < 4 && src->keyLow > (1u << (8 * bytes)) - 1) keyed = false;
  // A single key value at 8, 16 or 32 bits: whole rows at a time.
  if (keyed && src->keyLow == src->keyHigh && bytes != 3) {
    raster::SourceRows rows{};
    rows.dst = dst->memory.data() + static_cast<size_t>(y) * dst->pitch + x * bytes;
    rows.dstPitch = dst->pitch;
    rows.read = rows.dst;
    rows.readPitch = rows.dstPitch;
    rows.src = from;
    rows.srcPitch = fromPitch;
    rows.width = w;
    rows.height = h;
    switch (bytes) {
      case 1: raster::CopyKeyedRows<uint8_t>(rows, src->keyLow & 0xFF); break;
      case 2: raster::CopyKeyedRows<uint16_t>(rows, src->keyLow & 0xFFFF); break;
      default: raster::CopyKeyedRows<uint32_t>(rows, src->keyLow); break;
    }
    Present(dst);
    return true;
  }
  if (!keyed) {
    raster::CopyRows(dst->memory.data() + static_cast<size_t>(y) * dst->pitch + x * bytes, dst->pitch, from,
                     fromPitch, static_cast<size_t>(w) * bytes, h);
    Present(dst);
    return true;
  }
  for (int row = 0; row < h; ++row) {
    const uint8_t* sp = from + static_cast<size_t>(row) * fromPitch;
    uint8_t* dp = dst->memory.data() + static_cast<size_t>(y + row) * dst->pitch + x * bytes;
    for (int col = 0; col < w; ++col, sp += bytes, dp += bytes) {
      uint32_t v = ReadPixel(sp, bytes);
      if (v >= src->keyLow && v <= src->keyHigh) continue;
      std::memcpy(dp, sp, bytes);
    }
  }
  // A piece copied onto the front shows within the region the client area
  // was last drawn to; it does not become the shown region itself.
  Present(dst);
  return true;
}

bool BltDd(DdSurface* dst, const RECT* dstRect, DdSurface* src, const RECT* srcRect) {
  if (!dst || !src || dst->lost || src->lost) return false;
  if (dst->bytes != src->bytes) return false;
  RECT s = srcRect ? *srcRect : RECT{0, 0, src->width, src->height};
  RECT d = dstRect ? *dstRect : RECT{0, 0, dst->width, dst->height};
  if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top) return false;
  int sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  if (sw == dw && sh == dh) {
    NotePrimaryRect(dst, d);
    return BltFastDd(dst, d.left, d.top, src, &s, kBltFastNoColorKey);
  }
  // Stretch by nearest pixel; the source must lie inside its surface.
  if (s.left < 0 || s.top < 0 || s.right > src->width || s.bottom > src->height) return false;
  RECT c = ClipToSize(d, dst->width, dst->height);
  int bytes = dst->bytes;
  // Column x shows source column s.left + (x - d.left) * sw / dw: a running
  // quotient and remainder. A row showing the same source row as the one
  // above is that row again.
  const int64_t qStep = sw / dw, rStep = sw % dw;
  const int64_t t0 = static_cast<int64_t>(c.left - d.left) * sw;
  const size_t rowBytes = static_cast<size_t>(std::max(c.right - c.left, 0)) * bytes;
  int lastSy = -1;
  for (int y = c.top; y < c.bottom; ++y) {
    int sy = s.top + static_cast<int>(static_cast<int64_t>(y - d.top) * sh / dh);
    const uint8_t* srow = src->memory.data() + static_cast<size_t>(sy) * src->pitch;
    uint8_t* drow = dst->memory.data() + static_cast<size_t>(y) * dst->pitch;
    if (sy == lastSy && src != dst) {
      std::memcpy(drow + c.left * bytes, drow - dst->pitch + c.left * bytes, rowBytes);
      continue;
    }
    lastSy = sy;
    int64_t q = t0 / dw, r = t0 % dw;
    for (int x = c.left; x < c.right; ++x) {
      std::memcpy(drow + x * bytes, srow + (s.left + q) * bytes, bytes);
      q += qStep;
      r += rStep;
      if (r >= dw) r -= dw, ++q;
    }
  }
  NotePrimaryRect(dst, d);
  Present(dst);
  return true;
}

bool FlipDd(DdSurface* primary, uint32_t flags) {
  if (!primary || primary->chain.empty() || primary->lost || primary->locked) return false;
  for (const DdSurface* b : primary->chain)
    if (b->locked) return false;
  // Front takes the first back buffer's pixels, each back buffer the next
  // one's, and the last back buffer the old front's.
  std::vector<uint8_t> front = std::move(primary->memory);
  primary->memory = std::move(primary->chain.front()->memory);
  for (size_t i = 0; i + 1 < primary->chain.size(); ++i) {
    primary->chain[i]->memory = std::move(primary->chain[i + 1]->memory);
  }
  primary->chain.back()->memory = std::move(front);
  Present(primary, !(flags & kFlipNoVSync));
  return true;
}

bool IsDdSurfaceLost(DdSurface* surface) {
  return surface && surface->lost;
}

bool IsDdSurfaceLocked(DdSurface* surface) {
  return surface && surface->locked;
}

bool RestoreDdSurface(DdSurface* surface) {
  if (!surface) return false;
  surface->lost = false;
  for (DdSurface* b : surface->chain) b->lost = false;
  return true;
}

bool SetDdSurfacePalette(DdSurface* surface, DdPalette* palette) {
  if (!surface) return false;
  surface->palette = palette;
  return true;
}

bool SetDdSurfaceClipper(DdSurface* surface, DdClipper* clipper) {
  if (!surface) return false;
  surface->clipper = clipper;
  return true;
}

bool GetDdColorKey(DdSurface* surface, uint32_t* low, uint32_t* high) {
  if (!surface || !surface->hasKey) return false;
  if (low) *low = surface->keyLow;
  if (high) *high = surface->keyHigh;
  return true;
}

bool AttachDdSurface(DdSurface* target, DdSurface* depth) {
  if (!target || !depth || target == depth || !(depth->caps & kCapsZBuffer)) return false;
  if (target->depth || depth->depthOf) return false;
  target->depth = depth;
  depth->depthOf = target;
  ++depth->refs;
  return true;
}

bool DetachDdSurface(DdSurface* target, DdSurface* depth) {
  if (!target || !depth || target->depth != depth) return false;
  target->depth = nullptr;
  depth->depthOf = nullptr;
  ReleaseDdSurface(depth);
  return true;
}

void AddDdSurfaceRef(DdSurface* surface) {
  if (surface && !surface->owner) ++surface->refs;
}

DdSurface* GetDdAttachedDepth(DdSurface* target) { return target ? target->depth : nullptr; }

bool BltDdDepthFill(DdSurface* depth, const RECT* rect, uint32_t depthValue) {
  if (!depth || depth->lost || !(depth->caps & kCapsZBuffer)) return false;
  RECT r = ClipToSize(rect ? *rect : RECT{0, 0, depth->width, depth->height}, depth->width, depth->height);
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* p = depth->memory.data() + static_cast<size_t>(y) * depth->pitch + r.left * depth->bytes;
    for (int x = r.left; x < r.right; ++x, p += depth->bytes) WritePixel(p, depth->bytes, depthValue);
  }
  return true;
}

bool GetDdSurfaceMemory(DdSurface* surface, void** pixels, int* pitch, int* width, int* height, int* bits) {
  if (!surface || surface->lost) return false;
  if (pixels) *pixels = surface->memory.data();
  if (pitch) *pitch = surface->pitch;
  if (width) *width = surface->width;
  if (height) *height = surface->height;
  if (bits) *bits = static_cast<int>(surface->format.BitCount);
  return true;
}

bool GetDdSurfacePaletteEntries(DdSurface* surface, uint8_t (*entries)[4]) {
  if (!surface) return false;
  const DdPalette* pal = surface->palette ? surface->palette : surface->owner ? surface->owner->palette : nullptr;
  // A surface without a palette of its own shows through the display's.
  for (DdSurface* s : Display().live) {
    if (!pal && (s->caps & kCapsPrimarySurface) && s->palette) pal = s->palette;
  }
  if (!pal) return false;
  std::memcpy(entries, pal->entries, sizeof(pal->entries));
  return true;
}

void PresentDdPrimary(DdSurface* surface) {
  if (surface && (surface->caps & kCapsPrimarySurface)) Display().dirty = surface;
}

void ShowDdPrimary(DdSurface* surface) {
  if (surface && !surface->lost) Present(surface);
}

// ---- palettes ----

DdPalette* CreateDdPalette(DdDevice* device, uint32_t flags, const uint8_t entries[256][4]) {
  (void)flags;
  if (!device) return nullptr;
  auto* p = new DdPalette{};
  if (entries) std::memcpy(p->entries, entries, sizeof(p->entries));
  return p;
}

void ReleaseDdPalette(DdPalette* palette) {
  if (!palette) return;
  for (DdSurface* s : Display().live) {
    if (s->palette == palette) s->palette = nullptr;
  }
  delete palette;
}

bool SetDdPaletteEntries(DdPalette* palette, int start, int count, const uint8_t (*entries)[4]) {
  if (!palette || start < 0 || count < 0 || start + count > 256) return false;
  std::memcpy(palette->entries[start], entries, static_cast<size_t>(count) * 4);
  return true;
}

bool GetDdPaletteEntries(DdPalette* palette, int start, int count, uint8_t (*entries)[4]) {
  if (!palette || start < 0 || count < 0 || start + count > 256) return false;
  std::memcpy(entries, palette->entries[start], static_cast<size_t>(count) * 4);
  return true;
}

// ---- clippers ----

DdClipper* CreateDdClipper(DdDevice* device) {
  if (!device) return nullptr;
  return new DdClipper{nullptr};
}

void ReleaseDdClipper(DdClipper* clipper) {
  if (!clipper) return;
  for (DdSurface* s : Display().live) {
    if (s->clipper == clipper) s->clipper = nullptr;
  }
  delete clipper;
}

bool SetDdClipperWindow(DdClipper* clipper, void* window) {
  if (!clipper) return false;
  clipper->window = window;
  return true;
}

}  // namespace plat

namespace plat::test {

void SetDesktopSize(int width, int height) {
  Display().controls.desktopW = width;
  Display().controls.desktopH = height;
}

void SetVideoMemorySize(uint32_t bytes) { Display().controls.videoTotal = bytes; }

void RefuseDisplayMode(int width, int height, int bits, int refreshRate) {
  Display().controls.refusals.push_back({width, height, bits, refreshRate});
}

void UseDisplay555(bool on) { Display().controls.use555 = on; }

void SetNextCooperativeResult(DdResult code) {
  Display().controls.haveNextCoop = true;
  Display().controls.nextCoop = code;
}

void MarkSurfaceLost(DdSurface* surface) {
  if (!surface) return;
  surface->lost = true;
  for (DdSurface* b : surface->chain) b->lost = true;
}

void MarkAllSurfacesLost() {
  // As on a real display, only surfaces in video memory are lost.
  for (DdSurface* s : Display().live) {
    if (s->caps & kCapsVideoMemory) s->lost = true;
  }
}

void ResetDisplay() { Display().controls.Reset(); }

int LiveSurfaceCount() { return static_cast<int>(Display().live.size()); }
int DisplayModeSetCount() { return Display().modeSetCount; }

bool GetPresentedFrame(int* width, int* height, std::vector<uint32_t>* pixels) {
  DisplayState& d = Display();
  if (d.dirty) Present(d.dirty);
  if (!d.haveFrame) return false;
  if (width) *width = d.frameW;
  if (height) *height = d.frameH;
  if (pixels) *pixels = d.frame;
  return true;
}

int PresentCount() { return Display().presentCount; }

void KeepPresentedFrames(bool on) {
  DisplayControls& c = Display().controls;
  c.keepFrames = on;
  if (!on) c.keptFrames.clear();
}

std::vector<std::vector<uint32_t>> TakePresentedFrames() {
  DisplayState& d = Display();
  if (d.dirty) Present(d.dirty);
  return std::exchange(d.controls.keptFrames, {});
}

void ShowInDummyWindow(bool on) { Display().controls.showInDummyWindow = on; }

bool ReadShownWindow(int* width, int* height, std::vector<uint32_t>* pixels) {
  DisplayState& d = Display();
  if (d.dirty) Present(d.dirty);
  const DisplayControls& c = d.controls;
  if (c.shown.empty()) return false;
  if (width) *width = c.shownW;
  if (height) *height = c.shownH;
  if (pixels) *pixels = c.shown;
  return true;
}

}  // namespace plat::test
