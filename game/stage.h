#pragma once
// The stage maps, the stage start, the run and stage state that the scenes
// and the game scene share, and the one routine every picture is drawn by.
#include <cstdint>

// ---- maps ------------------------------------------------------------------------------
// Flat stages (0, 1, 2, 4, 5): 30 rows of 10,000 cells; the climbing stage
// (3): 1,000 rows of 20. Cells are 32 x 32 pixels, stored row after row.
// 0 is empty, 1 to 9 are tiles; 10 and 11 in the climbing map place enemies.
inline constexpr int kStageMapRows = 30;
inline constexpr int kStageMapColumns = 10000;
inline constexpr int kVerticalMapRows = 1000;
inline constexpr int kVerticalMapColumns = 20;
extern int32_t StageMap[kStageMapRows * kStageMapColumns];
extern int32_t VerticalStageMap[kVerticalMapRows * kVerticalMapColumns];

// Every read and write of a map cell goes through these: a cell outside the
// map reads 0 (empty) and a write outside it does nothing.
int32_t StageCell(int row, int column);
void SetStageCell(int row, int column, int32_t value);
int32_t VerticalCell(int row, int column);
void SetVerticalCell(int row, int column, int32_t value);
// The cell under world pixel (px, py): row py / 32, column px / 32, both
// divisions truncating toward zero.
int32_t StageCellAt(int px, int py);
int32_t VerticalCellAt(int px, int py);
// The map the current stage plays on: VerticalStageMap in stage 3, else StageMap.
int32_t MapCellAt(int px, int py);
// Whether a cell value is drawn as a tile (1 to 9).
inline bool IsTileCell(int32_t value) { return value >= 1 && value <= 9; }

extern const char* const StageMapFiles[6];
extern const int StageTimeLimits[6];

// The game scene's reset: stage timers, the player, every enemy slot freed,
// the stage's map read again.
void InitStage();

// ---- run and stage state ----------------------------------------------------------------
extern int StageIndex;        // 0 to 5; stage 3 climbs
extern int Difficulty;        // 0 to 2; never reset
extern int ScrollX;           // world x at the screen's left edge
extern int ScrollY;           // added to world y when drawing (stage 3 only)
extern int ChargeAttackUsed;  // the charged ground attack was released in this stage
extern int IntroTimer;        // stage-start pause, from 360 down
extern int StageTimeLeft;     // frames left of the stage's time limit
extern int StageClearTimer;   // 0 while the stage runs; counts up from the last boss's death
extern int ContinueTimer;     // frames left to answer the continue prompt
extern int GameOverTimer;     // frames since the continue prompt ran out
extern int ContinuesLeft;
extern int BossPhase;         // 1 in the boss section
extern int BossSpawned;       // 1 once the stage's boss is in
extern int BossRushStep;      // stage 5's rush, 0 to 5
extern int CameraEventPhase;  // stage 4's rain cut-scene; non-zero blocks input
extern int ShakeX;
extern int ShakeY;
extern int ShakeAmplitude;
extern int ShakePhase;
// The frame counter of stage 4's rain event (1,000,000 once it is over);
// reset by every stage start.
extern int RainCounter;

// Every picture of every scene goes through here: the shake offsets are
// added, and a non-zero mirror draws the image flipped left to right.
void DrawSprite(int x1, int y1, int x2, int y2, int graphic, int transparent, int mirror);
