// The text_input example, run in this process on the real clock with
// scripted typing, as a person at the keyboard would use it.
#include <SDL.h>

#include <csignal>

#include "core/text_input.h"
#include "library_fixture.h"

// The example's main, renamed for this program.
int TextInputExampleMain();

namespace {

int g_framesAtEsc = 0;
bool g_closedFromOutside = false;

// Hands the Esc tap over once the example's field is active (what is typed
// before then is discarded). A program still running 100 frames later is
// closed from outside.
bool ExampleReady() {
  if (plat::test::ScriptStepsLeft() == 2) {
    if (GetInputFieldState(0) != 0 || TextInput.ActiveField != 0) return false;
    g_framesAtEsc = plat::test::PresentCount();
    return true;
  }
  if (!g_closedFromOutside && plat::test::PresentCount() - g_framesAtEsc >= 100) {
    g_closedFromOutside = true;
    plat::test::InjectClose();
  }
  return false;
}

class TextInputExample : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    plat::test::UseVirtualClock(false);
    plat::test::SetSpinAdvance(0);
    g_closedFromOutside = false;
  }
  void TearDown() override {
    std::signal(SIGINT, SIG_DFL);
    LibraryTest::TearDown();
  }
};

// A press and release that both arrive between two frames, too quick for
// any frame to see the key held.
TEST_F(TextInputExample, AQuickEscTapEndsIt) {
  plat::test::ScriptKey(SDLK_ESCAPE);
  plat::test::ScriptText("z");  // never handed over: only marks the frames after Esc
  plat::test::SetScriptGate(ExampleReady);
  EXPECT_EQ(TextInputExampleMain(), 0);
  EXPECT_FALSE(g_closedFromOutside) << "it ran on after Esc";
}

}  // namespace
