// Start-up and shut-down: their orders, the unwinding of a failed start,
// repeated calls, the log switch and the double-start check.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <gmock/gmock.h>

#include "library_fixture.h"

using StartupTest = LibraryTest;

TEST_F(StartupTest, StartsAndEndsInOrder) {
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(WinData.LibraryRunning, 1);
  EXPECT_TRUE(plat::IsWindow(WinData.MainWindow));
  EXPECT_EQ(plat::ComInitCount(), 1);
  EXPECT_EQ(IsAppActive(), 1);
  // The client area is exactly the screen size after the fit.
  RECT client;
  GetClientScreenRect(&client);
  EXPECT_EQ(client.right - client.left, 640);
  EXPECT_EQ(client.bottom - client.top, 480);

  EXPECT_EQ(EndLibrary(), 0);
  EXPECT_EQ(WinData.LibraryRunning, 0);
  EXPECT_EQ(WinData.QuitFlag, 1);
  EXPECT_EQ(WinData.WindowDestroyed, 1);
  EXPECT_EQ(plat::ComInitCount(), 0);
  EXPECT_TRUE(LogHasInOrder({
      "システムの情報を出力します\r\n",
      "ＣＯＭの初期化... 成功しました\r\n",
      "ソフトの２重起動検査... ２重起動はされていませんでした\r\n",
      "ウインドウクラスを登録します... 登録に成功しました\r\n",
      "ウインドウモード起動用のウインドウを作成します\r\n",
      "タイマーの精度を検査します\r\n",
      "ウインドウを閉じようとしています\r\n",
      "ウインドウが破棄されようとしています\r\n",
      "ソフトを終了する準備が整いました\r\n",
      "ＣＯＭを終了... 完了\r\n",
  }));
}

TEST_F(StartupTest, FullScreenStartHidesTheCursor) {
  PresetWindowMode(0);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(IsCursorShown(), 0);
  EXPECT_EQ(IsWindowMode(), 0);
  EXPECT_TRUE(LogHasInOrder({"フルスクリーンモード用のウインドウを作成します\r\n",
                             "カーソルを不可視にしました\r\n"}));
}

TEST_F(StartupTest, FailedStepUnwindsEverythingStarted) {
  struct Case {
    plat::Fault fault;
    const char* reason;
    bool windowMade;
  };
  const Case cases[] = {
      {plat::Fault::ComInit, "ＣＯＭの初期化に失敗しました\r\n", false},
      {plat::Fault::WindowRegisterClass, "ウインドウクラスの登録に失敗しました\r\n", false},
      {plat::Fault::WindowCreate, "ウインドウの作成に失敗しました\r\n", false},
      {plat::Fault::DinputCreate, "ウインドウを閉じようとしています\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ResetLibraryState();
    PresetWindowMode(1);
    plat::test::FailNext(c.fault);
    EXPECT_EQ(StartLibrary(), -1);
    EXPECT_EQ(WinData.LibraryRunning, 0);
    EXPECT_EQ(plat::ComInitCount(), 0);
    EXPECT_FALSE(plat::IsWindow(WinData.MainWindow));
    EXPECT_TRUE(LogHasInOrder({c.reason}));
    EXPECT_EQ(Log().find("ウインドウが破棄されようとしています") != std::string::npos,
              c.windowMade);
    // Everything was released: the class can be registered afresh.
    EXPECT_TRUE(plat::RegisterWindowClass("Gralt", [](void*, uint32_t, uintptr_t, intptr_t) {
      return intptr_t{0};
    }, 0, false));
  }
}

TEST_F(StartupTest, FatalDeviceFailureShutsDownBeforeTheProcessEnds) {
  plat::test::FailNext(plat::Fault::DdrawCreate);
  EXPECT_EXIT(StartLibrary(), ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"DirectDrawオブジェクトの作成に失敗しました\r\n",
                             "ウインドウが破棄されようとしています\r\n", "ＣＯＭを終了... 完了\r\n",
                             "ソフトをエラー終了します"}));
}

TEST_F(StartupTest, SecondStartTakesTheRunningLibraryDown) {
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(StartLibrary(), -1);
  EXPECT_EQ(WinData.LibraryRunning, 0);
  EXPECT_EQ(WinData.QuitFlag, 1);
  EXPECT_EQ(plat::ComInitCount(), 0);
}

TEST_F(StartupTest, EndAfterTheUserClosedTheWindow) {
  ASSERT_EQ(StartLibrary(), 0);
  plat::test::InjectClose();
  while (ServiceMessages() == 0) {
  }
  EXPECT_EQ(IsCloseRequested(), 0);  // the user closed it, not the library
  EXPECT_EQ(EndLibrary(), 0);
  // The window was gone already: shut-down neither closes it again nor waits.
  EXPECT_EQ(Log().find("ウインドウを閉じようとしています"),
            Log().rfind("ウインドウを閉じようとしています"));
  std::string before = Log();
  EXPECT_EQ(EndLibrary(), 0);  // a second end changes nothing visible
  EXPECT_EQ(ServiceMessages(), -1);
  EXPECT_EQ(Log(), before);
}

TEST_F(StartupTest, LogSwitchedOffWritesNoFile) {
  unlink("AppLog.txt");
  SetLogOutput(0);
  ASSERT_EQ(StartLibrary(), 0);
  EndLibrary();
  EXPECT_FALSE(FileExists("AppLog.txt"));
}

TEST_F(StartupTest, LogSwitchedOnAfterAnUnloggedStartAppendsWithTheRawClock) {
  WriteFileBytes("AppLog.txt", {'o', 'l', 'd', '\r', '\n'});
  SetLogOutput(0);
  ASSERT_EQ(StartLibrary(), 0);
  SetLogOutput(2);  // any non-zero value switches it on
  // Never reset: not truncated, and the clock's zero point is still 0.
  const std::string now = std::to_string(plat::TimeGetTime());
  WriteLog("x\n");
  EXPECT_EQ(Log(), "old\r\n" + now + ":x\r\n");
}

TEST_F(StartupTest, TimerTestChoosesTheClockThatAdvances) {
  struct Case {
    bool counterStuck;
    const char* line;
    int usesCounter;
  };
  const Case cases[] = {
      {true, "マルチメディアタイマーを使用します タイマー分解能 : 1.00 ms \r\n", 0},
      {false, "パフォーマンスカウンターを使用します タイマー分解能 : 1000.000000 KHz \r\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ResetLibraryState();
    PresetWindowMode(1);
    plat::test::FreezeCounter(c.counterStuck);
    ASSERT_EQ(StartLibrary(), 0);
    EXPECT_TRUE(LogHasInOrder({"タイマーの精度を検査します\r\n", c.line}));
    EXPECT_EQ(WinData.UsePerformanceCounter, c.usesCounter);
    if (c.counterStuck) {
      EXPECT_TRUE(LogHasInOrder({"マルチメディアタイマー：60  パフォーマンスカウンター：0\r\n"}));
      // Without the counter the microsecond clock steps in thousands.
      EXPECT_EQ(GetMicroCount(0) % 1000, 0);
    }
    EndLibrary();
  }
}

TEST_F(StartupTest, CaptionSetBeforeStartSurvivesAndEmptyBecomesClassName) {
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_STREQ(WinData.Caption, "Gralt");
  EndLibrary();

  ResetLibraryState();
  PresetWindowMode(1);
  SetMainWindowCaption("タイトル");
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_STREQ(WinData.Caption, "タイトル");
}

namespace {

// Plays the instance that runs already: holds the lock a running one holds.
int HoldInstanceLock() {
  char path[4096];
  plat::GetInstanceLockPath(path, sizeof path);
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
  return fd;
}

}  // namespace

// It ends with code 0, as if nothing were wrong, so it says why on stderr.
TEST_F(StartupTest, SecondInstanceEndsWithCodeZero) {
  SetDoubleStartAllowed(0);
  int fd = HoldInstanceLock();
  char path[4096];
  plat::GetInstanceLockPath(path, sizeof path);
  const std::string said = std::string("gralt: another program on this library is already running (it holds ") +
                           path + "); not starting a second one\n";
  EXPECT_EXIT(
      {
        StartLibrary();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), ::testing::HasSubstr(said));
  close(fd);
  EXPECT_TRUE(LogHasInOrder({"ソフトの２重起動検査... ２重起動されています、ソフトを終了します\r\n"}));
  EXPECT_EQ(Log().find("メモリ総量"), std::string::npos);
}

TEST_F(StartupTest, SecondInstanceGoesOnWhenAllowed) {
  int fd = HoldInstanceLock();
  SetDoubleStartAllowed(1);
  EXPECT_EQ(StartLibrary(), 0);
  close(fd);
  EXPECT_TRUE(LogHasInOrder({"２重起動されていますが続行します\r\n", "メモリ総量:"}));
}

// Without a display SDL falls back on a driver that shows nothing: start-up
// refuses it with a message on the terminal, unless such a driver was asked
// for on purpose (as the tests ask for the dummy one).
TEST_F(StartupTest, WithoutADisplayStartsOnlyOnADriverAskedFor) {
  struct SavedVariable {
    const char* name;
    bool set;
    std::string value;
    explicit SavedVariable(const char* n) : name(n), set(std::getenv(n) != nullptr) {
      if (set) value = std::getenv(n);
    }
    ~SavedVariable() {
      if (set) {
        setenv(name, value.c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  } saved[] = {SavedVariable("DISPLAY"), SavedVariable("WAYLAND_DISPLAY"),
               SavedVariable("SDL_VIDEODRIVER")};
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const struct {
    const char* driver;
    int result;
  } cases[] = {{nullptr, -1}, {"offscreen", 0}, {"dummy", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.driver ? c.driver : "none asked for");
    ResetLibraryState();
    PresetWindowMode(1);
    if (c.driver) {
      setenv("SDL_VIDEODRIVER", c.driver, 1);
    } else {
      unsetenv("SDL_VIDEODRIVER");
    }
    ::testing::internal::CaptureStderr();
    {
#ifdef __SANITIZE_ADDRESS__
      // With no driver named SDL tries each one it has, loading and unloading
      // system libraries (the GPU ones for kernel mode setting) whose own
      // allocations outlive the unload, where LeakSanitizer cannot name them.
      __lsan::ScopedDisabler probing;
#endif
      EXPECT_EQ(StartLibrary(), c.result);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.result == -1) {
      EXPECT_NE(said.find("gralt: no display found (DISPLAY and WAYLAND_DISPLAY are unset)"),
                std::string::npos)
          << said;
      EXPECT_TRUE(LogHasInOrder({"ウインドウクラスの登録に失敗しました\r\n"}));
      EXPECT_EQ(WinData.LibraryRunning, 0);
    } else {
      EXPECT_EQ(said.find("gralt:"), std::string::npos) << said;
      EndLibrary();
    }
  }
}
