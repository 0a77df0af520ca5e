#pragma once
// The 3D device: a software Direct3D 7 of our own that draws into the
// display device's memory surfaces (platform/ddraw.h). It offers HAL devices
// at 16 and 32 bits, a 16-bit depth format, the texture formats 5-6-5 and
// 5-5-5 (as the screen), X8R8G8B8, A4R4G4B4, A8R8G8B8 and A1R5G5B5, render
// and stage-0 texture states, transformed (screen) and untransformed (world)
// vertices, lights and a material.
//
// Results: bool for success or failure (a bad argument, a call outside a
// scene, an injected fault); no caller branches on which failure it was, so
// there is no result code. Objects come back through an out-pointer (null on
// failure), states and the current texture and target as values. The
// enumeration callbacks answer int, non-zero to go on: a flag for the walk,
// not a result.
//
// Rasterisation rules: pixel centres lie at integer coordinates; triangles
// follow the top-left fill rule; a line leaves out its last pixel; flat
// shading takes the colour of a triangle's first vertex; a missing texture
// samples as white; a colour-keyed texel discards its pixel; the viewport is
// a scissor clipped to the render target (a viewport larger than the target
// is accepted); primitives with a non-finite coordinate are skipped.
#include <cstdint>

#include "gralt.h"
#include "platform/ddraw.h"

namespace plat {

struct D3dObject;
struct D3dDevice;

// Which kind of device a description names; compared by value.
struct D3dGuid {
  uint32_t Kind;
};
extern const D3dGuid kD3dRgbDevice;     // software reference (never acceptable to the library)
extern const D3dGuid kD3dHalDevice;     // rasterising device
extern const D3dGuid kD3dTnLHalDevice;  // rasterising device that also transforms and lights
inline bool SameGuid(const D3dGuid* a, const D3dGuid* b) { return a && b && a->Kind == b->Kind; }

// Render depths a device draws at.
constexpr uint32_t kBitDepth32 = 0x100;
constexpr uint32_t kBitDepth24 = 0x200;
constexpr uint32_t kBitDepth16 = 0x400;
constexpr uint32_t kBitDepth8 = 0x800;

// Triangle texture capabilities.
constexpr uint32_t kTexCapsPow2 = 0x2;
constexpr uint32_t kTexCapsSquareOnly = 0x20;

struct D3dDeviceDesc {
  const D3dGuid* DeviceGuid;
  uint32_t RenderBitDepths;
  uint32_t TriTextureCaps;
  uint32_t MinTextureWidth, MinTextureHeight;
  uint32_t MaxTextureWidth, MaxTextureHeight;
  uint32_t MaxActiveLights;
};

// Render states (the value meanings follow each name).
enum : uint32_t {
  kRsZEnable = 7,           // 0 off, 1 on
  kRsShadeMode = 9,         // kShadeFlat, kShadeGouraud
  kRsZWriteEnable = 14,
  kRsSrcBlend = 19,         // kBlend...
  kRsDestBlend = 20,
  kRsCullMode = 22,         // kCullNone, kCullCw, kCullCcw
  kRsZFunc = 23,            // kCmp...
  kRsAlphaBlendEnable = 27,
  kRsSpecularEnable = 29,
  kRsColorKeyEnable = 41,
  kRsTextureFactor = 60,    // ARGB of the TFACTOR argument
  kRsLighting = 137,
  kRsAmbient = 139,         // ARGB
  kRsColorVertex = 141,
  kRsLocalViewer = 142,
  kRsNormalizeNormals = 143,
  kRsDiffuseMaterialSource = 145,  // kMcs...
  kRsSpecularMaterialSource = 146,
  kRsAmbientMaterialSource = 147,
  kRsEmissiveMaterialSource = 148,
  kRenderStateCount = 160,
};
enum : uint32_t { kShadeFlat = 1, kShadeGouraud = 2 };
enum : uint32_t { kCullNone = 1, kCullCw = 2, kCullCcw = 3 };
enum : uint32_t {
  kBlendZero = 1,
  kBlendOne = 2,
  kBlendSrcColor = 3,
  kBlendInvSrcColor = 4,
  kBlendSrcAlpha = 5,
  kBlendInvSrcAlpha = 6,
  kBlendDestAlpha = 7,
  kBlendInvDestAlpha = 8,
  kBlendDestColor = 9,
  kBlendInvDestColor = 10,
  kBlendSrcAlphaSat = 11,
};
enum : uint32_t {
  kCmpNever = 1,
  kCmpLess = 2,
  kCmpEqual = 3,
  kCmpLessEqual = 4,
  kCmpGreater = 5,
  kCmpNotEqual = 6,
  kCmpGreaterEqual = 7,
  kCmpAlways = 8,
};
enum : uint32_t { kMcsMaterial = 0, kMcsColor1 = 1, kMcsColor2 = 2 };

// Texture-stage states. Only stage 0 combines; the other stages are kept.
enum : uint32_t {
  kTssColorOp = 1,
  kTssColorArg1 = 2,
  kTssColorArg2 = 3,
  kTssAlphaOp = 4,
  kTssAlphaArg1 = 5,
  kTssAlphaArg2 = 6,
  kTssAddress = 12,  // sets both of the next two
  kTssAddressU = 13,
  kTssAddressV = 14,
  kTssMagFilter = 16,
  kTssMinFilter = 17,
  kTssMipFilter = 18,
  kTextureStageStateCount = 24,
  kTextureStages = 8,
};
enum : uint32_t { kTopDisable = 1, kTopSelectArg1 = 2, kTopSelectArg2 = 3, kTopModulate = 4, kTopAdd = 7 };
enum : uint32_t { kTaDiffuse = 0, kTaCurrent = 1, kTaTexture = 2, kTaTFactor = 3, kTaSpecular = 4 };
enum : uint32_t { kAddressWrap = 1, kAddressMirror = 2, kAddressClamp = 3, kAddressBorder = 4 };
enum : uint32_t { kFilterPoint = 1, kFilterLinear = 2 };

// Primitive types.
enum : uint32_t {
  kPointList = 1,
  kLineList = 2,
  kLineStrip = 3,
  kTriangleList = 4,
  kTriangleStrip = 5,
  kTriangleFan = 6,
};

// Vertex layout bits. Supported: a position (kFvfXyz or kFvfXyzRhw), an
// optional normal (world vertices only), diffuse, specular and up to one
// texture coordinate pair read (more pairs are skipped over).
enum : uint32_t {
  kFvfXyz = 0x2,
  kFvfXyzRhw = 0x4,
  kFvfNormal = 0x10,
  kFvfDiffuse = 0x40,
  kFvfSpecular = 0x80,
  kFvfTexCountShift = 8,
  kFvfScreen = kFvfXyzRhw | kFvfDiffuse | (1u << kFvfTexCountShift),               // 0x144
  kFvfScreenColor = kFvfXyzRhw | kFvfDiffuse,                                       // 0x44
  kFvfWorld = kFvfXyz | kFvfNormal | kFvfDiffuse | (1u << kFvfTexCountShift),      // 0x152
};

enum : uint32_t { kTransformWorld = 1, kTransformView = 2, kTransformProjection = 3 };

struct D3dViewport {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

struct D3dColorValue {
  float r, g, b, a;
};

enum : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

// A light as the 3D front end hands it on (the layout of the platform's
// light record).
struct D3dLight {
  uint32_t Type;
  D3dColorValue Diffuse, Specular, Ambient;
  float Position[3];
  float Direction[3];
  float Range;
  float Falloff;
  float Attenuation0, Attenuation1, Attenuation2;
  float Theta, Phi;  // inner and outer cone angles of a spot, radians
};
static_assert(sizeof(D3dLight) == 104);

struct D3dMaterial {
  D3dColorValue Diffuse, Ambient, Specular, Emissive;
  float Power;
};
static_assert(sizeof(D3dMaterial) == 68);

// ---- the Direct3D object, obtained from a display device ----
bool QueryD3d(DdDevice* device, D3dObject** out);
void ReleaseD3d(D3dObject* object);
// Calls fn for every device while it returns non-zero.
bool EnumD3dDevices(D3dObject* object,
                    int (*fn)(const char* description, const char* name, const D3dDeviceDesc* desc, void* context),
                    void* context);
// Calls fn for every depth format of a device kind while it returns non-zero.
bool EnumD3dZBufferFormats(D3dObject* object, const D3dGuid* device,
                           int (*fn)(const DdPixelFormat* format, void* context), void* context);

// ---- the device ----
// Made on a render target with kCaps3DDevice (and the object's display
// device); renders into that target until SetD3dRenderTarget.
bool CreateD3dDevice(D3dObject* object, const D3dGuid* kind, DdSurface* target, D3dDevice** out);
void ReleaseD3dDevice(D3dDevice* device);
// Calls fn for every texture format while it returns non-zero.
bool EnumD3dTextureFormats(D3dDevice* device, int (*fn)(const DdPixelFormat* format, void* context), void* context);

bool SetD3dRenderState(D3dDevice* device, uint32_t state, uint32_t value);
uint32_t GetD3dRenderState(D3dDevice* device, uint32_t state);
bool SetD3dTextureStageState(D3dDevice* device, uint32_t stage, uint32_t type, uint32_t value);
uint32_t GetD3dTextureStageState(D3dDevice* device, uint32_t stage, uint32_t type);
// A texture is a surface made with kCapsTexture; null unsets the stage.
bool SetD3dTexture(D3dDevice* device, uint32_t stage, DdSurface* texture);
DdSurface* GetD3dTexture(D3dDevice* device, uint32_t stage);
// A render target needs kCaps3DDevice. Its attached depth buffer, if any,
// serves depth testing.
bool SetD3dRenderTarget(D3dDevice* device, DdSurface* target);
DdSurface* GetD3dRenderTarget(D3dDevice* device);
bool SetD3dViewport(D3dDevice* device, const D3dViewport* viewport);
bool GetD3dViewport(D3dDevice* device, D3dViewport* out);

bool BeginD3dScene(D3dDevice* device);
bool EndD3dScene(D3dDevice* device);
// Drawing is refused outside a scene. Indices are 16-bit; a primitive that
// names a vertex beyond vertexCount is skipped.
bool DrawD3dPrimitive(D3dDevice* device, uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                      uint32_t flags);
bool DrawD3dIndexedPrimitive(D3dDevice* device, uint32_t type, uint32_t fvf, const void* vertices,
                             uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount, uint32_t flags);

// Row-major 4 x 4; points are row vectors multiplied on the left.
bool SetD3dTransform(D3dDevice* device, uint32_t which, const float matrix[16]);
bool GetD3dTransform(D3dDevice* device, uint32_t which, float matrix[16]);
bool SetD3dLight(D3dDevice* device, uint32_t index, const D3dLight* light);
bool EnableD3dLight(D3dDevice* device, uint32_t index, int enable);
bool SetD3dMaterial(D3dDevice* device, const D3dMaterial* material);

// Copies srcRect (null: the whole source) of a texture into another of the
// same pixel format with its top-left at (destX, destY); clipped to both.
bool LoadD3dTexture(D3dDevice* device, DdSurface* dest, int destX, int destY, DdSurface* source,
                    const RECT* srcRect);

}  // namespace plat
