// The caller's own vertices on the device (screen or world vertices, plain
// or indexed, untextured or textured with a graphic's first tile), and the
// fixed-function 3D state: transforms, lights, material, culling, ambient.
#include <vector>

#include "d3d/d3d_internal.h"

namespace {

// A primitive of `count` vertices of a type is drawable; index lists must
// name vertices that exist.
bool ValidPrimitive(const void* vertices, int vertexCount, int type, const uint16_t* indices, int indexCount) {
  // Types outside the platform's point-list to triangle-fan range fail, as do negative counts.
  // Zero vertices with a null pointer passes, so an empty primitive is valid.
  if (type < int(plat::kPointList) || type > int(plat::kTriangleFan) || vertexCount < 0) return false;
  if (vertexCount > 0 && !vertices) return false;
  // Index checks run when either an index pointer or a nonzero index count is given. Each index
  // must be below vertexCount: with 3 vertices, index 3 fails, and with 0 vertices every index
  // fails.
  if (indices || indexCount) {
    if (indexCount < 0 || (indexCount > 0 && !indices)) return false;
    for (int i = 0; i < indexCount; ++i)
      if (indices[i] >= vertexCount) return false;
  }
  return true;
}

// The common steps of the four primitive slots; `draw` makes the device call.
template <class Draw>
int DrawCallerPrimitive(GraphData* graph, int transFlag, Draw&& draw) {
  // RowOff gives -1 before any device work. A DirectDraw-only target returns 0 without drawing, so
  // the caller still sees success.
  if (RowOff()) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  // The scene is begun and the texture bound before the draw. Pending batched vertices are flushed
  // first so they reach the device ahead of the caller's primitive.
  ApplyViewportRule();
  BeginD3DScene();
  // Only tile 0 textures the primitive. A null graph or a missing tile binds no texture, so the
  // vertices draw untextured.
  const TexData* tile = GraphTile(graph, 0);
  if (graph && tile) {
    PrepareTileStates(tile, transFlag);
    SetDeviceTexture(tile->Surface, CurrentDevice());
  } else {
    SetDeviceTexture(nullptr, CurrentDevice());
  }
  FlushVertexBatch(CurrentDevice());
  // Without a usable device record the draw is skipped, but the scene is still ended and 0
  // returned.
  if (D3DDeviceRecord* r = UsableRecord(CurrentDevice())) draw(r->Device);
  EndSceneAfterDraw();
  return 0;
}

// Screen vertices on the front surface in a window move by the client
// area's position; the caller's array is left as it was.
const ScreenVertex* WithOrigin(const ScreenVertex* vertices, int count, std::vector<ScreenVertex>* copy) {
  // Only a window's primary target is shifted; otherwise the caller's pointer goes straight
  // through. Example: origin (100,50) and vertex (10,20) are sent as (110,70) from the copy.
  if (IsDrawTargetWindowPrimary() != 1 || count <= 0) return vertices;
  copy->assign(vertices, vertices + count);
  const float ox = float(OriginX()), oy = float(OriginY());
  for (ScreenVertex& v : *copy) v.x += ox, v.y += oy;
  return copy->data();
}

}  // namespace

int G_D3D_DrawPrimitive(const ScreenVertex* vertices, int count, int type, GraphData* graph, int transFlag) {
  if (!ValidPrimitive(vertices, count, type, nullptr, 0)) return -1;
  return DrawCallerPrimitive(graph, transFlag, [&](plat::D3dDevice* device) {
    // The copy lives in the lambda so its buffer outlives the device call that reads it.
    std::vector<ScreenVertex> copy;
    plat::DrawD3dPrimitive(device, uint32_t(type), plat::kFvfScreen, WithOrigin(vertices, count, &copy),
                           uint32_t(count), 0);
  });
}

int G_D3D_DrawIndexedPrimitive(const ScreenVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                               int type, GraphData* graph, int transFlag) {
  if (!ValidPrimitive(vertices, vertexCount, type, indices, indexCount)) return -1;
  return DrawCallerPrimitive(graph, transFlag, [&](plat::D3dDevice* device) {
    std::vector<ScreenVertex> copy;
    plat::DrawD3dIndexedPrimitive(device, uint32_t(type), plat::kFvfScreen, WithOrigin(vertices, vertexCount, &copy),
                                  uint32_t(vertexCount), indices, uint32_t(indexCount), 0);
  });
}

// World vertices are not moved by the window origin; the device's world, view and projection
// transforms place them.
int G_D3D_DrawPrimitive3D(const WorldVertex* vertices, int count, int type, GraphData* graph, int transFlag) {
  if (!ValidPrimitive(vertices, count, type, nullptr, 0)) return -1;
  return DrawCallerPrimitive(graph, transFlag, [&](plat::D3dDevice* device) {
    plat::DrawD3dPrimitive(device, uint32_t(type), plat::kFvfWorld, vertices, uint32_t(count), 0);
  });
}

int G_D3D_DrawIndexedPrimitive3D(const WorldVertex* vertices, int vertexCount, const uint16_t* indices,
                                 int indexCount, int type, GraphData* graph, int transFlag) {
  if (!ValidPrimitive(vertices, vertexCount, type, indices, indexCount)) return -1;
  return DrawCallerPrimitive(graph, transFlag, [&](plat::D3dDevice* device) {
    plat::DrawD3dIndexedPrimitive(device, uint32_t(type), plat::kFvfWorld, vertices, uint32_t(vertexCount), indices,
                                  uint32_t(indexCount), 0);
  });
}

namespace {

// The transform and state setters below all act on the current device's usable record and return
// -1 when there is none.
plat::D3dDevice* TransformDevice() {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  return r ? r->Device : nullptr;
}

int SetTransform(uint32_t which, const TransformMatrix* matrix) {
  plat::D3dDevice* d = TransformDevice();
  if (!d || !matrix) return -1;
  // The matrix goes to the platform as a pointer to its first element, and the rest are read from
  // that storage.
  plat::SetD3dTransform(d, which, &matrix->m[0][0]);
  return 0;
}

}  // namespace

int G_D3D_SetWorldTransform(const TransformMatrix* matrix) { return SetTransform(plat::kTransformWorld, matrix); }
int G_D3D_SetViewTransform(const TransformMatrix* matrix) { return SetTransform(plat::kTransformView, matrix); }
int G_D3D_SetProjectionTransform(const TransformMatrix* matrix) {
  return SetTransform(plat::kTransformProjection, matrix);
}

int G_D3D_SetLight(int index, const void* light) {
  plat::D3dDevice* d = TransformDevice();
  if (!d) return -1;
  // The untyped light pointer is cast to the platform light type unchecked, so the caller must
  // pass that layout. A negative index becomes a large unsigned index.
  return plat::SetD3dLight(d, uint32_t(index), static_cast<const plat::D3dLight*>(light)) ? 0 : -1;
}

int G_D3D_EnableLight(int index, int enable) {
  plat::D3dDevice* d = TransformDevice();
  if (!d) return -1;
  return plat::EnableD3dLight(d, uint32_t(index), enable) ? 0 : -1;
}

int G_D3D_SetMaterial(const void* material) {
  plat::D3dDevice* d = TransformDevice();
  if (!d) return -1;
  return plat::SetD3dMaterial(d, static_cast<const plat::D3dMaterial*>(material)) ? 0 : -1;
}

int G_D3D_SetCullMode(int cullFlag) {
  plat::D3dDevice* d = TransformDevice();
  if (!d) return -1;
  // Any nonzero cullFlag selects counter-clockwise culling; zero turns culling off.
  return plat::SetD3dRenderState(d, plat::kRsCullMode, cullFlag ? plat::kCullCcw : plat::kCullNone) ? 0 : -1;
}

int G_D3D_SetAmbient(int colour) {
  plat::D3dDevice* d = TransformDevice();
  if (!d) return -1;
  // The colour int is passed bit for bit as the ambient render-state value.
  return plat::SetD3dRenderState(d, plat::kRsAmbient, uint32_t(colour)) ? 0 : -1;
}
