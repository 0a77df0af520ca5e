// The player and combat, driven through the real game's frames on stage 5's
// open ground (no enemy comes before the view passes x 640).
#include <cmath>
#include <vector>

#include "combat.h"
#include "game_scene_fixture.h"
#include "runtime.h"

namespace {

constexpr int kFloorY = 296;  // where the player stands on the generated ground (row 13)

// The highest point of a jump launched at this speed: the player rises by
// the whole part of its speed each frame, and the speed falls by 0.6.
int RiseOf(float vy) {
  int rise = 0;
  for (; static_cast<int>(vy) > 0; vy -= 0.6f) rise += static_cast<int>(vy);
  return rise;
}

class PlayerTest : public GameSceneTest {
 protected:
  void SetUp() override {
    GameSceneTest::SetUp();
    EnterStage(5);
    SkipStartPause();
    Land();
  }
};

}  // namespace

TEST_F(PlayerTest, LandsOnTheGeneratedFloorAndWalksWithTheCamera) {
  EXPECT_EQ(Player.airborne, 0);
  EXPECT_EQ(Player.y, kFloorY);
  EXPECT_EQ(Player.hp, 500.0f);
  const int x0 = Player.x;
  Tick(kPadRight);
  EXPECT_EQ(Player.x, x0 + 4);
  EXPECT_EQ(Player.facing, 0);
  // The camera follows once the player is more than 256 pixels into the view.
  Ticks(100, kPadRight);
  EXPECT_EQ(Player.x, x0 + 404);
  EXPECT_GT(ScrollX, 0);
  EXPECT_LE(Player.x - ScrollX, 260);
  // Walking left never moves the camera back, and the view's edge stops the player.
  const int scroll = ScrollX;
  Ticks(150, kPadLeft);
  EXPECT_EQ(ScrollX, scroll);
  EXPECT_EQ(Player.x, ScrollX - 20);
  EXPECT_EQ(Player.facing, 1);
}

TEST_F(PlayerTest, JumpAndSecondJumpReachTheirPeaks) {
  struct Case {
    const char* name;
    bool second;  // a second jump at the top of the first
  } cases[] = {{"ground jump", false}, {"double jump", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Land();
    ASSERT_EQ(Player.y, kFloorY);
    Tick(kPadJump);
    EXPECT_EQ(Player.waitTimer, 3);  // frozen for the take-off
    EXPECT_EQ(Player.vy, 14.0f);
    int top = Player.y;
    int secondFrom = 0;
    for (int i = 0; i < 120 && !(Player.airborne == 0 && i > 10); ++i) {
      // Let go of the button so the second jump gets a fresh press.
      const bool atTop = c.second && secondFrom == 0 && Player.vy < 0.6f && Player.waitTimer == 0;
      if (atTop) secondFrom = Player.y;
      Tick(atTop ? kPadJump : 0);
      top = std::min(top, Player.y);
    }
    if (c.second) {
      ASSERT_NE(secondFrom, 0);
      EXPECT_EQ(secondFrom, kFloorY - RiseOf(14.0f));
      EXPECT_EQ(top, secondFrom - RiseOf(12.0f));
    } else {
      EXPECT_EQ(top, kFloorY - RiseOf(14.0f));
    }
    EXPECT_EQ(Player.y, kFloorY);
    EXPECT_EQ(Player.doubleJumped, 0);
  }
}

TEST_F(PlayerTest, HeldJumpBouncesButTheSecondJumpNeedsAFreshPress) {
  Tick(kPadJump);
  int takeoffs = 1;
  int secondJumps = 0;
  for (int i = 0; i < 150; ++i) {
    const int wasAirborne = Player.airborne;
    const float vy = Player.vy;
    Tick(kPadJump);
    if (wasAirborne == 0 && Player.airborne == 1) ++takeoffs;
    if (Player.vy == 12.0f && vy != 12.0f) ++secondJumps;
  }
  EXPECT_GE(takeoffs, 3);
  EXPECT_EQ(secondJumps, 0);
}

TEST_F(PlayerTest, ChargeFillsDrainsAndReleasesTheChargedAttack) {
  // 3 a frame, cut to 500: full after 167 frames held.
  Tick(kPadAttack);
  Ticks(165, kPadAttack);
  EXPECT_LT(Player.counter, 500.0f);
  Tick(kPadAttack);
  EXPECT_EQ(Player.counter, 500.0f);
  // Released on the ground: the charged ground attack, which costs the no-charge bonus.
  Tick(0);
  EXPECT_EQ(Player.attackKind, 3);
  EXPECT_EQ(ChargeAttackUsed, 1);
  EXPECT_EQ(Player.counter, 0.0f);
  for (int i = 0; i < 80 && Player.attackFrame != 0; ++i) Tick();
  EXPECT_EQ(Player.attackFrame, 0);
  // A charge let go before it is full drains by 12 a frame.
  Land();
  Ticks(20, kPadAttack);
  const float part = Player.counter;
  Tick(0);
  EXPECT_EQ(Player.counter, part - 12.0f);
  Ticks(10);
  EXPECT_EQ(Player.counter, 0.0f);
}

TEST_F(PlayerTest, ChargedAirDashHoversAtDoubleSpeedAndInvulnerable) {
  Ticks(167, kPadAttack);
  for (int i = 0; i < 100 && Player.attackFrame != 0; ++i) Tick(kPadAttack);
  ASSERT_EQ(Player.counter, 500.0f);
  Tick(kPadAttack | kPadJump);
  Ticks(8, kPadAttack);  // up in the air, still holding the charge
  ASSERT_EQ(Player.airborne, 1);
  Tick(0);  // released in the air
  ASSERT_EQ(Player.attackKind, 4);
  const int y = Player.y;
  const int x = Player.x;
  Tick();
  EXPECT_EQ(Player.speed, 8);
  EXPECT_EQ(Player.y, y);
  EXPECT_GT(Player.timer, 0);
  EXPECT_EQ(Player.x, x + 8);
  for (int i = 0; i < 50 && Player.attackKind == 4; ++i) Tick();
  EXPECT_EQ(Player.attackKind, 0);
  Tick();
  EXPECT_EQ(Player.speed, 4);
  EXPECT_EQ(ChargeAttackUsed, 0);  // the air dash keeps the no-charge bonus
}

TEST_F(PlayerTest, StandingComboRunsItsTimelineWithSkippedFrames) {
  std::vector<int> frames;
  std::vector<int> armed;
  Tick(kPadAttack);
  frames.push_back(Player.attackFrame);
  while (Player.attackFrame != 0 && frames.size() < 60) {
    Tick();
    frames.push_back(Player.attackFrame);
    if (Player.hitArmed) armed.push_back(Player.attackFrame);
  }
  std::vector<int> expected;
  for (int f = 4; f <= 14; ++f) expected.push_back(f);
  for (int f = 17; f <= 27; ++f) expected.push_back(f);
  for (int f = 30; f <= 34; ++f) expected.push_back(f);
  expected.push_back(37);
  expected.push_back(0);
  EXPECT_EQ(frames, expected);
  // Armed from the press until a hit; re-armed for the second blow at 19.
  EXPECT_FALSE(armed.empty());
  EXPECT_EQ(Player.attackKind, 0);
}

TEST_F(PlayerTest, CrouchLowersTheBoxAndGivesTheCrouchingAttack) {
  Ticks(8, kPadDown);
  EXPECT_EQ(Player.crouch, 8);
  EXPECT_EQ(Player.boxTop, 55);
  EXPECT_EQ(PlayerCell(), 48);
  Tick(kPadDown | kPadAttack);
  EXPECT_EQ(Player.attackKind, 2);
  Ticks(20, kPadDown);
  EXPECT_EQ(Player.attackFrame, 0);
  Ticks(8);
  EXPECT_EQ(Player.crouch, 0);
  EXPECT_EQ(Player.boxTop, 17);
}

TEST_F(PlayerTest, FallingOutOfTheStageKillsThePlayer) {
  Player.y = 481;
  Player.airborne = 1;
  Tick();
  EXPECT_EQ(Player.hp, 0.0f);
}

// ---- combat --------------------------------------------------------------------------------

TEST_F(PlayerTest, HitsRollDamageScoreAndCountCombos) {
  Player.score = 0;
  // A sturdy goblin right in front of the player.
  EnemyRecord& g = Place(20, 3, Player.x + 80, kFloorY + 32);
  g.hp = 5000.0f;
  g.airborne = 0;
  Tick(kPadAttack);
  int firstDamage = 0;
  for (int i = 0; i < 8 && firstDamage == 0; ++i) {
    Tick();
    firstDamage = static_cast<int>(5000.0f - g.hp);
  }
  // The first blow: a full roll of power 10.
  EXPECT_GE(firstDamage, 50);
  EXPECT_LE(firstDamage, 149);
  EXPECT_EQ(LastHitDamage, firstDamage);
  EXPECT_EQ(g.stunTimer, 24);
  EXPECT_EQ(Player.combo, 1);
  EXPECT_EQ(Player.comboTimer, 180);
  EXPECT_EQ(Player.score, 100.0);
  EXPECT_EQ(DamageNumberTable[0].timer, 59);
  EXPECT_EQ(DamageNumberTable[0].value, firstDamage);
  EXPECT_EQ(HitSparkTable[0].timer, 7);
  // The second blow of the same swing: a third of a roll, the combo goes on.
  for (int i = 0; i < 30 && Player.combo < 2; ++i) Tick();
  EXPECT_EQ(Player.combo, 2);
  EXPECT_GE(LastHitDamage, 50 / 3);
  EXPECT_LE(LastHitDamage, 149 / 3);
  EXPECT_EQ(Player.maxCombo, 2);
  // The combo lapses 180 frames after the last hit.
  ClearEnemies();
  Ticks(181);
  EXPECT_EQ(Player.combo, 0);
  EXPECT_EQ(Player.maxCombo, 2);
}

TEST_F(PlayerTest, AKillScoresItsBonusAndLeavesAnAfterimage) {
  struct Case {
    int type;
    double bonus;
  } cases[] = {{1, 300}, {2, 400}, {3, 500}, {8, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ResetEffects();
    Player.score = 0;
    EnemyRecord& e = Place(20, c.type, Player.x + 80, kFloorY + 32);
    e.hp = 1.0f;
    HitEnemy(20, 10);
    EXPECT_LE(e.hp, 0.0f);
    EXPECT_EQ(Player.score, 100 + c.bonus);
    EXPECT_EQ(AfterimageTable[0].timer, 64);
    EXPECT_EQ(AfterimageTable[0].kind, c.type);
  }
}

TEST_F(PlayerTest, AHitCountsWhenEveryEffectRecordIsBusy) {
  for (int i = 0; i < kEffectRecords; ++i) {
    HitSparkTable[i].timer = HitBurstTable[i].timer = DamageNumberTable[i].timer = 50;
    AfterimageTable[i].timer = PlainDamageNumberTable[i].timer = PlayerHitSparkTable[i].timer = 50;
  }
  EnemyRecord& e = Place(20, 1, Player.x + 80, kFloorY + 32);
  e.hp = 100.0f;
  HitEnemy(20, 99);
  EXPECT_EQ(e.hp, 1.0f);
  HitEnemy(20, 1);
  EXPECT_EQ(e.hp, 0.0f);
  DamagePlayer(7);
  EXPECT_EQ(Player.hp, 493.0f);
  EXPECT_EQ(Player.combo, 0);
}

TEST_F(PlayerTest, EnemyHitsKnockBackAndMakeThePlayerInvulnerable) {
  EnemyRecord& g = Place(20, 1, Player.x, kFloorY + 32);
  g.airborne = 0;
  Player.facing = 0;
  // A goblin swinging at frames 8 to 11 with the player inside its reach.
  g.attackFrame = 7;
  g.facing = 0;
  g.x = Player.x - 40;
  Tick();
  EXPECT_EQ(Player.stunTimer, 24);
  EXPECT_EQ(Player.timer, 60);
  EXPECT_LT(Player.hp, 500.0f);
  EXPECT_GE(Player.hp, 500.0f - 99);
  const float hp = Player.hp;
  // No second hit while invulnerable.
  Ticks(3);
  EXPECT_EQ(Player.hp, hp);
  EXPECT_EQ(PlainDamageNumberTable[0].value, static_cast<int>(500.0f - hp));
}
