// Keyboard and joypads, driven through the input test controls (held keys,
// fake pads, refused device steps) on the virtual clock.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unistd.h>

#include "core/input.h"
#include "library_fixture.h"
#include "core/system_data.h"
#include "gralt.h"
#include "platform/testing.h"
#include "test_support.h"

namespace {

// Key numbers as IsKeyDown and the 256 entries of GetAllKeyStates index them.
constexpr int kEsc = 1, kQ = 16, kW = 17, kA = 30, kS = 31, kD = 32, kZ = 44, kX = 45, kC = 46,
              kE = 18, kSpace = 57, kF10 = 68, kF12 = 88, kNum8 = 72, kNum4 = 75, kNum6 = 77,
              kNum2 = 80, kKanji = 148, kUp = 200, kLeft = 203, kRight = 205, kDown = 208;
// The largest raw axis value handed to the fake pad; the analog test expects it to read 1000.
constexpr int kRawFull = 32767;
constexpr int kRawZoneEdge = 8192;  // just past a quarter of the travel

// SetUp points StartDirectory at this directory, so the library's log lands here.
std::string LogText() {
  auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
  return std::string(bytes.begin(), bytes.end());
}

class Input : public ::testing::Test {
 protected:
  void SetUp() override {
    // On a virtual clock starting at 1000 ms, time only moves when a test advances it; the
    // keyboard test shows that reads are cached per millisecond.
    plat::test::UseVirtualClock(true, 1000);
    plat::test::ClearFailures();
    plat::test::ResetInputFakes();
    WinData.ResetAll();
    std::strcpy(WinData.StartDirectory, TestProcessDir().c_str());
    WinData.Active = 1;
    // The old log is deleted before logging restarts, so each test reads only its own lines.
    unlink((TestProcessDir() + "/AppLog.txt").c_str());
    ResetLog();
  }
  void TearDown() override {
    TermInputDevices();
    // The flags are global state; they are cleared so they do not reach the next test.
    ClearF10Flag();
    ClearF12Flag();
    plat::test::ResetInputFakes();
    plat::test::ClearFailures();
    plat::test::UseVirtualClock(false);
  }

  static void Start() {
    ASSERT_EQ(InitInputDevices(), 0);
    // The first query falls in a new millisecond and so reads the devices afresh.
    plat::test::AdvanceClock(1);
  }
  // Exactly these keys held from the next millisecond on.
  static void Hold(std::initializer_list<int> keys) {
    // Releasing everything first leaves only the listed keys held.
    plat::test::ReleaseAllKeys();
    for (int key : keys) plat::test::SetKeyDown(key, true);
    plat::test::AdvanceClock(1);
  }
  static void SetPad(int fake, int rawX, int rawY, uint32_t buttons) {
    plat::test::SetFakeJoypad(fake, rawX, rawY, buttons);
    plat::test::AdvanceClock(1);
  }
};

TEST_F(Input, KeyboardLayoutBits) {
  struct Case {
    std::initializer_list<int> keys;
    int bits;
  };
  const Case cases[] = {
      {{}, 0},
      {{kNum2}, 0x1},   {{kDown}, 0x1},   {{kNum4}, 0x2},  {{kLeft}, 0x2},
      {{kNum6}, 0x4},   {{kRight}, 0x4},  {{kNum8}, 0x8},  {{kUp}, 0x8},
      {{kZ}, 0x10},     {{kX}, 0x20},     {{kC}, 0x40},    {{kA}, 0x80},
      {{kS}, 0x100},    {{kD}, 0x200},    {{kQ}, 0x400},   {{kW}, 0x800},
      {{kEsc}, 0x1000}, {{kSpace}, 0x2000},
      {{kE}, 0},                         // not in the layout
      {{kLeft, kRight}, 0x6},            // both, nothing cancels
      {{kNum2, kDown, kZ, kSpace}, 0x2011},
  };
  Start();
  for (const Case& c : cases) {
    Hold(c.keys);
    // 0x1001 with no pad attached reads the keyboard layout alone.
    EXPECT_EQ(GetPadInputBits(0x1001), c.bits) << "first key " << (c.keys.size() ? *c.keys.begin() : -1);
  }
}

TEST_F(Input, PadNumbersWithoutPads) {
  Start();
  Hold({kZ});
  const int cases[][2] = {
      {0x1000, 0x10}, {0x1001, 0x10}, {0x1009, 0x10},  // keyboard layout only
      {0, 0}, {1, 0}, {9, 0}, {10, 0}, {0x100A, 0}, {-1, 0},
      {INT_MIN, 0}, {INT_MIN | 0x1001, 0}, {INT_MAX, 0},  // no overflow on the way
  };
  for (const auto& c : cases) EXPECT_EQ(GetPadInputBits(c[0]), c[1]) << std::hex << c[0];
  int x = 5, y = 6;
  // An out-of-range number returns 0 and writes nothing.
  EXPECT_EQ(GetPadAnalog(&x, &y, INT_MIN), 0);
  EXPECT_EQ(x, 5);
}

TEST_F(Input, PadBitsFromAxesAndButtons) {
  struct Case {
    int rawX, rawY;
    uint32_t buttons;
    int bits;
  };
  // Raw ±8191 lies in the dead zone, while ±8192 sets a direction: positive y is 0x1 and negative
  // y 0x8. Button n gives 0x10 << n, so button 9 gives 0x2000 and button 23 gives 0x8000000.
  const Case cases[] = {
      {0, 0, 0, 0},
      {-kRawZoneEdge + 1, kRawZoneEdge - 1, 0, 0},  // inside the dead zone
      {-kRawZoneEdge, 0, 0, 0x2},                   // just outside it
      {kRawZoneEdge, 0, 0, 0x4},
      {0, kRawZoneEdge, 0, 0x1},
      {0, -kRawZoneEdge, 0, 0x8},
      {kRawFull, -32768, 0, 0xC},
      {0, 0, 1u << 0, 0x10},
      {0, 0, 1u << 9, 0x2000},
      {0, 0, 1u << 12, 0x10000},
      {0, 0, 1u << 23, 0x8000000},
      {0, 0, 0xFF000000u, 0},  // buttons 24 to 31 are not reported
  };
  // The fake is attached before Start, so InitInputDevices finds it.
  const int fake = plat::test::AttachFakeJoypad("Pad");
  Start();
  ASSERT_EQ(GetJoypadCount(), 1);
  for (const Case& c : cases) {
    SetPad(fake, c.rawX, c.rawY, c.buttons);
    EXPECT_EQ(GetPadInputBits(1), c.bits) << c.rawX << "," << c.rawY << " " << std::hex << c.buttons;
  }
  // The keyboard layout adds to the pad's bits.
  SetPad(fake, kRawFull, 0, 1u << 1);
  Hold({kUp, kZ});
  EXPECT_EQ(GetPadInputBits(1), 0x24);
  // Pad 1 alone gives right (0x4) and button 1 (0x20) = 0x24. Adding the keyboard's Up (0x8) and Z
  // (0x10) gives 0x3C.
  EXPECT_EQ(GetPadInputBits(0x1001), 0x3C);
}

TEST_F(Input, NinthPadIsNotSetUpAndPadNineReadsMissing) {
  int fakes[9];
  for (int& fake : fakes) fake = plat::test::AttachFakeJoypad("Pad");
  Start();
  EXPECT_EQ(GetJoypadCount(), 8);
  for (int fake : fakes) SetPad(fake, 0, 0, 1u << 0);
  // Pad 8 is the last that was set up; pad 9 reads 0, and 0x1009 reads only the keyboard.
  EXPECT_EQ(GetPadInputBits(8), 0x10);
  EXPECT_EQ(GetPadInputBits(9), 0);
  Hold({kX});
  EXPECT_EQ(GetPadInputBits(0x1009), 0x20);
  int x = 7, y = 7;
  EXPECT_EQ(GetPadAnalog(&x, &y, 9), 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 7);
}

TEST_F(Input, PadAnalog) {
  const int fake = plat::test::AttachFakeJoypad("Pad");
  Start();

  struct Case {
    int rawX, rawY;
    int x, y;
  };
  // Full travel reads ±1000, and -32768 reads the same as -32767. Values inside the dead zone read
  // 0, and its edge reads ±1.
  const Case cases[] = {
      {kRawFull, -32768, 1000, -1000},
      {kRawZoneEdge - 1, -kRawZoneEdge + 1, 0, 0},
      {kRawZoneEdge, -kRawZoneEdge, 1, -1},
      {-kRawFull, kRawFull, -1000, 1000},
  };
  for (const Case& c : cases) {
    SetPad(fake, c.rawX, c.rawY, 0);
    int x = 99, y = 99;
    EXPECT_EQ(GetPadAnalog(&x, &y, 1), 0);
    EXPECT_EQ(x, c.x) << c.rawX;
    EXPECT_EQ(y, c.y) << c.rawY;
  }

  // The keyboard overrides in a fixed order: right over left, up over down.
  SetPad(fake, 0, 0, 0);
  Hold({kLeft, kRight, kNum8, kDown});
  int x = 99, y = 99;
  GetPadAnalog(&x, &y, 0x1001);
  EXPECT_EQ(x, 1000);
  EXPECT_EQ(y, -1000);

  // Without a pad, only what the keyboard sets is written.
  Hold({kLeft});
  x = 5, y = 6;
  // With pad number 0x1000 there is no pad; the keyboard writes only x, leaving y at 6.
  GetPadAnalog(&x, &y, 0x1000);
  EXPECT_EQ(x, -1000);
  EXPECT_EQ(y, 6);
  // Out of range: nothing is written, not even the keyboard's values.
  x = 5;
  EXPECT_EQ(GetPadAnalog(&x, &y, 0x100A), 0);
  EXPECT_EQ(x, 5);
}

TEST_F(Input, KeyQueriesAndTheKeyFlags) {
  Start();
  Hold({kF10, kF12, kZ});
  EXPECT_EQ(IsKeyDown(kZ), 1);
  EXPECT_EQ(IsKeyDown(kX), 0);
  // F10 follows the flag, not the key; F12 follows the key, not the flag.
  EXPECT_EQ(IsKeyDown(kF10), 0);
  EXPECT_EQ(IsKeyDown(kF12), 1);
  SetF10Flag();
  EXPECT_EQ(IsKeyDown(kF10), 1);
  Hold({kZ});
  EXPECT_EQ(IsKeyDown(kF10), 1);
  EXPECT_EQ(IsKeyDown(-1), 0);
  EXPECT_EQ(IsKeyDown(256), 0);

  char states[256];
  // Filling with 9 shows that every entry gets written.
  std::memset(states, 9, sizeof states);
  SetF12Flag();
  Hold({kF10, kZ, kDown});
  ClearF10Flag();
  // Unlike IsKeyDown, the table takes F12 from its flag: F12 is not held yet reads 1. F10 is held
  // but its flag is cleared, so it reads 0.
  EXPECT_EQ(GetAllKeyStates(states), 0);
  for (int key = 0; key < 256; ++key) {
    const int expected = key == kZ || key == kDown || key == kF12 ? 1 : 0;
    EXPECT_EQ(states[key], expected) << key;
  }
}

TEST_F(Input, FirstPressedKey) {
  const int fake = plat::test::AttachFakeJoypad("Pad");
  Start();
  EXPECT_EQ(GetFirstPressedKey(), 0);
  Hold({kKanji});
  EXPECT_EQ(GetFirstPressedKey(), 0);  // the Kanji key does not count
  Hold({kKanji, kDown, kZ});
  // Down is 208 and Z is 44, so Z comes first.
  EXPECT_EQ(GetFirstPressedKey(), kZ);  // lowest code first
  Hold({kKanji});
  SetF10Flag();
  EXPECT_EQ(GetFirstPressedKey(), kF10);
  ClearF10Flag();
  SetPad(fake, 0, 0, 1u << 5);
  // A pad button reports the same value as kEsc.
  EXPECT_EQ(GetFirstPressedKey(), 1);  // a pad reads like Esc
}

TEST_F(Input, KeyboardIsReadAtMostOncePerMillisecond) {
  Start();
  plat::test::SetKeyDown(kZ, true);
  EXPECT_EQ(IsKeyDown(kZ), 1);  // the first read of this millisecond
  plat::test::SetKeyDown(kZ, false);
  EXPECT_EQ(IsKeyDown(kZ), 1);  // cached until the clock moves on
  plat::test::AdvanceClock(1);
  EXPECT_EQ(IsKeyDown(kZ), 0);
}

TEST_F(Input, LostKeyboardIsAcquiredAgain) {
  Start();
  plat::test::FailNext(plat::Fault::DinputKeyboardRead);
  Hold({kZ});
  EXPECT_EQ(IsKeyDown(kZ), 1);
  // The refused read is followed by an acquire and a second read, 2 reads in all.
  EXPECT_EQ(plat::test::CallCount(plat::Fault::DinputKeyboardRead), 2);

  // Lost and not acquired again: the old state stays; the next query
  // acquires it again (the keyboard must not stay unacquired for good).
  plat::test::FailNext(plat::Fault::DinputKeyboardRead);
  plat::test::FailNext(plat::Fault::DinputKeyboardAcquire);
  Hold({kX});
  EXPECT_EQ(IsKeyDown(kZ), 1);
  // The failed read did not fill this millisecond's cache: this query, in the same millisecond,
  // acquires and reads afresh.
  EXPECT_EQ(IsKeyDown(kX), 1);
  EXPECT_EQ(IsKeyDown(kZ), 0);
}

TEST_F(Input, LostPadKeepsItsStateUntilItIsBack) {
  const int fake = plat::test::AttachFakeJoypad("Pad");
  Start();
  SetPad(fake, 0, 0, 1u << 0);
  EXPECT_EQ(GetPadInputBits(1), 0x10);

  plat::test::FailNext(plat::Fault::DinputJoypadRead);
  SetPad(fake, 0, 0, 1u << 1);
  EXPECT_EQ(GetPadInputBits(1), 0x20);  // acquired again and read again

  plat::test::UnplugFakeJoypad(fake);
  plat::test::AdvanceClock(1);
  // After the pad is unplugged, the last bits stay.
  EXPECT_EQ(GetPadInputBits(1), 0x20);

  // A failed read whose message servicing reports the end gives up at once.
  plat::test::AdvanceClock(1);
  WinData.QuitFlag = 1;
  const int acquires = plat::test::CallCount(plat::Fault::DinputJoypadAcquire);
  EXPECT_EQ(PollJoypad(0), -1);
  // The acquire count is unchanged, so no reacquire was tried after the quit.
  EXPECT_EQ(plat::test::CallCount(plat::Fault::DinputJoypadAcquire), acquires);
}

TEST_F(Input, RestartAfterTheDevicesWereEnded) {
  Start();
  Hold({kZ});
  TermInputDevices();
  char states[256];
  std::memset(states, 9, sizeof states);
  // After TermInputDevices the first query only restarts the devices, leaving states unwritten
  // until the clock moves on.
  EXPECT_EQ(GetAllKeyStates(states), 0);  // this call only restarts
  EXPECT_EQ(states[0], 9);
  EXPECT_EQ(states[kZ], 9);
  plat::test::AdvanceClock(1);
  EXPECT_EQ(GetAllKeyStates(states), 0);
  EXPECT_EQ(states[kZ], 1);
}

TEST_F(Input, FailedRestartReadsAsNothingHeld) {
  Start();
  Hold({kZ});
  TermInputDevices();
  plat::test::FailNext(plat::Fault::DinputCreate, -1);
  int x = 3, y = 4;
  // Both rounds read nothing, so a refused restart neither reads keys nor leaves stale ones, and x
  // is never written.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(GetPadInputBits(0x1001), 0);
    EXPECT_EQ(IsKeyDown(kZ), 0);
    EXPECT_EQ(GetFirstPressedKey(), 0);
    EXPECT_EQ(GetJoypadCount(), 0);
    EXPECT_EQ(GetPadAnalog(&x, &y, 0x1001), 0);
    EXPECT_EQ(x, 3);
  }
  // A restart whose keyboard gets no notifications reads nothing either.
  plat::test::ClearFailures();
  plat::test::FailNext(plat::Fault::DinputKeyboardEventNotification);
  EXPECT_EQ(IsKeyDown(kZ), 0);
  plat::test::AdvanceClock(1);
  EXPECT_EQ(IsKeyDown(kZ), 0);
  EXPECT_EQ(GetPadInputBits(0x1001), 0);
}

TEST_F(Input, NoRestartOnceCloseWasRequested) {
  Start();
  TermInputDevices();
  WinData.CloseRequested = 1;
  EXPECT_EQ(IsKeyDown(kZ), 0);
  // Only Start's create call happened; no restart followed.
  EXPECT_EQ(plat::test::CallCount(plat::Fault::DinputCreate), 1);
}

TEST_F(Input, StartLogAndNonFatalFailures) {
  plat::test::AttachFakeJoypad("First Pad");
  Start();
  const std::string log = LogText();
  for (const char* line :
       {"DirectInput関係初期化処理\r\n", "\tDirectInputオブジェクトの取得中... 成功\r\n",
        "\t\t引き続き初期化処理... 初期化成功\r\n", "\tジョイパッドの初期化... \r\n",
        "\t入力装置を見つけました\r\n", "\t\tデバイスの登録名:First Pad\r\n",
        "\t\tデバイスの製品登録名:First Pad\r\n", "\tジョイパッドの追加は正常に終了しました\r\n",
        "\tジョイパッドの初期化は正常に終了しました\r\n", "\tキーボードデバイスの初期化... 初期化成功\r\n",
        ":DirectInput 関連の初期化は正常に終了しました\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
  TermInputDevices();
  EXPECT_NE(LogText().find(":DirectInput 関連の終了処理... 完了\r\n"), std::string::npos);

  struct Case {
    plat::Fault operation;
    int result;
    const char* line;
  };
  const Case cases[] = {
      {plat::Fault::DinputCreate, -1, "取得に失敗\r\n"},
      {plat::Fault::DinputInitialize, -1, "初期化に失敗\r\n"},
      {plat::Fault::DinputKeyboardEventNotification, 1, "キーボードイベントのセットアップが失敗しました\r\n"},
  };
  for (const Case& c : cases) {
    plat::test::FailNext(c.operation);
    // Create and initialize failures return -1. A keyboard-notification failure returns 1, and
    // set-up continues.
    EXPECT_EQ(InitInputDevices(), c.result) << c.operation;
    EXPECT_NE(LogText().find(c.line), std::string::npos) << c.operation;
    TermInputDevices();
  }
  // The log indent returns to 0 after each failing path.
  EXPECT_EQ(WinData.LogIndent, 0);
}

TEST_F(Input, JoypadSetUpFailuresSkipThePad) {
  struct Case {
    plat::Fault operation;
    const char* line;
  };
  const Case cases[] = {
      {plat::Fault::DinputJoypadCreate, "入力装置の取得に失敗しました"},
      {plat::Fault::DinputJoypadDataFormat, "ジョイパッドデバイスではありませんでした、又は設定に失敗しました"},
      {plat::Fault::DinputJoypadCooperativeLevel, "ジョイパッドデバイスの協調レベルの設定に失敗しました"},
      {plat::Fault::DinputJoypadAxisRange, "ジョイパッドデバイスのＸ軸関係の設定に失敗しました"},
      {plat::Fault::DinputJoypadDeadZone, "ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました"},
      {plat::Fault::DinputJoypadEventNotification, "ジョイパッドイベントのセットアップが失敗しました"},
  };
  const int first = plat::test::AttachFakeJoypad("First");
  const int second = plat::test::AttachFakeJoypad("Second");
  for (const Case& c : cases) {
    plat::test::FailNext(c.operation);
    Start();
    EXPECT_EQ(GetJoypadCount(), 1) << c.operation;
    EXPECT_NE(LogText().find(c.line), std::string::npos) << c.operation;
    // The pad that was set up is the second one.
    SetPad(first, 0, 0, 1u << 0);
    SetPad(second, 0, 0, 1u << 1);
    // The first pad was skipped, so pad 1 is the second fake, and its button 1 gives 0x20.
    EXPECT_EQ(GetPadInputBits(1), 0x20) << c.operation;
    TermInputDevices();
  }
}

using InputDeathTest = Input;

TEST_F(InputDeathTest, KeyboardFailuresEndTheProgram) {
  struct Case {
    plat::Fault operation;
    int count;
    const char* line;
  };
  // The acquire case refuses twice, because one refused acquire is retried, as the last check
  // shows.
  const Case cases[] = {
      {plat::Fault::DinputKeyboardCreate, 1, "キーボードデバイスの取得に失敗しました"},
      {plat::Fault::DinputKeyboardDataFormat, 1, "キーボードデバイスのデータ形式の設定に失敗しました"},
      {plat::Fault::DinputKeyboardCooperativeLevel, 1, "キーボードデバイスの協調レベルの設定に失敗しました"},
      {plat::Fault::DinputKeyboardAcquire, 2, "キーボードデバイスの取得に失敗しました"},
  };
  // The child process writes its log where this one reads it.
  ShareDirectoryWithDeathTestChild();
  char dir[sizeof WinData.StartDirectory];
  ASSERT_NE(getcwd(dir, sizeof dir), nullptr);
  // The child writes its log under StartDirectory; the parent reads it from the same working
  // directory.
  std::strcpy(WinData.StartDirectory, dir);
  plat::test::AttachFakeJoypad("Pad");  // set up before the keyboard: released too
  for (const Case& c : cases) {
    // The log is removed before each case so the checks see only that child's output.
    unlink("AppLog.txt");
    EXPECT_EXIT(
        {
          plat::test::FailNext(c.operation, c.count);
          InitInputDevices();
        },
        ::testing::ExitedWithCode(255), "")
        << c.operation;
    auto bytes = ReadFileBytes("AppLog.txt");
    const std::string log(bytes.begin(), bytes.end());
    EXPECT_NE(log.find(std::string(c.line) + "\r\n"), std::string::npos) << c.operation;
    EXPECT_NE(log.find("ソフトをエラー終了します"), std::string::npos) << c.operation;
  }
  // One refused acquire is tried again.
  plat::test::FailNext(plat::Fault::DinputKeyboardAcquire, 1);
  EXPECT_EQ(InitInputDevices(), 0);
  unsetenv("GRALT_TEST_SHARED_DIR");
}

}  // namespace
