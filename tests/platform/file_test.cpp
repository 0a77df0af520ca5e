// Named files as a Windows program names them: '\' separators and names
// that differ from the files on disk only in case.
#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
