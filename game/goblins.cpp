// Stage 0's enemies: three goblins that walk at the player and swing, and
// the goblin rider, its boss, which paces the view and charges edge to edge.
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "enemies.h"
#include "stage.h"

namespace {

bool FacesRight(const EnemyRecord& e) { return e.facing == 0; }

// The rider's walking step: cells by position in its 44-frame cycle.
int RiderStepCell(int frameCount) {
  const int p = (frameCount % 44 + 44) % 44;
  if (p < 16) return 6;
  if (p < 22) return 7;
  if (p < 28) return 8;
  if (p < 32) return 9;
  if (p < 36) return 10;
  return 11;
}

// The rider holds at a view edge; the wait starts unless one already runs.
void RiderReachesEdge(EnemyRecord& e, int edgeX) {
  e.x = edgeX;
  if (e.timer != 0) return;
  e.timer = 180;
  if (e.speed == 8) {
    ShakeAmplitude = 10;
    PlayEnemySound(BomSound);
  }
}

}  // namespace

void GoblinAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (e.attackFrame == 0) {
    if (e.x < Player.x) e.walkDir = 1;
    if (Player.x < e.x) e.walkDir = -1;
  }
  if (e.stunTimer > 0) e.walkDir = 0;
  const bool inEarshot = (Player.x + 300 < e.x && e.x < Player.x + 310) || (Player.x - 310 < e.x && e.x < Player.x - 300);
  if (inEarshot && IsSoundDataPlaying(Goblin01Sound) == 0) PlayEnemySound(Goblin01Sound);
  if (e.type == 3) {
    // Stops at a ledge rather than walk off it.
    const int px = FacesRight(e) ? e.x + 120 : e.x - 20;
    if (EnemyMapCell(e.type, px, e.y + 98) == 0) e.walkDir = 0;
  }
  if (e.type == 1) {
    // Hops at a wall, again every frame until the cell ahead is clear.
    const int px = FacesRight(e) ? e.x + 96 : e.x - 10;
    const int32_t cell = EnemyMapCell(e.type, px, e.y + 45);
    if (cell > 0 && cell != 3) {
      e.airborne = 1;
      e.vy = 10.0f;
    }
  }
  if (e.attackFrame == 0) {
    if (FacesRight(e) ? Player.x < e.x + 192 : e.x - 96 < Player.x + 128) e.attackFrame = 1;
  }
  if (e.stunTimer > 0) e.attackFrame = 0;
}

void GoblinAttack(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || !PlayerIsVulnerable()) return;
  const EnemyRecord& e = *p;
  if (e.attackFrame < 8 || e.attackFrame > 11) return;
  const int left = FacesRight(e) ? e.x + 63 : e.x + 7;
  if (TouchesPlayer(left, e.y + 26, left + 25, e.y + 74)) StandardHit(RollDamage(e.power));
}

void GoburidaAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  e.walkDir = FacesRight(e) ? 1 : -1;
  if (e.speed == 2 && e.frameCount % 44 == 20) PlayEnemySound(Swing1Sound);
  if (!FacesRight(e)) {
    if (e.x + 60 - ScrollX < 0) RiderReachesEdge(e, ScrollX - 60);
  } else if (e.x + 206 - ScrollX > 640) {
    RiderReachesEdge(e, ScrollX + 434);
  }
  ApplyBossStunRule(e);
  if (e.timer > 0) {
    --e.timer;
    if (e.counter == 0.0f && e.timer % 10 == 0) PlayEnemySound(Swing1Sound);
    if (e.timer == 0) {
      if (e.speed == 8) e.counter += 1.0f;
      e.facing = 1 - e.facing;
      if (e.counter == 2.0f) {
        PlayEnemySound(Goblinr02Sound);
        e.speed = 2;
        e.counter = 0.0f;
      } else {
        PlayEnemySound(Goblinr01Sound);
        e.speed = 8;
      }
      e.walkDir = FacesRight(e) ? 1 : -1;
    }
  }
}

void GoburidaAttack(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || !PlayerIsVulnerable()) return;
  const EnemyRecord& e = *p;
  // Body and lance each hit: a player touching both is hit twice.
  if (TouchesPlayer(e.x + 86, e.y + 78, e.x + 169, e.y + 256)) StandardHit(RollDamage(e.power));
  const int lance = FacesRight(e) ? e.x + 169 : e.x + 50;
  if (TouchesPlayer(lance, e.y + 152, lance + 36, e.y + 173)) StandardHit(RollDamage(e.power));
}

void DrawGoblins(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  if (e.type >= 1 && e.type <= 3) {
    const int b = (e.type - 1) * 8;
    int cell;
    if (e.attackFrame == 0) {
      cell = e.stunTimer == 0 ? b + e.frameCount / 6 % 3 : b + 7;
    } else if (e.attackFrame <= 3) {
      cell = b + 3;
    } else if (e.attackFrame <= 7) {
      cell = b + 4;
    } else if (e.attackFrame <= 11) {
      cell = b + 5;
    } else {
      cell = b + 6;
    }
    DrawEnemyCell(e, CellOf(Gobu1Graphs, cell), 96, 96, e.facing, false);
  } else if (e.type == 4 && e.attackFrame == 0) {
    int cell;
    int mirror = e.facing;
    if (e.walkDir == 0) {
      cell = e.frameCount / 6 % 2;
    } else if (e.timer == 0) {
      cell = e.speed == 2 ? RiderStepCell(e.frameCount) : 8;
    } else {
      // Waiting at an edge, it faces into the view.
      cell = e.counter == 1.0f ? e.frameCount / 6 % 2 : 13 + e.frameCount / 2 % 4;
      mirror = 1 - e.facing;
    }
    DrawEnemyCell(e, CellOf(GoburidaGraphs, cell), 256, 192, mirror, false);
  }
}
