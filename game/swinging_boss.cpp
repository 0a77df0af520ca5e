// Stage 2's boss: a large flier that hangs in the top corners of the view,
// swings from one corner to the other along the lower half of an ellipse and
// fires a fan of shots from each corner. A hit turns its next swing into a
// retreat along the top edge.
#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "input.h"
#include "stage.h"

int DorubonVolleyCount;

namespace {

enum DorubonState {
  kRestRight = 0,
  kSwingLeft = 1,
  kRestLeft = 2,
  kSwingRight = 3,
  kEntering = 4,
  kSlideLeft = 5,
  kSlideRight = 6,
};

int Degrees(int a) { return (a % 360 + 360) % 360; }
int AngleOf(float counter) { return Degrees(static_cast<int>(counter)); }

double EllipseX(int angle) { return (ScrollX + 224) + 224 * SineTable[Degrees(angle)]; }

void PlaceOnEllipse(EnemyRecord& e, int angle, int radius) {
  e.x = static_cast<int>(EllipseX(angle));
  e.y = static_cast<int>(radius * CosineTable[Degrees(angle)]);
}

struct ShotStep {
  int x, y;  // from the right corner; the left corner mirrors x
};
constexpr ShotStep kShortVolley[] = {{-4, 1}, {-2, 3}, {-1, 4}};
constexpr ShotStep kLongVolley[] = {{-4, 1}, {-3, 1}, {-3, 2}, {-2, 2}, {-2, 3}, {-1, 3}, {-1, 4}};

template <int N>
void FireShots(const EnemyRecord& e, const ShotStep (&steps)[N], bool fromRight) {
  for (const ShotStep& step : steps) {
    const int i = FreeShot();
    if (i < 0) return;
    ShotTable[i] = {e.x + 84, e.y + 84, 1, 0, fromRight ? step.x : -step.x, step.y};
  }
}

// Volleys come as 3, 7, 7 shots; the count is shared by every fight.
void Volley(const EnemyRecord& e, bool fromRight) {
  ++DorubonVolleyCount;
  const bool shortVolley = DorubonVolleyCount == 1;
  if (fromRight) PlayEnemySound(shortVolley ? Dorvan03Sound : Dorvan04Sound);
  PlayEnemySound(Bom2Sound);
  if (shortVolley) {
    FireShots(e, kShortVolley, fromRight);
  } else {
    FireShots(e, kLongVolley, fromRight);
  }
}

}  // namespace

void DorubonAi(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr) return;
  EnemyRecord& e = *p;
  e.vy = 0.0f;
  e.airborne = 1;
  if (e.stunTimer > 0) e.param = 1;  // remembered until a retreat reaches the top
  if (DorubonVolleyCount == 3) DorubonVolleyCount = 0;
  if (e.frameCount % 16 == 0) PlayEnemySound(Swing3Sound);
  // Each block tests the state afresh: a state entered here runs its block
  // in this same frame when it comes later in the order.
  if (e.state == kRestRight) {
    e.counter += 1.0f;
    if (e.counter == 90.0f) Volley(e, true);
    if (e.counter > 180.0f) {
      e.counter = 450.0f;
      e.state = kSwingLeft;
      PlayEnemySound(Dorvan02Sound);
    }
    PlaceOnEllipse(e, 90, 220);
  }
  if (e.state == kSwingLeft) {
    if (e.param == 0) {
      e.counter -= 2.0f;
      const int a = AngleOf(e.counter);
      if (a > 200 && a < 270) {
        e.counter = 0.0f;
        e.state = kRestLeft;
      }
      PlaceOnEllipse(e, AngleOf(e.counter), 220);
    } else if (e.x - ScrollX < 448) {
      e.x += 4;
    } else {
      e.y -= 4;
      if (e.y < 0) {
        e.counter = 0.0f;
        e.state = kSlideLeft;
        e.param = 0;
      }
    }
  }
  if (e.state == kRestLeft) {
    e.counter += 1.0f;
    if (e.counter == 90.0f) Volley(e, false);
    if (AngleOf(e.counter) > 180) {
      e.counter = 630.0f;
      e.state = kSwingRight;
    }
    PlaceOnEllipse(e, 270, 220);
  }
  if (e.state == kSwingRight) {
    if (e.param == 0) {
      e.counter += 2.0f;
      const int a = AngleOf(e.counter);
      const bool arrived = a > 90 && a < 270;
      if (arrived) {
        e.counter = 0.0f;
        e.state = kRestRight;
      }
      // A flatter arc than the swing to the left.
      PlaceOnEllipse(e, AngleOf(e.counter), 210);
      if (arrived) PlaceOnEllipse(e, 90, 220);
    } else if (e.x - ScrollX > 0) {
      e.x -= 4;
    } else {
      e.y -= 4;
      if (e.y < 0) {
        e.counter = 0.0f;
        e.state = kSlideRight;
        e.param = 0;
      }
    }
  }
  if (e.state == kEntering) {
    // It sinks a pixel a frame into the top right corner.
    e.counter += 1.0f;
    e.x = static_cast<int>(EllipseX(90));
    e.y = static_cast<int>(-192 + e.counter);
    if (e.counter > 192.0f) {
      e.counter = 0.0f;
      e.state = kRestRight;
      PlaceOnEllipse(e, 90, 220);
    }
  }
  if (e.state == kSlideLeft) {
    if (e.x - ScrollX <= 0) {
      e.counter = 0.0f;
      e.state = kRestLeft;
    } else {
      e.x -= 4;
    }
  }
  if (e.state == kSlideRight) {
    if (e.x - ScrollX < 448) {
      e.x += 4;
    } else {
      e.counter = 0.0f;
      e.state = kRestRight;
    }
  }
}

void DorubonAttack(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (BoxTouchesPlayer(*e)) StandardHit(RollDamage(e->power));
  // A shot stays after it hits; every shot touching the player deals its hit.
  for (const ShotRecord& s : ShotTable) {
    if (s.age <= 0) continue;
    if (TouchesPlayer(s.x + 10, s.y + 10, s.x + 14, s.y + 14)) StandardHit(RollDamage(e->power) / 2);
  }
}

void DrawDorubon(int slot) {
  const EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 11 || p->attackFrame != 0 || EnemyBlinkedOut(*p)) return;
  const EnemyRecord& e = *p;
  DrawEnemyCell(e, CellOf(DorubonGraphs, e.frameCount / 4 % 4), 192, 192, e.facing, false);
}
