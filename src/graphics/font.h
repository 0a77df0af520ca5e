#pragma once
// Fonts and their character caches: the font record, the cache cells, and
// the functions the string drawing, the measuring queries and the device
// code call on them.
#include <cstdint>

#include "graphics/graphics.h"
#include "platform/gdi_font.h"

constexpr int kFontCacheCellMax = 2024;
constexpr int kFontCharMapSize = 65536;
constexpr int kFontStringMax = 256;  // bytes of a string drawn or measured at once

struct FontCharMapEntry;

// One cell of the cache ring.
struct FontCacheCell {
  uint8_t Used;
  int32_t Number;   // fixed position in the cache; -1 in the sentinel
  int32_t AdvanceX;
  int32_t AdvanceY;  // the glyph's extent across the line
  FontCharMapEntry* Entry;
};

struct FontCharMapEntry {
  uint8_t Cached;
  FontCacheCell* Cell;
};

struct FontManageData {
  FontCacheCell Cells[kFontCacheCellMax + 1];  // the last is the ring's sentinel
  FontCharMapEntry CharMap[kFontCharMapSize];  // by code: first byte low, trail byte high
  int32_t NextCell;
  int32_t CellCount;
  uint8_t* CacheBits;  // cache pixels, CachePitch bytes per row
  uint8_t* GlyphBits;  // one-cell work image of a vertical font
  int32_t CachePitch;
  int32_t GlyphPitch;
  char FaceName[256];
  int32_t Thickness;
  int32_t Size;
  int32_t CellSize;
  plat::GdiFont* Font;
  int32_t FontType;  // bit 0 edge, bit 1 anti-aliased
  int32_t CharSetIndex;
  int32_t CacheWidth, CacheHeight;
  int32_t CellsPerColumn;
  int32_t CacheDepth;  // bits per cache pixel: 1, 8 or 16
  int32_t CachePiece;  // BmpData index of the screen-sized drawing piece, -1 for none
  int32_t TextureGraph;  // -1: the cache lives in memory
  int32_t VerticalFlag;
  int32_t TextureCacheFlag;
};

// Library-wide settings for fonts made afterwards.
int SetFontTextureCacheFlag(int flag);
int SetFontCacheCharMax(int count);

int InitFont();
int TermFont();
int RecreateAllFonts();
int DeleteFontHandle(int fontHandle);
FontManageData* GetFontManageDataToHandle(int fontHandle);

// Renders `count` 3-byte character records into cells; the last cell.
FontCacheCell* FontCacheCharAddToHandle(int count, const char* chars, int fontHandle);
int FontCacheStringDraw(int x, int y, const char* string, int colour, plat::DdSurface* destSurface,
                        const RECT* clipRect, int destBits, int transFlag, int edgeColour, int verticalFlag);
