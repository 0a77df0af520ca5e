// Stage maps, the stage start, the shared run and stage state, and the
// sprite routine every picture passes through.
#include <gralt.h>

#include "fighters.h"
#include "runtime.h"
#include "scene.h"
#include "stage.h"

// 30 x 10,000 int32 cells come to 1,200,000 bytes, read raw from the file with no conversion.
int32_t StageMap[kStageMapRows * kStageMapColumns];
int32_t VerticalStageMap[kVerticalMapRows * kVerticalMapColumns];

const char* const StageMapFiles[6] = {"map\\map.dat",  "map\\map2.dat", "map\\map3.dat",
                                      "map\\map4.dat", "map\\map5.dat", "map\\map6.dat"};
// Frame counts that InitStage copies into StageTimeLeft. They are indexed by the clamped stage, so
// a bad StageIndex gets stage 0's limit.
const int StageTimeLimits[6] = {10800, 10800, 14400, 14400, 10800, 36000};

int StageIndex;
int Difficulty;
int ScrollX;
int ScrollY;
int ChargeAttackUsed;
int IntroTimer;
int StageTimeLeft;
int StageClearTimer;
int ContinueTimer;
int GameOverTimer;
int ContinuesLeft;
int BossPhase;
int BossSpawned;
int BossRushStep;
int CameraEventPhase;
int ShakeX;
int ShakeY;
int ShakeAmplitude;
int ShakePhase;
int RainCounter;

// Any negative or too-large row or column reads as 0, the empty cell. Callers may probe past the
// map edges without checking first.
int32_t StageCell(int row, int column) {
  if (row < 0 || row >= kStageMapRows || column < 0 || column >= kStageMapColumns) return 0;
  return StageMap[row * kStageMapColumns + column];
}

void SetStageCell(int row, int column, int32_t value) {
  if (row < 0 || row >= kStageMapRows || column < 0 || column >= kStageMapColumns) return;
  StageMap[row * kStageMapColumns + column] = value;
}

int32_t VerticalCell(int row, int column) {
  if (row < 0 || row >= kVerticalMapRows || column < 0 || column >= kVerticalMapColumns) return 0;
  return VerticalStageMap[row * kVerticalMapColumns + column];
}

void SetVerticalCell(int row, int column, int32_t value) {
  if (row < 0 || row >= kVerticalMapRows || column < 0 || column >= kVerticalMapColumns) return;
  VerticalStageMap[row * kVerticalMapColumns + column] = value;
}

// Integer division truncates toward zero. (100, 70) gives row 2, column 3, but px = -10 also gives
// column 0 because -10 / 32 is 0. Only px <= -32 reaches column -1 and reads empty.
int32_t StageCellAt(int px, int py) { return StageCell(py / 32, px / 32); }

int32_t VerticalCellAt(int px, int py) { return VerticalCell(py / 32, px / 32); }

// Collision code that calls this does not need to know which of the two maps the stage uses.
int32_t MapCellAt(int px, int py) {
  return StageIndex == 3 ? VerticalCellAt(px, py) : StageCellAt(px, py);
}

namespace {

// The lowest slot free for a spawn code's enemy (HP below 1), or -1.
int FreeSlot() {
  // An hp of 0.5 counts as free, the same rule SlotFree uses in the stage scripts.
  for (int i = 0; i < kEnemySlots; ++i) {
    if (EnemyTable[i].hp < 1.0f) return i;
  }
  return -1;
}

void PlaceSpawnCodeEnemy(int row, int column, int type) {
  // The spawn code is cleared before the slot search. When every slot is taken, that enemy is
  // dropped and is not tried again.
  SetVerticalCell(row, column, 0);
  const int slot = FreeSlot();
  if (slot < 0) return;
  SpawnEnemy(slot, type);
  // The cell's top-left corner becomes the position: row 240, column 5 gives x 160, y 7680.
  EnemyTable[slot].x = column * 32;
  EnemyTable[slot].y = row * 32;
}

}  // namespace

void InitStage() {
  // A stage index from nowhere would read past the tables; it has no map.
  const int stage = StageIndex >= 0 && StageIndex < 6 ? StageIndex : 0;
  Player.maxCombo = 0;
  GameOverTimer = 0;
  FadeLevel = 0;
  ScrollX = 0;
  IntroTimer = 360;
  StageTimeLeft = StageTimeLimits[stage];
  ContinueTimer = 660;
  Player.counter = 0.0f;
  CameraEventPhase = 0;
  RainCounter = 0;
  BossSpawned = 0;
  StageClearTimer = 0;
  BossPhase = 0;
  // A stage restart after the rush reached step 4 or 5 resumes at the step-3 boss. StartNewRun is
  // what sets it back to 0.
  if (BossRushStep > 3) BossRushStep = 3;
  ChargeAttackUsed = 0;
  ScrollY = 0;

  Player.x = 0;
  Player.y = 0;
  Player.vy = 0.0f;
  Player.airborne = 1;
  Player.power = 10;
  Player.maxHp = 500;
  Player.hp = 500.0f;
  Player.param = 500;
  Player.boxBottom = 127;
  Player.boxLeft = 32;
  Player.boxRight = 89;
  Player.boxTop = 17;
  Player.drawHeight = 128;
  Player.drawWidth = 128;
  Player.speed = 4;
  Player.attackFrame = 0;
  Player.walkDir = 0;
  Player.attackKind = 0;

  // With hp 0, FreeSlot and SlotFree see every slot as free, so spawn codes and stage scripts can
  // refill from slot 0.
  for (EnemyRecord& e : EnemyTable) e.hp = 0.0f;

  // This tests the raw StageIndex, so an out-of-range index never takes the climbing branch.
  if (StageIndex == 3) {
    Player.x = 40;
    Player.y = 7800;
    ScrollY = -7600;
    // 1,000 x 20 x 4 = 80,000 bytes. When the file cannot be opened, the map keeps what it held
    // before: the last climb's cleared spawn codes and the boss ledge stay.
    ReadGameFile(StageMapFiles[3], VerticalStageMap, static_cast<int>(sizeof VerticalStageMap));
    // Only rows 0 to 249 are scanned, so a 10 or 11 below row 249 is never placed. Once a cell is
    // placed it holds 0, so the second test on the same cell fails.
    for (int row = 0; row < 250; ++row) {
      for (int column = 0; column < kVerticalMapColumns; ++column) {
        if (VerticalCell(row, column) == 10) PlaceSpawnCodeEnemy(row, column, 12);
        if (VerticalCell(row, column) == 11) PlaceSpawnCodeEnemy(row, column, 13);
      }
    }
  } else if (StageIndex == stage) {
    // Reached only for an in-range flat stage. An index outside 0 to 5 reads no map at all.
    ReadGameFile(StageMapFiles[stage], StageMap, static_cast<int>(sizeof StageMap));
  }
}

void DrawSprite(int x1, int y1, int x2, int y2, int graphic, int transparent, int mirror) {
  if (mirror != 0) {
    // The edges go in as x2 first and x1 second. The same shake offset moves both corners, so the
    // image shifts without resizing.
    DrawExtendGraph(x2 + ShakeX, y1 + ShakeY, x1 + ShakeX, y2 + ShakeY, graphic, transparent);
  } else {
    DrawExtendGraph(x1 + ShakeX, y1 + ShakeY, x2 + ShakeX, y2 + ShakeY, graphic, transparent);
  }
}
