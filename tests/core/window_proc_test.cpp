// The main window procedure driven by injected events: activation, close,
// keys and characters, Alt+Enter, the wheel, display changes.
#include <SDL.h>

#include <utility>
#include <vector>

#include "graphics/graphics.h"
#include "library_fixture.h"

namespace {

// Each key or character message the hook sees is stored here as a (message, wParam) pair, in
// arrival order. SetUp clears it, so every test starts with it empty.
std::vector<std::pair<uint32_t, uintptr_t>> g_keyMessages;

// The hook installed by SetUserMessageHook. It records only the messages from kMsgKeyDown to
// kMsgSysChar and returns 0 for every message.
int RecordKeys(void*, unsigned int message, uintptr_t wParam, intptr_t) {
  if (message >= plat::kMsgKeyDown && message <= plat::kMsgSysChar) {
    g_keyMessages.emplace_back(message, wParam);
  }
  return 0;
}

// SetUp installs the recording hook before StartLibrary runs. Key messages from the first injected
// event are therefore captured.
class WindowProcTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    g_keyMessages.clear();
    SetUserMessageHook(RecordKeys);
    ASSERT_EQ(StartLibrary(), 0);
  }
  // Services the queue until the fake reports it empty, for at most ten rounds. A message that
  // keeps coming back then fails an expectation instead of hanging the test.
  static void Drain() {
    for (int i = 0; i < 10 && plat::test::QueuedMessageCount() > 0; ++i) ServiceMessages();
  }
};

}  // namespace

// Both events are queued before a single ServiceMessages call. The log order shows the
// deactivation was handled first, and the final state is active.
TEST_F(WindowProcTest, DeactivationAndActivationAreLogged) {
  plat::test::InjectActivation(false);
  plat::test::InjectActivation(true);
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(IsAppActive(), 1);
  EXPECT_TRUE(LogHasInOrder({"非アクティブになりました\r\n", "アクティブになりました\r\n"}));
}

// Once the close has destroyed the window, ServiceMessages returns -1 rather than 0, and the
// handle no longer names a window.
TEST_F(WindowProcTest, CloseDestroysTheWindowAndSetsQuit) {
  plat::test::InjectClose();
  EXPECT_EQ(ServiceMessages(), -1);
  EXPECT_EQ(WinData.WindowDestroyed, 1);
  EXPECT_EQ(WinData.QuitFlag, 1);
  EXPECT_FALSE(plat::IsWindow(WinData.MainWindow));
  EXPECT_TRUE(LogHasInOrder({"ウインドウを閉じようとしています\r\n",
                             "ウインドウが破棄されようとしています\r\n",
                             "ソフトを終了する準備が整いました\r\n"}));
}

// Escape gives a key-down and a 0x1B character; Left gives only a key-down. "aあ" arrives as one
// 'a' character followed by the two Shift-JIS bytes of あ as separate character messages.
TEST_F(WindowProcTest, KeysAndTextBecomeKeyAndCharacterMessages) {
  plat::test::InjectKey(SDLK_ESCAPE, true);
  plat::test::InjectKey(SDLK_LEFT, true);
  plat::test::InjectText(reinterpret_cast<const char*>(u8"aあ"));  // typed text is UTF-8
  Drain();
  using M = std::pair<uint32_t, uintptr_t>;
  EXPECT_EQ(g_keyMessages, (std::vector<M>{
                               {plat::kMsgKeyDown, plat::kKeyEscape},
                               {plat::kMsgChar, 0x1B},
                               {plat::kMsgKeyDown, plat::kKeyLeft},
                               {plat::kMsgChar, 'a'},
                               {plat::kMsgChar, 0x82},  // "あ" in Shift-JIS
                               {plat::kMsgChar, 0xA0},
                           }));
  // Characters and the mapped editing key reach the typed-character ring.
  const int expected[] = {0x1B, 0x1D, 'a', 0x82, 0xA0};
  // Each ReadInputByte(1) takes one byte from the ring. The left arrow sits there as 0x1D, between
  // Escape and the text, even though the hook saw no character message for it.
  for (int byte : expected) EXPECT_EQ(ReadInputByte(1), byte);
}

// The first Alt+Enter arrives while ModeChangeAllowed is still 0, so no switch is requested.
TEST_F(WindowProcTest, AltEnterRequestsTheModeSwitchOnlyWhenAllowed) {
  plat::test::InjectKey(SDLK_RETURN, true, true);
  Drain();
  EXPECT_EQ(WinData.ModeSwitchRequest, 0);

  WinData.ModeChangeAllowed = 1;
  plat::test::InjectKey(SDLK_RETURN, true, true);
  Drain();
  EXPECT_EQ(WinData.ModeSwitchRequest, 1);
  // The next call carries the switch out and waits for the display change.
  EXPECT_EQ(ServiceMessages(), 0);
  EXPECT_EQ(WinData.ModeSwitchRequest, 0);
  EXPECT_EQ(IsWindowMode(), 0);
  EXPECT_EQ(WinData.DisplayChangeSeen, 1);
  EXPECT_TRUE(LogHasInOrder({"ChangeWindowMode実行 \r\n", "ウインドウモードフラグが倒されました\r\n",
                             "ウインドウスタイルをフルスクリーンモード用に変更します... 完了\r\n"}));
}

// Each event counts one step by its sign, not by its size. Deltas 1, 2 and -1 give +1 +1 -1 = 1,
// not the sum 2. Taking the count resets it, so the second take returns 0.
TEST_F(WindowProcTest, WheelStepsAreCountedAndTaken) {
  plat::test::InjectMouseWheel(1);
  plat::test::InjectMouseWheel(2);
  plat::test::InjectMouseWheel(-1);
  Drain();
  EXPECT_EQ(TakeWheelCount(), 1);
  EXPECT_EQ(TakeWheelCount(), 0);
  // A zero delta counts as a step towards the user.
  plat::PostMessage(WinData.MainWindow, plat::kMsgMouseWheel, 0, 0);
  Drain();
  EXPECT_EQ(TakeWheelCount(), -1);
}

// The current mode is read first, so that the first injected change can repeat it exactly.
TEST_F(WindowProcTest, DisplayChangesTheLibraryCannotFollowCloseTheProgram) {
  int w = 0, h = 0, bits = 0;
  GetScreenState(&w, &h, &bits);

  plat::test::InjectDisplayChange(bits, w, h);  // the same mode
  Drain();
  EXPECT_EQ(WinData.DisplayChangeSeen, 1);
  EXPECT_EQ(WinData.CloseRequested, 0);

  // The flag is reset by hand, so each step shows only its own display change.
  WinData.DisplayChangeSeen = 0;
  plat::test::InjectDisplayChange(32, w + 160, h + 120);  // followed: devices rebuilt
  Drain();
  EXPECT_EQ(WinData.DisplayChangeSeen, 1);
  EXPECT_EQ(WinData.CloseRequested, 0);

  WinData.DisplayChangeSeen = 0;
  // A change to 24 bits ends the program. The loop has no cap and stops only when ServiceMessages
  // returns nonzero after the window is destroyed; the seen flag stays 0.
  plat::test::InjectDisplayChange(24, w, h);
  while (ServiceMessages() == 0) {
  }
  EXPECT_EQ(WinData.DisplayChangeSeen, 0);
  EXPECT_EQ(WinData.CloseRequested, 1);
  EXPECT_EQ(WinData.WindowDestroyed, 1);
  EXPECT_TRUE(LogHasInOrder({"画面が２４ビットカラーに変更されたため終了します\r\n"}));
}

TEST_F(WindowProcTest, PrivateKeyMessagesDriveTheKeyFlags) {
  // A wParam of 1 marks key 68 as pressed, and the wParam of 0 posted below releases it again.
  plat::PostMessage(WinData.MainWindow, 0x46F, 1, 0);
  Drain();
  EXPECT_EQ(GetFirstPressedKey(), 68);  // F10
  plat::PostMessage(WinData.MainWindow, 0x46F, 0, 0);
  Drain();
  EXPECT_EQ(GetFirstPressedKey(), 0);
}

TEST_F(WindowProcTest, MovesUpdateTheClientRectangleInWindowModeOnly) {
  // Puts x in the low 16 bits and y in the high 16, each cut to 16 bits so negatives survive:
  // (-20, 30) gives 0x001EFFEC.
  auto pack = [](int x, int y) {
    return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                                 static_cast<uint16_t>(x));
  };
  plat::PostMessage(WinData.MainWindow, plat::kMsgMove, 0, pack(-20, 30));
  Drain();
  RECT r;
  GetClientScreenRect(&r);
  EXPECT_EQ(r.left, -20);  // dragged partly off the desktop
  EXPECT_EQ(r.top, 30);
  // A move changes the position only, so the client width stays at 640.
  EXPECT_EQ(r.right - r.left, 640);

  // While ModeSwitching is set, the move to (5, 5) is ignored and left stays at -20.
  WinData.ModeSwitching = 1;  // the library's own moves during a switch
  plat::PostMessage(WinData.MainWindow, plat::kMsgMove, 0, pack(5, 5));
  Drain();
  GetClientScreenRect(&r);
  EXPECT_EQ(r.left, -20);
  WinData.ModeSwitching = 0;
}

TEST_F(WindowProcTest, ModeSwitchStopsWaitingForADisplayChangeThatNeverComes) {
  EXPECT_EQ(ChangeWindowMode(1), 0);  // the mode in force: nothing happens
  EXPECT_EQ(WinData.WindowStyleApplied, 1);
  EXPECT_TRUE(LogHasInOrder({"ChangeWindowMode実行 \r\n"}));

  // The window is full screen already, so the switch changes no display mode
  // and no display change is reported.
  plat::SetWindowFullScreen(WinData.MainWindow, true);
  // Removes every queued message without dispatching it, so nothing already pending reaches the
  // switch below.
  plat::Message dropped;
  while (plat::PeekMessage(&dropped, WinData.MainWindow, true)) {
  }
  // With no display change arriving, ChangeWindowMode(0) gives up only after at least 2000 ms. It
  // then clears ModeSwitching and leaves full-screen mode in force.
  uint32_t before = plat::TimeGetTime();
  ChangeWindowMode(0);
  EXPECT_GE(plat::TimeGetTime() - before, 2000u);
  EXPECT_EQ(WinData.DisplayChangeSeen, 0);
  EXPECT_EQ(WinData.ModeSwitching, 0);
  EXPECT_EQ(IsWindowMode(), 0);
}

TEST_F(WindowProcTest, MaximiseAndDragFollowTheMode) {
  // Maximising asks for full screen only when mode changes are allowed, no
  // switch runs and the window mode is on.
  struct Case {
    int allowed, switching, windowMode, requested;
  };
  // Fields are allowed, switching, window mode and the expected request. Only the first row meets
  // all three conditions.
  const Case cases[] = {{1, 0, 1, 1}, {0, 0, 1, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}};
  for (const Case& c : cases) {
    WinData.ModeSwitchRequest = 0;
    WinData.ModeChangeAllowed = c.allowed;
    WinData.ModeSwitching = c.switching;
    WinData.WindowMode = c.windowMode;
    plat::SendMessage(WinData.MainWindow, plat::kMsgSize, plat::kSizeMaximized, 0);
    EXPECT_EQ(WinData.ModeSwitchRequest, c.requested) << c.allowed << c.switching << c.windowMode;
  }
  WinData.ModeSwitchRequest = WinData.ModeChangeAllowed = WinData.ModeSwitching = 0;

  // A full-screen window cannot be dragged; a window-mode one can.
  plat::Rect window;
  // The window rectangle is taken before the loop. In full-screen mode the drag handler overwrites
  // the proposed rectangle with it; in window mode the proposal is left as sent.
  ASSERT_TRUE(plat::GetWindowRect(WinData.MainWindow, &window));
  for (int mode : {1, 0}) {
    WinData.WindowMode = mode;
    RECT proposed{1, 2, 3, 4};
    plat::SendMessage(WinData.MainWindow, plat::kMsgMoving, 0, reinterpret_cast<intptr_t>(&proposed));
    RECT expected = mode ? RECT{1, 2, 3, 4} : RECT{window.left, window.top, window.right, window.bottom};
    EXPECT_EQ(proposed.left, expected.left);
    EXPECT_EQ(proposed.top, expected.top);
    EXPECT_EQ(proposed.right, expected.right);
    EXPECT_EQ(proposed.bottom, expected.bottom);
  }
  // Leaves window mode on, as the library started.
  WinData.WindowMode = 1;
}

TEST_F(WindowProcTest, MoveCarriesTheFrontScreenAreaAlong) {
  ASSERT_EQ(SetDrawScreen(-4), 0);
  // A move to (100, 40) carries the area along while keeping its size: right 100 + 640 = 740,
  // bottom 40 + 480 = 520.
  plat::PostMessage(WinData.MainWindow, plat::kMsgMove, 0,
                    static_cast<intptr_t>((static_cast<uint32_t>(40) << 16) | 100));
  Drain();
  const RECT& area = GraphManage.DrawState.ScreenArea;
  EXPECT_EQ(area.left, 100);
  EXPECT_EQ(area.top, 40);
  EXPECT_EQ(area.right, 740);
  EXPECT_EQ(area.bottom, 520);
}
