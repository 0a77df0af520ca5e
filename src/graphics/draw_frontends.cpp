// The public image drawing functions: thin front ends over the back-end
// table. Each checks the state and the handle, waits while the program is
// inactive, gives a movie graphic its frame, wraps the draw in the mask
// screen's before and after steps and calls one slot in the graphic's row.
// They never clip: the back ends clip to the draw area.
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "d3d/d3d.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/front_dispatch.h"
#include "graphics/graph_manage.h"

namespace {

GraphDrawState& St() { return GraphManage.DrawState; }

int RowOf(const GraphData* g) { return static_cast<int8_t>(g->BackEnd) == 1 ? 1 : 0; }

// Untextured primitives follow whether Direct3D may draw them.
int RowForUntextured() {
  return Row1TakesNewDrawing() ? 1 : 0;
}

// Positions past a far corner, held at the int limits, where nothing shows.
int ClampInt(int64_t v) { return int(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v); }

int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The slot call in the chosen row (0 or 1).
template <class Slot>
int Dispatch(int row, const RECT& rect, Slot&& slot) {
  return DispatchInMaskSteps(GraphBackEndTable[row], rect, slot);
}

// The slot call of a draw that reads graphic g (null: an untextured
// primitive) in g's row. A render-target graphic drawn into its own texture
// is read from a copy taken before the first write, which on the Direct3D
// row may come before the slot (the subtraction's first box).
template <class Slot>
int DispatchReading(const GraphData* g, const RECT& rect, Slot&& slot) {
  const int row = g ? RowOf(g) : RowForUntextured();
  const bool held = row == 1 && g && HoldOwnTextureCopy(g);
  const int result = Dispatch(row, rect, slot);
  if (held) ReleaseOwnTextureCopy();
  return result;
}

// A movie graphic takes its current frame before it is drawn.
void FrameOfMovie(const GraphData* g, int handle) {
  if (g->MovieHandle != -1) UpdateMovieFrame(handle);
}

// A graphic shown through a hardware overlay is positioned, not drawn.
bool ShownAsOverlay(const GraphData* g) { return g->MovieHandle != -1 && GetMovieSurfaceKind(g->MovieHandle) == 1; }

// The bounding box of four corners; the minimum starts high and the maximum
// at 0, so edges below 0 read 0.
RECT CornerBox(const int (&xs)[4], const int (&ys)[4]) {
  RECT r{0xFFFFFF, 0xFFFFFF, 0, 0};
  for (int i = 0; i < 4; ++i) {
    if (xs[i] < r.left) r.left = xs[i];
    if (xs[i] > r.right) r.right = xs[i];
    if (ys[i] < r.top) r.top = ys[i];
    if (ys[i] > r.bottom) r.bottom = ys[i];
  }
  return r;
}

// Width and height of a graphic, or of the screen for -4 and -2 (0 when bad).
void SizeOf(int handle, int* w, int* h) {
  *w = *h = 0;
  if (handle == -4 || handle == -2) {
    GetScreenSize(w, h);
    return;
  }
  if (const GraphData* g = GetGraphData(handle)) *w = g->Width, *h = g->Height;
}

// The shared body of the four primitives: -5 means no texture.
template <class Slot>
int DrawPrimitiveCommon(int handle, Slot&& slot) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = nullptr;
  if (handle != -5) {
    g = GetGraphData(handle);
    if (!g) return -1;
  }
  const RECT rect{0, 0, St().DrawScreenWidth, St().DrawScreenHeight};
  WaitActiveAndRestore();
  if (g) FrameOfMovie(g, handle);
  return DispatchReading(g, rect, [&](const GraphBackEndRow& r) { return slot(r, g); });
}

}  // namespace

int ClearDrawScreen() {
  if (DrawBlockedByLock()) return -1;
  WaitActiveAndRestore();
  if (GraphManage.D3DUsable) GraphBackEndTable[1].ClearDrawScreen();
  GraphBackEndTable[0].ClearDrawScreen();
  return 0;
}

int DrawGraph(int x, int y, int handle, int transFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  const RECT rect{x, y, ClampInt(int64_t(x) + g->Width), ClampInt(int64_t(y) + g->Height)};
  WaitActiveAndRestore();
  FrameOfMovie(g, handle);
  if (ShownAsOverlay(g)) {
    UpdateMovieOverlay(x, y, 1, g->MovieHandle, 1);
    return -1;
  }
  return DispatchReading(g, rect,
                         [&](const GraphBackEndRow& r) { return r.DrawGraphData(x, y, g, transFlag); });
}

int DrawExtendGraph(int x1, int y1, int x2, int y2, int handle, int transFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  const RECT rect{x1, y1, x2, y2};
  WaitActiveAndRestore();
  FrameOfMovie(g, handle);
  if (ShownAsOverlay(g)) {
    UpdateMovieOverlay(x1, y1, g->Width ? (x2 - x1) / g->Width : 0, g->MovieHandle, 1);
    return -1;
  }
  return DispatchReading(g, rect, [&](const GraphBackEndRow& r) {
    return r.DrawExtendGraph(x1, y1, x2, y2, g, transFlag);
  });
}

int DrawRotaGraph(int x, int y, double scale, double angle, int handle, int transFlag, int turnFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  // The box of the turned corners, widened by a margin of 5.
  const double a = std::fmod(angle, 2 * 3.141592653589793);
  const double ca = std::cos(a), sa = std::sin(a);
  const int w = g->Width, h = g->Height;
  const double cxs[2] = {double(-(w >> 1)), double(w - (w >> 1))};
  const double cys[2] = {double(-(h >> 1)), double(h - (h >> 1))};
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool first = true;
  for (double cx : cxs) {
    for (double cy : cys) {
      const double px = x + scale * (cx * ca - cy * sa);
      const double py = y + scale * (cx * sa + cy * ca);
      if (first || px < minX) minX = px;
      if (first || px > maxX) maxX = px;
      if (first || py < minY) minY = py;
      if (first || py > maxY) maxY = py;
      first = false;
    }
  }
  const RECT rect{TruncToInt(minX - 5), TruncToInt(minY - 5), TruncToInt(maxX + 5), TruncToInt(maxY + 5)};
  WaitActiveAndRestore();
  FrameOfMovie(g, handle);
  return DispatchReading(g, rect, [&](const GraphBackEndRow& r) {
    return r.DrawRotaGraph(x, y, scale, angle, g, transFlag, turnFlag);
  });
}

int DrawRotaGraphCenter(int x, int y, int cx, int cy, double scale, double angle, int handle, int transFlag,
                        int turnFlag) {
  int w = 0, h = 0;
  SizeOf(handle, &w, &h);
  if (angle != 0.0) {
    const double A = (w * 0.5 - cx) * scale, B = (h * 0.5 - cy) * scale;
    return DrawRotaGraph(ClampInt(int64_t(x) + TruncToInt(A * std::cos(angle) - B * std::sin(angle))),
                         ClampInt(int64_t(y) + TruncToInt(A * std::sin(angle) + B * std::cos(angle))), scale, angle,
                         handle, transFlag, turnFlag);
  }
  if (scale != 1.0) {
    int x1 = TruncToInt(x - cx * scale), y1 = TruncToInt(y - cy * scale);
    int x2 = TruncToInt(x1 + w * scale), y2 = TruncToInt(y1 + h * scale);
    if (turnFlag) std::swap(x1, x2);
    return DrawExtendGraph(x1, y1, x2, y2, handle, transFlag);
  }
  const int64_t left = int64_t(x) - cx, top = int64_t(y) - cy;
  if (!turnFlag) return DrawGraph(ClampInt(left), ClampInt(top), handle, transFlag);
  if (!GetGraphData(handle)) return -1;
  return DrawExtendGraph(ClampInt(left + w), ClampInt(top), ClampInt(left), ClampInt(top + h), handle, transFlag);
}

int DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int handle, int transFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  const RECT rect = CornerBox({x1, x2, x3, x4}, {y1, y2, y3, y4});
  WaitActiveAndRestore();
  FrameOfMovie(g, handle);
  // The slot takes the corners in row order: the caller's fourth is its third.
  return DispatchReading(g, rect, [&](const GraphBackEndRow& r) {
    return r.DrawModiGraph(x1, y1, x2, y2, x4, y4, x3, y3, g, transFlag);
  });
}

int DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4, int handle,
                       int transFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  const RECT rect = CornerBox({TruncToInt(x1), TruncToInt(x2), TruncToInt(x3), TruncToInt(x4)},
                              {TruncToInt(y1), TruncToInt(y2), TruncToInt(y3), TruncToInt(y4)});
  WaitActiveAndRestore();
  FrameOfMovie(g, handle);
  return DispatchReading(g, rect, [&](const GraphBackEndRow& r) {
    return r.DrawModiGraphFloat(x1, y1, x2, y2, x4, y4, x3, y3, g, transFlag);
  });
}

int DrawChipMap(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int count, const int* handles,
                int transFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* first = GetGraphData(handles[0]);
  if (!first) return -1;
  const RECT rect{x, y, ClampInt(x + int64_t(cellsX) * first->Width), ClampInt(y + int64_t(cellsY) * first->Height)};
  WaitActiveAndRestore();
  // Only the first handle is checked; a later bad one leaves its cells
  // empty (the back end skips null entries).
  const int slots = count > 0 ? count : 1;
  auto** chips = static_cast<GraphData**>(std::malloc(sizeof(GraphData*) * static_cast<size_t>(slots)));
  if (!chips) ExitWithError("メモリの確保に失敗しました in DrawChipMap");
  chips[0] = first;
  for (int i = 0; i < count; ++i) {
    const int index = handles[i] & 0xFFFF;
    chips[i] = index < kMaxGraphs ? GraphManage.Graph[index] : nullptr;
  }
  const int row = RowOf(first);
  bool bothRows = false;
  for (int i = 1; i < count && !bothRows; ++i) bothRows = chips[i] && RowOf(chips[i]) != row;
  // Render-target chips drawn into their own texture read one copy of it
  // taken before the first cell.
  bool held = false;
  for (int i = 0; i < count && !held; ++i) held = chips[i] && RowOf(chips[i]) == 1 && HoldOwnTextureCopy(chips[i]);
  int result = 0;
  if (!bothRows) {
    result = Dispatch(row, rect, [&](const GraphBackEndRow& r) {
      return r.DrawChipMap(x, y, cellsX, cellsY, map, mapPitch, count, chips, transFlag);
    });
  } else {
    // A row can read only its own graphics' pieces: a list of both rows'
    // chips is drawn cell by cell, each chip as DrawGraph draws it. Its
    // DirectDraw chips on the surface drawn into read one copy taken before
    // the first cell, as a list of one row does.
    const bool heldBlock = HoldOwnBlockCopy(chips, count);
    ForEachChip(x, y, cellsX, cellsY, map, mapPitch, count, chips, [&](int cellX, int cellY, GraphData* chip) {
      const RECT cell{cellX, cellY, ClampInt(int64_t(cellX) + chip->Width), ClampInt(int64_t(cellY) + chip->Height)};
      Dispatch(RowOf(chip), cell,
               [&](const GraphBackEndRow& r) { return r.DrawGraphData(cellX, cellY, chip, transFlag); });
    });
    if (heldBlock) ReleaseOwnBlockCopy();
  }
  if (held) ReleaseOwnTextureCopy();
  std::free(chips);
  return result;
}

int DrawChipMapPart(int mapWidth, int mapHeight, const int* map, int count, const int* handles, int transFlag,
                    int startX, int startY, int cellsX, int cellsY, int x, int y) {
  int w = 0, h = 0;
  SizeOf(handles[0], &w, &h);
  // Worked in 64 bits: a window far outside the map or the screen must not
  // wrap round onto it.
  int64_t sx = startX, sy = startY, cx = cellsX, cy = cellsY, px = x, py = y;
  if (sx + cx > mapWidth) cx = mapWidth - sx;
  if (sy + cy > mapHeight) cy = mapHeight - sy;
  if (sx < 0) {
    px += int64_t(w) * -sx;
    cx += sx;
    sx = 0;
  }
  if (sy < 0) {
    py += int64_t(h) * -sy;
    cy += sy;
    sy = 0;
  }
  // An empty window reads no cell; keep the map pointer inside the map.
  if (cx <= 0 || cy <= 0) return DrawChipMap(ClampInt(px), ClampInt(py), 0, 0, map, mapWidth, count, handles, transFlag);
  return DrawChipMap(ClampInt(px), ClampInt(py), int(cx), int(cy), map + int64_t(mapWidth) * sy + sx, mapWidth, count,
                     handles, transFlag);
}

int DrawTileGraph(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle, int handle,
                  int transFlag) {
  if (DrawRefused()) return DrawRefusedAnswer();
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  const RECT rect{x1, y1, x2, y2};
  WaitActiveAndRestore();
  return DispatchReading(g, rect, [&](const GraphBackEndRow& r) {
    return r.DrawTiledGraph(x1, y1, x2, y2, offsetX, offsetY, scale, angle, g, transFlag);
  });
}

int DrawReverseGraph(int x, int y, int handle, int transFlag) {
  const GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  return DrawExtendGraph(ClampInt(int64_t(x) + g->Width), y, x, ClampInt(int64_t(y) + g->Height), handle, transFlag);
}

int DrawGraphRect(int x, int y, int srcX, int srcY, int width, int height, int handle, int transFlag, int turnFlag) {
  GraphDrawState& s = St();
  const RECT saved = s.DrawArea;
  RECT area{x, y, ClampInt(int64_t(x) + width), ClampInt(int64_t(y) + height)};
  ClipRect(&area, &saved);
  s.DrawArea = area;
  int result;
  const int64_t top = int64_t(y) - srcY;
  if (!turnFlag) {
    result = DrawGraph(ClampInt(int64_t(x) - srcX), ClampInt(top), handle, transFlag);
  } else if (const GraphData* g = GetGraphData(handle)) {
    const int64_t right = int64_t(x) + srcX + width;
    result = DrawExtendGraph(ClampInt(right), ClampInt(top), ClampInt(right - g->Width), ClampInt(top + g->Height),
                             handle, transFlag);
  } else {
    result = -1;
  }
  s.DrawArea = saved;
  return result;
}

int DrawRectRotaGraph(int x, int y, int srcX, int srcY, int width, int height, double scale, double angle, int handle,
                      int transFlag, int turnFlag) {
  if (DrawBlockedByLock()) return -1;
  const int temporary = DeriveGraph(srcX, srcY, width, height, handle);
  DrawRotaGraph(x, y, scale, angle, temporary, transFlag, turnFlag);
  DeleteGraphData(temporary, 0);
  return 0;
}

int DrawPrimitive(const ScreenVertex* vertices, int count, int primitiveType, int handle, int transFlag) {
  return DrawPrimitiveCommon(handle, [&](const GraphBackEndRow& r, GraphData* g) {
    return r.DrawPrimitive(vertices, count, primitiveType, g, transFlag);
  });
}

int DrawIndexedPrimitive(const ScreenVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                         int primitiveType, int handle, int transFlag) {
  return DrawPrimitiveCommon(handle, [&](const GraphBackEndRow& r, GraphData* g) {
    return r.DrawIndexedPrimitive(vertices, vertexCount, indices, indexCount, primitiveType, g, transFlag);
  });
}

int DrawPrimitive3D(const WorldVertex* vertices, int count, int primitiveType, int handle, int transFlag) {
  return DrawPrimitiveCommon(handle, [&](const GraphBackEndRow& r, GraphData* g) {
    return r.DrawPrimitive3D(vertices, count, primitiveType, g, transFlag);
  });
}

int DrawIndexedPrimitive3D(const WorldVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                           int primitiveType, int handle, int transFlag) {
  return DrawPrimitiveCommon(handle, [&](const GraphBackEndRow& r, GraphData* g) {
    return r.DrawIndexedPrimitive3D(vertices, vertexCount, indices, indexCount, primitiveType, g, transFlag);
  });
}
