// The IME display: what the window procedure keeps of the input method's
// messages, and the composition, clauses, cursor and candidate list drawn
// from injected events at 16 and 32 bits; wrapping at the draw area's right
// edge; the mode name, colours and Shift-JIS helpers.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "core/core.h"
#include "core/input.h"
#include "core/text_input.h"
#include "platform/ime.h"

namespace {

// Only reinterprets the bytes, so UTF-8 literals can go to the injection calls that take char
// strings.
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Saves 0xRRGGBB pixels as a PNG under the build tree's test output.
void SavePng(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
  // create_directories does nothing when the directory already exists.
  const std::filesystem::path dir = GRALT_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  FILE* file = std::fopen(path.c_str(), "wb");
  // ASSERT_NE in a void function returns from SavePng on failure, with the path streamed into the
  // message.
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng jumps back here on a write error; the struct is destroyed and the file closed on both
  // paths.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    // Eight bits per channel in RGB order, so each row needs width * 3 bytes.
    png_set_IHDR(png, info, uint32_t(width), uint32_t(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // The pixel is split from high byte to low: 0x40A0FF gives the bytes 0x40, 0xA0, 0xFF.
        const uint32_t v = pixels[size_t(y) * size_t(width) + size_t(x)];
        row[size_t(x) * 3] = png_byte(v >> 16);
        row[size_t(x) * 3 + 1] = png_byte(v >> 8);
        row[size_t(x) * 3 + 2] = png_byte(v);
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

std::string Sjis(const char* literal) { return literal; }  // literals are compiled to Shift-JIS

// The parameter is the colour depth passed to Start, 16 or 32.
class ImeDisplay : public DeviceTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(640, 480, GetParam());
    // Drawing goes to screen -2, the same surface that Pixels locks and reads.
    SetDrawScreen(-2);
    // The colours are converted to screen values so they compare directly with raw pixels at
    // either depth.
    grey = RgbToScreenColor(64, 64, 64);
    yellow = RgbToScreenColor(255, 255, 0);
    cyan = RgbToScreenColor(0, 255, 255);
    blue = RgbToScreenColor(0, 0, 255);
    red = RgbToScreenColor(255, 0, 0);
    white = RgbToScreenColor(255, 255, 255);
    green = RgbToScreenColor(0, 255, 0);
    // In these tests, yellow shows the composition band and the candidate frame, and cyan the
    // cursor. Blue shows clause underlines and red the converting clause and selected candidate.
    // The text itself is drawn in colour 0.
    SetInputColors(white, white, yellow, cyan, blue, red, green);
    s = GetFontSize();
    // s10, a tenth of the font size, is the thickness and inset unit in the expected underline
    // geometry.
    s10 = s / 10;
    // A field puts the IME in use; its open status arrives with the next servicing.
    field = CreateInputField(64, 0, 0, 0);
    ActivateInputField(field);
    ServiceMessages();
    ASSERT_EQ(Ime.OpenStatus, 1);
    // Every pixel the drawing leaves alone stays grey, so grey counts show exactly what was drawn.
    FillBack(uint32_t(grey));
  }
  // Raw pixel values of the back buffer.
  std::vector<uint32_t> Pixels() const {
    int pitch = 0;
    void* bits = nullptr;
    EXPECT_EQ(LockGraph(-2, &pitch, &bits), 0);
    std::vector<uint32_t> out(640u * 480u);
    // 2 or 4 bytes per pixel, from the depth.
    const int bytes = GetParam() / 8;
    for (int y = 0; y < 480; ++y) {
      const auto* row = static_cast<const uint8_t*>(bits) + size_t(y) * size_t(pitch);
      for (int x = 0; x < 640; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, row + x * bytes, size_t(bytes));
        // At 32 bits the top byte is masked off, so it cannot spoil comparisons with the screen
        // colours.
        out[size_t(y) * 640 + size_t(x)] = bytes == 4 ? v & 0xFFFFFF : v;
      }
    }
    UnlockGraph(-2);
    return out;
  }
  // Counts pixels equal to value in the half-open rectangle [x1, x2) x [y1, y2), clamped to the
  // 640 x 480 buffer. An empty or inverted rectangle gives 0.
  static int Count(const std::vector<uint32_t>& p, int value, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = std::max(y1, 0); y < std::min(y2, 480); ++y)
      for (int x = std::max(x1, 0); x < std::min(x2, 640); ++x) n += p[size_t(y) * 640 + size_t(x)] == uint32_t(value);
    return n;
  }
  // Returns the half-open bounding box of matching pixels in rows y1 to y2. When nothing matches
  // it stays {640, 480, -1, -1}, so any expected edge fails to match.
  static RECT Bounds(const std::vector<uint32_t>& p, int value, int y1 = 0, int y2 = 480) {
    RECT r{640, 480, -1, -1};
    for (int y = y1; y < y2; ++y)
      for (int x = 0; x < 640; ++x)
        if (p[size_t(y) * 640 + size_t(x)] == uint32_t(value)) {
          r.left = std::min(r.left, x), r.top = std::min(r.top, y);
          r.right = std::max(r.right, x + 1), r.bottom = std::max(r.bottom, y + 1);
        }
    return r;
  }
  // Measures bytes [from, to) of a Shift-JIS string; to = npos means to the end. Width(text, 4, 8)
  // is the second two-character clause of a four-character text.
  static int Width(const std::string& sjis, size_t from = 0, size_t to = std::string::npos) {
    const std::string part = sjis.substr(from, to == std::string::npos ? to : to - from);
    return GetDrawStringWidth(part.c_str(), int(part.size()), 0);
  }
  // Candidates(3) gives "c1", "c2", "c3".
  static std::vector<std::string> Candidates(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back("c" + std::to_string(i));
    return out;
  }

  int field = -1;
  int s = 0, s10 = 0;
  int grey = 0, yellow = 0, cyan = 0, blue = 0, red = 0, white = 0, green = 0;
};

TEST_P(ImeDisplay, EditingEventDrawsBandTextCursorAndUnderline) {
  // This cursor counts characters: 3 puts it after the last of the three kana.
  plat::test::InjectTextEditing(U8(u8"かんじ"), 3);
  ServiceMessages();
  const std::string text = Sjis("かんじ");
  EXPECT_EQ(std::string(Ime.Composition), text);
  EXPECT_EQ(Ime.CompositionCursor, 3);
  ASSERT_EQ(Ime.ClauseCount, 2);
  // A single clause over the whole text gives two offsets, 0 and the byte length.
  EXPECT_EQ(Ime.ClauseOffsets[1], uint32_t(text.size()));
  EXPECT_EQ(TakeImeMessageFlag(), 1);
  // Taking the flag clears it, so a second take reads 0.
  EXPECT_EQ(TakeImeMessageFlag(), 0);

  const int x = 100, y = 200, w = Width(text);
  ASSERT_EQ(DrawImeComposition(x, y, 5), 0);
  const auto p = Pixels();
  const int band = Count(p, yellow, x, y, x + w, y + s), ink = Count(p, 0, x, y, x + w, y + s);
  EXPECT_GT(band, 0);
  EXPECT_GT(ink, 0) << "the text in colour 0";
  // Within the w x s rectangle every pixel is either band or ink.
  EXPECT_EQ(band + ink, w * s) << "band and text fill the composition's place";
  // The cursor is 2 pixels wide and s tall, just right of the text.
  EXPECT_EQ(Count(p, cyan, x + w, y, x + w + 2, y + s), 2 * s) << "the cursor after the last character";
  // The underline sits s10 below the text, inset 2 * s10 at each end and s10 thick. With s = 16 it
  // starts at y + 17 and is w - 4 wide.
  const int lineTop = y + s + s10, lineWidth = w - 4 * s10;
  EXPECT_EQ(Count(p, blue, x + 2 * s10, lineTop, x + 2 * s10 + lineWidth, lineTop + s10), lineWidth * s10);
  EXPECT_EQ(Count(p, blue, 0, 0, 640, 480), lineWidth * s10) << "one clause, one underline";
  EXPECT_EQ(Count(p, red, 0, 0, 640, 480), 0) << "no band for a single clause";
  // All pixels outside the composition, cursor and underline are still grey, so nothing else was
  // drawn.
  EXPECT_EQ(Count(p, grey, 0, 0, 640, 480), 640 * 480 - w * s - 2 * s - lineWidth * s10);

  // The composition ends: nothing is drawn, not even a candidate list.
  plat::test::InjectCandidateList(plat::test::BuildCandidateList(Candidates(3), 0, 9), plat::kImeOpenCandidate);
  plat::test::InjectTextEditing("", 0);
  ServiceMessages();
  ASSERT_NE(Ime.CandidateList, nullptr);
  EXPECT_EQ(Ime.Composition[0], '\0');
  FillBack(uint32_t(grey));
  EXPECT_EQ(DrawImeComposition(x, y, 5), 0);
  EXPECT_EQ(Count(Pixels(), grey, 0, 0, 640, 480), 640 * 480);
}

TEST_P(ImeDisplay, ClausesAndACandidatePage) {
  const std::string text = Sjis("漢字変換");
  // The cursor here is a byte offset: byte 4 is after the second character, which the next check
  // reads as 2. Offsets {0, 4, 8} make two clauses of two characters each.
  plat::test::InjectComposition(text, 4, {0, 4, 8});
  // Twelve candidates, the seventh selected: the page of five shows 6 to 10.
  const auto list = Candidates(12);
  // Index 6 is selected. With five per page it falls on the page starting at index 5, in row 1.
  plat::test::InjectCandidateList(plat::test::BuildCandidateList(list, 6, 9), plat::kImeOpenCandidate);
  ServiceMessages();
  EXPECT_EQ(Ime.CompositionCursor, 2);
  ASSERT_EQ(Ime.ClauseCount, 3);

  const int x = 100, y = 100;
  ASSERT_EQ(DrawImeComposition(x, y, 5), 0);
  const auto p = Pixels();
  // The cursor at byte 4 lies in the second clause, the one drawn red.
  const int x1 = Width(text, 0, 4), w1 = Width(text, 4, 8);
  EXPECT_GT(Count(p, red, x + x1, y, x + x1 + w1, y + s), 0) << "the clause being converted";
  EXPECT_EQ(Count(p, red, x, y, x + x1, y + s), 0);
  EXPECT_EQ(Count(p, cyan, 0, 0, 640, 480), 0) << "no cursor while candidates show";
  const int lineTop = y + s + s10;
  // Each clause gets its own underline, inset 2 * s10 at both ends, which leaves a 4 * s10 gap
  // where clauses meet.
  EXPECT_EQ(Count(p, blue, x + 2 * s10, lineTop, x + x1 - 2 * s10, lineTop + s10), (x1 - 4 * s10) * s10);
  EXPECT_EQ(Count(p, blue, x + x1 - 2 * s10, lineTop, x + x1 + 2 * s10, lineTop + s10), 0) << "clauses apart";
  EXPECT_EQ(Count(p, blue, x + x1 + 2 * s10, lineTop, x + x1 + w1 - 2 * s10, lineTop + s10),
            (w1 - 4 * s10) * s10);

  // The box: under the line at the cursor, a frame in the band colour.
  int widest = 0;
  for (int i = 5; i < 10; ++i) widest = std::max(widest, Width(list[size_t(i)]));
  const int third = s / 3;
  // The box starts at the converting clause's x and s + s / 2 below y. It is the widest candidate
  // plus a third of s each side, and five rows plus those margins. With s = 16: third 5, top y +
  // 24, bottom y + 114.
  const RECT box{x + x1, y + s + s / 2, x + x1 + widest + 2 * third, y + 6 * s + s / 2 + 2 * third};
  // The search starts below the underline rows, so the composition band's yellow is not mistaken
  // for the frame.
  const RECT frame = Bounds(p, yellow, y + s + 2 * s10);
  EXPECT_EQ(frame.left, box.left);
  EXPECT_EQ(frame.top, box.top);
  EXPECT_EQ(frame.right, box.right);
  EXPECT_EQ(frame.bottom, box.bottom);
  // Candidate k stands s lower than k - 1; only the selected one is red.
  const int rowTop = box.top + third;
  for (int k = 0; k < 5; ++k) {
    const int top = rowTop + k * s;
    EXPECT_EQ(Count(p, red, box.left, top, box.right, top + s) > 0, k == 1) << k;
    EXPECT_EQ(Count(p, white, box.left, top, box.right, top + s) > 0, k != 1) << k;
  }
  FlipScreen();
  int fw = 0, fh = 0;
  const auto frameShown = Frame(&fw, &fh);
  // Frame's pixels are saved for inspection, one file per depth.
  SavePng("ime_composition_" + std::to_string(GetParam()) + ".png", fw, fh, frameShown);
}

TEST_P(ImeDisplay, CandidateBoxStaysInTheDrawArea) {
  plat::test::InjectComposition(Sjis("あ"), 2, {0, 2});
  plat::test::InjectCandidateList(plat::test::BuildCandidateList(Candidates(5), 0, 9), plat::kImeOpenCandidate);
  ServiceMessages();
  const int third = s / 3, n = 5;
  // The box runs from y + s + s / 2 to y + (n + 1) * s + s / 2 + 2 * third, so its height is n * s
  // + 2 * third: 90 when s is 16.
  const int boxHeight = (n + 1) * s + s / 2 + 2 * third - (s + s / 2);
  struct Case {
    const char* name;
    RECT area;
    int x, y;
    bool above;     // the box lies above the composition line
    int bottom;     // expected bottom edge of the box
    bool atRight;   // its right edge on the area's
  };
  // With s = 16, the box first fits below, ending at 214. From y = 440 it would end at 554, so it
  // goes above, ending at 432. With the area's top at 300 there is no room above, so it stays
  // below, shifted up to end at 480.
  const Case cases[] = {
      {"fits below the line", {0, 0, 640, 480}, 100, 100, false, 100 + (n + 1) * s + s / 2 + 2 * third, false},
      {"room above: placed above the line", {0, 0, 640, 480}, 100, 440, true, 440 - s / 2, false},
      {"no room above: pushed up just enough", {0, 300, 640, 480}, 100, 380, false, 480, false},
      {"right edge", {0, 0, 640, 480}, 630, 100, false, 100 + (n + 1) * s + s / 2 + 2 * third, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The area is widened first so FillBack clears the whole buffer, then narrowed for the case.
    SetDrawArea(0, 0, 640, 480);
    FillBack(uint32_t(grey));
    SetDrawArea(c.area.left, c.area.top, c.area.right, c.area.bottom);
    ASSERT_EQ(DrawImeComposition(c.x, c.y, 5), 0);
    // The composition's own band lies in rows y .. y + s: the frame is the rest.
    const RECT frame = c.above ? Bounds(Pixels(), yellow, 0, c.y) : Bounds(Pixels(), yellow, c.y + s, 480);
    EXPECT_EQ(frame.bottom, c.bottom);
    if (c.above) {
      EXPECT_EQ(frame.bottom - frame.top, boxHeight);
    }
    if (c.atRight) {
      EXPECT_EQ(frame.right, c.area.right);
    }
  }
}

TEST_P(ImeDisplay, WideCompositionContinuesAtTheLeftEdge) {
  const std::string text = Sjis("へんかんちゅうのもじれつ");
  plat::test::InjectComposition(text, 0, {0, uint32_t(text.size())});
  ServiceMessages();
  // A continued line starts s + 3 * s10 below the one before.
  const int w = Width(text), lineHeight = s + 3 * s10;
  // Half the text lies past the right edge, so the rest wraps to x = 0. With w = 200: x = 540,
  // firstPart 100, rest 100.
  const int x = 640 - w / 2, y = 50;
  ASSERT_EQ(DrawImeComposition(x, y, 5), 0);
  const auto p = Pixels();
  const int firstPart = 640 - x, rest = w - firstPart;
  const int band1 = Count(p, yellow, x, y, 640, y + s) + Count(p, 0, x, y, 640, y + s);
  const int band2 = Count(p, yellow, 0, y + lineHeight, rest, y + lineHeight + s) +
                    Count(p, 0, 0, y + lineHeight, rest, y + lineHeight + s);
  // With the cursor at 0, its 2 x s pixels cover the start of the band.
  EXPECT_EQ(band1, firstPart * s - 2 * s) << "the cursor stands over the start of the band";
  EXPECT_EQ(band2, rest * s) << "band and text go on one line lower";
  EXPECT_GT(Count(p, 0, 0, y + lineHeight, rest, y + lineHeight + s), 0);
  EXPECT_EQ(Count(p, yellow, rest, y + lineHeight, 640, y + lineHeight + s), 0);
  EXPECT_GT(Count(p, blue, 0, y + lineHeight + s, rest, y + lineHeight + s + 2 * s10), 0) << "underline too";
  EXPECT_EQ(Count(p, cyan, x, y, x + 2, y + s), 2 * s) << "the cursor at the start";
}

TEST_P(ImeDisplay, MalformedInputIsReadWithinBounds) {
  // A composition longer than the string holds is cut at a whole character.
  std::string longText;
  // 700 two-byte characters make 1400 bytes, more than the composition holds. The check below
  // expects 1022 bytes, or 511 characters.
  for (int i = 0; i < 700; ++i) longText += Sjis("あ");
  // Cursor 5000 ends at the last character, 511; all five clause offsets are kept in the count,
  // however wrong their values.
  plat::test::InjectComposition(longText, 5000, {0, 5000, 3, 0xFFFFFFFFu, 7});
  // Offsets past the list, a count beyond the offsets it holds, no terminator.
  std::vector<uint8_t> list = plat::test::BuildCandidateList({"ab", "cd"}, 1, 9);
  const uint32_t bad = 1u << 30;
  // Byte 8 of the built list holds the count (the results test reads it there too); byte 24 lies
  // in the offsets it carries.
  std::memcpy(list.data() + 24, &bad, 4);
  const uint32_t count = 1000;
  std::memcpy(list.data() + 8, &count, 4);
  list.back() = 'x';
  plat::test::InjectCandidateList(list, plat::kImeChangeCandidate);
  ServiceMessages();
  EXPECT_EQ(std::strlen(Ime.Composition), 1022u);
  EXPECT_EQ(Ime.CompositionCursor, 511);
  EXPECT_EQ(Ime.ClauseCount, 5);
  // Any per-page value, including 0 and negatives, draws without failing.
  for (int perPage : {5, 0, -3}) EXPECT_EQ(DrawImeComposition(600, 400, perPage), 0);
  // Per page below 1 shows one candidate: one line in the box.
  FillBack(uint32_t(grey));
  plat::test::InjectCandidateList(plat::test::BuildCandidateList(Candidates(4), 2, 9), plat::kImeChangeCandidate);
  plat::test::InjectComposition(Sjis("あ"), 2, {0, 2});
  ServiceMessages();
  DrawImeComposition(100, 100, 0);
  const RECT frame = Bounds(Pixels(), yellow, 100 + s + 2 * s10);
  // One row: s + 2 * third high, 26 when s is 16.
  EXPECT_EQ(frame.bottom - frame.top, 2 * s + s / 2 + 2 * (s / 3) - (s + s / 2));
}

TEST_P(ImeDisplay, WrappingEndsOnAZeroWidthArea) {
  plat::test::InjectComposition(Sjis("かんじ"), 0, {0, 6});
  ServiceMessages();
  // A zero-width area: each wrapping call must return rather than loop.
  SetDrawArea(300, 0, 300, 480);
  EXPECT_EQ(DrawWrappedText(400, 10, 20, "abc", white), 0);
  EXPECT_EQ(DrawWrappedBox(400, 10, 500, 20, 20, white, 1), 0);
  EXPECT_EQ(DrawImeComposition(400, 10, 5), 0);
  // A start far right of the area wraps without stepping line by line.
  SetDrawArea(0, 0, 640, 480);
  FillBack(uint32_t(grey));
  // The start lies a thousand area widths to the right, so the text would wrap about a thousand
  // lines down.
  EXPECT_EQ(DrawWrappedBox(640 * 1000 + 10, 0, 640 * 1000 + 20, 2, 1, white, 1), 0);
  EXPECT_EQ(Count(Pixels(), white, 10, 0, 20, 2), 0) << "a thousand lines down, off the area";
}

// The test names end in "16bit" or "32bit".
INSTANTIATE_TEST_SUITE_P(Depths, ImeDisplay, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bit"; });

// ---- the window procedure's IME messages, the mode name, the helpers ------------------

class ImeMessages : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ASSERT_EQ(StartLibrary(), 0);
  }
};

TEST_F(ImeMessages, IgnoredWhileTheImeIsNotInUse) {
  void* w = WinData.MainWindow;
  EXPECT_EQ(MainWindowProc(w, plat::kMsgImeNotify, plat::kImeSetOpenStatus, 0), 0);
  EXPECT_EQ(MainWindowProc(w, plat::kMsgImeStartComposition, 0, 0), 0);
  EXPECT_EQ(Ime.OpenStatus, 0);
  EXPECT_EQ(TakeImeMessageFlag(), 0);
  char name[13] = "untouched";
  // Returns -1 and leaves the buffer as it was.
  EXPECT_EQ(GetImeModeName(name), -1);
  EXPECT_STREQ(name, "untouched");
  // Editing events make no messages at all while it is off.
  ServiceMessages();
  plat::test::InjectTextEditing("ab", 1);
  EXPECT_EQ(plat::test::QueuedMessageCount(), 0);
}

TEST_F(ImeMessages, ResultsGoToTheRingAndListsAreReplaced) {
  SetImeUse(1);
  // The open status takes effect only once messages are serviced.
  ServiceMessages();
  plat::test::InjectComposition(Sjis("あ"), 2, {0, 2});
  plat::test::InjectResult(Sjis("亜"));
  plat::test::InjectComposition(Sjis("い"), 2, {0, 2});
  plat::test::InjectCandidateList(plat::test::BuildCandidateList({"x"}, 0, 9), plat::kImeOpenCandidate);
  plat::test::InjectCandidateList(plat::test::BuildCandidateList({"y", "z"}, 1, 9), plat::kImeChangeCandidate);
  ServiceMessages();
  ServiceMessages();  // at most six messages a call
  char c[2];
  // One double-byte character comes out as 2 bytes.
  EXPECT_EQ(ReadInputChar(c, 1), 2);
  EXPECT_EQ(std::string(c, 2), Sjis("亜"));
  EXPECT_EQ(std::string(Ime.Composition), Sjis("い"));
  ASSERT_NE(Ime.CandidateList, nullptr);
  uint32_t count = 0;
  // The list's count sits at byte 8.
  std::memcpy(&count, Ime.CandidateList + 8, 4);
  EXPECT_EQ(count, 2u) << "the latest list";
  plat::test::InjectCloseCandidates();
  ServiceMessages();
  EXPECT_EQ(Ime.CandidateList, nullptr);

  // Switching the IME off drops the composition and the list.
  plat::test::InjectCandidateList(plat::test::BuildCandidateList({"x"}, 0, 9), plat::kImeOpenCandidate);
  ServiceMessages();
  SetImeUse(0);
  // Switching off clears both the list and the composition right away, without further servicing.
  EXPECT_EQ(Ime.CandidateList, nullptr);
  EXPECT_EQ(Ime.Composition[0], '\0');
  EXPECT_FALSE(plat::IsImeEnabled());
}

TEST_F(ImeMessages, LongCompositionsArriveWhole) {
  SetImeUse(1);
  ServiceMessages();
  std::string utf8, sjis;
  // Twenty kana are 60 UTF-8 bytes but 40 Shift-JIS bytes; the cursor counts characters, so 15
  // stays 15.
  for (int i = 0; i < 20; ++i) utf8 += U8(u8"あ"), sjis += Sjis("あ");
  plat::test::InjectTextEditing(utf8.c_str(), 15);
  ServiceMessages();
  EXPECT_EQ(std::string(Ime.Composition), sjis);
  EXPECT_EQ(Ime.CompositionCursor, 15);
}

TEST_F(ImeMessages, ModeNamesFollowTheConversionMode) {
  SetImeUse(1);
  ServiceMessages();
  const struct {
    uint32_t mode;
    const char* name;
  } cases[] = {{0xB, "全角カタカナ"}, {0x3, "半角カタカナ"}, {0x9, "全角ひらがな"},
               {0x8, "全角英数"},     {0x1, "半角英数"},     {0x0, "半角英数"}};
  for (const auto& c : cases) {
    plat::test::SetImeConversionMode(c.mode);
    // 13 bytes hold six double-byte characters plus the terminator.
    char name[13] = {};
    EXPECT_EQ(GetImeModeName(name), 0);
    EXPECT_STREQ(name, c.name) << c.mode;
  }
}

TEST_F(ImeMessages, ShiftJisHelpersColoursAndTheRequestedArea) {
  // In Shift-JIS this is 4 bytes: 'a', two bytes of あ, then 'b'.
  const char* text = "aあb";
  const struct {
    int n, bytes, chars;
  } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 3, 2}, {3, 4, 2}, {4, 4, 3}, {100, 4, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetStringBytesForChars(text, c.n), c.bytes) << c.n;
    EXPECT_EQ(GetStringCharsInBytes(text, c.n), c.chars) << c.n;
  }
  EXPECT_EQ(GetStringBytesForChars("a\x82", 5), 2) << "a lead byte before the end stands alone";

  const InputLookData before = InputLook;
  // Every -1 keeps the current value.
  SetInputColors(-1, -1, -1, -1, -1, -1, -1);
  EXPECT_EQ(std::memcmp(&before, &InputLook, sizeof before), 0);
  SetInputColors(-1, 7, -1, -1, -1, -1, 9);
  EXPECT_EQ(InputLook.TextColour, before.TextColour);
  EXPECT_EQ(InputLook.CursorColour, 7);
  EXPECT_EQ(InputLook.ModeNameColour, 9);
  // The sixth argument was -1, so the selected colour keeps its default.
  EXPECT_EQ(InputLook.SelectedColour, RgbToScreenColor(255, 50, 50));

  // The request is stored as given, even with left past right and a negative top.
  SetDrawArea(700, -5, 10, 20);
  EXPECT_EQ(WinData.RequestedDrawArea.left, 700);
  EXPECT_EQ(WinData.RequestedDrawArea.top, -5);
  EXPECT_EQ(WinData.RequestedDrawArea.right, 10);
}

}  // namespace
