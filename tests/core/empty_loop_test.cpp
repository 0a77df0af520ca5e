// The example program, run headless: SIGINT ends it in order with code 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "test_support.h"

namespace {

// Finds the example program next to the test binary: the last path component of /proc/self/exe is
// dropped and ../examples/empty_loop is appended. If readlink fails, an empty path is returned and
// the access check fails.
std::string ExampleProgram() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  self[n] = '\0';
  std::string dir(self);
  dir.erase(dir.rfind('/'));
  return dir + "/../examples/empty_loop";
}

std::string ReadText(const std::string& path) {
  auto bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void SleepMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

TEST(EmptyLoop, InterruptEndsTheLibraryInOrder) {
  const std::string program = ExampleProgram();
  ASSERT_EQ(access(program.c_str(), X_OK), 0) << program;
  const std::string dir = TestProcessDir() + "/empty_loop";
  // The result is ignored, so a directory left by an earlier run is reused.
  mkdir(dir.c_str(), 0700);
  const std::string log = dir + "/AppLog.txt";

  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child runs inside its own directory so its AppLog.txt lands there; exit code 127 reports
    // a failed chdir or exec.
    if (chdir(dir.c_str()) == 0) execl(program.c_str(), program.c_str(), nullptr);
    _exit(127);
  }
  // The handler is in place before the log is started.
  for (int i = 0; i < 2000 && ReadText(log).find("ＣＯＭの初期化") == std::string::npos; ++i) {
    SleepMs(5);
  }
  // This follows a wait of up to about ten seconds, 2000 polls of 5 ms, for the log line; the
  // signal is sent even if the line never appears.
  kill(pid, SIGINT);
  int status = 0;
  pid_t done = 0;
  // The child is polled for up to about twenty seconds without blocking.
  for (int i = 0; i < 4000 && done == 0; ++i) {
    done = waitpid(pid, &status, WNOHANG);
    if (done == 0) SleepMs(5);
  }
  if (done == 0) {
    // The child is killed and reaped so that no process outlives a failed test.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "empty_loop did not end after SIGINT";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("ウインドウが破棄されようとしています"), std::string::npos);
  EXPECT_NE(text.find("ＣＯＭを終了... 完了"), std::string::npos);
}
