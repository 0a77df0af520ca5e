// Queries, the mouse and the clocks.
#include <ctime>

#include "library_fixture.h"

using QueriesTest = LibraryTest;

// Each out pointer is optional. Only the height is asked for here, and it must match the system
// block.
TEST_F(QueriesTest, OutPointersMayBeNull) {
  ASSERT_EQ(StartLibrary(), 0);
  int h = -1;
  EXPECT_EQ(GetDesktopInfo(nullptr, &h, nullptr), 0);
  EXPECT_EQ(h, WinData.DesktopHeight);
  EXPECT_GT(h, 0);
  int library = 0, directX = 0, os = -1;
  EXPECT_EQ(GetVersionCodes(&library, &directX, &os), 0);
  EXPECT_EQ(library, 0x212D);
  EXPECT_EQ(directX, 0x70000);  // what our stand-ins provide
  EXPECT_EQ(os, 0);             // not a Windows version the report names
  EXPECT_EQ(GetVersionCodes(nullptr, nullptr, nullptr), 0);
}

// Before start-up the argument makes no difference. After it, the time-stamp counter is usable,
// and because it moves with the virtual tick, every choice agrees with the tick after 1234 ms.
TEST_F(QueriesTest, MillisecondClockUsesTheCounterOnlyWhenAskedAndRunning) {
  // Before start-up every choice is the multimedia tick.
  EXPECT_EQ(GetMilliCount(1), plat::TimeGetTime());
  ASSERT_EQ(StartLibrary(), 0);
  ASSERT_EQ(WinData.TscUsable, 1);
  plat::test::AdvanceClock(1234);
  // The virtual time-stamp counter runs at 1 GHz, which start-up measured.
  EXPECT_EQ(WinData.TscTicksPerSecond, 1000000000);
  EXPECT_EQ(GetMilliCount(1), plat::TimeGetTime());
  EXPECT_EQ(GetMilliCount(2), plat::TimeGetTime());
  EXPECT_EQ(GetMicroCount(1), static_cast<int64_t>(plat::TimeGetTime()) * 1000);
}

// With UsePerformanceCounter cleared, microseconds are the millisecond tick times 1000, so the
// value is always a multiple of 1000.
TEST_F(QueriesTest, MicrosecondClockWithoutCounterStepsInThousands) {
  ASSERT_EQ(StartLibrary(), 0);
  WinData.UsePerformanceCounter = 0;
  plat::test::AdvanceClock(7);
  EXPECT_EQ(GetMicroCount(0), static_cast<int64_t>(plat::TimeGetTime()) * 1000);
  EXPECT_EQ(GetMicroCount(0) % 1000, 0);
}

// With window mode preset to 0, the position is clamped: -5 becomes 0 and 10000 becomes 480.
TEST_F(QueriesTest, MousePositionIsClampedToTheScreen) {
  PresetWindowMode(0);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(SetMousePosition(-5, 10000), 0);
  int x = -1, y = -1;
  GetMousePosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 480);
}

TEST_F(QueriesTest, MousePositionInWindowModeIsInClientCoordinates) {
  ASSERT_EQ(StartLibrary(), 0);
  SetMousePosition(100, 50);
  int x = -1, y = -1;
  GetMousePosition(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  EXPECT_EQ(GetMouseButtons(), 0);
}

TEST_F(QueriesTest, MousePositionInWindowModeFollowsThePointerOutsideTheWindow) {
  ASSERT_EQ(StartLibrary(), 0);
  // The client area moved to (637, 278) of the desktop.
  int cx = 0, cy = 0;
  ASSERT_TRUE(plat::ClientToScreen(WinData.MainWindow, &cx, &cy));
  plat::Rect outer{};
  ASSERT_TRUE(plat::GetWindowRect(WinData.MainWindow, &outer));
  // The outer window is moved by the difference between the wanted and current client origins,
  // keeping its size.
  ASSERT_TRUE(plat::MoveWindow(WinData.MainWindow, outer.left + 637 - cx, outer.top + 278 - cy,
                               outer.right - outer.left, outer.bottom - outer.top, true));
  // Servicing messages lets the library see the move and update ClientRect.
  ServiceMessages();
  ASSERT_EQ(WinData.ClientRect.left, 637);
  ASSERT_EQ(WinData.ClientRect.top, 278);
  struct Case {
    int desktopX, desktopY;  // where the pointer is
    int x, y;                // what the mouse reads
  };
  const Case cases[] = {
      {1337, 378, 700, 100},  // right of the window
      {600, 200, -37, -78},   // above and left of it
      {700, 900, 63, 622},    // below it
      {737, 328, 100, 50},    // inside
  };
  // Desktop pointer minus the client origin (637, 278), unclamped: for example, (1337, 378) reads
  // (700, 100), and (600, 200) reads (-37, -78).
  for (const Case& c : cases) {
    plat::test::PlacePointerOnDesktop(c.desktopX, c.desktopY);
    int x = 0, y = 0;
    EXPECT_EQ(GetMousePosition(&x, &y), 0);
    EXPECT_EQ(x, c.x) << c.desktopX << "," << c.desktopY;
    EXPECT_EQ(y, c.y) << c.desktopX << "," << c.desktopY;
  }
}

// Year and month are compared with localtime_r of a time taken just before the call. The day is
// checked only against the range 1 to 31.
TEST(LocalDateTime, MatchesTheRuntimeLocalTime) {
  int out[6];
  std::time_t before = std::time(nullptr);
  EXPECT_EQ(GetLocalDateTime(out), 0);
  std::tm t{};
  localtime_r(&before, &t);
  EXPECT_EQ(out[0], t.tm_year + 1900);
  EXPECT_EQ(out[1], t.tm_mon + 1);
  EXPECT_GE(out[2], 1);
  EXPECT_LE(out[2], 31);
}
