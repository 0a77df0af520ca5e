// GDI fonts over FreeType (glyphs) and fontconfig (choice of face).
#include "platform/gdi_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/faults.h"
#include "platform/text.h"

namespace plat {

// A live font: the FreeType face sized to the requested cell height, the weight it was asked for,
// and metrics computed once at creation and handed out unchanged by GetGdiTextMetrics.
struct GdiFont {
  FT_Face face;
  int weight;
  bool embolden;  // a regular face asked for a heavy weight is made bold, as GDI does
  bool vertical;  // the '@' variant: full-width glyphs lie a quarter turn counter-clockwise
  GdiTextMetrics metrics;
};

namespace {

// FreeType and the live fonts it serves. Reset when the last font is
// deleted, once the library is done with; nothing survives.
struct FontLibraryState {
  // Created on the first font and released by ReleaseLibraryIfUnused once fontCount drops back to
  // zero.
  FT_Library library = nullptr;
  // Raised by CreateGdiFont only after a face is fully set up and lowered by DeleteGdiFont, so it
  // counts exactly the fonts a caller holds.
  int fontCount = 0;

  void Reset() { *this = FontLibraryState{}; }
};

FontLibraryState g_fonts;

bool EnsureLibrary() {
  if (g_fonts.library) return true;
  if (FT_Init_FreeType(&g_fonts.library) != 0) {
    // A failed init leaves the handle null, so the next font creation tries again instead of using
    // a half-made library.
    g_fonts.library = nullptr;
    return false;
  }
  return true;
}

// FreeType and fontconfig's configuration are held only while a font lives.
void ReleaseLibraryIfUnused() {
  // Called on every failure path of CreateGdiFont and after each deletion or enumeration, so the
  // library from EnsureLibrary is never kept without a font to serve.
  if (g_fonts.fontCount != 0) return;
  if (g_fonts.library) FT_Done_FreeType(g_fonts.library);
  g_fonts.Reset();
  FcFini();
}

// The file of the face that fontconfig picks for a family name (Japanese
// faces preferred, as the system's Shift-JIS fonts are).
bool MatchFace(const std::string& familyUtf8, std::string* path, int* index) {
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  // An empty family name falls back to the default face; the "ja" language and scalable requests
  // steer fontconfig's best match towards outline Japanese faces.
  FcPatternAddString(pattern, FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(familyUtf8.empty() ? "IPAGothic" : familyUtf8.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Configuration and default substitutions must run before FcFontMatch, or the match ignores the
  // system's aliases and defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;
  FcChar8* file = nullptr;
  int faceIndex = 0;
  bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file;
  if (ok) {
    *path = reinterpret_cast<const char*>(file);
    // A file with a single face has no index entry; face 0 is then the right one to open.
    if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
    *index = faceIndex;
  }
  FcPatternDestroy(match);
  return ok;
}

// Rounds a 26.6 fixed-point value to the nearest pixel, halves upward: 100 (1.5625 px) gives (132
// >> 6) = 2, and 96 (1.5 px) gives 2.
int Round26(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

// One Shift-JIS character (1 or 2 bytes) as a Unicode code point; 0 when
// it does not convert.
uint32_t CodeToUnicode(unsigned code) {
  char sjis[3] = {0, 0, 0};
  // A two-byte code carries the lead byte in its high byte, e.g. 0x82A0 becomes the bytes 0x82,
  // 0xA0.
  if (code > 0xFF) {
    sjis[0] = static_cast<char>(code >> 8);
    sjis[1] = static_cast<char>(code & 0xFF);
  } else {
    sjis[0] = static_cast<char>(code);
  }
  if (sjis[0] == 0) return 0;
  char utf8[8];
  const size_t n = SjisToUtf8(sjis, utf8, sizeof utf8);
  // A lone '?' from a source other than '?' is taken as the converter's mark for an unconvertible
  // character and yields 0.
  if (n == 0 || (n == 1 && utf8[0] == '?' && sjis[0] != '?')) return 0;
  const auto* u = reinterpret_cast<const unsigned char*>(utf8);
  if (u[0] < 0x80) return u[0];
  if ((u[0] & 0xE0) == 0xC0 && n >= 2) return (uint32_t(u[0] & 0x1F) << 6) | (u[1] & 0x3F);
  // Standard UTF-8 decoding: the bytes E3 81 82 give (3 << 12) | (1 << 6) | 2 = 0x3042.
  if ((u[0] & 0xF0) == 0xE0 && n >= 3) return (uint32_t(u[0] & 0x0F) << 12) | (uint32_t(u[1] & 0x3F) << 6) | (u[2] & 0x3F);
  if ((u[0] & 0xF8) == 0xF0 && n >= 4)
    return (uint32_t(u[0] & 0x07) << 18) | (uint32_t(u[1] & 0x3F) << 12) | (uint32_t(u[2] & 0x3F) << 6) |
           (u[3] & 0x3F);
  return 0;
}

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Walks `length` bytes of Shift-JIS text character by character.
template <class Fn>
void ForEachChar(const char* text, int length, Fn&& fn) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < length;) {
    unsigned code = p[i];
    // A lead byte that is the last byte of the text has no trail byte and is passed on as a
    // one-byte code.
    if (IsLead(p[i]) && i + 1 < length) {
      code = (unsigned(p[i]) << 8) | p[i + 1];
      i += 2;
    } else {
      i += 1;
    }
    fn(code);
  }
}

// Loads and renders a glyph: mono for the 1-bit forms, grey otherwise.
bool LoadGlyph(GdiFont* font, unsigned code, bool grey) {
  const uint32_t unicode = CodeToUnicode(code);
  // A code that does not convert maps to glyph index 0, the face's missing-glyph shape.
  const FT_UInt index = unicode ? FT_Get_Char_Index(font->face, unicode) : 0;
  // The vertical variant turns two-byte characters so that text turned a
  // quarter clockwise shows them upright; the em box stays in place.
  const bool turned = font->vertical && code > 0xFF;
  // The turned glyph is loaded from its outline rather than an embedded bitmap; grey requests use
  // normal hinting, mono requests mono hinting.
  const FT_Int32 flags =
      (turned ? FT_LOAD_NO_BITMAP : FT_LOAD_DEFAULT) | (grey ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
  if (turned) {
    // In 16.16 units this maps (x, y) to (-y, x), a quarter turn counter-clockwise; the delta then
    // shifts by the ascent in x and by minus the descent in y (26.6 units), keeping the glyph
    // inside the cell.
    FT_Matrix m{0, -0x10000, 0x10000, 0};
    FT_Vector delta{static_cast<FT_Pos>(font->metrics.ascent) * 64, -static_cast<FT_Pos>(font->metrics.descent) * 64};
    FT_Set_Transform(font->face, &m, &delta);
  }
  const FT_Error error = FT_Load_Glyph(font->face, index, flags);
  // The transform belongs to the face, so it is cleared at once so that later loads on the same
  // font come out upright.
  if (turned) FT_Set_Transform(font->face, nullptr, nullptr);
  if (error != 0) return false;
  // Emboldening is applied before rendering so that the rendered bitmap carries the extra weight.
  if (font->embolden) FT_GlyphSlot_Embolden(font->face->glyph);
  return FT_Render_Glyph(font->face->glyph, grey ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
}

// The advance of the glyph as laid out horizontally (metrics are never turned).
int Advance(GdiFont* font) { return Round26(font->face->glyph->metrics.horiAdvance); }

}  // namespace

GdiFont* CreateGdiFont(const char* faceSjis, int height, int weight, int /*charSet*/) {
  if (ShouldFail(Fault::GdiCreateFont)) return nullptr;
  // Only cell heights from 1 to 4096 pixels are accepted.
  if (height <= 0 || height > 4096) return nullptr;
  if (!EnsureLibrary()) return nullptr;
  std::string family;
  if (faceSjis && faceSjis[0]) {
    // The '@' prefix only chooses the vertical variant; fontconfig is given the name without it.
    const char* name = faceSjis[0] == '@' ? faceSjis + 1 : faceSjis;
    char utf8[1024];
    SjisToUtf8(name, utf8, sizeof utf8);
    family = utf8;
  }
  std::string path;
  int index = 0;
  if (!MatchFace(family, &path, &index)) {
    ReleaseLibraryIfUnused();
    return nullptr;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(g_fonts.library, path.c_str(), index, &face) != 0) {
    ReleaseLibraryIfUnused();
    return nullptr;
  }
  FT_Size_RequestRec request{};
  // A cell request sizes the face so that its ascender plus descender fills `height` pixels, which
  // is what metrics.height reports.
  request.type = FT_SIZE_REQUEST_TYPE_CELL;
  request.height = static_cast<FT_Long>(height) << 6;
  if (FT_Request_Size(face, &request) != 0) {
    FT_Done_Face(face);
    ReleaseLibraryIfUnused();
    return nullptr;
  }
  // The vertical flag comes from the original face name, before the '@' was stripped.
  auto* font = new GdiFont{face, weight, false, faceSjis && faceSjis[0] == '@', {}};
  // Weights of 600 or more on a face that is not already bold get synthetic emboldening;
  // maxCharWidth adds one pixel for it.
  font->embolden = weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
  const FT_Size_Metrics& m = face->size->metrics;
  font->metrics.ascent = Round26(m.ascender);
  font->metrics.descent = Round26(-m.descender);
  font->metrics.height = font->metrics.ascent + font->metrics.descent;
  font->metrics.maxCharWidth = Round26(m.max_advance) + (font->embolden ? 1 : 0);
  // The average width is that of 'x', as GDI measures it.
  font->metrics.aveCharWidth = font->metrics.maxCharWidth / 2;
  ++g_fonts.fontCount;
  // Measures 'x' through LoadGlyph, so an emboldened font's average width includes the
  // emboldening.
  if (LoadGlyph(font, 'x', false)) font->metrics.aveCharWidth = Advance(font);
  return font;
}

void DeleteGdiFont(GdiFont* font) {
  // A null font is ignored, leaving the font count untouched.
  if (!font) return;
  FT_Done_Face(font->face);
  delete font;
  --g_fonts.fontCount;
  // Deleting the last font also shuts down FreeType and fontconfig.
  ReleaseLibraryIfUnused();
}

bool GetGdiTextMetrics(GdiFont* font, GdiTextMetrics* out) {
  if (!font || !out) return false;
  *out = font->metrics;
  return true;
}

bool GetGdiTextExtent(GdiFont* font, const char* sjis, int length, int* cx, int* cy) {
  if (!font || !sjis || length < 0) return false;
  int width = 0;
  ForEachChar(sjis, length, [&](unsigned code) {
    // Characters whose glyph fails to load add no width.
    if (LoadGlyph(font, code, false)) width += Advance(font);
  });
  if (cx) *cx = width;
  // The height is the cell height even for zero-length text.
  if (cy) *cy = font->metrics.height;
  return true;
}

bool GetGdiGlyphOutline(GdiFont* font, unsigned code, int format, GdiGlyphMetrics* metrics, int bufferSize,
                        void* buffer, int* bytes) {
  if (!font || !metrics || !bytes || (format != kGlyphBitmap && format != kGlyphGray4)) return false;
  if (ShouldFail(Fault::GdiGlyphOutline)) return false;
  const bool grey = format == kGlyphGray4;
  // LoadGlyph leaves its result in the face's single glyph slot, which the lines below read.
  if (!LoadGlyph(font, code, grey)) return false;
  const FT_GlyphSlot slot = font->face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  metrics->cellIncX = Advance(font);
  metrics->cellIncY = 0;
  if (bm.width == 0 || bm.rows == 0) {
    // A blank glyph: GDI reports a one-pixel box and no bitmap.
    metrics->blackBoxX = metrics->blackBoxY = 1;
    metrics->originX = 0;
    metrics->originY = 0;
    *bytes = 0;
    return true;
  }
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  metrics->blackBoxX = w;
  metrics->blackBoxY = h;
  metrics->originX = slot->bitmap_left;
  metrics->originY = slot->bitmap_top;
  // Grey rows take a byte per pixel and 1-bit rows a bit per pixel, both padded to 4 bytes: w = 10
  // gives 12 bytes grey and ((10 + 31) / 32) * 4 = 4 bytes mono.
  const int pitch = grey ? (w + 3) & ~3 : ((w + 31) / 32) * 4;
  const int size = pitch * h;
  *bytes = size;
  if (!buffer) return true;
  if (bufferSize < size) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memset(out, 0, static_cast<size_t>(size));
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    uint8_t* dst = out + static_cast<size_t>(y) * pitch;
    if (!grey) {
      // Only the glyph's own bytes are copied; the row padding stays zero from the memset.
      std::memcpy(dst, src, static_cast<size_t>((w + 7) / 8));
    } else {
      // 256 grey levels down to GDI's 17.
      for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>((src[x] * 16 + 127) / 255);
    }
  }
  return true;
}

bool TextOutToBits(GdiFont* font, uint8_t* bits, int pitch, int width, int height, int bitsPerPixel, int x, int y,
                   const char* sjis, int length, int ink, int background) {
  if (!font || !bits || !sjis || (bitsPerPixel != 1 && bitsPerPixel != 8)) return false;
  auto put = [&](int px, int py, int value) {
    // Every write is clipped here, so text partly or wholly outside the bitmap is cut rather than
    // refused.
    if (px < 0 || py < 0 || px >= width || py >= height) return;
    uint8_t* row = bits + static_cast<size_t>(py) * pitch;
    if (bitsPerPixel == 8) {
      row[px] = static_cast<uint8_t>(value);
    } else {
      // Pixels are packed most significant bit first: px = 10 lands in byte 1 with mask 0x20.
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (px & 7));
      if (value & 1) row[px >> 3] |= mask;
      else row[px >> 3] &= static_cast<uint8_t>(~mask);
    }
  };
  int cx = 0, cy = 0;
  // The opaque background covers the sum of advances by the cell height starting at (x, y), before
  // any ink is drawn.
  GetGdiTextExtent(font, sjis, length, &cx, &cy);
  for (int row = 0; row < cy; ++row)
    for (int col = 0; col < cx; ++col) put(x + col, y + row, background);
  int penX = x;
  const int baseline = y + font->metrics.ascent;
  ForEachChar(sjis, length, [&](unsigned code) {
    // Glyphs are loaded in mono form, so each source row is read as one bit per pixel.
    if (!LoadGlyph(font, code, false)) return;
    const FT_GlyphSlot slot = font->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // bitmap_top is measured upward from the baseline, so it is subtracted to get the top-down
    // row.
    const int left = penX + slot->bitmap_left, top = baseline - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c)
        if (src[c >> 3] & (0x80 >> (c & 7))) put(left + int(c), top + int(r), ink);
    }
    penX += Advance(font);
  });
  return true;
}

int EnumGdiFontFamilies(int (*fn)(const GdiFontFamily* family, void* context), void* context) {
  // FcInit is balanced by ReleaseLibraryIfUnused below, which only shuts fontconfig down when no
  // font is live.
  if (!fn || !FcInit()) return 0;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SCALABLE, FC_LANG, nullptr);
  FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (pattern) FcPatternDestroy(pattern);
  if (objects) FcObjectSetDestroy(objects);
  if (!set) return 0;
  // One call per family, in a stable order.
  struct Entry {
    std::string name;
    bool japanese;
    bool scalable;
  };
  std::vector<Entry> entries;
  // Fontconfig lists one pattern per face, so families repeat; they are merged by name, a family
  // counting as Japanese or scalable when any of its faces is.
  for (int i = 0; i < set->nfont; ++i) {
    FcChar8* name = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || !name) continue;
    FcBool scalable = FcFalse;
    FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
    FcLangSet* langs = nullptr;
    bool japanese = FcPatternGetLangSet(set->fonts[i], FC_LANG, 0, &langs) == FcResultMatch && langs &&
                    FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    std::string n = reinterpret_cast<const char*>(name);
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == n; });
    if (it == entries.end()) {
      entries.push_back({n, japanese, scalable == FcTrue});
    } else {
      it->japanese = it->japanese || japanese;
      it->scalable = it->scalable || scalable == FcTrue;
    }
  }
  FcFontSetDestroy(set);
  ReleaseLibraryIfUnused();
  // Sorting by the UTF-8 bytes of the names makes the order of callbacks the same on every run.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  int calls = 0;
  for (const Entry& e : entries) {
    char full[256];
    Utf8ToSjis(e.name.c_str(), full, sizeof full);
    const GdiFontFamily family{full, e.japanese ? "日本語" : "欧文", e.scalable ? 1 : 0};
    // The call that returns 0 is counted too, so the result is the number of calls made, not of
    // families accepted.
    ++calls;
    if (fn(&family, context) == 0) break;
  }
  return calls;
}

}  // namespace plat
