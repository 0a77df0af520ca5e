/*
 * Death tests for the fatal-error exit. Each test starts the library and lets a child process end
 * through ExitWithError or ExitWithErrorFmt with code 255. It then checks the log for the error
 * text, the shutdown line and the closing line. One test raises a second fatal error from the
 * close message, and another pauses the program first.
 */
#include "library_fixture.h"

namespace {

class ErrorExit : public LibraryTest {};

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size check comes first so the offset given to compare cannot wrap; a 3-byte s against a
  // 5-byte tail returns false.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

int FatalOnClose(void*, unsigned int message, uintptr_t, intptr_t) {
  if (message == plat::kMsgClose) ExitWithError("終了処理中の致命的エラー");
  return 0;
}

}  // namespace

TEST_F(ErrorExit, ShutsDownAndEndsWith255) {
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EXIT(ExitWithErrorFmt("致命的なエラー %d\n", 3), ::testing::ExitedWithCode(255), "");
  std::string log = Log();
  EXPECT_TRUE(LogHasInOrder({"致命的なエラー 3\r\n", "ＣＯＭを終了... 完了\r\n"}));
  // The text's own newline and the added one give a line of only the prefix.
  EXPECT_NE(log.find("致命的なエラー 3\r\n"), std::string::npos);
  size_t at = log.find("致命的なエラー 3\r\n") + std::strlen("致命的なエラー 3\r\n");
  size_t colon = log.find(':', at);
  ASSERT_NE(colon, std::string::npos);
  EXPECT_EQ(log.compare(colon, 3, ":\r\n"), 0);
  EXPECT_TRUE(EndsWith(log, "ソフトをエラー終了します"));
  EXPECT_FALSE(EndsWith(log, "\r\n"));
}

TEST_F(ErrorExit, FatalErrorDuringItsOwnShutdownDoesNotRecurse) {
  ASSERT_EQ(StartLibrary(), 0);
  SetUserMessageHook(FatalOnClose);
  EXPECT_EXIT(ExitWithError("最初のエラー"), ::testing::ExitedWithCode(255), "");
  std::string log = Log();
  EXPECT_TRUE(LogHasInOrder({"最初のエラー\r\n", "終了処理中の致命的エラー\r\n", "ソフトをエラー終了します"}));
  // Searching again from one past the first hit shows the first message was logged once, though
  // the hook's error ran inside its shutdown.
  EXPECT_EQ(log.find("最初のエラー", log.find("最初のエラー") + 1), std::string::npos);
  EXPECT_TRUE(EndsWith(log, "ソフトをエラー終了します"));
}

TEST_F(ErrorExit, ShutdownWhileInactiveDoesNotWaitForActivation) {
  ASSERT_EQ(StartLibrary(), 0);
  // Take the deactivation without pausing, then pause for real.
  SetAlwaysRun(1);
  plat::test::InjectActivation(false);
  ServiceMessages();
  SetAlwaysRun(0);
  ASSERT_EQ(WinData.Active, 0);
  // A fatal error while paused must still end the program by itself.
  EXPECT_EXIT(
      {
        alarm(20);
        ExitWithError("一時停止中のエラー");
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"一時停止中のエラー\r\n", "ＣＯＭを終了... 完了\r\n", "ソフトをエラー終了します"}));
}
