// Sprites on Direct3D: the state slots and the two basic sprite slots. A
// sprite is one textured quad per tile, clipped on the processor to the
// draw area and added to the vertex batch.
#include <cmath>
#include <utility>

#include "d3d/d3d_internal.h"

namespace {

GraphDrawState& DrawState() { return D3D.DrawState ? *D3D.DrawState : *GetDrawStateData(); }

}  // namespace

void PrepareTileStates(const TexData* tile, int transFlag) {
  const int device = CurrentDevice();
  // The colour key is switched only when the wanted flag differs from the one in use, and never
  // while the key is taken as alpha.
  if (transFlag != D3D.ColorKeyInUse && !D3D.ColorKeyAsAlpha) {
    SetDeviceColorKeyEnable(transFlag, device);
    D3D.ColorKeyInUse = transFlag;
  }
  const GraphDrawState& s = DrawState();
  // The blend mode is pushed for every sprite. The record's cache makes a mode already in force
  // cost nothing.
  if (s.BlendMode != 0) SetDeviceBlendMode(s.BlendMode, s.BlendParam, device);
  if (!tile) return;
  // A tile whose key stands in for alpha follows the transparency flag. Any other tile uses its
  // own alpha flag.
  const int wanted = tile->KeyAsAlpha ? (transFlag ? 1 : 0) : tile->AlphaFlag;
  D3DDeviceRecord* r = UsableRecord(device);
  if (r && wanted != r->AlphaTextureMode) SetDeviceBlendMode(6, wanted, device);
}

void PrepareSpriteStates(const TexData* tile, int transFlag) {
  // The scene begins before any state is set, so the states are set inside the scene.
  BeginD3DScene();
  PrepareTileStates(tile, transFlag);
}

void EmitTileQuad(const TexData* tile, ScreenVertex quad[4]) {
  // Only on the window primary is the origin added to the quad; on other targets the coordinates
  // go to the batch as given.
  if (IsDrawTargetWindowPrimary() == 1) {
    const float ox = float(OriginX()), oy = float(OriginY());
    for (int i = 0; i < 4; ++i) quad[i].x += ox, quad[i].y += oy;
  }
  AddTexturedQuadToBatch(tile->Surface, quad, CurrentDevice());
}

int SpriteEpilogue() {
  EndSceneAfterDraw();
  return 0;
}

// The origin is the top-left corner of ScreenArea.
int OriginX() { return DrawState().ScreenArea.left; }
int OriginY() { return DrawState().ScreenArea.top; }

int G_D3D_SetFilterMode(int mode) {
  if (!D3D.Direct3D) return -1;
  SetDeviceFilterMode(mode, CurrentDevice());
  return 0;
}

int G_D3D_SetBlendMode(int mode, int param) {
  SetDeviceBlendMode(mode, param, CurrentDevice());
  return 0;
}

// Brightness is read from the draw state when each sprite is drawn, so this call does nothing
// here.
int G_D3D_SetDrawBright(int, int, int) { return 0; }

int G_D3D_DrawGraphData(int x, int y, GraphData* graph, int transFlag) {
  if (RowOff()) return -1;
  // A DirectDraw-only target returns 0 with nothing drawn.
  if (D3D.DDrawOnlyTargetFlag) return 0;
  const TexData* first = GraphTile(graph, 0);
  PrepareSpriteStates(first, transFlag);
  const uint32_t diffuse = DrawDiffuseColor();
  const RECT& a = DrawState().DrawArea;
  const float L = float(a.left), T = float(a.top), R = float(a.right), B = float(a.bottom);
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = i == 0 ? first : GraphTile(graph, i);
    if (!t) continue;
    const float tw = t->TextureWidth, th = t->TextureHeight;
    ScreenVertex q[4];
    for (int k = 0; k < 4; ++k) {
      ScreenVertex v = t->Quad[k];
      // Each vertex is shifted half a pixel up and left from the tile's quad.
      v.x = v.x + float(x) - 0.5f;
      v.y = v.y + float(y) - 0.5f;
      v.diffuse = diffuse;
      // Each vertex is clamped on its own, and its u or v moves by the texels cut. A vertex at x
      // -3 with L = 0 and tw = 256 gets u += 3 / 256.
      if (v.x < L) {
        v.u += (L - v.x) / tw;
        v.x = L;
      } else if (v.x > R) {
        v.u -= (v.x - R) / tw;
        v.x = R;
      }
      if (v.y < T) {
        v.v += (T - v.y) / th;
        v.y = T;
      } else if (v.y > B) {
        v.v -= (v.y - B) / th;
        v.y = B;
      }
      q[k] = v;
    }
    EmitTileQuad(t, q);
  }
  return SpriteEpilogue();
}

int G_D3D_DrawExtendGraph(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag) {
  if (RowOff()) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  // A zero width or height returns -1 before any state is touched.
  if (x1 == x2 || y1 == y2) return -1;
  const TexData* first = GraphTile(graph, 0);
  PrepareSpriteStates(first, transFlag);
  const uint32_t diffuse = DrawDiffuseColor();
  // The scale per axis, from a 64-bit difference. It is negative when the rectangle runs backwards
  // on that axis.
  const float xs = float(int64_t(x2) - x1) / float(graph->Width), ys = float(int64_t(y2) - y1) / float(graph->Height);
  const RECT& a = DrawState().DrawArea;
  // The clip edges take the same half-pixel shift as the vertices.
  const float L = float(a.left) - 0.5f, T = float(a.top) - 0.5f, R = float(a.right) - 0.5f, B = float(a.bottom) - 0.5f;
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = i == 0 ? first : GraphTile(graph, i);
    if (!t) continue;
    const ScreenVertex* V = t->Quad;
    const float W = t->TextureWidth, H = t->TextureHeight, w = t->UsedWidth, h = t->UsedHeight;
    // hu is half a destination pixel measured in u. aL and aR set the left u to half a texel minus
    // hu and the right u to w - 0.5 texels plus hu, both past the tile's left u. With W = w = 256
    // stretched to 512 pixels and a u span of 1: hu = 0.5 / 512, the left u is 0.5 / 512, and the
    // right u is 511.5 / 512.
    const float hu = 0.5f * (V[1].u - V[0].u) / std::fabs((V[1].x - V[0].x) * xs);
    const float aL = 0.5f / W - hu, aR = (w - 0.5f) / W - (V[1].u - V[0].u) + hu;
    const float hv = 0.5f * (V[2].v - V[0].v) / std::fabs((V[2].y - V[0].y) * ys);
    const float aT = 0.5f / H - hv, aB = (h - 0.5f) / H - (V[2].v - V[0].v) + hv;
    ScreenVertex q[4];
    for (int k = 0; k < 4; ++k) {
      ScreenVertex v = V[k];
      v.x = xs * V[k].x + float(x1) - 0.5f;
      v.y = ys * V[k].y + float(y1) - 0.5f;
      v.u = V[k].u + ((k & 1) ? aR : aL);
      v.v = V[k].v + (k >= 2 ? aB : aT);
      v.diffuse = diffuse;
      if (v.x < L) {
        // Clipped texels are scaled by W * xs, the destination pixels per unit of u.
        v.u += (L - v.x) / (W * xs);
        v.x = L;
      } else if (v.x > R) {
        v.u -= (v.x - R) / (W * xs);
        v.x = R;
      }
      if (v.y < T) {
        v.v += (T - v.y) / (H * ys);
        v.y = T;
      } else if (v.y > B) {
        v.v -= (v.y - B) / (H * ys);
        v.y = B;
      }
      q[k] = v;
    }
    // One mirrored axis reverses the winding; the middle two vertices
    // change places so that both triangles run clockwise again.
    if ((xs < 0) != (ys < 0)) std::swap(q[1], q[2]);
    EmitTileQuad(t, q);
  }
  return SpriteEpilogue();
}
