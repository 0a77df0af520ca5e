// Row 0's drawing entries other than the big rasterisers: one graphic, chip
// maps, tiling, caller primitives, pixel sets and line sets. They hand
// pieces to the blits and triangles to the scan converter, or write pixels
// themselves into locked surfaces.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d/d3d.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/graph_manage.h"

namespace {

// A draw state held in DDrawData takes precedence; otherwise the graphics manager's own state is
// used.
GraphDrawState& State() { return DDrawData.State ? *DDrawData.State : GraphManage.DrawState; }

// Truncation toward zero that stays defined for values an int cannot hold
// (the intercepts of axis-parallel lines are infinite or NaN).
int Trunc(double v) {
  // For example, -3.7 gives -3, 1e10 gives 2147483647, and NaN gives 0.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// The surface that drawing goes into: the mask surface while masking is on.
plat::DdSurface* DrawingDestination(bool* isMask) {
  // The mask surface is used only when masking is on and GetMaskSurface returns one; otherwise
  // drawing goes to DrawTarget. isMask may be null.
  plat::DdSurface* mask = State().MaskUse ? GetMaskSurface() : nullptr;
  if (isMask) *isMask = mask != nullptr;
  return mask ? mask : DDrawData.DrawTarget;
}

// The draw area cut to what the surface holds at the origin, so that a
// stale area never leads outside the locked memory.
RECT WritableArea(plat::DdSurface* surface) {
  const GraphDrawState& s = State();
  RECT r = s.DrawArea;
  int w = 0, h = 0;
  plat::GetDdSurfaceSize(surface, &w, &h);
  // The bounds are in draw coordinates, because the locked memory's origin is moved by ScreenArea.
  // With a 640-wide surface and ScreenArea.left 100, x runs from -100 to 540, so a draw area of
  // 0-640 is cut to 0-540.
  const RECT bounds{-s.ScreenArea.left, -s.ScreenArea.top, w - s.ScreenArea.left, h - s.ScreenArea.top};
  if (r.left < bounds.left) r.left = bounds.left;
  if (r.top < bounds.top) r.top = bounds.top;
  if (r.right > bounds.right) r.right = bounds.right;
  if (r.bottom > bounds.bottom) r.bottom = bounds.bottom;
  return r;
}

BmpData* FirstPiece(const GraphData* g) {
  // Returns null for a null graph, a graph without pieces, or an index outside 0 to kMaxBmpData-1.
  // An empty table slot is returned as it is.
  if (!g || g->PieceCount == 0) return nullptr;
  const int index = g->Piece[0];
  if (index < 0 || index >= kMaxBmpData) return nullptr;
  return BmpDataTable.Data[index];
}

// One line of a line set, the far end left out, into locked memory whose
// address is already at the origin; one copy of the stepper per depth.
template <int bits>
void DrawOneLine(const LineSegment& line, const RECT& area, uint8_t* base, int pitch) {
  const int l = area.left, t = area.top, r = area.right, b = area.bottom;
  int x1 = line.x1, y1 = line.y1, x2 = line.x2, y2 = line.y2;
  // A quick rejection: the line is skipped only when no coordinate of either end lies within its
  // own range of the area.
  const bool touches = (l <= x1 && x1 < r) || (l <= x2 && x2 < r) || (t <= y1 && y1 < b) || (t <= y2 && y2 < b);
  if (!touches) return;
  const double dx = static_cast<double>(int64_t(x2) - x1), dy = static_cast<double>(int64_t(y2) - y1);
  // Slopes and axis intercepts: x0 is x where the line meets y=0, and y0 is y where it meets x=0.
  // An axis-parallel line divides by zero here, which Trunc absorbs.
  const double kx = dx / dy;
  const double ky = dy / dx;
  const int x0 = Trunc(x1 - y1 * kx);
  const int y0 = Trunc(y1 - x1 * ky);
  if (l > std::max(x1, x2) || t > std::max(y1, y2) || r <= std::min(x1, x2) || b <= std::min(y1, y2)) return;
  auto yAt = [&](int x) { return Trunc(x * ky + y0); };
  auto xAt = [&](int y) { return Trunc(y * kx + x0); };
  // The start is moved onto the first column or row inside the area. The end is moved to one step
  // past the edge (l-1 or r), because the far end is never drawn. For (-10,5) to (10,5) in an area
  // with l=0, the start becomes (0,5), and pixels x=0 to 9 are drawn.
  if (l > x1) x1 = l, y1 = yAt(l);
  if (r <= x1) x1 = r - 1, y1 = yAt(r - 1);
  if (l > x2) x2 = l - 1, y2 = yAt(l - 1);
  if (r <= x2) x2 = r, y2 = yAt(r);
  if (t > y1) y1 = t, x1 = xAt(t);
  if (b <= y1) y1 = b - 1, x1 = xAt(b - 1);
  if (t > y2) y2 = t - 1, x2 = xAt(t - 1);
  if (b <= y2) y2 = b, x2 = xAt(b);
  x1 = std::clamp(x1, l, r - 1);
  x2 = std::clamp(x2, l - 1, r);
  y1 = std::clamp(y1, t, b - 1);
  y2 = std::clamp(y2, t - 1, b);
  int lx = x2 - x1, ly = y2 - y1;
  if (lx == 0 && ly == 0) return;
  int sx = 1, sy = 1;
  if (lx < 0) sx = -1, lx = -lx;
  if (ly < 0) sy = -1, ly = -ly;
  const int bytes = bits / 8;
  const int64_t stepX = int64_t(sx) * bytes;
  const int64_t stepY = int64_t(sy) * pitch;
  uint8_t* p = base + int64_t(y1) * pitch + int64_t(x1) * bytes;
  int error = 0;
  // A Bresenham step along the longer axis, moving along the shorter one whenever the error
  // reaches the long length. With lx=4 and ly=2, y steps after the second and fourth pixels.
  // Exactly lx (or ly) pixels are written, which leaves out the far end.
  if (lx >= ly) {
    for (int i = 0; i < lx; ++i) {
      WritePixel(p, bits, static_cast<uint32_t>(line.colour));
      p += stepX;
      error += ly;
      if (error >= lx) p += stepY, error -= lx;
    }
  } else {
    for (int i = 0; i < ly; ++i) {
      WritePixel(p, bits, static_cast<uint32_t>(line.colour));
      p += stepY;
      error += lx;
      if (error >= ly) p += stepX, error -= ly;
    }
  }
}

}  // namespace

int G_DDraw_DrawGraphData(int x, int y, GraphData* graph, int transFlag) {
  // Only the graph's first piece is drawn.
  return G_DDraw_DrawGraph(x, y, graph->Piece[0], transFlag);
}

int G_DDraw_DrawChipMap(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                        GraphData** chips, int transFlag) {
  // ReleaseOwnBlockCopy runs only when HoldOwnBlockCopy returned true, pairing the two calls.
  const bool held = HoldOwnBlockCopy(chips, chipCount);
  // Each cell is drawn through its chip's first piece at the position ForEachChip gives it.
  ForEachChip(x, y, cellsX, cellsY, map, mapPitch, chipCount, chips, [&](int cellX, int cellY, GraphData* chip) {
    G_DDraw_DrawGraph(cellX, cellY, chip->Piece[0], transFlag);
  });
  if (held) ReleaseOwnBlockCopy();
  return 0;
}

namespace {

// A tiling as this row lays it: single-precision running sums from the
// grid's first corner, (ux, uy) along a row and (vx, vy) down to the next.
struct DDrawTiling {
  float rowX, rowY, ux, uy, vx, vy;
  bool straight;  // angle exactly 0: stretched blits instead of quads
};

// The visibility callback for VisibleTileRuns. It builds a tile's corner with the same running
// sums as the draw loop, so the box it tests matches what is drawn. A straight tile uses two
// opposite corners; a rotated one uses all four.
TileSpot DDrawTileSpot(const void* grid, int64_t row, int64_t col) {
  const DDrawTiling& t = *static_cast<const DDrawTiling*>(grid);
  const float X = RunningSum(RunningSum(t.rowX, t.vx, row), t.ux, col);
  const float Y = RunningSum(RunningSum(t.rowY, t.vy, row), t.uy, col);
  TileSpot spot{X, Y, X, Y, X, Y};
  auto take = [&spot](float x, float y) {
    spot.left = std::min<double>(spot.left, x), spot.right = std::max<double>(spot.right, x);
    spot.top = std::min<double>(spot.top, y), spot.bottom = std::max<double>(spot.bottom, y);
  };
  if (t.straight) {
    take(X + t.ux, Y + t.vy);
  } else {
    take(X + t.ux, Y + t.uy);
    take(X + t.vx, Y + t.vy);
    take(X + t.vx + t.ux, Y + t.vy + t.uy);
  }
  return spot;
}

}  // namespace

int G_DDraw_DrawTiledGraph(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                           GraphData* graph, int transFlag) {
  const int64_t n = NormaliseTiling(&x1, &y1, &x2, &y2, scale, graph);
  // A tile count of zero or less is returned as the result.
  if (n <= 0) return int(n);
  const int w = graph->Width, h = graph->Height;
  // The offsets are reduced modulo the tile size: 70 with w=32 gives 6, and a negative offset
  // stays negative, so -70 gives -6.
  const int ox = offsetX % w, oy = offsetY % h;
  const float s = static_cast<float>(std::sin(angle));
  const float c = static_cast<float>(std::cos(angle));
  DDrawTiling t{};
  // u is the tile width turned by angle; v is the height turned by a further quarter turn, that is
  // (-h sin, h cos) times scale. At angle 0, scale 2, w 32 and h 16, u is (64,0) and v is about
  // (0,32).
  t.ux = static_cast<float>(w * c * scale);
  t.uy = static_cast<float>(w * s * scale);
  t.vx = static_cast<float>(h * std::cos(angle + 3.141592653589793 / 2) * scale);
  t.vy = static_cast<float>(h * std::sin(angle + 3.141592653589793 / 2) * scale);
  t.straight = angle == 0;
  // The corners may lie at the ends of the int range.
  const double rw = double(x2) - x1, rh = double(y2) - y1;

  RECT saved{};
  GetDrawArea(&saved);
  // The draw area is set to the tiling rectangle and read back, so that the visibility test uses
  // the area as SetDrawArea left it. The caller's area is restored at the end.
  SetDrawArea(x1, y1, x2, y2);
  RECT area{};
  GetDrawArea(&area);

  // The grid starts half its width before the area's centre, moved back by the offset and turned
  // by angle. For x 0 to 640, w=32, n=30, ox=0 and scale 1, sxi is -480 and rowX is 320-480 =
  // -160.
  const int64_t sxi = -ox - (int64_t(w) * n) / 2;
  const int64_t syi = -oy - (int64_t(h) * n) / 2;
  const double sx = double(sxi) * scale, sy = double(syi) * scale;
  t.rowX = static_cast<float>(x1 + rw * 0.5 + sx * c - sy * s);
  t.rowY = static_cast<float>(y1 + rh * 0.5 + sy * c + sx * s);
  const float ux = t.ux, uy = t.uy, vx = t.vx, vy = t.vy;
  const bool held = HoldOwnBlockCopy(&graph, 1);
  for (const TileRun& run : VisibleTileRuns(n, area, DDrawTileSpot, &t, true)) {
    // The first tile of a run is recomputed from rowX with RunningSum, matching DDrawTileSpot.
    // Later tiles step by ux.
    float X = RunningSum(RunningSum(t.rowX, vx, run.row), ux, run.first);
    float Y = RunningSum(RunningSum(t.rowY, vy, run.row), uy, run.first);
    for (int64_t i = run.first; i <= run.last; ++i) {
      if (t.straight) {
        // One tile's right edge, X+ux, is the same float as the next tile's X, so adjacent tiles
        // meet without gaps. A straight tile uses vy as its height.
        G_DDraw_DrawExtendGraph(Trunc(X), Trunc(Y), Trunc(X + ux), Trunc(Y + vy), graph, transFlag);
      } else {
        G_DDraw_DrawModiGraph(Trunc(X), Trunc(Y), Trunc(X + ux), Trunc(Y + uy), Trunc(X + vx), Trunc(Y + vy),
                              Trunc(X + vx + ux), Trunc(Y + vy + uy), graph, transFlag);
      }
      X += ux;
      Y += uy;
    }
  }
  if (held) ReleaseOwnBlockCopy();
  SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
  return 0;
}

int G_DDraw_DrawPrimitive(const ScreenVertex* vertices, int count, int primitiveType, GraphData* graph,
                          int transFlag) {
  if (!DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  // Types 1 to 6 are points, line list, line strip, triangle list, triangle strip and fan. Any
  // other type, or a count of zero or less, returns 0.
  if (primitiveType < 1 || primitiveType > 6 || count <= 0) return 0;

  auto colourOf = [](const ScreenVertex& v) {
    // The colour comes from the low 24 bits of diffuse. Alpha keeps the top byte in place,
    // unshifted.
    return RgbToScreenColor((v.diffuse >> 16) & 0xFF, (v.diffuse >> 8) & 0xFF, v.diffuse & 0xFF);
  };
  auto alphaOf = [](const ScreenVertex& v) { return static_cast<int>(v.diffuse & 0xFF000000u); };

  // Points and lines go to the pixel and line sets, which lock the
  // destination themselves: they must not find it locked already.
  if (primitiveType == 1) {
    std::vector<PixelPoint> points(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
      points[i] = PixelPoint{Trunc(vertices[i].x), Trunc(vertices[i].y), colourOf(vertices[i]), alphaOf(vertices[i])};
    G_DDraw_DrawPixel(points.data(), count);
    return 0;
  }
  if (primitiveType == 2 || primitiveType == 3) {
    // A line list uses count/2 lines, dropping an odd last vertex; a strip uses count-1. With 5
    // vertices that is 2 lines or 4.
    const int n = primitiveType == 2 ? count / 2 : count - 1;
    if (n <= 0) return 0;
    std::vector<LineSegment> lines(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const ScreenVertex& a = vertices[primitiveType == 2 ? 2 * k : k];
      const ScreenVertex& b = vertices[primitiveType == 2 ? 2 * k + 1 : k + 1];
      lines[k] = LineSegment{Trunc(a.x), Trunc(a.y), Trunc(b.x), Trunc(b.y), colourOf(a), alphaOf(a)};
    }
    G_DDraw_DrawLineSet(lines.data(), n);
    return 0;
  }

  // Triangles: list, strip or fan, as corner index triples.
  std::vector<int> corners;
  if (primitiveType == 4) {
    // With 7 vertices, a list gives 2 triangles and drops the last vertex. With 5 vertices, a
    // strip gives (0,1,2),(1,2,3),(2,3,4), and a fan gives (0,1,2),(0,2,3),(0,3,4).
    for (int i = 0; i + 2 < count; i += 3) corners.insert(corners.end(), {i, i + 1, i + 2});
  } else if (primitiveType == 5) {
    for (int k = 2; k < count; ++k) corners.insert(corners.end(), {k - 2, k - 1, k});
  } else {
    for (int k = 1; k + 1 < count; ++k) corners.insert(corners.end(), {0, k, k + 1});
  }
  if (corners.empty()) return 0;

  GraphDrawState& s = State();
  bool isMask = false;
  plat::DdSurface* destination = DrawingDestination(&isMask);
  BmpData* piece = FirstPiece(graph);
  const int bits = GetScreenColorDepth();

  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  bool readCopy = false;
  // A draw screen larger than the screen-sized work surface is read in place.
  if (s.BlendMode != 0 && bits != 8 && s.DrawScreenWidth <= screenW && s.DrawScreenHeight <= screenH &&
      (s.TargetInVideoMemory || (piece && piece->HasAlpha) || (isMask && s.MaskSurfaceInVideoMemory))) {
    const RECT r{s.ScreenArea.left, s.ScreenArea.top, s.ScreenArea.left + s.DrawScreenWidth,
                 s.ScreenArea.top + s.DrawScreenHeight};
    TransferSurfaceRect(DDrawData.Work1, destination, 0, 0, &r);
    readCopy = true;
  }
  // A piece on the destination's own surface is read from a copy made
  // before the triangles write: the surface takes one lock, and no triangle
  // may read what another has written.
  const bool ownSurface = piece && piece->Surface == destination;
  bool sourceCopy = false;
  const RECT block = piece ? RECT{piece->SrcX, piece->SrcY, piece->SrcX + piece->Width, piece->SrcY + piece->Height}
                           : RECT{};
  // A piece in video memory, or one on the destination's own surface, is copied to Work2 when it
  // fits the screen-sized work surface.
  if (piece && (piece->InVideoMemory || ownSurface) && piece->Width <= screenW && piece->Height <= screenH) {
    TransferSurfaceRect(DDrawData.Work2, piece->Surface, 0, 0, &block);
    sourceCopy = true;
  }

  int destPitch = 0, srcPitch = 0, readPitch = 0;
  void* destPixels = nullptr;
  void* srcPixels = nullptr;
  void* readPixels = nullptr;
  if (!plat::LockDdSurface(destination, plat::kLockWait, &destPitch, &destPixels))
    ExitWithError("転送先サーフェスのロックに失敗しました in G_DDraw_DrawPrimitive");
  plat::DdSurface* sourceSurface = piece ? (sourceCopy ? DDrawData.Work2 : piece->Surface) : nullptr;
  std::vector<uint8_t> ownCopy;
  if (sourceSurface == destination) {
    // Too large for the work surface: copied here under the one lock.
    sourceSurface = nullptr;
    // Each row is the piece's width in bytes; 100 pixels at 32 bits is 400.
    const size_t rowBytes = size_t(piece->Width) * (bits / 8);
    ownCopy.resize(rowBytes * piece->Height);
    for (int y = 0; y < piece->Height; ++y)
      std::memcpy(ownCopy.data() + y * rowBytes,
                  static_cast<uint8_t*>(destPixels) + int64_t(block.top + y) * destPitch +
                      int64_t(block.left) * (bits / 8),
                  rowBytes);
    srcPixels = ownCopy.data();
    srcPitch = int(rowBytes);
    sourceCopy = true;
  }
  // The destination is locked first, then the source read-only, then Work1. A failed lock unlocks
  // those already held before exiting.
  if (sourceSurface &&
      !plat::LockDdSurface(sourceSurface, plat::kLockWait | plat::kLockReadOnly, &srcPitch, &srcPixels)) {
    plat::UnlockDdSurface(destination);
    ExitWithError("転送元サーフェス１のロックに失敗しました in G_DDraw_DrawPrimitive");
  }
  if (readCopy &&
      !plat::LockDdSurface(DDrawData.Work1, plat::kLockWait | plat::kLockReadOnly, &readPitch, &readPixels)) {
    if (sourceSurface) plat::UnlockDdSurface(sourceSurface);
    plat::UnlockDdSurface(destination);
    ExitWithError("転送元サーフェス２のロックに失敗しました in G_DDraw_DrawPrimitive");
  }

  uint8_t* dest =
      static_cast<uint8_t*>(destPixels) + int64_t(s.ScreenArea.top) * destPitch + int64_t(s.ScreenArea.left) * bits / 8;
  const uint8_t* src = nullptr;
  if (srcPixels) {
    src = static_cast<const uint8_t*>(srcPixels);
    // Only the real surface needs the SrcX/SrcY offset; both copies start at the piece's first
    // pixel.
    if (!sourceCopy) src += int64_t(piece->SrcY) * srcPitch + int64_t(piece->SrcX) * bits / 8;
  }
  // Without a copy, blending reads the destination itself with its own pitch.
  const uint8_t* read = readCopy ? static_cast<const uint8_t*>(readPixels) : dest;
  if (!readCopy) readPitch = destPitch;
  const float texW = graph ? static_cast<float>(graph->Width) : 0.0f;
  const float texH = graph ? static_cast<float>(graph->Height) : 0.0f;

  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    TriangleVertex tri[3];
    for (int k = 0; k < 3; ++k) {
      const ScreenVertex& v = vertices[corners[i + k]];
      // Texture coordinates are scaled by the graph's size and truncated; with no graph they
      // become 0.
      tri[k] = TriangleVertex{Trunc(v.x), Trunc(v.y), Trunc(texW * v.u), Trunc(texH * v.v)};
    }
    G_DDraw_RasterizeTriangle(tri, graph, transFlag, dest, destPitch, src, srcPitch, read, readPitch, 0);
  }

  plat::UnlockDdSurface(destination);
  if (sourceSurface) plat::UnlockDdSurface(sourceSurface);
  if (readCopy) plat::UnlockDdSurface(DDrawData.Work1);
  return 0;
}

int G_DDraw_DrawPixel(const void* points16, int count) {
  // Returns -1 while a Direct3D target is set or there is no device.
  if (DDrawData.D3DTarget || !DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  plat::DdSurface* destination = DrawingDestination(nullptr);
  int pitch = 0;
  void* pixels = nullptr;
  if (!plat::LockDdSurface(destination, plat::kLockWait | plat::kLockWriteOnly, &pitch, &pixels))
    ExitWithError("転送先サーフェスのロックに失敗しました in G_DDraw_DrawPixel ");
  const GraphDrawState& s = State();
  const RECT area = WritableArea(destination);
  const int bits = GetScreenColorDepth();
  const int bytes = bits / 8;
  uint8_t* base = static_cast<uint8_t*>(pixels);
  const auto* points = static_cast<const PixelPoint*>(points16);
  for (int i = 0; i < count; ++i) {
    const PixelPoint& p = points[i];
    // Points outside the writable area are skipped, and their alpha is not used. Point (10,5) with
    // ScreenArea at (100,50) is written at row 55, column 110.
    if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom) continue;
    WritePixel(base + int64_t(p.y + s.ScreenArea.top) * pitch + int64_t(p.x + s.ScreenArea.left) * bytes, bits,
             static_cast<uint32_t>(p.colour));
  }
  plat::UnlockDdSurface(destination);
  return 0;
}

int G_DDraw_DrawLineSet(const void* lines24, int count) {
  if (DDrawData.D3DTarget || !DDrawData.Device) return -1;
  if (EndD3DSceneFirstFlag) EndD3DScene();
  plat::DdSurface* destination = DrawingDestination(nullptr);
  int pitch = 0;
  void* pixels = nullptr;
  // A write-only lock, without the kLockWait flag that G_DDraw_DrawPixel passes.
  if (!plat::LockDdSurface(destination, plat::kLockWriteOnly, &pitch, &pixels))
    ExitWithError("転送先サーフェスのロックに失敗しました in G_DDraw_DrawLine ");
  const GraphDrawState& s = State();
  const RECT area = WritableArea(destination);
  const int bits = GetScreenColorDepth();
  uint8_t* origin =
      static_cast<uint8_t*>(pixels) + int64_t(s.ScreenArea.top) * pitch + int64_t(s.ScreenArea.left) * (bits / 8);
  const auto* lines = static_cast<const LineSegment*>(lines24);
  for (int i = 0; i < count; ++i) {
    // Depths other than 8, 16 and 32, such as 24, draw nothing.
    switch (bits) {
      case 8: DrawOneLine<8>(lines[i], area, origin, pitch); break;
      case 16: DrawOneLine<16>(lines[i], area, origin, pitch); break;
      case 32: DrawOneLine<32>(lines[i], area, origin, pitch); break;
      default: break;
    }
  }
  plat::UnlockDdSurface(destination);
  return 0;
}
