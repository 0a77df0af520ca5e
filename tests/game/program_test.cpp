// The program's spine: the frame gate, the input, and the orderly ends that
// write the records file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <limits>

#include "game_fixture.h"
#include "platform/system.h"

namespace {

void SleepMs(long ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

// The first tick runs a frame at once; a tick 16 ms after a frame runs
// nothing, one 17 ms after it runs the next.
TEST_F(GameTest, AFrameRunsOnlyWhenMoreThan16MsHavePassed) {
  StartTheGame();
  EXPECT_EQ(LastFrameTime, 0);
  ServiceMessages();
  const uint32_t start = plat::TimeGetTime();
  plat::test::SetKeyDown(57, true);  // skips the intro movie in the first frame
  RunFrame();
  plat::test::SetKeyDown(57, false);
  EXPECT_EQ(LastFrameTime, static_cast<int>(start));
  ASSERT_EQ(CurrentScene, kSceneTitle);
  // A frame takes time of its own (loading, the flip); count from its start.
  plat::test::UseVirtualClock(true, static_cast<uint32_t>(LastFrameTime) + 16);
  const int idle = TitleIdleFrames;
  RunFrame();
  EXPECT_EQ(LastFrameTime, static_cast<int>(start));
  EXPECT_EQ(TitleIdleFrames, idle);
  plat::test::AdvanceClock(1);
  RunFrame();
  EXPECT_EQ(LastFrameTime, static_cast<int>(start) + 17);
  EXPECT_EQ(TitleIdleFrames, idle + 1);
}

// The first tick runs a frame whatever the millisecond clock reads (the
// machine may have been up for weeks), and the 17 ms rule then counts
// across the clock's wrap and across a pause longer than half its range.
TEST_F(GameTest, TheFirstFrameRunsWhateverTheClockReads) {
  const uint32_t starts[] = {0, 16, 0x7FFFFFF0u, 0x80000000u, 0xC0000000u, 0xFFFFFFF5u};
  for (const uint32_t start : starts) {
    SCOPED_TRACE(start);
    ResetProgram();
    StartTheGame();
    ServiceMessages();
    plat::test::UseVirtualClock(true, start);
    plat::test::SetKeyDown(57, true);  // skips the intro movie
    RunFrame();
    plat::test::SetKeyDown(57, false);
    EXPECT_EQ(LastFrameTime, static_cast<int>(start));
    ASSERT_EQ(CurrentScene, kSceneTitle);
    const int idle = TitleIdleFrames;
    plat::test::UseVirtualClock(true, start + 16);
    RunFrame();
    EXPECT_EQ(TitleIdleFrames, idle);
    plat::test::AdvanceClock(1);
    RunFrame();
    EXPECT_EQ(TitleIdleFrames, idle + 1);
    EXPECT_EQ(LastFrameTime, static_cast<int>(start + 17));
    // Paused (the window inactive) for 25 days: the next tick runs a frame.
    plat::test::UseVirtualClock(true, start + 17 + 0x80000010u);
    RunFrame();
    EXPECT_EQ(TitleIdleFrames, idle + 2);
  }
}

// Between frames the loop waits until the next one is due instead of
// asking the clock again and again: on the virtual clock, which only waits
// move, it runs a frame every 17 ms with a few passes of the loop each, and
// a message that comes in ends the wait at once.
TEST_F(GameTest, TheLoopWaitsForTheNextFrame) {
  StartTheGame();
  ToTitle();
  static uint32_t start;
  static int looks;  // how often the loop looked for events
  static bool closed;
  start = plat::TimeGetTime();
  looks = 0;
  closed = false;
  const int idle = TitleIdleFrames;
  // A scripted step held back: its gate is asked at every look for events,
  // and closes the window once 60 frames' time has passed (or the loop spins).
  plat::test::ScriptKey('a');
  plat::test::SetScriptGate([] {
    if (!closed && (++looks == 20000 || plat::TimeGetTime() - start > 60 * 17)) {
      plat::test::InjectClose();
      closed = true;
    }
    return false;
  });
  RunGameLoop();
  EXPECT_EQ(TitleIdleFrames - idle, 60);
  EXPECT_EQ(static_cast<uint32_t>(LastFrameTime), start + 60 * 17);
  EXPECT_LE(looks, 60 * 8);
}

// Up and down together give down, left and right together give right; the
// keys Z to W are buttons 0 to 7, and the first joypad counts as well.
TEST_F(GameTest, PadBitsBecomeDirectionsAndButtons) {
  StartTheGame();
  ToTitle();
  const struct {
    int bits, x, y;
    std::vector<int> buttons;
  } cases[] = {
      {kUp | kDown, 0, -1, {}},
      {kLeft | kRight, 1, 0, {}},
      {kUp | kLeft, -1, 1, {}},
      {kButton0 | kButton1 | 0x800, 0, 0, {0, 1, 7}},
      {0, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    Tick(c.bits);
    EXPECT_EQ(InputX, c.x);
    EXPECT_EQ(InputY, c.y);
    for (int k = 0; k < 8; ++k) {
      const bool down = std::find(c.buttons.begin(), c.buttons.end(), k) != c.buttons.end();
      EXPECT_EQ(InputButtons[k], down ? 1 : 0) << k;
    }
  }
  // The joypad: stick to the left and its second button.
  ResetProgram();
  const int pad = plat::test::AttachFakeJoypad("pad");
  ASSERT_GE(pad, 0);
  StartTheGame();
  plat::test::SetFakeJoypad(pad, -32768, 0, 0x2);
  Tick();
  EXPECT_EQ(InputX, -1);
  EXPECT_EQ(InputButtons[1], 1);
}

// Esc, closing the window and a termination signal each end the loop after
// the frame in progress, and the end writes the records as they stand, in
// the file's 240 bytes, also when the game started without one.
TEST_F(GameTest, EveryOrderlyEndWritesTheRecordsFile) {
  const struct {
    const char* name;
    void (*end)();
  } ways[] = {
      {"Esc", [] { plat::test::SetKeyDown(1, true); }},
      {"close", [] { plat::test::InjectClose(); }},
      {"signal", [] { plat::test::InjectTerminationSignal(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    std::remove(RecordsPath().c_str());
    ResetProgram();
    StartTheGame();
    ToTitle();
    Tick();
    Records[0] = {1234567.0, 12.34, 7.0};
    Records[9] = {1.0, 0.01, 0.0};
    way.end();
    plat::test::AdvanceClock(17);
    RunGameLoop();
    EXPECT_EQ(CurrentScene, kSceneTitle);
    EndGame();
    plat::test::ReleaseAllKeys();
    const std::vector<double> expected = {1234567.0, 12.34, 7.0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0,         0,     0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.01, 0};
    EXPECT_EQ(ReadFileBytes(RecordsPath()), RecordBytes(expected));
  }
}

// The records file is trusted only where sane: a value that is not a
// finite, non-negative number reads as 0.
TEST_F(GameTest, RecordsFileIsValidatedOnRead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    std::vector<unsigned char> file;
    ResultRecord first;
  } cases[] = {
      {"whole", RecordBytes({500.0, 1.5, 2.0}), {500.0, 1.5, 2.0}},
      {"not numbers", RecordBytes({nan, inf, -3.0}), {0.0, 0.0, 0.0}},
      {"missing", {}, {0.0, 0.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(RecordsPath().c_str());
    if (!c.file.empty()) WriteFileBytes(RecordsPath(), c.file);
    Records[1].score = 99.0;
    ReadRecordsFile();
    EXPECT_EQ(Records[0].score, c.first.score);
    EXPECT_EQ(Records[0].playTime, c.first.playTime);
    EXPECT_EQ(Records[0].bestCombo, c.first.bestCombo);
    EXPECT_EQ(Records[1].score, 0.0);
  }
}

// A file cut short keeps every whole record it holds; only the records it
// does not cover are zero, and the next orderly end writes all 240 bytes.
TEST_F(GameTest, AShortRecordsFileKeepsItsWholeRecords) {
  std::vector<double> values;
  for (int i = 0; i < 10; ++i) values.insert(values.end(), {1000.0 - i, 0.5 * i, 1.0 * i});
  const auto full = RecordBytes(values);
  const struct {
    size_t size;
    int kept;
  } cases[] = {{239, 9}, {216, 9}, {215, 8}, {24 * 3 + 10, 3}, {23, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WriteFileBytes(RecordsPath(), std::vector<unsigned char>(full.begin(), full.begin() + c.size));
    Records[9].score = 99.0;
    ReadRecordsFile();
    for (int i = 0; i < 10; ++i) {
      const bool kept = i < c.kept;
      EXPECT_EQ(Records[i].score, kept ? values[3 * i] : 0.0) << i;
      EXPECT_EQ(Records[i].playTime, kept ? values[3 * i + 1] : 0.0) << i;
      EXPECT_EQ(Records[i].bestCombo, kept ? values[3 * i + 2] : 0.0) << i;
    }
    ASSERT_TRUE(WriteRecordsFile());
    std::vector<double> expected(values.begin(), values.begin() + 3 * c.kept);
    EXPECT_EQ(ReadFileBytes(RecordsPath()), RecordBytes(expected));
  }
}

// The file is replaced whole: when it cannot be written, the old one stays.
TEST_F(GameTest, AFailedWriteLeavesTheOldRecords) {
  const auto old = RecordBytes({300.0, 2.0, 1.0});
  WriteFileBytes(RecordsPath(), old);
  Records[0].score = 900.0;
  plat::test::FailNext(plat::Fault::FileReplace);
  EXPECT_FALSE(WriteRecordsFile());
  EXPECT_EQ(ReadFileBytes(RecordsPath()), old);
  EXPECT_TRUE(WriteRecordsFile());
  EXPECT_EQ(ReadFileBytes(RecordsPath()), RecordBytes({900.0, 0.0, 0.0}));
  // No temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_ + "/map")) ++entries;
  EXPECT_EQ(entries, 7);
}

// The program itself, ended from a terminal: SIGINT and SIGTERM close it as
// its window's closing does, with exit code 0 and the records file written.
TEST_F(GameTest, TerminationSignalsEndTheProgramInOrder) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    std::remove(RecordsPath().c_str());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The program starts as from a shell: this test process's own handlers
      // (from the games it ran) must not answer for it before it has its own.
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      execl(GRALT_GAME_PROGRAM, GRALT_GAME_PROGRAM, nullptr);
      _exit(127);
    }
    // Ready once the program (not the test's copy before exec) catches it.
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    const std::string program = std::filesystem::canonical(GRALT_GAME_PROGRAM).string();
    bool ready = false;
    for (int i = 0; i < 2000 && !ready; ++i) {
      std::error_code ec;
      const bool running = std::filesystem::read_symlink(exe, ec).string() == program;
      std::ifstream in(status);
      std::string line;
      while (running && std::getline(in, line)) {
        if (line.rfind("SigCgt:", 0) == 0) {
          const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
          ready = (mask >> (signal - 1)) & 1;
        }
      }
      if (!ready) SleepMs(5);
    }
    ASSERT_TRUE(ready);
    kill(pid, signal);
    int wstatus = 0;
    pid_t done = 0;
    for (int i = 0; i < 6000 && done == 0; ++i) {
      done = waitpid(pid, &wstatus, WNOHANG);
      if (done == 0) SleepMs(5);
    }
    if (done == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      FAIL() << "the game did not end";
    }
    ASSERT_TRUE(WIFEXITED(wstatus));
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(ReadFileBytes(RecordsPath()).size(), 240u);
  }
}

// Another program on this library runs (this test process, holding the
// double-start lock): the game ends at once with code 0, touches no records,
// and says on stderr why, naming the lock.
TEST_F(GameTest, ASecondStartSaysWhyItEnds) {
  ASSERT_TRUE(plat::AcquireInstanceLock());
  std::remove(RecordsPath().c_str());
  const std::string said = dir_ + "/said";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0) _exit(126);
    execl(GRALT_GAME_PROGRAM, GRALT_GAME_PROGRAM, nullptr);
    _exit(127);
  }
  int wstatus = 0;
  pid_t done = 0;
  for (int i = 0; i < 6000 && done == 0; ++i) {
    done = waitpid(pid, &wstatus, WNOHANG);
    if (done == 0) SleepMs(5);
  }
  plat::ReleaseInstanceLock();
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
    FAIL() << "the second start did not end";
  }
  ASSERT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  char lock[4096];
  plat::GetInstanceLockPath(lock, sizeof lock);
  const auto bytes = ReadFileBytes(said);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            std::string("gralt: another program on this library is already running (it holds ") + lock +
                "); not starting a second one\n");
  EXPECT_FALSE(std::filesystem::exists(RecordsPath()));
}
