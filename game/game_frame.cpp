// The game scene's frame: one step of the whole stage in a fixed order,
// the drawing, and the scene's ways out (continue, next stage, ending,
// title).
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "fighters.h"
#include "game_scene.h"
#include "input.h"
#include "player.h"
#include "scene.h"
#include "stage.h"

namespace {

// In the boss section enemies that leave the view are gone (hoppers to the
// right of it stay).
void SweepBossSection() {
  if (BossPhase != 1) return;
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    EnemyRecord& e = EnemyTable[slot];
    if (slot == kBossSlot || !(e.hp > 0.0f)) continue;
    if (e.x + e.drawWidth < ScrollX || (e.x > ScrollX + 640 && e.type != 16)) e.hp = 0.0f;
  }
}

void AnswerContinuePrompt() {
  if (!(Player.hp < 1.0f) || ContinueTimer <= 0 || FadeLevel != 254) return;
  if (InputButtons[0] == 1) {
    if (Button0Latch == 0) {
      FadeLevel = 255;
      --ContinuesLeft;
    }
    Button0Latch = 1;
  } else {
    Button0Latch = 0;
  }
}

void ChangeScene(SceneId scene) {
  CurrentScene = scene;
  ResetScene();
  LoadSceneGraphs();
  LoadSceneSounds();
}

}  // namespace

void UpdateScreenShake() {
  const int a = ShakeAmplitude;
  if (a <= 0) return;
  switch (++ShakePhase) {
    case 1: ShakeX = a; ShakeY = 0; break;
    case 3: ShakeX = 0; ShakeY = a; break;
    case 5: ShakeX = -a; ShakeY = 0; break;
    case 7: ShakeX = 0; ShakeY = -a; break;
    case 2: case 4: case 6: ShakeX = 0; ShakeY = 0; break;
    default:
      ShakeX = 0;
      ShakeY = 0;
      --ShakeAmplitude;
      ShakePhase = 0;
      break;
  }
}

void GameFrame() {
  if (Player.stunTimer == 0 && Player.hp > 0.0f && CameraEventPhase == 0 && IntroTimer == 0) ReadPlayerInput();
  AnswerContinuePrompt();
  if (IntroTimer > 0) {
    // The card shows from 360 down to 181; play resumes right after.
    if (--IntroTimer == 179) IntroTimer = 0;
  }
  if (IntroTimer == 0 && StageClearTimer == 0) {
    if (StageTimeLeft > 0) --StageTimeLeft;
    if (StageTimeLeft == 0) Player.hp = 0.0f;
    Player.playTime += 0.01;
  }
  RunEnemyAiPass();
  if (IntroTimer == 0) {
    RunStage0Script();
    RunStage1Script();
    RunStage2Script();
    RunStage3Script();
    RunStage4Script();
    if (StageIndex == 5) RunBossRush();
  }
  UpdatePlayer();
  MoveEnemies();
  CheckPlayerAttacks();
  RunEnemyAttackPass();
  SweepBossSection();
  MoveProjectiles();
  for (int h = 0; h < kHazardRecords; ++h) {
    if (HazardTable[h].timer > 0) HazardAttack(h);
  }
  if (FadeLevel == 254) {
    if (ContinuesLeft < 1) ContinueTimer = 0;
    if (ContinueTimer > 0) --ContinueTimer;
  }
  UpdateEffects();
  UpdateScreenShake();
  if (ContinueTimer == 0) ++GameOverTimer;
  DrawGame();

  if (FadeLevel == 255) {
    // A continue: the stage from its start, graphics and sounds kept.
    ResetScene();
    PlaySoundData(StageMusicSound, 3, 1);
  }
  if (StageClearTimer == 754) DrawStageCard(StageIndex);
  if (StageClearTimer == 755) {
    ++StageIndex;
    if (Player.maxCombo > Player.bestCombo) Player.bestCombo = Player.maxCombo;
    if (StageIndex == 6) {
      StageIndex = 0;
      CurrentScene = kSceneEnding;
    }
    ChangeScene(CurrentScene);
  }
  if (GameOverTimer == 120) ChangeScene(kSceneTitle);
}

void ResetGameSceneState() {
  ResetEffects();
  Button1Latch = 0;
  LastHitDamage = 0;
  BossDeathX = BossDeathY = BossDeathWidth = BossDeathHeight = 0;
  DorubonVolleyCount = 0;
}
