// Pixels into texture tiles: images and bitmaps converted into one tile,
// the counted lock of a tile, whole graphics, rectangles and divided sets,
// movie frames, screen copies, restore after loss and transparent colours.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "d3d/d3d_internal.h"
#include "platform/gdi_dib.h"

namespace {

// A locked graphic is shown to LockGraph's caller as one block of the
// library's own memory, copied from the tiles at the first lock and written
// back at the last unlock: the pixels lie in tiles at offsets in their
// textures, and the textures may be released and made again while the lock
// is held, but the block stays the caller's until the unlock. A graphic
// locked while a graphic it lies in is locked (a frame of a sprite sheet)
// shares that lock's block, so what is written through either pointer is
// what the other shows; the block lives until the last lock sharing it ends.
// Nothing clears this record: an entry ends at its last unlock or with the
// graphic's first tile (DeleteTexData).
struct GraphLockCopy {
  int firstTile;   // slot of the graphic's first tile, which names the graphic
  int count;       // locks not yet matched by an unlock
  int tileLevels;  // of those, the ones whose tile locks are still held
  int pitch;
  std::shared_ptr<std::vector<uint8_t>> block;
  size_t offset;    // where the graphic's pixel (0, 0) lies in the block
  bool insideLock;  // shares the block of a lock it lies in, holding no tile locks
  // The textures the tiles' locks point into, held so that no write of a
  // lock ever reaches freed memory, whatever releases them meanwhile.
  std::vector<plat::DdSurface*> held;
  uint8_t* Pixels() const { return block->data() + offset; }
};
struct GraphLockCopyTable {
  std::vector<GraphLockCopy> copies;
} LockCopies;

GraphLockCopy* FindLockCopy(int firstTile) {
  for (GraphLockCopy& c : LockCopies.copies)
    if (c.firstTile == firstTile) return &c;
  return nullptr;
}

SurfaceManageData* SharedRecord(const TexData* t) {
  SurfaceManageData* m = GetSurfaceManageData(t->SurfaceRecord);
  return m && m->Kind == 1 ? m : nullptr;
}

// The memory of a tile's texture while the tile holds a lock of it, else null.
uint8_t* LockedTileMemory(const TexData* t, int* pitch) {
  if (const SurfaceManageData* m = SharedRecord(t)) {
    *pitch = m->LockPitch;
    return m->LockCount > 0 ? static_cast<uint8_t*>(m->LockPixels) : nullptr;
  }
  *pitch = t->LockPitch;
  return t->LockCount > 0 ? static_cast<uint8_t*>(t->LockPixels) : nullptr;
}

// The memory of a tile's texture for one exchange: a lock the tile or
// another tile of the same texture holds, else a lock taken here (*taken).
// Null when the texture is missing or cannot be locked.
uint8_t* TileMemory(const TexData* t, int* pitch, bool* taken) {
  *taken = false;
  if (uint8_t* memory = LockedTileMemory(t, pitch)) return memory;
  if (!t->Surface) return nullptr;
  for (int i = 0; i < D3D.TexHighWater; ++i) {
    const TexData* other = D3D.TexDataTable[i];
    if (other && other != t && other->Surface == t->Surface)
      if (uint8_t* memory = LockedTileMemory(other, pitch)) return memory;
  }
  void* bits = nullptr;
  if (plat::IsDdSurfaceLocked(t->Surface) || !plat::LockDdSurface(t->Surface, plat::kLockWait, pitch, &bits))
    return nullptr;
  *taken = true;
  return static_cast<uint8_t*>(bits);
}

// Moves the pixels of every tile into the graphic's copy, or back; false
// when a tile's texture could not be reached (that tile is left out).
bool ExchangeWithTiles(const GraphData* graph, GraphLockCopy* copy, bool intoCopy) {
  const TexData* first = GraphTile(graph, 0);
  if (!first) return false;
  const int bytes = TileColorInfo(first)->BytesPerPixel;
  bool all = true;
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t || TileColorInfo(t)->BytesPerPixel != bytes) continue;
    // The tile's part inside both the graphic and its texture.
    const int w = std::min({int(t->UsedWidth), graph->Width - t->X, t->TextureWidth - t->OffsetX});
    const int h = std::min({int(t->UsedHeight), graph->Height - t->Y, t->TextureHeight - t->OffsetY});
    if (w <= 0 || h <= 0) continue;
    int pitch = 0;
    bool taken = false;
    uint8_t* memory = TileMemory(t, &pitch, &taken);
    if (!memory) {
      all = false;
      continue;
    }
    for (int y = 0; y < h; ++y) {
      uint8_t* texels = memory + size_t(t->OffsetY + y) * size_t(pitch) + size_t(t->OffsetX) * bytes;
      uint8_t* row = copy->Pixels() + size_t(t->Y + y) * size_t(copy->pitch) + size_t(t->X) * bytes;
      if (intoCopy)
        std::memcpy(row, texels, size_t(w) * bytes);
      else
        std::memcpy(texels, row, size_t(w) * bytes);
    }
    if (taken) plat::UnlockDdSurface(t->Surface);
  }
  return all;
}

const GraphData* LockedGraph(const GraphLockCopy& copy) {
  const TexData* t = GetTexData(copy.firstTile);
  return t ? GetGraphData(t->Owner) : nullptr;
}

// Where graph's pixel (0, 0) lies in the graphic `outer`: every tile of graph
// lies in one tile of outer on the same texture, all at one shift.
bool PlaceInside(const GraphData* graph, const GraphData* outer, int* dx, int* dy) {
  bool placed = false;
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t || !t->Surface) return false;
    bool inside = false;
    for (int j = 0; j < outer->PieceCount && !inside; ++j) {
      const TexData* u = GraphTile(outer, j);
      if (!u || u->Surface != t->Surface || t->OffsetX < u->OffsetX || t->OffsetY < u->OffsetY ||
          t->OffsetX + t->UsedWidth > u->OffsetX + u->UsedWidth ||
          t->OffsetY + t->UsedHeight > u->OffsetY + u->UsedHeight)
        continue;
      const int x = u->X + t->OffsetX - u->OffsetX - t->X, y = u->Y + t->OffsetY - u->OffsetY - t->Y;
      if (placed && (x != *dx || y != *dy)) return false;
      *dx = x, *dy = y;
      placed = inside = true;
    }
    if (!inside) return false;
  }
  return placed;
}

// Whether every tile's texture is locked: by the tile's own lock, by its
// divided set's lock, or by the lock of another tile of the same texture.
bool TexturesLocked(const GraphData* graph) {
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t || !t->Surface || !plat::IsDdSurfaceLocked(t->Surface)) return false;
  }
  return true;
}

bool ShareATexture(const GraphData* a, const GraphData* b) {
  for (int i = 0; i < a->PieceCount; ++i)
    for (int j = 0; j < b->PieceCount; ++j) {
      const TexData *s = GraphTile(a, i), *t = GraphTile(b, j);
      if (s && t && s->Surface && s->Surface == t->Surface) return true;
    }
  return false;
}

// Whether two graphics show texels of one texture in common.
bool Overlap(const GraphData* a, const GraphData* b) {
  for (int i = 0; i < a->PieceCount; ++i)
    for (int j = 0; j < b->PieceCount; ++j) {
      const TexData *s = GraphTile(a, i), *t = GraphTile(b, j);
      if (s && t && s->Surface && s->Surface == t->Surface && s->OffsetX < t->OffsetX + t->UsedWidth &&
          t->OffsetX < s->OffsetX + s->UsedWidth && s->OffsetY < t->OffsetY + t->UsedHeight &&
          t->OffsetY < s->OffsetY + s->UsedHeight)
        return true;
    }
  return false;
}

// Keeps the locks of graphics right around a transfer into these graphics:
// before it, what the program wrote through a lock of any graphic on the
// same textures goes into the tiles; after it, those locks show what the
// tiles hold, the transfer's pixels included.
class LockedGraphsAround {
 public:
  LockedGraphsAround(GraphData* const* graphs, int count) : graphs_(graphs), count_(count) { Exchange(false); }
  explicit LockedGraphsAround(GraphData* graph) : one_(graph), graphs_(&one_), count_(1) { Exchange(false); }
  ~LockedGraphsAround() { Exchange(true); }
  LockedGraphsAround(const LockedGraphsAround&) = delete;
  LockedGraphsAround& operator=(const LockedGraphsAround&) = delete;

 private:
  void Exchange(bool intoCopy) {
    for (GraphLockCopy& c : LockCopies.copies) {
      const GraphData* locked = LockedGraph(c);
      if (!locked) continue;
      for (int k = 0; k < count_; ++k)
        if (graphs_[k] && ShareATexture(locked, graphs_[k])) {
          ExchangeWithTiles(locked, &c, intoCopy);
          break;
        }
    }
  }
  GraphData* one_ = nullptr;
  GraphData* const* graphs_;
  int count_;
};

// A system-memory texture of the tile's size and format, locked.
plat::DdSurface* CreateTemporaryTexture(const TexData* t, int* pitch, void** bits) {
  plat::DdSurfaceDesc desc{};
  desc.Caps = plat::kCapsTexture | plat::kCapsSystemMemory;
  desc.Width = t->TextureWidth;
  desc.Height = t->TextureHeight;
  desc.HasPixelFormat = true;
  desc.PixelFormat = *GetTexturePixelFormat(t->AlphaFlag, t->KeyAsAlpha, t->DepthIndex);
  plat::DdSurface* s = plat::CreateDdSurface(GetDirectDraw(), &desc);
  if (!s)
    ExitWithError("テンポラリテクスチャサーフェスの作成に失敗しました");
  plat::LockDdSurface(s, plat::kLockWait | plat::kLockWriteOnly, pitch, bits);
  return s;
}

void LoadIntoTile(const TexData* t, plat::DdSurface* temporary, const RECT& rect, int x, int y) {
  D3DDeviceRecord* r = UsableRecord(CurrentDevice());
  if (!plat::LoadD3dTexture(r ? r->Device : nullptr, t->Surface, x, y, temporary, &rect))
    ExitWithError("作業用テクスチャサーフェスから描画用テクスチャサーフェスへの画像転送に失敗しました");
}

int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Cuts a source rectangle to the image (sw x sh) and its destination to the
// texture (tw x th), moving the destination with the rectangle's corner.
bool ClipToBoth(RECT* rc, int* x, int* y, int sw, int sh, int tw, int th) {
  int64_t l = rc->left, t = rc->top, r = rc->right, b = rc->bottom, dx = *x, dy = *y;
  if (l < 0) dx -= l, l = 0;
  if (t < 0) dy -= t, t = 0;
  if (dx < 0) l -= dx, dx = 0;
  if (dy < 0) t -= dy, dy = 0;
  r = std::min<int64_t>({r, sw, l + (tw - dx)});
  b = std::min<int64_t>({b, sh, t + (th - dy)});
  if (r <= l || b <= t) return false;
  *rc = RECT{int(l), int(t), int(r), int(b)};
  *x = int(dx);
  *y = int(dy);
  return true;
}

}  // namespace

int LockTexData(int slot, int* pitch, void** bits) {
  TexData* t = GetTexData(slot);
  if (!t) return -1;
  if (SharedRecord(t)) return LockSurfaceManageData(t->SurfaceRecord, pitch, bits);
  if (t->LockCount > 0) {
    if (pitch && bits) *pitch = t->LockPitch, *bits = t->LockPixels;
    ++t->LockCount;
    return 0;
  }
  if (!plat::LockDdSurface(t->Surface, plat::kLockWait | plat::kLockWriteOnly, &t->LockPitch, &t->LockPixels))
    return -1;
  if (pitch && bits) *pitch = t->LockPitch, *bits = t->LockPixels;
  t->LockCount = 1;
  return 0;
}

namespace {

void UnlockTile(TexData* t) {
  if (SharedRecord(t)) {
    UnlockSurfaceManageData(t->SurfaceRecord);
  } else if (t->LockCount > 0 && --t->LockCount == 0) {
    plat::UnlockDdSurface(t->Surface);
  }
}

}  // namespace

int TransferImageToTexture(const ColorInfo* sourceFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                           const RECT* sourceRect, int destX, int destY, int slot, int isBitmap,
                           const GraphImage* image, const GraphImage* alphaImage) {
  if (!D3D.Direct3D) return -1;
  TexData* t = GetTexData(slot);
  if (!t || (isBitmap == 1 ? !bitmap : !image)) return -1;
  FlushVertexBatch(CurrentDevice());
  SurfaceManageData* shared = SharedRecord(t);
  int pitch = 0;
  void* bits = nullptr;
  plat::DdSurface* temporary = nullptr;
  if (LockTexData(slot, &pitch, &bits) < 0) {
    // A shared texture already locked counted one more level; it is not
    // used here, so it is given back.
    if (shared) UnlockSurfaceManageData(t->SurfaceRecord);
    temporary = CreateTemporaryTexture(t, &pitch, &bits);
  }
  const int sw = isBitmap == 1 ? bitmap->width : image->width, sh = isBitmap == 1 ? bitmap->height : image->height;
  RECT rect = *sourceRect;
  int x = destX, y = destY;
  if (shared) {
    rect = RECT{0, 0, std::min<int>(shared->Width, sw), std::min<int>(shared->Height, sh)};
    x = y = 0;
  }
  const int ah = alphaImage ? alphaImage->height : sh, aw = alphaImage ? alphaImage->width : sw;
  const bool copy = ClipToBoth(&rect, &x, &y, std::min(sw, aw), std::min(sh, ah), t->TextureWidth, t->TextureHeight);
  if (copy) {
    const ColorInfo* format = TileColorInfo(t);
    if (isBitmap == 1) {
      const int rowWidth = (bitmap->widthBytes + 3) & ~3;
      ConvertBitmapToSurface(bits, pitch, *format, x, y, bitmap->bits, alphaBitmap ? alphaBitmap->bits : nullptr,
                             rowWidth, *sourceFormat, rect);
    } else {
      const int key = format->AlphaWidth != 0 && !alphaImage && image->format.AlphaWidth == 0 ? 1 : 0;
      ConvertImageToSurface(bits, pitch, format, image->pixels, image->pitch, &image->format,
                            alphaImage ? alphaImage->pixels : nullptr, alphaImage ? alphaImage->pitch : 0,
                            alphaImage ? &alphaImage->format : nullptr, x, y, &rect, 0, key, int(t->TransColor),
                            D3D.ImageConvertFlag, 0);
    }
  }
  if (temporary) {
    plat::UnlockDdSurface(temporary);
    plat::RestoreDdSurface(t->Surface);
    if (copy) {
      const RECT whole{0, 0, t->TextureWidth, t->TextureHeight};
      const RECT written{x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
      LoadIntoTile(t, temporary, shared ? whole : written, shared ? 0 : x, shared ? 0 : y);
    }
    plat::ReleaseDdSurface(temporary);
  } else {
    UnlockTile(t);
  }
  ApplyTileColorKey(t);
  if (shared) {
    for (int i = 0; i < D3D.TexHighWater; ++i) {
      const TexData* member = D3D.TexDataTable[i];
      if (member && member->SurfaceRecord == t->SurfaceRecord)
        if (GraphData* g = GetGraphData(member->Owner)) g->ReloadNeeded = 0;
    }
  }
  return 0;
}

int G_D3D_TransferImageToGraph(const ColorInfo* sourceFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                               int sourceX, int sourceY, GraphData* graph, int isBitmap, const GraphImage* image,
                               const GraphImage* alphaImage) {
  if (!D3D.Direct3D) return -1;
  LockedGraphsAround locks(graph);
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t) continue;
    // A corner near the int limits holds the rectangle's edges there, past
    // every image.
    const RECT rect{ClampToInt(int64_t(sourceX) + t->X), ClampToInt(int64_t(sourceY) + t->Y),
                    ClampToInt(int64_t(sourceX) + t->X + t->UsedWidth),
                    ClampToInt(int64_t(sourceY) + t->Y + t->UsedHeight)};
    if (TransferImageToTexture(sourceFormat, bitmap, alphaBitmap, &rect, t->OffsetX, t->OffsetY, graph->Piece[i],
                               isBitmap, image, alphaImage) == -1)
      return -1;
  }
  return 0;
}

int G_D3D_TransferImageToGraphRect(const ColorInfo* sourceFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                   const RECT* sourceRect, int destX, int destY, GraphData* graph, int isBitmap,
                                   const GraphImage* image, const GraphImage* alphaImage) {
  if (!D3D.Direct3D) return -1;
  const int64_t w = int64_t(sourceRect->right) - sourceRect->left, h = int64_t(sourceRect->bottom) - sourceRect->top;
  if (w <= 0 || h <= 0) return 0;
  LockedGraphsAround locks(graph);
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t) continue;
    // Where the rectangle lands, in graphic coordinates, cut to this tile.
    const int64_t left = std::max<int64_t>(destX, t->X), top = std::max<int64_t>(destY, t->Y);
    const int64_t right = std::min<int64_t>(destX + w, t->X + t->UsedWidth);
    const int64_t bottom = std::min<int64_t>(destY + h, t->Y + t->UsedHeight);
    if (right <= left || bottom <= top) continue;
    const RECT rect{int(sourceRect->left + (left - destX)), int(sourceRect->top + (top - destY)),
                    int(sourceRect->left + (right - destX)), int(sourceRect->top + (bottom - destY))};
    if (TransferImageToTexture(sourceFormat, bitmap, alphaBitmap, &rect, int(t->OffsetX + left - t->X),
                               int(t->OffsetY + top - t->Y), graph->Piece[i], isBitmap, image, alphaImage) == -1)
      return -1;
  }
  return 0;
}

int G_D3D_TransferImageToDivGraph(const ColorInfo* sourceFormat, BitmapHandle bitmap, BitmapHandle alphaBitmap,
                                  GraphData** graphs, int count, int isBitmap, const GraphImage* image,
                                  const GraphImage* alphaImage) {
  if (count <= 0) return 0;
  LockedGraphsAround locks(graphs, count);
  const TexData* first = GraphTile(graphs[0], 0);
  if (first && SharedRecord(first)) {
    const RECT rect{0, 0, first->UsedWidth, first->UsedHeight};
    return TransferImageToTexture(sourceFormat, bitmap, alphaBitmap, &rect, 0, 0, graphs[0]->Piece[0], isBitmap,
                                  image, alphaImage);
  }
  for (int k = 0; k < count; ++k) {
    if (!D3D.Direct3D) continue;
    GraphData* g = graphs[k];
    for (int i = 0; i < g->PieceCount; ++i) {
      const TexData* t = GraphTile(g, i);
      if (!t) continue;
      // A cell's place may lie at the int limits, past every image.
      const RECT rect{ClampToInt(int64_t(g->SrcX) + t->X), ClampToInt(int64_t(g->SrcY) + t->Y),
                      ClampToInt(int64_t(g->SrcX) + t->X + t->UsedWidth),
                      ClampToInt(int64_t(g->SrcY) + t->Y + t->UsedHeight)};
      if (TransferImageToTexture(sourceFormat, bitmap, alphaBitmap, &rect, t->OffsetX, t->OffsetY, g->Piece[i],
                                 isBitmap, image, alphaImage) == -1)
        break;
    }
  }
  return 0;
}

int G_D3D_RestoreGraph(GraphData* graph) {
  if (!D3D.Direct3D) return -1;
  int result = 0;
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (t && t->Surface && plat::IsDdSurfaceLost(t->Surface)) {
      plat::RestoreDdSurface(t->Surface);
      result = -1;
    }
  }
  return result;
}

int G_D3D_ReloadLostGraphs() {
  if (!D3D.Direct3D) return -1;
  for (int i = 0; i < D3D.TexHighWater; ++i) {
    const TexData* t = D3D.TexDataTable[i];
    if (t && t->Surface && plat::IsDdSurfaceLost(t->Surface)) RestoreGraph(t->Owner);
  }
  return 0;
}

int TransferMovieFrameToTextures(MovieData* record, GraphData* graph) {
  const MovieFrame picture = GetMovieFrame(record);
  const MovieFrame* movie = &picture;
  int framePitch = 0;
  void* frame = nullptr;
  if (!plat::LockDdSurface(movie->SampleSurface, plat::kLockWait | plat::kLockReadOnly, &framePitch, &frame))
    return -1;
  int fw = 0, fh = 0;
  plat::GetDdSurfaceSize(movie->SampleSurface, &fw, &fh);
  LockedGraphsAround locks(graph);
  for (int i = 0; i < graph->PieceCount; ++i) {
    TexData* t = GraphTile(graph, i);
    if (!t) continue;
    int pitch = 0;
    void* bits = nullptr;
    plat::DdSurface* temporary = CreateTemporaryTexture(t, &pitch, &bits);
    RECT rect{movie->SampleRect.left + t->SourceX, movie->SampleRect.top + t->SourceY,
              movie->SampleRect.left + t->SourceX + t->UsedWidth, movie->SampleRect.top + t->SourceY + t->UsedHeight};
    int x = 0, y = 0;
    const ColorInfo* format = TileColorInfo(t);
    const int key = t->KeyAsAlpha || (t->AlphaFlag && format->AlphaWidth == 0) ? 1 : 0;
    auto* dest = static_cast<uint8_t*>(bits) + size_t(t->OffsetY) * size_t(pitch) + size_t(t->OffsetX) * format->BytesPerPixel;
    if (ClipToBoth(&rect, &x, &y, fw, fh, t->TextureWidth - t->OffsetX, t->TextureHeight - t->OffsetY))
      ConvertImageToSurface(dest, pitch, format, frame, framePitch, &movie->FrameFormat, nullptr, 0, nullptr, x, y,
                            &rect, 0, key, int(t->TransColor), D3D.ImageConvertFlag, 0);
    plat::UnlockDdSurface(temporary);
    const RECT whole{t->OffsetX, t->OffsetY, t->TextureWidth, t->TextureHeight};
    LoadIntoTile(t, temporary, whole, t->OffsetX, t->OffsetY);
    plat::ReleaseDdSurface(temporary);
    ApplyTileColorKey(t);
  }
  plat::UnlockDdSurface(movie->SampleSurface);
  return 0;
}

int G_D3D_CopyScreenToGraph(int x1, int y1, int x2, int y2, GraphData* graph, int useScreenCoords) {
  if (!D3D.Direct3D) return -1;
  if (D3D.DDrawOnlyTargetFlag) return 0;
  ApplyViewportRule();
  EndD3DScene();
  const GraphDrawState& s = *GetDrawStateData();
  int areaW = 0, areaH = 0, originX = 0, originY = 0;
  if (useScreenCoords == 0 && IsWindowMode() && s.DrawScreen == -4) {
    int bits = 0;
    GetDesktopInfo(&areaW, &areaH, &bits);
  } else {
    GetGraphSize(s.DrawScreen, &areaW, &areaH);
    originX = s.ScreenArea.left;
    originY = s.ScreenArea.top;
  }
  if (!(0 <= x1 && x1 < x2 && 0 <= y1 && y1 < y2 && x1 <= areaW && y1 <= areaH && graph->Width >= x2 - x1 &&
        graph->Height >= y2 - y1))
    return -1;
  plat::DdSurface* source = GetDrawTargetSurface();
  LockedGraphsAround locks(graph);
  for (int i = 0; i < graph->PieceCount; ++i) {
    const TexData* t = GraphTile(graph, i);
    if (!t || x1 + t->X > areaW || y1 + t->Y > areaH) continue;
    const int w = std::min<int>(t->UsedWidth, areaW - t->X - x1), h = std::min<int>(t->UsedHeight, areaH - t->Y - y1);
    if (w <= 0 || h <= 0) continue;
    const RECT rect{originX + x1 + t->X, originY + y1 + t->Y, originX + x1 + t->X + w, originY + y1 + t->Y + h};
    plat::BltFastDd(t->Surface, t->OffsetX, t->OffsetY, source, &rect, plat::kBltFastNoColorKey);
    ApplyTileColorKey(t);
  }
  return 0;
}

int G_D3D_LockGraph(intptr_t graphOrScreen, int* pitch, void** pixels) {
  auto* graph = reinterpret_cast<GraphData*>(graphOrScreen);
  if (!D3D.Direct3D) return -1;
  ApplyViewportRule();
  FlushVertexBatch(CurrentDevice());
  if (!graph || graph->PieceCount == 0 || !GraphTile(graph, 0)) return -1;
  GraphLockCopy* copy = FindLockCopy(graph->Piece[0]);
  if (copy && copy->insideLock) {
    ++copy->count;
    if (pitch && pixels) *pitch = copy->pitch, *pixels = copy->Pixels();
    return 0;
  }
  if (!copy) {
    const int bytes = TileColorInfo(GraphTile(graph, 0))->BytesPerPixel;
    for (const GraphLockCopy& c : LockCopies.copies) {
      const GraphData* locked = LockedGraph(c);
      int dx = 0, dy = 0;
      if (!locked || !PlaceInside(graph, locked, &dx, &dy)) continue;
      GraphLockCopy inside{graph->Piece[0], 1, 0, c.pitch, c.block,
                           c.offset + size_t(dy) * size_t(c.pitch) + size_t(dx) * size_t(bytes), true, {}};
      LockCopies.copies.push_back(std::move(inside));
      copy = &LockCopies.copies.back();
      if (pitch && pixels) *pitch = copy->pitch, *pixels = copy->Pixels();
      return 0;
    }
    // Around a locked graphic, or across one, a block of this graphic's own
    // would write over that lock's pixels at one unlock or the other.
    for (const GraphLockCopy& c : LockCopies.copies)
      if (const GraphData* locked = LockedGraph(c); locked && Overlap(graph, locked)) return -1;
  }
  // A lock answers 0 whenever it hands out a block, and then the caller
  // owes an unlock; a -1 holds nothing. The tile locks themselves may count
  // a level of a lock another graphic of the texture holds (a divided set's
  // shared texture), or find the texture locked by such a graphic: the
  // block is made and written back through that lock all the same.
  for (int i = 0; i < graph->PieceCount; ++i) LockTexData(graph->Piece[i], nullptr, nullptr);
  if (copy) {
    ++copy->count;
    ++copy->tileLevels;
  } else {
    const int bytes = TileColorInfo(GraphTile(graph, 0))->BytesPerPixel;
    GraphLockCopy made{graph->Piece[0], 1, 1, (graph->Width * bytes + 3) & ~3, {}, 0, false, {}};
    made.block = std::make_shared<std::vector<uint8_t>>(size_t(made.pitch) * size_t(graph->Height), 0);
    if (!TexturesLocked(graph) || !ExchangeWithTiles(graph, &made, true)) {
      // A texture the display refuses to lock is no lock; and a block
      // missing a tile's pixels would write that tile over at the unlock.
      for (int i = 0; i < graph->PieceCount; ++i)
        if (TexData* t = GraphTile(graph, i)) UnlockTile(t);
      return -1;
    }
    for (int i = 0; i < graph->PieceCount; ++i)
      if (const TexData* t = GraphTile(graph, i); t && t->Surface) {
        plat::AddDdSurfaceRef(t->Surface);
        made.held.push_back(t->Surface);
      }
    LockCopies.copies.push_back(std::move(made));
    copy = &LockCopies.copies.back();
  }
  if (pitch && pixels) *pitch = copy->pitch, *pixels = copy->Pixels();
  return 0;
}

int G_D3D_UnlockGraph(intptr_t graphOrScreen) {
  auto* graph = reinterpret_cast<GraphData*>(graphOrScreen);
  if (!graph || graph->PieceCount == 0) return 0;
  GraphLockCopy* copy = FindLockCopy(graph->Piece[0]);
  if (!copy) return 0;
  if (copy->tileLevels > 0) {
    --copy->tileLevels;
    for (int i = 0; i < graph->PieceCount; ++i)
      if (TexData* t = GraphTile(graph, i)) UnlockTile(t);
  }
  if (--copy->count == 0) {
    // Into the textures the tiles have now; without them (Direct3D
    // released) the block's pixels are dropped.
    ExchangeWithTiles(graph, copy, false);
    DropGraphLockCopy(graph->Piece[0]);
  }
  return 0;
}

bool IsGraphUnderALock(const GraphData* graph) {
  for (const GraphLockCopy& c : LockCopies.copies)
    if (const GraphData* locked = LockedGraph(c); locked && (locked == graph || Overlap(graph, locked))) return true;
  return false;
}

bool IsAnyGraphLocked() { return !LockCopies.copies.empty(); }

bool IsGraphLocked(const GraphData* graph) {
  return graph && graph->PieceCount > 0 && FindLockCopy(graph->Piece[0]);
}

void DropGraphLockCopy(int firstTile) {
  auto& copies = LockCopies.copies;
  for (GraphLockCopy& c : copies)
    if (c.firstTile == firstTile)
      for (plat::DdSurface* s : c.held) plat::ReleaseDdSurface(s);
  copies.erase(std::remove_if(copies.begin(), copies.end(),
                              [firstTile](const GraphLockCopy& c) { return c.firstTile == firstTile; }),
               copies.end());
}

void LetGoOfTileLocks() {
  for (int i = 0; i < D3D.TexHighWater; ++i) {
    TexData* t = D3D.TexDataTable[i];
    if (!t) continue;
    if (SharedRecord(t)) {
      while (UnlockSurfaceManageData(t->SurfaceRecord) == 0) {
      }
    } else if (t->LockCount > 0) {
      plat::UnlockDdSurface(t->Surface);
      t->LockCount = 0;
      t->LockPixels = nullptr;
    }
  }
  for (GraphLockCopy& c : LockCopies.copies) c.tileLevels = 0;
}

int G_D3D_SetGraphTransColor(GraphData* graph, int red, int green, int blue) {
  const uint32_t colour = uint32_t(red & 0xFF) << 16 | uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF);
  for (int i = 0; i < graph->PieceCount; ++i) {
    TexData* t = GraphTile(graph, i);
    if (!t) continue;
    t->TransColor = colour;
    ApplyTileColorKey(t);
  }
  return 0;
}

int G_D3D_GetGraphColorFormat(ColorInfo* out, int alphaFlag) {
  if (out) *out = *GetTextureColorFormat(alphaFlag, D3D.ColorKeyAsAlpha, DepthIndexOfTextureDepth());
  return 0;
}
