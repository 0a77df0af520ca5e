// Code-page conversion, paths, the instance lock and the COM count.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/system.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "test_support.h"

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

namespace {

// Puts XDG_RUNTIME_DIR back as the test process had it.
class RuntimeDirSaved {
 public:
  RuntimeDirSaved() : saved_(std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "") {}
  ~RuntimeDirSaved() {
    setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    plat::test::SetSharedTempDir(nullptr);
  }

 private:
  std::string saved_;
};

std::string MakeFolder(const std::string& path, mode_t mode) {
  mkdir(path.c_str(), 0700);
  chmod(path.c_str(), mode);
  return path;
}

// Plays another process that holds the lock at `path`.
int HoldLockAt(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    fd = -1;
  }
  return fd;
}

}  // namespace

// The runtime folder holds the lock only while it is this user's alone;
// else the lock sits in a folder of this user's in /tmp, one per user, so
// that another user's game does not count as a running instance.
TEST(InstanceLock, PathIsPerUserAndPrivate) {
  RuntimeDirSaved saved;
  const std::string base = TestProcessDir();
  const std::string own = MakeFolder(base + "/own", 0700);
  const std::string readable = MakeFolder(base + "/readable", 0755);
  const std::string groupWritable = MakeFolder(base + "/group-writable", 0770);
  const std::string otherWritable = MakeFolder(base + "/other-writable", 01777);
  close(open((base + "/plain-file").c_str(), O_RDWR | O_CREAT, 0600));
  const std::string perUser = "/tmp/gralt-" + std::to_string(geteuid()) + "/gralt.lock";
  const struct {
    const char* runtimeDir;  // null: unset
    std::string path;
  } cases[] = {
      {own.c_str(), own + "/gralt.lock"},
      {readable.c_str(), readable + "/gralt.lock"},
      {nullptr, perUser},
      {"", perUser},
      {"/no/such/folder", perUser},
      {groupWritable.c_str(), perUser},
      {otherWritable.c_str(), perUser},
      {"plain-file", perUser},
      {"own", perUser},  // relative: the lock would move with the current folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.runtimeDir ? c.runtimeDir : "(unset)");
    if (c.runtimeDir) {
      setenv("XDG_RUNTIME_DIR", c.runtimeDir, 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    char path[4096];
    plat::GetInstanceLockPath(path, sizeof path);
    EXPECT_EQ(std::string(path), c.path);
  }
}

// Without a runtime folder the lock's folder in /tmp is made for this user
// alone, and the lock works in it.
TEST(InstanceLock, MakesItsOwnFolderInTmp) {
  RuntimeDirSaved saved;
  unsetenv("XDG_RUNTIME_DIR");
  const std::string tmp = MakeFolder(TestProcessDir() + "/tmp", 01777);
  plat::test::SetSharedTempDir(tmp.c_str());
  char path[4096];
  plat::GetInstanceLockPath(path, sizeof path);
  const std::string folder = tmp + "/gralt-" + std::to_string(geteuid());
  EXPECT_EQ(std::string(path), folder + "/gralt.lock");

  ASSERT_TRUE(plat::AcquireInstanceLock());
  struct stat st;
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_LT(HoldLockAt(path), 0);  // held by us
  plat::ReleaseInstanceLock();
  const int other = HoldLockAt(path);
  ASSERT_GE(other, 0);
  EXPECT_FALSE(plat::AcquireInstanceLock());  // another instance runs
  close(other);
}

// A lock this user does not alone control is not trusted: whoever holds it
// must not stop this user's programs. The start goes on without a lock and
// says so on the terminal.
TEST(InstanceLock, TrustsNoLockAnotherUserCouldHold) {
  RuntimeDirSaved saved;
  const std::string base = TestProcessDir() + "/planted";
  const std::string uid = std::to_string(geteuid());
  const bool root = geteuid() == 0;
  const uid_t stranger = 12345;
  struct Case {
    const char* what;
    bool needsRoot;  // only root can give a file to another user
    // Plants the lock in a shared /tmp (`tmp`); returns the file another
    // process holds.
    std::string (*plant)(const std::string& tmp, const std::string& uid, uid_t stranger);
  };
  const Case cases[] = {
      {"folder made by another user", true,
       [](const std::string& tmp, const std::string& uid, uid_t stranger) {
         const std::string folder = MakeFolder(tmp + "/gralt-" + uid, 0755);
         EXPECT_EQ(chown(folder.c_str(), stranger, stranger), 0);
         return folder + "/gralt.lock";
       }},
      {"lock file of another user in our folder", true,
       [](const std::string& tmp, const std::string& uid, uid_t stranger) {
         const std::string lock = MakeFolder(tmp + "/gralt-" + uid, 0700) + "/gralt.lock";
         close(open(lock.c_str(), O_RDWR | O_CREAT, 0600));
         EXPECT_EQ(chown(lock.c_str(), stranger, stranger), 0);
         return lock;
       }},
      {"folder is a link to another folder", false,
       [](const std::string& tmp, const std::string& uid, uid_t) {
         const std::string elsewhere = MakeFolder(tmp + "/elsewhere", 0700);
         EXPECT_EQ(symlink(elsewhere.c_str(), (tmp + "/gralt-" + uid).c_str()), 0);
         return elsewhere + "/gralt.lock";
       }},
      {"lock file is a link", false,
       [](const std::string& tmp, const std::string& uid, uid_t) {
         const std::string target = tmp + "/target";
         EXPECT_EQ(symlink(target.c_str(), (MakeFolder(tmp + "/gralt-" + uid, 0700) + "/gralt.lock").c_str()), 0);
         return target;
       }},
      {"folder others can write", false,
       [](const std::string& tmp, const std::string& uid, uid_t) {
         return MakeFolder(tmp + "/gralt-" + uid, 0770) + "/gralt.lock";
       }},
      {"lock file others can open", false,
       [](const std::string& tmp, const std::string& uid, uid_t) {
         const std::string lock = MakeFolder(tmp + "/gralt-" + uid, 0755) + "/gralt.lock";
         close(open(lock.c_str(), O_RDWR | O_CREAT, 0600));
         chmod(lock.c_str(), 0644);
         return lock;
       }},
  };
  unsetenv("XDG_RUNTIME_DIR");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && !root) continue;
    std::filesystem::remove_all(base);
    const std::string tmp = MakeFolder(base, 01777);
    plat::test::SetSharedTempDir(tmp.c_str());
    const std::string held = c.plant(tmp, uid, stranger);
    const int holder = HoldLockAt(held);
    ASSERT_GE(holder, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(plat::AcquireInstanceLock());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("double-start check is off"), std::string::npos) << said;
    plat::ReleaseInstanceLock();
    close(holder);
  }
  // The runtime folder is judged the same way: a shared one leads to /tmp.
  const std::string tmp = MakeFolder(base + "-tmp", 01777);
  plat::test::SetSharedTempDir(tmp.c_str());
  const std::string shared = MakeFolder(base + "-runtime", 0770);
  setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  const int holder = HoldLockAt(shared + "/gralt.lock");
  ASSERT_GE(holder, 0);
  EXPECT_TRUE(plat::AcquireInstanceLock());
  EXPECT_EQ(access((tmp + "/gralt-" + uid + "/gralt.lock").c_str(), F_OK), 0);
  plat::ReleaseInstanceLock();
  close(holder);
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
