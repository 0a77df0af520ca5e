#pragma once
// Test controls of the 3D device (see platform/d3d.h).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d.h"

namespace plat::test {

// A machine without Direct3D: the display device offers no Direct3D object
// while this is off (default on).
void SetDirect3DAvailable(bool on);
bool IsDirect3DAvailable();

// What the next Direct3D object offers; an empty list means the default
// (a HAL and a TnL HAL at 16 and 32 bits with power-of-two textures of 1 to
// 2048 texels; a 16-bit depth format after a 24-bit one with stencil; the
// texture formats 5-5-5, 5-6-5, X8R8G8B8, A1R5G5B5, A4R4G4B4, A8R8G8B8).
struct D3dDeviceOffer {
  const D3dGuid* guid;
  const char* name;
  D3dDeviceDesc desc;
};
void SetD3dDevices(const std::vector<D3dDeviceOffer>& devices);
void SetD3dZBufferFormats(const std::vector<DdPixelFormat>& formats);
void SetD3dTextureFormats(const std::vector<DdPixelFormat>& formats);
// Defaults back, availability on, recording off and cleared.
void ResetDirect3D();

// The formats named in the defaults, for tests that build their own lists.
DdPixelFormat D3dFormatRgb(uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0);
DdPixelFormat D3dFormatDepth(uint32_t bits, bool stencil);

// Every device call, recorded while recording is on. `op` is the call's
// name ("SetRenderState", "DrawPrimitive", ...); a, b, c its integer
// arguments in order (state and value, stage, type and value, primitive type
// and vertex format and count, ...); surface the surface argument; the
// vertex bytes and indices of draws are copied.
struct D3dCall {
  std::string op;
  uint32_t a = 0, b = 0, c = 0;
  const void* surface = nullptr;
  std::vector<uint8_t> vertices;
  std::vector<uint16_t> indices;
  D3dViewport viewport{};
};
void RecordD3dCalls(bool on);

// What a draw sees: its render target and texture (null for none), the
// device's states, viewport and the draw's own arguments.
struct D3dDrawView {
  DdSurface* target;
  DdSurface* texture;
  const uint32_t* renderState;  // kRenderStateCount values
  const uint32_t* stageState;   // stage 0, kTextureStageStateCount values
  D3dViewport viewport;
  uint32_t type, fvf;
  const void* vertices;
  uint32_t vertexCount;
  const uint16_t* indices;  // null for a plain draw
  uint32_t indexCount;
};
// Called just before and just after every draw the device accepts (for
// tests that check each draw against a model); null to stop.
void SetD3dDrawObserver(void (*observer)(const D3dDrawView& view, bool after, void* context), void* context);
const std::vector<D3dCall>& D3dCalls();
void ClearD3dCalls();
// Live devices and objects (leak checks).
int LiveD3dDeviceCount();
int LiveD3dObjectCount();

}  // namespace plat::test
