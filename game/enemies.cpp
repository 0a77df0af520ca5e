// The enemy passes, the conventions every type shares, the smoke hazards'
// test, and the small flier (type 8).
#include "enemies.h"

#include <gralt.h>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "stage.h"

// Indexed by type; entry 0 runs nothing.
const EnemyTypeRoutines EnemyRoutineTable[21] = {
    {},                                          // 0: no type
    {GoblinAi, GoblinAttack, DrawGoblins},       // 1
    {GoblinAi, GoblinAttack, DrawGoblins},       // 2
    {GoblinAi, GoblinAttack, DrawGoblins},       // 3
    {GoburidaAi, GoburidaAttack, DrawGoblins},   // 4
    {KoboAi, KoboAttack, DrawKobos},             // 5
    {KoboAi, KoboAttack, DrawKobos},             // 6
    {KoboAi, KoboAttack, DrawKobos},             // 7
    {FamiAi, FamiAttack, DrawFami},              // 8
    {KoboriAi, KoboriAttack, DrawKobos},         // 9
    {ZvelkoAi, VelkoAttack, DrawVelkos},         // 10
    {DorubonAi, DorubonAttack, DrawDorubon},     // 11
    {ZenoAi, ZenoAttack, DrawZeno},              // 12
    {SutiAi, SutiAttack, DrawSuti},              // 13
    {OkusukeAi, OkusukeAttack, DrawOkusuke},     // 14
    {VelkoAi, VelkoAttack, DrawVelkos},          // 15
    {PopoAi, PopoAttack, DrawPopo},              // 16
    {DoubleAi, DoubleAttack, DrawDouble},        // 17
    {Pelt1Ai, Pelt1Attack, DrawPelt1},           // 18
    {Pelt2Ai, Pelt2Attack, DrawPelt2},           // 19
    {Pelt3Ai, Pelt3Attack, DrawPelt3},           // 20
};

namespace {

// Returns nullptr for type 0 and any type outside 1 to 20; entry 0 is empty too, so callers test
// both the pointer and each routine.
const EnemyTypeRoutines* RoutinesOf(const EnemyRecord& e) {
  return e.type >= 1 && e.type <= 20 ? &EnemyRoutineTable[e.type] : nullptr;
}

}  // namespace

// Live means hp above 0. Slots run in index order, so a routine that changes another slot affects
// that slot this pass only when it comes later.
void RunEnemyAiPass() {
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    if (!(EnemyTable[slot].hp > 0.0f)) continue;
    const EnemyTypeRoutines* r = RoutinesOf(EnemyTable[slot]);
    if (r != nullptr && r->ai != nullptr) r->ai(slot);
  }
}

// Tests the boss trigger after every slot, live or not, so it fires on the first iteration once
// ScrollX passes 12500, and it only moves BossPhase from 0 to 1.
void RunEnemyAttackPass() {
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    if (EnemyTable[slot].hp > 0.0f) {
      const EnemyTypeRoutines* r = RoutinesOf(EnemyTable[slot]);
      if (r != nullptr && r->attack != nullptr) r->attack(slot);
    }
    // The boss section begins once the view passes the stage's far end.
    if (ScrollX > 12500 && BossPhase == 0) BossPhase = 1;
  }
}

// Slots are drawn in index order, so a later slot's sprite is drawn after an earlier one's.
void DrawEnemies() {
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    if (!(EnemyTable[slot].hp > 0.0f)) continue;
    const EnemyTypeRoutines* r = RoutinesOf(EnemyTable[slot]);
    if (r != nullptr && r->draw != nullptr) r->draw(slot);
  }
}

EnemyRecord* EnemyAt(int slot) { return slot >= 0 && slot < kEnemySlots ? &EnemyTable[slot] : nullptr; }

// Edges are exclusive: with the player at x 100 and box 10 to 40 (110 to 140), an area whose left
// is 140 does not touch.
bool TouchesPlayer(int left, int top, int right, int bottom) {
  const int pl = Player.x + Player.boxLeft, pr = Player.x + Player.boxRight;
  const int pt = Player.y + Player.boxTop, pb = Player.y + Player.boxBottom;
  return left < pr && pl < right && top < pb && pt < bottom;
}

bool TouchesPlayer(float left, float top, float right, float bottom) {
  const float pl = static_cast<float>(Player.x + Player.boxLeft), pr = static_cast<float>(Player.x + Player.boxRight);
  const float pt = static_cast<float>(Player.y + Player.boxTop), pb = static_cast<float>(Player.y + Player.boxBottom);
  return left < pr && pl < right && top < pb && pt < bottom;
}

bool BoxTouchesPlayer(const EnemyRecord& e) {
  return TouchesPlayer(e.x + e.boxLeft, e.y + e.boxTop, e.x + e.boxRight, e.y + e.boxBottom);
}

bool PlayerIsVulnerable() { return Player.timer == 0; }

// Setting Player.timer to 60 makes PlayerIsVulnerable false, so later attack routines in the same
// pass do not hit again.
void StandardHit(int damage) {
  Player.stunTimer = 24;
  Player.timer = 60;
  Player.attackFrame = 0;
  DamagePlayer(damage);
}

// Stun 0, 3 or 6 draws; 1, 2, 4 or 5 hides, giving a two-frames-off, one-on blink as the stun
// counts down.
bool EnemyBlinkedOut(const EnemyRecord& e) { return e.stunTimer % 3 != 0; }

void DrawEnemyCell(const EnemyRecord& e, int graphic, int width, int height, int mirror, bool addScrollY) {
  const int x = e.x - ScrollX;
  const int y = addScrollY ? e.y + ScrollY : e.y;
  DrawSprite(x, y, x + width, y + height, graphic, 1, mirror);
}

void PlayEnemySound(int sound) { PlaySoundData(sound, 1, 1); }

int32_t EnemyMapCell(int type, int px, int py) {
  return type >= 12 && type <= 14 ? VerticalCellAt(px, py) : StageCellAt(px, py);
}

// A stun of 24 or more, such as 30, is kept; 23 or less becomes 0.
void ApplyBossStunRule(EnemyRecord& e) {
  if (e.stunTimer < 24) e.stunTimer = 0;
}

// ---- smoke hazards ----------------------------------------------------------------------

int HazardDamage() {
  // A hazard carries no power of its own; the kobold leader that lays them
  // lends its power.
  return RollDamage(EnemyTypeTables.power[9]);
}

void HazardAttack(int h) {
  if (h < 0 || h >= kHazardRecords || !PlayerIsVulnerable()) return;
  const HazardRecord& z = HazardTable[h];
  // Hits only while the timer is 8 to 11, four frames, in the area 30 to 60 right of x and 96 tall
  // from y.
  if (z.timer < 8 || z.timer > 11) return;
  if (TouchesPlayer(z.x + 30, z.y, z.x + 60, z.y + 96)) StandardHit(HazardDamage());
}

// ---- type 8, the small flier ----------------------------------------------------------------

void FamiAi(int slot) {
  // The flier always walks left.
  if (EnemyRecord* e = EnemyAt(slot)) e->walkDir = -1;
}

void MoveFami(int slot) {
  EnemyRecord* p = EnemyAt(slot);
  if (p == nullptr || p->type != 8) return;
  EnemyRecord& e = *p;
  // vy is reset before the shared physics each frame, so the 0.6 of gravity it adds never builds
  // up and the flier holds its height.
  e.vy = 0.0f;
  e.airborne = 1;
  // Gone once it has left the view on the left: no score, no afterimage.
  if (e.x - ScrollX < -32) e.hp = 0.0f;
  auto ground = [](int32_t cell) { return cell == 1 || cell == 2; };
  const bool right = e.facing == 0;
  const int front = right ? e.x + e.boxRight + 5 : e.x + e.boxLeft - 5;
  if (StageIndex == 0 || StageIndex == 1) {
    // It climbs over ground in its way, a pixel a frame.
    if (ground(StageCellAt(front, e.y + e.boxBottom))) --e.y;
    // Tested with the y already raised a pixel; facing left into ground that remains, it is pushed
    // back 4 to the right.
    if (!right && ground(StageCellAt(front, e.y + e.boxBottom))) e.x += 4;
  } else if (StageIndex == 2) {
    // On stage 2 any positive cell ahead makes it climb.
    if (StageCellAt(front, e.y + e.boxBottom) > 0) --e.y;
  }
}

void FamiAttack(int slot) {
  EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || !PlayerIsVulnerable()) return;
  if (!BoxTouchesPlayer(*e)) return;
  int damage = RollDamage(e->power);
  // Damage is raised to at least 1 when RollDamage gives less.
  if (damage < 1) damage = 1;
  StandardHit(damage);
}

void DrawFami(int slot) {
  const EnemyRecord* e = EnemyAt(slot);
  if (e == nullptr || e->type != 8 || e->attackFrame != 0 || EnemyBlinkedOut(*e)) return;
  // Not drawn while attacking; frameCount / 6 % 3 cycles cells 0, 1, 2 every 6 frames, so frame 13
  // shows cell 2, mirrored by facing.
  DrawEnemyCell(*e, CellOf(FamiGraphs, e->frameCount / 6 % 3), 64, 64, e->facing, false);
}
