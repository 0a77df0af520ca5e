// Code-page conversion, paths, the instance lock and the COM count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/system.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace {
// Test sources hold Shift-JIS narrow literals; UTF-8 is spelled as u8"".
const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
}  // namespace

TEST(Text, ConvertsBetweenShiftJisAndUtf8) {
  char utf8[64], sjis[64];
  EXPECT_EQ(plat::SjisToUtf8("ソフトABC", utf8, sizeof utf8), std::string(U8(u8"ソフトABC")).size());
  EXPECT_STREQ(utf8, U8(u8"ソフトABC"));
  plat::Utf8ToSjis(U8(u8"ソフトABC"), sjis, sizeof sjis);
  EXPECT_STREQ(sjis, "ソフトABC");
}

TEST(Text, CutsAtWholeCharactersAndMarksBadBytes) {
  char out[8];
  // Three two-byte characters do not fit in 8 bytes as UTF-8 (9 bytes):
  // only whole characters are kept and the text stays terminated.
  plat::SjisToUtf8("あいう", out, sizeof out);
  EXPECT_STREQ(out, U8(u8"あい"));
  // A lead byte without its second byte becomes '?'.
  char bad[] = {'a', static_cast<char>(0x82), 0};
  plat::SjisToUtf8(bad, out, sizeof out);
  EXPECT_STREQ(out, "a?");
  plat::SjisToUtf8(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "");
}

// A character that does not convert, or is malformed, becomes one '?',
// whatever its length; what follows it converts as usual.
TEST(Text, OneQuestionMarkPerCharacterThatDoesNotConvert) {
  const struct {
    bool fromUtf8;
    const char* in;
    const char* out;
  } cases[] = {
      {true, U8(u8"aéb"), "a?b"},
      {true, U8(u8"😀x"), "?x"},
      {true, U8(u8"あ€"), "あ?"},
      {true, "\xE3\x81" "a", "?a"},  // cut short before an ASCII byte
      {true, "a\xE3\x81", "a?"},     // cut short at the end
      {true, "\x80\x80" "a", "??a"},  // stray continuation bytes stand alone
      {false, "a\x85\x40" "b", "a?b"},  // a two-byte code with no character
      {false, "\x82 b", "? b"},        // a lead byte whose follower cannot be one
  };
  for (const auto& c : cases) {
    char out[32];
    if (c.fromUtf8) plat::Utf8ToSjis(c.in, out, sizeof out);
    else plat::SjisToUtf8(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(Paths, BackslashesBecomeSlashesWithinTheBuffer) {
  char out[16];
  plat::TranslatePath("map\\map.dat", out, sizeof out);
  EXPECT_STREQ(out, "map/map.dat");
  char small[5];
  plat::TranslatePath("awp\\se\\a.awp", small, sizeof small);
  EXPECT_STREQ(small, "awp/");
}

TEST(Paths, CurrentDirectoryFollowsWindowsStylePaths) {
  char start[4096], now[4096];
  ASSERT_TRUE(plat::GetCurrentDir(start, sizeof start));
  mkdir("sub", 0700);
  mkdir("sub/dir", 0700);
  ASSERT_TRUE(plat::SetCurrentDir("sub\\dir"));
  ASSERT_TRUE(plat::GetCurrentDir(now, sizeof now));
  EXPECT_EQ(std::string(now), std::string(start) + "/sub/dir");
  ASSERT_TRUE(plat::SetCurrentDir(start));
  EXPECT_FALSE(plat::SetCurrentDir("no\\such"));
}

TEST(InstanceLock, HeldByOneOpenerAtATime) {
  ASSERT_TRUE(plat::AcquireInstanceLock());
  EXPECT_TRUE(plat::AcquireInstanceLock());  // again by the holder
  char path[4096];
  plat::GetInstanceLockPath(path, sizeof path);
  int other = open(path, O_RDWR);
  ASSERT_GE(other, 0);
  EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
  plat::ReleaseInstanceLock();
  EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(plat::AcquireInstanceLock());  // now someone else holds it
  close(other);
}

// Without a runtime folder the lock sits in /tmp, one per user, so that
// another user's game does not count as a running instance.
TEST(InstanceLock, PathIsPerUser) {
  const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
  const std::string perUser = "/tmp/gralt-" + std::to_string(getuid()) + ".lock";
  const struct {
    const char* runtimeDir;  // null: unset
    std::string path;
  } cases[] = {
      {"/run/user/1234", "/run/user/1234/gralt.lock"},
      {nullptr, perUser},
      {"", perUser},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (c.runtimeDir) {
      setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    char path[4096];
    plat::GetInstanceLockPath(path, sizeof path);
    EXPECT_EQ(std::string(path), c.path);
  }
  setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(Com, CountsAndFailsOnRequest) {
  EXPECT_TRUE(plat::CoInitialize());
  EXPECT_EQ(plat::ComInitCount(), 1);
  plat::test::FailNext(plat::Fault::ComInit);
  EXPECT_FALSE(plat::CoInitialize());
  EXPECT_EQ(plat::ComInitCount(), 1);
  plat::CoUninitialize();
  plat::CoUninitialize();  // not below zero
  EXPECT_EQ(plat::ComInitCount(), 0);
}
