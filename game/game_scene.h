#pragma once
// The game scene beyond the fighters: the stage scripts that bring in the
// enemies and bosses, the boss rush of the last stage, and the scene's
// drawing with its HUD.

// The world x of stage 0's trees.
extern const int TreePositions[15];

// One per stage; each acts only in its own stage.
void RunStage0Script();
void RunStage1Script();
void RunStage2Script();
void RunStage3Script();
void RunStage4Script();
// Stage 5: the bosses one after another in the boss slot.
void RunBossRush();
// Empties the floors the giant laid (rows 11 and 12 in front of the view).
void OpenBossRushFloor();

// The screen shake of one frame.
void UpdateScreenShake();

void DrawGame();
void DrawEnemyAfterimages();

// The game scene's own state back to program start (effects, latches),
// for tests that run the program more than once.
void ResetGameSceneState();
