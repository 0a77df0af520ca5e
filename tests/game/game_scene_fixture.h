#pragma once
// The real game, headless, entered straight into a stage: the data set
// generated into the build tree linked into a folder of the test's own, the
// virtual clock, a fixed calendar time (so a fixed random seed) and
// scripted pad bits per frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "../graphics/ddraw_fixture.h"
#include "assets.h"
#include "effects.h"
#include "enemies.h"
#include "fighters.h"
#include "game_scene.h"
#include "input.h"
#include "platform/testing.h"
#include "player.h"
#include "scene.h"
#include "stage.h"

// Pad bits as the game reads them (joypad merged with the keyboard).
enum StagePad : int {
  kPadDown = 0x1,
  kPadLeft = 0x2,
  kPadRight = 0x4,
  kPadUp = 0x8,
  kPadAttack = 0x10,  // button 0 (Z)
  kPadJump = 0x20,    // button 1 (X)
};

class GameSceneTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    plat::test::ResetInputFakes();
    plat::test::SetCalendarTime(1000000);
    ResetGameState();
    ResetGameSceneState();
    static int folder = 0;
    dir_ = TestProcessDir() + "/stage-" + std::to_string(++folder);
    namespace fs = std::filesystem;
    const fs::path data = GRALT_GAME_DATA_DIR;
    fs::create_directories(dir_ + "/map");
    for (const char* entry : {"awp", "ogg"}) fs::create_symlink(data / entry, fs::path(dir_) / entry);
    for (const char* map : {"map.dat", "map2.dat", "map3.dat", "map4.dat", "map5.dat", "map6.dat"}) {
      fs::create_symlink(data / "map" / map, fs::path(dir_) / "map" / map);
    }
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    ASSERT_EQ(StartGame(), 0);
  }
  void TearDown() override {
    if (WinData.LibraryRunning) EndLibrary();
    plat::test::ResetInputFakes();
    plat::test::SetCalendarTime(-1);
    ResetGameState();
    ResetGameSceneState();
    ASSERT_EQ(chdir(TestProcessDir().c_str()), 0);
    DeviceTest::TearDown();
  }

  // A new run entered at the start of a stage, as the opening leaves it.
  static void EnterStage(int stage, int difficulty = 0) {
    StageIndex = stage;
    Difficulty = difficulty;
    StartNewRun();
    CurrentScene = kSceneGame;
    ResetScene();
    LoadSceneGraphs();
    LoadSceneSounds();
  }

  // Holds exactly the keys of these pad bits.
  static void SetPad(int bits) {
    static const struct {
      int bit, key;
    } kKeys[] = {{kPadDown, 208}, {kPadLeft, 203}, {kPadRight, 205}, {kPadUp, 200}, {kPadAttack, 44}, {kPadJump, 45}};
    for (const auto& k : kKeys) plat::test::SetKeyDown(k.key, (bits & k.bit) != 0);
  }
  // One tick of the main loop 17 ms after the last: one frame.
  static void Tick(int bits = 0) {
    SetPad(bits);
    plat::test::AdvanceClock(17);
    ServiceMessages();
    RunFrame();
  }
  static void Ticks(int count, int bits = 0) {
    for (int i = 0; i < count; ++i) Tick(bits);
  }
  // One game frame as the main loop runs it, without clearing and
  // presenting the screen: for the long runs.
  static void Step(int bits = 0) {
    SetPad(bits);
    plat::test::AdvanceClock(17);
    ServiceMessages();
    ReadPad();
    CheckSystemKeys();
    if (CurrentScene == kSceneGame) GameFrame();
  }
  // Through the stage-start pause: play (input, clocks, scripts) resumes.
  static void SkipStartPause() {
    while (IntroTimer > 0) Tick();
  }
  // Frames until the player stands on the ground (at most `limit`).
  static void Land(int limit = 200) {
    for (int i = 0; i < limit && (Player.airborne != 0 || Player.waitTimer != 0); ++i) Tick();
  }
  // Every enemy slot emptied.
  static void ClearEnemies() {
    for (EnemyRecord& e : EnemyTable) e.hp = 0.0f;
  }
  // An enemy of the type put at a place, alive and idle.
  static EnemyRecord& Place(int slot, int type, int x, int y) {
    SpawnEnemy(slot, type);
    EnemyRecord& e = EnemyTable[slot];
    e.x = x;
    e.y = y;
    e.walkDir = 0;
    e.facing = 1;
    e.stunTimer = 0;
    e.waitTimer = 0;
    e.frameCount = 0;
    e.timer = 0;
    e.counter = 0.0f;
    return e;
  }

  std::string dir_;
};
