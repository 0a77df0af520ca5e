#pragma once
// The real game, headless, over the data set generated into the build tree:
// every test runs in a folder of its own (the data linked in, the records
// file its own), with the virtual clock, a fixed calendar time (so the
// random seed is fixed) and scripted pad bits per frame.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "assets.h"
#include "fighters.h"
#include "input.h"
#include "platform/testing.h"
#include "records.h"
#include "scene.h"
#include "stage.h"

// Pad bits as the game reads them (joypad merged with the keyboard).
enum PadBit : int {
  kDown = 0x1,
  kLeft = 0x2,
  kRight = 0x4,
  kUp = 0x8,
  kButton0 = 0x10,  // Z
  kButton1 = 0x20,  // X
};

class GameTest : public DeviceTest {
 public:
  void SetUp() override {
    DeviceTest::SetUp();
    // A player's machine: the game's sprites go through the 3D device.
    plat::test::SetDirect3DAvailable(true);
    plat::test::ResetInputFakes();
    plat::test::SetCalendarTime(1000000);
    ResetGameState();
    static int folder = 0;
    dir_ = TestProcessDir() + "/game-" + std::to_string(++folder);
    namespace fs = std::filesystem;
    const fs::path data = GRALT_GAME_DATA_DIR;
    fs::create_directories(dir_ + "/map");
    for (const char* entry : {"awp", "ogg", "op.mpg"}) fs::create_symlink(data / entry, fs::path(dir_) / entry);
    for (const char* map : {"map.dat", "map2.dat", "map3.dat", "map4.dat", "map5.dat", "map6.dat"}) {
      fs::create_symlink(data / "map" / map, fs::path(dir_) / "map" / map);
    }
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    SetUserMessageHook(nullptr);
    if (WinData.LibraryRunning) EndLibrary();
    plat::test::ResetInputFakes();
    plat::test::SetCalendarTime(-1);
    ResetGameState();
    ASSERT_EQ(chdir(TestProcessDir().c_str()), 0);
    DeviceTest::TearDown();
  }

  // The game's start-up, through the first scene's loading.
  void StartTheGame() { ASSERT_EQ(StartGame(), 0); }
  // Everything back to a fresh process, for a second start within a test.
  static void ResetProgram() {
    if (WinData.LibraryRunning) EndLibrary();
    ResetLibraryState();
    ResetDeviceState();
    plat::test::SetDirect3DAvailable(true);
    PresetWindowMode(0);
    SetDoubleStartAllowed(1);
    ResetGameState();
  }

  // Holds exactly the keys of these pad bits (released ones are let go).
  static void SetPad(int bits) {
    static const struct {
      int bit, key;
    } kKeys[] = {{kDown, 208}, {kLeft, 203}, {kRight, 205}, {kUp, 200}, {kButton0, 44},
                 {kButton1, 45}, {0x40, 46}, {0x80, 30}, {0x100, 31}, {0x200, 32},
                 {0x400, 16}, {0x800, 17}};
    for (const auto& k : kKeys) plat::test::SetKeyDown(k.key, (bits & k.bit) != 0);
  }

  // One tick of the main loop 17 ms after the last, with these pad bits.
  static void Tick(int bits = 0) {
    SetPad(bits);
    plat::test::AdvanceClock(17);
    ServiceMessages();
    RunFrame();
  }
  static void Ticks(int count, int bits = 0) {
    for (int i = 0; i < count; ++i) Tick(bits);
  }
  // A fresh press of button 0: down for one frame, then up.
  static void Press() {
    Tick(kButton0);
    Tick(0);
  }

  // From the intro movie to the title, the movie skipped by a key.
  void ToTitle() {
    plat::test::SetKeyDown(57, true);  // Space
    Tick();
    plat::test::SetKeyDown(57, false);
    ASSERT_EQ(CurrentScene, kSceneTitle);
  }

  // The last presented frame, 0x00RRGGBB.
  static uint32_t Pixel(int x, int y) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!plat::test::GetPresentedFrame(&w, &h, &pixels) || x < 0 || y < 0 || x >= w || y >= h) return 0;
    return pixels[static_cast<size_t>(y) * w + x];
  }

  // Saves the last presented frame as build-tree/tests/game-frames/<name>.png.
  static void SaveFrame(const char* name) {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(plat::test::GetPresentedFrame(&w, &h, &pixels));
    std::filesystem::create_directories(GRALT_GAME_FRAMES_DIR);
    const std::string path = std::string(GRALT_GAME_FRAMES_DIR) + "/" + name + ".png";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(f);
      FAIL() << "cannot write " << path;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * w + x];
        row[x * 3] = p >> 16 & 0xFF;
        row[x * 3 + 1] = p >> 8 & 0xFF;
        row[x * 3 + 2] = p & 0xFF;
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
  }

  // The records file as the game writes it: ten results of three doubles.
  static std::vector<unsigned char> RecordBytes(const std::vector<double>& values) {
    std::vector<unsigned char> bytes(kRecordsFileSize, 0);
    for (size_t i = 0; i < values.size() && i < 30; ++i) std::memcpy(&bytes[i * 8], &values[i], 8);
    return bytes;
  }
  std::string RecordsPath() const { return dir_ + "/map/kiroku.dat"; }

  std::string dir_;
};
