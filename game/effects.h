#pragma once
// Everything short-lived that is not a fighter: hit sparks, damage numbers,
// afterimages, the clear's explosions and tally, and the enemies'
// projectiles and hazards. A record is free while its timer, age or alive
// value is 0; creators take the first free one and make nothing when none is.
#include <cstdint>

struct SparkRecord {
  int32_t x, y;
  int32_t timer;    // from 8 (sparks) or 15 (bursts) down
  int32_t charged;  // 1: made by the charged ground attack
};
struct PlayerSparkRecord {
  int32_t x, y;
  int32_t timer;  // from 8 down
};
struct DamageNumberRecord {
  int32_t x, y;  // where the number is drawn this frame
  int32_t timer;  // from 60 down
  int32_t value;
  int32_t baseX, baseY;  // centre of the number's arc
  int32_t facing;        // the player's facing when it was made
};
struct AfterimageRecord {
  int32_t x, y;
  int32_t timer;  // from 64 down
  int32_t height, width;
  int32_t kind;  // the enemy's type
  int32_t flip;  // the enemy's facing
};
struct ExplosionRecord {
  int32_t x, y;
  int32_t frame;  // 1 to 27; 0 free
};
struct ShotRecord {
  int32_t x, y;
  int32_t age;  // from 1 up
  int32_t spare;
  int32_t velX, velY;
};
struct AimedShotRecord {
  float x, y;  // x is a screen x
  float age;   // from 1 up
  float length;  // of (dirX, dirY)
  float dirX, dirY;
};
struct HazardRecord {
  int32_t x, y;
  int32_t timer;  // counts down
};
struct BeamRecord {
  float x, y;
  float alive;
  float direction;  // 0 right, 1 left
};
struct BigBeamRecord {
  float x, y;
  float age;  // from 1 up to 180; 0 free
};
struct RockRecord {
  float x, y;
  float alive;
  float cell;  // 0 to 2
  float velX, velY;  // velY up positive
};
struct SweatRecord {
  float x, y;
  float alive;
  float spare;
  float velX, velY;  // velY up positive
};
struct TallyRowRecord {
  int32_t x, y;
};

inline constexpr int kEffectRecords = 100;
inline constexpr int kExplosionRecords = 10;
inline constexpr int kShotRecords = 100;
inline constexpr int kAimedShotRecords = 10;
inline constexpr int kHazardRecords = 10;
inline constexpr int kBossProjectileRecords = 20;

extern SparkRecord HitSparkTable[kEffectRecords];
extern SparkRecord HitBurstTable[kEffectRecords];
extern PlayerSparkRecord PlayerHitSparkTable[kEffectRecords];
extern DamageNumberRecord DamageNumberTable[kEffectRecords];
extern DamageNumberRecord PlainDamageNumberTable[kEffectRecords];
extern AfterimageRecord AfterimageTable[kEffectRecords];
extern ExplosionRecord ExplosionTable[kExplosionRecords];
extern ShotRecord ShotTable[kShotRecords];
extern AimedShotRecord AimedShotTable[kAimedShotRecords];
extern HazardRecord HazardTable[kHazardRecords];
extern BeamRecord BeamTable[kBossProjectileRecords];
extern BigBeamRecord BigBeamTable[kBossProjectileRecords];
extern RockRecord RockTable[kBossProjectileRecords];
extern SweatRecord SweatTable[kBossProjectileRecords];

// The stage-clear tally: caption positions, digit x positions, and the HP,
// combo, no-charge and time bonuses.
extern TallyRowRecord TallyRows[5];
extern int TallyDigitX[5][10];
extern int ClearBonus[4];

// The first free record of a table, or -1 when every one is busy.
int FreeHitSpark();
int FreeHitBurst();
int FreePlayerHitSpark();
int FreeDamageNumber();
int FreePlainDamageNumber();
int FreeAfterimage();
int FreeExplosion();
int FreeShot();
int FreeAimedShot();
int FreeBeam();
int FreeBigBeam();
int FreeRock();
int FreeSweat();

// The projectiles' and hazards' motion of one frame, in the game's order:
// rocks, sweat drops, big beams, beams, hazard countdown, shots, aimed shots.
void MoveProjectiles();
// Sparks, numbers, afterimages and explosions age by a frame; the
// stage-clear sequence advances.
void UpdateEffects();
// Every effect and projectile record freed (program start).
void ResetEffects();
