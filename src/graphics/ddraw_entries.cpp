// Row 0 of the back-end table, the DirectDraw side: the entries that make,
// fill, restore, lock and delete the surfaces of graphics, select and clear
// the draw screen and copy it into a graphic. The state setters have nothing
// to do here: the software path reads the drawing state directly.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "graphics/graphics.h"
#include "platform/gdi.h"

namespace {

// The drawing state handed to G_DDraw_InitGraphics, or the manager's own drawing state while that
// pointer is null.
GraphDrawState& State() { return DDrawData.State ? *DDrawData.State : GraphManage.DrawState; }

// Returns the table entry behind piece i of a graphic, or null when the stored index falls outside
// 0 to kMaxBmpData-1; the table slot itself may also be null, which callers check.
BmpData* Piece(const GraphData* g, int i) {
  int index = g->Piece[i];
  if (index < 0 || index >= kMaxBmpData) return nullptr;
  return BmpDataTable.Data[index];
}

// Copies a rectangle between two surfaces by the measured method.
void TransferByMethod(plat::DdSurface* dst, int x, int y, plat::DdSurface* src, const RECT& r) {
  // Method 0 uses a fast blit without colour key; any other value copies through device contexts
  // of both surfaces.
  if (SurfaceTransferMethod == 0) {
    plat::BltFastDd(dst, x, y, src, &r, plat::kBltFastNoColorKey);
    return;
  }
  // If either context cannot be got the copy is skipped, but any context that was got is still
  // released, source first, after the flush.
  plat::Dc* d = plat::GetSurfaceDc(dst);
  plat::Dc* s = plat::GetSurfaceDc(src);
  if (d && s) plat::BitBltDc(d, x, y, r.right - r.left, r.bottom - r.top, s, r.left, r.top);
  plat::GdiFlushDc();
  if (s) plat::ReleaseSurfaceDc(src, s);
  if (d) plat::ReleaseSurfaceDc(dst, d);
}

// Narrows a 64-bit sum to int by holding it at INT_MIN or INT_MAX, so INT_MAX - 10 plus 20 gives
// INT_MAX instead of wrapping to a negative value.
int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace

// Fails with -1 before a device exists; otherwise records the state and, when graphics are enabled
// in it, deletes every table entry below UsedLength. A null state is recorded but deletes nothing,
// and State() then falls back to the manager's state.
int G_DDraw_InitGraphics(GraphDrawState* state) {
  if (!DDrawData.Device) return -1;
  DDrawData.State = state;
  if (state && !state->GraphicsDisabled) {
    for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
      if (BmpDataTable.Data[i]) DeleteBmpData(i);
    }
  }
  return 0;
}

// Each DirectDraw graphic made here gets one piece sized to the whole graphic; when AddBmpData
// returns -1, Piece[0] holds -1 and the call fails.
int G_DDraw_CreateGraphSurfaces(GraphData* graph) {
  if (!DDrawData.Device) return -1;
  graph->PieceCount = 1;
  graph->Piece[0] = AddBmpData(graph->Width, graph->Height, 0, 0, GetGraphHandleFromData(graph), 0, nullptr, 0, 0,
                               graph->AlphaFlag);
  return graph->Piece[0] == -1 ? -1 : 0;
}

// The four trailing arguments are unused; the loop stops at the first graphic that fails, leaving
// the graphics before it made.
int G_DDraw_CreateDivGraphSurfaces(GraphData** list, int count, int, int, int, int) {
  if (!DDrawData.Device) return -1;
  for (int i = 0; i < count; ++i) {
    if (G_DDraw_CreateGraphSurfaces(list[i]) == -1) return -1;
  }
  return 0;
}

// The new piece lies inside the surface of the parent's first piece, at srcX, srcY; graph's piece
// fields are written only after AddBmpData succeeds.
int G_DDraw_CreateDerivedGraph(GraphData* graph, int srcX, int srcY, int width, int height, GraphData* parent) {
  const BmpData* p = Piece(parent, 0);
  if (!p) return -1;
  int index = AddBmpData(width, height, 0, 0, GetGraphHandleFromData(graph), 1, p, srcX, srcY, graph->AlphaFlag);
  if (index == -1) return -1;
  graph->Piece[0] = index;
  graph->PieceCount = 1;
  return 0;
}

// ORs each piece's DeleteBmpData result, so every piece is still tried and any failure makes the
// result nonzero.
int G_DDraw_DeleteGraphSurfaces(GraphData* graph) {
  if (!DDrawData.Device) return -1;
  int result = 0;
  for (int i = 0; i < graph->PieceCount; ++i) result |= DeleteBmpData(graph->Piece[i]);
  return result;
}

int G_DDraw_TransferImageToGraph(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                 int srcX, int srcY, GraphData* graph, int isBitmap, const GraphImage* image,
                                 const GraphImage* alphaImage) {
  if (!DDrawData.Device) return -1;
  // Each piece receives the part of the image at srcX, srcY offset by the piece's place in the
  // graphic; the loop stops at the first piece that is missing or fails.
  for (int i = 0; i < graph->PieceCount; ++i) {
    const BmpData* b = Piece(graph, i);
    if (!b) return -1;
    // A corner near the int limits holds the rectangle's edges there, past
    // every image.
    RECT r{ClampToInt(int64_t(srcX) + b->XInGraph), ClampToInt(int64_t(srcY) + b->YInGraph),
           ClampToInt(int64_t(srcX) + b->XInGraph + b->Width), ClampToInt(int64_t(srcY) + b->YInGraph + b->Height)};
    // A derived graphic's piece lies inside its source's surface: the pixels
    // go to the piece's place there, not to the surface's corner.
    if (TransferImageToBmpData(bitmapFormat, bitmap, alphaBitmap, &r, b->SrcX, b->SrcY, graph->Piece[i], isBitmap,
                               image, alphaImage) == -1) {
      return -1;
    }
  }
  return 0;
}

int G_DDraw_TransferImageToGraphRect(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                     const RECT* srcRect, int destX, int destY, GraphData* graph, int isBitmap,
                                     const GraphImage* image, const GraphImage* alphaImage) {
  if (!DDrawData.Device) return -1;
  // Each piece takes the part of the rectangle that lands on it, cut to its
  // edges: a derived piece lies inside a larger surface, which must not be
  // written past it. Far rectangles and places are worked out in 64 bits.
  const int64_t w = int64_t(srcRect->right) - srcRect->left, h = int64_t(srcRect->bottom) - srcRect->top;
  for (int i = 0; i < graph->PieceCount; ++i) {
    const BmpData* b = Piece(graph, i);
    if (!b) return -1;
    // The overlap of the destination rectangle and the piece, in graphic coordinates: destX 10 and
    // width 50 on a piece at XInGraph 32 with Width 32 give left 32 and right min(60, 64) = 60.
    const int64_t left = std::max<int64_t>(destX, b->XInGraph), top = std::max<int64_t>(destY, b->YInGraph);
    const int64_t right = std::min<int64_t>(destX + w, int64_t(b->XInGraph) + b->Width);
    const int64_t bottom = std::min<int64_t>(destY + h, int64_t(b->YInGraph) + b->Height);
    // A piece the rectangle misses is skipped, not treated as an error.
    if (right <= left || bottom <= top) continue;
    // The overlap is turned back into source coordinates: left 32 with destX 10 and srcRect->left
    // 0 reads from column 22.
    RECT r{int(srcRect->left + (left - destX)), int(srcRect->top + (top - destY)),
           int(srcRect->left + (right - destX)), int(srcRect->top + (bottom - destY))};
    // The overlap is written at its place inside the piece, shifted by where the piece lies in its
    // surface.
    if (TransferImageToBmpData(bitmapFormat, bitmap, alphaBitmap, &r, int(left - b->XInGraph + b->SrcX),
                               int(top - b->YInGraph + b->SrcY), graph->Piece[i], isBitmap, image,
                               alphaImage) == -1) {
      return -1;
    }
  }
  return 0;
}

int G_DDraw_TransferImageToDivGraph(const ColorInfo* bitmapFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                    GraphData** list, int count, int isBitmap, const GraphImage* image,
                                    const GraphImage* alphaImage) {
  if (!DDrawData.Device) return -1;
  for (int i = 0; i < count; ++i) {
    // Each graphic of a split set reads its own area of the one image, at its own SrcX, SrcY.
    if (G_DDraw_TransferImageToGraph(bitmapFormat, bitmap, alphaBitmap, list[i]->SrcX, list[i]->SrcY, list[i],
                                     isBitmap, image, alphaImage) == -1) {
      return -1;
    }
  }
  return 0;
}

// Restores every lost piece surface and returns -1 when any was lost, as a restored surface holds
// no image; 0 means nothing was lost.
int G_DDraw_RestoreGraph(GraphData* graph) {
  if (!DDrawData.Device) return -1;
  int result = 0;
  for (int i = 0; i < graph->PieceCount; ++i) {
    BmpData* b = Piece(graph, i);
    if (b && b->Surface && plat::IsDdSurfaceLost(b->Surface)) {
      plat::RestoreDdSurface(b->Surface);
      result = -1;
    }
  }
  return result;
}

// Walks the whole table rather than the graphics, and calls RestoreGraph on the owner of each lost
// entry; entries whose Owner is -1 are skipped. The results are ORed together.
int G_DDraw_ReloadLostGraphs() {
  if (!DDrawData.Device) return -1;
  int result = 0;
  for (int i = 0; i < BmpDataTable.UsedLength; ++i) {
    BmpData* b = BmpDataTable.Data[i];
    if (b && b->Surface && plat::IsDdSurfaceLost(b->Surface) && b->Owner != -1) {
      result |= RestoreGraph(b->Owner);
    }
  }
  return result;
}

int G_DDraw_LockGraph(intptr_t graphOrScreen, int* pitch, void** pixels) {
  // Whoever reads the pixels must see the Direct3D drawing still pending;
  // and nothing may stay batched, for a state change during the lock would
  // draw it into the locked surface.
  if (EndD3DSceneFirstFlag) EndD3DScene();
  else FlushD3DBatch();
  // These three screen values go to LockBmpSurface unchanged; any other value is taken as a
  // GraphData pointer.
  if (graphOrScreen == -4 || graphOrScreen == -3 || graphOrScreen == -2) {
    return LockBmpSurface(static_cast<int>(graphOrScreen), pitch, pixels);
  }
  auto* g = reinterpret_cast<GraphData*>(graphOrScreen);
  // Only the first piece's pitch and pixels reach the caller; later pieces are locked too, so
  // UnlockGraph can unlock every piece.
  if (g->PieceCount == 0) return -1;
  int result = LockBmpSurface(g->Piece[0], pitch, pixels);
  for (int i = 1; i < g->PieceCount; ++i) LockBmpSurface(g->Piece[i], nullptr, nullptr);
  // A derived graphic's piece lies inside its source's surface: the caller's
  // pixel (0, 0) is the piece's corner, not the surface's.
  const BmpData* b = Piece(g, 0);
  if (b && pitch && pixels && *pixels) {
    // Bytes per pixel rounded up from the bit depth: 16 bits give 2 and 24 give 3.
    const int bytes = (GetScreenColorDepth() + 7) / 8;
    *pixels = static_cast<uint8_t*>(*pixels) + int64_t(b->SrcY) * *pitch + int64_t(b->SrcX) * bytes;
  }
  return result;
}

int G_DDraw_UnlockGraph(intptr_t graphOrScreen) {
  // Takes the same screen values as LockGraph; unlock results are ignored and 0 is always
  // returned.
  if (graphOrScreen == -4 || graphOrScreen == -3 || graphOrScreen == -2) {
    UnlockBmpSurface(static_cast<int>(graphOrScreen));
    return 0;
  }
  auto* g = reinterpret_cast<GraphData*>(graphOrScreen);
  for (int i = 0; i < g->PieceCount; ++i) UnlockBmpSurface(g->Piece[i]);
  return 0;
}

int G_DDraw_SetDrawScreen(int screen) {
  // -4 draws straight onto the primary surface and -2 onto the back surface, both with Direct3D
  // off.
  if (screen == -4) {
    DDrawData.D3DTarget = 0;
    DDrawData.DrawTarget = DDrawData.Primary;
  } else if (screen == -2) {
    DDrawData.D3DTarget = 0;
    DDrawData.DrawTarget = DDrawData.Back;
  } else {
    GraphData* g = GetGraphData(screen);
    if (!g) return -1;
    // A graphic of row 1 only sets the Direct3D flag and returns -1; DrawTarget keeps its previous
    // surface.
    if (g->BackEnd == 1) {
      DDrawData.D3DTarget = 1;
      return -1;
    }
    const BmpData* b = Piece(g, 0);
    if (!b) return -1;
    DDrawData.D3DTarget = 0;
    DDrawData.DrawTarget = b->Surface;
  }
  // In window or GDI present mode the primary holds the clipper only while the back surface is
  // selected, and loses it for every other target.
  if ((IsWindowMode() || DeviceSwitch.GdiPresentMode) && DDrawData.Primary) {
    plat::SetDdSurfaceClipper(DDrawData.Primary, screen == -2 ? DDrawData.Clipper : nullptr);
  }
  // Records whether the new target lives in video memory; the caps bit is kept as it is, so any
  // nonzero value means yes.
  State().TargetInVideoMemory = static_cast<int>(plat::GetDdSurfaceCaps(DDrawData.DrawTarget) & plat::kCapsVideoMemory);
  return 0;
}

int G_DDraw_SetGraphTransColor(GraphData* graph, int red, int green, int blue) {
  if (!DDrawData.Device) return -1;
  // Kept as 0xRRGGBB with each part masked to its low byte, so red 300 is stored as 44.
  const uint32_t colour = (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
                          static_cast<uint32_t>(blue & 0xFF);
  // At 8 bits the key is 0 instead of a converted colour; the same key is set as both ends of each
  // piece's colour-key range.
  const uint32_t key =
      GetScreenColorDepth() == 8 ? 0u : static_cast<uint32_t>(RgbToScreenColor(red & 0xFF, green & 0xFF, blue & 0xFF));
  for (int i = 0; i < graph->PieceCount; ++i) {
    BmpData* b = Piece(graph, i);
    if (!b) continue;
    b->TransColor = colour;
    plat::SetDdColorKey(b->Surface, key, key);
  }
  return 0;
}

int G_DDraw_GetGraphColorFormat(ColorInfo* out, int alphaFlag) {
  (void)alphaFlag;
  // alphaFlag is ignored: at 8 bits graphics are described as 24-bit RGB, otherwise in the
  // screen's own format. out may be null.
  if (GetScreenColorDepth() == 8) {
    if (out) SetColorInfoRgb24(out);
    return 0;
  }
  if (out) *out = ScreenColorInfo;
  return 0;
}

int G_DDraw_ClearDrawScreen() {
  // Fails while Direct3D is the target or before a device exists; with graphics disabled it
  // succeeds without clearing.
  if (DDrawData.D3DTarget || !DDrawData.Device) return -1;
  GraphDrawState& s = State();
  if (s.GraphicsDisabled) return 0;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  RECT r{0, 0, w, h};
  // In window mode the screen-sized fill on the primary is moved to the client area's place.
  if (s.DrawScreen == -4 && IsWindowMode()) {
    RECT c{};
    GetClientScreenRect(&c);
    r = RECT{c.left, c.top, c.left + w, c.top + h};
  } else if (s.DrawScreen != -4 && s.DrawScreen != -2) {
    GraphData* g = GetGraphData(s.DrawScreen);
    if (g) r = RECT{0, 0, g->Width, g->Height};
  }
  plat::BltDdColorFill(DDrawData.DrawTarget, &r, 0);
  return 0;
}

int G_DDraw_CopyScreenToGraph(int x1, int y1, int x2, int y2, GraphData* graph, int drawScreenCoords) {
  if (!DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  GraphDrawState& s = State();
  int W = 0, H = 0, ox = 0, oy = 0;
  // Coordinates are relative to the draw screen, offset by its area's corner, except for the
  // primary in window mode with drawScreenCoords off, where the desktop size bounds them.
  if (drawScreenCoords || !IsWindowMode() || s.DrawScreen != -4) {
    GetGraphSize(s.DrawScreen, &W, &H);
    ox = s.ScreenArea.left;
    oy = s.ScreenArea.top;
  } else {
    GetDesktopInfo(&W, &H, nullptr);
  }
  // The rectangle must be non-empty, start at or above 0 inside the source and fit in the graphic;
  // its far corner may pass the source's edge, since each piece is cut below.
  if (x1 < 0 || x1 >= x2 || y1 < 0 || y1 >= y2 || W < x1 || H < y1) return -1;
  if (graph->Width < x2 - x1 || graph->Height < y2 - y1) return -1;
  for (int i = 0; i < graph->PieceCount; ++i) {
    const BmpData* b = Piece(graph, i);
    if (!b) continue;
    const int px = b->XInGraph, py = b->YInGraph;
    // A piece starting past the source edge is skipped and one crossing it is cut: W 100, x1 80
    // and a piece at 0 of width 32 copy 100 - 0 - 80 = 20 columns.
    if (x1 + px > W || y1 + py > H) continue;
    int u = b->Width, v = b->Height;
    if (x1 + px + u > W) u = W - px - x1;
    if (y1 + py + v > H) v = H - py - y1;
    if (u == 0 || v == 0) continue;
    RECT r{x1 + px + ox, y1 + py + oy, x1 + px + ox + u, y1 + py + oy + v};
    // Video-memory pieces always use the fast blit; other pieces go by the measured method.
    if (b->InVideoMemory) {
      plat::BltFastDd(b->Surface, b->SrcX, b->SrcY, DDrawData.DrawTarget, &r, plat::kBltFastNoColorKey);
    } else {
      TransferByMethod(b->Surface, b->SrcX, b->SrcY, DDrawData.DrawTarget, r);
    }
  }
  return 0;
}

// Hands the rectangle and the current draw target to the mask steps; both steps report 0 whatever
// happens.
int G_DDraw_BeforeDrawRect(RECT rect) {
  PrepareMaskedDraw(&rect, DDrawData.DrawTarget);
  return 0;
}

int G_DDraw_AfterDrawRect(RECT rect) {
  ApplyMaskedDraw(&rect, DDrawData.DrawTarget);
  return 0;
}
