// The X-file scanner over text and binary data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "d3d/model/xfile.h"
#include "xfile_fixtures.h"

namespace {

// A reader over a copy of the text, with the loader's zero byte after it.
struct Text {
  // Holds the copy whose buffer, with the zero byte that c_str adds after it, is handed to the
  // reader; it must outlive the reader and stay unmodified while scanning.
  std::string bytes;
  XFileReader r;
  // Zeroes every field of the reader before InitXFileReader, so no field depends on what the
  // initializer leaves unset; the size given excludes the trailing zero byte.
  explicit Text(const std::string& text, bool binary = false, bool float64 = false) : bytes(text) {
    std::memset(&r, 0, sizeof r);
    InitXFileReader(&r, bytes.c_str(), 0, kXDefaultDelimiters, static_cast<int32_t>(text.size()), binary, float64);
  }
  // The output starts as "untouched"; any nonzero result becomes "<-1>", so the case lists below
  // can mark the expected end of data as one more token.
  std::string Scan() {
    char out[kXTemplateBuffer] = "untouched";
    return ScanXToken(&r, out, sizeof out) == 0 ? std::string(out) : std::string("<-1>");
  }
};

// A binary reader over the tokens after a writer's header.
Text Binary(const XBinaryWriter& w, bool float64 = false) { return Text(w.Data().substr(16), true, float64); }

}  // namespace

// Each case lists the tokens in scan order. The cases show that "//" inside a word does not start
// a comment, a comment runs to its line feed, spaces, tabs, commas and semicolons separate tokens
// (runs of them count once), and a brace joined to a word stays part of it.
TEST(XTokenizer, TextTokensAndComments) {
  struct Case {
    const char* data;
    std::vector<std::string> tokens;
  } cases[] = {
      {"abc//def", {"abc//def", "<-1>"}},
      {"// a comment\r\nFrame", {"Frame", "<-1>"}},
      {"  one;two,,three\t", {"one", "two", "three", "<-1>"}},
      {"Frame{ x }", {"Frame{", "x", "}", "<-1>"}},
      {"a // trailing comment", {"a", "<-1>"}},
      {"#notacomment", {"#notacomment"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    // Each case scans a fresh reader, so no position carries over between cases.
    Text t(c.data);
    // Scans exactly as many times as tokens are listed; the "#notacomment" case lists no "<-1>",
    // so its end is not checked.
    for (const std::string& expected : c.tokens) EXPECT_EQ(t.Scan(), expected);
  }
  // A token that ends the data is returned with the position at the size.
  Text end("  last");
  EXPECT_EQ(end.Scan(), "last");
  // After the final token the reader stands exactly at the size, not past it.
  EXPECT_EQ(end.r.Position, end.r.Size);
  // -1 leaves the output as it was.
  char out[16] = "kept";
  // A further scan at the end fails, and the output buffer is left as it was before the call.
  EXPECT_EQ(ScanXToken(&end.r, out, sizeof out), -1);
  EXPECT_STREQ(out, "kept");
}

TEST(XTokenizer, ExtraDelimitersPeekAndLongTokens) {
  Text t("Frame{ Torso }");
  char out[kXNameBuffer];
  // "{" is added to the default delimiters for this call only, so "Frame{" splits into "Frame"; a
  // peek leaves the position at 0.
  ASSERT_EQ(PeekXTokenWith(&t.r, out, sizeof out, "{"), 0);
  EXPECT_STREQ(out, "Frame");
  EXPECT_EQ(t.r.Position, 0);
  ASSERT_EQ(ScanXTokenWith(&t.r, out, sizeof out, "{"), 0);
  EXPECT_STREQ(out, "Frame");
  // The scan stops on the extra delimiter without consuming it, leaving the brace as the next
  // byte.
  EXPECT_EQ(t.bytes[t.r.Position], '{');
  // After either call the reader's delimiter set is the default one again.
  EXPECT_STREQ(t.r.Delimiters, kXDefaultDelimiters);

  // A token longer than the buffer: the buffer gets what fits, and the
  // whole token is consumed.
  Text longer(std::string(300, 'x') + " next");
  char small[8];
  // An 8-byte buffer receives 7 characters and the terminator; the other 293 x's are still
  // consumed, so the next scan yields "next".
  ASSERT_EQ(ScanXToken(&longer.r, small, sizeof small), 0);
  EXPECT_STREQ(small, "xxxxxxx");
  EXPECT_EQ(longer.Scan(), "next");
}

TEST(XTokenizer, BlocksAndSkipsKnowComments) {
  // The "}" inside the comment does not close the block; only the brace after the line feed does.
  Text block("{ // } in a comment\n } after");
  EXPECT_EQ(SkipXBlock(&block.r), 0);
  EXPECT_EQ(block.Scan(), "after");

  Text atEnd("{ x { y } }");
  // For this block, whose closing brace is the last byte, the expected result is -1 with the
  // position at the size.
  EXPECT_EQ(SkipXBlock(&atEnd.r), -1);
  EXPECT_EQ(atEnd.r.Position, atEnd.r.Size);

  Text none("no brace");
  EXPECT_EQ(SkipXBlock(&none.r), -1);

  // The ";" inside the comment is skipped; SkipToXDelimiter stops on the first real ";", leaving
  // it unconsumed, and SkipPastXDelimiter then steps over it.
  Text to("a // ; hidden\n b ; c");
  EXPECT_EQ(SkipToXDelimiter(&to.r, ";"), 0);
  EXPECT_EQ(to.bytes.substr(static_cast<size_t>(to.r.Position)), "; c");
  EXPECT_EQ(SkipPastXDelimiter(&to.r, ";"), 0);
  EXPECT_EQ(to.Scan(), "c");

  Text unfinished("x // ; no line feed");
  // With no line feed the comment runs to the end, so the search fails with the position at the
  // size.
  EXPECT_EQ(SkipToXDelimiter(&unfinished.r, ";"), -1);
  EXPECT_EQ(unfinished.r.Position, unfinished.r.Size);
}

// The lengths fit a 2-byte token code, then a 4-byte count where there is one, then the values:
// three floats give 2 + 4 + 3*4 = 18, or 2 + 4 + 3*8 = 30 with 8-byte floats; an integer gives 2 +
// 4 = 6.
TEST(XTokenizer, BinaryTokenLengths) {
  struct Case {
    XBinaryWriter w;
    bool float64;
    int length;
  } cases[] = {
      {XBinaryWriter().Floats({1, 2, 3}), false, 18},
      {XBinaryWriter(true).Floats({1, 2, 3}), true, 30},
      {XBinaryWriter().String("abcde"), false, 13},
      {XBinaryWriter().Name("Frame"), false, 11},
      {XBinaryWriter().Integer(7), false, 6},
      {XBinaryWriter().Guid(), false, 18},
      {XBinaryWriter().Integers({1, 2}), false, 14},
      {XBinaryWriter().Token(31), false, 2},
  };
  for (const Case& c : cases) {
    // A copy of each writer gets one more token appended, so the skip must stop at the boundary
    // between tokens; positions count from after the 16-byte header that Binary drops.
    Text t = Binary(XBinaryWriter(c.w).Token(10), c.float64);
    ASSERT_EQ(SkipXBinaryToken(&t.r), 0);
    EXPECT_EQ(t.r.Position, c.length);
  }
}

TEST(XTokenizer, BinaryNamesAndSearches) {
  Text t = Binary(XBinaryWriter().Integer(5).Name("Torso").Open().Integer(1).Open().Close().Close().Name("After"));
  char out[kXNameBuffer] = "kept";
  // An integer token is not a name: the peek fails, leaving both the output and the position
  // unchanged.
  EXPECT_EQ(PeekXBinaryName(&t.r, out, sizeof out), -1);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(t.r.Position, 0);
  // Steps over the 6-byte integer so that the name token is next.
  SkipXBinaryToken(&t.r);
  ASSERT_EQ(PeekXBinaryName(&t.r, out, sizeof out), 0);
  EXPECT_STREQ(out, "Torso");
  ASSERT_EQ(ScanXBinaryName(&t.r, out, sizeof out), 0);
  // The block's nested open and close pair is skipped as part of it, landing on the second name.
  EXPECT_EQ(SkipXBinaryBlock(&t.r), 0);
  EXPECT_EQ(ScanXBinaryName(&t.r, out, sizeof out), 0);
  EXPECT_STREQ(out, "After");

  Text search = Binary(XBinaryWriter().Integer(1).Floats({1}).Close().Integer(2));
  EXPECT_EQ(SkipPastXBinaryToken(&search.r, kXTokenCloseBrace), 0);
  // The search consumes the close brace: integer 6, one-float list 2 + 4 + 4 = 10, brace 2, which
  // gives 18.
  EXPECT_EQ(search.r.Position, 6 + 10 + 2);
  // No open brace remains, so the search fails at the size, and skipping from there fails too.
  EXPECT_EQ(SkipToXBinaryToken(&search.r, kXTokenOpenBrace), -1);
  EXPECT_EQ(search.r.Position, search.r.Size);
  EXPECT_EQ(SkipXBinaryToken(&search.r), -1);
}

TEST(XTokenizer, BinaryCountsPastTheDataEndIt) {
  // A list claiming a billion values, a name cut short, a lone byte.
  std::string huge = XBinaryWriter().Integers({1, 2}).Data().substr(16);
  // Bytes 2 to 5 hold the count; little-endian they become 0x3F0000FF, 1056964863 values, far more
  // than the data holds.
  huge[2] = '\xFF', huge[5] = '\x3F';
  // The cut name keeps 8 of its 11 bytes: the 2-byte code, the 4-byte count and 2 of the 5
  // letters.
  for (const std::string& data : {huge, XBinaryWriter().Name("Frame").Data().substr(16, 8), std::string("\x0A")}) {
    Text t(data, true);
    XBinaryToken token;
    EXPECT_FALSE(ReadXBinaryList(&t.r, kXTokenIntegerList, &token));
    // For each input the list read fails, but skipping still succeeds by moving straight to the
    // end, after which no name can be peeked.
    EXPECT_EQ(SkipXBinaryToken(&t.r), 0);
    EXPECT_EQ(t.r.Position, t.r.Size);
    char out[8];
    EXPECT_EQ(PeekXBinaryName(&t.r, out, sizeof out), -1);
  }
}

TEST(XTokenizer, StringHelpers) {
  const char line[] = "Frame Root";
  char out[16];
  // From the last letter of "Root" the word found is the preceding one, "Frame"; a limit of 5
  // bytes back reaches only the space, and 6 reaches just the "e".
  ASSERT_EQ(ScanXWordBackward(line + 9, 10, out, sizeof out), 0);
  EXPECT_STREQ(out, "Frame");
  EXPECT_EQ(ScanXWordBackward(line + 9, 5, out, sizeof out), -1);  // the limit ends the search
  ASSERT_EQ(ScanXWordBackward(line + 9, 6, out, sizeof out), 0);  // the word is cut at the limit
  EXPECT_STREQ(out, "e");
  const char twoLines[] = "Frame\nRoot";
  // A line feed between the words also ends the search.
  EXPECT_EQ(ScanXWordBackward(twoLines + 9, 10, out, sizeof out), -1);

  // The text is a writable array because the tokenizer works in place; runs of delimiters are
  // skipped, a null first argument continues from the cursor, and once the text is exhausted every
  // later call returns null.
  char text[] = ",,a,b;;c";
  char* cursor = nullptr;
  EXPECT_STREQ(TokenizeXString(text, ",;", &cursor), "a");
  EXPECT_STREQ(TokenizeXString(nullptr, ",;", &cursor), "b");
  EXPECT_STREQ(TokenizeXString(nullptr, ",;", &cursor), "c");
  EXPECT_EQ(TokenizeXString(nullptr, ",;", &cursor), nullptr);
  EXPECT_EQ(TokenizeXString(nullptr, ",;", &cursor), nullptr);

  const char blocks[] = "x { a { b } c } d";
  // The nested block is counted, so the result points just past the brace that closes the first
  // one.
  EXPECT_STREQ(LocateXBlockEnd(blocks, sizeof blocks - 1), " d");
  EXPECT_EQ(LocateXBlockEnd("x { open", 8), nullptr);  // never past the bytes given
  EXPECT_EQ(LocateXBlockEnd("\xFF{}", 3), nullptr);
}

// The conversions give what the runtime's give: strtod narrowed to a float,
// and strtol cut to 32 bits.
TEST(XTokenizer, NumberConversionsMatchTheRuntime) {
  // A fixed seed makes the 20000 generated samples the same on every run.
  std::mt19937 random(7);
  std::vector<std::string> samples = {"0",       "-0.0",     "1.5e3",        "  42",   "+7.25x", "1e-45",
                                      "3.4e39",  "0.1",      "123456789012345678901234", ".5", "-.5e-2",
                                      "1e",      "nan",      "-inf",         "0x1p4",  "abc",   "4294967295",
                                      "-2147483649", "99999999999999999999", "0.000000000000000000000000001"};
  for (int i = 0; i < 20000; ++i) {
    char buffer[64];
    const int form = i % 4;
    // Magnitudes run from 10^-20 up to 10^19, and the four forms cycle with i, the last giving
    // 32-bit integers.
    const double magnitude = std::pow(10.0, static_cast<int>(random() % 40) - 20);
    const double value = (static_cast<double>(random()) / random.max() - 0.5) * magnitude;
    if (form == 0) std::snprintf(buffer, sizeof buffer, "%f", value);
    if (form == 1) std::snprintf(buffer, sizeof buffer, "%.9g", value);
    if (form == 2) std::snprintf(buffer, sizeof buffer, "%.17e", value);
    if (form == 3) std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(random()));
    samples.push_back(buffer);
  }
  for (const std::string& s : samples) {
    // The bits are compared with memcmp so that -0.0 must match -0.0; NaN is checked with isnan
    // alone because its bits may differ.
    const float expected = static_cast<float>(std::strtod(s.c_str(), nullptr));
    const float got = XTextToFloat(s.c_str());
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << s;
    } else {
      EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << s << ": " << expected << " vs " << got;
    }
    // The expected value is strtol's result cut to 32 bits, whatever width long has, so
    // overflowing samples such as "4294967295" and "-2147483649" are covered too.
    EXPECT_EQ(XTextToInteger(s.c_str()), static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10))) << s;
  }
}
