#pragma once
// The 3D device's records, shared by its state calls (d3d.cpp) and its
// vertex pipeline (d3d_pipeline.cpp).
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/d3d.h"

namespace plat {

struct D3dLightSlot {
  D3dLight light;
  bool enabled;
};

struct D3dDevice {
  uint32_t kind;
  DdSurface* target;
  uint32_t renderState[kRenderStateCount];
  uint32_t stageState[kTextureStages][kTextureStageStateCount];
  DdSurface* texture[kTextureStages];
  D3dViewport viewport;
  float world[16], view[16], projection[16];
  std::unordered_map<uint32_t, D3dLightSlot> lights;
  D3dMaterial material;
  bool inScene;
  std::vector<DdPixelFormat> textureFormats;
};

// Draws after the checks of the entry points (device in a scene, known
// primitive type and vertex layout); indices null for a plain draw.
void RunD3dPipeline(D3dDevice* device, uint32_t type, uint32_t fvf, const uint8_t* vertices, uint32_t vertexCount,
                    const uint16_t* indices, uint32_t indexCount);
// The byte size of one vertex, 0 for a layout the device cannot read.
uint32_t D3dVertexStride(uint32_t fvf);

}  // namespace plat
