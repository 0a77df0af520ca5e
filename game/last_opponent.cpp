// The last opponent's three forms, fought one after another at the end of
// the final stage's rush: a walker that poses throwing off sweat or charges
// a beam; a giant that rises from below, lays two floors, and alternates a
// long big beam with a shower of rocks; and a bouncer whose every landing
// shakes the screen. All are drawn with the view's vertical scroll.
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "runtime.h"
#include "stage.h"

namespace {

enum WalkerState { kArriving = 0, kWalking = 1, kPosing = 2, kBeam = 3 };
enum GiantState { kRising = 0, kIdle = 1, kBigBeam = 2, kRocks = 3 };

bool FacesRight(const EnemyRecord& e) { return e.facing == 0; }

void TurnAtViewEdges(EnemyRecord& e) {
  if (e.x - ScrollX + 10 + e.boxRight > 640) e.walkDir = -1;
  if (e.x - ScrollX - 10 + e.boxLeft < 0) e.walkDir = 1;
}

// The drawn value stays in the counter: a first walk may be a frame shorter.
void StartRandomWalk(EnemyRecord& e) {
  const int r = GameRand() % 2;
  e.counter = static_cast<float>(r);
  e.walkDir = r == 0 ? 1 : -1;
}

void ThrowSweat(const EnemyRecord& e) {
  PlayEnemySound(Pelt02Sound);
  const int i = FreeSweat();
  if (i < 0) return;
  SweatRecord& s = SweatTable[i];
  s.alive = 1.0f;
  s.y = static_cast<float>(e.y + 53 + GameRand() % 150);
  s.x = static_cast<float>(e.x + 96);
  const int up = GameRand() % 30;
  s.velY = static_cast<float>(up);
  s.velX = static_cast<float>(up % 2 == 0 ? up + 2 : -(up + 2));
}

void FireBeam(const EnemyRecord& e) {
  PlayEnemySound(Pelt03Sound);
  PlayEnemySound(Bom2Sound);
  const int i = FreeBeam();
  if (i < 0) return;
  const int x = FacesRight(e) ? e.x + 137 : e.x + 118 - 256;
  BeamTable[i] = {static_cast<float>(x), static_cast<float>(e.y + 63), 1.0f, static_cast<float>(e.facing)};
}

void FireBigBeam(const EnemyRecord& e) {
  PlayEnemySound(Gun11rSound);
  PlayEnemySound(Pelt05Sound);
  const int i = FreeBigBeam();
  if (i < 0) return;
  BigBeamTable[i] = {static_cast<float>(e.x - 203), static_cast<float>(e.y + 166), 1.0f};
}

void DropRock(const EnemyRecord& e) {
  const int i = FreeRock();
  if (i < 0) return;
  RockRecord& r = RockTable[i];
  r.alive = 1.0f;
  r.cell = static_cast<float>(GameRand() % 3);
  r.y = 1.0f;
  r.x = static_cast<float>(e.x + 451);
  r.velY = static_cast<float>(GameRand() % 20);
  r.velX = static_cast<float>(-(GameRand() % 15));
}

// The giant's floors: row 12 and, set back, row 11, in front of the view.
void LayFloors() {
  const int c = ScrollX / 32;
  for (int j = 0; j < 20; ++j) {
    SetStageCell(12, c + 6 + j, 1);
    SetStageCell(11, c + 10 + j, 1);
  }
}

}  // namespace

void Pelt1Ai(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  ApplyBossStunRule(e);
  // Each block tests the state afresh.
  if (e.state == kArriving) {
    e.counter += 1.0f;
    if (e.counter > 60.0f) {
      e.state = kWalking;
      StartRandomWalk(e);
    }
  }
  if (e.state == kWalking) {
    e.counter += 1.0f;
    TurnAtViewEdges(e);
    if (e.counter > 180.0f) {
      e.counter = 0.0f;
      e.walkDir = 0;
      if (GameRand() % 2 == 0) {
        // It turns to the player and keeps that side through the charge.
        e.state = kBeam;
        e.facing = Player.x + 64 < e.x + 128 ? 1 : 0;
      } else {
        e.state = kPosing;
      }
    }
  }
  if (e.state == kPosing) {
    e.counter += 1.0f;
    if (e.counter > 240.0f) {
      e.state = kWalking;
      StartRandomWalk(e);
      e.counter = 0.0f;
    }
    if (static_cast<int>(e.counter) % 30 == 0) ThrowSweat(e);
  }
  if (e.state == kBeam) {
    e.counter += 1.0f;
    e.attackFrame = 1;  // the pose flag
    if (e.counter < 120.0f && static_cast<int>(e.counter) % 10 == 0) PlayEnemySound(Pyoro35bSound);
    if (e.counter == 120.0f) FireBeam(e);
    if (e.counter > 150.0f) {
      StartRandomWalk(e);
      e.attackFrame = 0;
      e.counter = 0.0f;
      e.state = kWalking;
    }
  }
}

void Pelt1Attack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
  // Drops and beams that hit are gone.
  for (SweatRecord& s : SweatTable) {
    if (s.alive == 0.0f || !TouchesPlayer(s.x + 24, s.y + 24, s.x + 40, s.y + 40)) continue;
    s.alive = 0.0f;
    StandardHit(RollDamage(e->power) / 3);
  }
  for (BeamRecord& b : BeamTable) {
    if (b.alive == 0.0f || !TouchesPlayer(b.x, b.y + 24, b.x + 210, b.y + 104)) continue;
    b.alive = 0.0f;
    StandardHit(RollDamage(e->power));
  }
}

void DrawPelt1(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 18 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  if (e.attackFrame == 0) {
    const int cell = e.walkDir == 0 ? 0 : 1 + e.frameCount / 8 % 2;
    DrawEnemyCell(e, CellOf(Pelt1Graphs, cell), 256, 256, e.facing, true);
    return;
  }
  if (e.state != kBeam) return;
  DrawEnemyCell(e, CellOf(Pelt1Graphs, 3), 256, 256, e.facing, true);
  if (e.counter < 120.0f) {
    const int n = static_cast<int>(e.counter / 4.0f);
    const int cell = e.counter < 20.0f ? n % 5 : 3 + n % 2;
    const int x = (FacesRight(e) ? e.x + 159 : e.x + 33) - ScrollX;
    const int y = e.y + 93 + ScrollY;
    DrawSprite(x, y, x + 64, y + 64, CellOf(BimutameGraphs, cell), 1, e.facing);
  }
}

void Pelt2Ai(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  e.vy = 0.0f;  // gravity never moves it
  if (e.state == kRising) {
    if (e.y > 0) {
      ShakeAmplitude = 10;
      e.y -= 5;
    }
    if (e.y <= 0) {
      LayFloors();
      e.counter = 0.0f;
      e.state = kIdle;
    }
  }
  if (e.state == kIdle) {
    e.counter += 1.0f;
    if (e.counter > 180.0f) {
      e.counter = 0.0f;
      e.state = kBigBeam + GameRand() % 2;
    }
  }
  if (e.state == kBigBeam) {
    e.counter += 1.0f;
    if (e.counter < 120.0f && static_cast<int>(e.counter) % 10 == 0) PlayEnemySound(Gun09Sound);
    if (e.counter == 120.0f) FireBigBeam(e);
    if (e.counter > 330.0f) {
      e.counter = 0.0f;
      e.state = kIdle;
    }
  }
  if (e.state == kRocks) {
    e.counter += 1.0f;
    if (static_cast<int>(e.counter) % 20 == 0) DropRock(e);
    if (e.counter > 240.0f) {
      e.state = kIdle;
      e.counter = 0.0f;
    }
  }
}

void Pelt2Attack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
  // A big beam lives out its age whether it hits or not.
  for (const BigBeamRecord& b : BigBeamTable) {
    if (b.age > 0.0f && TouchesPlayer(b.x, b.y + 67, b.x + 800, b.y + 178)) StandardHit(RollDamage(e->power));
  }
  for (RockRecord& r : RockTable) {
    if (!(r.alive > 0.0f) || !TouchesPlayer(r.x + 14, r.y + 14, r.x + 34, r.y + 34)) continue;
    r.alive = 0.0f;
    StandardHit(RollDamage(e->power) / 2);
  }
}

void DrawPelt2(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 19 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  int cell = 0;
  if (e.state == kBigBeam) cell = e.counter < 10.0f || e.counter >= 320.0f ? 1 : 2;
  DrawEnemyCell(e, CellOf(Pelt2Graphs, cell), 640, 480, e.facing, true);
  if (e.state == kBigBeam && e.counter > 10.0f && e.counter < 120.0f) {
    const int x = e.x + 347 - ScrollX, y = e.y + 166 + ScrollY;
    DrawSprite(x, y, x + 256, y + 256, CellOf(Bimutame2Graphs, static_cast<int>(e.counter / 4.0f) % 2), 1, e.facing);
  }
}

void Pelt3Ai(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  ApplyBossStunRule(e);
  TurnAtViewEdges(e);
  // It bounces without pause, shaking the screen at every landing.
  if (e.airborne == 0) {
    ShakeAmplitude = 10;
    PlayEnemySound(BomSound);
    PlayEnemySound(Pelt07Sound);
    e.vy = 20.0f;
    e.airborne = 1;
  }
}

void Pelt3Attack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
}

void DrawPelt3(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 20 || EnemyBlinkedOut(*p)) return;
  DrawEnemyCell(*p, CellOf(Pelt3Graphs, 0), 330, 480, p->facing, true);
}
