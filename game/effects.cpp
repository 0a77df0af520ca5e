// Sparks, damage numbers, afterimages, the clear's explosions and tally,
// and the motion of the enemies' projectiles and hazards.
#include "effects.h"

#include <gralt.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "assets.h"
#include "combat.h"
#include "fighters.h"
#include "input.h"
#include "runtime.h"
#include "stage.h"

// Each pool is a fixed array; a record is busy while the field its Free function tests is nonzero,
// and the update code frees it by setting that field back to 0.
SparkRecord HitSparkTable[kEffectRecords];
SparkRecord HitBurstTable[kEffectRecords];
PlayerSparkRecord PlayerHitSparkTable[kEffectRecords];
DamageNumberRecord DamageNumberTable[kEffectRecords];
DamageNumberRecord PlainDamageNumberTable[kEffectRecords];
AfterimageRecord AfterimageTable[kEffectRecords];
ExplosionRecord ExplosionTable[kExplosionRecords];
ShotRecord ShotTable[kShotRecords];
AimedShotRecord AimedShotTable[kAimedShotRecords];
HazardRecord HazardTable[kHazardRecords];
BeamRecord BeamTable[kBossProjectileRecords];
BigBeamRecord BigBeamTable[kBossProjectileRecords];
RockRecord RockTable[kBossProjectileRecords];
SweatRecord SweatTable[kBossProjectileRecords];
TallyRowRecord TallyRows[5];
int TallyDigitX[5][10];
int ClearBonus[4];

namespace {

// Scans from index 0, so the lowest free record is reused first; N comes from the array type.
template <typename Record, int N, typename Busy>
int FirstFree(const Record (&table)[N], Busy busy) {
  for (int i = 0; i < N; ++i) {
    if (!busy(table[i])) return i;
  }
  return -1;
}

void PlayOnce(int sound) { PlaySoundData(sound, 1, 1); }

// The angle tables read with any whole angle.
int Degrees(int a) { return (a % 360 + 360) % 360; }

// Decrements first, then places the number by the new timer's angle: facing 0 sweeps from 240 -
// 3*59 = 63 degrees to 240 at timer 0, facing 1 from 297 down to 120; a record already at 0 stays
// put.
void MoveDamageNumber(DamageNumberRecord& n) {
  if (n.timer <= 0) return;
  --n.timer;
  const int t = n.timer;
  const int a = Degrees(n.facing == 0 ? 240 - 3 * t : 120 + 3 * t);
  n.x = static_cast<int>(n.baseX + 100 * SineTable[a]);
  n.y = static_cast<int>(n.baseY + 200 * CosineTable[a]);
}

// A boss's afterimage stays until the clear's tally takes it away.
bool AfterimageHeld(int kind) {
  // UpdateEffects does not count these kinds down; stage 5 holds only kind 20.
  if (StageIndex == 5) return kind == 20;
  return kind == 4 || kind == 9 || kind == 11 || kind == 14 || kind == 17;
}

// Adds each bonus to the score once per call. Examples: maxCombo 25 gives 15625, rounded down to
// 15620; StageTimeLeft 1234 gives 20 * 100 = 2000; the 20000 no-charge bonus needs
// ChargeAttackUsed 0.
void ComputeClearBonuses() {
  ClearBonus[0] = static_cast<int>(Player.hp * 10.0f);
  // Wide arithmetic: a combo past 1,290 hits would overflow the cube.
  const int64_t combo = Player.maxCombo;
  const int64_t comboBonus = combo * combo * combo / 10 * 10;
  ClearBonus[1] = comboBonus > INT_MAX ? INT_MAX : comboBonus < INT_MIN ? INT_MIN : static_cast<int>(comboBonus);
  ClearBonus[2] = 20000 * (1 - ChargeAttackUsed);
  ClearBonus[3] = StageTimeLeft / 60 * 100;
  for (int bonus : ClearBonus) Player.score += bonus;
}

// Runs only once StageClearTimer is above 0 and increments it first, so a start value of 1 plays
// the sound on the first call. Frames 10 to 290 in steps of 10 make 29 explosion attempts, frame
// 300 sets up the tally, and from 361 on it slides in.
void AdvanceStageClear() {
  if (StageClearTimer <= 0) return;
  const int t = ++StageClearTimer;
  if (t == 2) PlayOnce(StageClearSound);
  if (t > 360) {
    for (TallyRowRecord& row : TallyRows) {
      // Rows start at multiples of 10, so they stop exactly at 0: row 0 after 30 frames, each
      // later row 10 frames after the one before.
      if (row.x < 0) row.x += 10;
    }
    for (int r = 0; r < 5; ++r) {
      for (int j = 0; j < 10; ++j) {
        // From -100 each digit stops at 340 + 30*j: digit 0 after 44 frames, digit 9 after 71.
        if (TallyDigitX[r][j] < 340 + 30 * j) TallyDigitX[r][j] += 10;
      }
    }
  }
  if (t == 300) {
    // The held boss afterimages are freed only here.
    for (AfterimageRecord& a : AfterimageTable) a.timer = 0;
    for (int r = 0; r < 5; ++r) TallyRows[r] = {-300 - 100 * r, 60 * r};
    for (auto& row : TallyDigitX) {
      for (int& x : row) x = -100;
    }
    ComputeClearBonuses();
  }
  if (t < 300 && t % 10 == 0) {
    // The sound plays even when every explosion record is busy.
    PlayOnce(Bom2Sound);
    if (const int i = FreeExplosion(); i >= 0) {
      // The height bounds the x spread and the width the y spread; a boss of
      // no size scatters nothing.
      const int spreadX = BossDeathHeight > 0 ? BossDeathHeight : 1;
      const int spreadY = BossDeathWidth > 0 ? BossDeathWidth : 1;
      const int x = BossDeathX + GameRand() % spreadX;
      const int y = BossDeathY + GameRand() % spreadY;
      ExplosionTable[i] = {x, y, 1};
    }
  }
}

}  // namespace

// Busy means a nonzero timer, frame, age or alive value depending on the table; the float tables
// compare with 0.0f exactly.
int FreeHitSpark() { return FirstFree(HitSparkTable, [](const SparkRecord& r) { return r.timer != 0; }); }
int FreeHitBurst() { return FirstFree(HitBurstTable, [](const SparkRecord& r) { return r.timer != 0; }); }
int FreePlayerHitSpark() {
  return FirstFree(PlayerHitSparkTable, [](const PlayerSparkRecord& r) { return r.timer != 0; });
}
int FreeDamageNumber() {
  return FirstFree(DamageNumberTable, [](const DamageNumberRecord& r) { return r.timer != 0; });
}
int FreePlainDamageNumber() {
  return FirstFree(PlainDamageNumberTable, [](const DamageNumberRecord& r) { return r.timer != 0; });
}
int FreeAfterimage() { return FirstFree(AfterimageTable, [](const AfterimageRecord& r) { return r.timer != 0; }); }
int FreeExplosion() { return FirstFree(ExplosionTable, [](const ExplosionRecord& r) { return r.frame != 0; }); }
int FreeShot() { return FirstFree(ShotTable, [](const ShotRecord& r) { return r.age != 0; }); }
int FreeAimedShot() { return FirstFree(AimedShotTable, [](const AimedShotRecord& r) { return r.age != 0.0f; }); }
int FreeBeam() { return FirstFree(BeamTable, [](const BeamRecord& r) { return r.alive != 0.0f; }); }
int FreeBigBeam() { return FirstFree(BigBeamTable, [](const BigBeamRecord& r) { return r.age != 0.0f; }); }
int FreeRock() { return FirstFree(RockTable, [](const RockRecord& r) { return r.alive != 0.0f; }); }
int FreeSweat() { return FirstFree(SweatTable, [](const SweatRecord& r) { return r.alive != 0.0f; }); }

void MoveProjectiles() {
  for (RockRecord& r : RockTable) {
    if (!(r.alive > 0.0f)) continue;
    // velY is up-positive and loses 1 per frame, so a rock rises, slows and falls; only passing y
    // 480 frees it.
    r.y -= r.velY;
    r.x += r.velX;
    r.velY -= 1.0f;
    if (r.y > 480.0f) r.alive = 0.0f;
  }
  for (SweatRecord& s : SweatTable) {
    if (s.alive == 0.0f) continue;
    s.velY -= 0.3f;
    s.y -= s.velY;
    // velX moves 0.3 toward zero each frame but can swing around it, e.g. 0.1, -0.2, 0.1, rather
    // than settle.
    if (s.velX <= 0.0f) {
      s.velX += 0.3f;
    } else {
      s.velX -= 0.3f;
    }
    // Sideways motion stops once velY is -2 or less: from velY 3 the drop moves sideways for 16
    // frames, then falls straight.
    if (s.velY > -2.0f) s.x += s.velX;
    if (s.y > 480.0f) s.alive = 0.0f;
  }
  for (BigBeamRecord& b : BigBeamTable) {
    if (!(b.age > 0.0f)) continue;
    b.age += 1.0f;
    // Exact compare: an age started at a whole number hits 180, so a big beam lives through ages 1
    // to 179.
    if (b.age == 180.0f) b.age = 0.0f;
  }
  for (BeamRecord& b : BeamTable) {
    if (b.alive == 0.0f) continue;
    if (b.direction == 0.0f) {
      b.x += 10.0f;
    } else {
      b.x -= 10.0f;
    }
    if (b.x - ScrollX > 640.0f || b.x - ScrollX + 256.0f < 0.0f) b.alive = 0.0f;
  }
  for (HazardRecord& h : HazardTable) {
    if (h.timer <= 0) continue;
    --h.timer;
    // HazardAttack hits only at timer 8 to 11, so this sound leads that window by 9 frames.
    if (h.timer == 20) PlayOnce(Bosu1Sound);
  }
  for (ShotRecord& s : ShotTable) {
    if (s.age <= 0) continue;
    ++s.age;
    s.x += s.velX;
    s.y += s.velY;
    if (s.x > ScrollX + 640 || s.x < ScrollX || s.y > 480) s.age = 0;
  }
  for (AimedShotRecord& s : AimedShotTable) {
    if (!(s.age > 0.0f)) continue;
    // A shot aimed from the very point it aims at has no direction: it is gone.
    if (!(s.length > 0.0f)) {
      s.age = 0.0f;
      continue;
    }
    s.age += 1.0f;
    // Steps 2 pixels along the stored direction: dir (3, 4) with length 5 moves (1.2, 1.6); length
    // is never recomputed here.
    s.x += 2 * s.dirX / s.length;
    s.y += 2 * s.dirY / s.length;
    if (s.x < -24.0f || s.x > 640.0f || ScrollY + s.y < -24.0f || ScrollY + s.y > 480.0f) s.age = 0.0f;
  }
}

void UpdateEffects() {
  for (int i = 0; i < kEffectRecords; ++i) {
    if (HitSparkTable[i].timer > 0) --HitSparkTable[i].timer;
    if (PlayerHitSparkTable[i].timer > 0) --PlayerHitSparkTable[i].timer;
    if (HitBurstTable[i].timer > 0) --HitBurstTable[i].timer;
    MoveDamageNumber(DamageNumberTable[i]);
    MoveDamageNumber(PlainDamageNumberTable[i]);
    AfterimageRecord& a = AfterimageTable[i];
    if (a.timer > 0 && !AfterimageHeld(a.kind)) --a.timer;
  }
  for (ExplosionRecord& e : ExplosionTable) {
    if (e.frame <= 0) continue;
    // Frames run 1 to 27; reaching 28 frees the record.
    if (++e.frame == 28) e.frame = 0;
  }
  AdvanceStageClear();
}

void ResetEffects() {
  // All-zero bytes give 0 in every int and IEEE float field, which frees every record by the busy
  // tests and clears the tally.
  std::memset(HitSparkTable, 0, sizeof HitSparkTable);
  std::memset(HitBurstTable, 0, sizeof HitBurstTable);
  std::memset(PlayerHitSparkTable, 0, sizeof PlayerHitSparkTable);
  std::memset(DamageNumberTable, 0, sizeof DamageNumberTable);
  std::memset(PlainDamageNumberTable, 0, sizeof PlainDamageNumberTable);
  std::memset(AfterimageTable, 0, sizeof AfterimageTable);
  std::memset(ExplosionTable, 0, sizeof ExplosionTable);
  std::memset(ShotTable, 0, sizeof ShotTable);
  std::memset(AimedShotTable, 0, sizeof AimedShotTable);
  std::memset(HazardTable, 0, sizeof HazardTable);
  std::memset(BeamTable, 0, sizeof BeamTable);
  std::memset(BigBeamTable, 0, sizeof BigBeamTable);
  std::memset(RockTable, 0, sizeof RockTable);
  std::memset(SweatTable, 0, sizeof SweatTable);
  std::memset(TallyRows, 0, sizeof TallyRows);
  std::memset(TallyDigitX, 0, sizeof TallyDigitX);
  std::memset(ClearBonus, 0, sizeof ClearBonus);
}
