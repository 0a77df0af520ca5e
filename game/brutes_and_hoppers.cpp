// The plain walkers: the brutes of stages 2 and 4, hurting by touch and
// turning at walls, and the little hopper of stage 4, which falls from the
// sky, lands with a cry and hops to the left for ever.
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "enemies.h"
#include "runtime.h"
#include "stage.h"

namespace {

void TurnAtWall(EnemyRecord& e) {
  const int py = e.y + e.boxBottom - 10;
  if (e.facing == 0) {
    if (EnemyMapCell(e.type, e.x + e.boxRight + 5, py) > 0) e.walkDir = -1;
  } else if (EnemyMapCell(e.type, e.x + e.boxLeft - 5, py) > 0) {
    e.walkDir = 1;
  }
}

}  // namespace

// Nothing starts a brute's swing: the brutes hurt by touch alone.
void ZvelkoAi(int slot) {
  if (EnemyRecord* e = EnemyAt(slot)) TurnAtWall(*e);
}

void VelkoAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (e.state == 0) {
    e.counter += 1.0f;
    e.walkDir = 0;
    if (e.counter > 60.0f) {
      e.counter = 0.0f;
      e.state = 1;
      e.walkDir = -1;  // every walk starts to the left
    }
  }
  if (e.state == 1) {
    e.counter += 1.0f;
    if (e.counter > 180.0f) {
      e.counter = 0.0f;
      e.state = 0;
      e.walkDir = 0;
    }
    TurnAtWall(e);
  }
}

void VelkoAttack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
}

void DrawVelkos(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->attackFrame != 0 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  // Neither has a stunned cell: a hit brute blinks in its current one.
  if (e.type == 10) {
    const int cell = e.walkDir == 0 ? e.frameCount / 16 % 6 : 6 + e.frameCount / 16 % 4;
    DrawEnemyCell(e, CellOf(ZvelkoGraphs, cell), 192, 192, e.facing, false);
  } else if (e.type == 15) {
    const int cell = e.walkDir == 0 ? e.frameCount / 8 % 6 : 6 + e.frameCount / 4 % 4;
    DrawEnemyCell(e, CellOf(VelkoGraphs, cell), 192, 192, e.facing, false);
  }
}

void PopoAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (e.state == 0) {
    // Ground 10 pixels under its feet.
    const int py = e.y + e.boxBottom + 10;
    if (EnemyMapCell(e.type, e.x + e.boxRight, py) > 0 || EnemyMapCell(e.type, e.x + e.boxLeft, py) > 0) {
      e.state = 1;
      e.counter = 0.0f;
      // Four handles of one cry; a hopper whose handle still plays lands silently.
      const int cry = Popo01Sounds[slot % 4];
      if (IsSoundDataPlaying(cry) == 0) PlayEnemySound(cry);
    }
  }
  if (e.state == 1) {
    e.counter += 1.0f;
    if (e.counter > 6.0f) e.state = 2;
  }
  if (e.state == 2) {
    e.walkDir = -1;
    if (e.airborne == 0) {
      e.airborne = 1;
      e.vy = 5.0f;
    }
  }
}

void PopoAttack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  // Its bite does not depend on its power.
  if (BoxTouchesPlayer(*e)) StandardHit(GameRand() % 10 + 1);
}

void DrawPopo(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 16 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  int cell;
  if (e.state == 0) {
    cell = 4;
  } else if (e.state == 1) {
    cell = 5;
  } else if (e.airborne == 0) {
    cell = 0;
  } else {
    cell = e.vy > 0.0f ? 1 : 2;
  }
  DrawEnemyCell(e, CellOf(PopoGraphs, cell), 64, 64, e.facing, true);
}
