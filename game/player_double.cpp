// Stage 4's boss: a half-transparent double of the player, drawn with the
// player's own images, that dashes across the view with a shout, leaps down
// onto the player, or calls hoppers from the sky into the free first slots.
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "enemies.h"
#include "runtime.h"
#include "stage.h"

namespace {

enum DoubleState { kEntering = 0, kDashing = 1, kChoosing = 2, kLeaping = 3, kCalling = 4 };
// While choosing, `facing` holds the move drawn (it also mirrors the image).
enum DoubleMove { kMoveDash = 2, kMoveLeap = 3, kMoveCall = 4 };

constexpr int kHopperSlots = 10;

void CallHoppers() {
  for (int slot = 0; slot < kHopperSlots; ++slot) {
    if (!(EnemyTable[slot].hp < 1.0f)) continue;
    SpawnEnemy(slot, 16);
    EnemyRecord& h = EnemyTable[slot];
    h.x = ScrollX + GameRand() % 600;
    h.state = 0;
    h.y = -(GameRand() % 1000);  // up to 1000 pixels above the view
  }
}

}  // namespace

void DoubleAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  if (e.state == kEntering) {
    e.walkDir = -1;
    if (e.x + 128 - ScrollX < 640) {
      e.state = kDashing;
      e.counter = 0.0f;
      e.walkDir = 0;
    }
  }
  if (e.state == kDashing) {
    e.counter += 1.0f;
    e.stunTimer = 0;  // hits do not stop a dash
    if (e.counter == 1.0f) {
      PlayEnemySound(PowerSound);
      e.attackFrame = 1;
      e.speed = 8;
      e.walkDir = Player.x < e.x ? -1 : 1;  // held for the whole dash
    }
    if (e.x + 128 - ScrollX > 640) e.x = ScrollX + 512;
    if (e.x < ScrollX) e.x = ScrollX;
    if (e.counter == 60.0f) {
      e.counter = 0.0f;
      e.speed = 4;
      e.state = kChoosing;
      e.attackFrame = 0;
    }
  }
  if (e.state == kChoosing) {
    e.walkDir = 0;
    e.counter += 1.0f;
    if (e.counter == 1.0f) e.facing = GameRand() % 3 + kMoveDash;
    if (e.facing == kMoveDash) {
      if (e.counter > 120.0f) {
        e.counter = 0.0f;
        e.state = kDashing;
      }
    } else if ((e.facing == kMoveLeap || e.facing == kMoveCall) && e.counter > 60.0f) {
      e.counter = 0.0f;
      e.state = e.facing;  // the move's state has the move's number
    }
  }
  if (e.state == kLeaping) {
    e.counter += 1.0f;
    if (e.counter == 1.0f) {
      e.airborne = 1;
      e.vy = 30.0f;
    }
    // At the top it hangs over the player and comes down onto it.
    if (1.0f < e.vy && e.vy < 3.0f) {
      e.x = Player.x;
      e.attackFrame = 1;
    }
    if (e.airborne == 0 && e.counter > 0.0f) {
      e.counter = 0.0f;
      e.state = kChoosing;
      e.attackFrame = 0;
    }
  }
  if (e.state == kCalling) {
    e.walkDir = 0;
    e.counter += 1.0f;
    if (e.counter == 60.0f) CallHoppers();
    if (e.counter == 120.0f) {
      e.counter = 0.0f;
      e.state = kChoosing;
      e.attackFrame = 0;
    }
  }
}

void DoubleAttack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
}

void DrawDouble(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p != nullptr && p->type == 17 && !EnemyBlinkedOut(*p)) {
    const EnemyRecord& e = *p;
    SetDrawBlendMode(1, 128);  // drawn at half strength
    if (e.attackFrame == 0) {
      int cell;
      if (e.airborne == 0) {
        cell = e.walkDir == 0 ? e.frameCount / 6 % 5 : 5 + e.frameCount / 6 % 6;
      } else if (e.vy > 3.0f) {
        cell = 12;
      } else if (e.vy > -3.0f) {
        cell = 13;
      } else {
        cell = 14 + e.frameCount / 4 % 2;
      }
      DrawEnemyCell(e, CellOf(AsaGraphs, cell), e.drawWidth, e.drawHeight, e.facing, true);
    } else if (e.state == kDashing) {
      if (Player.frameCount % 3 != 0) {
        const int x = e.x - ScrollX, y = e.y + ScrollY;
        if (e.facing == 0) {
          DrawSprite(x - 123, y + 20, x + 128, y + 126, OraGraph, 1, 0);
        } else {
          DrawSprite(x, y + 20, x + 251, y + 126, OraGraph, 1, 1);
        }
      }
      DrawEnemyCell(e, CellOf(AsaGraphs, 54 + e.frameCount / 4 % 2), 128, 128, e.facing, true);
    } else if (e.state == kLeaping) {
      DrawEnemyCell(e, CellOf(AsaGraphs, 37), 128, 128, e.facing, true);
    }
  }
  SetDrawBlendMode(0, 0);
}
