#pragma once
// The enemy types' behaviour: every type is an AI routine (decides, moves,
// starts attacks), an attack routine (tests the type's attacks against the
// player) and a draw routine, each taking a slot of EnemyTable. This header
// holds the three passes that call them, the conventions all types share,
// and every type's routines.
#include <cstdint>

#include "fighters.h"

// ---- passes ----------------------------------------------------------------------------
using EnemyRoutine = void (*)(int slot);
struct EnemyTypeRoutines {
  EnemyRoutine ai;
  EnemyRoutine attack;
  EnemyRoutine draw;
};
// Indexed by type; an empty entry (or a type outside 1 to 20) runs nothing.
extern const EnemyTypeRoutines EnemyRoutineTable[21];

// Slots 0 to 99 in order, each live enemy's AI (attack, draw) routine.
void RunEnemyAiPass();
void RunEnemyAttackPass();
void DrawEnemies();

// ---- shared conventions -------------------------------------------------------------------
// The live-or-not record of a slot, or nullptr for a slot outside the table.
EnemyRecord* EnemyAt(int slot);
// Whether an area (world pixels, edges exclusive) touches the player's box.
bool TouchesPlayer(int left, int top, int right, int bottom);
// The same for an area of a projectile kept in floating point.
bool TouchesPlayer(float left, float top, float right, float bottom);
// The enemy's own box as an area.
bool BoxTouchesPlayer(const EnemyRecord& e);
// Attack routines act only while the player is not invulnerable; tested
// once per call.
bool PlayerIsVulnerable();
// The standard hit: knock-back 24, invulnerability 60, the player's attack
// cut off, then DamagePlayer with the damage.
void StandardHit(int damage);
// A hit enemy blinks: it is not drawn while its stun is not a multiple of 3.
bool EnemyBlinkedOut(const EnemyRecord& e);
// Draws a cell at the enemy's position (x - ScrollX, y), width x height,
// transparent, mirrored by `mirror`; addScrollY for the types that climb
// with the view (12 to 14, 16 to 20).
void DrawEnemyCell(const EnemyRecord& e, int graphic, int width, int height, int mirror, bool addScrollY);
// The graphic handle of a cell of an image slot, or -1 for a cell outside it.
template <int N>
int CellOf(const int (&graphs)[N], int cell) {
  return cell >= 0 && cell < N ? graphs[cell] : -1;
}
// An effect or voice: once, in the background, from the start.
void PlayEnemySound(int sound);
// The cell of the map a type reads at world pixel (px, py): the climbing
// stage's map for types 12 to 14, the flat map for every other type.
int32_t EnemyMapCell(int type, int px, int py);
// Bosses shake off a short stun: a stun below 24 is cleared.
void ApplyBossStunRule(EnemyRecord& e);

// The smoke hazard h (0 to 9) against the player.
void HazardAttack(int h);
// The damage one smoke hazard deals.
int HazardDamage();

// ---- the types ------------------------------------------------------------------------------
// 1, 2, 3 goblins; 4 the goblin rider
void GoblinAi(int slot);
void GoblinAttack(int slot);
void GoburidaAi(int slot);
void GoburidaAttack(int slot);
void DrawGoblins(int slot);
// 5, 6, 7 kobolds; 9 the kobold leader
void KoboAi(int slot);
void KoboAttack(int slot);
void KoboriAi(int slot);
void KoboriAttack(int slot);
void DrawKobos(int slot);
// 8 the small flier (MoveFami, its motion, is in fighters.h)
void FamiAi(int slot);
void FamiAttack(int slot);
void DrawFami(int slot);
// 10 brute, 15 brute of stage 4 (one attack routine)
void ZvelkoAi(int slot);
void VelkoAi(int slot);
void VelkoAttack(int slot);
void DrawVelkos(int slot);
// 11 the swinging boss of stage 2; its volleys are counted across every
// fight (3, 7, 7 shots and again), never reset by a stage or a spawn
extern int DorubonVolleyCount;
void DorubonAi(int slot);
void DorubonAttack(int slot);
void DrawDorubon(int slot);
// 12, 13, 14 the climbing stage
void ZenoAi(int slot);
void ZenoAttack(int slot);
void DrawZeno(int slot);
void SutiAi(int slot);
void SutiAttack(int slot);
void DrawSuti(int slot);
void OkusukeAi(int slot);
void OkusukeAttack(int slot);
void DrawOkusuke(int slot);
// 16 the hopper
void PopoAi(int slot);
void PopoAttack(int slot);
void DrawPopo(int slot);
// 17 the player's double
void DoubleAi(int slot);
void DoubleAttack(int slot);
void DrawDouble(int slot);
// 18, 19, 20 the last opponent's three forms
void Pelt1Ai(int slot);
void Pelt1Attack(int slot);
void DrawPelt1(int slot);
void Pelt2Ai(int slot);
void Pelt2Attack(int slot);
void DrawPelt2(int slot);
void Pelt3Ai(int slot);
void Pelt3Attack(int slot);
void DrawPelt3(int slot);
