// Text-input fields: the editing step over a table of typed bytes, the field
// records and the IME switching they do, and the blocking entries driven by
// scripted typing in a running library.
#include <SDL.h>

#include <climits>
#include <string>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "core/core.h"
#include "core/input.h"
#include "core/text_input.h"
#include "platform/ime.h"

namespace {

// Editing-key bytes in the ring.
constexpr char kDel = 0x10, kRight = 0x1C, kLeft = 0x1D, kUp = 0x1E, kDown = 0x1F;

// The ring has nothing unread when its read index has caught up with its write index.
bool RingEmpty() { return CharCodeBuffer.ReadIndex == CharCodeBuffer.WriteIndex; }

std::string FieldText(int handle) {
  // The buffer is one byte longer than the field's maximum, to hold the terminating zero.
  std::string text(size_t(TextInput.Fields[handle].MaxLength) + 1, '\0');
  if (GetInputFieldText(text.data(), handle) != 0) return "<none>";
  // c_str() stops at the first zero byte, so the result compares as the field's text alone, not
  // the zero-padded buffer.
  return text.c_str();
}

// Pushes bytes into the ring and runs the editing step once.
void Type(const std::string& bytes) {
  // Bytes go in as unsigned so the halves of two-byte characters are not passed as negative
  // values. An ASSERT in a void helper returns only from Type, so a full ring stops the typing but
  // not the test.
  for (char c : bytes) ASSERT_EQ(PushInputChar(static_cast<unsigned char>(c)), 0);
  // One editing step moves what the ring holds into the active field; with no active field the
  // bytes stay in the ring.
  UpdateInputFields();
}

class TextInputFields : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    // Every test in this fixture runs in a started library, so EndLibrary can be checked for
    // deleting the fields.
    ASSERT_EQ(StartLibrary(), 0);
  }
};

TEST_F(TextInputFields, EditingStepOverTypedBytes) {
  struct Case {
    const char* name;
    int maxLength;
    // Passed to CreateInputField in this order; cancel lets Esc end the entry with state 2.
    int cancel, singleByte, digits;
    std::string initial;  // the cursor starts at its end
    std::string typed;
    std::string text;
    int cursor;
    // GetInputFieldState's value: 0 while editing, 1 after Enter, 2 after a permitted Esc.
    int state;
  };
  // Cursor and lengths count bytes. With maxLength 3 and "abc", typing あ drops c to make room for
  // two bytes, giving "aあ" with the cursor at 3. With maxLength 5 and "abcde", typing f at the end
  // replaces e.
  const Case cases[] = {
      {"full field replaces before the cursor", 5, 0, 0, 0, "abcde", "f", "abcdf", 5, 0},
      {"typing inserts at the cursor", 10, 0, 0, 0, "ac", {kLeft, 'b'}, "abc", 2, 0},
      {"backspace takes a two-byte character whole", 10, 0, 0, 0, "aあ", "\b", "a", 1, 0},
      {"left and right step over two bytes", 10, 0, 0, 0, "aあb", {kLeft, kLeft}, "aあb", 1, 0},
      {"right at a lead byte", 10, 0, 0, 0, "aあb", {kLeft, kLeft, kLeft, kRight, kRight}, "aあb", 3, 0},
      {"delete takes a two-byte character whole", 10, 0, 0, 0, "あb", {kLeft, kLeft, kDel}, "b", 0, 0},
      // ＠ ends in 0x97, a byte that could lead: x before the cursor is still one byte.
      {"trail byte that looks like a lead byte", 10, 0, 0, 0, "＠x", "\b", "＠", 2, 0},
      {"left over a look-alike trail byte", 10, 0, 0, 0, "＠x", {kLeft}, "＠x", 2, 0},
      {"backspace at the start does nothing", 10, 0, 0, 0, "ab", {kLeft, kLeft, '\b'}, "ab", 0, 0},
      {"delete at the end does nothing", 10, 0, 0, 0, "ab", {kDel}, "ab", 2, 0},
      {"tab, up and down are ignored", 10, 0, 0, 0, "a", {'\t', kUp, kDown}, "a", 1, 0},
      {"control bytes are inserted", 10, 0, 0, 0, "", {'\n', 0x11}, "\n\x11", 2, 0},
      {"digits: a sign at the start", 10, 0, 0, 1, "", "-12", "-12", 3, 0},
      {"digits: a sign after a digit is refused", 10, 0, 0, 1, "", "1-2", "12", 2, 0},
      {"digits: two-byte characters are non-digits", 10, 0, 0, 1, "1", "あ", "1", 1, 0},
      {"single byte: IME characters are dropped", 10, 0, 1, 0, "", "aあb", "ab", 2, 0},
      {"full field with the cursor at the start refuses", 3, 0, 0, 0, "abc", {kLeft, kLeft, kLeft, 'x'}, "abc", 0, 0},
      {"full field makes room for two bytes", 3, 0, 0, 0, "abc", "あ", "aあ", 3, 0},
      {"no room before the cursor for two bytes", 1, 0, 0, 0, "a", "あ", "a", 1, 0},
      {"enter ends the entry", 10, 0, 0, 0, "", "ab\rc", "ab", 2, 1},
      {"esc without cancel is ignored", 10, 0, 0, 0, "", "a\x1b" "b", "ab", 2, 0},
      {"esc with cancel allowed", 10, 1, 0, 0, "a", "\x1b" "b", "a", 1, 2},
      // A lone lead byte at the end is one byte to every step.
      {"lone lead byte at the end", 10, 0, 0, 0, "a\x82", {kLeft, kDel}, "a", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int h = CreateInputField(c.maxLength, c.cancel, c.singleByte, c.digits);
    ASSERT_GE(h, 0);
    // Setting the text puts the cursor at its end, which is where each case's typed keys start
    // from.
    ASSERT_EQ(SetInputFieldText(c.initial.c_str(), h), 0);
    ASSERT_EQ(ActivateInputField(h), 0);
    Type(c.typed);
    EXPECT_EQ(FieldText(h), c.text);
    // Byte offset, so "aあ" with the cursor after a gives 1.
    EXPECT_EQ(TextInput.Fields[h].Cursor, c.cursor);
    EXPECT_EQ(TextInput.Fields[h].Length, int(c.text.size()));
    EXPECT_EQ(GetInputFieldState(h), c.state);
    ASSERT_EQ(DeleteInputField(h), 0);
    // Bytes left unconsumed, such as the c after Enter in "enter ends the entry", are cleared so
    // they do not reach the next case.
    ClearCharBuffer();
  }
}

// Enter finishes the field at "ab" and leaves "cd" in the ring; reactivating sets the state back
// to 0, and the next step appends "cd".
TEST_F(TextInputFields, FinishedFieldLeavesTheRestInTheRingUntilReopened) {
  const int h = CreateInputField(10, 0, 0, 0);
  ActivateInputField(h);
  Type("ab\rcd");
  EXPECT_EQ(GetInputFieldState(h), 1);
  EXPECT_EQ(FieldText(h), "ab");
  EXPECT_EQ(DrawInputField(0, 0, h), -1) << "a finished field is not drawn";
  // Reactivation alone consumes nothing; only the UpdateInputFields call after it moves "cd" in.
  ActivateInputField(h);
  EXPECT_EQ(GetInputFieldState(h), 0);
  UpdateInputFields();
  EXPECT_EQ(FieldText(h), "abcd");
}

TEST_F(TextInputFields, OnlyTheActiveFieldIsEdited) {
  const int a = CreateInputField(10, 0, 0, 0);
  const int b = CreateInputField(10, 0, 0, 0);
  Type("x");  // nothing active: the byte waits
  // Argument 0 reads the byte without removing it: field b still receives the x below.
  EXPECT_EQ(ReadInputByte(0), 'x');
  ActivateInputField(b);
  UpdateInputFields();
  EXPECT_EQ(FieldText(a), "");
  EXPECT_EQ(FieldText(b), "x");
  DeleteInputField(b);
  // Deleting the active field leaves no field active, so the y typed next reaches neither field.
  EXPECT_EQ(TextInput.ActiveField, -1);
  Type("y");
  EXPECT_EQ(FieldText(a), "");
}

// The events pass through ServiceMessages into the ring. "ab" and 字 arrive, Left moves the cursor
// back over 字, and Backspace removes b, leaving "a字" with the cursor at byte 1.
TEST_F(TextInputFields, TypedTextReachesTheFieldThroughMessageServicing) {
  const int h = CreateInputField(10, 0, 0, 0);
  ActivateInputField(h);
  plat::test::InjectText("ab");
  plat::test::InjectText(reinterpret_cast<const char*>(u8"字"));
  plat::test::InjectKey(SDLK_LEFT, true);
  plat::test::InjectKey(SDLK_BACKSPACE, true);
  // Five calls cover these four events, since each call dispatches several messages.
  for (int i = 0; i < 5; ++i) ServiceMessages();
  EXPECT_EQ(FieldText(h), "a字");
  EXPECT_EQ(TextInput.Fields[h].Cursor, 1);
}

// More is typed than the ring holds while no field is active: the character
// cut in two at the end is lost whole, and the Enter typed later in the
// field still ends the entry.
TEST_F(TextInputFields, EnterAfterAFullRingEndsTheEntry) {
  // The field holds 1100 bytes, more than ever arrives, so only the ring limits what reaches it.
  const int h = CreateInputField(1100, 0, 0, 0);
  plat::test::InjectText("x");
  // 60 × 10 = 600 あ follow the single x, 1201 bytes in all.
  for (int i = 0; i < 60; ++i) plat::test::InjectText(reinterpret_cast<const char*>(u8"ああああああああああ"));
  // Message servicing dispatches a few messages per call.
  for (int i = 0; i < 2000 && plat::test::QueuedMessageCount() > 0; ++i) ServiceMessages();
  // Activated only once the ring is full, so the field receives the ring's whole content in one
  // go, then the Enter.
  ActivateInputField(h);
  plat::test::InjectKey(SDLK_RETURN, true);
  for (int i = 0; i < 20; ++i) ServiceMessages();
  std::string expected = "x";
  // 1 + 511 × 2 = 1023 bytes arrived; the character that was cut in two and everything after it
  // were lost.
  for (int i = 0; i < 511; ++i) expected += "あ";
  EXPECT_EQ(FieldText(h), expected);
  EXPECT_EQ(GetInputFieldState(h), 1);
}

TEST_F(TextInputFields, RecordsHandlesAndTexts) {
  std::vector<int> handles;
  for (int i = 0; i < kInputFieldCount; ++i) handles.push_back(CreateInputField(4, 0, 0, 0));
  // Handles are handed out from 0 upwards in creation order.
  for (int i = 0; i < kInputFieldCount; ++i) EXPECT_EQ(handles[size_t(i)], i);
  EXPECT_EQ(CreateInputField(4, 0, 0, 0), -1);
  EXPECT_EQ(DeleteInputField(7), 0);
  EXPECT_EQ(DeleteInputField(7), -1);
  // The deleted record, which cannot be deleted a second time, is the first one reused.
  EXPECT_EQ(CreateInputField(4, 0, 0, 0), 7);

  // Only the low 16 bits name the record.
  EXPECT_EQ(SetInputFieldText("abcd", 0x30003), 0);
  EXPECT_EQ(FieldText(3), "abcd");
  EXPECT_EQ(TextInput.Fields[3].Cursor, 4);
  // "abcde" is 5 bytes, more than maxLength 4, so it is refused and "abcd" stays.
  EXPECT_EQ(SetInputFieldText("abcde", 3), -1);
  EXPECT_EQ(FieldText(3), "abcd");
  // Every call refuses each of these handles with -1.
  for (int bad : {-1, 20, 0xFFFF}) {
    EXPECT_EQ(GetInputFieldState(bad), -1);
    EXPECT_EQ(ActivateInputField(bad), -1);
    EXPECT_EQ(GetInputFieldNumber(bad), -1);
    EXPECT_EQ(DrawInputField(0, 0, bad), -1);
    EXPECT_EQ(SetInputFieldText("a", bad), -1);
  }
  EXPECT_EQ(SetInputFieldNumber(-123, 3), 0);
  EXPECT_EQ(GetInputFieldNumber(3), -123);
  // "-123" is four characters and fits maxLength 4; "12345" needs five and is refused.
  EXPECT_EQ(SetInputFieldNumber(12345, 3), -1);
  EXPECT_EQ(DeleteAllInputFields(), 0);
  for (int i = 0; i < kInputFieldCount; ++i) EXPECT_EQ(GetInputFieldState(i), -1);
  EXPECT_EQ(CreateInputField(-1, 0, 0, 0), -1);
  // A zero-length field can be created, but it accepts nothing typed.
  const int empty = CreateInputField(0, 0, 0, 0);
  ASSERT_GE(empty, 0);
  ActivateInputField(empty);
  Type("a");
  EXPECT_EQ(FieldText(empty), "");
}

TEST_F(TextInputFields, ImeIsInUseWhileAnyFieldExists) {
  EXPECT_EQ(GetImeUse(), 0);
  EXPECT_FALSE(plat::IsImeEnabled());
  const int a = CreateInputField(4, 0, 0, 0);
  const int b = CreateInputField(4, 0, 0, 0);
  EXPECT_EQ(GetImeUse(), 1);
  EXPECT_TRUE(plat::IsImeEnabled());
  // IME use follows whether any field exists, so deleting a leaves it on while b remains.
  DeleteInputField(a);
  EXPECT_EQ(GetImeUse(), 1);
  DeleteInputField(b);
  EXPECT_EQ(GetImeUse(), 0);
  EXPECT_FALSE(plat::IsImeEnabled());
  // Creation discards what was typed before it.
  PushInputChar('z');
  const int c = CreateInputField(4, 0, 0, 0);
  // The z pushed before creation was discarded, so the ring reads as empty.
  EXPECT_EQ(ReadInputByte(0), 0);
  DeleteInputField(c);
}

TEST_F(TextInputFields, ShutDownDeletesEveryField) {
  CreateInputField(4, 0, 0, 0);
  ActivateInputField(CreateInputField(4, 0, 0, 0));
  // EndLibrary deletes both fields, clears the active one and turns IME use off.
  EndLibrary();
  for (int i = 0; i < kInputFieldCount; ++i) EXPECT_EQ(GetInputFieldState(i), -1);
  EXPECT_EQ(TextInput.ActiveField, -1);
  EXPECT_EQ(GetImeUse(), 0);
}

// ---- drawing and blocking entries -----------------------------------------------

class TextInputScreen : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    Start(640, 480, 32);
    // Tests draw on -2 unless they switch screens.
    SetDrawScreen(-2);
  }
  void TearDown() override {
    // The hooks reach test-local vectors through static pointers, so each hook is removed before
    // those vectors are gone.
    SetUserMessageHook(nullptr);
    DeviceTest::TearDown();
  }
  // Pixels of a surface (-2 or -4) as 0xRRGGBB.
  static std::vector<uint32_t> Surface(int screen) {
    int pitch = 0;
    void* bits = nullptr;
    EXPECT_EQ(LockGraph(screen, &pitch, &bits), 0);
    std::vector<uint32_t> out(640u * 480u);
    for (int y = 0; y < 480; ++y)
      std::memcpy(&out[size_t(y) * 640], static_cast<uint8_t*>(bits) + size_t(y) * pitch, 640 * 4);
    UnlockGraph(screen);
    // The top byte is masked so comparisons look only at the colour.
    for (uint32_t& v : out) v &= 0xFFFFFF;
    return out;
  }
  // Puts a surface's pixels back as Surface() read them.
  static void Restore(const std::vector<uint32_t>& from) {
    int pitch = 0;
    void* bits = nullptr;
    // Restore always writes to -4; its one caller passes pixels that were read from -4.
    ASSERT_EQ(LockGraph(-4, &pitch, &bits), 0);
    for (int y = 0; y < 480; ++y)
      std::memcpy(static_cast<uint8_t*>(bits) + size_t(y) * pitch, &from[size_t(y) * 640], 640 * 4);
    UnlockGraph(-4);
  }
  // Counts pixels equal to value in the half-open box [x1, x2) × [y1, y2).
  static int Count(const std::vector<uint32_t>& pixels, uint32_t value, int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += pixels[size_t(y) * 640 + size_t(x)] == value;
    return n;
  }
};

TEST_F(TextInputScreen, FieldDrawsTextAndABlinkingCursor) {
  const int red = RgbToScreenColor(255, 0, 0), green = RgbToScreenColor(0, 255, 0);
  SetInputColors(red, green, -1, -1, -1, -1, -1);
  const int h = CreateInputField(10, 0, 0, 0);
  SetInputFieldText("abc", h);
  ActivateInputField(h);
  const int s = GetFontSize();
  const int cx = 20 + GetDrawStringWidth("abc", 3, 0);

  FillBack(0);
  ASSERT_EQ(DrawInputField(20, 30, h), 0);
  auto pixels = Surface(-2);
  // The cursor is a box 2 pixels wide and s tall at the end of the text, so there are 2 × s green
  // pixels and none elsewhere on the screen.
  EXPECT_EQ(Count(pixels, 0x00FF00, cx, 30, cx + 2, 30 + s), 2 * s) << "the cursor box";
  EXPECT_EQ(Count(pixels, 0x00FF00, 0, 0, 640, 480), 2 * s);
  EXPECT_GT(Count(pixels, 0xFF0000, 20, 30, cx, 30 + s), 0) << "the text";

  // Blinking: hidden once the period has passed, shown again after another.
  SetInputCursorBlinkTime(100);
  SetInputCursorBlinkFlag(1);
  // With a 100 ms period, each 101 ms advance toggles the cursor: the first round hides it, the
  // second shows it, and the third round below hides it again.
  for (int round = 0; round < 2; ++round) {
    plat::test::AdvanceClock(101);
    FillBack(0);
    DrawInputField(20, 30, h);
    EXPECT_EQ(Count(Surface(-2), 0x00FF00, 0, 0, 640, 480), round == 0 ? 0 : 2 * s);
  }
  plat::test::AdvanceClock(101);
  FillBack(0);
  DrawInputField(20, 30, h);
  EXPECT_EQ(Count(Surface(-2), 0x00FF00, 0, 0, 640, 480), 0);
  // A typed character shows the cursor at once.
  Type("d");
  FillBack(0);
  DrawInputField(20, 30, h);
  EXPECT_EQ(Count(Surface(-2), 0x00FF00, 0, 0, 640, 480), 2 * s);
}

// The active field for the script gate: waiting for input with nothing unread.
bool FieldWaiting() {
  const int a = TextInput.ActiveField;
  // The script gate hands over the next step only while this holds, so each step reaches a field
  // that is active, still editing and has consumed everything before it.
  return a >= 0 && TextInput.Fields[a].Used && !TextInput.Fields[a].Done && RingEmpty();
}

struct Step {
  enum Kind { Text, Key, Editing } kind;
  const char* utf8;
  // Holds the key code for Key steps and the cursor position for Editing steps.
  int key;
};
Step T(const char* utf8) { return {Step::Text, utf8, 0}; }
Step K(int key) { return {Step::Key, nullptr, key}; }
Step E(const char* utf8, int cursor) { return {Step::Editing, utf8, cursor}; }

// Queues the steps behind the FieldWaiting gate, so nothing is delivered until a blocking entry
// has activated its field.
void Script(const std::vector<Step>& steps) {
  plat::test::SetScriptGate(FieldWaiting);
  for (const Step& s : steps) {
    if (s.kind == Step::Text) plat::test::ScriptText(s.utf8);
    if (s.kind == Step::Key) plat::test::ScriptKey(s.key);
    if (s.kind == Step::Editing) plat::test::ScriptEditing(s.utf8, s.key);
  }
}

// u8 literals are char8_t in C++20; this cast lets them be passed where char text is taken.
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST_F(TextInputScreen, BlockingEntriesEndOnEnterAndEsc) {
  struct Case {
    const char* name;
    std::vector<Step> script;
    int cancel, singleByte, digits;
    int result;
    std::string text;
  };
  // "digits" types "-1a2" and gets "-12" because the a is refused; "single byte" drops 字;
  // "composed" sends two composition updates before the commit.
  const Case cases[] = {
      {"enter", {T("ab"), K(SDLK_LEFT), T("x"), K(SDLK_RETURN)}, 0, 0, 0, 1, "axb"},
      {"esc allowed", {T("ab"), K(SDLK_ESCAPE)}, 1, 0, 0, 2, ""},
      {"esc ignored", {T("a"), K(SDLK_ESCAPE), T("b"), K(SDLK_RETURN)}, 0, 0, 0, 1, "ab"},
      {"single byte", {T("a"), T(U8(u8"字")), K(SDLK_RETURN)}, 0, 1, 0, 1, "a"},
      {"digits", {T("-1a2"), K(SDLK_RETURN)}, 0, 0, 1, 1, "-12"},
      // A composition through the input method, committed as a result.
      {"composed", {E(U8(u8"かんじ"), 3), E(U8(u8"漢字"), 2), T(U8(u8"漢字")), K(SDLK_RETURN)}, 0, 0, 0, 1,
       "漢字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PushInputChar('q');  // typed before the entry: not part of it
    Script(c.script);
    // 8 bytes plus the zero. The "unset" marker shows whether an entry ended by Esc left the
    // buffer untouched.
    char buffer[9] = "unset";
    EXPECT_EQ(InputStringBlocking(100, 100, 8, buffer, c.cancel, c.singleByte, c.digits), c.result);
    EXPECT_EQ(std::string(buffer), c.result == 1 ? c.text : "unset");
    // Every scripted step was consumed.
    EXPECT_EQ(plat::test::ScriptStepsLeft(), 0);
    EXPECT_EQ(TextInput.ActiveField, -1);
    EXPECT_EQ(GetImeUse(), 0);
    // After each entry, no field is active, IME use is off and the draw screen is back at -2.
    EXPECT_EQ(GetDrawScreen(), -2);
  }
}

TEST_F(TextInputScreen, BlockingEntryShowsTheFieldAndRestoresTheScreen) {
  // The front screen with a pattern and a draw area that is not the screen.
  SetDrawScreen(-4);
  for (int y = 0; y < 480; y += 8) DrawBox(0, y, 640, y + 4, RgbToScreenColor(0, 0, y / 2), 1);
  SetDrawArea(200, 150, 600, 400);
  const std::vector<uint32_t> before = Surface(-4);
  const int white = 0xFFFFFF;

  // The hook is a captureless lambda turned into a function pointer, so it can reach the local
  // vector only through static storage.
  static std::vector<uint32_t>* during;
  std::vector<uint32_t> seen;
  during = &seen;
  SetUserMessageHook([](void*, unsigned int message, uintptr_t wParam, intptr_t) {
    // The snapshot is taken once, at the first Enter character, while the field is still drawn and
    // before the entry restores the screen.
    if (message == plat::kMsgChar && wParam == '\r' && during->empty()) *during = Surface(-4);
    return 0;
  });
  Script({T("Hello"), K(SDLK_RETURN)});
  char buffer[17] = {};
  ASSERT_EQ(InputText(210, 160, 16, buffer, 0), 1);
  EXPECT_STREQ(buffer, "Hello");

  ASSERT_FALSE(seen.empty());
  const int s = GetFontSize();
  const int w = GetDrawStringWidth("Hello", 5, 0);
  EXPECT_GT(Count(seen, white, 210, 160, 210 + w, 160 + s), 0) << "the text at the field's place";
  EXPECT_EQ(Count(seen, white, 0, 0, 640, 160), 0) << "nothing above it";
  // The text is white at the field's place, and nothing white appears above row 160 or left of the
  // area's left edge at 200.
  EXPECT_EQ(Count(seen, white, 0, 0, 200, 480), 0) << "nothing left of the area";
  const std::vector<uint32_t> after = Surface(-4);
  // The pixels match exactly, so the entry restored everything it drew on -4.
  EXPECT_TRUE(after == before) << "the background came back";
  RECT area{};
  GetDrawArea(&area);
  EXPECT_EQ(area.left, 200);
  EXPECT_EQ(area.bottom, 400);
  // The draw area and draw screen set before the entry are both back as they were.
  EXPECT_EQ(GetDrawScreen(), -4);
}

TEST_F(TextInputScreen, InputNumberAsksUntilInRange) {
  // 0 and 101 fall outside 1..100, so the entry asks again; 42 is accepted.
  Script({T("0"), K(SDLK_RETURN), T("101"), K(SDLK_RETURN), T("42"), K(SDLK_RETURN)});
  EXPECT_EQ(InputNumber(10, 10, 100, 1, 1), 42);
  EXPECT_EQ(plat::test::ScriptStepsLeft(), 0);
  Script({T("5"), K(SDLK_ESCAPE)});
  // Esc on a cancellable entry returns 101 here, one above the maximum.
  EXPECT_EQ(InputNumber(10, 10, 100, 1, 1), 101);
  // Digits only with a sign at the start, and a field as long as "-50".
  Script({T("-7"), K(SDLK_RETURN)});
  EXPECT_EQ(InputNumber(10, 10, 9, -50, 0), -7);
}

// An entry that does not fit an int is out of range like any other.
TEST_F(TextInputScreen, InputNumberAsksAgainForNumbersBeyondTheIntRange) {
  // None of the first four values fits an int, so each is refused like 0 or 101 above; only
  // INT_MAX is accepted.
  Script({T("99999999999"), K(SDLK_RETURN), T("2147483648"), K(SDLK_RETURN), T("-2147483649"), K(SDLK_RETURN),
          T("-99999999999"), K(SDLK_RETURN), T("2147483647"), K(SDLK_RETURN)});
  EXPECT_EQ(InputNumber(10, 10, INT_MAX, INT_MIN, 1), INT_MAX);
  EXPECT_EQ(plat::test::ScriptStepsLeft(), 0);
  Script({T("-2147483648"), K(SDLK_RETURN)});
  EXPECT_EQ(InputNumber(10, 10, INT_MAX, INT_MIN, 1), INT_MIN);
  Script({T("99999999999"), K(SDLK_RETURN), T("12"), K(SDLK_RETURN)});
  // A long lower bound does not let a value beyond int through either.
  EXPECT_EQ(InputNumber(10, 10, 100, -999999999, 1), 12);
}

// Whatever a blocking entry draws is gone when it returns, wherever its start
// lies against the draw area; inside the area the field shows while it waits.
TEST_F(TextInputScreen, BlockingEntriesLeaveNothingBehind) {
  struct Entry {
    const char* name;
    const char* typed;
    int (*call)(int x, int y);
  };
  // Static so the captureless lambdas can write to it.
  static char buffer[17];
  const Entry entries[] = {
      {"InputStringBlocking", "abc", [](int x, int y) { return InputStringBlocking(x, y, 8, buffer, 0, 0, 0); }},
      {"InputText", "abc", [](int x, int y) { return InputText(x, y, 8, buffer, 0); }},
      {"InputSingleByteText", "abc", [](int x, int y) { return InputSingleByteText(x, y, 8, buffer, 0); }},
      {"InputNumber", "42", [](int x, int y) { return InputNumber(x, y, 100, 1, 0) == 42 ? 1 : -1; }},
  };
  const RECT areas[] = {{0, 0, 640, 480}, {200, 200, 400, 300}, {0, 0, 120, 40}, {500, 380, 640, 480}};
  const struct {
    int x, y;
  } starts[] = {{10, 10}, {390, 290}, {210, 210}, {630, 470}, {-30, 250}, {300, 600}, {INT_MIN, INT_MAX}};
  // A pattern no entry draws, so that anything drawn shows.
  SetDrawScreen(-4);
  for (int y = 0; y < 480; y += 4) DrawBox(0, y, 640, y + 2, RgbToScreenColor(0, 40, y / 2), 1);
  const std::vector<uint32_t> before = Surface(-4);
  static std::vector<uint32_t>* during;
  std::vector<uint32_t> seen;
  during = &seen;
  SetUserMessageHook([](void*, unsigned int message, uintptr_t wParam, intptr_t) {
    // Unlike the earlier hook, this one takes a snapshot at every Enter, once per entry.
    if (message == plat::kMsgChar && wParam == '\r') *during = Surface(-4);
    return 0;
  });
  for (const RECT& area : areas)
    for (const auto& start : starts)
      for (const Entry& e : entries) {
        SCOPED_TRACE(std::string(e.name) + " in (" + std::to_string(area.left) + "," + std::to_string(area.top) +
                     ")-(" + std::to_string(area.right) + "," + std::to_string(area.bottom) + ") from (" +
                     std::to_string(start.x) + "," + std::to_string(start.y) + ")");
        SetDrawArea(area.left, area.top, area.right, area.bottom);
        // Cleared each round, so an entry that never reached Enter leaves it empty.
        seen.clear();
        Script({T(e.typed), K(SDLK_RETURN)});
        EXPECT_EQ(e.call(start.x, start.y), 1);
        const std::vector<uint32_t> after = Surface(-4);
        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        EXPECT_EQ(changed, 0) << "pixels left changed";
        // Putting the background back after a mismatch keeps one failing case from failing every
        // case after it.
        if (changed) Restore(before);
        // The field is expected to show only when a box 40 pixels wide and one font size tall from
        // the start lies wholly in the area. For INT_MIN the first comparison is false, so the
        // sums that would overflow are never evaluated.
        const bool inside = start.x >= area.left && start.x + 40 <= area.right && start.y >= area.top &&
                            start.y + GetFontSize() <= area.bottom;
        if (inside) {
          ASSERT_FALSE(seen.empty());
          EXPECT_GT(Count(seen, 0xFFFFFF, start.x, start.y, start.x + 40, start.y + GetFontSize()), 0)
              << "the field at its start while it waits";
        }
      }
}

TEST_F(TextInputScreen, DeletedFieldEndsTheEntryWithAnError) {
  SetUserMessageHook([](void*, unsigned int message, uintptr_t, intptr_t) {
    // Deleting every field from inside the hook removes the field under the waiting entry.
    if (message == plat::kMsgChar) DeleteAllInputFields();
    return 0;
  });
  Script({T("a")});
  char buffer[5] = "keep";
  EXPECT_EQ(InputText(0, 0, 4, buffer, 1), -1);
  // An entry ending in error leaves the buffer as it was.
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(TextInputScreen, EntryEndsWhenTheProgramMustEnd) {
  plat::test::InjectClose();
  char buffer[5] = "keep";
  // A close request makes the entry return at once with 0, keeping the buffer as it was.
  EXPECT_EQ(InputText(0, 0, 4, buffer, 1), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(InputNumber(0, 0, 100, 1, 1), 0) << "min - 1";
  // The entries did not consume the close request; ServiceMessages still reports it with -1.
  EXPECT_EQ(ServiceMessages(), -1);
}


// In a window the front screen is the desktop: what the entry draws onto it
// shows in the client area, which stays what the window presents.
TEST_F(TextInputFields, BlockingEntryShowsInAWindow) {
  SetDrawScreen(-2);
  ClearDrawScreen();
  // The screen is cleared and presented first, so the captured frame differs from a cleared one
  // only by what the entry drew.
  FlipScreen();
  static std::vector<uint32_t>* shown;
  static int shownWidth, shownHeight;
  std::vector<uint32_t> frame;
  shown = &frame;
  SetUserMessageHook([](void*, unsigned int message, uintptr_t wParam, intptr_t) {
    if (message == plat::kMsgChar && wParam == '\r') {
      // The frame presented to the window is captured at Enter, while the field is still shown.
      plat::test::GetPresentedFrame(&shownWidth, &shownHeight, shown);
    }
    return 0;
  });
  Script({T("Hi"), K(SDLK_RETURN)});
  char buffer[9] = {};
  ASSERT_EQ(InputText(100, 200, 8, buffer, 0), 1);
  SetUserMessageHook(nullptr);
  ASSERT_EQ(shownWidth, 640);
  // The presented frame is the full 640×480 client area.
  ASSERT_EQ(shownHeight, 480);
  int lit = 0;
  for (int y = 200; y < 200 + GetFontSize(); ++y)
    for (int x = 100; x < 100 + GetDrawStringWidth("Hi", 2, 0); ++x) lit += frame[size_t(y) * 640 + size_t(x)] == 0xFFFFFFu;
  EXPECT_GT(lit, 0) << "the typed text at the field's place";
}

}  // namespace
