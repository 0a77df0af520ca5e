#pragma once
// A fresh library for every test: no windows, no faults, the virtual clock
// (busy waits step it by 1 ms so that start-up runs at once), and the
// system block cleared.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>

#include "core/system_data.h"
#include "platform/clock.h"
#include "gralt.h"
#include "platform/system.h"
#include "platform/testing.h"
#include "platform/window.h"
#include "test_support.h"

inline void ResetLibraryState() {
  plat::test::ResetWindows();
  plat::test::ClearFailures();
  // A machine with the 3D device, as a player's; the graphics suites take
  // it away to test the DirectDraw path.
  plat::test::ResetDirect3D();
  plat::test::UseVirtualClock(true, 1000);
  plat::test::SetSpinAdvance(1);
  plat::ReleaseInstanceLock();
  while (plat::ComInitCount() > 0) plat::CoUninitialize();
  WinData.ResetAll();
}

class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLibraryState();
    PresetWindowMode(1);
    // A death-test child starts the library beside its parent's running one.
    SetDoubleStartAllowed(1);
  }
  void TearDown() override {
    // A test's message hook has done its part; the shut-down runs without it.
    SetUserMessageHook(nullptr);
    if (WinData.LibraryRunning) EndLibrary();
    ResetLibraryState();
    plat::test::UseVirtualClock(false);
    plat::test::SetSpinAdvance(0);
  }

  // The log as text (Shift-JIS, lines ending CR LF).
  static std::string Log() {
    auto bytes = ReadFileBytes("AppLog.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  // True when every text appears in the log, in the given order.
  static ::testing::AssertionResult LogHasInOrder(std::initializer_list<const char*> texts) {
    std::string log = Log();
    size_t at = 0;
    for (const char* t : texts) {
      size_t found = log.find(t, at);
      if (found == std::string::npos) {
        return ::testing::AssertionFailure() << "missing (in order): [" << t << "]";
      }
      at = found + std::strlen(t);
    }
    return ::testing::AssertionSuccess();
  }
};

// Death tests re-run the test in a child process; this puts parent and child
// into the parent's directory (log file and double-start lock alike).
// The test main already shares it; kept for the suites that call it.
inline void ShareDirectoryWithDeathTestChild() {
  const char* shared = std::getenv("GRALT_TEST_SHARED_DIR");
  if (shared == nullptr) {
    setenv("GRALT_TEST_SHARED_DIR", TestProcessDir().c_str(), 1);
    shared = TestProcessDir().c_str();
  }
  std::string dir = shared;
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  if (chdir(dir.c_str()) != 0) FAIL() << "cannot enter " << dir;
}
