// The small flier (type 8): its own motion before the shared physics.
#include "fighters.h"
#include "stage.h"

namespace {

bool IsGroundTile(int32_t cell) { return cell == 1 || cell == 2; }

}  // namespace

void MoveFami(int slot) {
  if (slot < 0 || slot >= kEnemySlots) return;
  EnemyRecord& e = EnemyTable[slot];
  if (e.type != 8) return;
  e.vy = 0.0f;
  e.airborne = 1;
  // Gone once it has left the view on the left: no score, no afterimage.
  if (e.x - ScrollX < -32) e.hp = 0.0f;
  if (StageIndex == 0 || StageIndex == 1) {
    if (e.facing == 0) {
      if (IsGroundTile(StageCellAt(e.x + e.boxRight + 5, e.y + e.boxBottom))) --e.y;
    } else {
      if (IsGroundTile(StageCellAt(e.x + e.boxLeft - 5, e.y + e.boxBottom))) --e.y;
      if (IsGroundTile(StageCellAt(e.x + e.boxLeft - 5, e.y + e.boxBottom))) e.x += 4;
    }
  } else if (StageIndex == 2) {
    const int px = e.facing == 0 ? e.x + e.boxRight + 5 : e.x + e.boxLeft - 5;
    if (StageCellAt(px, e.y + e.boxBottom) > 0) --e.y;
  }
}
