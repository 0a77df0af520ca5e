// Strings on the back buffer: ink only inside the string's extent, the edge
// colour, clipping, the blended path through the font's piece, the text
// front ends and the pixel rules of the cache cells.
#include <climits>
#include <set>
#include <string>

#include "drawing_support.h"
#include "graphics/font.h"

namespace {

class FontDraw : public DrawingTest {
 protected:
  // Pixels with a value other than 0 outside the rectangle, and the set of
  // values inside it.
  static int CountOutside(const std::vector<uint32_t>& back, const RECT& r) {
    int w = 0, h = 0, n = 0;
    GetScreenSize(&w, &h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (back[size_t(y) * w + x] != 0 && (x < r.left || x >= r.right || y < r.top || y >= r.bottom)) ++n;
    return n;
  }
  static std::set<uint32_t> ValuesInside(const std::vector<uint32_t>& back, const RECT& r) {
    std::set<uint32_t> values;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) values.insert(BackPixel(back, x, y));
    return values;
  }
};

class FontDrawDepth : public FontDraw, public ::testing::WithParamInterface<int> {};

TEST_P(FontDrawDepth, StringInkLiesInsideItsExtent) {
  StartScreen(GetParam());
  FillBack(0);
  const int colour = RgbToScreenColor(255, 255, 0);
  const char* text = "Ag漢";
  ASSERT_EQ(DrawString(100, 50, text, colour, 0), 0);
  const int width = GetDrawStringWidth(text, -1, 0);
  const RECT extent{100, 50, 100 + width, 50 + GetFontMaxWidth()};
  const auto back = BackPixels();
  EXPECT_EQ(CountOutside(back, extent), 0);
  const auto values = ValuesInside(back, extent);
  EXPECT_EQ(values, (std::set<uint32_t>{0, uint32_t(colour)}));
  // Every character shows ink in its own part of the extent.
  const int a = GetDrawStringWidth("A", -1, 0), g = GetDrawStringWidth("g", -1, 0);
  for (RECT part : {RECT{100, 50, 100 + a, extent.bottom}, RECT{100 + a, 50, 100 + a + g, extent.bottom},
                    RECT{100 + a + g, 50, extent.right, extent.bottom}})
    EXPECT_TRUE(ValuesInside(back, part).count(uint32_t(colour))) << part.left;
}

TEST_P(FontDrawDepth, EdgeFontFramesItsGlyphsInTheEdgeColour) {
  StartScreen(GetParam());
  FillBack(0);
  const int font = CFont("", 16, 4, 1, 1, -1);
  const int colour = RgbToScreenColor(255, 255, 255), edge = RgbToScreenColor(0, 0, 255);
  ASSERT_EQ(DrawStringToHandle(10, 10, "W", colour, font, edge, 0), 0);
  const auto back = BackPixels();
  const int cell = GetFontMaxWidthToHandle(font);
  const RECT extent{10, 10, 10 + cell, 10 + cell};
  EXPECT_EQ(CountOutside(back, extent), 0);
  EXPECT_EQ(ValuesInside(back, extent), (std::set<uint32_t>{0, uint32_t(colour), uint32_t(edge)}));
  // Each edge pixel touches the glyph, and no glyph pixel touches the blank.
  for (int y = extent.top; y < extent.bottom; ++y)
    for (int x = extent.left; x < extent.right; ++x) {
      const uint32_t v = BackPixel(back, x, y);
      const uint32_t n[4] = {BackPixel(back, x - 1, y), BackPixel(back, x + 1, y), BackPixel(back, x, y - 1),
                             BackPixel(back, x, y + 1)};
      if (v == uint32_t(edge)) {
        bool touches = false;
        for (uint32_t m : n) touches = touches || m == uint32_t(colour);
        EXPECT_TRUE(touches) << x << "," << y;
      } else if (v == uint32_t(colour)) {
        for (uint32_t m : n) EXPECT_NE(m, 0u) << x << "," << y;
      }
    }
}

TEST_P(FontDrawDepth, AntiAliasedStringGoesThroughTheFontPiece) {
  StartScreen(GetParam());
  FillBack(0);
  const int font = CFont("", 16, 4, 2, 1, -1);
  const int colour = RgbToScreenColor(255, 255, 255);
  ASSERT_EQ(DrawStringToHandle(200, 100, "Ok", colour, font, 0, 0), 0);
  const int width = GetDrawStringWidthToHandle("Ok", -1, font, 0);
  const RECT extent{200, 100, 200 + width, 100 + GetFontMaxWidthToHandle(font)};
  const auto back = BackPixels();
  EXPECT_EQ(CountOutside(back, extent), 0);
  EXPECT_TRUE(ValuesInside(back, extent).count(uint32_t(colour)));
}

INSTANTIATE_TEST_SUITE_P(Depths, FontDrawDepth, ::testing::Values(16, 32));

TEST_F(FontDraw, AStringThatOverrunsTheCacheDrawsLikeOneThatFits) {
  StartScreen();
  const int big = CFont("", 16, 4, 1, 1, -1);
  SetFontCacheCharMax(20);
  const int small = CFont("", 16, 4, 1, 1, -1);
  SetFontCacheCharMax(0);
  const char* text = "abcdefghijklmnopqrstuvwxyzABCD";  // 30 distinct characters, 20 cells
  const int colour = RgbToScreenColor(255, 255, 255), edge = RgbToScreenColor(255, 0, 0);
  FillBack(0);
  DrawStringToHandle(0, 0, text, colour, big, edge, 0);
  const auto want = BackPixels();
  FillBack(0);
  DrawStringToHandle(0, 0, text, colour, small, edge, 0);
  EXPECT_EQ(BackPixels(), want);
  EXPECT_EQ(GetFontManageDataToHandle(small)->NextCell, 10);
}

// A reused cell shows nothing of the character it held before: here a wide
// edge-font "W" is evicted by a narrow "i".
TEST_F(FontDraw, AReusedCellKeepsNothingOfItsOldCharacter) {
  StartScreen();
  SetFontCacheCharMax(20);
  const int reused = CFont("", 16, 4, 1, 1, -1);
  const int fresh = CFont("", 16, 4, 1, 1, -1);
  SetFontCacheCharMax(0);
  GetDrawStringWidthToHandle("W", -1, reused, 0);
  GetDrawStringWidthToHandle("abcdefghjklmnopqrst", -1, reused, 0);
  const int colour = RgbToScreenColor(255, 255, 255), edge = RgbToScreenColor(255, 0, 0);
  FillBack(0);
  DrawStringToHandle(0, 0, "i", colour, fresh, edge, 0);
  const auto want = BackPixels();
  FillBack(0);
  DrawStringToHandle(0, 0, "i", colour, reused, edge, 0);
  ASSERT_EQ(GetFontManageDataToHandle(reused)->CharMap['i'].Cell->Number, 0);
  EXPECT_EQ(BackPixels(), want);
}

TEST_F(FontDraw, VerticalFontRunsDownward) {
  StartScreen();
  FillBack(0);
  const int font = CFont("@IPAGothic", 16, 4, 1, 1, -1);
  const int colour = RgbToScreenColor(255, 255, 255), edge = RgbToScreenColor(0, 0, 255);
  ASSERT_EQ(DrawVStringToHandle(30, 20, "漢字", colour, font, edge), 0);
  const int height = GetDrawStringWidthToHandle("漢字", -1, font, 1);
  const int cell = GetFontMaxWidthToHandle(font);
  EXPECT_GE(height, 2 * (cell - 2));
  const auto back = BackPixels();
  EXPECT_EQ(CountOutside(back, RECT{30, 20, 30 + cell, 20 + height}), 0);
  // Both characters show ink, each in its own half.
  EXPECT_TRUE(ValuesInside(back, RECT{30, 20, 30 + cell, 20 + height / 2}).count(uint32_t(colour)));
  EXPECT_TRUE(ValuesInside(back, RECT{30, 20 + height / 2, 30 + cell, 20 + height}).count(uint32_t(colour)));
  EXPECT_TRUE(ValuesInside(back, RECT{30, 20, 30 + cell, 20 + height}).count(uint32_t(edge)));
}

TEST_F(FontDraw, StringsAreClippedToTheDrawArea) {
  StartScreen();
  FillBack(0);
  SetDrawArea(0, 0, 20, 480);
  DrawString(10, 0, "MMMM", RgbToScreenColor(255, 0, 0), 0);
  const auto back = BackPixels();
  EXPECT_EQ(CountOutside(back, RECT{10, 0, 20, 40}), 0);
  EXPECT_TRUE(ValuesInside(back, RECT{10, 0, 20, 40}).count(uint32_t(RgbToScreenColor(255, 0, 0))));
}

TEST_F(FontDraw, NothingToDrawReturnsZero) {
  StartScreen();
  FillBack(0);
  EXPECT_EQ(DrawString(0, 0, "", 1, 0), 0);
  EXPECT_EQ(DrawString(0, 0, nullptr, 1, 0), 0);
  SetGraphicsDisabled(1);  // a locked surface refuses the draw
  EXPECT_EQ(DrawString(0, 0, "a", 1, 0), -1);
  EXPECT_EQ(DrawStringToHandle(0, 0, "a", 1, 15, 0, 0), -1);  // before the handle test
  SetGraphicsDisabled(0);
  EXPECT_EQ(CountOutside(BackPixels(), RECT{0, 0, 0, 0}), 0);
}

// Strings that start anywhere in the int range, across and down, plain and
// through the font's piece (blended), and wrapped text that wraps off the
// bottom: nothing reaches the screen and no coordinate overflows.
void DrawFarAway(int colour) {
  const struct {
    int x, y;
  } starts[] = {{0, INT_MAX}, {INT_MAX, 0}, {INT_MAX - 1, INT_MAX - 1}, {INT_MIN, INT_MIN}, {INT_MIN, 5}};
  for (int blend : {0, 1}) {
    SetDrawBlendMode(blend, 128);
    for (auto p : starts) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y << " blend " << blend);
      EXPECT_EQ(DrawString(p.x, p.y, "AB", colour, 0), 0);
      EXPECT_EQ(DrawVString(p.x, p.y, "AB", colour, 0), 0);
      // Wrapped text pulls a start left of or above the area into it.
      if (p.x >= 0 && p.y >= 0) {
        EXPECT_EQ(DrawWrappedText(p.x, p.y, 20, "AB", colour), 0);
      }
    }
  }
  SetDrawBlendMode(0, 255);
}

TEST_F(FontDraw, FarCoordinatesDrawNothing) {
  StartScreen();
  FillBack(0);
  DrawFarAway(RgbToScreenColor(255, 255, 255));
  EXPECT_EQ(CountOutside(BackPixels(), RECT{0, 0, 0, 0}), 0);
}

TEST_F(FontDraw, FarCoordinatesOnTheFrontSurfaceInAWindow) {
  PresetWindowMode(1);
  StartScreen();
  SetDrawScreen(-4);
  ASSERT_GT(GetDrawStateData()->ScreenArea.left, 0) << "the client area lies inside the desktop";
  DrawFarAway(RgbToScreenColor(255, 255, 255));
}

TEST_F(FontDraw, NumberAndFormatPrintersDrawTheirText) {
  StartScreen();
  const int colour = RgbToScreenColor(0, 255, 0);
  struct Case {
    const char* expected;
    void (*draw)(int colour);
  } cases[] = {
      {"3.14", [](int c) { DrawNumberToF(0, 0, 3.14159, 2, c, 0); }},
      {"HP=ff", [](int c) { DrawNumberPlusToI(0, 0, "HP", 255, 16, c, 0); }},
      {"-42", [](int c) { DrawNumberToI(0, 0, -42, 10, c, 0); }},
      {"fffffffe", [](int c) { DrawNumberToI(0, 0, -2, 16, c, 0); }},
      {"v=2.50", [](int c) { DrawNumberPlusToF(0, 0, "v", 2.5, 2, c, 0); }},
      {"7 items", [](int c) { DrawFormatString(0, 0, c, "%d %s", 7, "items"); }},
  };
  for (const Case& k : cases) {
    FillBack(0);
    DrawString(0, 0, k.expected, colour, 0);
    const auto want = BackPixels();
    FillBack(0);
    k.draw(colour);
    EXPECT_EQ(BackPixels(), want) << k.expected;
  }
  EXPECT_EQ(GetDrawFormatStringWidth("%d", 123), GetDrawStringWidth("123", -1, 0));
}

// The pixel rules, on hand-made cells: an edge font's cell drawn with
// transFlag 0 on a 16-bit surface, and a type-3 pixel between glyph and edge.
TEST_F(FontDraw, CellValuesBecomeColoursByTheFontType) {
  StartScreen(16);
  FillBack(0xFFFF);
  const int font = CFont("", 16, 4, 1, 1, -1);
  FontManageData* f = GetFontManageDataToHandle(font);
  ASSERT_GT(GetDrawStringWidthToHandle("i", -1, font, 0), 0);
  FontCacheCell* cell = f->CharMap['i'].Cell;
  ASSERT_NE(cell, nullptr);
  const int c = f->CellSize, n = cell->Number;
  uint8_t* base = f->CacheBits + size_t(c * (n % f->CellsPerColumn)) * f->CachePitch + c * (n / f->CellsPerColumn);
  for (int y = 0; y < c; ++y) std::memset(base + size_t(y) * f->CachePitch, 0, c);
  base[1 * f->CachePitch + 1] = 3;  // glyph
  base[1 * f->CachePitch + 2] = 1;  // edge
  const RECT clip{0, 0, 640, 480};
  FontCacheStringDrawToHandle(1, 0, 0, "i", 0xF800, GetBackSurface(), nullptr, 0, &clip, 16, 0, font, 0x001F, -1, 0,
                              nullptr);
  auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 1, 1), 0xF800u);
  EXPECT_EQ(BackPixel(back, 2, 1), 0x001Fu);
  EXPECT_EQ(BackPixel(back, 0, 0), 0u);  // blank inside the advance: 0
  EXPECT_EQ(BackPixel(back, cell->AdvanceX, 0), 0xFFFFu);  // beyond it: untouched

  // Type 3 at 32 bits: glyph 127 with edge 255 gives coverage 255 and a
  // colour about halfway from the edge colour to the text colour.
  const int grey = CFont("", 16, 4, 3, 1, -1);
  FontManageData* g = GetFontManageDataToHandle(grey);
  GetDrawStringWidthToHandle("i", -1, grey, 0);
  FontCacheCell* gc = g->CharMap['i'].Cell;
  const int gn = gc->Number, gs = g->CellSize;
  uint8_t* gb = g->CacheBits + size_t(gs * (gn % g->CellsPerColumn)) * g->CachePitch + 2 * gs * (gn / g->CellsPerColumn);
  for (int y = 0; y < gs; ++y) std::memset(gb + size_t(y) * g->CachePitch, 0, 2 * gs);
  gb[0] = 127;
  gb[1] = 255;
  FillBack(0);
  // Through the 16-bit back buffer (5-6-5): red 31 text over blue 31 edge.
  FontCacheStringDrawToHandle(1, 0, 0, "i", 0xF800, GetBackSurface(), nullptr, 0, &clip, 16, 1, grey, 0x001F, -1, 0,
                              nullptr);
  back = BackPixels();
  const uint32_t v = BackPixel(back, 0, 0);
  EXPECT_EQ(v >> 11, 15u);        // 0 + (31 x 127) / 256
  EXPECT_EQ(v & 0x1F, 16u);       // 31 + (-31 x 127) / 256
  EXPECT_EQ((v >> 5) & 0x3F, 0u);
}

}  // namespace
