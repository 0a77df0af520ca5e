// Rotated, free-quadrilateral, chip-map and tiled drawing on Direct3D.
// Shapes that are not axis-aligned are not clipped on the processor: what
// lies wholly off the draw screen is skipped, the device viewport (the draw
// area) clips the rest.
#include <algorithm>
#include <cmath>
#include <utility>

#include "d3d/d3d_internal.h"

namespace {

GraphDrawState& DrawState() { return D3D.DrawState ? *D3D.DrawState : *GetDrawStateData(); }

int TruncToInt(double v) {
  if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? 2147483647 : -2147483647 - 1;
  return int(v);
}

struct PointF {
  float x, y;
};

// The device places vertices on a grid of 1/256 pixel and resolves texture
// coordinates to 1/256 of a texel.
constexpr int64_t kDeviceSteps = 256;
// Beyond this distance from the screen the placement is not followed.
constexpr float kFarPixels = 16384.0f;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }
int64_t Snapped(float v) {
  const double s = double(v) * kDeviceSteps;
  return s >= 0 ? int64_t(s + 0.5) : -int64_t(-s + 0.5);
}

// Whether the device draws a pixel whose centre lies exactly on the edge from
// a to b of a quad that lies on the side `inward` points to. The fill rule
// keeps the pixels of an edge that, walked clockwise (y grows downwards),
// runs up or level to the right; pixels outside the viewport are not drawn.
// Vertices far off the screen are taken to have such a pixel.
bool DrawsPixelOnEdge(PointF a, PointF b, PointF inward, const plat::D3dViewport& vp) {
  for (float v : {a.x, a.y, b.x, b.y})
    if (!(std::fabs(v) < kFarPixels)) return true;
  int64_t ax = Snapped(a.x), ay = Snapped(a.y), bx = Snapped(b.x), by = Snapped(b.y);
  const double turn = double(bx - ax) * inward.y - double(by - ay) * inward.x;
  if (turn == 0) return false;
  if (turn < 0) std::swap(ax, bx), std::swap(ay, by);
  const int64_t dx = bx - ax, dy = by - ay;
  if (!(dy < 0 || (dy == 0 && dx > 0))) return false;
  const int64_t left = vp.X, right = int64_t(vp.X) + vp.Width - 1;
  const int64_t top = std::max<int64_t>(CeilDiv(std::min(ay, by), kDeviceSteps), vp.Y);
  const int64_t bottom = std::min<int64_t>(FloorDiv(std::max(ay, by), kDeviceSteps), int64_t(vp.Y) + vp.Height - 1);
  for (int64_t py = top; py <= bottom; ++py) {
    if (dy == 0) {
      const int64_t first = std::max(CeilDiv(std::min(ax, bx), kDeviceSteps), left);
      return first <= std::min(FloorDiv(std::max(ax, bx), kDeviceSteps), right);
    }
    // The edge's x on this row, times dy; a pixel centre when x is whole.
    const int64_t xdy = ax * dy + (py * kDeviceSteps - ay) * dx;
    if (xdy % (kDeviceSteps * dy) != 0) continue;
    const int64_t px = xdy / (kDeviceSteps * dy);
    if (px >= left && px <= right) return true;
  }
  return false;
}

// The last texture coordinates of a tile's image across and down, given its
// far edges as the device gets them: `across` from the top-right to the
// bottom-right corner, `down` from the bottom-left to the bottom-right, each
// `points` long. A pixel whose centre lies on one of these edges samples the
// first texel past the image: past the texture's own edge the address clamp
// brings it back, but inside the texture it reads the unused area of a
// power-of-two texture, or the next image sharing it. The fill rule leaves
// these edges out while they face right and down; where it draws such a
// pixel (a mirrored or turned quad) and samples the nearest texel, that
// coordinate is pulled in by the device's smallest step, so the pixel reads
// the image's last texel. Quads without such a pixel keep the template's.
struct ImageEnd {
  float u, v;
};
ImageEnd DrawnImageEnd(const TexData* t, const D3DDeviceRecord& rec, const PointF* across, const PointF* down,
                       int points) {
  ImageEnd end{t->Quad[3].u, t->Quad[3].v};
  if (rec.FilterMode != 0) return end;
  auto drawn = [&](const PointF* edge, PointF inward) {
    for (int i = 0; i + 1 < points; ++i)
      if (DrawsPixelOnEdge(edge[i], edge[i + 1], inward, rec.Viewport)) return true;
    return false;
  };
  const PointF back{down[0].x - down[points - 1].x, down[0].y - down[points - 1].y};
  const PointF up{across[0].x - across[points - 1].x, across[0].y - across[points - 1].y};
  if (end.u < 1.0f && drawn(across, back)) end.u -= 1.0f / (float(kDeviceSteps) * t->TextureWidth);
  if (end.v < 1.0f && drawn(down, up)) end.v -= 1.0f / (float(kDeviceSteps) * t->TextureHeight);
  return end;
}

// Appends a strip to the batch, joined to what is pending by two repeated
// vertices; flushes first when it would not fit.
void AppendStrip(const ScreenVertex* v, int count) {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!r) return;
  const int join = r->BatchCount ? 2 : 0;
  if (r->BatchCount + count + join > kBatchVertices) FlushVertexBatch(CurrentDevice());
  if (r->BatchCount) {
    r->Batch[r->BatchCount] = r->Batch[r->BatchCount - 1];
    r->Batch[r->BatchCount + 1] = v[0];
    r->BatchCount += 2;
  }
  for (int i = 0; i < count; ++i) r->Batch[r->BatchCount + i] = v[i];
  r->BatchCount += count;
}

// One tile into a quadrilateral (corners in Z order): a single quad for a
// parallelogram, else a grid of 7 x 7 cells stepped by sevenths of the edges.
void DrawQuadTileFloat(const PointF p[4], const TexData* tile) {
  SetDeviceTexture(tile->Surface, CurrentDevice());
  const uint32_t diffuse = DrawDiffuseColor();
  const ScreenVertex* V = tile->Quad;
  const D3DDeviceRecord* rec = UsableRecord(CurrentDevice());
  if (!rec) return;
  const bool parallelogram =
      std::fabs((p[1].x - p[0].x) - (p[3].x - p[2].x)) < 1 && std::fabs((p[1].y - p[0].y) - (p[3].y - p[2].y)) < 1 &&
      std::fabs((p[2].x - p[0].x) - (p[3].x - p[1].x)) < 1 && std::fabs((p[2].y - p[0].y) - (p[3].y - p[1].y)) < 1;
  const bool mirrored = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x) <= 0 &&
                        (p[2].x - p[3].x) * (p[1].y - p[3].y) - (p[1].x - p[3].x) * (p[2].y - p[3].y) <= 0;
  if (parallelogram) {
    PointF c[4];
    for (int i = 0; i < 4; ++i) c[i] = {p[i].x - 0.5f, p[i].y - 0.5f};
    const PointF across[2] = {c[1], c[3]}, down[2] = {c[2], c[3]};
    const ImageEnd end = DrawnImageEnd(tile, *rec, across, down, 2);
    ScreenVertex q[4];
    for (int i = 0; i < 4; ++i)
      q[i] = {c[i].x, c[i].y, 0.0f, 1.0f, diffuse, i & 1 ? end.u : V[i].u, i & 2 ? end.v : V[i].v};
    if (mirrored) std::swap(q[1], q[2]);
    AddQuadToBatch(q, CurrentDevice());
    return;
  }
  ScreenVertex grid[8][8];
  PointF across[8], down[8];
  for (int j = 0; j < 8; ++j) {
    const float tj = float(j) / 7.0f;
    const PointF l{p[0].x + tj * (p[2].x - p[0].x), p[0].y + tj * (p[2].y - p[0].y)};
    const PointF r{p[1].x + tj * (p[3].x - p[1].x), p[1].y + tj * (p[3].y - p[1].y)};
    for (int i = 0; i < 8; ++i) {
      const float ti = float(i) / 7.0f;
      grid[j][i] = {l.x + ti * (r.x - l.x) - 0.5f, l.y + ti * (r.y - l.y) - 0.5f, 0.0f, 1.0f, diffuse, 0.0f, 0.0f};
    }
    across[j] = {grid[j][7].x, grid[j][7].y};
  }
  for (int i = 0; i < 8; ++i) down[i] = {grid[7][i].x, grid[7][i].y};
  const ImageEnd end = DrawnImageEnd(tile, *rec, across, down, 8);
  for (int j = 0; j < 8; ++j)
    for (int i = 0; i < 8; ++i) {
      grid[j][i].u = V[0].u + float(i) / 7.0f * (end.u - V[0].u);
      grid[j][i].v = V[0].v + float(j) / 7.0f * (end.v - V[0].v);
    }
  // Row j of cells is one strip, lower row first in each pair; a mirrored
  // quadrilateral takes the upper row first so that it stays clockwise.
  const int first = mirrored ? 0 : 1, second = mirrored ? 1 : 0;
  ScreenVertex strip[124];
  uint16_t index[124];
  int n = 0;
  for (int j = 0; j < 7; ++j) {
    if (j > 0) {
      strip[n] = grid[j + first][0];
      index[n++] = uint16_t(8 * (j + first));
    }
    for (int i = 0; i < 8; ++i) {
      strip[n] = grid[j + first][i];
      index[n++] = uint16_t(8 * (j + first) + i);
      strip[n] = grid[j + second][i];
      index[n++] = uint16_t(8 * (j + second) + i);
    }
    if (j < 6) {
      strip[n] = grid[j + second][7];
      index[n++] = uint16_t(8 * (j + second) + 7);
    }
  }
  if (rec->Batching) {
    AppendStrip(strip, n);
  } else {
    plat::DrawD3dIndexedPrimitive(rec->Device, plat::kTriangleStrip, plat::kFvfScreen, &grid[0][0], 64, index,
                                  uint32_t(n), 0);
  }
}

}  // namespace

int G_D3D_DrawRotaGraph(int x, int y, double scale, double angle, GraphData* graph, int transFlag, int turnFlag) {
  if (RowOff()) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  if (scale == 0.0) return -1;
  const int w = graph->Width, h = graph->Height;
  if (angle == 0.0) {
    if (scale == 1.0 && turnFlag == 0) {
      return G_D3D_DrawGraphData(TruncToInt(double(x) - w / 2), TruncToInt(double(y) - h / 2), graph, transFlag);
    }
    int x1 = TruncToInt(x - w * 0.5 * scale), y1 = TruncToInt(y - h * 0.5 * scale);
    int x2 = TruncToInt(x1 + w * scale), y2 = TruncToInt(y1 + h * scale);
    if (turnFlag) std::swap(x1, x2);
    return G_D3D_DrawExtendGraph(x1, y1, x2, y2, graph, transFlag);
  }
  ApplyViewportRule();
  PrepareSpriteStates(GraphTile(graph, 0), transFlag);
  const uint32_t diffuse = DrawDiffuseColor();
  const float s = float(std::sin(angle)), c = float(std::cos(angle));
  const float cx = float(w / 2), cy = float(h / 2), m = turnFlag ? -1.0f : 1.0f, sc = float(scale);
  const float width = float(DrawState().DrawScreenWidth), height = float(DrawState().DrawScreenHeight);
  const bool windowed = IsDrawTargetWindowPrimary() == 1;
  const float originX = windowed ? float(OriginX()) : 0.0f, originY = windowed ? float(OriginY()) : 0.0f;
  const D3DDeviceRecord& rec = *UsableRecord(CurrentDevice());
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t) continue;
    ScreenVertex q[4];
    PointF corner[4];
    for (int k = 0; k < 4; ++k) {
      const float a = (t->Quad[k].x - cx) * m * sc, b = (t->Quad[k].y - cy) * sc;
      q[k] = t->Quad[k];
      q[k].x = float(x) + a * c - b * s - 0.5f;
      q[k].y = float(y) + a * s + b * c - 0.5f;
      q[k].diffuse = diffuse;
      // Where the device gets the corner: the window origin comes on later.
      corner[k] = {q[k].x + originX, q[k].y + originY};
    }
    const PointF across[2] = {corner[1], corner[3]}, down[2] = {corner[2], corner[3]};
    const ImageEnd end = DrawnImageEnd(t, rec, across, down, 2);
    q[1].u = q[3].u = end.u;
    q[2].v = q[3].v = end.v;
    if (turnFlag) std::swap(q[1], q[2]);
    auto all = [&q](auto test) { return test(q[0]) && test(q[1]) && test(q[2]) && test(q[3]); };
    if (all([](const ScreenVertex& v) { return v.x < 0; }) || all([&](const ScreenVertex& v) { return v.x > width; }) ||
        all([](const ScreenVertex& v) { return v.y < 0; }) || all([&](const ScreenVertex& v) { return v.y > height; }))
      continue;
    EmitTileQuad(t, q);
  }
  return SpriteEpilogue();
}

int G_D3D_DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphData* graph,
                        int transFlag) {
  if (x1 == x3 && x2 == x4 && y1 == y2 && y3 == y4) return G_D3D_DrawExtendGraph(x1, y1, x4, y4, graph, transFlag);
  return G_D3D_DrawModiGraphFloat(float(x1), float(y1), float(x2), float(y2), float(x3), float(y3), float(x4),
                                  float(y4), graph, transFlag);
}

int G_D3D_DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphData* graph, int transFlag) {
  if (RowOff()) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  PrepareSpriteStates(GraphTile(graph, 0), transFlag);
  PointF p[4] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  float left = 0, top = 0, right = float(DrawState().DrawScreenWidth), bottom = float(DrawState().DrawScreenHeight);
  if (IsDrawTargetWindowPrimary() == 1) {
    const float ox = float(OriginX()), oy = float(OriginY());
    for (PointF& q : p) q.x += ox, q.y += oy;
    left += ox, right += ox, top += oy, bottom += oy;
  }
  auto all = [&p](auto test) { return test(p[0]) && test(p[1]) && test(p[2]) && test(p[3]); };
  if (all([&](const PointF& q) { return q.x < left; }) || all([&](const PointF& q) { return q.x > right; }) ||
      all([&](const PointF& q) { return q.y < top; }) || all([&](const PointF& q) { return q.y > bottom; }))
    return 0;
  ApplyViewportRule();
  if (graph->PieceCount == 1) {
    if (const TexData* t = GraphTile(graph, 0)) DrawQuadTileFloat(p, t);
  } else {
    const float gw = float(graph->Width), gh = float(graph->Height);
    for (int i = 0; i < graph->PieceCount; ++i) {
      const TexData* t = GraphTile(graph, i);
      if (!t) continue;
      PointF corner[4];
      for (int k = 0; k < 4; ++k) {
        const float ty = t->Quad[k].y / gh, sx = t->Quad[k].x / gw;
        const PointF l{p[0].x + ty * (p[2].x - p[0].x), p[0].y + ty * (p[2].y - p[0].y)};
        const PointF r{p[1].x + ty * (p[3].x - p[1].x), p[1].y + ty * (p[3].y - p[1].y)};
        corner[k] = {l.x + sx * (r.x - l.x), l.y + sx * (r.y - l.y)};
      }
      DrawQuadTileFloat(corner, t);
    }
  }
  return SpriteEpilogue();
}

int G_D3D_DrawChipMap(int x, int y, int countX, int countY, const int* map, int pitch, int handleCount,
                      GraphData** list, int transFlag) {
  if (RowOff()) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  if (!list || !list[0] || !map) return 0;
  PrepareSpriteStates(GraphTile(list[0], 0), transFlag);
  ForEachChip(x, y, countX, countY, map, pitch, handleCount, list,
              [&](int cellX, int cellY, GraphData* chip) { G_D3D_DrawGraphData(cellX, cellY, chip, transFlag); });
  return 0;
}

namespace {

// A tiling as this row lays it: tile (row, col) at S + row D + col R, in
// double, its corners then handed over as floats.
struct D3DTiling {
  double sx, sy, rx, ry, dx, dy;
  double X(int64_t row, int64_t col) const { return sx + row * dx + col * rx; }
  double Y(int64_t row, int64_t col) const { return sy + row * dy + col * ry; }
};

TileSpot D3DTileSpot(const void* grid, int64_t row, int64_t col) {
  const D3DTiling& t = *static_cast<const D3DTiling*>(grid);
  const double px = t.X(row, col), py = t.Y(row, col);
  const float xs[4] = {float(px), float(px + t.rx), float(px + t.dx), float(px + t.rx + t.dx)};
  const float ys[4] = {float(py), float(py + t.ry), float(py + t.dy), float(py + t.ry + t.dy)};
  return TileSpot{px, py, *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                  *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
}

}  // namespace

int G_D3D_DrawTiledGraph(int x1, int y1, int x2, int y2, int offX, int offY, double scale, double angle,
                         GraphData* graph, int transFlag) {
  const int64_t n = NormaliseTiling(&x1, &y1, &x2, &y2, scale, graph);
  if (n <= 0) return int(n);
  const int w = graph->Width, h = graph->Height;
  offX %= w;
  offY %= h;
  const double s = std::sin(angle), c = std::cos(angle);
  D3DTiling t{};
  t.rx = w * scale * c, t.ry = w * scale * s;
  t.dx = h * scale * std::cos(angle + 3.141592653589793 / 2), t.dy = h * scale * std::sin(angle + 3.141592653589793 / 2);
  RECT saved{};
  GetDrawArea(&saved);
  SetDrawArea(x1, y1, x2, y2);
  // A rectangle wholly off the draw screen leaves the draw area empty (an
  // empty area never reaches the device's viewport), and no tile reaches it.
  RECT area{};
  GetDrawArea(&area);
  const double kx = (-offX - int64_t(w) * n / 2) * scale, ky = (-offY - int64_t(h) * n / 2) * scale;
  t.sx = x1 + (double(x2) - x1) / 2.0 + kx * c - ky * s, t.sy = y1 + (double(y2) - y1) / 2.0 + ky * c + kx * s;
  const double rx = t.rx, ry = t.ry, dx = t.dx, dy = t.dy;
  for (const TileRun& run : VisibleTileRuns(n, area, D3DTileSpot, &t, false)) {
    for (int64_t col = run.first; col <= run.last; ++col) {
      const double px = t.X(run.row, col), py = t.Y(run.row, col);
      G_D3D_DrawModiGraphFloat(float(px), float(py), float(px + rx), float(py + ry), float(px + dx), float(py + dy),
                               float(px + rx + dx), float(py + ry + dy), graph, transFlag);
    }
  }
  SetDrawArea(saved.left, saved.top, saved.right, saved.bottom);
  return 0;
}
