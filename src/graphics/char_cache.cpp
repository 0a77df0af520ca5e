// The character cache of a font: characters rendered once into cells of a
// memory cache (a ring that reuses its oldest cell when full), and strings
// measured or drawn by copying those cells into a locked surface.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/font.h"

namespace {

// The string work buffers: the parsed string and the characters to add.
// Scratch only: each string call fills them before reading them.
struct StringWorkData {
  char Parsed[kFontStringMax][3];
  char ToAdd[kFontStringMax][3];
};
StringWorkData StringWork;

bool Unavailable() { return GraphManage.DrawState.GraphicsDisabled || GetDirectDraw() == nullptr; }

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int CodeOf(const char* record) {
  return static_cast<unsigned char>(record[0]) | static_cast<unsigned char>(record[1]) << 8;
}

int RecordLength(const char* record) { return record[1] ? 2 : 1; }

unsigned GdiCodeOf(const char* record) {
  const unsigned a = static_cast<unsigned char>(record[0]), b = static_cast<unsigned char>(record[1]);
  return record[1] ? (a << 8 | b) : a;
}

// ---------------------------------------------------------------------------
// Rendering into cells
// ---------------------------------------------------------------------------

// A cell-sized view into the cache or a work image.
struct CellView {
  uint8_t* base;  // pixel (0, 0) of the cell
  int pitch;
  int size;   // width and height
  int bytes;  // per pixel: 1 or 2 (1-bit cells are handled by the text output)
  uint8_t* At(int x, int y) const { return base + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes; }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < size && y < size; }
};

void ClearCell(const CellView& v) {
  for (int y = 0; y < v.size; ++y) std::memset(v.At(0, y), 0, static_cast<size_t>(v.size) * v.bytes);
}

// Turns a w x h block of a work image a quarter turn clockwise into a cell at
// (offset, offset): work column c becomes row c, work row r becomes column
// h - 1 - r.
void TurnInto(const CellView& work, const CellView& cell, int w, int h, int offset) {
  w = std::min(w, work.size);
  h = std::min(h, work.size);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int tx = offset + h - 1 - r, ty = offset + c;
      if (!cell.Inside(tx, ty)) continue;
      std::memcpy(cell.At(tx, ty), work.At(c, r), static_cast<size_t>(cell.bytes));
    }
}

// Anti-aliased glyph into a view (cache cell or work image). `levels` holds
// the glyph box of gw x gh levels 0..16 at `pitch` bytes a row.
void ComposeGrey(const CellView& v, int type, const uint8_t* levels, int pitch, int gw, int gh, int left, int top) {
  auto level = [&](int gx, int gy) -> int {
    if (gx < 0 || gy < 0 || gx >= gw || gy >= gh) return 0;
    return std::min<int>(levels[static_cast<size_t>(gy) * pitch + gx], 16);
  };
  if (type == 2) {
    for (int gy = 0; gy < gh; ++gy)
      for (int gx = 0; gx < gw; ++gx) {
        const int l = level(gx, gy);
        if (l > 0 && v.Inside(left + gx, top + gy)) *v.At(left + gx, top + gy) = static_cast<uint8_t>(16 * l - 1);
      }
    return;
  }
  // Type 3: the low byte holds the glyph, the high byte its edge (as a level
  // first, then scaled in a second pass over the box widened by one pixel).
  for (int gy = 0; gy < gh; ++gy)
    for (int gx = 0; gx < gw; ++gx) {
      const int l = level(gx, gy);
      if (l == 0) continue;
      if (v.Inside(left + gx, top + gy)) v.At(left + gx, top + gy)[0] = static_cast<uint8_t>(16 * l - 1);
      static const int kNeighbours[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
      for (const auto& d : kNeighbours) {
        const int nx = gx + d[0], ny = gy + d[1];
        if (!v.Inside(left + nx, top + ny)) continue;
        uint8_t& high = v.At(left + nx, top + ny)[1];
        const bool outside = nx < 0 || ny < 0 || nx >= gw || ny >= gh;
        if (high < l && (outside || level(nx, ny) < 16)) high = static_cast<uint8_t>(l);
      }
    }
  for (int gy = -1; gy <= gh; ++gy)
    for (int gx = -1; gx <= gw; ++gx) {
      if (!v.Inside(left + gx, top + gy)) continue;
      uint8_t& high = v.At(left + gx, top + gy)[1];
      if (high) high = static_cast<uint8_t>(16 * high - 1);
    }
}

// Type 1: glyph pixels (3) mark their four neighbours as edge (bit 0).
void MarkEdges(const CellView& v, int x0, int y0, int w, int h) {
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      if (!v.Inside(x, y) || !(*v.At(x, y) & 2)) continue;
      if (v.Inside(x, y - 1)) *v.At(x, y - 1) |= 1;
      if (v.Inside(x, y + 1)) *v.At(x, y + 1) |= 1;
      if (v.Inside(x - 1, y)) *v.At(x - 1, y) |= 1;
      if (v.Inside(x + 1, y)) *v.At(x + 1, y) |= 1;
    }
}

void RenderRecord(FontManageData* f, FontCacheCell* cell, const char* record, int ascent) {
  const int c = f->CellSize;
  const int n = cell->Number;
  const int cx = c * (n / f->CellsPerColumn), cy = c * (n % f->CellsPerColumn);
  const int type = f->FontType;
  const int edge = type & 1;
  const int offset = edge, edgeAdd = edge ? 2 : 0;
  const int bytes = f->CacheDepth == 16 ? 2 : 1;
  const CellView cacheCell{f->CacheBits + static_cast<size_t>(cy) * f->CachePitch +
                               static_cast<size_t>(f->CacheDepth == 1 ? 0 : cx) * bytes,
                           f->CachePitch, c, bytes};
  const CellView work{f->GlyphBits, f->GlyphPitch, c, bytes};
  const int length = RecordLength(record);
  int ax = 0, ay = 0;

  if (type < 2) {
    // Plain GDI text output: ink 1 (3 for the glyph of an edge font) on 0.
    plat::GetGdiTextExtent(f->Font, record, length, &ax, &ay);
    const int ink = type == 1 ? 3 : 1;
    if (!f->VerticalFlag) {
      // The opaque background clears only the text's extent; the edge frame
      // around it would keep a reused cell's old pixels, so clear the cell.
      if (f->CacheDepth == 1) {
        for (int y = 0; y < c; ++y) std::memset(cacheCell.base + static_cast<size_t>(y) * f->CachePitch, 0, (c + 7) / 8);
      } else {
        ClearCell(cacheCell);
      }
      plat::TextOutToBits(f->Font, cacheCell.base, f->CachePitch, c, c, f->CacheDepth, offset, offset, record, length,
                          ink, 0);
    } else {
      ClearCell(work);
      ClearCell(cacheCell);
      plat::TextOutToBits(f->Font, work.base, work.pitch, c, c, 8, offset, offset, record, length, ink, 0);
      // The turn moves the extent, not the offset: take it from the corner.
      const CellView shifted{work.At(offset, offset), work.pitch, c - offset, 1};
      TurnInto(shifted, cacheCell, ax, ay, offset);
      std::swap(ax, ay);
    }
  } else {
    ClearCell(cacheCell);
    if (f->VerticalFlag) ClearCell(work);
    plat::GdiGlyphMetrics gm{};
    const unsigned code = GdiCodeOf(record);
    int size = 0;
    if (!plat::GetGdiGlyphOutline(f->Font, code, plat::kGlyphGray4, &gm, 0, nullptr, &size))
      ExitWithError("GetGlyphOutline 関数が失敗しました");
    if (code == 0x20 || code == 0x8140 || size == 0) {
      ax = gm.cellIncX;
      ay = c;
    } else {
      int pitch = gm.blackBoxY > 0 ? (size / gm.blackBoxY) & ~3 : 0;
      std::vector<uint8_t> buffer(static_cast<size_t>(size));
      if (!plat::GetGdiGlyphOutline(f->Font, code, plat::kGlyphGray4, &gm, size, buffer.data(), &size))
        ExitWithError("GetGlyphOutline 関数が失敗しました");
      if (pitch < gm.blackBoxX) pitch = gm.blackBoxX;
      const int rows = std::min(gm.blackBoxY, pitch > 0 ? size / pitch : 0);
      ax = std::min(gm.cellIncX, c - edgeAdd);
      ay = c - edgeAdd;
      int top = ascent - gm.originY + offset;
      if (edge && top < 1) top = 1;
      const int left = gm.originX + offset;
      ComposeGrey(f->VerticalFlag ? work : cacheCell, type, buffer.data(), pitch, gm.blackBoxX, rows, left, top);
      if (f->VerticalFlag) {
        TurnInto(work, cacheCell, ax + edgeAdd, ay + edgeAdd, 0);
        std::swap(ax, ay);
      }
    }
  }
  if (type == 1) MarkEdges(cacheCell, 1, 1, ax, ay);
  cell->AdvanceX = ax + edgeAdd;
  cell->AdvanceY = ay + edgeAdd;
}

// Splits at most `length` bytes of a string into records; a lead byte takes
// its trail byte with it.
int Parse(const char* string, int length, char (*records)[3], int max) {
  int count = 0;
  for (int i = 0; i < length && count < max; ++count) {
    records[count][0] = string[i];
    records[count][1] = 0;
    records[count][2] = 0;
    if (IsLead(static_cast<unsigned char>(string[i])) && string[i + 1]) {
      records[count][1] = string[i + 1];
      i += 2;
    } else {
      i += 1;
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Drawing cells into a locked surface
// ---------------------------------------------------------------------------

struct Target {
  uint8_t* pixels;
  int pitch;
  uint8_t* alpha;
  int alphaPitch;
};

template <int Bits>
inline void Put(uint8_t* p, uint32_t v) {
  if constexpr (Bits == 8) *p = static_cast<uint8_t>(v);
  else if constexpr (Bits == 16) {
    const uint16_t s = static_cast<uint16_t>(v);
    std::memcpy(p, &s, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// Channel layout of a destination for the edge blend of type 3.
struct Layout {
  int shift[3];
  int width[3];
};

uint32_t MixChannels(uint32_t e, uint32_t c, int t, const Layout& l) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const int m = (1 << l.width[i]) - 1;
    const int ec = static_cast<int>(e >> l.shift[i]) & m, cc = static_cast<int>(c >> l.shift[i]) & m;
    const int v = ec + ((cc - ec) * t) / 256;
    out |= static_cast<uint32_t>(v & m) << l.shift[i];
  }
  return out;
}

// One character's cell rectangle (sx, sy, w, h) into the target at (dx, dy).
template <int Bits, int Type, bool OneBit, bool Trans>
void DrawCell(const FontManageData* f, int sx, int sy, int w, int h, const Target& t, int dx, int dy,
              uint32_t colour, uint32_t edgeColour, const Layout& layout) {
  constexpr int kBytes = Bits / 8;
  for (int row = 0; row < h; ++row) {
    const uint8_t* src = f->CacheBits + static_cast<size_t>(sy + row) * f->CachePitch;
    uint8_t* dst = t.pixels + static_cast<size_t>(dy + row) * t.pitch + static_cast<size_t>(dx) * kBytes;
    uint8_t* cov = t.alpha ? t.alpha + static_cast<size_t>(dy + row) * t.alphaPitch + dx : nullptr;
    for (int col = 0; col < w; ++col, dst += kBytes) {
      const int x = sx + col;
      if constexpr (OneBit) {
        if (src[x >> 3] & (0x80 >> (x & 7))) Put<Bits>(dst, colour);
        else if (!Trans) Put<Bits>(dst, 0);
      } else if constexpr (Type < 2) {
        const uint8_t v = src[x];
        if (v & 2) Put<Bits>(dst, colour);
        else if (v) Put<Bits>(dst, Bits == 32 ? (edgeColour & 0xFFFFFF) : edgeColour);
        else if (!Trans) Put<Bits>(dst, 0);
      } else if constexpr (Type == 2) {
        const uint8_t v = src[x];
        if (v) {
          Put<Bits>(dst, colour);
          if (cov) cov[col] = v;
        } else if (!Trans) {
          Put<Bits>(dst, 0);
          if (cov) cov[col] = 0;
        }
      } else {
        const int g = src[2 * x], e = src[2 * x + 1];
        if (g == 255) {
          Put<Bits>(dst, colour);
          if (cov) cov[col] = 255;
        } else if (g == 0) {
          if (e) {
            Put<Bits>(dst, edgeColour);
            if (cov) cov[col] = static_cast<uint8_t>(e);
          } else if (!Trans) {
            Put<Bits>(dst, 0);
            if (cov) cov[col] = 0;
          }
        } else {
          const int a = g + ((256 - g) * e) / 256;
          const int tt = (g * 256) / a;
          Put<Bits>(dst, MixChannels(edgeColour, colour, tt, layout));
          if (cov) cov[col] = static_cast<uint8_t>(a);
        }
      }
    }
  }
}

using CellDrawer = void (*)(const FontManageData*, int, int, int, int, const Target&, int, int, uint32_t, uint32_t,
                            const Layout&);

template <int Bits, bool Trans>
CellDrawer PickForDepth(const FontManageData* f) {
  if (f->CacheDepth == 1) return DrawCell<Bits, 0, true, Trans>;
  switch (f->FontType) {
    case 0:
    case 1: return DrawCell<Bits, 1, false, Trans>;
    case 2: return Bits == 8 ? nullptr : DrawCell<Bits, 2, false, Trans>;
    default: return Bits == 8 ? nullptr : DrawCell<Bits, 3, false, Trans>;
  }
}

// Null when this font draws nothing on this destination.
CellDrawer PickDrawer(const FontManageData* f, int bits, bool trans, const Layout& layout) {
  if (bits == 16 && f->FontType == 3 && layout.width[1] == 0) return nullptr;
  switch (bits) {
    case 8: return trans ? PickForDepth<8, true>(f) : PickForDepth<8, false>(f);
    case 16: return trans ? PickForDepth<16, true>(f) : PickForDepth<16, false>(f);
    case 32: return trans ? PickForDepth<32, true>(f) : PickForDepth<32, false>(f);
    default: return nullptr;
  }
}

Layout LayoutOf(plat::DdSurface* surface, int bits) {
  if (bits == 32) return {{16, 8, 0}, {8, 8, 8}};
  if (bits != 16 || !surface) return {{0, 0, 0}, {0, 0, 0}};
  plat::DdPixelFormat pf{};
  plat::GetDdSurfacePixelFormat(surface, &pf);
  if (pf.RedMask == 0xF800 && pf.GreenMask == 0x07E0 && pf.BlueMask == 0x001F) return {{11, 5, 0}, {5, 6, 5}};
  if (pf.RedMask == 0x7C00 && pf.GreenMask == 0x03E0 && pf.BlueMask == 0x001F) return {{10, 5, 0}, {5, 5, 5}};
  return {{0, 0, 0}, {0, 0, 0}};
}

// A cell's square at the pen, clipped; empty when the pen lies off the clip.
RECT CellOnSurface(int64_t x, int64_t y, int w, int h, const RECT& clip) {
  const int64_t left = std::max<int64_t>(x, clip.left), top = std::max<int64_t>(y, clip.top);
  const int64_t right = std::min<int64_t>(x + w, clip.right), bottom = std::min<int64_t>(y + h, clip.bottom);
  if (left >= right || top >= bottom) return RECT{0, 0, 0, 0};
  return RECT{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

[[noreturn]] void BadStringHandle(const char* string, int fontHandle) {
  WriteLog("フォントハンドル値が異常です終了します\n");
  WriteLogFmt("\tin FontCacheStringDrawToHandle  StrData = %s   FontHandle = %d  ", string ? string : "", fontHandle);
  ExitWithError("");
}

FontManageData* FontOf(int handle) { return handle >= 0 && handle < kMaxFonts ? GraphManage.Font[handle] : nullptr; }

// The cell of a parsed character, adding it again when this string's own
// additions have evicted it.
FontCacheCell* CellOf(FontManageData* f, const char* record, int fontHandle) {
  FontCharMapEntry& e = f->CharMap[CodeOf(record)];
  if (e.Cached && e.Cell) return e.Cell;
  return FontCacheCharAddToHandle(1, record, fontHandle);
}

}  // namespace

FontCacheCell* FontCacheCharAddToHandle(int count, const char* chars, int fontHandle) {
  if (Unavailable()) return nullptr;
  FontManageData* f = FontOf(fontHandle);
  if (!f) {
    WriteLog("フォントハンドル値が異常です終了します\n");
    WriteLogFmt("\tin FontCacheCharAddToHandle  AddNum = %d   CharData = %s  FontHandle = %d  ", count,
                chars ? chars : "", fontHandle);
    ExitWithError("");
  }
  plat::GdiTextMetrics tm{};
  plat::GetGdiTextMetrics(f->Font, &tm);
  FontCacheCell* last = nullptr;
  for (int i = 0; i < count; ++i) {
    const char* record = chars + 3 * i;
    FontCacheCell* cell = &f->Cells[f->NextCell];
    if (cell->Used && cell->Entry) {
      cell->Entry->Cached = 0;
      cell->Entry->Cell = nullptr;
    }
    FontCharMapEntry& entry = f->CharMap[CodeOf(record)];
    entry.Cached = 1;
    entry.Cell = cell;
    cell->Entry = &entry;
    cell->Used = 1;
    RenderRecord(f, cell, record, tm.ascent);
    if (++f->NextCell >= f->CellCount) f->NextCell = 0;
    last = cell;
  }
  return last;
}

int FontCacheStringDrawToHandle(int drawFlag, int x, int y, const char* string, int colour,
                                plat::DdSurface* destSurface, uint8_t* alphaBuffer, int alphaPitch,
                                const RECT* clipRect, int destBits, int transFlag, int fontHandle, int edgeColour,
                                int length, int verticalFlag, int* outSize) {
  if (Unavailable()) return -1;
  FontManageData* f = FontOf(fontHandle);
  if (!f) BadStringHandle(string, fontHandle);
  if (!string || !string[0]) return 0;

  // Never read past the string's end, whatever length the caller gave.
  const int whole = static_cast<int>(strnlen(string, kFontStringMax + 1));
  if (length < 0 || length > whole) length = whole;
  if (length > kFontStringMax) length = kFontStringMax;

  const int parsed = Parse(string, length, StringWork.Parsed, kFontStringMax);
  int adds = 0;
  for (int i = 0; i < parsed && adds < kFontStringMax && adds < f->CellCount; ++i) {
    if (f->CharMap[CodeOf(StringWork.Parsed[i])].Cached) continue;
    std::memcpy(StringWork.ToAdd[adds++], StringWork.Parsed[i], 3);
  }
  if (adds > 0) FontCacheCharAddToHandle(adds, StringWork.ToAdd[0], fontHandle);

  int width = 0, height = 0;
  auto advance = [&](const FontCacheCell* cell) {
    if (verticalFlag) {
      height += cell->AdvanceY;
      width = std::max(width, static_cast<int>(cell->AdvanceX));
    } else {
      width += cell->AdvanceX;
      height = std::max(height, static_cast<int>(cell->AdvanceY));
    }
  };

  if (drawFlag == 0 || !destSurface) {
    for (int i = 0; i < parsed; ++i) {
      const FontCacheCell* cell = CellOf(f, StringWork.Parsed[i], fontHandle);
      if (!cell) ExitWithError("テキストキャッシュの作成に失敗しました");
      advance(cell);
    }
  } else {
    int pitch = 0;
    void* pixels = nullptr;
    if (!plat::LockDdSurface(destSurface, plat::kLockWait, &pitch, &pixels))
      ExitWithError("描画先サーフェスのロックに失敗しました in FontCacheStringDraw");
    int surfaceW = 0, surfaceH = 0;
    plat::GetDdSurfaceSize(destSurface, &surfaceW, &surfaceH);
    RECT clip{0, 0, surfaceW, surfaceH};
    if (clipRect) ClipRect(&clip, clipRect);
    const Layout layout = LayoutOf(destSurface, destBits);
    const CellDrawer draw = PickDrawer(f, destBits, transFlag != 0, layout);
    Target target{static_cast<uint8_t*>(pixels), pitch, alphaBuffer, alphaPitch};
    // The pen may run past the int range near its ends; it only meets the
    // surface through the clip.
    int64_t penX = x, penY = y;
    for (int i = 0; i < parsed; ++i) {
      FontCharMapEntry& e = f->CharMap[CodeOf(StringWork.Parsed[i])];
      FontCacheCell* cell = e.Cached ? e.Cell : nullptr;
      if (!cell) {
        plat::UnlockDdSurface(destSurface);
        cell = FontCacheCharAddToHandle(1, StringWork.Parsed[i], fontHandle);
        if (!cell) ExitWithError("テキストキャッシュの作成に失敗しました");
        if (!plat::LockDdSurface(destSurface, plat::kLockWait, &pitch, &pixels))
          ExitWithError("描画先サーフェスのロックに失敗しました in FontCacheStringDraw");
        target.pixels = static_cast<uint8_t*>(pixels);
        target.pitch = pitch;
      }
      const int n = cell->Number;
      const int c = f->CellSize;
      int sx = c * (n / f->CellsPerColumn), sy = c * (n % f->CellsPerColumn);
      // A cell never shows more than its own square.
      const int w = std::min(static_cast<int>(cell->AdvanceX), c), h = std::min(static_cast<int>(cell->AdvanceY), c);
      RECT dest = CellOnSurface(penX, penY, w, h, clip);
      if (draw && dest.right > dest.left && dest.bottom > dest.top) {
        sx += static_cast<int>(dest.left - penX);
        sy += static_cast<int>(dest.top - penY);
        draw(f, sx, sy, dest.right - dest.left, dest.bottom - dest.top, target, dest.left, dest.top,
             static_cast<uint32_t>(colour), static_cast<uint32_t>(edgeColour), layout);
      }
      if (verticalFlag) penY += cell->AdvanceY;
      else penX += cell->AdvanceX;
      advance(cell);
    }
    plat::UnlockDdSurface(destSurface);
  }
  if (outSize) {
    outSize[0] = width;
    outSize[1] = height;
  }
  return verticalFlag ? height : width;
}
