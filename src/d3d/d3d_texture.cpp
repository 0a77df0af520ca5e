// Texture tiles: the tile table, the cut of a graphic's sides into texture
// sizes, tile creation for graphics, divided sets (one shared texture when
// the whole image fits) and derived graphics (the parent's textures), tile
// deletion, and the tile steps around a lost device.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "d3d/d3d_internal.h"

namespace {

// Room for every texture along one side: each but the last is at least the
// smallest texture side (32), and sides are 16-bit.
constexpr int kMaxSplit = 65536 / 32 + 2;

// Prefers the state G_D3D_InitGraphics recorded, else GetDrawStateData().
GraphDrawState& DrawState() { return D3D.DrawState ? *D3D.DrawState : *GetDrawStateData(); }

// Returns kMaxTexData when every slot is taken; callers check TexCount first.
int LowestFreeSlot() {
  int slot = 0;
  while (slot < kMaxTexData && D3D.TexDataTable[slot]) ++slot;
  return slot;
}

// Every slot from TexHighWater up is empty, so the lowest free slot is at most TexHighWater, and
// only taking that very slot raises it.
void TakeSlot(int slot, TexData* tex) {
  D3D.TexDataTable[slot] = tex;
  ++D3D.TexCount;
  if (slot == D3D.TexHighWater) ++D3D.TexHighWater;
}

void SetQuad(TexData* t) {
  const float W = t->UsedWidth, H = t->UsedHeight, X = t->X, Y = t->Y;
  const float OX = t->OffsetX, OY = t->OffsetY, TW = t->TextureWidth, TH = t->TextureHeight;
  const float xs[4] = {X, X + W, X, X + W}, ys[4] = {Y, Y, Y + H, Y + H};
  const float us[4] = {OX / TW, (OX + W) / TW, OX / TW, (OX + W) / TW};
  const float vs[4] = {OY / TH, OY / TH, (OY + H) / TH, (OY + H) / TH};
  for (int i = 0; i < 4; ++i) t->Quad[i] = {xs[i], ys[i], 0.0f, 1.0f, 0xFFFFFFFFu, us[i], vs[i]};
}

// x, y place the tile in the graphic; w, h are its texture's sides, which may reach past the
// graphic.
struct TileRect {
  int x, y, w, h;
};

}  // namespace

const ColorInfo* TileColorInfo(const TexData* tex) {
  return GetTextureColorFormat(tex->AlphaFlag, tex->KeyAsAlpha, tex->DepthIndex);
}

// The 0xRRGGBB colour, converted to the texture's layout, is both ends of the key range, so
// exactly one colour is keyed; tiles with no texture are skipped.
void ApplyTileColorKey(const TexData* tex) {
  if (!tex->Surface) return;
  const uint32_t c = tex->TransColor;
  const uint32_t key = uint32_t(RgbToColorInFormat(TileColorInfo(tex), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
  plat::SetDdColorKey(tex->Surface, key, key);
}

// Render-target mode makes a 3D-target texture, otherwise a managed one; failure goes to
// ExitWithError, and the result is always 0.
int CreateTextureSurface(plat::DdDevice* device, plat::DdSurface** out, const plat::DdPixelFormat* format,
                         int width, int height) {
  plat::DdSurfaceDesc desc{};
  if (D3D.RenderTargetTextureMode) {
    desc.Caps = plat::kCapsTexture | plat::kCaps3DDevice;
  } else {
    desc.Caps = plat::kCapsTexture;
    desc.Caps2 = plat::kCaps2TextureManage;
  }
  desc.Width = width;
  desc.Height = height;
  desc.HasPixelFormat = true;
  desc.PixelFormat = *format;
  *out = plat::CreateDdSurface(device, &desc);
  if (!*out) ExitWithError("テクスチャサーフェスの作成に失敗しました");
  return 0;
}

// With fromParent, the size, format flags, transparent colour and texture come from parent and
// those arguments are ignored; otherwise a new texture and colour key are made. The quad comes
// last because it needs the texture size from either branch.
int InitTexData(TexData* tex, plat::DdDevice* device, int textureWidth, int textureHeight, int x, int y,
                int usedWidth, int usedHeight, int sourceX, int sourceY, int owner, uint32_t transColor,
                int depthIndex, int keyAsAlpha, int alphaFlag, int offsetX, int offsetY, int fromParent,
                const TexData* parent) {
  tex->X = uint16_t(x);
  tex->Y = uint16_t(y);
  tex->UsedWidth = uint16_t(usedWidth);
  tex->UsedHeight = uint16_t(usedHeight);
  tex->SourceX = uint16_t(sourceX);
  tex->SourceY = uint16_t(sourceY);
  tex->Owner = owner;
  tex->OffsetX = uint16_t(offsetX);
  tex->OffsetY = uint16_t(offsetY);
  tex->Recreate = 0;
  if (fromParent) {
    tex->TextureWidth = parent->TextureWidth;
    tex->TextureHeight = parent->TextureHeight;
    tex->DepthIndex = parent->DepthIndex;
    tex->AlphaFlag = parent->AlphaFlag;
    tex->KeyAsAlpha = parent->KeyAsAlpha;
    tex->RenderTarget = parent->RenderTarget;
    tex->TransColor = parent->TransColor;
    tex->Surface = parent->Surface;
  } else {
    tex->TextureWidth = uint16_t(textureWidth);
    tex->TextureHeight = uint16_t(textureHeight);
    tex->TransColor = transColor;
    tex->DepthIndex = uint8_t(depthIndex);
    tex->AlphaFlag = uint8_t(alphaFlag);
    tex->KeyAsAlpha = uint8_t(keyAsAlpha);
    tex->RenderTarget = D3D.RenderTargetTextureMode ? 1 : 0;
    CreateTextureSurface(device, &tex->Surface, GetTexturePixelFormat(alphaFlag, keyAsAlpha, depthIndex),
                         textureWidth, textureHeight);
    const uint32_t c = transColor;
    const uint32_t key = uint32_t(RgbToColorInFormat(GetTextureColorFormat(alphaFlag, keyAsAlpha, depthIndex),
                                                     (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    if (!plat::SetDdColorKey(tex->Surface, key, key))
      ExitWithError("テクスチャサーフェスのカラーキーの設定に失敗しました");
  }
  SetQuad(tex);
  return 0;
}

// Returns the tile's slot. With shareFlag the tile lies on parent's texture at offsetX, offsetY
// and references parent's record. Otherwise it gets its own texture, in the format set by the draw
// state's transparent colour, the texture depth and colour-key-as-alpha.
int AddTexData(int textureWidth, int textureHeight, int x, int y, int usedWidth, int usedHeight, int sourceX,
               int sourceY, int owner, int shareFlag, const TexData* parent, int offsetX, int offsetY,
               int alphaFlag) {
  if (!D3D.Direct3D) return WriteLog("３Ｄグラフィックエンジンが初期化されていません\n");
  if (D3D.TexCount >= kMaxTexData) return WriteLog("３Ｄグラフィックの数が許容量を越えました。\n");
  const int slot = LowestFreeSlot();
  auto* tex = static_cast<TexData*>(std::calloc(1, sizeof(TexData)));
  if (!tex) return WriteLog("メモリの確保に失敗しました in AddTexData \n");
  if (!shareFlag) {
    const int record = AddSurfaceManageData(1, 0, 0, 0);
    if (record == -1) {
      std::free(tex);
      return -1;
    }
    tex->SurfaceRecord = record;
    InitTexData(tex, GetDirectDraw(), textureWidth, textureHeight, x, y, usedWidth, usedHeight, sourceX, sourceY,
                owner, DrawState().TransColor, DepthIndexOfTextureDepth(), D3D.ColorKeyAsAlpha, alphaFlag, 0, 0,
                0, nullptr);
    // The record keeps the texture so that the last DeleteTexData and the lost-device steps reach
    // it.
    GetSurfaceManageData(record)->Surface = tex->Surface;
  } else {
    AddSurfaceManageRef(parent->SurfaceRecord);
    tex->SurfaceRecord = parent->SurfaceRecord;
    InitTexData(tex, GetDirectDraw(), textureWidth, textureHeight, x, y, usedWidth, usedHeight, sourceX, sourceY,
                owner, 0, 0, 0, 0, offsetX, offsetY, 1, parent);
  }
  TakeSlot(slot, tex);
  return slot;
}

// The lock copy goes first so that its texture references are let go. The texture is released with
// the record's last reference. Deleting the top slot drops TexHighWater past the empty slots below
// it: with slots 0, 1 and 4 used, deleting 4 leaves it at 2.
int DeleteTexData(int slot) {
  TexData* tex = GetTexData(slot);
  if (!D3D.Direct3D || !tex) return -1;
  DropGraphLockCopy(slot);
  if (ReleaseSurfaceManageRef(tex->SurfaceRecord) == 0) {
    if (SurfaceManageData* m = GetSurfaceManageData(tex->SurfaceRecord)) plat::ReleaseDdSurface(m->Surface);
    DeleteSurfaceManageData(tex->SurfaceRecord);
  }
  --D3D.TexCount;
  if (slot == D3D.TexHighWater - 1) {
    int high = slot;
    while (high > 0 && !D3D.TexDataTable[high - 1]) --high;
    D3D.TexHighWater = high;
  }
  std::free(tex);
  D3D.TexDataTable[slot] = nullptr;
  return 0;
}

void DeleteAllTexData() {
  for (int i = 0; i < D3D.TexHighWater; ++i)
    if (D3D.TexDataTable[i]) DeleteTexData(i);
}

// Cuts a side of length pixels into texture sides (stored in sizes when given) and returns the
// count, or 0 for unusable limits. size starts as the largest halving of TextureSizeMax below
// length, not under TextureSizeMin. With splitting off or in render-target mode, one texture of
// twice that is used if it fits. Otherwise pieces shrink to the rest, and a rest over three
// quarters of a piece doubles that piece instead. With sides 32 to 1024: 300 gives 256, 32, 32;
// 230 gives 256.
int SplitTextureSize(int length, int* sizes) {
  const int min = D3D.TextureSizeMin, max = D3D.TextureSizeMax;
  if (min <= 0 || max < min) return 0;
  int size = max;
  while (size > min && size >= length) size >>= 1;
  if ((D3D.TextureSplitDisabled || D3D.RenderTargetTextureMode) && 2 * size <= max) {
    if (sizes) sizes[0] = 2 * size;
    return 1;
  }
  int n = 0;
  for (;;) {
    if (sizes) sizes[n] = size;
    ++n;
    length -= size;
    if (length <= 0) break;
    if (length > (3 * size) / 4 && size < max) {
      if (sizes) sizes[n - 1] = 2 * size;
      break;
    }
    while (length < size && size > min) size >>= 1;
  }
  return n;
}

int G_D3D_InitGraphics(GraphDrawState* state) {
  if (!D3D.Direct3D) return -1;
  D3D.DrawState = state;
  DeleteAllTexData();
  return 0;
}

// Tiles go row by row from the two cuts. When AddTexData fails it returns -1, with the tiles
// already made left in Piece and PieceCount.
int G_D3D_CreateGraphSurfaces(GraphData* graph) {
  if (!D3D.Direct3D) return -1;
  const int W = graph->Width, H = graph->Height;
  std::vector<int> cols(kMaxSplit), rows(kMaxSplit);
  const int nc = SplitTextureSize(W, cols.data()), nr = SplitTextureSize(H, rows.data());
  std::vector<TileRect> tiles;
  int y = 0;
  for (int r = 0; r < nr; ++r) {
    int x = 0;
    for (int c = 0; c < nc; ++c) {
      tiles.push_back({x, y, cols[size_t(c)], rows[size_t(r)]});
      x += cols[size_t(c)];
    }
    y += rows[size_t(r)];
    if (tiles.size() > size_t(kMaxGraphPieces)) return -1;
  }
  // With square-only textures, a non-square tile becomes a square of its shorter side. Squares
  // along the rest are appended after the grid, and those starting outside the graphic are
  // dropped: 256×64 at x 0 with W 200 gives squares at 0, 64, 128 and 192.
  if (D3D.D3DDeviceDesc.TriTextureCaps & plat::kTexCapsSquareOnly) {
    const size_t grid = tiles.size();
    for (size_t i = 0; i < grid; ++i) {
      TileRect& t = tiles[i];
      if (t.w == t.h) continue;
      const bool tall = t.h > t.w;
      const int side = tall ? t.w : t.h, extra = (tall ? t.h : t.w) / side - 1;
      const TileRect first = t;
      t.w = t.h = side;
      // Squares that lie wholly outside the graphic would cover nothing.
      for (int k = 1; k <= extra; ++k) {
        const TileRect sq{tall ? first.x : first.x + k * side, tall ? first.y + k * side : first.y, side, side};
        if (sq.x < W && sq.y < H) tiles.push_back(sq);
      }
      if (tiles.size() > size_t(kMaxGraphPieces)) return -1;
    }
  }
  if (tiles.size() > size_t(kMaxGraphPieces)) return -1;
  const int handle = GetGraphHandleFromData(graph);
  graph->PieceCount = 0;
  for (const TileRect& t : tiles) {
    // A tile at x 256, w 64, in a graphic 300 wide uses 44.
    const int usedW = std::min(t.w, W - t.x), usedH = std::min(t.h, H - t.y);
    const int slot = AddTexData(t.w, t.h, t.x, t.y, usedW, usedH, t.x, t.y, handle, 0, nullptr, 0, 0, graph->AlphaFlag);
    if (slot == -1) return -1;
    graph->Piece[graph->PieceCount++] = slot;
  }
  return 0;
}

// If the whole sheet fits one texture each way, all members share it at their cells' offsets,
// filled left to right, then down; otherwise each member gets its own tiles. With xNum 4, member 5
// sits at (width, height). Returns 0 on every path.
int G_D3D_CreateDivGraphSurfaces(GraphData** graphs, int count, int xNum, int yNum, int width, int height) {
  if (!D3D.Direct3D) return WriteLog("３Ｄグラフィックエンジンが初期化されていません\n"), 0;
  int tw = 0, th = 0;
  if (SplitTextureSize(xNum * width, nullptr) != 1 || SplitTextureSize(yNum * height, nullptr) != 1) {
    for (int k = 0; k < count; ++k) G_D3D_CreateGraphSurfaces(graphs[k]);
    return 0;
  }
  SplitTextureSize(xNum * width, &tw);
  SplitTextureSize(yNum * height, &th);
  const int record = AddSurfaceManageData(count, 1, tw, th);
  if (record == -1) return 0;
  SurfaceManageData* m = GetSurfaceManageData(record);
  TexData tmpl{};
  // The template only makes the texture and key; it never enters the table, and each member copies
  // it.
  InitTexData(&tmpl, GetDirectDraw(), tw, th, 0, 0, tw, th, 0, 0, -1, DrawState().TransColor,
              DepthIndexOfTextureDepth(), D3D.ColorKeyAsAlpha, graphs[0]->AlphaFlag, 0, 0, 0, nullptr);
  m->Surface = tmpl.Surface;
  int col = 0, row = 0, made = 0;
  for (int k = 0; k < count; ++k) {
    if (D3D.TexCount >= kMaxTexData) {
      WriteLog("３Ｄグラフィックの数が許容量を越えました。\n");
      break;
    }
    auto* tex = static_cast<TexData*>(std::calloc(1, sizeof(TexData)));
    if (!tex) {
      WriteLog("メモリの確保に失敗しました in AddTexData \n");
      break;
    }
    *tex = tmpl;
    tex->X = tex->Y = 0;
    tex->OffsetX = uint16_t(col * width);
    tex->OffsetY = uint16_t(row * height);
    tex->UsedWidth = uint16_t(width);
    tex->UsedHeight = uint16_t(height);
    tex->Owner = GetGraphHandleFromData(graphs[k]);
    tex->SurfaceRecord = record;
    SetQuad(tex);
    const int slot = LowestFreeSlot();
    TakeSlot(slot, tex);
    graphs[k]->Piece[0] = slot;
    graphs[k]->PieceCount = 1;
    m->User[k] = slot;
    ++made;
    if (++col == xNum) col = 0, ++row;
  }
  // The shared texture is counted once per member; members never made hold
  // no reference, so that deleting the others releases it.
  for (int k = made; k < count; ++k) ReleaseSurfaceManageRef(record);
  // With no member made, nothing refers to the texture, so it and its record go here.
  if (made == 0) {
    plat::ReleaseDdSurface(m->Surface);
    DeleteSurfaceManageData(record);
  }
  return 0;
}

// A single-tile parent gives one tile at the source point, width by height as asked. Otherwise
// each parent tile's used area is cut to the source rectangle: a parent tile at X 256 with 44
// used, against source x 200 and width 100, gives a tile at X 56, 44 wide, at that tile's offset.
int G_D3D_CreateDerivedGraph(GraphData* graph, int sourceX, int sourceY, int width, int height, GraphData* parent) {
  graph->PieceCount = 0;
  const int handle = GetGraphHandleFromData(graph);
  if (parent->PieceCount == 1) {
    const TexData* p = GraphTile(parent, 0);
    if (!p) return -1;
    const int slot = AddTexData(p->TextureWidth, p->TextureHeight, 0, 0, width, height, sourceX, sourceY, handle,
                                1, p, p->OffsetX + sourceX, p->OffsetY + sourceY, 0);
    if (slot == -1) return -1;
    graph->Piece[graph->PieceCount++] = slot;
    return 0;
  }
  for (int i = 0; i < parent->PieceCount; ++i) {
    const TexData* p = GraphTile(parent, i);
    if (!p) continue;
    const int left = std::max<int>(p->X, sourceX), top = std::max<int>(p->Y, sourceY);
    const int right = std::min<int>(p->X + p->UsedWidth, sourceX + width);
    const int bottom = std::min<int>(p->Y + p->UsedHeight, sourceY + height);
    if (right <= left || bottom <= top) continue;
    const int slot = AddTexData(p->TextureWidth, p->TextureHeight, left - sourceX, top - sourceY, right - left,
                                bottom - top, left, top, handle, 1, p, p->OffsetX + left - p->X,
                                p->OffsetY + top - p->Y, 0);
    if (slot == -1) return -1;
    graph->Piece[graph->PieceCount++] = slot;
  }
  return 0;
}

int G_D3D_DeleteGraphSurfaces(GraphData* graph) {
  if (!D3D.Direct3D) return -1;
  for (int i = 0; i < graph->PieceCount; ++i) DeleteTexData(graph->Piece[i]);
  return 0;
}

// Tile locks go first so no texture is released locked. The visit flags make each record's texture
// kept and released once, however many tiles share it. Every tile is marked for recreation and
// loses its pointer.
void ReleaseTextureSurfaces() {
  LetGoOfTileLocks();
  for (int i = 0; i < D3D.TexHighWater; ++i)
    if (TexData* t = D3D.TexDataTable[i]; t && t->Surface) t->Recreate = 1;
  ResetSurfaceManageVisitFlags();
  for (int i = 0; i < D3D.TexHighWater; ++i) {
    TexData* t = D3D.TexDataTable[i];
    if (!t) continue;
    SurfaceManageData* m = GetSurfaceManageData(t->SurfaceRecord);
    if (m && !m->Visited && m->Surface) {
      KeepSurfacePixels(t->SurfaceRecord, m->Surface);
      plat::ReleaseDdSurface(m->Surface);
      m->Surface = nullptr;
      m->Visited = 1;
    }
    t->Surface = nullptr;
  }
}

// Each record's texture is made once, in the format, size and colour key of the first marked tile
// in table order. It is refilled and given to every marked tile of the record; Recreate is not
// cleared.
void RecreateTextureSurfaces() {
  for (int i = 0; i < D3D.TexHighWater; ++i)
    if (TexData* t = D3D.TexDataTable[i]; t && !t->Surface) t->Recreate = 1;
  ResetSurfaceManageVisitFlags();
  for (int i = 0; i < D3D.TexHighWater; ++i) {
    TexData* t = D3D.TexDataTable[i];
    if (!t || !t->Recreate) continue;
    SurfaceManageData* m = GetSurfaceManageData(t->SurfaceRecord);
    if (!m) continue;
    if (!m->Visited) {
      CreateTextureSurface(GetDirectDraw(), &m->Surface, GetTexturePixelFormat(t->AlphaFlag, t->KeyAsAlpha, t->DepthIndex),
                           t->TextureWidth, t->TextureHeight);
      const uint32_t c = t->TransColor;
      const uint32_t key = uint32_t(RgbToColorInFormat(TileColorInfo(t), (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
      plat::SetDdColorKey(m->Surface, key, key);
      PutBackSurfacePixels(t->SurfaceRecord, m->Surface);
      m->Visited = 1;
    }
    t->Surface = m->Surface;
  }
}
