// The character cache: characters rendered once, the ring and its eviction,
// measuring, Shift-JIS characters and the 256-byte cut.
#include <cstdlib>
#include <string>

#include "graph_test_support.h"
#include "graphics/font.h"

namespace {

class FontCache : public GraphTest {
 protected:
  int font_ = -1;
  FontManageData* f_ = nullptr;
  void Make(int type = 0, int cacheMax = 0) {
    StartScreen();
    SetFontCacheCharMax(cacheMax);
    font_ = CFont("", 16, 4, type, 1, -1);
    SetFontCacheCharMax(0);
    ASSERT_GE(font_, 0);
    f_ = GetFontManageDataToHandle(font_);
  }
  int Width(const std::string& s, int length = -1) {
    return GetDrawStringWidthToHandle(s.c_str(), length, font_, 0);
  }
  const FontCharMapEntry& Entry(const char* ch) {
    const auto* b = reinterpret_cast<const unsigned char*>(ch);
    return f_->CharMap[b[0] | (b[1] && b[0] >= 0x81 ? b[1] << 8 : 0)];
  }
};

TEST_F(FontCache, ACharacterIsRenderedOnce) {
  Make();
  EXPECT_EQ(f_->NextCell, 0);
  const int w = Width("a");
  EXPECT_GT(w, 0);
  EXPECT_EQ(f_->NextCell, 1);
  EXPECT_EQ(Width("a"), w);
  EXPECT_EQ(Width("aa"), 2 * w);
  EXPECT_EQ(f_->NextCell, 1);
  ASSERT_TRUE(Entry("a").Cached);
  EXPECT_EQ(Entry("a").Cell->Number, 0);
}

TEST_F(FontCache, RepeatedNewCharactersEachTakeACell) {
  Make();
  // Three equal, uncached full-width characters: three cells, the map names
  // the last.
  const int three = Width("あああ");
  EXPECT_EQ(f_->NextCell, 3);
  EXPECT_EQ(three, 3 * Width("あ"));
  ASSERT_TRUE(Entry("あ").Cached);
  EXPECT_EQ(Entry("あ").Cell->Number, 2);
  EXPECT_EQ(Entry("あ").Cell->Entry, &Entry("あ"));
}

TEST_F(FontCache, MoreNewCharactersThanCellsEvictInRingOrder) {
  Make(0, 20);
  ASSERT_EQ(f_->CellCount, 20);
  const std::string s = "abcdefghijklmnopqrstuvwxy";  // 25 distinct characters
  const int w = Width(s);
  EXPECT_EQ(w, 25 * Width("y"));  // every character measured, none lost
  EXPECT_EQ(f_->NextCell, 5);     // u..y took the five oldest cells
  for (char c = 'a'; c <= 'e'; ++c) {
    const char ch[2] = {c, 0};
    EXPECT_FALSE(Entry(ch).Cached) << c;
  }
  const char f[2] = {'f', 0}, y[2] = {'y', 0};
  ASSERT_TRUE(Entry(f).Cached && Entry(y).Cached);
  EXPECT_EQ(Entry(f).Cell->Number, 5);
  EXPECT_EQ(Entry(y).Cell->Number, 4);
}

TEST_F(FontCache, MeasuringSumsAdvancesAlongTheDirection) {
  Make();
  int size[2] = {0, 0};
  const int w = FontCacheStringDrawToHandle(0, 0, 0, "ab", 0, nullptr, nullptr, 0, nullptr, 0, 0, font_, 0, -1, 0, size);
  const FontCacheCell* a = Entry("a").Cell;
  const FontCacheCell* b = Entry("b").Cell;
  ASSERT_TRUE(a && b);
  EXPECT_EQ(w, a->AdvanceX + b->AdvanceX);
  EXPECT_EQ(size[0], w);
  EXPECT_EQ(size[1], std::max(a->AdvanceY, b->AdvanceY));
  // Vertically the y advances add up and the width is the largest x advance.
  const int h = FontCacheStringDrawToHandle(0, 0, 0, "ab", 0, nullptr, nullptr, 0, nullptr, 0, 0, font_, 0, -1, 1, size);
  EXPECT_EQ(h, a->AdvanceY + b->AdvanceY);
  EXPECT_EQ(size[1], h);
  EXPECT_EQ(size[0], std::max(a->AdvanceX, b->AdvanceX));
  // Null and empty strings measure 0; a length past the end stops at the end.
  EXPECT_EQ(GetDrawStringWidthToHandle(nullptr, -1, font_, 0), 0);
  EXPECT_EQ(Width(""), 0);
  EXPECT_EQ(Width("ab", 50), w);
  EXPECT_EQ(Width("ab", 1), a->AdvanceX);
}

TEST_F(FontCache, ShiftJisCharactersAreOneCellOfTwoBytes) {
  Make();
  const int half = Width("a");
  EXPECT_EQ(Width("漢"), 2 * half);  // a full-width character of a fixed-pitch face
  EXPECT_EQ(f_->NextCell, 2);
  EXPECT_TRUE(Entry("漢").Cached);
  // Cut in the middle of a character, the trail byte still comes with it.
  EXPECT_EQ(Width("漢字", 3), 4 * half);
}

TEST_F(FontCache, StringsAreCutAt256Bytes) {
  Make();
  const int a = Width("a");
  EXPECT_EQ(Width(std::string(300, 'a')), 256 * a);
  // A two-byte character whose lead byte is byte 256 is still taken whole.
  const std::string s = std::string(255, 'a') + "漢" + std::string(40, 'a');
  EXPECT_EQ(Width(s), 255 * a + Width("漢"));
}

TEST_F(FontCache, SpacesOfAnAntiAliasedFontAdvanceAndDrawNothing) {
  Make(2);
  const int space = Width(" ");
  EXPECT_GT(space, 0);
  EXPECT_GT(Width("\x81\x40"), space);  // the full-width space
  const FontCacheCell* cell = Entry(" ").Cell;
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->AdvanceY, f_->CellSize);
  const int c = f_->CellSize;
  const int n = cell->Number;
  const int x0 = c * (n / f_->CellsPerColumn), y0 = c * (n % f_->CellsPerColumn);
  for (int y = 0; y < c; ++y)
    for (int x = 0; x < c; ++x) ASSERT_EQ(f_->CacheBits[(y0 + y) * f_->CachePitch + x0 + x], 0) << x << "," << y;
}

TEST_F(FontCache, AGlyphThatCannotBeHadEndsTheProgram) {
  Make(2);
  EXPECT_EXIT(
      {
        plat::test::FailNext(plat::Fault::GdiGlyphOutline);
        Width("a");
        std::exit(3);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"GetGlyphOutline 関数が失敗しました", "ソフトをエラー終了します"}));
}

}  // namespace
