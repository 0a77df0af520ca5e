/*
 * Tests the application log writer. Each line begins with a millisecond count of the virtual
 * clock, measured from the fixture's set-up, and a colon. Each level of indent adds one tab, text
 * without a newline joins the next write on the same line, and a newline is written as CR LF. The
 * fixture clears the system block, points the start directory at the test process directory,
 * deletes any old log and resets the log, so each test sees only its own lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/system_data.h"
#include "gralt.h"
#include "platform/testing.h"
#include "test_support.h"

namespace {

// Reads from the test process directory rather than the current one, so it still finds the log
// after a test has changed directory.
std::string LogText() {
  auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
  return std::string(bytes.begin(), bytes.end());
}

class Log : public ::testing::Test {
 protected:
  // The virtual clock is switched on before ResetLog, so the log's time base is virtual time and a
  // line with no clock advance reads 0. The start directory must be set, because without it
  // nothing is written.
  void SetUp() override {
    plat::test::UseVirtualClock(true, 1000);
    WinData.ResetAll();
    std::strcpy(WinData.StartDirectory, TestProcessDir().c_str());
    unlink((TestProcessDir() + "/AppLog.txt").c_str());
    ResetLog();
  }
  void TearDown() override { plat::test::UseVirtualClock(false); }
};

}  // namespace

// Worked trace: the first line is stamped 42, and the text written at 47 joins it without a new
// stamp. The next lines are stamped 47, with two tabs and then one, and a third LogIndentDown
// leaves the indent at 0 instead of going negative.
TEST_F(Log, PrefixTabsAndMidLineJoining) {
  plat::test::AdvanceClock(42);
  EXPECT_EQ(WriteLog("ＣＯＭの初期化... "), -1);
  plat::test::AdvanceClock(5);
  WriteLog("成功しました\n");
  LogIndentUp();
  LogIndentUp();
  WriteLog("a\n");
  LogIndentDown();
  WriteLogFmt("n=%d", 7);
  LogIndentDown();
  LogIndentDown();  // stays at 0
  WriteLog("end\n");
  EXPECT_EQ(WinData.LogIndent, 0);
  EXPECT_EQ(LogText(), std::string("42:ＣＯＭの初期化... 成功しました\r\n") + "47:\t\ta\r\n" + "47:\tn=7\r\n" +
                           "47:end\r\n");
}

TEST_F(Log, ShiftJisBytesOnDisk) {
  WriteLog("ソフト\n");
  // ソ is 0x83 0x5C: a second byte equal to '\' must pass through untouched.
  const unsigned char expected[] = {'0', ':', 0x83, 0x5C, 0x83, 0x74, 0x83, 0x67, '\r', '\n'};
  // The comparison is byte for byte, so any escaping or path handling of the 0x5C byte would show
  // up as a changed length.
  auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
  EXPECT_EQ(bytes, std::vector<unsigned char>(std::begin(expected), std::end(expected)));
}

// An empty write neither ends the line nor starts a new prefix.
TEST_F(Log, EmptyTextKeepsLineState) {
  WriteLog("abc");
  WriteLog("");
  WriteLog("def\n");
  EXPECT_EQ(LogText(), "0:abcdef\r\n");
}

// With the log disabled and no file open, reset reports 0, a write fails with -1, the indent stays
// at 0 and no file is made.
TEST_F(Log, DisabledWritesNothing) {
  unlink((TestProcessDir() + "/AppLog.txt").c_str());
  WinData.LogDisabled = 1;
  WinData.LogFileOpened = 0;
  EXPECT_EQ(ResetLog(), 0);
  EXPECT_EQ(WriteLog("x\n"), -1);
  LogIndentUp();
  EXPECT_EQ(WinData.LogIndent, 0);
  EXPECT_FALSE(FileExists(TestProcessDir() + "/AppLog.txt"));
}

// An empty start directory leaves nowhere to write, so the write fails with -1 and no file
// appears.
TEST_F(Log, NothingBeforeStartDirectoryIsKnown) {
  unlink((TestProcessDir() + "/AppLog.txt").c_str());
  WinData.StartDirectory[0] = '\0';
  EXPECT_EQ(WriteLog("x\n"), -1);
  EXPECT_FALSE(FileExists(TestProcessDir() + "/AppLog.txt"));
}

// The log goes to the start directory, not the current "sub", and the current directory is the
// same after the write.
TEST_F(Log, WritesIntoStartDirectoryAndRestoresCurrent) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  ASSERT_EQ(chdir("sub"), 0);
  WriteLog("here\n");
  char cwd[260];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), TestProcessDir() + "/sub");
  ASSERT_EQ(chdir(".."), 0);
  EXPECT_EQ(LogText(), "0:here\r\n");
}

// 3000 characters are cut to 1022 before CR LF is added.
TEST_F(Log, FormattedTextIsBounded) {
  std::string longText(3000, 'x');
  WriteLogFmt("%s", longText.c_str());
  std::string text = LogText();
  // 1022 characters of text survive, then the appended line end.
  EXPECT_EQ(text, "0:" + std::string(1022, 'x') + "\r\n");
}

// Eight levels of 61 characters add 488 characters to the path, so a 260-character buffer could
// not hold it for the restore.
TEST_F(Log, RestoresACurrentDirectoryDeeperThanItsOwnLimit) {
  // A current directory whose path is far longer than 260 characters.
  std::string deep = TestProcessDir();
  for (int i = 0; i < 8; ++i) {
    deep += "/" + std::string(60, 'd');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  ASSERT_EQ(chdir(deep.c_str()), 0);
  WriteLog("deep\n");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), deep);
  ASSERT_EQ(chdir(TestProcessDir().c_str()), 0);
  EXPECT_EQ(LogText(), "0:deep\r\n");
}
