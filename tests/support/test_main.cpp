// Every test process runs headless in a directory of its own, so that parallel
// tests never share "AppLog.txt", data files or the double-start lock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "test_support.h"

namespace {
std::string g_processDir;
}

const std::string& TestProcessDir() { return g_processDir; }

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::testing::InitGoogleTest(&argc, argv);
  // SDL may start threads; forking death tests must re-execute to stay sound.
  GTEST_FLAG_SET(death_test_style, "threadsafe");

  // A death-test child re-runs this program: it inherits the parent's
  // directory, so that both see the same log file and lock.
  bool owner = false;
  if (const char* inherited = std::getenv("GRALT_TEST_PROCESS_DIR")) {
    g_processDir = inherited;
  } else {
    char tmpl[] = "/tmp/gralt-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    g_processDir = tmpl;
    owner = true;
    setenv("GRALT_TEST_PROCESS_DIR", tmpl, 1);
  }
  setenv("XDG_RUNTIME_DIR", g_processDir.c_str(), 1);
  if (chdir(g_processDir.c_str()) != 0) return 1;

  int rc = RUN_ALL_TESTS();
  if (owner) {
    std::error_code ec;
    std::filesystem::remove_all(g_processDir, ec);
  }
  return rc;
}
