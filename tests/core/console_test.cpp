// The screen console: how written bytes land in the line grid (tabs, skipped
// control bytes, new lines), wrapping at the right edge and at the line's
// byte limit, scrolling, visibility, and the overlay the flip draws.
#include <string>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "core/console.h"

namespace {

class Console : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(640, 480, 32);
    SetDrawScreen(-2);
  }
  static std::vector<std::string> Lines(int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(ScreenConsole.Text[i]);
    return out;
  }
  static int CharWidth(const char* c) {
    return GetDrawStringWidthToHandle(c, IsSjisLeadByte(c) ? 2 : 1, ScreenConsole.FontHandle, 0);
  }
};

TEST_F(Console, StartsHiddenAndEmpty) {
  EXPECT_EQ(IsConsoleVisible(), 0);
  EXPECT_EQ(CheckFontHandle(ScreenConsole.FontHandle), 1);
  int live = 0;
  for (int h = 0; h < kMaxFonts; ++h) live += CheckFontHandle(h);
  EXPECT_EQ(live, 2) << "the default font and the console's";
  EXPECT_EQ(ScreenConsole.Line, 0);
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"", ""}));
}

TEST_F(Console, ModeChangeResetsItWithAFontOfItsOwn) {
  ConsolePrintf("a\nb");
  ASSERT_EQ(ChangeScreenMode(800, 600, 32, 0, 0), 0);
  EXPECT_EQ(IsConsoleVisible(), 0);
  EXPECT_EQ(ScreenConsole.Line, 0);
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"", ""}));
  int live = 0;
  for (int h = 0; h < kMaxFonts; ++h) live += CheckFontHandle(h);
  EXPECT_EQ(live, 2);
  EXPECT_EQ(CheckFontHandle(ScreenConsole.FontHandle), 1);
  EXPECT_NE(ScreenConsole.FontHandle, GetDefaultFontHandle());
  // 600 / 16 lines before scrolling.
  for (int i = 0; i < 40; ++i) ConsoleNewLine();
  EXPECT_EQ(ScreenConsole.Line, 36);
}

TEST_F(Console, WritesBytesIntoLines) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\tb", {"a    b", ""}},
      {"x\r\ny", {"x", "y"}},
      {"x\ry", {"xy", ""}},
      {"a?b\a\b\v\fc", {"abc", ""}},
      {"漢a字", {"漢a字", ""}},
      {"\n\nz", {"", ""}},
  };
  for (const Case& c : cases) {
    ClearConsoleText();
    EXPECT_EQ(ConsolePutString(c.text), 0);
    EXPECT_EQ(Lines(2), c.lines) << c.text;
  }
  EXPECT_EQ(ScreenConsole.Line, 2);
  EXPECT_EQ(ScreenConsole.Text[2], std::string("z"));
  EXPECT_EQ(ScreenConsole.Column, 1);
  EXPECT_EQ(ScreenConsole.X, CharWidth("z"));
  EXPECT_EQ(IsConsoleVisible(), 0);  // writing alone does not show it
}

TEST_F(Console, PutCharTakesOneOrTwoBytes) {
  EXPECT_EQ(ConsolePutChar("漢x"), 2);
  EXPECT_EQ(ConsolePutChar("xy"), 1);
  EXPECT_EQ(std::string(ScreenConsole.Text[0]), "漢x");
  EXPECT_EQ(ScreenConsole.X, CharWidth("漢") + CharWidth("x"));
}

TEST_F(Console, ThirtyFirstLineScrollsTheTopLineAway) {
  for (int i = 0; i <= 30; ++i) ConsolePrintf(i == 0 ? "L%d" : "\nL%d", i);
  EXPECT_EQ(ScreenConsole.Line, 29);
  EXPECT_EQ(std::string(ScreenConsole.Text[0]), "L1");
  EXPECT_EQ(std::string(ScreenConsole.Text[28]), "L29");
  EXPECT_EQ(std::string(ScreenConsole.Text[29]), "L30");
  EXPECT_EQ(std::string(ScreenConsole.Text[30]), "");
}

TEST_F(Console, WrapsAtTheRightEdgeWithWholeCharacters) {
  const int w = CharWidth("W");
  ASSERT_GT(w, 0);
  // A character goes on the line only when it ends short of the edge.
  const int fit = (640 - 1) / w;
  std::string row(size_t(fit), 'W');
  ConsolePutString((row + "WW").c_str());
  EXPECT_EQ(Lines(2), (std::vector<std::string>{row, "WW"}));

  // A two-byte character without room in pixels moves whole to the next line.
  ClearConsoleText();
  const int wide = CharWidth("漢");
  const int narrow = (640 - wide) / w + 1;  // leaves less than `wide` pixels
  ASSERT_GE(narrow * w + wide, 640);
  std::string lead(size_t(narrow), 'W');
  ConsolePutString((lead + "漢").c_str());
  EXPECT_EQ(Lines(2), (std::vector<std::string>{lead, "漢"}));
  EXPECT_EQ(ScreenConsole.X, wide);
  EXPECT_EQ(ScreenConsole.Column, 2);
}

TEST_F(Console, FullLineInBytesContinuesOnTheNextLine) {
  // 253 bytes written: one more byte fits, a two-byte character does not.
  std::string full(253, 'a');
  std::memcpy(ScreenConsole.Text[0], full.data(), full.size());
  ScreenConsole.Column = 253;
  ScreenConsole.X = 0;
  ConsolePutChar("漢");
  EXPECT_EQ(std::string(ScreenConsole.Text[0]), full);
  EXPECT_EQ(std::string(ScreenConsole.Text[1]), "漢");
  ClearConsoleText();
  std::memcpy(ScreenConsole.Text[0], full.data(), full.size());
  ScreenConsole.Column = 253;
  ConsolePutChar("b");
  EXPECT_EQ(std::string(ScreenConsole.Text[0]), full + "b");
  EXPECT_EQ(ScreenConsole.Line, 0);
}

TEST_F(Console, VisibilityFollowsPrintfClearAndSet) {
  ConsolePutString("a");
  EXPECT_EQ(IsConsoleVisible(), 0);
  ConsolePrintf("%d", 7);
  EXPECT_EQ(IsConsoleVisible(), 1);
  EXPECT_EQ(std::string(ScreenConsole.Text[0]), "a7");
  ClearConsoleText();
  EXPECT_EQ(IsConsoleVisible(), 1);
  EXPECT_EQ(std::string(ScreenConsole.Text[0]), "");
  ConsolePutString("\nb");
  ClearConsole();
  EXPECT_EQ(IsConsoleVisible(), 0);
  EXPECT_EQ(Lines(2), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ScreenConsole.Line, 0);
  SetConsoleVisible(1);
  EXPECT_EQ(IsConsoleVisible(), 1);
  SetConsoleVisible(0);
  EXPECT_EQ(IsConsoleVisible(), 0);
}

TEST_F(Console, LongFormattedTextIsCutNotOverrun) {
  std::string big(3000, 'x');
  EXPECT_EQ(ConsolePrintf("%s", big.c_str()), 0);
  size_t total = 0;
  for (int i = 0; i < 30; ++i) total += std::strlen(ScreenConsole.Text[i]);
  EXPECT_EQ(total, 1023u);
}

// The flip draws the console's lines over the frame exactly as the string
// drawing would with the console's font: white, black edge, 16 pixels apart.
TEST_F(Console, FlipPresentsTheTextOverTheFrame) {
  const int white = RgbToScreenColor(255, 255, 255), black = RgbToScreenColor(0, 0, 0);
  FillBack(0x204060);
  ASSERT_EQ(DrawStringToHandle(0, 0, "Ag", white, ScreenConsole.FontHandle, black, 0), 0);
  ASSERT_EQ(DrawStringToHandle(0, 16, "漢W", white, ScreenConsole.FontHandle, black, 0), 0);
  FlipScreen();
  const std::vector<uint32_t> reference = Frame();
  ASSERT_EQ(reference.size(), 640u * 480u);

  // Hidden: the frame is only what the program drew.
  FillBack(0x204060);
  ConsolePutString("Ag\n漢W");
  FlipScreen();
  EXPECT_TRUE(Frame() == std::vector<uint32_t>(640u * 480u, 0x204060u)) << "hidden console drew";

  // Shown, with the program's own draw area cut down to one pixel.
  FillBack(0x204060);
  SetConsoleVisible(1);
  SetDrawArea(0, 0, 1, 1);
  FlipScreen();
  const std::vector<uint32_t> shown = Frame();
  EXPECT_TRUE(shown == reference);
  int whites = 0;
  for (uint32_t v : shown) whites += v == 0xFFFFFFu;
  EXPECT_GT(whites, 0);
}

}  // namespace
