// Stages 1 to 5 played by scripted input: each run reaches its boss, and the
// boss, its HP set low through the game's state, falls to the player's
// blows: the stage clear, and the next stage. The last stage's rush brings
// its bosses in order and leads to the ending. Knock-backs anywhere on the
// way to the flat stages' bosses leave the player in the stage.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "combat.h"
#include "game_scene_fixture.h"

namespace {

class StageRun : public GameSceneTest, public testing::WithParamInterface<int> {
 public:
  using GameSceneTest::EnterStage;
  using GameSceneTest::SkipStartPause;
  using GameSceneTest::Step;
};
using Run = StageRun;

// One frame with the player unhurt and invulnerable: the runs are about the
// way and the bosses, not the fights on it.
void PlayFrame(int bits) {
  if (Player.hp > 0.0f) Player.hp = 500.0f;
  Player.timer = 2;
  Run::Step(bits);
}

// ---- the flat stages: run right, jump held, a swing now and then -----------------------------

testing::AssertionResult RunRightToTheBoss(int limit) {
  for (int frame = 0; frame < limit && BossSpawned == 0; ++frame) {
    int bits = kPadRight | kPadJump;
    if (frame % 12 < 2) bits |= kPadAttack;
    PlayFrame(bits);
    if (CurrentScene != kSceneGame || !(Player.hp > 0.0f)) {
      return testing::AssertionFailure() << "fell at x " << Player.x << " in frame " << frame;
    }
  }
  if (BossSpawned == 0) return testing::AssertionFailure() << "stuck at x " << Player.x << ", view " << ScrollX;
  return testing::AssertionSuccess();
}

// ---- the climb: from platform to platform up the climbing map -----------------------------

struct Platform {
  int row = -1, from = 0, to = 0;  // a run of solid cells with room above
};

// The nearest platform above the feet, up to nine rows up.
Platform PlatformAbove(int feetRow, int px) {
  for (int r = feetRow - 1; r >= feetRow - 9 && r >= 1; --r) {
    Platform best;
    int bestGap = INT_MAX;
    for (int c = 1; c < kVerticalMapColumns - 1; ++c) {
      if (!(VerticalCell(r, c) > 0 && VerticalCell(r - 1, c) == 0)) continue;
      int end = c;
      while (end + 1 < kVerticalMapColumns - 1 && VerticalCell(r, end + 1) > 0 && VerticalCell(r - 1, end + 1) == 0) ++end;
      const int gap = px < c * 32 ? c * 32 - px : px > (end + 1) * 32 ? px - (end + 1) * 32 : 0;
      if (gap < bestGap) {
        bestGap = gap;
        best = {r, c, end};
      }
      c = end;
    }
    if (best.row >= 0) return best;
  }
  return {};
}

// Pad bits that take the player up to the next platform: to the edge of
// its own, or under an opening; jump toward the target; the second jump at
// the top of the first.
Platform ClimbTarget;  // chosen on the ground, kept through the jump

int ClimbBits() {
  const int px = Player.x + 62;  // the middle of the feet
  if (Player.airborne == 0) {
    ClimbTarget = PlatformAbove((Player.y + 125) / 32, px);
    const Platform& t = ClimbTarget;
    if (t.row < 0) return 0;
    const int left = t.from * 32, right = (t.to + 1) * 32;
    // Under the target: go round it, through the gap beside it.
    if (px >= left - 40 && px < right + 40) {
      const int toLeft = px - left, toRight = right - px;
      const bool openLeft = t.from > 1, openRight = t.to < kVerticalMapColumns - 2;
      const int dir = openRight && (!openLeft || toRight < toLeft) ? 1 : -1;
      // The whole body clear of the platform's end (the head hits what the
      // feet columns have above them).
      const int edge = dir > 0 ? right + 30 : left - 34;
      if (std::abs(edge - px) > 3) return edge > px ? kPadRight : kPadLeft;
      return kPadJump;  // straight up through the gap
    }
    const int dir = px < left ? 1 : -1;
    const int pad = dir > 0 ? kPadRight : kPadLeft;
    // Take off at the end of the ground or close enough.
    const int ahead = px + dir * 30;
    const bool edge = VerticalCellAt(ahead, Player.y + 130) == 0;
    const int reach = dir > 0 ? left - px : px - right;
    return edge || reach < 96 ? pad | kPadJump : pad;
  }
  // In the air: the second jump near the top, turned toward the target.
  if (Player.doubleJumped == 0 && Player.vy < 1.0f) {
    const Platform& t = ClimbTarget;
    int pad = 0;
    if (t.row >= 0) {
      if (px < t.from * 32 + 16) pad = kPadRight;
      if (px > (t.to + 1) * 32 - 16) pad = kPadLeft;
    }
    return pad | kPadJump;
  }
  return 0;
}

// ---- the boss fight: to the boss, and blows whenever it is in reach --------------------------

// Pad bits that bring the player's blows onto the boss's box: the standing
// combo when the box is at the height of its reach, else a jump, the second
// jump, and the air attack.
int FightBits(const EnemyRecord& b, int frame) {
  const int bl = b.x + b.boxLeft, br = b.x + b.boxRight, bt = b.y + b.boxTop, bb = b.y + b.boxBottom;
  const int px = Player.x + 60;
  const int centre = std::clamp(px, bl + 10, br - 10);
  const bool bossRight = centre >= px;
  const bool facingIt = (Player.facing == 0) == bossRight;
  // The reach of the standing blows (and the air attack) from the player's x.
  const int reachL = Player.facing == 0 ? Player.x + 97 : Player.x;
  const int reachR = reachL + 30;
  const bool inReachX = reachL < br && bl < reachR;
  const bool standingReachY = Player.y + 56 < bb && bt < Player.y + 120;
  const bool airReachY = Player.y + 72 < bb && bt < Player.y + 127;
  const int toward = bossRight ? kPadRight : kPadLeft;
  const int swing = frame % 2 == 0 ? kPadAttack : 0;
  if (Player.airborne == 0) {
    if (!facingIt || !inReachX) {
      // Close in, but not onto the box itself.
      if (std::abs(centre - px) < 40 && facingIt) return bossRight ? kPadLeft : kPadRight;
      return toward;
    }
    if (standingReachY) return swing;
    return bt < Player.y + 56 ? kPadJump : 0;
  }
  if (Player.doubleJumped == 0 && Player.vy < 1.0f && Player.hitArmed == 0) return kPadJump;
  return inReachX && airReachY ? swing : 0;
}

// Sets the boss's HP low and fights until `done` or `limit` frames.
template <typename Done>
testing::AssertionResult FightTheBoss(int limit, Done done) {
  EnemyRecord& b = EnemyTable[kBossSlot];
  if (!(b.hp > 0.0f)) return testing::AssertionFailure() << "no boss";
  b.hp = 1.0f;
  for (int frame = 0; frame < limit; ++frame) {
    if (done()) return testing::AssertionSuccess();
    PlayFrame(FightBits(b, frame));
  }
  return testing::AssertionFailure() << "the boss (type " << b.type << ") did not fall: boss at (" << b.x << ", "
                                     << b.y << "), player at (" << Player.x << ", " << Player.y << ")";
}

// The stage clear to its end: the next stage starts.
void ClearToTheNextStage(int stage) {
  for (int i = 0; i < 800 && StageClearTimer > 0 && StageIndex == stage; ++i) PlayFrame(0);
  EXPECT_EQ(CurrentScene, kSceneGame);
  EXPECT_EQ(StageIndex, stage + 1);
  EXPECT_EQ(IntroTimer, 360);
  EXPECT_EQ(StageClearTimer, 0);
}

const int kBossOfStage[5] = {4, 9, 11, 14, 17};

}  // namespace

TEST_P(StageRun, ReachesItsBossAndClears) {
  const int stage = GetParam();
  EnterStage(stage);
  SkipStartPause();
  if (stage == 3) {
    // Up the climb from platform to platform until the top is reached,
    // then the view is brought up to it.
    int frame = 0;
    for (; frame < 6000 && (Player.y + 125) / 32 > 16; ++frame) {
      PlayFrame(ClimbBits());
      ASSERT_EQ(CurrentScene, kSceneGame);
      ASSERT_GT(Player.hp, 0.0f) << "fell at (" << Player.x << ", " << Player.y << ") in frame " << frame;
    }
    ASSERT_LE((Player.y + 125) / 32, 16) << "stuck at (" << Player.x << ", " << Player.y << ")";
    ScrollY = std::max(ScrollY, -80);
    for (int i = 0; i < 60 && BossSpawned == 0; ++i) PlayFrame(0);
  } else {
    ASSERT_TRUE(RunRightToTheBoss(5000));
  }
  ASSERT_EQ(BossSpawned, 1);
  EXPECT_EQ(EnemyTable[kBossSlot].type, kBossOfStage[stage]);
  ASSERT_TRUE(FightTheBoss(3000, [] { return StageClearTimer > 0; }));
  EXPECT_LE(EnemyTable[kBossSlot].hp, 0.0f);
  ClearToTheNextStage(stage);
}

INSTANTIATE_TEST_SUITE_P(Stages, StageRun, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& info) { return "Stage" + std::to_string(info.param); });

// The rush: the bosses of stages 0, 1 and 2, then the last opponent's three
// forms, each entering once the one before has fallen; the floors the giant
// lays are opened again; the last one's fall clears the stage and the
// ending follows.
TEST_F(StageRun, TheLastStagesRushLeadsToTheEnding) {
  EnterStage(5);
  SkipStartPause();
  const int order[] = {4, 9, 11, 18, 19, 20};
  for (int step = 0; step < 6; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(BossRushStep, step);
    ASSERT_TRUE(RunRightToTheBoss(2000));
    EXPECT_EQ(EnemyTable[kBossSlot].type, order[step]);
    const double score = Player.score;
    if (step < 5) {
      ASSERT_TRUE(FightTheBoss(3000, [step] { return BossRushStep == step + 1; }));
      EXPECT_EQ(StageClearTimer, 0);  // only the last form clears the stage
      EXPECT_GE(Player.score, score + KillBonusTable[order[step]]);
    } else {
      ASSERT_TRUE(FightTheBoss(3000, [] { return StageClearTimer > 0; }));
    }
    if (step == 4) {
      // The giant's floors are gone with it.
      const int s = ScrollX / 32;
      for (int j = 0; j < 20; ++j) {
        EXPECT_EQ(StageCell(12, s + 6 + j), 0);
        EXPECT_EQ(StageCell(11, s + 10 + j), 0);
      }
    }
  }
  for (int i = 0; i < 800 && CurrentScene == kSceneGame; ++i) PlayFrame(0);
  EXPECT_EQ(CurrentScene, kSceneEnding);
  EXPECT_EQ(StageIndex, 0);
}

namespace {

// The player dropped from the sky at x (the camera following as it would)
// until it stands; false when it falls out of the stage instead.
bool DropPlayerAt(int x) {
  Player.x = x;
  Player.y = 0;
  Player.vy = 0.0f;
  Player.airborne = 1;
  Player.waitTimer = Player.stunTimer = Player.attackFrame = Player.walkDir = 0;
  Player.hp = 500.0f;
  ScrollX = std::max(0, x - 256);
  for (int f = 0; f < 120 && Player.y <= 480 && (Player.airborne != 0 || Player.waitTimer != 0); ++f) UpdatePlayer();
  return Player.y <= 480 && Player.airborne == 0;
}

// A blow's knock-back (24 frames, 2 pixels a frame away from the way the
// player faces) and the fall that may follow; false when it ends below the
// stage.
bool SurvivesKnockBack(int facing) {
  Player.facing = facing;
  Player.stunTimer = 24;
  for (int f = 0; f < 120 && Player.y <= 480 && (Player.stunTimer > 0 || Player.airborne != 0); ++f) UpdatePlayer();
  return Player.y <= 480;
}

}  // namespace

// Wherever the player stands on the way to a flat stage's boss, the ground
// holds it, and a blow from either side knocks it back without throwing it
// out of the stage: a fall costs a jump back out, never a life.
TEST_F(StageRun, KnockBacksOnTheWayToTheBossNeverDropThePlayerOut) {
  const struct {
    int stage, bossScroll;
  } stages[] = {{0, 7300}, {1, 11000}, {2, 8100}, {4, 12500}};
  for (const auto& s : stages) {
    SCOPED_TRACE(s.stage);
    EnterStage(s.stage);
    SkipStartPause();
    ClearEnemies();
    InputX = InputY = 0;
    std::vector<int> holes, fatal;
    for (int x = 0; x < s.bossScroll + 640; x += 16) {
      if (!DropPlayerAt(x)) {
        holes.push_back(x);
        continue;
      }
      const EnemyRecord standing = Player;
      for (int facing : {0, 1}) {
        Player = standing;
        ScrollX = std::max(0, x - 256);
        if (!SurvivesKnockBack(facing)) fatal.push_back(facing == 0 ? x : -x);
      }
    }
    EXPECT_TRUE(holes.empty()) << holes.size() << " places with nothing to stand on, the first at x " << holes[0];
    EXPECT_TRUE(fatal.empty()) << fatal.size() << " fatal knock-backs, the first at x " << fatal[0]
                               << " (negative: facing left)";
  }
}
