// The enemies of the climbing stage: a walker that pauses and turns at
// ledges and walls, a floater that drifts up and down, and the boss, which
// sinks into the view and alternates aimed shots with walking, shooting
// faster as its HP falls. Their cells are read from the climbing map, and
// they are drawn with the view's vertical scroll.
#include <gralt.h>

#include <cmath>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "runtime.h"
#include "stage.h"

namespace {

enum OkusukeState {
  kDescending = 0,
  kShooting = 1,
  kWalking = 2,
  kWalkingAndShooting = 3,
  kFastShooting = 4,
  kFastWalking = 5,
};

constexpr int kCycleLastFrame = 93;

// A shot keeps the direction to where the player's centre was when fired.
void FireAimedShot(float x, float y) {
  PlayEnemySound(Bom3Sound);
  const int i = FreeAimedShot();
  if (i < 0) return;
  const float dirX = static_cast<float>(Player.x + Player.drawWidth / 2) - x;
  const float dirY = static_cast<float>(Player.y + Player.drawHeight / 2) - y;
  AimedShotTable[i] = {x, y, 1.0f, std::sqrt(dirX * dirX + dirY * dirY), dirX, dirY};
}

// Starts a cycle when none runs; `fast` counts the frame up once more and
// takes the shots on either of the two frames it may land on.
void RunAttackCycle(EnemyRecord& e, bool fast) {
  if (e.attackFrame == 0) {
    e.attackFrame = 1;
    e.attackKind = 1;
  }
  if (fast) ++e.attackFrame;
  const int f = e.attackFrame;
  if (f == 78 || (fast && f == 77)) FireAimedShot(static_cast<float>(e.x + 158), static_cast<float>(e.y + 187));
  if (f == 65 || (fast && f == 64)) FireAimedShot(static_cast<float>(e.x + 91), static_cast<float>(e.y + 199));
}

void TurnAtWalls(EnemyRecord& e) {
  if (EnemyMapCell(e.type, e.x + e.boxRight + 10, e.y + 70) > 0) e.walkDir = -1;
  if (EnemyMapCell(e.type, e.x + e.boxLeft - 10, e.y + 70) > 0) e.walkDir = 1;
}

void StartRandomWalk(EnemyRecord& e) { e.walkDir = GameRand() % 2 == 0 ? -1 : 1; }

// The step of the shooting animation by attack frame.
int CycleStep(int f) {
  static const int kFirstFrames[] = {10, 20, 28, 36, 44, 52, 58, 64, 70, 76, 82, 88};
  int k = 0;
  for (int first : kFirstFrames) {
    if (f >= first) ++k;
  }
  return k;
}

}  // namespace

void ZenoAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (e.frameCount == 5) PlayEnemySound(ZenokeSound);
  // Stands 60 of every 180 frames, then walks right.
  const int t = e.frameCount % 180;
  if (t < 60) e.walkDir = 0;
  if (t == 60) e.walkDir = 1;
  const bool right = e.facing == 0;
  const int px = right ? e.x + e.boxRight + 10 : e.x + e.boxLeft - 10;
  if (EnemyMapCell(e.type, px, e.y + 160) == 0 || EnemyMapCell(e.type, px, e.y + 70) > 0) {
    e.walkDir = right ? -1 : 1;
  }
}

void SutiAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  e.counter += 1.0f;
  e.vy = 0.0f;
  if (e.counter > 60.0f) {
    e.state = e.state == 0 ? 1 : 0;
    e.counter = 0.0f;
  }
  e.y += e.state == 0 ? 2 : -2;
  // Cells at its feet push it up, cells at its head push it down.
  const int left = e.x + e.boxLeft, right = e.x + e.boxRight;
  if (EnemyMapCell(e.type, right, e.y + e.boxBottom) > 0 || EnemyMapCell(e.type, left, e.y + e.boxBottom) > 0) e.y -= 2;
  if (EnemyMapCell(e.type, right, e.y + e.boxTop) > 0 || EnemyMapCell(e.type, left, e.y + e.boxTop) > 0) e.y += 2;
}

void ZenoAttack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
}

void SutiAttack(int slot) { ZenoAttack(slot); }

void OkusukeAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  e.vy = 0.0f;
  // Each block tests the state afresh, so a state entered here runs the
  // later blocks in this same frame.
  if (e.state == kDescending) {
    e.y += 2;
    if (e.y > 50) {
      e.counter = 0.0f;
      e.state = kShooting;
    }
  }
  if (e.state == kShooting) {
    if (e.attackFrame == kCycleLastFrame) e.counter += 1.0f;
    if (e.counter == 3.0f) {
      e.state = kWalking;
      StartRandomWalk(e);
      e.counter = 0.0f;
    }
    RunAttackCycle(e, false);
  }
  if (e.state == kWalking) {
    e.counter += 1.0f;
    TurnAtWalls(e);
    if (e.counter > 180.0f) {
      e.counter = 0.0f;
      e.state = kShooting;
      e.walkDir = 0;
      if (e.hp < 750.0f) {
        e.state = kWalkingAndShooting;
        e.walkDir = 1;
      }
    }
  }
  if (e.state == kWalkingAndShooting) {
    if (e.attackFrame == kCycleLastFrame && e.hp < 300.0f) {
      e.counter = 0.0f;
      e.state = kFastShooting;
      e.walkDir = 0;
    }
    TurnAtWalls(e);
    RunAttackCycle(e, false);
  }
  if (e.state == kFastShooting) {
    if (e.attackFrame == kCycleLastFrame || e.attackFrame == kCycleLastFrame - 1) e.counter += 1.0f;
    if (e.counter == 6.0f) {
      e.state = kFastWalking;
      StartRandomWalk(e);
      e.counter = 0.0f;
    }
    RunAttackCycle(e, true);
  }
  if (e.state == kFastWalking) {
    e.counter += 1.0f;
    TurnAtWalls(e);
    if (e.counter > 180.0f) {
      e.counter = 0.0f;
      e.state = kFastShooting;
      e.walkDir = 0;
    }
  }
}

void OkusukeAttack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
  // A shot that hits is gone; every shot touching the player deals its hit.
  for (AimedShotRecord& s : AimedShotTable) {
    if (!(s.age > 0.0f)) continue;
    if (!TouchesPlayer(s.x + 24, s.y + 24, s.x + 72, s.y + 72)) continue;
    s.age = 0.0f;
    PlayEnemySound(DonSound);
    StandardHit(RollDamage(e->power));
  }
}

void DrawZeno(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 12 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  const int cell = e.walkDir == 0 ? 1 + e.frameCount / 4 % 2 : 3 + e.frameCount / 4 % 3;
  DrawEnemyCell(e, CellOf(ZenoGraphs, cell), 160, 160, e.facing, true);
}

void DrawSuti(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 13 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  DrawEnemyCell(e, CellOf(SutiGraphs, e.frameCount / 4 % 2), 96, 96, e.facing, true);
}

void DrawOkusuke(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 14 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  if (e.attackFrame == 0 || e.attackKind != 1) {
    DrawEnemyCell(e, CellOf(OkusukeGraphs, e.frameCount / 4 % 4), 256, 256, e.facing, true);
    return;
  }
  const int k = CycleStep(e.attackFrame);
  DrawEnemyCell(e, CellOf(OkusukeGraphs, 4 + k), 256, 256, e.facing, true);
  if (e.attackFrame < 82) DrawEnemyCell(e, CellOf(OkusukeefeGraphs, k), 256, 256, e.facing, true);
}
