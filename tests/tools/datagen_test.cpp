// The generated data set against the manifest and the library's own loaders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "../graphics/ddraw_fixture.h"
#include "core/system_data.h"
#include "generate.h"
#include "manifest.h"
#include "platform/testing.h"
#include "test_support.h"

using namespace datagen;

namespace {

std::string Dir() { return TestProcessDir() + "/data"; }

std::vector<unsigned char> ReadPlain(const char* gamePath, bool inverted) {
  std::vector<unsigned char> bytes = ReadFileBytes(HostFile(Dir(), gamePath));
  if (inverted) {
    for (auto& b : bytes) b = static_cast<unsigned char>(~b);
  }
  return bytes;
}

bool StartsWith(const std::vector<unsigned char>& bytes, const char* magic) {
  const size_t n = std::strlen(magic);
  return bytes.size() >= n && std::memcmp(bytes.data(), magic, n) == 0;
}

}  // namespace

TEST(DataManifest, EveryLoaderEntryFitsItsFiles) {
  std::set<std::string> referenced;
  for (size_t i = 0; i < kImageLoadCount; ++i) {
    const ImageLoad& l = kImageLoads[i];
    SCOPED_TRACE(l.slot);
    const ImageFile* image = FindImageFile(l.file);
    ASSERT_NE(image, nullptr);
    referenced.insert(l.file);
    EXPECT_EQ(image->inverted, l.kind != LoadKind::Plain);
    EXPECT_EQ(l.mask != nullptr, l.kind == LoadKind::Masked || l.kind == LoadKind::Divided);
    if (l.mask) {
      const ImageFile* mask = FindImageFile(l.mask);
      ASSERT_NE(mask, nullptr);
      referenced.insert(l.mask);
      EXPECT_EQ(mask->width, image->width);
      EXPECT_EQ(mask->height, image->height);
    }
    if (l.kind == LoadKind::Divided) {
      EXPECT_GT(l.allNum, 0);
      EXPECT_LE(l.allNum, l.xNum * l.yNum);
      EXPECT_LE(l.xNum * l.cellWidth, image->width);
      EXPECT_LE(l.yNum * l.cellHeight, image->height);
    }
  }
  // No file is listed twice and none is left that no loader reads.
  std::set<std::string> files;
  for (size_t i = 0; i < kImageFileCount; ++i) {
    EXPECT_TRUE(files.insert(kImageFiles[i].file).second) << kImageFiles[i].file;
  }
  EXPECT_EQ(files, referenced);
  std::set<std::string> sounds;
  for (size_t i = 0; i < kSoundFileCount; ++i) EXPECT_TRUE(sounds.insert(kSoundFiles[i].file).second);
}

TEST(DataSet, GeneratesEveryFileOfTheManifest) {
  std::string error;
  ASSERT_TRUE(GenerateAll(Dir(), &error)) << error;
  for (size_t i = 0; i < kImageFileCount; ++i) EXPECT_TRUE(FileExists(HostFile(Dir(), kImageFiles[i].file))) << kImageFiles[i].file;
  for (size_t i = 0; i < kSoundFileCount; ++i) EXPECT_TRUE(FileExists(HostFile(Dir(), kSoundFiles[i].file))) << kSoundFiles[i].file;
  for (const MapFile& m : kMapFiles) {
    EXPECT_EQ(ReadFileBytes(HostFile(Dir(), m.file)).size(), size_t(m.rows) * m.columns * 4) << m.file;
  }
  EXPECT_FALSE(FileExists(HostFile(Dir(), kRecordsFile)));  // the game makes it
  EXPECT_TRUE(FileExists(Dir() + "/" + kMovieFile));
}

// The build brings the folder up to date: a deleted file comes back, the
// rest stays, the game's records file is never written, and a folder made by
// another build of the generator is written again.
TEST(DataSet, UpdateRestoresMissingFilesAndKeepsTheRecords) {
  const std::string dir = TestProcessDir() + "/update";
  std::string error;
  ASSERT_TRUE(UpdateDataSet(dir, "build-a", &error)) << error;
  EXPECT_FALSE(FileExists(HostFile(dir, kRecordsFile)));
  const std::vector<unsigned char> records(kRecordsSize, 0x5A);
  WriteFileBytes(HostFile(dir, kRecordsFile), records);
  const std::string title = HostFile(dir, "awp\\se\\titoru.awp");
  const std::string map = HostFile(dir, kMapFiles[0].file);
  ASSERT_EQ(std::remove(title.c_str()), 0);
  WriteFileBytes(map, {1, 2, 3});  // a hand-edited file that is there stays
  ASSERT_TRUE(UpdateDataSet(dir, "build-a", &error)) << error;
  EXPECT_TRUE(FileExists(title));
  EXPECT_EQ(ReadFileBytes(map).size(), 3u);
  ASSERT_TRUE(UpdateDataSet(dir, "build-b", &error)) << error;
  EXPECT_EQ(ReadFileBytes(map).size(), size_t(kMapFiles[0].rows) * kMapFiles[0].columns * 4);
  EXPECT_EQ(ReadFileBytes(HostFile(dir, kRecordsFile)), records);
  const auto stamp = ReadFileBytes(dir + "/" + kStampFile);
  EXPECT_EQ(std::string(stamp.begin(), stamp.end()), "build-b");
}

class DataSetGraphics : public DeviceTest {};

// Every loader call of the game, made as the game makes it: the files read
// whole, inverted back, and handed to the library's memory-image loaders.
TEST_F(DataSetGraphics, EveryImageLoadsToItsManifestSize) {
  std::string error;
  ASSERT_TRUE(GenerateImages(Dir(), &error)) << error;
  Start();
  ASSERT_EQ(chdir(Dir().c_str()), 0);
  for (size_t i = 0; i < kImageLoadCount; ++i) {
    const ImageLoad& l = kImageLoads[i];
    SCOPED_TRACE(l.slot);
    const ImageFile* file = FindImageFile(l.file);
    const auto image = ReadPlain(l.file, file->inverted);
    ASSERT_FALSE(image.empty());
    EXPECT_TRUE(StartsWith(image, file->format == ImageFormat::Png ? "\x89PNG" : "BM"));
    const auto mask = l.mask ? ReadPlain(l.mask, true) : std::vector<unsigned char>();
    const int size = static_cast<int>(image.size()), maskSize = static_cast<int>(mask.size());
    int w = 0, h = 0;
    switch (l.kind) {
      case LoadKind::Plain: {
        // Read by name, through the library's own path translation.
        const int handle = LoadGraph(l.file);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(GetGraphSize(handle, &w, &h), 0);
        EXPECT_EQ(w, file->width);
        EXPECT_EQ(h, file->height);
        break;
      }
      case LoadKind::Graph:
      case LoadKind::Masked: {
        SetCreateGraphAlphaFlag(l.mask ? 1 : 0);
        const int handle = CreateGraphFromMemImage(image.data(), size, l.mask ? mask.data() : nullptr,
                                                   maskSize, 1, 0);
        SetCreateGraphAlphaFlag(0);
        ASSERT_NE(handle, -1);
        ASSERT_EQ(GetGraphSize(handle, &w, &h), 0);
        EXPECT_EQ(w, file->width);
        EXPECT_EQ(h, file->height);
        break;
      }
      case LoadKind::Divided: {
        std::vector<int> handles(l.allNum, -1);
        SetCreateGraphAlphaFlag(1);
        CreateDivGraphFromMemImage(image.data(), size, l.allNum, l.xNum, l.yNum, l.cellWidth,
                                   l.cellHeight, handles.data(), 1, 0, mask.data(), maskSize);
        SetCreateGraphAlphaFlag(0);
        for (int handle : handles) {
          ASSERT_NE(handle, -1);
          ASSERT_EQ(GetGraphSize(handle, &w, &h), 0);
          EXPECT_EQ(w, l.cellWidth);
          EXPECT_EQ(h, l.cellHeight);
        }
        break;
      }
    }
    DeleteAllGraphs(0);
  }
}

// The sound loaders take every effect, voice and tune of the game.
class DataSetSounds : public ::testing::Test {
 protected:
  void SetUp() override {
    WinData.ResetAll();
    std::strcpy(WinData.StartDirectory, TestProcessDir().c_str());
    WinData.AlwaysRun = 1;
    plat::test::ClearFailures();
    plat::test::UseVirtualClock(true, 1000);
    ASSERT_EQ(InitSoundDevice(), 0);
  }
  void TearDown() override {
    TermSoundDevice();
    plat::test::UseVirtualClock(false);
  }
};

TEST_F(DataSetSounds, EverySoundLoadsFromItsInvertedFile) {
  std::string error;
  ASSERT_TRUE(GenerateSounds(Dir(), &error)) << error;
  for (size_t i = 0; i < kSoundFileCount; ++i) {
    const SoundFile& s = kSoundFiles[i];
    SCOPED_TRACE(s.file);
    const auto bytes = ReadPlain(s.file, true);
    // Music is MPEG audio, as its name says; effects and voices are WAVE.
    EXPECT_EQ(StartsWith(bytes, "RIFF"), s.kind != SoundKind::Music);
    const int handle = LoadSoundImage(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_NE(handle, -1);
    DeleteSoundData(handle, 0);
  }
}

// The game plays every sound at full volume and mixes by adding: the
// loudest tune, two effects and a voice at once still fit in the range,
// and none is so quiet that it is lost under the tune.
TEST(DataSet, SoundsLeaveRoomToBeMixed) {
  int loudest[3] = {0, 0, 0}, quietest = 32767;
  for (size_t i = 0; i < kSoundFileCount; ++i) {
    int rate = 0;
    const std::vector<int16_t> samples = SynthesizeSound(kSoundFiles[i], &rate);
    int peak = 0;
    for (int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    int& kind = loudest[static_cast<int>(kSoundFiles[i].kind)];
    kind = std::max(kind, peak);
    quietest = std::min(quietest, peak);
  }
  const int music = loudest[static_cast<int>(SoundKind::Music)];
  const int effect = loudest[static_cast<int>(SoundKind::Effect)];
  const int voice = loudest[static_cast<int>(SoundKind::Voice)];
  EXPECT_LE(music + 2 * effect + voice, 32767);
  EXPECT_GE(quietest, music / 2);
}

TEST(DataSet, MovieOpensAsMpeg1WithSound) {
  std::string error;
  const std::string path = TestProcessDir() + "/op.mpg";
  ASSERT_TRUE(EncodeMovie(path, &error)) << error;
  AVFormatContext* format = nullptr;
  ASSERT_EQ(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(format, nullptr), 0);
  bool video = false, audio = false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* p = format->streams[i]->codecpar;
    if (p->codec_id == AV_CODEC_ID_MPEG1VIDEO) {
      video = true;
      // Fills the screen at the scale the game plays it.
      EXPECT_EQ(p->width, 640);
      EXPECT_EQ(p->height, 480);
    }
    if (p->codec_type == AVMEDIA_TYPE_AUDIO) audio = true;
  }
  EXPECT_TRUE(video);
  EXPECT_TRUE(audio);
  EXPECT_NEAR(format->duration / double(AV_TIME_BASE), 4.0, 0.5);
  avformat_close_input(&format);
}
