#pragma once
// What a blow does: the player's attack windows tested against the enemies,
// the damage roll, a hit on an enemy with its combo, score and effects, and
// an enemy's hit on the player.

// The damage of the player's last hit on an enemy.
extern int LastHitDamage;
// The score of a kill, indexed by enemy type (entry 0 unused).
extern const int KillBonusTable[21];
// Position and size of the stage's last boss when it fell; the clear's
// explosions scatter over it.
extern int BossDeathX;
extern int BossDeathY;
extern int BossDeathWidth;
extern int BossDeathHeight;

// power x 10 plus a random -50 to 49.
int RollDamage(int power);
// The player's running attack against every live enemy, once per frame.
void CheckPlayerAttacks();
// One hit on a live enemy: sound, combo, score, effects, HP, and the kill
// (bonus, voice, afterimage; the stage clear for the stage's last boss).
void HitEnemy(int slot, int damage);
// One hit on the player; the caller has already set the knock-back, the
// invulnerability and cut off the player's attack.
void DamagePlayer(int damage);
// Whether an enemy of this type falling in the current stage ends it.
bool IsStageLastBoss(int type);
