// The font table: twenty slots of fonts, each a GDI font with a cache of
// rendered characters; the default font and its setters; the settings that
// shape new caches; face enumeration and the font queries.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/font.h"

namespace {

// What the program set for the caches of fonts made from now on. Nothing
// resets it: a setting made before start-up holds through it.
struct FontCacheSettingsData {
  int TextureCache;
  int CharMax;
};
// As a namespace-scope object this starts zeroed, so CharMax starts at 0, which SizeCache takes as
// "derive the count from the cell size".
FontCacheSettingsData FontCacheSettings;

// Font work is refused while graphics are disabled or before DirectDraw exists; most entries
// return -1 then.
bool Unavailable() { return GraphManage.DrawState.GraphicsDisabled || GetDirectDraw() == nullptr; }

FontManageData* Live(int handle) {
  // Out-of-range slots read as empty instead of indexing past the table.
  if (handle < 0 || handle >= kMaxFonts) return nullptr;
  return GraphManage.Font[handle];
}

const int kCharSets[3] = {plat::kCharSetDefault, plat::kCharSetShiftJis, plat::kCharSetHangul};

// Indices 0..2 pick a character set; anything else falls back to the default set.
int CharSetOf(int index) { return index >= 0 && index <= 2 ? kCharSets[index] : plat::kCharSetDefault; }

// Gives the bytes per row, rounded up to a multiple of 4. Width 17 at 1 bit gives 4, and width 100
// at 8 bits gives 100.
int RowBytes(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

// The DIB cache: a column of cells, folded into several columns when it
// would be taller than 16,384 rows.
void SizeCache(FontManageData* f) {
  const int c = f->CellSize;
  const int max = FontCacheSettings.CharMax;
  // A CharMax above 0 wins; otherwise the count is 327680 / (cell × cell). Either way it is then
  // held to 20..kFontCacheCellMax. 64-bit arithmetic keeps the square of the cell from
  // overflowing.
  int64_t count = max > 0 ? max : 327680 / (int64_t(c) * c);
  if (count < 20) count = 20;
  if (count > kFontCacheCellMax) count = kFontCacheCellMax;
  int64_t width = c, height = count * c;
  // With cell 16, 1280 cells make 20480 rows. An edged, anti-aliased or vertical font folds into
  // width 32 with 10240 rows, 640 cells per column. A plain font is cut to 16384 rows, which holds
  // 1024 cells.
  if (f->FontType != 0 || f->VerticalFlag) {
    while (height > 16384) width *= 2, height /= 2;
  } else if (height > 16384) {
    height = (16384 / c) * c;
  }
  int64_t perColumn = height / c;
  if (perColumn < 1) perColumn = 1, height = c;
  // Folding can leave the last cell without a whole place: keep only cells
  // that lie inside the cache.
  const int64_t places = (width / c) * perColumn;
  // With cell 18, 1011 cells give 18198 rows, folded to 36 × 9099. There are 505 whole cells per
  // column, so 1010 places, and the count drops to 1010.
  if (count > places) count = places;
  f->CellCount = static_cast<int32_t>(count);
  f->CacheWidth = static_cast<int32_t>(width);
  f->CacheHeight = static_cast<int32_t>(height);
  f->CellsPerColumn = static_cast<int32_t>(perColumn);
}

void ResetCache(FontManageData* f) {
  for (int i = 0; i <= kFontCacheCellMax; ++i) {
    f->Cells[i].Used = 0;
    // Cells from CellCount up, the sentinel included, get Number -1, so SizeCache must have run
    // first.
    f->Cells[i].Number = i < f->CellCount ? i : -1;
    f->Cells[i].Entry = nullptr;
  }
  // Clearing the map marks every code uncached, and NextCell restarts at the first cell.
  std::memset(f->CharMap, 0, sizeof f->CharMap);
  f->NextCell = 0;
}

void FreeRecord(FontManageData* f) {
  // Each part is released only if it was made, so a half-built record from CFont can be freed. A
  // CachePiece of -1 means there is no piece.
  if (f->Font) plat::DeleteGdiFont(f->Font);
  std::free(f->CacheBits);
  std::free(f->GlyphBits);
  if (f->CachePiece >= 0) DeleteBmpData(f->CachePiece);
  std::free(f);
}

// Logs the message, then the caller's format with the handle, and ends the program; it never
// returns.
[[noreturn]] void BadHandle(const char* format, int handle) {
  WriteLog("フォントハンドル値が異常です終了します\n");
  WriteLogFmt(format, handle);
  ExitWithError("");
}

FontManageData* CheckedFont(int handle, const char* format) {
  FontManageData* f = Live(handle);
  // Never returns null: a bad handle ends the program.
  if (!f) BadHandle(format, handle);
  return f;
}

// The kept values of the default font, or the defaults when there is none.
struct FontSpec {
  char face[256];
  int size, thickness, type, charSet;
};

FontSpec DefaultSpec() {
  // With no default font, the face is empty and size 16, thickness 6, type 0 and character set
  // index 1 are used.
  FontSpec s{};
  s.size = 16;
  s.thickness = 6;
  s.type = 0;
  s.charSet = 1;
  if (const FontManageData* f = Live(GraphManage.DefaultFontHandle)) {
    std::memcpy(s.face, f->FaceName, sizeof s.face);
    // The face is copied whole and then terminated, so even a full FaceName yields a string.
    s.face[sizeof s.face - 1] = '\0';
    s.size = f->Size;
    s.thickness = f->Thickness;
    s.type = f->FontType;
    s.charSet = f->CharSetIndex;
  }
  return s;
}

int RemakeDefault(const FontSpec& s) {
  if (Unavailable()) return -1;
  // The old default is deleted first, and the new one takes the first free slot, which may be the
  // one just freed.
  if (Live(GraphManage.DefaultFontHandle)) DeleteFontHandle(GraphManage.DefaultFontHandle);
  GraphManage.DefaultFontHandle = CFont(s.face, s.size, s.thickness, s.type, s.charSet, -1);
  return 0;
}

struct EnumRecord {
  char* names;
  int count;
  int maxCount;
  int japaneseOnly;
};

int EnumFontFaceCallback(const plat::GdiFontFamily* family, void* context) {
  auto* r = static_cast<EnumRecord*>(context);
  // A japaneseOnly of 1 keeps only TrueType families whose script equals the given name. Any value
  // other than 0 or 1 skips every family, so the count comes out 0.
  if (r->japaneseOnly == 1) {
    if (!family->trueType || std::strcmp(family->script, "日本語") != 0) return 1;
  } else if (r->japaneseOnly != 0) {
    return 1;
  }
  // Faces beginning with '@' are skipped; CFont treats such names as vertical.
  if (family->fullName[0] == '@') return 1;
  if (r->names) {
    // Names sit in 64-byte slots, so the buffer needs 64 bytes per counted name. Duplicates are
    // dropped only when a buffer is given; with null names, every family that passes the filters
    // is counted.
    for (int i = 0; i < r->count; ++i)
      if (std::strcmp(r->names + i * 64, family->fullName) == 0) return 1;
    std::snprintf(r->names + r->count * 64, 64, "%s", family->fullName);
  }
  ++r->count;
  // Returns 0 once count reaches a nonzero maxCount, and 1 otherwise; a maxCount of 0 sets no
  // limit.
  return r->maxCount != 0 && r->count >= r->maxCount ? 0 : 1;
}

}  // namespace

int SetFontTextureCacheFlag(int flag) {
  FontCacheSettings.TextureCache = flag;
  return 0;
}

int SetFontCacheCharMax(int count) {
  FontCacheSettings.CharMax = count;
  return 0;
}

int CFont(const char* faceName, int size, int thickness, int fontType, int charSetIndex, int handle) {
  if (Unavailable()) return -1;
  if (fontType == -1) fontType = 0;
  // A type of -1 means type 0, and only bits 0 and 1 survive.
  fontType &= 3;
  // A handle of -1 takes the first empty slot, and a full table ends the program. An explicit
  // handle must be in range and empty, or -1 comes back.
  if (handle == -1) {
    handle = 0;
    while (handle < kMaxFonts && GraphManage.Font[handle]) ++handle;
    if (handle == kMaxFonts) {
      WriteLogFmt("作成できるフォントハンドル数 %d の限界を超えました", kMaxFonts);
      ExitWithError("");
    }
  } else if (handle < 0 || handle >= kMaxFonts || GraphManage.Font[handle]) {
    return -1;
  }
  auto* f = static_cast<FontManageData*>(std::calloc(1, sizeof(FontManageData)));
  if (!f) ExitWithError("フォント管理用メモリ領域の確保に失敗しました");
  // Set before the record is installed, so FreeRecord on an early failure does not delete piece 0.
  f->CachePiece = -1;
  f->TextureGraph = -1;
  GraphManage.Font[handle] = f;

  // An 8-bit screen drops the anti-aliasing bit.
  if (GetScreenColorDepth() == 8) fontType &= ~2;
  if (size == -1) size = 16;
  if (thickness == -1) thickness = 6;
  f->Size = size;
  f->Thickness = thickness;

  // The cache always lives in memory: no Direct3D texture cache is made.
  std::snprintf(f->FaceName, sizeof f->FaceName, "%s", faceName ? faceName : "");
  if (f->FaceName[0]) {
    // Thickness is passed scaled by 100, so 6 becomes 600. The requested character set is tried
    // first, then the default set, then Shift-JIS.
    f->Font = plat::CreateGdiFont(f->FaceName, size, thickness * 100, CharSetOf(charSetIndex));
    if (!f->Font) f->Font = plat::CreateGdiFont(f->FaceName, size, thickness * 100, plat::kCharSetDefault);
    if (!f->Font) f->Font = plat::CreateGdiFont(f->FaceName, size, thickness * 100, plat::kCharSetShiftJis);
    if (!f->Font) {
      // The slot is cleared before the record is freed, so the table never points at freed memory.
      GraphManage.Font[handle] = nullptr;
      FreeRecord(f);
      return WriteLog("指定のフォントの作成に失敗しました\n");
    }
  } else {
    f->Font = plat::CreateGdiFont(nullptr, size, thickness * 100, plat::kCharSetShiftJis);
    if (!f->Font) f->Font = plat::CreateGdiFont(nullptr, size, thickness * 100, plat::kCharSetShiftJis);
    if (!f->Font) {
      GraphManage.Font[handle] = nullptr;
      FreeRecord(f);
      return WriteLog("フォントの作成に失敗しました\n");
    }
  }
  f->VerticalFlag = faceName && faceName[0] == '@' ? 1 : 0;

  plat::GdiTextMetrics tm{};
  plat::GetGdiTextMetrics(f->Font, &tm);
  int cell = tm.maxCharWidth;
  if (cell < 1) cell = 1;
  // The cell is maxCharWidth made even, plus 2 for an edge. A width of 15 becomes 16, or 18 with
  // an edge.
  if (cell & 1) ++cell;
  if (fontType & 1) cell += 2;
  f->CellSize = cell;
  f->FontType = fontType;
  // The depth is 1 bit for a plain horizontal font, 16 for edge plus anti-aliasing (type 3), and 8
  // for the rest. A vertical font therefore never uses 1 bit.
  f->CacheDepth = (fontType == 0 && !f->VerticalFlag) ? 1 : (fontType == 3 ? 16 : 8);

  SizeCache(f);
  const int j = f->CacheDepth;
  if (f->VerticalFlag) {
    f->GlyphPitch = RowBytes(cell, j);
    f->GlyphBits = static_cast<uint8_t*>(std::calloc(size_t(f->GlyphPitch) * cell, 1));
    // A vertical font's pitch is bytes per pixel times width, rounded up to 4. Its depth is 8 or
    // 16, so j/8 is 1 or 2.
    f->CachePitch = ((j / 8 * f->CacheWidth) + 3) & ~3;
  } else {
    f->CachePitch = RowBytes(f->CacheWidth, j);
  }
  f->CacheBits = static_cast<uint8_t*>(std::calloc(size_t(f->CachePitch) * f->CacheHeight, 1));
  if (!f->CacheBits || (f->VerticalFlag && !f->GlyphBits)) ExitWithError("メモリの確保に失敗しました in CFont");

  // The screen-sized piece that blended strings are drawn through.
  int screenW = 0, screenH = 0;
  GetScreenSize(&screenW, &screenH);
  const int videoAllowed = IsGraphVideoMemoryAllowed();
  // The piece is made with video memory turned off, and the earlier setting is put back straight
  // after.
  SetGraphVideoMemoryFlag(0);
  f->CachePiece = AddBmpData(screenW, screenH, 0, 0, -1, 0, nullptr, 0, 0, (fontType & 2) ? 1 : 0);
  SetGraphVideoMemoryFlag(videoAllowed);

  // Runs after SizeCache, because it numbers the cells from CellCount.
  ResetCache(f);
  f->CharSetIndex = charSetIndex;
  return handle;
}

int DeleteFontHandle(int fontHandle) {
  // While fonts are unavailable, nothing is freed and -1 is returned.
  if (Unavailable()) return -1;
  FontManageData* f = Live(fontHandle);
  if (!f) return -1;
  GraphManage.Font[fontHandle] = nullptr;
  FreeRecord(f);
  return 0;
}

int InitFont() {
  if (Unavailable()) return -1;
  WriteLog("フォントの初期化を行います");
  LogIndentUp();
  // The default's settings are captured before every slot is emptied. The default is then remade
  // from them, or from the built-in values if there was none.
  const bool had = Live(GraphManage.DefaultFontHandle) != nullptr;
  const FontSpec s = DefaultSpec();
  for (int i = 0; i < kMaxFonts; ++i) DeleteFontHandle(i);
  GraphManage.DefaultFontHandle =
      had ? CFont(s.face, s.size, s.thickness, s.type, s.charSet, -1) : CFont("", 16, 6, 0, 1, -1);
  LogIndentDown();
  WriteLog("フォントの初期化は正常に終了しました\n");
  return 0;
}

int TermFont() {
  // InitFont empties every slot and remakes the default, so deleting the default afterwards leaves
  // the table empty.
  InitFont();
  DeleteFontHandle(GraphManage.DefaultFontHandle);
  return 0;
}

int RecreateAllFonts() {
  for (int i = 0; i < kMaxFonts; ++i) {
    const FontManageData* f = GraphManage.Font[i];
    if (!f) continue;
    FontSpec s{};
    // The settings are copied out first because DeleteFontHandle frees the record; CFont then
    // rebuilds the font in the same slot i. While fonts are unavailable, both calls return -1 and
    // the slot keeps its old font.
    std::memcpy(s.face, f->FaceName, sizeof s.face);
    s.size = f->Size, s.thickness = f->Thickness, s.type = f->FontType, s.charSet = f->CharSetIndex;
    DeleteFontHandle(i);
    CFont(s.face, s.size, s.thickness, s.type, s.charSet, i);
  }
  return 0;
}

int ChangeDefaultFont(const char* faceName, int size, int thickness) {
  if (Unavailable()) return -1;
  // Type and character set come from the current default; only face, size and thickness change.
  FontSpec s = DefaultSpec();
  std::snprintf(s.face, sizeof s.face, "%s", faceName ? faceName : "");
  s.size = size;
  s.thickness = thickness;
  return RemakeDefault(s);
}

int SetDefaultFontSize(int size) {
  FontSpec s = DefaultSpec();
  s.size = size;
  return RemakeDefault(s);
}

int SetDefaultFontThickness(int thickness) {
  FontSpec s = DefaultSpec();
  s.thickness = thickness;
  return RemakeDefault(s);
}

int SetDefaultFontFace(const char* faceName, int charSetIndex) {
  FontSpec s = DefaultSpec();
  std::snprintf(s.face, sizeof s.face, "%s", faceName ? faceName : "");
  s.charSet = charSetIndex;
  return RemakeDefault(s);
}

int SetDefaultFontType(int fontType) {
  FontSpec s = DefaultSpec();
  s.type = fontType;
  return RemakeDefault(s);
}

int EnumFontFaces(char* names, int maxCount, int japaneseOnly) {
  EnumRecord record{names, 0, maxCount, japaneseOnly};
  plat::EnumGdiFontFamilies(EnumFontFaceCallback, &record);
  // The result is the number of families that passed the filters, capped at maxCount when that is
  // nonzero.
  return record.count;
}

int GetFontMaxWidth() { return GetFontMaxWidthToHandle(GraphManage.DefaultFontHandle); }

int GetFontMaxWidthToHandle(int fontHandle) {
  if (Unavailable()) return -1;
  // Reports the cell size, which includes the even rounding and the edge padding, not the raw
  // maximum character width.
  return CheckedFont(fontHandle, "\tin GetFontMaxWidthToHandle  FontHandle = %d  ")->CellSize;
}

int GetDrawStringWidth(const char* string, int length, int verticalFlag) {
  return GetDrawStringWidthToHandle(string, length, GraphManage.DefaultFontHandle, verticalFlag);
}

int GetDrawStringWidthToHandle(const char* string, int length, int fontHandle, int verticalFlag) {
  // Uses the same entry as string drawing, with 0 where FontCacheStringDraw passes 1, and with no
  // surface and no clip rect.
  return FontCacheStringDrawToHandle(0, 0, 0, string, 0, nullptr, nullptr, 0, nullptr, 0, 0, fontHandle, 0, length,
                                     verticalFlag, nullptr);
}

namespace {

int MeasureFormatted(int fontHandle, const char* format, va_list args) {
  char text[1024];
  // A longer text is cut to the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  // The length passed is the strlen of the text as possibly cut, never more than 1023.
  return FontCacheStringDrawToHandle(0, 0, 0, text, 0, nullptr, nullptr, 0, nullptr, 0, 0, fontHandle, 0,
                                     static_cast<int>(std::strlen(text)), 0, nullptr);
}

}  // namespace

int GetDrawFormatStringWidth(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int width = MeasureFormatted(GraphManage.DefaultFontHandle, format, args);
  va_end(args);
  return width;
}

int GetDrawFormatStringWidthToHandle(int fontHandle, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int width = MeasureFormatted(fontHandle, format, args);
  va_end(args);
  return width;
}

int GetFontStateToHandle(char* faceName, int* size, int* thickness, int fontHandle) {
  if (Unavailable()) return -1;
  const FontManageData* f = Live(fontHandle);
  if (!f) {
    // The face buffer is about to be filled, so the message shows none.
    WriteLog("フォントハンドル値が異常です終了します\n");
    WriteLogFmt("\tin GetFontStateToHandle  FontName = %s  Size = %p  Thinck = %p  FontHandle = %d ", "",
                static_cast<void*>(size), static_cast<void*>(thickness), fontHandle);
    ExitWithError("");
  }
  // All 256 bytes of FaceName are copied, so faceName must hold that many.
  if (faceName) std::memcpy(faceName, f->FaceName, sizeof f->FaceName);
  if (size) *size = f->Size;
  if (thickness) *thickness = f->Thickness;
  return 0;
}

int GetDefaultFontHandle() { return GraphManage.DefaultFontHandle; }

// Quiet size queries: -1 for an empty or unknown slot.
int GetFontSizeToHandle(int fontHandle) {
  // Only the low 16 bits select the slot, and a bad handle gives -1 instead of ending the program.
  const FontManageData* f = Live(fontHandle & 0xFFFF);
  return f ? f->Size : -1;
}

int GetFontSize() { return GetFontSizeToHandle(GraphManage.DefaultFontHandle); }

FontManageData* GetFontManageDataToHandle(int fontHandle) {
  if (Unavailable()) return nullptr;
  // Returns null only when fonts are unavailable; a bad handle ends the program.
  return CheckedFont(fontHandle, "\tin GetFontManageDataToHandle  FontHanle =%d   ");
}

int CheckFontHandle(int fontHandle) { return Live(fontHandle) ? 1 : 0; }

int GetFontTextureCacheFlagToHandle(int fontHandle) {
  const FontManageData* f = GetFontManageDataToHandle(fontHandle);
  // The null test covers the case where fonts are unavailable.
  return f && f->TextureCacheFlag ? 1 : 0;
}

FontSlotInfo GetFontSlotInfo(int fontHandle) {
  const FontManageData* f = Live(fontHandle);
  // An empty slot yields a null record and an empty face.
  if (!f) return FontSlotInfo{nullptr, "", 0, 0, 0};
  return FontSlotInfo{f, f->FaceName, f->Size, f->Thickness, f->FontType};
}

int IsSjisLeadByte(const char* p) {
  const unsigned char c = static_cast<unsigned char>(*p);
  // These are the Shift-JIS lead-byte ranges.
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC) ? 1 : 0;
}

int FontCacheStringDraw(int x, int y, const char* string, int colour, plat::DdSurface* destSurface,
                        const RECT* clipRect, int destBits, int transFlag, int edgeColour, int verticalFlag) {
  // Draws with the default font, a length of -1 and no second rectangle.
  return FontCacheStringDrawToHandle(1, x, y, string, colour, destSurface, nullptr, 0, clipRect, destBits, transFlag,
                                     GraphManage.DefaultFontHandle, edgeColour, -1, verticalFlag, nullptr);
}
