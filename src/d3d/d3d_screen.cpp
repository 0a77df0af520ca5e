// Where Direct3D draws: the draw screen, clearing, strings, the mask screen,
// and the frame of every direct draw of the row.
#include <cstring>

#include "d3d/d3d_internal.h"

namespace {

// Every read and write of draw state in this file goes through here: the state D3D points at when
// it has one, otherwise the one GetDrawStateData returns.
GraphDrawState& DrawState() { return D3D.DrawState ? *D3D.DrawState : *GetDrawStateData(); }

// A string the DirectDraw routine draws for this row. In the middle pass of
// a subtraction the row's blend mode 4 is the device's additive blend; the
// DirectDraw routine knows that blend as mode 2 (its own mode 4 draws
// nothing, as a string asked for in mode 4 does on both rows).
int DrawStringInSoftware(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                         int verticalFlag) {
  GraphDrawState& s = DrawState();
  // Outside the middle pass, or in any mode but 4, the string goes straight through with the draw
  // state untouched.
  if (!D3D.SubtractionMiddlePass || s.BlendMode != 4)
    return G_DDraw_DrawString(x, y, string, colour, fontHandle, edgeColour, verticalFlag);
  // The mode is changed only for the one call and set back to 4 at once, so later draws of the row
  // still see their own mode.
  s.BlendMode = 2;
  const int result = G_DDraw_DrawString(x, y, string, colour, fontHandle, edgeColour, verticalFlag);
  s.BlendMode = 4;
  return result;
}

}  // namespace

// Null unless the screen is a one-piece graphic on back end 1 whose only tile is a render target.
// DirectDraw-backed graphics and graphics of several pieces always give null.
plat::DdSurface* RenderTargetOf(int screen) {
  GraphData* g = GetGraphData(screen);
  if (!g || g->BackEnd != 1 || g->PieceCount != 1) return nullptr;
  const TexData* t = GraphTile(g, 0);
  return t && t->RenderTarget ? t->Surface : nullptr;
}

void SetSubtractionMiddlePass(int flag) { D3D.SubtractionMiddlePass = flag; }

void FrameBeginScene() { BeginD3DScene(); }

int GetDDrawOnlyTargetFlag() { return D3D.DDrawOnlyTargetFlag; }

// Bright holds the three channel scales in its upper three bytes: red in byte 1, green in byte 2,
// blue in byte 3. Each channel of the colour is scaled by its byte over 255; for example r = 200
// with a red byte of 128 gives 200 * 128 / 255 = 100.
uint32_t ShapeDiffuse(int colour) {
  const GraphDrawState& s = DrawState();
  int r = 0, g = 0, b = 0;
  ScreenColorToRgb(colour, &r, &g, &b);
  const uint32_t red = uint32_t(r) * ((s.Bright >> 8) & 0xFF) / 255;
  const uint32_t green = uint32_t(g) * ((s.Bright >> 16) & 0xFF) / 255;
  const uint32_t blue = uint32_t(b) * ((s.Bright >> 24) & 0xFF) / 255;
  // While any blend mode is set, alpha is the low byte of BlendParam; with blending off it is
  // opaque 255.
  const uint32_t alpha = s.BlendMode != 0 ? uint32_t(s.BlendParam) & 0xFF : 255u;
  // Packed A, R, G, B from the high byte to the low one.
  return alpha << 24 | (red & 0xFF) << 16 | (green & 0xFF) << 8 | (blue & 0xFF);
}

// Carries the blend mode, filter, texture and alpha-texture mode of one device record over to
// another. Returns -1 if either record is unusable.
int CopyDeviceStates(int to, int from) {
  D3DDeviceRecord* t = UsableRecord(to);
  D3DDeviceRecord* f = UsableRecord(from);
  if (!t || !f) return -1;
  SetDeviceBlendMode(f->BlendMode, f->BlendParam, to);
  SetDeviceFilterMode(f->FilterMode, to);
  // The texture is bound on the device directly after flushing the target's batch, and the cached
  // pointer is updated with it. Force sends it even when the pointers already match.
  if (t->Texture != f->Texture || t->Force) {
    FlushVertexBatch(to);
    plat::SetD3dTexture(t->Device, 0, f->Texture);
    t->Texture = f->Texture;
  }
  // Mode 6 is the alpha-texture switch of SetDeviceBlendMode, so the source's alpha-texture
  // setting comes across last.
  SetDeviceBlendMode(6, f->AlphaTextureMode, to);
  return 0;
}

int G_D3D_SetDrawScreen(int screen) {
  // Read before anything else so that, if the current device differs after the switch, the old
  // device's states can be copied onto it at the end.
  const int remembered = CurrentDevice();
  if (!D3D.Direct3D) return 0;
  // The scene ends and the batch is flushed before the target changes, so queued quads land on the
  // old target.
  EndD3DScene();
  ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  // Null selects the record's default target. Every path below starts from that target and no
  // texture.
  SetDeviceRenderTarget(nullptr, CurrentDevice());
  SetDeviceTexture(nullptr, CurrentDevice());
  // Screen -4 is the primary surface, with the scene ended after each draw. Screen -2 is the back
  // surface, where scenes stay open.
  if (screen == -4) {
    SetDeviceRenderTarget(GetPrimarySurface(), CurrentDevice());
    D3D.DDrawOnlyTargetFlag = 0;
    D3D.EndSceneAfterDrawFlag = 1;
  } else if (screen == -2) {
    SetDeviceRenderTarget(GetBackSurface(), CurrentDevice());
    D3D.DDrawOnlyTargetFlag = 0;
    D3D.EndSceneAfterDrawFlag = 0;
  } else {
    GraphData* g = GetGraphData(screen);
    if (!g) return -1;
    // A graphic of several pieces is no surface the device can draw into.
    if (g->PieceCount != 1) return -1;
    if (g->BackEnd == 1) {
      const TexData* t = GraphTile(g, 0);
      if (!t || !t->RenderTarget) return -1;
      SetDeviceRenderTarget(t->Surface, CurrentDevice());
    } else {
      const int piece = g->Piece[0];
      const BmpData* b = piece >= 0 && piece < kMaxBmpData ? BmpDataTable.Data[piece] : nullptr;
      if (!b) return -1;
      // A bitmap outside video memory cannot be a device target. The flag sends later draws to
      // DirectDraw and -1 is returned with the device left on its default target.
      if (!b->InVideoMemory) {
        D3D.DDrawOnlyTargetFlag = 1;
        return -1;
      }
      SetDeviceRenderTarget(b->Surface, CurrentDevice());
    }
    D3D.DDrawOnlyTargetFlag = 0;
    D3D.EndSceneAfterDrawFlag = 0;
  }
  if (CurrentDevice() != remembered) CopyDeviceStates(CurrentDevice(), remembered);
  return 0;
}

int G_D3D_ClearDrawScreen() {
  if (!D3D.Direct3D) return -1;
  const GraphDrawState& s = DrawState();
  // With graphics disabled nothing is cleared, yet the call reports success.
  if (s.GraphicsDisabled) return 0;
  ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  EndD3DScene();
  if (D3D.ZBufferSurface) {
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    const RECT all{0, 0, w, h};
    // The depth buffer is filled with 0xFFFF over the whole screen size, whatever the draw area
    // is.
    plat::BltDdDepthFill(D3D.ZBufferSurface, &all, 0xFFFF);
  }
  GraphData* g = GetGraphData(s.DrawScreen);
  if (!g) return -1;
  // Only a back-end-1 draw screen gets its colour cleared here, by a colour-0 box over the draw
  // screen size. Other screens get only the depth fill.
  if (g->BackEnd == 1) G_D3D_DrawFillBox(0, 0, s.DrawScreenWidth, s.DrawScreenHeight, 0);
  return 0;
}

int G_D3D_DrawString(int x, int y, const char* string, int colour, int fontHandle, int edgeColour,
                     int verticalFlag) {
  ApplyViewportRule();
  // Flushed first so that quads queued before the string are drawn beneath it.
  FlushVertexBatch(CurrentDevice());
  GraphDrawState& s = DrawState();
  const GraphData* screen = GetGraphData(s.DrawScreen);
  // A draw screen on back end 1 always takes the DirectDraw routine, even when the font has a
  // texture cache.
  if (screen && screen->BackEnd == 1)
    return DrawStringInSoftware(x, y, string, colour, fontHandle, edgeColour, verticalFlag);
  if (GetFontTextureCacheFlagToHandle(fontHandle)) {
    // The length comes from strlen, so string must be non-null and null-terminated. The string is
    // clipped to the draw area.
    FontCacheStringDrawToHandle(1, x, y, string, colour, nullptr, nullptr, 0, &s.DrawArea, GetScreenColorDepth(), 1,
                                fontHandle, edgeColour, int(std::strlen(string)), verticalFlag, nullptr);
    return 0;
  }
  return DrawStringInSoftware(x, y, string, colour, fontHandle, edgeColour, verticalFlag);
}

int G_D3D_SetMaskScreenUse(int useFlag) {
  if (!D3D.Direct3D) return -1;
  ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  const GraphDrawState& s = DrawState();
  plat::DdSurface* target = nullptr;
  if (useFlag) {
    target = GetMaskSurface();
  } else {
    // A render-target graphic as draw screen gets its own texture back, not
    // the surface the DirectDraw side last drew into.
    target = RenderTargetOf(s.DrawScreen);
    if (!target) target = GetDrawTargetSurface();
  }
  SetDeviceRenderTarget(target, CurrentDevice());
  // On the window primary with the mask in use, the viewport is set straight from the draw area,
  // without the ScreenArea offset that DrawAreaViewport adds, and bypasses the record's viewport
  // cache.
  if (IsDrawTargetWindowPrimary() == 1 && useFlag) {
    D3D.DDrawOnlyTargetFlag = 0;
    const RECT& a = s.DrawArea;
    const plat::D3dViewport viewport{uint32_t(a.left), uint32_t(a.top), uint32_t(a.right - a.left),
                                     uint32_t(a.bottom - a.top), 0.0f, 1.0f};
    D3DDeviceRecord* r = UsableRecord(CurrentDevice());
    // A viewport the device refuses ends the program.
    if (r && !plat::SetD3dViewport(r->Device, &viewport)) ExitWithError("ビューポートのセットに失敗しました");
  } else if (!D3D.DDrawOnlyTargetFlag) {
    G_D3D_SetDrawArea(&s.DrawArea);
  }
  return 0;
}

// This row has nothing to do before or after a direct draw of a rectangle; both calls report
// success.
int G_D3D_BeforeDrawRect(RECT) { return 0; }
int G_D3D_AfterDrawRect(RECT) { return 0; }
