#pragma once
// GDI's font side over FreeType and fontconfig: fonts made by face name,
// height and weight (fixed pitch, no anti-aliasing), their metrics, text
// extents, glyph bitmaps (1-bit and 17-level grey), text output into plain
// memory bitmaps, and the enumeration of font families. Texts are Shift-JIS
// and are converted to Unicode here.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstdint>

namespace plat {

struct GdiFont;

// Character sets a font is asked for.
constexpr int kCharSetDefault = 1;
constexpr int kCharSetShiftJis = 128;
constexpr int kCharSetHangul = 129;

// Glyph bitmap formats.
constexpr int kGlyphBitmap = 1;  // 1 bit per pixel, most significant bit leftmost
constexpr int kGlyphGray4 = 6;   // one byte per pixel, levels 0..16

struct GdiTextMetrics {
  int height;  // ascent + descent: the cell height
  int ascent;
  int descent;
  int aveCharWidth;
  int maxCharWidth;
};

struct GdiGlyphMetrics {
  int blackBoxX, blackBoxY;  // size of the bitmap (1 x 1 for a blank glyph)
  int originX, originY;      // its top-left corner relative to the pen on the baseline (y up)
  int cellIncX, cellIncY;
};

// A font whose cell height is `height` pixels (Fault::GdiCreateFont can refuse
// it). An empty or null face takes the system's Japanese face; a leading '@'
// (the vertical variant) is ignored for the choice of face.
GdiFont* CreateGdiFont(const char* faceSjis, int height, int weight, int charSet);
void DeleteGdiFont(GdiFont* font);
bool GetGdiTextMetrics(GdiFont* font, GdiTextMetrics* out);
// Extent of `length` bytes of text: the sum of the advances and the cell height.
bool GetGdiTextExtent(GdiFont* font, const char* sjis, int length, int* cx, int* cy);
// The glyph of a character code (one byte, or lead x 256 + trail). Rows of
// the bitmap are padded to 4 bytes. Sets `bytes` to what the bitmap needs
// (0 for a blank glyph) and fills `buffer` when it is not null and
// `bufferSize` holds them (Fault::GdiGlyphOutline can refuse).
bool GetGdiGlyphOutline(GdiFont* font, unsigned code, int format, GdiGlyphMetrics* metrics, int bufferSize,
                        void* buffer, int* bytes);
// Text output with an opaque background into a top-down bitmap of 1 or 8
// bits per pixel: the text's extent at (x, y) is set to `background`, its
// ink to `ink` (for 1 bit, the low bit of each). Clipped to the bitmap.
bool TextOutToBits(GdiFont* font, uint8_t* bits, int pitch, int width, int height, int bitsPerPixel, int x, int y,
                   const char* sjis, int length, int ink, int background);

// Calls fn once per font family known to the system (full name and script
// in Shift-JIS, scalable faces reported as TrueType) until fn returns 0;
// returns the number of calls.
struct GdiFontFamily {
  const char* fullName;
  const char* script;
  int trueType;
};
int EnumGdiFontFamilies(int (*fn)(const GdiFontFamily* family, void* context), void* context);

}  // namespace plat
