// The game scene's frame, as far as the scenes around it need: the
// stage-start pause with its card, the enemies' physics, the stage drawn
// plainly, and the ways out (next stage, ending, title). The player,
// combat, scripts, effects and the full drawing come with the game scene.
#include <gralt.h>

#include "assets.h"
#include "fighters.h"
#include "scene.h"
#include "stage.h"

namespace {

void DrawStagePlainly() {
  if (StageIndex == 3) {
    DrawSprite(0, -480, 640, 480, StageBackGraph, 1, 0);
  } else {
    const int m = ScrollX % 640;
    DrawSprite(-m, 0, 640 - m, 480, StageBackGraph, 1, 0);
    DrawSprite(640 - m, 0, 1280 - m, 480, StageBackGraph, 1, 0);
  }
  if (StageIndex == 3) {
    for (int row = 0; row < kVerticalMapRows; ++row) {
      const int y = row * 32 + ScrollY;
      if (y <= -32 || y >= 480) continue;
      for (int column = 0; column < kVerticalMapColumns; ++column) {
        const int32_t cell = VerticalCell(row, column);
        if (IsTileCell(cell)) DrawSprite(column * 32, y, column * 32 + 32, y + 32, MapTileGraphs[cell - 1], 1, 0);
      }
    }
  } else {
    for (int row = 0; row < 15; ++row) {
      for (int column = ScrollX / 32; column * 32 - ScrollX < 640; ++column) {
        const int32_t cell = StageCell(row, column);
        const int x = column * 32 - ScrollX;
        if (IsTileCell(cell) && cell != 3) DrawSprite(x, row * 32, x + 32, row * 32 + 32, MapTileGraphs[cell - 1], 1, 0);
      }
    }
  }
  if (IntroTimer > 180) {
    DrawSprite(0, 0, 640, 480, SuteusiroGraph, 1, 0);
    if (StageIndex >= 0 && StageIndex < 6) DrawSprite(168, 208, 472, 272, SutemojiGraphs[StageIndex], 1, 0);
  }
}

}  // namespace

void GameFrame() {
  if (IntroTimer > 0) {
    --IntroTimer;
    if (IntroTimer == 179) IntroTimer = 0;
  }
  MoveEnemies();
  DrawStagePlainly();
  if (StageClearTimer == 754) {
    DrawSprite(0, 0, 640, 480, SuteusiroGraph, 1, 0);
    if (StageIndex >= 0 && StageIndex < 6) DrawSprite(168, 208, 472, 272, SutemojiGraphs[StageIndex], 1, 0);
  }
  if (StageClearTimer == 755) {
    ++StageIndex;
    if (Player.maxCombo > Player.bestCombo) Player.bestCombo = Player.maxCombo;
    if (StageIndex == 6) {
      StageIndex = 0;
      CurrentScene = kSceneEnding;
    }
    ResetScene();
    LoadSceneGraphs();
    LoadSceneSounds();
  }
  if (GameOverTimer == 120) {
    CurrentScene = kSceneTitle;
    ResetScene();
    LoadSceneGraphs();
    LoadSceneSounds();
  }
}
