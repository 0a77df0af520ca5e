// The font table: slots and their limits, the default font, cache geometry,
// the quiet and the fatal handling of bad handles, face enumeration.
#include <cstdlib>
#include <cstring>
#include <string>

#include "graph_test_support.h"
#include "graphics/font.h"

namespace {

class FontTable : public GraphTest {};

// The first slot start-up left free (the screen console keeps a font too).
int FirstFreeFontSlot() {
  // Scans upward from 0, so the result is the lowest unused index. That is the slot a CFont call
  // with -1 as its last argument is expected to take. Returns -1 when every slot is in use.
  for (int i = 0; i < kMaxFonts; ++i)
    if (CheckFontHandle(i) == 0) return i;
  return -1;
}

// Start-up must put the default font in slot 0, with an empty face, size 16 and thickness 6. It
// must also log the initialisation start and end messages in that order.
TEST_F(FontTable, StartMakesTheDefaultFontWithDefaults) {
  StartScreen();
  const int def = GetDefaultFontHandle();
  ASSERT_EQ(def, 0);
  EXPECT_EQ(CheckFontHandle(def), 1);
  // The face buffer starts as "x", so the empty-string check below shows that GetFontStateToHandle
  // really wrote the face.
  char face[256] = "x";
  int size = 0, thickness = 0;
  EXPECT_EQ(GetFontStateToHandle(face, &size, &thickness, def), 0);
  EXPECT_STREQ(face, "");
  EXPECT_EQ(size, 16);
  EXPECT_EQ(thickness, 6);
  EXPECT_GT(GetFontMaxWidth(), 0);
  EXPECT_EQ(GetFontMaxWidth() % 2, 0);
  EXPECT_TRUE(LogHasInOrder({"フォントの初期化を行います", "フォントの初期化は正常に終了しました"}));

  // -1 size and thickness mean 16 and 6.
  const int first = FirstFreeFontSlot();
  // The fourth argument is the font type; -1 there ends up as type 0. The last -1 asks for the
  // lowest free slot.
  const int h = CFont(nullptr, -1, -1, -1, 1, -1);
  ASSERT_EQ(h, first);
  // A null face pointer is accepted: only the size and thickness are read back.
  EXPECT_EQ(GetFontStateToHandle(nullptr, &size, &thickness, h), 0);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(thickness, 6);
  EXPECT_EQ(GetFontManageDataToHandle(h)->FontType, 0);
}

TEST_F(FontTable, SlotsFillInOrderAndBadHandlesAreQuietWhereAllowed) {
  StartScreen();
  const int first = FirstFreeFontSlot();
  // Slot 0 holds the default font, so first is above 0. It must also be below 7, so that slot 7,
  // deleted below, is one this test filled itself.
  ASSERT_GT(first, 0);
  ASSERT_LT(first, 7);
  // Each -1 request takes the next slot in ascending order until the table is full.
  for (int i = first; i < kMaxFonts; ++i) ASSERT_EQ(CFont("", 12, 4, 0, 1, -1), i);
  // An explicit slot number that is occupied, or outside the table, is refused with -1 rather than
  // ending the program.
  EXPECT_EQ(CFont("", 12, 4, 0, 1, 5), -1);   // slot in use
  EXPECT_EQ(CFont("", 12, 4, 0, 1, 20), -1);  // no such slot
  EXPECT_EQ(DeleteFontHandle(7), 0);
  EXPECT_EQ(CheckFontHandle(7), 0);
  // With the table otherwise full, the only free slot is 7, so the next -1 request must land
  // there.
  EXPECT_EQ(CFont("", 12, 4, 0, 1, -1), 7);  // the freed slot is reused
  // These three functions answer a negative handle, or one past the table, with -1 or 0 and carry
  // on.
  for (int bad : {-1, 20, 1000}) {
    EXPECT_EQ(DeleteFontHandle(bad), -1) << bad;
    EXPECT_EQ(CheckFontHandle(bad), 0) << bad;
    EXPECT_EQ(GetFontSizeToHandle(bad), -1) << bad;
  }
  EXPECT_EQ(GetFontSizeToHandle(7), 12);
  // GetFontSize reports the default font's 16, not the 12 of the fonts made here.
  EXPECT_EQ(GetFontSize(), 16);
  EXPECT_EQ(DeleteFontHandle(first + 1), 0);
  // The slot is now empty, so the second delete fails.
  EXPECT_EQ(DeleteFontHandle(first + 1), -1);
}

// Start-up already holds at least slot 0, so kMaxFonts further requests overrun the table. The
// library must exit with code 255 before std::exit(3) is reached, and log the limit message
// followed by the error-exit message.
TEST_F(FontTable, TwentyFirstFontEndsTheProgram) {
  StartScreen();
  EXPECT_EXIT(
      {
        for (int i = 0; i < kMaxFonts; ++i) CFont("", 12, 4, 0, 1, -1);
        std::exit(3);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"作成できるフォントハンドル数 20 の限界を超えました", "ソフトをエラー終了します"}));
}

// Unlike the functions above, these calls end the program on a bad handle. Each logs the fixed
// message, then a line echoing its arguments, then the error-exit message. Each expected line
// starts with a tab and ends with two spaces. The format string appears as passed, not formatted.
TEST_F(FontTable, BadHandleInStringFunctionsIsFatalWithItsMessage) {
  StartScreen();
  struct Case {
    void (*call)();
    const char* line;
  } cases[] = {
      {[] { DrawStringToHandle(1, 2, "ab", 3, 7, 0, 0); },
       "\tin DrawStringToHandle  x = 1, y = 2, String = ab  Color = 3, FontHandle = 7  "},
      {[] { DrawFormatStringToHandle(4, 5, 6, -1, "%d", 9); },
       "\tin DrawFormatStringToHandle  x = 4, y = 5, String = %d  Color = 6, FontHandle = -1  "},
      {[] { GetFontMaxWidthToHandle(20); }, "\tin GetFontMaxWidthToHandle  FontHandle = 20  "},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          c.call();
          std::exit(3);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(LogHasInOrder({"フォントハンドル値が異常です終了します", c.line, "ソフトをエラー終了します"}));
  }
}

TEST_F(FontTable, CacheSizeFollowsTheCellSize) {
  StartScreen();
  const FontManageData* plain = GetFontManageDataToHandle(CFont("", 16, 4, 0, 1, -1));
  ASSERT_EQ(plain->CellSize, 16);
  // 327,680 / 256 = 1,280 cells would be 20,480 rows: cut to 16,384.
  EXPECT_EQ(plain->CellCount, 1024);
  EXPECT_EQ(plain->CacheWidth, 16);
  EXPECT_EQ(plain->CacheHeight, 16384);
  EXPECT_EQ(plain->CacheDepth, 1);
  // An anti-aliased font of the same cell folds into two columns instead.
  const FontManageData* grey = GetFontManageDataToHandle(CFont("", 16, 4, 2, 1, -1));
  ASSERT_EQ(grey->CellSize, 16);
  // 1,280 cells in two columns need 640 rows of cells, and 640 x 16 = 10,240 pixel rows, which is
  // under the cap. All 1,280 cells therefore fit, and the width doubles to 32.
  EXPECT_EQ(grey->CellCount, 1280);
  EXPECT_EQ(grey->CacheWidth, 32);
  EXPECT_EQ(grey->CacheHeight, 10240);
  // An edge font adds two pixels of frame to the cell.
  EXPECT_EQ(GetFontManageDataToHandle(CFont("", 16, 4, 1, 1, -1))->CellSize, 18);
  // The cache-size setting applies to fonts made afterwards.
  SetFontCacheCharMax(30);
  EXPECT_EQ(GetFontManageDataToHandle(CFont("", 16, 4, 0, 1, -1))->CellCount, 30);
  // Resetting the cap to 0 keeps the 30-cell limit from reaching fonts made after this check.
  SetFontCacheCharMax(0);
}

// On an 8-bit screen, type 2 becomes type 0 and type 3 becomes type 1: the anti-aliasing is
// removed and the edge is kept.
TEST_F(FontTable, AntiAliasingIsDroppedOnAnEightBitScreen) {
  StartScreen(8);
  EXPECT_EQ(GetFontManageDataToHandle(CFont("", 16, 4, 2, 1, -1))->FontType, 0);
  EXPECT_EQ(GetFontManageDataToHandle(CFont("", 16, 4, 3, 1, -1))->FontType, 1);
}

// SetDefaultFontType sets only the type, and ChangeDefaultFont sets face, size and thickness. The
// type set first must survive the second call.
TEST_F(FontTable, DefaultFontSettersKeepTheOtherValues) {
  StartScreen();
  EXPECT_EQ(SetDefaultFontType(1), 0);
  EXPECT_EQ(ChangeDefaultFont("IPAGothic", 24, 3), 0);
  const int def = GetDefaultFontHandle();
  char face[256];
  int size = 0, thickness = 0;
  GetFontStateToHandle(face, &size, &thickness, def);
  EXPECT_STREQ(face, "IPAGothic");
  EXPECT_EQ(size, 24);
  EXPECT_EQ(thickness, 3);
  EXPECT_EQ(GetFontManageDataToHandle(def)->FontType, 1);

  // While a surface is locked nothing changes.
  SetGraphicsDisabled(1);
  // Both setters refuse with -1 while graphics are disabled, and the default font keeps its handle
  // and its size of 24.
  EXPECT_EQ(ChangeDefaultFont("", 10, 1), -1);
  EXPECT_EQ(SetDefaultFontSize(10), -1);
  SetGraphicsDisabled(0);
  EXPECT_EQ(GetDefaultFontHandle(), def);
  GetFontStateToHandle(nullptr, &size, nullptr, def);
  EXPECT_EQ(size, 24);
}

// After a screen mode change, the default font's handle must still be valid and its size must
// still be the 20 set before the change.
TEST_F(FontTable, FontsComeBackAfterAScreenModeChange) {
  StartScreen();
  ChangeDefaultFont("", 20, 2);
  ASSERT_EQ(SetScreenMode(640, 480, 16, -1), 0);
  int size = 0;
  ASSERT_EQ(CheckFontHandle(GetDefaultFontHandle()), 1);
  GetFontStateToHandle(nullptr, &size, nullptr, GetDefaultFontHandle());
  EXPECT_EQ(size, 20);
}

TEST_F(FontTable, VerticalFaceAndFaceEnumeration) {
  StartScreen();
  // A face name beginning with '@' gives VerticalFlag 1; the same name without it gives 0.
  EXPECT_EQ(GetFontManageDataToHandle(CFont("@IPAGothic", 16, 4, 0, 1, -1))->VerticalFlag, 1);
  EXPECT_EQ(GetFontManageDataToHandle(CFont("IPAGothic", 16, 4, 0, 1, -1))->VerticalFlag, 0);

  EXPECT_EQ(EnumFontFaces(nullptr, 0, 2), 0);
  static char names[64][64];
  // names is filled as rows of 64 characters. The result is read as the number of rows written. In
  // this mode no name starts with '@', and one of them must be the face used above.
  const int n = EnumFontFaces(&names[0][0], 64, 1);
  ASSERT_GE(n, 1);
  bool ipa = false;
  for (int i = 0; i < n; ++i) {
    EXPECT_NE(names[i][0], '@');
    ipa = ipa || std::strcmp(names[i], "IPAGothic") == 0;
  }
  EXPECT_TRUE(ipa);
  // A limit of 1 caps the result at 1 even though more faces exist.
  EXPECT_EQ(EnumFontFaces(&names[0][0], 1, 0), 1);
  // With a null buffer the call still counts. The count for a third argument of 0 is at least the
  // count for 1.
  EXPECT_GE(EnumFontFaces(nullptr, 0, 0), n);
}

TEST_F(FontTable, AFontThatCannotBeMadeLeavesItsSlotFree) {
  StartScreen();
  const int first = FirstFreeFontSlot();
  // The injected GdiCreateFont failure makes CFont return -1, log the failure and leave first
  // unclaimed. The retry at the end must succeed in that same slot, so the injected failure does
  // not outlast the first CFont.
  plat::test::FailNext(plat::Fault::GdiCreateFont, 3);
  EXPECT_EQ(CFont("IPAGothic", 16, 4, 0, 1, -1), -1);
  EXPECT_EQ(CheckFontHandle(first), 0);
  EXPECT_TRUE(LogHasInOrder({"指定のフォントの作成に失敗しました"}));
  EXPECT_EQ(CFont("IPAGothic", 16, 4, 0, 1, -1), first);
}

}  // namespace
