// Named files as a Windows program names them: '\' separators and names
// that differ from the files on disk only in case.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/system.h"
#include "test_support.h"

namespace {

class NamedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"Data", "Data/Se", "map", "both"}) mkdir(dir, 0700);
    for (const char* file : {"Data/Se/Hit1.WAV", "map/map.dat", "both/a.txt", "both/A.txt"})
      WriteFileBytes(file, {'x'});
  }
  static std::string Resolve(const std::string& name) {
    char out[4096];
    EXPECT_TRUE(plat::ResolvePath(name.c_str(), out, sizeof out)) << name;
    return out;
  }
};

TEST_F(NamedFiles, ResolveTranslatesSeparatorsAndMatchesCase) {
  const std::string here = TestProcessDir();
  const struct {
    std::string name, path;
  } cases[] = {
      {"map\\map.dat", "map/map.dat"},
      {"MAP\\Map.DAT", "map/map.dat"},
      {"data\\se\\hit1.wav", "Data/Se/Hit1.WAV"},
      {here + "/DATA\\SE\\HIT1.wav", here + "/Data/Se/Hit1.WAV"},
      {".\\data\\..\\Map\\MAP.dat", "./Data/../map/map.dat"},
      // A file to be made keeps its name, in the folders that exist.
      {"DATA\\se\\new.wav", "Data/Se/new.wav"},
      {"nope\\Hit1.wav", "nope/Hit1.wav"},
      // The exact name wins; of several others, the first in byte order.
      {"both\\a.txt", "both/a.txt"},
      {"both\\a.TXT", "both/A.txt"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.name), c.path) << c.name;

  char small[8];
  EXPECT_FALSE(plat::ResolvePath("data\\se\\hit1.wav", small, sizeof small));
  EXPECT_FALSE(plat::ResolvePath(nullptr, small, sizeof small));
  EXPECT_EQ(plat::OpenFile(nullptr, "rb"), nullptr);
}

TEST_F(NamedFiles, WritingReplacesTheFileOfAnotherCase) {
  std::FILE* f = plat::OpenFile("DATA\\SE\\hit1.wav", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(ReadFileBytes("Data/Se/Hit1.WAV"), (std::vector<unsigned char>{'n', 'e', 'w'}));
  EXPECT_FALSE(FileExists("DATA/SE/hit1.wav"));

  f = plat::OpenFile("data\\Se\\made.bin", "wb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(FileExists("Data/Se/made.bin"));
  EXPECT_TRUE(plat::RemoveFile("DATA\\se\\MADE.BIN"));
  EXPECT_FALSE(FileExists("Data/Se/made.bin"));
}

TEST_F(NamedFiles, CurrentDirectoryIsFoundTheSameWay) {
  char start[4096], now[4096];
  ASSERT_TRUE(plat::GetCurrentDir(start, sizeof start));
  ASSERT_TRUE(plat::SetCurrentDir("DATA\\se"));
  ASSERT_TRUE(plat::GetCurrentDir(now, sizeof now));
  EXPECT_EQ(std::string(now), std::string(start) + "/Data/Se");
  ASSERT_TRUE(plat::SetCurrentDir(start));
}

// A replaced file keeps the mode the old one had; a new one gets the usual
// mode under the umask.
TEST_F(NamedFiles, ReplacingKeepsTheOldFilesMode) {
  const mode_t savedMask = umask(022);
  const struct {
    const char* name;
    int oldMode;  // negative: no old file
    mode_t mode;
  } cases[] = {
      {"map\\private.dat", 0600, 0600},
      {"map\\shared.dat", 0664, 0664},
      {"map\\readonly.dat", 0444, 0444},
      {"map\\fresh.dat", -1, 0644},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char path[4096];
    ASSERT_TRUE(plat::ResolvePath(c.name, path, sizeof path));
    std::remove(path);
    if (c.oldMode >= 0) {
      WriteFileBytes(path, {'o', 'l', 'd'});
      ASSERT_EQ(chmod(path, static_cast<mode_t>(c.oldMode)), 0);
    }
    ASSERT_TRUE(plat::ReplaceFile(c.name, "new", 3));
    struct stat st;
    ASSERT_EQ(stat(path, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadFileBytes(path), (std::vector<unsigned char>{'n', 'e', 'w'}));
  }
  umask(savedMask);
}

// What an interrupted replacement left beside the file (its name, a dot and
// six letters or digits) goes at the next replacement; nothing else does.
TEST_F(NamedFiles, ReplacingRemovesWhatAnInterruptedReplacementLeft) {
  std::filesystem::remove_all("left");
  mkdir("left", 0700);
  WriteFileBytes("left/kiroku.dat", {'o'});
  const char* leftovers[] = {"left/kiroku.dat.new-a1B2c3", "left/kiroku.dat.new-ZZZZZZ"};
  const char* kept[] = {"left/kiroku.dat.new-a1B2c", "left/kiroku.dat.new-a1B2c3d", "left/kiroku.dat.new-a1-2c3",
                        "left/kiroku.dat_new-a1B2c3", "left/other.dat.new-a1B2c3", "left/kiroku.da.new-a1B2c3",
                        "left/kiroku.dat.backup", "left/kiroku.dat.a1B2c3"};
  for (const char* f : leftovers) WriteFileBytes(f, {'x'});
  for (const char* f : kept) WriteFileBytes(f, {'x'});
  mkdir("left/kiroku.dat.new-Folder", 0700);
  ASSERT_EQ(symlink("kiroku.dat", "left/kiroku.dat.new-Linked"), 0);
  ASSERT_TRUE(plat::ReplaceFile("LEFT\\Kiroku.DAT", "new", 3));
  EXPECT_EQ(ReadFileBytes("left/kiroku.dat"), (std::vector<unsigned char>{'n', 'e', 'w'}));
  for (const char* f : leftovers) EXPECT_FALSE(FileExists(f)) << f;
  for (const char* f : kept) EXPECT_TRUE(FileExists(f)) << f;
  struct stat st;
  EXPECT_EQ(lstat("left/kiroku.dat.new-Folder", &st), 0);
  EXPECT_EQ(lstat("left/kiroku.dat.new-Linked", &st), 0);
  // The replacement leaves nothing of its own behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("left")) ++entries;
  EXPECT_EQ(entries, 1 + 8 + 2);
}

}  // namespace
