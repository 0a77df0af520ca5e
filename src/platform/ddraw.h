#pragma once
// The 2D display device: display modes, memory surfaces, flip chains,
// palettes, clippers, vertical-blank waits and presentation of the front
// surface in the SDL window. Every surface lives in RAM; the placement caps
// (video or system memory) are only reported, because the library branches
// on them. Rows are padded beyond their width so that pitch mistakes show.
//
// Results: bool for success or failure; setting the cooperative level
// answers a DdResult, because the library accepts some refusals (window or
// mode already set) as success. Devices, surfaces, palettes and clippers
// come back as a pointer (null on failure), amounts and formats as values.
// A lock or blit on a lost surface fails like any other refusal: callers
// that must know ask IsDdSurfaceLost.
#include <cstdint>

#include "gralt.h"

namespace plat {

struct DdDevice;
struct DdSurface;
struct DdPalette;
struct DdClipper;

// What setting the cooperative level answers. The three refusals that say
// the window or mode is already in place count as success for the library.
enum class DdResult { Ok, Failed, HwndSubclassed, HwndAlreadySet, ExclusiveModeAlreadySet };

// Surface capabilities (bit values as the library stores and tests them).
constexpr uint32_t kCapsBackBuffer = 0x4;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsFlip = 0x10;
constexpr uint32_t kCapsOffscreenPlain = 0x40;
constexpr uint32_t kCapsOverlay = 0x80;
constexpr uint32_t kCapsPrimarySurface = 0x200;
constexpr uint32_t kCapsSystemMemory = 0x800;
constexpr uint32_t kCapsTexture = 0x1000;
constexpr uint32_t kCaps3DDevice = 0x2000;
constexpr uint32_t kCapsVideoMemory = 0x4000;
constexpr uint32_t kCapsZBuffer = 0x20000;
// Second capabilities word: a texture whose memory Direct3D manages (kept
// in system memory here, so it survives a lost display).
constexpr uint32_t kCaps2TextureManage = 0x10;

// Cooperative levels.
constexpr uint32_t kCoopFullscreen = 0x1;
constexpr uint32_t kCoopNormal = 0x8;
constexpr uint32_t kCoopExclusive = 0x10;
constexpr uint32_t kCoopMultithreaded = 0x400;

// Pixel-format flags.
constexpr uint32_t kPfAlphaPixels = 0x1;
constexpr uint32_t kPfAlpha = 0x2;
constexpr uint32_t kPfFourCC = 0x4;
constexpr uint32_t kPfPaletteIndexed8 = 0x20;
constexpr uint32_t kPfRgb = 0x40;
constexpr uint32_t kPfZBuffer = 0x400;
constexpr uint32_t kPfStencilBuffer = 0x4000;
constexpr uint32_t kPfLuminance = 0x20000;
constexpr uint32_t kPfBumpLuminance = 0x40000;
constexpr uint32_t kPfBumpDuDv = 0x80000;

// Flip flags.
constexpr uint32_t kFlipWait = 0x1;
constexpr uint32_t kFlipNoVSync = 0x8;

// BltFast flags.
constexpr uint32_t kBltFastNoColorKey = 0x0;
constexpr uint32_t kBltFastSrcColorKey = 0x1;

// Lock flags (accepted and ignored: all memory is always readable).
constexpr uint32_t kLockWait = 0x1;
constexpr uint32_t kLockReadOnly = 0x10;
constexpr uint32_t kLockWriteOnly = 0x20;

// A pixel format: 32 bytes, as the library copies it around. For a depth
// format (kPfZBuffer) BitCount is the depth in bits and GreenMask the depth
// mask.
struct DdPixelFormat {
  uint32_t Size;  // 32
  uint32_t Flags;
  uint32_t FourCC;
  uint32_t BitCount;
  uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
};

// What a surface is asked for. BackBufferCount is read for a complex
// primary; PixelFormat when HasPixelFormat is set (else the display's).
struct DdSurfaceDesc {
  uint32_t Caps;
  int Width, Height;
  int BackBufferCount;
  bool HasPixelFormat;
  DdPixelFormat PixelFormat;
  uint32_t Caps2;
};

struct DdDeviceIdentifier {
  char Driver[512];
  char Description[512];
  uint64_t DriverVersion;
};

// ---- device ----
// Creates the device object (Fault::DdrawCreate); null on failure. It must
// be initialised for a device guid before use (Fault::DdrawInitialize); when
// that fails the caller releases it.
DdDevice* CreateDdDevice(const void* guid);
bool InitializeDdDevice(DdDevice* device, const void* guid);
void ReleaseDdDevice(DdDevice* device);
bool GetDdDeviceIdentifier(DdDevice* device, DdDeviceIdentifier* out);
bool GetDdVideoMemory(DdDevice* device, uint32_t caps, uint32_t* total, uint32_t* free);
// Ok or a refusal (configurable by the test controls).
DdResult SetDdCooperativeLevel(DdDevice* device, void* window, uint32_t flags);
// False when the display refuses the mode (refresh 0 = default rate).
bool SetDdDisplayMode(DdDevice* device, int width, int height, int bits, int refreshRate);
bool RestoreDdDisplayMode(DdDevice* device);
// The mode in force: the set one, or the desktop's.
bool GetDdDisplayMode(DdDevice* device, int* width, int* height, DdPixelFormat* format);
bool FlipDdToGdiSurface(DdDevice* device);
// Waits for the next vertical blank. Where the device's window is shown
// through a renderer that waits for blanks, the next presentation in it
// shows at the blank (a second wait before one waits at once); elsewhere
// the platform clock paces it at the display's refresh rate (60 Hz where
// that is not known).
bool WaitDdVerticalBlank(DdDevice* device);
// Overlay support of the device: capabilities of the first-version
// interface (false when it cannot be had) and the stretch factors.
bool GetDdOverlayCaps(DdDevice* device, uint32_t* minStretch, uint32_t* maxStretch, void* caps380);

// ---- surfaces ----
// A surface as described (Fault::DdrawCreateSurface); null when the
// description is refused or video memory asked for explicitly is full.
DdSurface* CreateDdSurface(DdDevice* device, const DdSurfaceDesc* desc);
// Drops one reference; the last one releases the surface and, for a flip
// chain, its back buffers (a back buffer itself goes only with its
// primary). Attaching a depth buffer and the 3D device's use of a surface
// as texture or render target each hold a reference.
void ReleaseDdSurface(DdSurface* surface);
void AddDdSurfaceRef(DdSurface* surface);
DdSurface* GetDdAttachedBackBuffer(DdSurface* primary);
// Calls fn for every surface attached to the primary; fn returns 0 to stop.
bool EnumDdAttachedSurfaces(DdSurface* primary, int (*fn)(DdSurface*, void*), void* context);
uint32_t GetDdSurfaceCaps(DdSurface* surface);
void GetDdSurfaceSize(DdSurface* surface, int* width, int* height);
void GetDdSurfacePixelFormat(DdSurface* surface, DdPixelFormat* out);
// Lock of the whole surface: true with pitch and pixels, false when lost or
// refused (Fault::DdrawLock).
bool LockDdSurface(DdSurface* surface, uint32_t flags, int* pitch, void** pixels);
bool UnlockDdSurface(DdSurface* surface);
bool SetDdColorKey(DdSurface* surface, uint32_t low, uint32_t high);
// The source colour key; false when none was set.
bool GetDdColorKey(DdSurface* surface, uint32_t* low, uint32_t* high);
// A depth buffer (kCapsZBuffer) attached to a render target, and taken off
// again; false for a surface that is not a depth buffer or not attached there.
bool AttachDdSurface(DdSurface* target, DdSurface* depth);
bool DetachDdSurface(DdSurface* target, DdSurface* depth);
DdSurface* GetDdAttachedDepth(DdSurface* target);
// Fills the rectangle (null: whole surface) of a depth buffer; clipped.
bool BltDdDepthFill(DdSurface* depth, const RECT* rect, uint32_t depthValue);
// Fills the rectangle (null: whole surface) with a pixel value; clipped.
bool BltDdColorFill(DdSurface* surface, const RECT* rect, uint32_t color);
// Copies srcRect of src into dstRect of dst (null rect: whole surface); a
// clipper on dst cuts to its window's client area. Sizes that differ are
// stretched by nearest pixel. Clipped to both surfaces; false for a lost
// surface, differing pixel sizes, an empty rectangle or a stretch whose
// source leaves its surface.
bool BltDd(DdSurface* dst, const RECT* dstRect, DdSurface* src, const RECT* srcRect);
// Copies srcRect of src to (x, y) of dst; kBltFastSrcColorKey skips the
// source key. Clipped to both surfaces (nothing left to copy is success).
bool BltFastDd(DdSurface* dst, int x, int y, DdSurface* src, const RECT* srcRect, uint32_t flags);
// Rotates the flip chain of a primary and shows the new front: at the
// vertical blank unless kFlipNoVSync, where it is shown in a window (by the
// renderer's vsync on a real display, else paced by the platform clock).
// Refused while a surface of the chain is locked (busy): the rotation would
// move the locked pixels under another surface.
bool FlipDd(DdSurface* primary, uint32_t flags);
// True while the surface is lost.
bool IsDdSurfaceLost(DdSurface* surface);
// True while the surface is locked (a lock asked now would be refused).
bool IsDdSurfaceLocked(DdSurface* surface);
bool RestoreDdSurface(DdSurface* surface);
bool SetDdSurfacePalette(DdSurface* surface, DdPalette* palette);
bool SetDdSurfaceClipper(DdSurface* surface, DdClipper* clipper);
// Raw access for the GDI device context over a surface.
bool GetDdSurfaceMemory(DdSurface* surface, void** pixels, int* pitch, int* width, int* height, int* bits);
// The palette a surface shows through (its own, else the display's); false
// when it has none.
bool GetDdSurfacePaletteEntries(DdSurface* surface, uint8_t (*entries)[4]);
// Marks a primary changed outside a blit or flip: it is shown again at the
// next vertical blank or presentation.
void PresentDdPrimary(DdSurface* surface);
// Shows a primary as it stands, at once and without waiting for a blank
// (the picture put back into it after the device was made again).
void ShowDdPrimary(DdSurface* surface);

// ---- palettes (entries are red, green, blue, flags) ----
DdPalette* CreateDdPalette(DdDevice* device, uint32_t flags, const uint8_t entries[256][4]);
void ReleaseDdPalette(DdPalette* palette);
// False for a range outside the 256 entries.
bool SetDdPaletteEntries(DdPalette* palette, int start, int count, const uint8_t (*entries)[4]);
bool GetDdPaletteEntries(DdPalette* palette, int start, int count, uint8_t (*entries)[4]);

// ---- clippers ----
DdClipper* CreateDdClipper(DdDevice* device);
void ReleaseDdClipper(DdClipper* clipper);
bool SetDdClipperWindow(DdClipper* clipper, void* window);

}  // namespace plat
