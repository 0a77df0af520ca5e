// Stage 1's enemies: three kobolds that sleep until the player comes near,
// and the kobold leader, its boss, which walks edge to edge, swings at a
// player in front of it and sends smoke columns across the floor.
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "runtime.h"
#include "stage.h"

namespace {

bool FacesRight(const EnemyRecord& e) { return e.facing == 0; }

// The idle cycle both image sets share: 72 steps, each a cell offset.
int IdleOffset(int step) {
  const int k = (step % 72 + 72) % 72;
  if (k < 4) return 0;
  if (k < 58) return (k - 4) / 6 % 3 + 1;
  if (k < 64) return 4;
  return 5 + (k - 64) % 4;
}

// Types 6 and 7 turn at walls only.
void TurnAtWalls(EnemyRecord& e) {
  if (FacesRight(e)) {
    if (EnemyMapCell(e.type, e.x + 110, e.y + 70) > 0) e.walkDir = -1;
  } else if (EnemyMapCell(e.type, e.x - 10, e.y + 70) > 0) {
    e.walkDir = 1;
  }
}

// At a view edge the leader turns and summons; every third turn it only
// poses.
void LeaderTurns(EnemyRecord& e, int edgeX, int newFacing) {
  e.x = edgeX;
  e.attackFrame = 1;
  e.attackKind = 1;
  e.facing = newFacing;
  e.walkDir = 0;
  e.counter += 1.0f;
  if (e.counter == 3.0f) {
    e.attackKind = 3;
    e.counter = 0.0f;
  }
}

void StartLeaderSwing(EnemyRecord& e) {
  e.attackFrame = 1;
  e.attackKind = 0;
  PlayEnemySound(Swing2Sound);
}

// Smoke columns rise one after another every 10 frames, from the leader's
// side of the view across to the other.
void LaySmoke(const EnemyRecord& e) {
  PlayEnemySound(Kobor02Sound);
  for (int k = 0; k < kHazardRecords; ++k) {
    HazardRecord& h = HazardTable[k];
    h.timer = 24 + 10 * k;
    h.y = 329;
    h.x = FacesRight(e) ? ScrollX + 96 + 96 * k : ScrollX + 448 - 96 * k;
  }
}

int LeaderSwingCell(int f) {
  if (f <= 3) return 12;
  if (f <= 15) return 13;
  if (f <= 19) return 14;
  if (f <= 23) return 15;
  if (f <= 27) return 16;
  return 17;
}

int LeaderSummonCell(int f) {
  if (f <= 3) return 12;
  if (f <= 23) return 13;
  if (f <= 27) return 14;
  if (f <= 31) return 15;
  if (f <= 35) return 16;
  return 17;
}

}  // namespace

void KoboAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (e.state == 0) {
    e.facing = 1;
    e.walkDir = 0;
    if (e.x < Player.x + 230) {
      PlayEnemySound(GameRand() % 2 == 0 ? Kobo01Sound : Kobo02Sound);
      e.state = 1;
      e.walkDir = -1;
    }
  }
  if (e.type == 5 && e.state == 1) {
    // Patrols between ledges and walls.
    const int px = FacesRight(e) ? e.x + 110 : e.x - 10;
    if (EnemyMapCell(e.type, px, e.y + 98) == 0 || EnemyMapCell(e.type, px, e.y + 70) > 0) {
      e.walkDir = FacesRight(e) ? -1 : 1;
    }
  }
  if (e.type == 6) {
    const int target = Player.x + 150;
    if (e.x + e.boxLeft < target && target < e.x + e.boxRight && e.airborne == 0) {
      e.airborne = 1;
      e.vy = 10.0f;
    }
    TurnAtWalls(e);
  }
  if (e.type == 7) TurnAtWalls(e);
}

void KoboAttack(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || !PlayerIsVulnerable()) return;
  const EnemyRecord& e = *p;
  // Harmful by touch, asleep too.
  const int left = FacesRight(e) ? e.x + 34 : e.x + 36;
  if (TouchesPlayer(left, e.y + 32, left + 37, e.y + 107)) StandardHit(RollDamage(e.power));
}

void KoboriAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (!FacesRight(e)) {
    if (e.x + 40 - ScrollX < 0) LeaderTurns(e, ScrollX - 60, 0);
  } else if (e.x + 170 - ScrollX > 640) {
    LeaderTurns(e, ScrollX + 470, 1);
  }
  if (!FacesRight(e) && e.attackFrame == 0 && Player.x + 100 < e.x && e.x < Player.x + 130) {
    PlayEnemySound(Kobor01Sound);
    StartLeaderSwing(e);
  }
  if (FacesRight(e) && e.attackFrame == 0 && Player.x < e.x + 192 && e.x + 192 < Player.x + 30) {
    StartLeaderSwing(e);
  }
  ApplyBossStunRule(e);
  if (e.attackKind == 1 && e.attackFrame == 25) LaySmoke(e);
  if ((e.attackKind == 1 && e.attackFrame == 51) || (e.attackKind == 3 && e.attackFrame == 143)) {
    e.walkDir = FacesRight(e) ? 1 : -1;
  }
}

void KoboriAttack(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || !PlayerIsVulnerable()) return;
  const EnemyRecord& e = *p;
  const int body = FacesRight(e) ? e.x + 83 : e.x + 84;
  if (TouchesPlayer(body, e.y + 119, body + 24, e.y + 191)) StandardHit(RollDamage(e.power));
  // The swing strikes in one frame only.
  if (e.attackKind == 0 && e.attackFrame == 28) {
    const int left = FacesRight(e) ? e.x + 117 : e.x + 8;
    if (TouchesPlayer(left, e.y + 60, left + 66, e.y + 171)) {
      PlayEnemySound(Hit2Sound);
      StandardHit(RollDamage(e.power));
    }
  }
}

void DrawKobos(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  if (e.type >= 5 && e.type <= 7 && e.attackFrame == 0) {
    const int b = (e.type - 5) * 17;
    int cell;
    if (e.stunTimer != 0) {
      cell = 51 + (e.type - 5);
    } else if (e.walkDir == 0) {
      cell = b + IdleOffset(e.frameCount / 2);
    } else {
      cell = b + 9 + e.frameCount / 6 % 4;
    }
    DrawEnemyCell(e, CellOf(KoboGraphs, cell), 108, 108, e.facing, false);
  } else if (e.type == 9) {
    int cell;
    if (e.attackFrame == 0) {
      if (e.stunTimer != 0) {
        cell = 18;
      } else if (e.walkDir == 0) {
        cell = IdleOffset(e.frameCount / 2);
      } else {
        cell = 9 + e.frameCount / 6 % 3;
      }
    } else if (e.attackKind == 0) {
      cell = LeaderSwingCell(e.attackFrame);
    } else if (e.attackKind == 1) {
      cell = LeaderSummonCell(e.attackFrame);
    } else {
      cell = IdleOffset(e.attackFrame / 2);
    }
    DrawEnemyCell(e, CellOf(KoboriGraphs, cell), 192, 192, e.facing, false);
  }
}
