// The device record's state cache, its vertex batch and the scene: every
// setter compares with the cached value, flushes the batch, sets and stores,
// so that a value already in force costs nothing and batched quads are
// drawn with the states they were added under.
#include <cstring>

#include "d3d/d3d_internal.h"

namespace {

GraphDrawState& DrawState() { return D3D.DrawState ? *D3D.DrawState : *GetDrawStateData(); }

// The whole batch is drawn as one triangle strip and emptied. An empty batch sends nothing.
void Flush(D3DDeviceRecord* r) {
  if (r->BatchCount == 0) return;
  plat::DrawD3dPrimitive(r->Device, plat::kTriangleStrip, plat::kFvfScreen, r->Batch, uint32_t(r->BatchCount), 0);
  r->BatchCount = 0;
}

void RenderState(D3DDeviceRecord* r, uint32_t state, uint32_t value) { plat::SetD3dRenderState(r->Device, state, value); }
void StageState(D3DDeviceRecord* r, uint32_t type, uint32_t value) {
  plat::SetD3dTextureStageState(r->Device, 0, type, value);
}

// The area is offset by the ScreenArea origin, its size is taken as the viewport size, and depth
// runs 0 to 1.
plat::D3dViewport DrawAreaViewport(const RECT& area) {
  const GraphDrawState& s = DrawState();
  return {uint32_t(area.left + s.ScreenArea.left), uint32_t(area.top + s.ScreenArea.top),
          uint32_t(area.right - area.left), uint32_t(area.bottom - area.top), 0.0f, 1.0f};
}

}  // namespace

int FlushVertexBatch(int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  Flush(r);
  return 0;
}

namespace {

void AddQuad(D3DDeviceRecord* r, const ScreenVertex quad[4]) {
  // With batching off, each quad is drawn at once as its own strip.
  if (!r->Batching) {
    plat::DrawD3dPrimitive(r->Device, plat::kTriangleStrip, plat::kFvfScreen, quad, 4, 0);
    return;
  }
  // Six is the room a quad needs with its two joining vertices.
  if (r->BatchCount + 6 > kBatchVertices) Flush(r);
  if (r->BatchCount != 0) {
    // Two repeated vertices join the quads with empty triangles and keep
    // each quad's first triangle on an even position of the strip.
    r->Batch[r->BatchCount] = r->Batch[r->BatchCount - 1];
    // The first quad fills positions 0 to 3, the next begins at 6, and the one after at 12.
    r->Batch[r->BatchCount + 1] = quad[0];
    r->BatchCount += 2;
  }
  std::memcpy(&r->Batch[r->BatchCount], quad, 4 * sizeof(ScreenVertex));
  r->BatchCount += 4;
}

void SetTexture(D3DDeviceRecord* r, plat::DdSurface* texture) {
  // While a copy of the own target is held, any request for that target as texture gets the copy
  // instead.
  if (D3D.OwnTextureCopy && texture == D3D.OwnTexture) texture = D3D.OwnTextureCopy;
  // Force sends the texture even when it is already cached.
  if (texture == r->Texture && !r->Force) return;
  Flush(r);
  plat::SetD3dTexture(r->Device, 0, texture);
  r->Texture = texture;
}

}  // namespace

bool HoldOwnTextureCopy(const GraphData* graph) {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  // Only one copy is held at a time, and only for a back-end-1 graphic while the device can draw.
  if (!r || !graph || static_cast<int8_t>(graph->BackEnd) != 1 || D3D.OwnTextureCopy || D3D.DDrawOnlyTargetFlag)
    return false;
  plat::DdSurface* target = r->CurrentTarget;
  if (!target) return false;
  bool own = false;
  // The copy is made only when one of the graph's render-target tiles is the surface the device is
  // drawing into.
  for (int i = 0; i < graph->PieceCount && !own; ++i) {
    const TexData* t = GraphTile(graph, i);
    own = t && t->RenderTarget && t->Surface == target;
  }
  if (!own) return false;
  // What earlier draws left batched lands before the copy is taken.
  Flush(r);
  // On a failed copy, nothing is recorded and false is returned.
  plat::DdSurface* copy = CopySurfaceAside(target, plat::kCapsTexture, nullptr);
  if (!copy) return false;
  D3D.OwnTexture = target;
  D3D.OwnTextureCopy = copy;
  return true;
}

void ReleaseOwnTextureCopy() {
  plat::DdSurface* copy = D3D.OwnTextureCopy;
  if (!copy) return;
  if (D3DDeviceRecord* r = UsableRecord(CurrentDevice())) {
    Flush(r);
    // The copy is unbound first if the device still has it, so the record never caches a released
    // surface.
    if (r->Texture == copy) {
      plat::SetD3dTexture(r->Device, 0, nullptr);
      r->Texture = nullptr;
    }
  }
  D3D.OwnTexture = D3D.OwnTextureCopy = nullptr;
  plat::ReleaseDdSurface(copy);
}

int AddQuadToBatch(const ScreenVertex quad[4], int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  AddQuad(r, quad);
  return 0;
}

int AddTexturedQuadToBatch(plat::DdSurface* texture, const ScreenVertex quad[4], int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  SetTexture(r, texture);
  AddQuad(r, quad);
  return 0;
}

int SetDeviceFilterMode(int mode, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  if (mode == r->FilterMode && !r->Force) return 0;
  // The flush comes before the range check, so an unknown mode still flushes, then returns -1 with
  // the cache unchanged.
  Flush(r);
  if (mode != 0 && mode != 1) return -1;
  const uint32_t filter = mode == 0 ? plat::kFilterPoint : plat::kFilterLinear;
  StageState(r, plat::kTssMagFilter, filter);
  StageState(r, plat::kTssMinFilter, filter);
  r->FilterMode = mode;
  return 0;
}

int SetDeviceBlendMode(int mode, int param, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  if (mode == r->BlendMode && param == r->BlendParam && !r->Force) return 0;
  // unchanged ignores the parameter: a new param with the same mode changes no factors.
  const bool unchanged = r->BlendMode == mode && !r->Force;
  // Modes 0 and 7 cache blending as off, so moving from them must switch blending on.
  const bool blendingOff = r->BlendMode == 0 || r->BlendMode == 7;
  // The destination factor is set before the source.
  auto factors = [r](uint32_t src, uint32_t dst) {
    RenderState(r, plat::kRsDestBlend, dst);
    RenderState(r, plat::kRsSrcBlend, src);
  };
  switch (mode) {
    case 0:
    case 7:
      Flush(r);
      if (!unchanged) {
        RenderState(r, plat::kRsAlphaBlendEnable, 0);
        StageState(r, plat::kTssAlphaOp, plat::kTopSelectArg1);
        StageState(r, plat::kTssAlphaArg1, plat::kTaDiffuse);
        // Turning blending off also clears the alpha-texture mode, and alpha is then taken from
        // the diffuse colour.
        r->AlphaTextureMode = 0;
      }
      r->BlendMode = mode;
      // The parameter is cached as -1.
      r->BlendParam = -1;
      return 0;
    case 1:
    case 2:
      if (blendingOff || r->Force) {
        Flush(r);
        RenderState(r, plat::kRsAlphaBlendEnable, 1);
      }
      if (!unchanged) {
        Flush(r);
        // Mode 1 uses source alpha over inverse source alpha. Mode 2 uses source alpha plus
        // destination, the additive blend.
        factors(plat::kBlendSrcAlpha, mode == 1 ? plat::kBlendInvSrcAlpha : plat::kBlendOne);
      }
      r->BlendMode = mode;
      r->BlendParam = param;
      return 0;
    case -11:
      // Mode -11 always flushes and sets the additive factors, and leaves the blend enable as it
      // is.
      Flush(r);
      factors(plat::kBlendSrcAlpha, plat::kBlendOne);
      r->BlendMode = mode;
      r->BlendParam = param;
      return 0;
    case 3:
      if (blendingOff || r->Force) {
        Flush(r);
        RenderState(r, plat::kRsAlphaBlendEnable, 1);
      }
      if (!unchanged) {
        Flush(r);
        // Mode 3 multiplies the destination by the inverse of its own colour. Mode and param are
        // cached only when the mode changes.
        factors(plat::kBlendInvDestColor, plat::kBlendZero);
        r->BlendMode = mode;
        r->BlendParam = param;
      }
      return 0;
    // Mode 4 turns blending on with additive factors when the mode changes. Its parameter is never
    // cached.
    case 4:
      if (!unchanged) {
        Flush(r);
        RenderState(r, plat::kRsAlphaBlendEnable, 1);
        factors(plat::kBlendSrcAlpha, plat::kBlendOne);
        r->BlendMode = mode;
      }
      return 0;
    case 6: {
      // The alpha-texture switch; the cached blend mode never becomes 6.
      if (param == r->AlphaTextureMode && r->BlendMode != 0 && !r->Force) return 0;
      Flush(r);
      // Asking for alpha from the texture while blending is off turns the record into mode 1 with
      // parameter 256, in the draw state too.
      const bool promote = r->BlendMode == 0 && param != 0;
      if (r->Force || promote) {
        // The source factor is set only where this switch turns blending
        // on itself: a cached subtraction keeps its own factors.
        RenderState(r, plat::kRsSrcBlend, plat::kBlendSrcAlpha);
        RenderState(r, plat::kRsAlphaBlendEnable, 1);
        RenderState(r, plat::kRsDestBlend, plat::kBlendInvSrcAlpha);
        if (promote) {
          r->BlendMode = 1;
          r->BlendParam = 256;
          DrawState().BlendParam = 256;
        }
      }
      // The alpha stage either multiplies texture alpha by diffuse alpha or takes diffuse alpha
      // alone.
      if (!(param == r->AlphaTextureMode && !r->Force)) {
        StageState(r, plat::kTssAlphaArg1, param ? plat::kTaTexture : plat::kTaDiffuse);
        StageState(r, plat::kTssAlphaArg2, plat::kTaDiffuse);
        StageState(r, plat::kTssAlphaOp, param ? plat::kTopModulate : plat::kTopSelectArg2);
        r->AlphaTextureMode = param;
      }
      return 0;
    }
    // Any other mode is ignored and reports success.
    default:
      return 0;
  }
}

int SetDeviceViewport(const plat::D3dViewport* viewport, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  const plat::D3dViewport& c = r->Viewport;
  // Only position and size are compared, not the depth range.
  if (viewport->X == c.X && viewport->Y == c.Y && viewport->Width == c.Width && viewport->Height == c.Height &&
      !r->Force)
    return 0;
  Flush(r);
  // A viewport the device refuses ends the program.
  if (!plat::SetD3dViewport(r->Device, viewport)) ExitWithError("ビューポートのセットに失敗しました");
  r->Viewport = *viewport;
  return 0;
}

int SetDeviceRenderTarget(plat::DdSurface* surface, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  // Null asks for the record's default target. It is skipped only while no current target is
  // recorded, because setting the default records it as the current one.
  if (!surface) {
    if (!r->CurrentTarget && !r->Force) return 0;
    surface = r->DefaultTarget;
  } else if (surface == r->CurrentTarget && !r->Force) {
    return 0;
  }
  Flush(r);
  plat::SetD3dRenderTarget(r->Device, surface);
  r->CurrentTarget = surface;
  return 0;
}

int SetDeviceTexture(plat::DdSurface* texture, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  SetTexture(r, texture);
  return 0;
}

int SetDeviceZEnable(int flag, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  if (flag == r->ZEnable && !r->Force) return 0;
  Flush(r);
  RenderState(r, plat::kRsZEnable, flag ? 1 : 0);
  r->ZEnable = flag;
  return 0;
}

int SetDeviceAddressMode(int mode, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  if (mode == r->AddressMode && !r->Force) return 0;
  Flush(r);
  // If the device refuses, the cache stays as it was and -1 is returned.
  if (!plat::SetD3dTextureStageState(r->Device, 0, plat::kTssAddress, uint32_t(mode))) return -1;
  r->AddressMode = mode;
  return 0;
}

int SetDeviceColorKeyEnable(int flag, int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  if (flag == r->ColorKey && !r->Force) return 0;
  Flush(r);
  RenderState(r, plat::kRsColorKeyEnable, uint32_t(flag));
  r->ColorKey = flag;
  return 0;
}

// Not cached, so every call sends all stages. Colour is texture times diffuse. Alpha is texture
// times diffuse in alpha-texture mode, and diffuse alone otherwise.
int ApplyTextureStageStates(int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return -1;
  Flush(r);
  StageState(r, plat::kTssColorOp, plat::kTopModulate);
  StageState(r, plat::kTssColorArg1, plat::kTaTexture);
  StageState(r, plat::kTssColorArg2, plat::kTaDiffuse);
  if (r->AlphaTextureMode) {
    StageState(r, plat::kTssAlphaOp, plat::kTopModulate);
    StageState(r, plat::kTssAlphaArg1, plat::kTaTexture);
  } else {
    StageState(r, plat::kTssAlphaOp, plat::kTopSelectArg2);
  }
  StageState(r, plat::kTssAlphaArg2, plat::kTaDiffuse);
  RenderState(r, plat::kRsLighting, 1);
  return 0;
}

void ReapplyDeviceStates(int device) {
  D3DDeviceRecord* r = UsableRecord(device);
  if (!r) return;
  // Force makes each setter send its cached value again, past its own comparison.
  r->Force = 1;
  // A copy is passed, since SetDeviceViewport writes the record's viewport.
  const plat::D3dViewport viewport = r->Viewport;
  SetDeviceViewport(&viewport, device);
  RenderState(r, plat::kRsColorKeyEnable, uint32_t(r->ColorKey));
  ApplyTextureStageStates(device);
  SetDeviceFilterMode(r->FilterMode, device);
  SetDeviceBlendMode(r->BlendMode, r->BlendParam, device);
  RenderState(r, plat::kRsZEnable, r->ZEnable ? 1 : 0);
  SetDeviceAddressMode(r->AddressMode, CurrentDevice());
  // Force is cleared only after every state has been sent.
  r->Force = 0;
}

void BeginD3DScene() {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!r || r->InScene) return;
  plat::BeginD3dScene(r->Device);
  r->InScene = 1;
  // Each new scene sends every cached state again.
  ReapplyDeviceStates(CurrentDevice());
}

void EndD3DScene() {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!r || !r->InScene) return;
  // The batch is drawn before the scene ends, so no quad is left outside it.
  Flush(r);
  plat::EndD3dScene(r->Device);
  r->InScene = 0;
}

void EndSceneAfterDraw() {
  if (D3D.EndSceneAfterDrawFlag) EndD3DScene();
}

// Uses the Bright bytes themselves as the colour, with alpha as in ShapeDiffuse. Bright 0xFFFFFF00
// with blending off gives opaque white.
uint32_t DrawDiffuseColor() {
  const GraphDrawState& s = DrawState();
  const uint32_t alpha = s.BlendMode != 0 ? uint32_t(s.BlendParam) & 0xFF : 255u;
  const uint32_t red = (s.Bright >> 8) & 0xFF, green = (s.Bright >> 16) & 0xFF, blue = (s.Bright >> 24) & 0xFF;
  return alpha << 24 | red << 16 | green << 8 | blue;
}

void GetDrawDiffuseColor(ScreenVertex* vertex) { vertex->diffuse = DrawDiffuseColor(); }

void ApplyViewportRule() {
  // Only a draw area marked stale since its last viewport is applied; otherwise nothing is sent.
  if (D3D.ViewportIsDrawArea == 1) return;
  D3D.ViewportIsDrawArea = 1;
  const plat::D3dViewport viewport = DrawAreaViewport(D3D.D3DDrawArea);
  SetDeviceViewport(&viewport, CurrentDevice());
}

int G_D3D_SetDrawArea(const RECT* area) {
  if (!D3D.Direct3D) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  D3D.ViewportIsDrawArea = 0;
  const RECT previous = D3D.D3DDrawArea;
  D3D.D3DDrawArea = *area;
  // An area inside the previous one only marks the viewport stale, and the next ApplyViewportRule
  // sets it. Going from 0,0,640,480 to 10,10,100,100 is deferred. A larger area sets the viewport
  // at once.
  if (area->left >= previous.left && area->top >= previous.top && area->right <= previous.right &&
      area->bottom <= previous.bottom)
    return 0;
  D3D.ViewportIsDrawArea = 1;
  const plat::D3dViewport viewport = DrawAreaViewport(*area);
  SetDeviceViewport(&viewport, CurrentDevice());
  return 0;
}

// ---- public settings on the current device ----

int SetShadeMode(int mode) {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!r || !r->Device) return -1;
  // The mode is stored before the device call, even if the call fails.
  r->ShadeMode = mode;
  Flush(r);
  return plat::SetD3dRenderState(r->Device, plat::kRsShadeMode, uint32_t(mode)) ? 0 : -1;
}

int SetNormalizeNormals(int flag) {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!r || !r->Device) return -1;
  Flush(r);
  return plat::SetD3dRenderState(r->Device, plat::kRsNormalizeNormals, uint32_t(flag)) ? 0 : -1;
}

int SetTextureAddressMode(int mode) { return SetDeviceAddressMode(mode, CurrentDevice()); }

int SetVertexBatching(int flag) {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!r || !r->Device) return -1;
  // Leaving batching flushes first, so quads already queued are not left behind. Any nonzero flag
  // turns batching on.
  if (r->Batching == 1 && flag == 0) Flush(r);
  r->Batching = flag;
  return 0;
}

int FlushD3DBatch() { return FlushVertexBatch(CurrentDevice()); }
