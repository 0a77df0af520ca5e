// Keys, pads and typed characters through a running library: SDL events and
// the test controls reach the queries and the ring by the real paths.
#include <SDL.h>

#include "core/input.h"
#include "library_fixture.h"

namespace {

// The next typed character, servicing messages a bounded number of times
// while the ring is empty (a lost message fails the test, never hangs it).
int NextTypedChar(char* c) {
  for (int i = 0; i < 20; ++i) {
    if (const int n = ReadInputChar(c, 1)) return n;
    if (ServiceMessages() != 0) break;
  }
  return 0;
}

class InputInLibrary : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    plat::test::ResetInputFakes();
  }
  void TearDown() override {
    LibraryTest::TearDown();
    plat::test::ResetInputFakes();
  }
};

TEST_F(InputInLibrary, TypedTextAndEditingKeysReachTheRing) {
  ASSERT_EQ(StartLibrary(), 0);
  plat::test::InjectText("a");
  plat::test::InjectText(reinterpret_cast<const char*>(u8"あ"));  // typed text is UTF-8
  plat::test::InjectKey(SDLK_LEFT, true);
  plat::test::InjectKey(SDLK_RETURN, true);
  char c[2];
  EXPECT_EQ(NextTypedChar(c), 1);
  EXPECT_EQ(c[0], 'a');
  EXPECT_EQ(NextTypedChar(c), 2);
  EXPECT_EQ(std::string(c, 2), "あ");
  EXPECT_EQ(NextTypedChar(c), 1);
  EXPECT_EQ(c[0], 0x1D);
  EXPECT_EQ(NextTypedChar(c), 1);
  EXPECT_EQ(c[0], 0x0D);
}

TEST_F(InputInLibrary, ClearTakesTheTextStillWaitingInTheQueue) {
  ASSERT_EQ(StartLibrary(), 0);
  ASSERT_EQ(PushInputChar('x'), 0);
  plat::test::InjectText("abc");
  EXPECT_EQ(ClearCharBuffer(), 0);
  char c[2];
  EXPECT_EQ(NextTypedChar(c), 0);
}

TEST_F(InputInLibrary, KeysAndPadsAfterStartAndAfterEnd) {
  plat::test::AttachFakeJoypad("Test Pad");
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_TRUE(LogHasInOrder({"DirectInput関係初期化処理\r\n", "デバイスの登録名:Test Pad\r\n",
                             "DirectInput 関連の初期化は正常に終了しました\r\n",
                             "文字コードバッファの初期化を行います... 完了しました\r\n"}));
  EXPECT_EQ(GetJoypadCount(), 1);
  plat::test::SetKeyDown(1, true);  // Esc
  plat::test::AdvanceClock(1);
  EXPECT_EQ(IsKeyDown(1), 1);
  EXPECT_EQ(GetFirstPressedKey(), 1);
  EXPECT_EQ(GetPadInputBits(0x1001), 0x1000);
  EndLibrary();
  EXPECT_TRUE(LogHasInOrder({"DirectInput 関連の終了処理... 完了\r\n"}));
}

}  // namespace
