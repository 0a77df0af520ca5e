// The typed-character ring.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "core/input.h"
#include "core/system_data.h"
#include "gralt.h"
#include "platform/testing.h"
#include "test_support.h"

int IsSjisLeadByte(const char* p);

namespace {

std::string LogText() {
  auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
  return std::string(bytes.begin(), bytes.end());
}

class CharBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    WinData.ResetAll();
    std::strcpy(WinData.StartDirectory, TestProcessDir().c_str());
    WinData.Active = 1;  // message servicing returns at once
    unlink((TestProcessDir() + "/AppLog.txt").c_str());
    ResetLog();
    CharCodeBuffer.Reset();
  }
  void TearDown() override { CharCodeBuffer.Reset(); }

  static void Push(const char* bytes) {
    for (const char* p = bytes; *p; ++p) ASSERT_EQ(PushInputChar(static_cast<unsigned char>(*p)), 0);
  }
};

TEST_F(CharBuffer, HoldsAtMost1024BytesInOrder) {
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushInputChar(static_cast<unsigned char>(i % 251 + 1)), 0) << i;
  EXPECT_EQ(PushInputChar('x'), -1);
  EXPECT_EQ(CharCodeBuffer.ReadIndex, 0);
  EXPECT_EQ(CharCodeBuffer.WriteIndex, 1024);
  // One read makes room for exactly one byte, which then wraps to slot 0.
  EXPECT_EQ(ReadInputByte(1), 1);
  EXPECT_EQ(PushInputChar('y'), 0);
  EXPECT_EQ(PushInputChar('z'), -1);
  EXPECT_EQ(CharCodeBuffer.WriteIndex, 0);
  for (int i = 1; i < 1024; ++i) ASSERT_EQ(ReadInputByte(1), i % 251 + 1) << i;
  EXPECT_EQ(ReadInputByte(1), 'y');
  EXPECT_EQ(ReadInputByte(1), 0);  // empty
}

TEST_F(CharBuffer, ReadByteWithAndWithoutConsuming) {
  Push("\x82\xA0");
  EXPECT_EQ(ReadInputByte(0), 0x82);  // bytes come back unsigned
  EXPECT_EQ(ReadInputByte(0), 0x82);
  EXPECT_EQ(ReadInputByte(1), 0x82);
  EXPECT_EQ(ReadInputByte(1), 0xA0);
  EXPECT_EQ(ReadInputByte(1), 0);
}

TEST_F(CharBuffer, TwoByteCharactersAreReadWhole) {
  char c[2];
  // A lead byte alone waits for its second byte.
  ASSERT_EQ(PushInputChar(0x82), 0);
  EXPECT_EQ(ReadInputChar(c, 1), 0);
  EXPECT_EQ(CharCodeBuffer.ReadIndex, 0);
  ASSERT_EQ(PushInputChar(0xA0), 0);

  // Peeking returns the character and leaves both bytes.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ReadInputChar(c, 0), 2);
    EXPECT_EQ(static_cast<unsigned char>(c[0]), 0x82);
    EXPECT_EQ(static_cast<unsigned char>(c[1]), 0xA0);
  }
  EXPECT_EQ(ReadInputChar(c, 1), 2);
  EXPECT_EQ(CharCodeBuffer.ReadIndex, 2);

  // One-byte characters: ASCII, half-width kana, the editing-key codes.
  Push("a\xB1\x1D");
  for (int expected : {int('a'), 0xB1, 0x1D}) {
    EXPECT_EQ(ReadInputChar(c, 0), 1);
    EXPECT_EQ(ReadInputChar(c, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(c[0]), expected);
    EXPECT_EQ(c[1], 0);
  }
  EXPECT_EQ(ReadInputChar(c, 1), 0);
  EXPECT_EQ(c[0], 0);
}

TEST_F(CharBuffer, TwoByteCharacterAcrossTheWrap) {
  for (int i = 0; i < 1024; ++i) PushInputChar('.');
  for (int i = 0; i < 1024; ++i) ReadInputByte(1);
  Push("\x88\x9F");  // lead byte in the last slot, second byte in slot 0
  char c[2];
  EXPECT_EQ(ReadInputChar(c, 0), 2);
  EXPECT_EQ(CharCodeBuffer.ReadIndex, 1024);
  EXPECT_EQ(ReadInputChar(c, 1), 2);
  EXPECT_EQ(static_cast<unsigned char>(c[1]), 0x9F);
  EXPECT_EQ(CharCodeBuffer.ReadIndex, 1);
}

// The full ring keeps or drops a two-byte character whole: a lone lead byte
// left at its end would take the next byte typed as its second one.
TEST_F(CharBuffer, FullRingDropsTwoByteCharactersWhole) {
  char c[2];
  // The second byte finds the ring full: the lead byte goes too.
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(PushInputChar('a'), 0);
  ASSERT_EQ(PushInputChar(0x82), 0);
  EXPECT_EQ(PushInputChar(0xA0), -1);
  EXPECT_EQ(CharCodeBuffer.WriteIndex, 1023);
  ASSERT_EQ(PushInputChar('\r'), 0);
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(ReadInputChar(c, 1), 1);
  EXPECT_EQ(ReadInputChar(c, 1), 1);
  EXPECT_EQ(c[0], '\r');

  // The lead byte finds the ring full: its second byte is dropped even when
  // a read has made room for it meanwhile.
  CharCodeBuffer.Reset();
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushInputChar('a'), 0);
  EXPECT_EQ(PushInputChar(0x82), -1);
  ReadInputByte(1);
  EXPECT_EQ(PushInputChar(0xA2), -1);
  EXPECT_EQ(PushInputChar('b'), 0);
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(ReadInputByte(1), 'a');
  EXPECT_EQ(ReadInputByte(1), 'b');
}

TEST_F(CharBuffer, ByteFFIsDeliveredAndLogged) {
  ASSERT_EQ(PushInputChar(0xFF), 0);
  EXPECT_EQ(ReadInputByte(1), 0xFF);
  EXPECT_NE(LogText().find("おいおいおい\r\n"), std::string::npos);
}

TEST_F(CharBuffer, KeyMapAndMappedCodes) {
  const unsigned expected[][2] = {{0x2E, 0x10}, {0x25, 0x1D}, {0x27, 0x1C}, {0x26, 0x1E}, {0x28, 0x1F}};
  int rows = 0;
  for (const KeyCharPair* pair = KeyCharMap; pair->VirtualKey != 0; ++pair, ++rows) {
    ASSERT_LT(rows, 5);
    EXPECT_EQ(pair->VirtualKey, expected[rows][0]);
    EXPECT_EQ(pair->Code, expected[rows][1]);
    EXPECT_EQ(IsMappedKeyCode(pair->Code), 1);
  }
  EXPECT_EQ(rows, 5);
  for (int code : {0x00, 0x08, 0x09, 0x0D, 0x1B, 0x2E, 0x25, int('a')})
    EXPECT_EQ(IsMappedKeyCode(static_cast<unsigned char>(code)), 0) << code;
}

TEST_F(CharBuffer, InitEmptiesTheRingAndLogs) {
  Push("abc");
  EXPECT_EQ(InitCharBuffer(), 0);
  EXPECT_EQ(ReadInputByte(1), 0);
  EXPECT_NE(LogText().find("文字コードバッファの初期化を行います... 完了しました\r\n"), std::string::npos);
}

TEST_F(CharBuffer, ClearDrainsUpToAZeroByteThenEmpties) {
  CharCodeBuffer.ReadIndex = CharCodeBuffer.WriteIndex = 7;
  EXPECT_EQ(ClearCharBuffer(), 0);
  EXPECT_EQ(CharCodeBuffer.ReadIndex, 0);
  EXPECT_EQ(CharCodeBuffer.WriteIndex, 0);

  Push("ab");
  PushInputChar(0);
  Push("cd");
  EXPECT_EQ(ClearCharBuffer(), 0);
  EXPECT_EQ(ReadInputByte(1), 0);
  EXPECT_EQ(CharCodeBuffer.WriteIndex, 0);
}

TEST_F(CharBuffer, WaitingReads) {
  char c[2];
  PushInputChar(0);
  PushInputChar(0);
  Push("x\x82\xA0");
  EXPECT_EQ(WaitInputByte(1), 'x');  // zero bytes are skipped when consuming
  EXPECT_EQ(WaitInputChar(c, 0), 2);
  EXPECT_EQ(WaitInputChar(c, 1), 2);
  EXPECT_EQ(static_cast<unsigned char>(c[0]), 0x82);
  Push("y");
  EXPECT_EQ(WaitInputByte(0), 'y');
  EXPECT_EQ(ReadInputByte(0), 'y');

  // Once message servicing reports the end, the waits give up with 0.
  WinData.QuitFlag = 1;
  EXPECT_EQ(WaitInputByte(1), 0);
  EXPECT_EQ(WaitInputByte(0), 0);
  ReadInputByte(1);
  PushInputChar(0x82);
  EXPECT_EQ(WaitInputChar(c, 1), 0);
  EXPECT_EQ(ReadInputByte(0), 0x82);  // the lone lead byte still waits
}

TEST_F(CharBuffer, LeadBytes) {
  const unsigned char leads[] = {0x81, 0x9F, 0xE0, 0xFC};
  const unsigned char others[] = {0x00, 0x41, 0x80, 0xA0, 0xDF, 0xFD, 0xFF};
  for (unsigned char b : leads) EXPECT_EQ(IsSjisLeadByte(reinterpret_cast<const char*>(&b)), 1) << int(b);
  for (unsigned char b : others) EXPECT_EQ(IsSjisLeadByte(reinterpret_cast<const char*>(&b)), 0) << int(b);
}

}  // namespace
