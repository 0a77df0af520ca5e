// Message servicing: the bound per call, the pause while inactive, the quit
// flag and the extra serviced windows.
#include <vector>

#include "library_fixture.h"

namespace {

constexpr uint32_t kTestMessage = 0x8000;
constexpr uint32_t kRepostMessage = 0x8001;
int g_seen = 0;
int g_reposts = 0;
std::vector<void*> g_extraSeen;

int CountingHook(void*, unsigned int message, uintptr_t, intptr_t) {
  if (message == kTestMessage) ++g_seen;
  if (message == kRepostMessage) {
    ++g_seen;
    // Keeps the inactive program busy for a while, then activates it.
    if (++g_reposts < 20) {
      plat::PostMessage(WinData.MainWindow, kRepostMessage, 0, 0);
    } else {
      plat::test::InjectActivation(true);
    }
  }
  return 0;
}

intptr_t ExtraWindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == kTestMessage) g_extraSeen.push_back(window);
  return plat::DefWindowProc(window, message, wParam, lParam);
}

class MessagesTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    g_seen = 0;
    g_reposts = 0;
    g_extraSeen.clear();
    SetUserMessageHook(CountingHook);
    ASSERT_EQ(StartLibrary(), 0);
  }
  static void PostTestMessages(int n) {
    for (int i = 0; i < n; ++i) plat::PostMessage(WinData.MainWindow, kTestMessage, 0, 0);
  }
};

}  // namespace

TEST_F(MessagesTest, ActiveCallDispatchesAtMostSix) {
  PostTestMessages(10);
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_seen, 6);
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_seen, 10);
}

TEST_F(MessagesTest, InactiveProgramWaitsForActivation) {
  WinData.Active = 0;
  uint32_t before = plat::TimeGetTime();
  plat::PostMessage(WinData.MainWindow, kRepostMessage, 0, 0);
  EXPECT_EQ(ServiceMessages(), 0);
  // Far more than six messages went through: five in the first pass, then
  // one per pass, each pass with its two 1 ms sleeps.
  EXPECT_EQ(g_reposts, 20);
  EXPECT_EQ(IsAppActive(), 1);
  EXPECT_GE(plat::TimeGetTime() - before, 2u * 15u);
}

TEST_F(MessagesTest, InactiveWithCloseRequestedReturnsOnEmptyQueue) {
  WinData.Active = 0;
  WinData.CloseRequested = 1;
  PostTestMessages(2);
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_seen, 2);
  // Shut-down must not find the program paused.
  WinData.CloseRequested = 0;
  WinData.Active = 1;
}

TEST_F(MessagesTest, InactiveButAlwaysRunningReturnsLikeAnActiveProgram) {
  WinData.Active = 0;
  SetAlwaysRun(1);
  PostTestMessages(10);
  uint32_t before = plat::TimeGetTime();
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_seen, 6);
  // Two passes, each ending with its refill and one 1 ms sleep.
  EXPECT_EQ(plat::TimeGetTime() - before, 2u);
  SetAlwaysRun(0);
  WinData.Active = 1;
}

TEST_F(MessagesTest, QuitFlagReturnsWithoutTakingMessages) {
  PostTestMessages(3);
  WinData.QuitFlag = 1;
  EXPECT_EQ(ServiceMessages(), -1);
  EXPECT_EQ(g_seen, 0);
  WinData.QuitFlag = 0;
}

TEST_F(MessagesTest, QuitMessageEndsServicing) {
  plat::PostQuitMessage(0);
  PostTestMessages(1);
  EXPECT_EQ(ServiceMessages(), -1);
  EXPECT_EQ(WinData.QuitFlag, 1);
  EXPECT_EQ(g_seen, 0);  // taken after the quit: dropped
  WinData.QuitFlag = 0;
}

TEST_F(MessagesTest, ExtraWindowsGetOneMessageAfterEachDispatch) {
  ASSERT_TRUE(plat::RegisterWindowClass("Extra", ExtraWindowProc, 0, false));
  void* a = plat::CreateWindow("Extra", "a", 0, 0, 0, 0, 10, 10, nullptr);
  void* b = plat::CreateWindow("Extra", "b", 0, 0, 0, 0, 10, 10, nullptr);
  ASSERT_EQ(AddPumpedWindow(a), 0);
  ASSERT_EQ(AddPumpedWindow(b), 0);
  for (int i = 0; i < 10; ++i) {
    plat::PostMessage(a, kTestMessage, 0, 0);
    plat::PostMessage(b, kTestMessage, 0, 0);
  }
  // Empty main queue: each extra window is serviced once.
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_extraSeen, (std::vector<void*>{a, b}));
  // Two main-window messages: once after each and once on the empty end of
  // that pass, then once more on the empty pass that ends the call.
  PostTestMessages(2);
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_extraSeen.size(), 2u + 8u);
  EXPECT_EQ(RemovePumpedWindow(a), 0);
  EXPECT_EQ(RemovePumpedWindow(b), 0);
  plat::DestroyWindow(a);
  plat::DestroyWindow(b);
}

TEST_F(MessagesTest, PumpedWindowListLimitsAndRemoval) {
  int windows[101];
  for (int i = 0; i < 100; ++i) EXPECT_EQ(AddPumpedWindow(&windows[i]), 0);
  EXPECT_EQ(AddPumpedWindow(&windows[100]), -1);
  EXPECT_EQ(RemovePumpedWindow(&windows[3]), 0);
  EXPECT_EQ(RemovePumpedWindow(&windows[3]), -1);
  EXPECT_EQ(WinData.PumpedWindowCount, 99);
  EXPECT_EQ(WinData.PumpedWindows[3], &windows[4]);  // the rest moved up
  // Entries behind the used ones are never matched.
  EXPECT_EQ(RemovePumpedWindow(nullptr), -1);
  while (WinData.PumpedWindowCount > 0) RemovePumpedWindow(WinData.PumpedWindows[0]);
}

TEST_F(MessagesTest, WaitMillisecondsServicesWhileItWaits) {
  PostTestMessages(3);
  uint32_t before = plat::TimeGetTime();
  EXPECT_EQ(WaitMilliseconds(50), 0);
  EXPECT_GE(plat::TimeGetTime() - before, 50u);
  EXPECT_EQ(g_seen, 3);
  // Even a wait of zero services messages once.
  PostTestMessages(1);
  EXPECT_EQ(WaitMilliseconds(0), 0);
  EXPECT_EQ(g_seen, 4);
}

namespace {

constexpr uint32_t kTick = 0x8002;
int g_ticks = 0;

// A scripted key: F10 (set and cleared by the private message) goes up at
// tick 20, down at tick 40 and up again at tick 60; one message servicing
// takes at most six ticks, so the wait tests the key between the changes.
// Should the wait still run at tick 100, the window is closed to end it.
int ScriptedF10(void*, unsigned int message, uintptr_t, intptr_t) {
  if (message != kTick) return 0;
  ++g_ticks;
  if (g_ticks == 20 || g_ticks == 60) plat::PostMessage(WinData.MainWindow, 0x46F, 0, 0);
  if (g_ticks == 40) plat::PostMessage(WinData.MainWindow, 0x46F, 1, 0);
  if (g_ticks == 100) plat::PostMessage(WinData.MainWindow, plat::kMsgClose, 0, 0);
  if (g_ticks < 100) plat::PostMessage(WinData.MainWindow, kTick, 0, 0);
  return 0;
}

}  // namespace

TEST_F(MessagesTest, WaitForAnyKeyWaitsForReleasePressAndRelease) {
  plat::PostMessage(WinData.MainWindow, 0x46F, 1, 0);  // held when the wait begins
  ServiceMessages();
  ASSERT_EQ(GetFirstPressedKey(), 68);
  g_ticks = 0;
  SetUserMessageHook(ScriptedF10);
  plat::PostMessage(WinData.MainWindow, kTick, 0, 0);
  EXPECT_EQ(WaitForAnyKey(), 68);
  EXPECT_GE(g_ticks, 60);
  EXPECT_LT(g_ticks, 100);
}

TEST_F(MessagesTest, WaitForAnyKeyGivesUpWhenTheProgramEnds) {
  plat::test::InjectClose();
  EXPECT_EQ(WaitForAnyKey(), 0);
}

namespace {
std::vector<uintptr_t> g_commandsSeen;
intptr_t CommandRecorder(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == plat::kMsgSysCommand) g_commandsSeen.push_back(wParam);
  return plat::DefWindowProc(window, message, wParam, lParam);
}
}  // namespace

TEST_F(MessagesTest, ScreenSaverStartIsTakenForAnyWindow) {
  g_commandsSeen.clear();
  ASSERT_TRUE(plat::RegisterWindowClass("Other", CommandRecorder, 0, false));
  void* other = plat::CreateWindow("Other", "other", 0, 0, 0, 0, 10, 10, nullptr);
  plat::PostMessage(other, plat::kMsgSysCommand, plat::kCmdScreenSave, 0);
  plat::PostMessage(other, plat::kMsgSysCommand, 0xF020, 0);  // not taken: not ours
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_commandsSeen, (std::vector<uintptr_t>{plat::kCmdScreenSave}));
  plat::DestroyWindow(other);
}

// A wait for the next message ends at once when a message is queued, or an
// event waits in the window system (both stay for message servicing); with
// nothing there it lasts until its tick, to which it moves the virtual clock.
TEST_F(MessagesTest, WaitingForAMessageEndsWhenOneIsThere) {
  for (int i = 0; i < 10 && plat::test::QueuedMessageCount() > 0; ++i) ServiceMessages();
  const uint32_t start = plat::TimeGetTime();
  EXPECT_FALSE(plat::WaitForMessageUntil(start + 12));
  EXPECT_EQ(plat::TimeGetTime(), start + 12);
  EXPECT_FALSE(plat::WaitForMessageUntil(start + 5)) << "a tick that has passed";
  EXPECT_EQ(plat::TimeGetTime(), start + 12);

  PostTestMessages(1);
  EXPECT_TRUE(plat::WaitForMessageUntil(start + 30));
  plat::test::InjectMouseWheel(1);
  EXPECT_TRUE(plat::WaitForMessageUntil(start + 30));
  EXPECT_EQ(plat::TimeGetTime(), start + 12);
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(g_seen, 1);
  EXPECT_EQ(TakeWheelCount(), 1);
}
