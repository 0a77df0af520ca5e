// The scene machine: dispatch of resets and loaders, and what the picture
// scenes share (the fresh press, the fade overlay, the stage card, a new run).
#include <gralt.h>

#include "assets.h"
#include "fighters.h"
#include "input.h"
#include "scene.h"
#include "stage.h"

SceneId CurrentScene = kSceneIntroMovie;
int FadeLevel;

void ResetScene() {
  switch (CurrentScene) {
    case kSceneGame: InitStage(); break;
    case kSceneTitle: ResetTitle(); break;
    case kSceneOpening: ResetOpening(); break;
    case kSceneEnding: ResetEnding(); break;
    case kSceneStaffRoll: ResetStaffRoll(); break;
    default: break;
  }
}

void LoadSceneGraphs() {
  DeleteAllGraphs(0);
  LoadFrameRateGraphs();
  switch (CurrentScene) {
    case kSceneGame: LoadGameGraphs(); break;
    case kSceneTitle: LoadTitleGraphs(); break;
    case kSceneOpening: LoadOpeningGraphs(); break;
    case kSceneEnding: LoadEndingGraphs(); break;
    case kSceneStaffRoll: LoadStaffRollGraphs(); break;
    case kSceneRecords: LoadRecordsGraphs(); break;
    default: break;
  }
}

void LoadSceneSounds() {
  DeleteAllSoundData(0);
  switch (CurrentScene) {
    case kSceneGame: LoadGameSounds(); break;
    case kSceneTitle: LoadTitleSounds(); break;
    case kSceneOpening: LoadOpeningSounds(); break;
    case kSceneEnding: LoadEndingSounds(); break;
    case kSceneStaffRoll: LoadStaffRollSounds(); break;
    default: break;
  }
}

bool FreshPressOfButton0() {
  if (InputButtons[0] == 1) {
    const bool fresh = Button0Latch == 0;
    Button0Latch = 1;
    return fresh;
  }
  Button0Latch = 0;
  return false;
}

void DrawFadeOverlay(int graph, int transparent) {
  SetDrawBright(0, 0, 0);
  SetDrawBlendMode(1, FadeLevel);
  DrawSprite(0, 0, 640, 480, graph, transparent, 0);
  SetDrawBlendMode(0, 0);
  SetDrawBright(255, 255, 255);
}

void DrawStageCard(int cell) {
  DrawSprite(0, 0, 640, 480, SuteusiroGraph, 1, 0);
  // The cell is a stage number; anything else has no card to show.
  if (cell >= 0 && cell < 6) DrawSprite(168, 208, 472, 272, SutemojiGraphs[cell], 1, 0);
}

void StartNewRun() {
  Player.score = 0.0;
  Player.playTime = 0.0;
  Player.bestCombo = 0;
  BossRushStep = 0;
  ContinuesLeft = 7;
}
