#pragma once
// The fighters: the player and the 100 enemy slots share one record type;
// enemies are made from the per-type tables and share one physics step.
#include <cstdint>

// Positions are world pixels (x right, y down) of the drawn image's
// top-left corner. Fields only the player uses are marked (player); `param`,
// `timer` and `counter` are per-type state for enemies.
struct EnemyRecord {
  int32_t x;
  int32_t y;
  int32_t airborne;     // 1 in the air: gravity applies
  int32_t frameCount;   // counts every frame; drives animation
  int32_t walkDir;      // 1 right, -1 left, else stand
  int32_t facing;       // 0 right, 1 left
  int32_t waitTimer;    // frames of frozen physics after landing (and the player's take-off)
  int32_t attackFrame;  // frames into the running attack; 0 none
  int32_t combo;        // (player) hits in a row
  int32_t comboTimer;   // (player) frames before the combo lapses
  int32_t maxCombo;     // (player) longest combo of this stage
  int32_t bestCombo;    // (player) longest combo of the run
  int32_t boxLeft;      // hit box edges, offsets from (x, y); boxBottom is the feet
  int32_t boxRight;
  int32_t boxTop;
  int32_t boxBottom;
  int32_t drawHeight;
  int32_t type;          // enemy type 1 to 20
  int32_t stunTimer;     // hit stun (enemies), knock-back (player)
  int32_t doubleJumped;  // (player)
  int32_t hitArmed;      // (player) the running attack can still hit
  int32_t drawWidth;
  int32_t attackKind;
  int32_t speed;
  int32_t power;
  int32_t maxHp;
  int32_t param;   // the player's charge maximum
  int32_t timer;   // the player's invulnerability frames
  int32_t crouch;  // (player) 0 to 8
  int32_t state;   // the type's behaviour state
  double score;    // (player)
  double playTime; // (player)
  float vy;        // vertical speed, up positive
  float hp;        // alive while above 0
  float counter;   // the player's charge
};

inline constexpr int kEnemySlots = 100;
inline constexpr int kBossSlot = 10;

extern EnemyRecord Player;
extern EnemyRecord EnemyTable[kEnemySlots];

// The per-type numbers SpawnEnemy takes, indexed by type (entry 0 unused).
struct EnemyTypeTableSet {
  int speed[21];
  int drawWidth[21];
  int drawHeight[21];
  int boxRight[21];
  int boxLeft[21];
  int boxBottom[21];
  int boxTop[21];
  int hp[21];
  int power[21];
};
extern const EnemyTypeTableSet EnemyTypeTables;

// Fills the slot with a fresh enemy of the type (1 to 20), entering from
// beyond a screen edge at y 0; fields the tables do not give keep the
// previous occupant's values. Slots or types out of range do nothing.
void SpawnEnemy(int slot, int type);
// One frame of physics for every live enemy (walking, walls, gravity,
// landing, walking off, falling out, stun, removal behind the player, the
// end of attacks); calls MoveFami first for each.
void MoveEnemies();
// The flier's (type 8) own motion before its physics; other types are left alone.
void MoveFami(int slot);
