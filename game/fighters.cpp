// The fighter records, enemy creation from the per-type tables, and the
// physics every live enemy shares.
#include "fighters.h"

#include <initializer_list>

#include "runtime.h"
#include "stage.h"

// The player uses the enemy record type, so the box fields TouchesPlayer reads are the same fields
// enemies use.
EnemyRecord Player;
EnemyRecord EnemyTable[kEnemySlots];

// clang-format off
const EnemyTypeTableSet EnemyTypeTables = {
    //  -   1   2   3    4    5    6    7   8    9   10   11   12   13   14   15  16   17   18   19   20
    {0,  1,  2,  1,   2,   1,   1,   2,  4,   3,   1,   3,   2,   3,   2,   2,  1,   4,   3,   1,   1},     // speed
    {0, 96, 96, 96, 256, 108, 108, 108, 64, 192, 192, 192, 160,  96, 256, 192, 64, 128, 256, 480, 480},     // drawWidth
    {0, 96, 96, 96, 192, 108, 108, 108, 64, 192, 192, 192, 160,  96, 256, 192, 64, 128, 256, 640, 165},     // drawHeight
    {0, 75, 75, 75, 175,  68,  68,  68, 42, 115, 122, 145, 109,  62, 176, 126, 51,  88, 182, 552, 230},     // boxRight
    {0, 23, 23, 23,  80,  39,  39,  39, 15,  76,  70,  46,  50,  33,  73,  66, 12,  39,  73, 406,  80},     // boxLeft
    {0, 90, 90, 90, 191,  96,  96,  96, 51, 191, 191, 145, 159,  96, 231, 191, 63, 127, 255, 369, 378},     // boxBottom
    {0, 17, 17, 17,  74,  37,  37,  37, 12, 118,  67,  44,  56,  23,  53,  63, 31,  25,  53,  69,  64},     // boxTop
    {0, 150, 100, 200, 2500, 180, 130, 150, 30, 3000, 100, 800, 50, 50, 1500, 200, 50, 3000, 2000, 2500, 1000},  // hp
    {0,  5,  6,  7,  12,   7,   6,   8,  4,  15,  10,  13,   7,   5,  15,   8,  5,  17,  15,  20,  20},     // power
};
// clang-format on

void SpawnEnemy(int slot, int type) {
  // Out-of-range slots or types do nothing. facing, walkDir, stunTimer, waitTimer, frameCount and
  // attackKind are not set here, so they keep the slot's earlier values.
  if (slot < 0 || slot >= kEnemySlots || type < 1 || type > 20) return;
  int side = GameRand() % 2;
  // Stages 1, 2 and 4 always spawn on the right; others pick a side at random.
  if (StageIndex == 1 || StageIndex == 2 || StageIndex == 4) side = 0;
  EnemyRecord& e = EnemyTable[slot];
  const EnemyTypeTableSet& t = EnemyTypeTables;
  e.attackFrame = 0;
  e.state = 0;
  e.maxHp = t.hp[type];
  e.speed = t.speed[type];
  e.power = t.power[type];
  e.type = type;
  e.hp = static_cast<float>(t.hp[type]);
  e.vy = 0.0f;
  e.airborne = 1;
  e.boxBottom = t.boxBottom[type];
  e.boxLeft = t.boxLeft[type];
  e.boxRight = t.boxRight[type];
  e.boxTop = t.boxTop[type];
  e.drawHeight = t.drawHeight[type];
  e.drawWidth = t.drawWidth[type];
  // Starts at y 0 and airborne, so the physics drops it onto the ground.
  e.y = 0;
  if (side == 0) {
    e.x = ScrollX + 640 + GameRand() % 200;
  } else {
    // On the left, x is placed so the drawn width ends 0 to 199 pixels before the view's left
    // edge.
    e.x = ScrollX - e.drawWidth - GameRand() % 200;
  }
}

namespace {

// Stages group by how their cells stop and carry enemies.
enum class MapGroup { Flat, Cave, Vertical };

// Stage 3 is vertical, stage 2 cave; every other stage, stage 5 included, is flat.
MapGroup GroupOfStage() {
  if (StageIndex == 3) return MapGroup::Vertical;
  if (StageIndex == 2) return MapGroup::Cave;
  return MapGroup::Flat;
}

// Flat maps block only on cell 2 at the front foot corner; the others block on any positive cell,
// probed 10 pixels up and, facing right, 10 pixels in.
bool WallAhead(const EnemyRecord& e, MapGroup group) {
  if (group == MapGroup::Flat) {
    const int column = e.facing == 0 ? e.x + e.boxRight : e.x + e.boxLeft;
    return StageCellAt(column, e.y + e.boxBottom) == 2;
  }
  const int column = e.facing == 0 ? e.x + e.boxRight - 10 : e.x + e.boxLeft;
  const int py = e.y + e.boxBottom - 10;
  return (group == MapGroup::Cave ? StageCellAt(column, py) : VerticalCellAt(column, py)) > 0;
}

// The cells under the two foot corners.
void FootCells(const EnemyRecord& e, MapGroup group, int32_t* right, int32_t* left) {
  const int py = e.y + e.boxBottom;
  if (group == MapGroup::Vertical) {
    *right = VerticalCellAt(e.x + e.boxRight, py);
    *left = VerticalCellAt(e.x + e.boxLeft, py);
  } else {
    *right = StageCellAt(e.x + e.boxRight, py);
    *left = StageCellAt(e.x + e.boxLeft, py);
  }
}

void Land(EnemyRecord& e) {
  // Snaps to the 32-pixel row plus 8, e.g. y 75 becomes 72, then pauses the enemy 4 frames through
  // waitTimer and ends any attack.
  e.y = (e.y / 32) * 32 + 8;
  e.vy = 0.0f;
  e.airborne = 0;
  e.waitTimer = 4;
  e.attackFrame = 0;
}

// The frame after which an attack of the type ends in the physics step, or
// 0 when the type's AI ends it.
int AttackLastFrame(const EnemyRecord& e) {
  // The attack frame counts up from 1, so type 1 attacks run frames 1 to 19 and reset on reaching
  // 20.
  switch (e.type) {
    case 1: case 2: case 3: return 19;
    case 4: return 43;
    case 9:
      if (e.attackKind == 0) return 35;
      if (e.attackKind == 1) return 51;
      if (e.attackKind == 3) return 143;
      return 0;
    case 10: return 26;
    case 14: return e.attackKind == 1 ? 93 : 0;
    default: return 0;
  }
}

void MoveEnemy(int slot) {
  EnemyRecord& e = EnemyTable[slot];
  const MapGroup group = GroupOfStage();
  MoveFami(slot);
  ++e.frameCount;
  // A waiting enemy still counts frameCount but skips walking, gravity, stun countdown, despawn
  // and attack frames.
  if (e.waitTimer != 0) {
    --e.waitTimer;
    return;
  }
  if (e.walkDir == 1 && e.stunTimer == 0) {
    e.x += e.speed;
    e.facing = 0;
  }
  if (e.walkDir == -1 && e.stunTimer == 0) {
    e.x -= e.speed;
    e.facing = 1;
  }
  // Undoes this frame's step when a wall is ahead.
  if (WallAhead(e, group)) e.x += e.facing == 0 ? -e.speed : e.speed;
  if (e.airborne == 1) {
    // vy is truncated toward zero, so a vy of -0.6 does not move the enemy yet; fall speed grows
    // by 0.6 a frame.
    e.y -= static_cast<int>(e.vy);
    e.vy -= 0.6f;
  }
  if (e.airborne != 0 && e.vy < 0.0f) {
    if (group == MapGroup::Flat) {
      // Type 19 never lands on a flat map.
      if (e.type != 19) {
        // Each floor value is tested with the y as the last test left it.
        for (int32_t floor : {1, 4, 5, 6}) {
          int32_t right, left;
          FootCells(e, group, &right, &left);
          if (right == floor || left == floor) Land(e);
        }
      }
    } else {
      int32_t right, left;
      FootCells(e, group, &right, &left);
      if (right > 0 || left > 0) Land(e);
    }
  }
  // Below y 500 an enemy dies, except on stages 3 and 5.
  const bool mayFallOut = StageIndex != 3 && StageIndex != 5;
  if (mayFallOut && e.y >= 500) {
    e.airborne = 0;
    e.vy = 0.0f;
    e.hp = 0.0f;
  } else if (e.airborne == 0) {
    int32_t right, left;
    FootCells(e, group, &right, &left);
    // Cells 0 and 3 hold nothing, so with both foot corners over them a grounded enemy starts to
    // fall and its attack ends.
    if ((right == 0 || right == 3) && (left == 0 || left == 3)) {
      e.airborne = 1;
      e.vy = 0.0f;
      e.frameCount = 0;
      e.attackFrame = 0;
    }
  }
  if (e.stunTimer > 0) --e.stunTimer;
  // Despawns once more than 640 pixels left of the player.
  if (e.x < Player.x - 640) e.hp = 0.0f;
  if (e.attackFrame > 0) {
    ++e.attackFrame;
    const int last = AttackLastFrame(e);
    if (last > 0 && e.attackFrame > last) e.attackFrame = 0;
  }
  // attackKind is cleared whenever no attack runs, including one just ended above.
  if (e.attackFrame == 0) e.attackKind = 0;
}

}  // namespace

// Only live slots move, in index order.
void MoveEnemies() {
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    if (EnemyTable[slot].hp > 0.0f) MoveEnemy(slot);
  }
}
