// Blows both ways: the player's attack windows, the damage roll, hits on
// enemies with combo, score and effects, kills, and hits on the player.
#include "combat.h"

#include <gralt.h>

#include "assets.h"
#include "effects.h"
#include "fighters.h"
#include "runtime.h"
#include "stage.h"

// CheckPlayerAttacks writes this just before each HitEnemy call, so when one blow lands on several
// enemies it holds the roll of the last one hit.
int LastHitDamage;
// Filled in HitEnemy from the record of the stage's last boss on the blow that takes its HP below
// 1.
int BossDeathX;
int BossDeathY;
int BossDeathWidth;
int BossDeathHeight;

// clang-format off
const int KillBonusTable[21] = {
    0,
    300, 400, 500, 20000, 400, 500, 600, 500, 30000, 600,
    35000, 700, 500, 40000, 700, 100, 45000, 50000, 550000, 1,
};
// clang-format on

namespace {

void PlayOnce(int sound) { PlaySoundData(sound, 1, 1); }

// The player's attack window of this frame relative to the player, or false
// when the running attack has none.
struct AttackWindow {
  int left, right, top, bottom;  // offsets from the player's x and y
  int stun;
  // A roll of 90 with divisor 3 deals 30. The second blow of kind 0 and the second strike of kind
  // 3 use 3, and kind 2 and kind 4 use 2.
  int divisor;  // the roll is divided by this
};

// Picks the window from attackKind and attackFrame, and leaves *w untouched when it returns false.
// For example, kind 0 at frame 6 facing right gives x+97..x+127 and y+56..y+120 with full damage.
// Kind 3 repeats every 14 frames: frame 16 (16 % 14 == 2) hits at full damage, and frame 22 (22 %
// 14 == 8) hits at a third.
bool WindowOfAttack(AttackWindow* w) {
  const int frame = Player.attackFrame;
  const bool right = Player.facing == 0;
  // The three ground blows share one reach in front of the player.
  auto front = [&](int top, int bottom, int stun, int divisor) {
    *w = right ? AttackWindow{97, 127, top, bottom, stun, divisor} : AttackWindow{0, 29, top, bottom, stun, divisor};
    return true;
  };
  switch (Player.attackKind) {
    case 0:
      if (frame >= 5 && frame <= 8) return front(56, 120, 24, 1);
      if (frame >= 21 && frame <= 24) return front(56, 120, 24, 3);
      return false;
    case 1:
      if (frame < 8 || frame > 13) return false;
      *w = right ? AttackWindow{69, 126, 72, 127, 24, 1} : AttackWindow{1, 58, 72, 127, 24, 1};
      return true;
    case 2:
      if (frame >= 4 && frame <= 7) return front(75, 120, 24, 2);
      return false;
    case 3:
      if (frame % 14 == 2) return front(56, 120, 30, 1);
      if (frame % 14 == 8) return front(56, 120, 30, 3);
      return false;
    // Kind 4 is live on every frame and is 251 pixels wide on either facing.
    case 4:
      *w = right ? AttackWindow{-123, 128, 20, 126, 24, 2} : AttackWindow{0, 251, 20, 126, 24, 2};
      return true;
    default:
      return false;
  }
}

}  // namespace

// With power 7 the result is 70 + (0..99) - 50, that is 20 to 119.
int RollDamage(int power) { return power * 10 + GameRand() % 100 - 50; }

// In stage 5 only type 20 ends the stage. In every other stage any of these five types does.
bool IsStageLastBoss(int type) {
  if (StageIndex == 5) return type == 20;
  return type == 4 || type == 9 || type == 11 || type == 14 || type == 17;
}

// One armed frame lets every overlapping live enemy take its own roll. hitArmed is cleared on the
// first overlap, but the loop still goes on to the end. The overlap test is strict, so boxes that
// only share an edge do not hit.
void CheckPlayerAttacks() {
  if (Player.hitArmed <= 0) return;
  AttackWindow w;
  if (!WindowOfAttack(&w)) return;
  const int left = Player.x + w.left, right = Player.x + w.right;
  const int top = Player.y + w.top, bottom = Player.y + w.bottom;
  // The arming is read once: one armed frame hits everything in the window.
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    EnemyRecord& e = EnemyTable[slot];
    if (!(e.hp > 0.0f)) continue;
    if (left < e.x + e.boxRight && e.x + e.boxLeft < right && top < e.y + e.boxBottom && e.y + e.boxTop < bottom) {
      const int damage = RollDamage(Player.power) / w.divisor;
      e.stunTimer = w.stun;
      Player.hitArmed = 0;
      LastHitDamage = damage;
      HitEnemy(slot, damage);
    }
  }
}

// Does not check the enemy's HP, so the caller must pass a live enemy.
void HitEnemy(int slot, int damage) {
  if (slot < 0 || slot >= kEnemySlots) return;
  EnemyRecord& e = EnemyTable[slot];
  PlayOnce(Hit1Sound);
  // Hits on type 16 add no combo, but they still score 100.
  if (e.type != 16) {
    ++Player.combo;
    Player.comboTimer = 180;
  }
  Player.score += 100;
  if (Player.combo > Player.maxCombo) Player.maxCombo = Player.combo;

  // For type 19 the spark is centred on boxLeft. For every other type it is centred on half the
  // draw width. With a drawWidth of 192, c is 96 and the 128-wide spark starts at e.x + 32.
  const int c = e.type == 19 ? e.boxLeft : e.drawWidth / 2;
  const int sparkX = e.x - 64 + c;
  const int sparkY = e.y - 64 + e.drawHeight / 2;
  const int charged = Player.attackKind == 3 ? 1 : 0;
  if (const int i = FreeHitSpark(); i >= 0) HitSparkTable[i] = {sparkX, sparkY, 8, charged};
  if (const int i = FreeHitBurst(); i >= 0) HitBurstTable[i] = {sparkX, sparkY, 15, charged};
  const int d = Player.attackKind == 3 ? c : e.drawWidth / 2;
  // With e.x 1000 and d 96, the number starts at 932 when facing right and at 1132 when facing
  // left.
  const int baseX = Player.facing == 0 ? e.x - 164 + d : e.x + 36 + d;
  const int baseY = e.y - 128 + e.boxTop;
  // Numbers from kind 3 go to the table drawn without a badge, in DamekazumasuGraphs. All other
  // numbers get the HitGraphs[5] badge.
  if (Player.attackKind == 3) {
    if (const int i = FreePlainDamageNumber(); i >= 0) {
      PlainDamageNumberTable[i] = {baseX, baseY, 60, damage, baseX, baseY, Player.facing};
    }
  } else if (const int i = FreeDamageNumber(); i >= 0) {
    DamageNumberTable[i] = {baseX, baseY, 60, damage, baseX, baseY, Player.facing};
  }

  e.hp -= static_cast<float>(damage);
  if (e.hp < 1.0f && IsStageLastBoss(e.type)) {
    // Starts the clear sequence that DrawGame plays out: the flash from 241 to 358, the tally
    // after 360 and the fade after 500.
    StageClearTimer = 1;
    StopSoundData(BossMusicSound);
    BossDeathX = e.x;
    BossDeathY = e.y;
    BossDeathWidth = e.drawWidth;
    BossDeathHeight = e.drawHeight;
  }
  if (e.hp < 1.0f) {
    if (e.type >= 1 && e.type <= 3) PlayOnce(Goblin02Sound);
    if (e.type >= 5 && e.type <= 7) PlayOnce(Kobo03Sound);
    if (e.type == 16) PlayOnce(Popo02Sounds[slot % 4]);
    // The range check keeps the index inside the 21-entry table.
    if (e.type >= 1 && e.type <= 20) Player.score += KillBonusTable[e.type];
    if (const int i = FreeAfterimage(); i >= 0) {
      // A timer of 64 gives a first alpha of 256 in DrawEnemyAfterimages, which Alpha cuts to 255.
      AfterimageTable[i] = {e.x, e.y, 64, e.drawHeight, e.drawWidth, e.type, e.facing};
    }
  }
}

// Breaks the combo, shows the spark and the number, and takes the HP. Below 1 HP it stops both
// tracks and plays the fall.
void DamagePlayer(int damage) {
  Player.combo = 0;
  Player.comboTimer = 0;
  PlayOnce(Hit3Sound);
  if (const int i = FreePlayerHitSpark(); i >= 0) {
    PlayerHitSparkTable[i] = {Player.x - 64 + Player.drawWidth / 2, Player.y - 64 + Player.drawHeight / 2, 8};
  }
  if (const int i = FreePlainDamageNumber(); i >= 0) {
    const int baseX = Player.facing == 0 ? Player.x - 164 + Player.drawWidth / 2 : Player.x + 36 + Player.drawWidth / 2;
    const int baseY = Player.y - 128 + Player.boxTop;
    PlainDamageNumberTable[i] = {baseX, baseY, 60, damage, baseX, baseY, Player.facing};
  }
  Player.hp -= static_cast<float>(damage);
  Player.speed = 4;
  if (Player.hp < 1.0f) {
    StopSoundData(StageMusicSound);
    StopSoundData(BossMusicSound);
    PlayOnce(Asa03Sound);
    PlayOnce(SiSound);
  }
}
