#pragma once
// The real game, headless, entered straight into a stage (the program's
// fixture: generated data, virtual clock, fixed random seed, scripted pad
// bits), with the game scene's own state reset around each test.
#include "effects.h"
#include "enemies.h"
#include "game_fixture.h"
#include "game_scene.h"
#include "player.h"

// Pad bits by what they do in a stage.
enum StagePad : int {
  kPadDown = kDown,
  kPadLeft = kLeft,
  kPadRight = kRight,
  kPadUp = kUp,
  kPadAttack = kButton0,
  kPadJump = kButton1,
};

class GameSceneTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    ResetGameSceneState();
    StartTheGame();
  }
  void TearDown() override {
    ResetGameSceneState();
    GameTest::TearDown();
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
};
