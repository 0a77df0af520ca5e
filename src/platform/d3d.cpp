// The 3D device: the Direct3D object and its enumerations, device records
// with their render and texture states, transforms, lights and material,
// texture loads, and the test controls (recording of calls).
#include "platform/d3d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d_internal.h"
#include "platform/faults.h"
#include "platform/testing.h"
#include "platform/testing_d3d.h"

namespace plat {

// Three device identities. DefaultDevices offers them in this order, and CreateD3dDevice copies
// the chosen one's Kind into the new device record.
const D3dGuid kD3dRgbDevice{1};
const D3dGuid kD3dHalDevice{2};
const D3dGuid kD3dTnLHalDevice{3};

// Each list is copied from the test controls (or their defaults) when QueryD3d makes the object.
// Changing the controls later affects only objects queried after that.
struct D3dObject {
  DdDevice* display;
  std::vector<test::D3dDeviceOffer> devices;
  std::vector<DdPixelFormat> depthFormats;
  std::vector<DdPixelFormat> textureFormats;
};

namespace {

// What the tests make of the 3D device (see testing_d3d.h), and the live
// counts they check for leaks. Reset by ResetDirect3D.
struct ControlState {
  // When false, QueryD3d refuses every request and no object is made.
  bool available = true;
  // An empty list here means QueryD3d falls back to the matching default list, so clearing a list
  // restores the defaults.
  std::vector<test::D3dDeviceOffer> devices;
  std::vector<DdPixelFormat> depthFormats;
  std::vector<DdPixelFormat> textureFormats;
  // Record appends to calls only while this is true.
  bool recording = false;
  std::vector<test::D3dCall> calls;
  // Called twice around each draw: once with false before the pipeline runs and once with true
  // after it, both times with observerContext.
  void (*observer)(const test::D3dDrawView&, bool, void*) = nullptr;
  void* observerContext = nullptr;

  // Survive a reset: they count what is alive, whoever reset the controls.
  int liveDevices = 0;
  int liveObjects = 0;

  // Copies the live counts aside, rebuilds every other field from its default initializers, then
  // puts the counts back. A reset in the middle of a test therefore cannot hide a leaked device or
  // object.
  void Reset() {
    const int devicesAlive = liveDevices, objectsAlive = liveObjects;
    *this = ControlState{};
    liveDevices = devicesAlive;
    liveObjects = objectsAlive;
  }
};

// As a function-local static, the state is built on first use, so calls made during static
// initialization of other files still find it ready.
ControlState& Control() {
  static ControlState state;
  return state;
}

// Returns null when not recording, which lets callers skip copying vertices and indices. The
// pointer points into the calls vector and stays valid only until the next push_back, so callers
// fill their extra fields at once.
test::D3dCall* Record(const char* op, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, const void* surface = nullptr) {
  ControlState& s = Control();
  if (!s.recording) return nullptr;
  s.calls.push_back({});
  test::D3dCall& call = s.calls.back();
  call.op = op;
  call.a = a;
  call.b = b;
  call.c = c;
  call.surface = surface;
  return &call;
}

// The alpha-pixels flag is set only when an alpha mask is given. For example, (16, 0x7C00, 0x03E0,
// 0x001F, 0x8000) yields a 16-bit format with the alpha flag set; the same call without the last
// argument yields one without it.
DdPixelFormat FormatRgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) {
  DdPixelFormat f{};
  f.Size = sizeof f;
  f.Flags = kPfRgb | (a ? kPfAlphaPixels : 0);
  f.BitCount = bits;
  f.RedMask = r;
  f.GreenMask = g;
  f.BlueMask = b;
  f.AlphaMask = a;
  return f;
}

// Depth formats keep the depth in BitCount and the depth mask in GreenMask;
// with stencil, RedMask holds the stencil depth and BlueMask its mask.
DdPixelFormat FormatDepth(uint32_t bits, bool stencil) {
  DdPixelFormat f{};
  f.Size = sizeof f;
  f.Flags = kPfZBuffer | (stencil ? kPfStencilBuffer : 0);
  f.BitCount = bits;
  f.RedMask = stencil ? 8 : 0;
  // Without stencil, a 16-bit depth gives (1 << 16) - 1 = 0xFFFF. A 32-bit depth takes the literal
  // full mask, because shifting by 32 would be undefined. With stencil, the depth mask is always
  // the upper 24 bits.
  f.GreenMask = stencil ? 0xFFFFFF00u : (bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
  f.BlueMask = stencil ? 0xFFu : 0;
  return f;
}

// Accepts 16- and 32-bit render targets and power-of-two textures from 1 to 2048 on a side, with
// eight active lights.
D3dDeviceDesc DefaultDesc(const D3dGuid* guid) {
  D3dDeviceDesc d{};
  d.DeviceGuid = guid;
  d.RenderBitDepths = kBitDepth16 | kBitDepth32;
  d.TriTextureCaps = kTexCapsPow2;
  d.MinTextureWidth = d.MinTextureHeight = 1;
  d.MaxTextureWidth = d.MaxTextureHeight = 2048;
  d.MaxActiveLights = 8;
  return d;
}

// The order matters: EnumD3dDevices reports devices in this order.
std::vector<test::D3dDeviceOffer> DefaultDevices() {
  return {
      {&kD3dRgbDevice, "RGB Emulation", DefaultDesc(&kD3dRgbDevice)},
      {&kD3dHalDevice, "Direct3D HAL", DefaultDesc(&kD3dHalDevice)},
      {&kD3dTnLHalDevice, "Direct3D T&L HAL", DefaultDesc(&kD3dTnLHalDevice)},
  };
}

// A 32-bit format with an 8-bit stencil first, then a plain 16-bit depth format.
std::vector<DdPixelFormat> DefaultDepthFormats() {
  return {FormatDepth(32, true), FormatDepth(16, false)};
}

// The formats without alpha come first (16-bit 5-5-5 and 5-6-5, then 32-bit 8-8-8), followed by
// the alpha formats 1-5-5-5, 4-4-4-4 and 8-8-8-8.
std::vector<DdPixelFormat> DefaultTextureFormats() {
  return {
      FormatRgb(16, 0x7C00, 0x03E0, 0x001F),
      FormatRgb(16, 0xF800, 0x07E0, 0x001F),
      FormatRgb(32, 0xFF0000, 0x00FF00, 0x0000FF),
      FormatRgb(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
      FormatRgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000),
      FormatRgb(32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u),
  };
}

void Identity(float m[16]) {
  std::memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// A draw with the test controls' observer around it.
void Observed(D3dDevice* d, uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t vertexCount,
              const uint16_t* indices, uint32_t indexCount) {
  // With no observer, the pipeline runs directly. Otherwise one view is built and handed to both
  // observer calls.
  ControlState& c = Control();
  if (!c.observer) {
    RunD3dPipeline(d, type, fvf, vertices, vertexCount, indices, indexCount);
    return;
  }
  const test::D3dDrawView view{d->target, d->texture[0], d->renderState, d->stageState[0], d->viewport, type, fvf,
                               vertices, vertexCount, indices, indexCount};
  c.observer(view, false, c.observerContext);
  RunD3dPipeline(d, type, fvf, vertices, vertexCount, indices, indexCount);
  c.observer(view, true, c.observerContext);
}

// Zeroes all states first, so any state not named here starts at 0. Depth testing is on only if
// the target has a depth surface attached. The viewport covers the whole target with depths 0 to
// 1, and all three transforms start as identity.
void SetDefaults(D3dDevice* d, DdSurface* target) {
  uint32_t* rs = d->renderState;
  std::memset(rs, 0, sizeof d->renderState);
  rs[kRsZEnable] = GetDdAttachedDepth(target) ? 1 : 0;
  rs[8] = 3;  // solid fill
  rs[kRsShadeMode] = kShadeGouraud;
  rs[kRsZWriteEnable] = 1;
  rs[kRsSrcBlend] = kBlendOne;
  rs[kRsDestBlend] = kBlendZero;
  rs[kRsCullMode] = kCullCcw;
  rs[kRsZFunc] = kCmpLessEqual;
  rs[25] = kCmpAlways;  // alpha test function
  rs[kRsTextureFactor] = 0xFFFFFFFFu;
  rs[kRsLighting] = 1;
  rs[kRsColorVertex] = 1;
  rs[kRsLocalViewer] = 1;
  rs[kRsDiffuseMaterialSource] = kMcsColor1;
  rs[kRsSpecularMaterialSource] = kMcsColor2;
  rs[kRsAmbientMaterialSource] = kMcsMaterial;
  rs[kRsEmissiveMaterialSource] = kMcsMaterial;
  for (uint32_t s = 0; s < kTextureStages; ++s) {
    uint32_t* ts = d->stageState[s];
    std::memset(ts, 0, sizeof d->stageState[s]);
    // Only stage 0 is active by default: it modulates the texture with the current colour and
    // takes alpha from the texture. Every later stage is disabled for both colour and alpha.
    ts[kTssColorOp] = s == 0 ? kTopModulate : kTopDisable;
    ts[kTssColorArg1] = kTaTexture;
    ts[kTssColorArg2] = kTaCurrent;
    ts[kTssAlphaOp] = s == 0 ? kTopSelectArg1 : kTopDisable;
    ts[kTssAlphaArg1] = kTaTexture;
    ts[kTssAlphaArg2] = kTaCurrent;
    // The combined address state and its U and V parts start equal, matching how
    // SetD3dTextureStageState mirrors kTssAddress.
    ts[kTssAddress] = ts[kTssAddressU] = ts[kTssAddressV] = kAddressWrap;
    ts[kTssMagFilter] = ts[kTssMinFilter] = kFilterPoint;
    ts[kTssMipFilter] = 1;
  }
  int w = 0, h = 0;
  GetDdSurfaceSize(target, &w, &h);
  d->viewport = {0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f};
  Identity(d->world);
  Identity(d->view);
  Identity(d->projection);
  std::memset(&d->material, 0, sizeof d->material);
}

// Flags and Size are ignored, so two formats with equal depth and masks match even if their flags
// differ.
bool SameFormat(const DdPixelFormat& a, const DdPixelFormat& b) {
  return a.BitCount == b.BitCount && a.RedMask == b.RedMask && a.GreenMask == b.GreenMask &&
         a.BlueMask == b.BlueMask && a.AlphaMask == b.AlphaMask;
}

// Depth of a render target the device draws at.
uint32_t DepthBit(DdSurface* target) {
  // Any depth other than 16 or 32 yields 0. Because 0 shares no bit with a device's
  // RenderBitDepths, CreateD3dDevice and SetD3dRenderTarget then refuse, for instance, a 24-bit
  // target.
  DdPixelFormat f{};
  GetDdSurfacePixelFormat(target, &f);
  switch (f.BitCount) {
    case 16:
      return kBitDepth16;
    case 32:
      return kBitDepth32;
    default:
      return 0;
  }
}

// Each slot holds one reference to its surface. Setting the slot to the surface it already holds
// returns early, so the reference count stays unchanged.
void Swap(DdSurface*& slot, DdSurface* surface) {
  if (slot == surface) return;
  AddDdSurfaceRef(surface);
  DdSurface* old = slot;
  slot = surface;
  ReleaseDdSurface(old);
}

}  // namespace

// ---- object ----

bool QueryD3d(DdDevice* device, D3dObject** out) {
  *out = nullptr;
  // *out is cleared before any check, so every failure leaves the caller holding null.
  ControlState& c = Control();
  if (!device || !c.available) return false;
  auto* o = new D3dObject{device, c.devices.empty() ? DefaultDevices() : c.devices,
                          c.depthFormats.empty() ? DefaultDepthFormats() : c.depthFormats,
                          c.textureFormats.empty() ? DefaultTextureFormats() : c.textureFormats};
  // Counted only on success and undone by ReleaseD3d; tests compare this count to find objects
  // never released.
  ++c.liveObjects;
  *out = o;
  return true;
}

void ReleaseD3d(D3dObject* object) {
  if (!object) return;
  --Control().liveObjects;
  delete object;
}

// Stops as soon as the callback returns 0, yet still reports true. The offer's name is passed as
// both the description and the name.
bool EnumD3dDevices(D3dObject* object,
                    int (*fn)(const char* description, const char* name, const D3dDeviceDesc* desc, void* context),
                    void* context) {
  if (!object || !fn) return false;
  for (const test::D3dDeviceOffer& d : object->devices) {
    if (!fn(d.name, d.name, &d.desc, context)) break;
  }
  return true;
}

// The device argument only has to be non-null: every device gets the same depth-format list.
bool EnumD3dZBufferFormats(D3dObject* object, const D3dGuid* device,
                           int (*fn)(const DdPixelFormat* format, void* context), void* context) {
  if (!object || !fn || !device) return false;
  for (const DdPixelFormat& f : object->depthFormats) {
    if (!fn(&f, context)) break;
  }
  return true;
}

// ---- device ----

bool CreateD3dDevice(D3dObject* object, const D3dGuid* kind, DdSurface* target, D3dDevice** out) {
  *out = nullptr;
  if (!object || !kind || !target) return false;
  if (!(GetDdSurfaceCaps(target) & kCaps3DDevice)) return false;
  const test::D3dDeviceOffer* offer = nullptr;
  // The loop never breaks, so if several offers share a GUID, the last one wins.
  for (const test::D3dDeviceOffer& d : object->devices)
    if (SameGuid(d.desc.DeviceGuid, kind)) offer = &d;
  // The offer must support the target's depth. For example, a 32-bit target needs kBitDepth32 in
  // RenderBitDepths.
  if (!offer || !(offer->desc.RenderBitDepths & DepthBit(target))) return false;
  // The injected fault is checked only after every other check has passed, so it fails only calls
  // that would otherwise succeed.
  if (ShouldFail(Fault::D3dCreateDevice)) return false;
  auto* d = new D3dDevice{};
  d->kind = kind->Kind;
  // The device keeps its own reference to the target; ReleaseD3dDevice gives it back through Swap.
  AddDdSurfaceRef(target);
  d->target = target;
  // Copied, so the device keeps the formats it was created with even if the object is released
  // first.
  d->textureFormats = object->textureFormats;
  SetDefaults(d, target);
  ++Control().liveDevices;
  Record("CreateDevice", kind->Kind, 0, 0, target);
  *out = d;
  return true;
}

// Gives back the reference held on each stage's texture and on the target before freeing the
// record.
void ReleaseD3dDevice(D3dDevice* device) {
  if (!device) return;
  for (DdSurface*& t : device->texture) Swap(t, nullptr);
  Swap(device->target, nullptr);
  --Control().liveDevices;
  Record("ReleaseDevice");
  delete device;
}

bool EnumD3dTextureFormats(D3dDevice* device, int (*fn)(const DdPixelFormat* format, void* context),
                           void* context) {
  if (!device || !fn) return false;
  for (const DdPixelFormat& f : device->textureFormats) {
    if (!fn(&f, context)) break;
  }
  return true;
}

bool SetD3dRenderState(D3dDevice* device, uint32_t state, uint32_t value) {
  // The call is recorded before validation, so refused calls also appear in the log; the other
  // setters below do the same.
  Record("SetRenderState", state, value);
  if (!device || state >= kRenderStateCount) return false;
  device->renderState[state] = value;
  return true;
}

uint32_t GetD3dRenderState(D3dDevice* device, uint32_t state) {
  return device && state < kRenderStateCount ? device->renderState[state] : 0;
}

bool SetD3dTextureStageState(D3dDevice* device, uint32_t stage, uint32_t type, uint32_t value) {
  Record("SetTextureStageState", stage, type, value);
  if (!device || stage >= kTextureStages || type >= kTextureStageStateCount) return false;
  uint32_t* ts = device->stageState[stage];
  ts[type] = value;
  // Setting kTssAddress overwrites both the U and V modes. Setting U or V alone leaves the
  // combined value untouched.
  if (type == kTssAddress) ts[kTssAddressU] = ts[kTssAddressV] = value;
  return true;
}

uint32_t GetD3dTextureStageState(D3dDevice* device, uint32_t stage, uint32_t type) {
  return device && stage < kTextureStages && type < kTextureStageStateCount ? device->stageState[stage][type] : 0;
}

bool SetD3dTexture(D3dDevice* device, uint32_t stage, DdSurface* texture) {
  Record("SetTexture", stage, 0, 0, texture);
  if (!device || stage >= kTextureStages) return false;
  // A null texture clears the stage. A non-null surface must carry texture caps.
  if (texture && !(GetDdSurfaceCaps(texture) & kCapsTexture)) return false;
  Swap(device->texture[stage], texture);
  return true;
}

DdSurface* GetD3dTexture(D3dDevice* device, uint32_t stage) {
  return device && stage < kTextureStages ? device->texture[stage] : nullptr;
}

bool SetD3dRenderTarget(D3dDevice* device, DdSurface* target) {
  Record("SetRenderTarget", 0, 0, 0, target);
  // The target must be a 3D-device surface at 16 or 32 bits; the depth check uses DepthBit, as in
  // CreateD3dDevice.
  if (!device || !target || !(GetDdSurfaceCaps(target) & kCaps3DDevice) || !DepthBit(target)) return false;
  // The viewport stays as set (its scissor is cut to the new target).
  Swap(device->target, target);
  return true;
}

DdSurface* GetD3dRenderTarget(D3dDevice* device) { return device ? device->target : nullptr; }

bool SetD3dViewport(D3dDevice* device, const D3dViewport* viewport) {
  test::D3dCall* call = Record("SetViewport");
  // The log keeps its own copy of the viewport, even for calls that are then refused.
  if (call && viewport) call->viewport = *viewport;
  if (!device || !viewport) return false;
  device->viewport = *viewport;
  return true;
}

bool GetD3dViewport(D3dDevice* device, D3dViewport* out) {
  if (!device || !out) return false;
  *out = device->viewport;
  return true;
}

bool BeginD3dScene(D3dDevice* device) {
  Record("BeginScene");
  // Begin inside an open scene is refused, as is End without Begin; draws require an open scene.
  if (!device || device->inScene) return false;
  device->inScene = true;
  return true;
}

bool EndD3dScene(D3dDevice* device) {
  Record("EndScene");
  if (!device || !device->inScene) return false;
  device->inScene = false;
  return true;
}

bool DrawD3dPrimitive(D3dDevice* device, uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                      uint32_t flags) {
  (void)flags;
  const uint32_t stride = D3dVertexStride(fvf);
  // While recording, count × stride bytes of vertex data are copied into the log before
  // validation. A stride of 0 means the vertex format is not understood, and the draw is then
  // refused.
  if (test::D3dCall* call = Record("DrawPrimitive", type, fvf, count)) {
    if (vertices && stride) {
      const auto* p = static_cast<const uint8_t*>(vertices);
      call->vertices.assign(p, p + size_t(count) * stride);
    }
  }
  if (!device || !device->inScene || type < kPointList || type > kTriangleFan || !stride) return false;
  // A zero count with null vertices is accepted and still passes through the observer and
  // pipeline.
  if (count && !vertices) return false;
  Observed(device, type, fvf, static_cast<const uint8_t*>(vertices), count, nullptr, 0);
  return true;
}

bool DrawD3dIndexedPrimitive(D3dDevice* device, uint32_t type, uint32_t fvf, const void* vertices,
                             uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags) {
  (void)flags;
  const uint32_t stride = D3dVertexStride(fvf);
  if (test::D3dCall* call = Record("DrawIndexedPrimitive", type, fvf, vertexCount)) {
    if (vertices && stride) {
      const auto* p = static_cast<const uint8_t*>(vertices);
      call->vertices.assign(p, p + size_t(vertexCount) * stride);
    }
    // Copies exactly indexCount indices; flags are ignored for indexed draws as well.
    if (indices) call->indices.assign(indices, indices + indexCount);
  }
  if (!device || !device->inScene || type < kPointList || type > kTriangleFan || !stride) return false;
  if ((vertexCount && !vertices) || (indexCount && !indices)) return false;
  Observed(device, type, fvf, static_cast<const uint8_t*>(vertices), vertexCount, indices, indexCount);
  return true;
}

bool SetD3dTransform(D3dDevice* device, uint32_t which, const float matrix[16]) {
  Record("SetTransform", which);
  // The fault is checked before the transform kind, so an injected failure comes first even for an
  // unknown kind.
  if (!device || !matrix || ShouldFail(Fault::D3dSetTransform)) return false;
  float* slot = which == kTransformWorld        ? device->world
                : which == kTransformView       ? device->view
                : which == kTransformProjection ? device->projection
                                                : nullptr;
  if (!slot) return false;
  std::memcpy(slot, matrix, 16 * sizeof(float));
  return true;
}

bool GetD3dTransform(D3dDevice* device, uint32_t which, float matrix[16]) {
  if (!device || !matrix) return false;
  const float* slot = which == kTransformWorld        ? device->world
                      : which == kTransformView       ? device->view
                      : which == kTransformProjection ? device->projection
                                                      : nullptr;
  if (!slot) return false;
  std::memcpy(matrix, slot, 16 * sizeof(float));
  return true;
}

bool SetD3dLight(D3dDevice* device, uint32_t index, const D3dLight* light) {
  Record("SetLight", index);
  if (!device || !light) return false;
  if (light->Type < kLightPoint || light->Type > kLightDirectional) return false;
  // Lights may take any index, but not without bound.
  if (!device->lights.count(index) && device->lights.size() >= 4096) return false;
  D3dLightSlot& slot = device->lights[index];
  slot.light = *light;
  return true;
}

bool EnableD3dLight(D3dDevice* device, uint32_t index, int enable) {
  Record("LightEnable", index, uint32_t(enable));
  if (!device) return false;
  auto it = device->lights.find(index);
  if (it == device->lights.end()) {
    // Enabling an index never set makes it a default white directional light.
    if (device->lights.size() >= 4096) return false;
    D3dLightSlot slot{};
    slot.light.Type = kLightDirectional;
    slot.light.Diffuse = {1, 1, 1, 0};
    slot.light.Direction[2] = 1;
    it = device->lights.emplace(index, slot).first;
  }
  // Any non-zero value enables the light. The flag survives later SetD3dLight calls on the same
  // index.
  it->second.enabled = enable != 0;
  return true;
}

bool SetD3dMaterial(D3dDevice* device, const D3dMaterial* material) {
  Record("SetMaterial");
  if (!device || !material || ShouldFail(Fault::D3dSetMaterial)) return false;
  device->material = *material;
  return true;
}

bool LoadD3dTexture(D3dDevice* device, DdSurface* dest, int destX, int destY, DdSurface* source,
                    const RECT* srcRect) {
  Record("Load", uint32_t(destX), uint32_t(destY), 0, dest);
  if (!device || !dest || !source || ShouldFail(Fault::D3dLoad)) return false;
  DdPixelFormat df{}, sf{};
  GetDdSurfacePixelFormat(dest, &df);
  GetDdSurfacePixelFormat(source, &sf);
  // Both surfaces must have the same depth and masks; no conversion is done.
  if (!SameFormat(df, sf)) return false;
  void *dp = nullptr, *sp = nullptr;
  int dPitch = 0, sPitch = 0, dw = 0, dh = 0, sw = 0, sh = 0, bits = 0;
  if (!GetDdSurfaceMemory(dest, &dp, &dPitch, &dw, &dh, &bits) || !GetDdSurfaceMemory(source, &sp, &sPitch, &sw, &sh, nullptr))
    return false;
  // Clipping works in two passes. Negative source edges shift the destination, and the rectangle
  // is cut to the source size; then negative destination edges shift the source, and it is cut to
  // the room left in the destination. Example: a 10×4 source into an 8×8 destination at x = 5
  // gives a right edge of min(10, 0 + 3) = 3, so three columns are copied.
  RECT r = srcRect ? *srcRect : RECT{0, 0, sw, sh};
  if (r.left < 0) destX -= r.left, r.left = 0;
  if (r.top < 0) destY -= r.top, r.top = 0;
  r.right = std::min(r.right, sw);
  r.bottom = std::min(r.bottom, sh);
  if (destX < 0) r.left -= destX, destX = 0;
  if (destY < 0) r.top -= destY, destY = 0;
  r.right = std::min(r.right, r.left + (dw - destX));
  r.bottom = std::min(r.bottom, r.top + (dh - destY));
  // A rectangle clipped to nothing still counts as a successful load.
  if (r.right <= r.left || r.bottom <= r.top) return true;
  // Bytes per pixel come from the destination's bit count, which equals the source's after the
  // format check.
  const int bytes = bits / 8;
  for (int y = r.top; y < r.bottom; ++y) {
    // memmove is used, so the copy stays correct even when source and destination overlap in
    // memory.
    std::memmove(static_cast<uint8_t*>(dp) + size_t(destY + y - r.top) * dPitch + size_t(destX) * bytes,
                 static_cast<const uint8_t*>(sp) + size_t(y) * sPitch + size_t(r.left) * bytes,
                 size_t(r.right - r.left) * bytes);
  }
  return true;
}

}  // namespace plat

namespace plat::test {

// These controls are read only by later QueryD3d calls; existing objects keep what they copied.
void SetDirect3DAvailable(bool on) { Control().available = on; }
bool IsDirect3DAvailable() { return Control().available; }
void SetD3dDevices(const std::vector<D3dDeviceOffer>& devices) { Control().devices = devices; }
void SetD3dZBufferFormats(const std::vector<DdPixelFormat>& formats) { Control().depthFormats = formats; }
void SetD3dTextureFormats(const std::vector<DdPixelFormat>& formats) { Control().textureFormats = formats; }

// Clears every control, including the recorded calls and the observer, but keeps the live counts.
void ResetDirect3D() { Control().Reset(); }

DdPixelFormat D3dFormatRgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return FormatRgb(bits, r, g, b, a);
}

DdPixelFormat D3dFormatDepth(uint32_t bits, bool stencil) { return FormatDepth(bits, stencil); }

void RecordD3dCalls(bool on) { Control().recording = on; }
void SetD3dDrawObserver(void (*observer)(const D3dDrawView& view, bool after, void* context), void* context) {
  Control().observer = observer;
  Control().observerContext = context;
}
// A reference to the live log: later recorded calls and ClearD3dCalls change what it shows.
const std::vector<D3dCall>& D3dCalls() { return Control().calls; }
void ClearD3dCalls() { Control().calls.clear(); }
// These counts drop below zero only if something is released more often than it was made.
int LiveD3dDeviceCount() { return Control().liveDevices; }
int LiveD3dObjectCount() { return Control().liveObjects; }

}  // namespace plat::test
