// Stages played through the real game's frames: the scripts that bring the
// enemies in, the enemy types keeping their rules, the boss, the stage
// clear with its bonuses, continue and game over.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "combat.h"
#include "game_scene_fixture.h"

namespace {

// The number of live enemies in slots [first, last].
int LiveIn(int first, int last) {
  int n = 0;
  for (int i = first; i <= last; ++i) n += EnemyTable[i].hp > 0.0f;
  return n;
}

}  // namespace

TEST_F(GameSceneTest, StartPauseShowsTheCardThenTheScriptSpawnsByDifficulty) {
  struct Case {
    int difficulty;
    int regulars;  // slots 0 to difficulty + 1
  } cases[] = {{0, 2}, {2, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.difficulty);
    EnterStage(0, c.difficulty);
    EXPECT_EQ(IntroTimer, 360);
    Ticks(180);
    EXPECT_EQ(IntroTimer, 180);
    EXPECT_EQ(LiveIn(0, 99), 0);  // no script during the pause
    Tick();
    EXPECT_EQ(IntroTimer, 0);
    EXPECT_EQ(StageTimeLeft, 10800 - 1);
    EXPECT_EQ(LiveIn(0, c.regulars - 1), c.regulars);
    EXPECT_EQ(LiveIn(c.regulars, 99), 0);
    for (int i = 0; i < c.regulars; ++i) {
      EXPECT_GE(EnemyTable[i].type, 1);
      EXPECT_LE(EnemyTable[i].type, 3);
    }
  }
}

TEST_F(GameSceneTest, BossEntersOnceTheViewReachesItsSectionAndTheFirstSlotsClear) {
  EnterStage(0);
  SkipStartPause();
  ScrollX = 7301;
  Player.x = ScrollX + 100;
  Tick();
  EXPECT_EQ(BossPhase, 1);
  EXPECT_EQ(BossSpawned, 0);  // regular enemies are still about
  for (int i = 0; i < 4; ++i) EnemyTable[i].hp = 0.0f;
  Tick();
  ASSERT_EQ(BossSpawned, 1);
  const EnemyRecord& boss = EnemyTable[kBossSlot];
  EXPECT_EQ(boss.type, 4);
  EXPECT_GT(boss.hp, 0.0f);
  EXPECT_EQ(LiveIn(0, 3), 0);  // no regulars in the boss section
  // Camera stays put in the boss section.
  const int scroll = ScrollX;
  Ticks(30, kPadRight);
  EXPECT_EQ(ScrollX, scroll);
}

// Each type of stage 0 (and the flier) spawned and run for a few hundred
// frames, with the player kept out of the fight's way; a few rules each.
TEST_F(GameSceneTest, EnemyTypesKeepTheirRules) {
  for (int type : {1, 2, 3, 4, 8}) {
    SCOPED_TRACE(type);
    EnterStage(0);
    SkipStartPause();
    BossPhase = 1;  // no regulars from the script
    BossSpawned = 1;
    ClearEnemies();
    const int slot = type == 4 ? kBossSlot : 20;
    SpawnEnemy(slot, type);
    EnemyRecord& e = EnemyTable[slot];
    e.x = ScrollX + 400;
    if (type == 4) {
      e.x = ScrollX + 740;
      e.facing = 1;
      e.timer = 0;
      e.counter = 0.0f;
    }
    if (type == 8) e.y = 200;
    std::set<int> speeds;
    int maxSwing = 0;
    const int frames = type == 4 ? 700 : 300;  // the rider's cycle: walk, wait, charge
    for (int frame = 0; frame < frames && e.hp > 0.0f; ++frame) {
      Player.timer = 2;  // invulnerable: the enemy runs its whole routine
      Player.hp = 500.0f;
      const int x0 = e.x, y0 = e.y, playerX0 = Player.x, swing0 = e.attackFrame;
      Step();
      if (!(e.hp > 0.0f)) break;
      maxSwing = std::max(maxSwing, e.attackFrame);
      if (type <= 3) {
        ASSERT_LE(e.attackFrame, 19);
        // It walks at the player, but for a goblin of type 3 at a ledge.
        if (swing0 == 0 && x0 != playerX0 && !(type == 3 && e.walkDir == 0)) {
          ASSERT_EQ(e.walkDir, x0 < playerX0 ? 1 : -1);
        }
      } else if (type == 4) {
        speeds.insert(e.speed);
        ASSERT_LE(e.timer, 180);
        ASSERT_TRUE(e.counter == 0.0f || e.counter == 1.0f);
        if (frame > 200) {
          // Held at a view edge by its AI, one step of its walk beyond at most.
          ASSERT_GE(e.x, ScrollX - 60 - 8);
          ASSERT_LE(e.x, ScrollX + 434 + 8);
        }
      } else {
        ASSERT_EQ(e.walkDir, -1);
        ASSERT_LE(e.y, y0);  // it never falls
        ASSERT_LE(e.x, x0);
      }
    }
    if (type <= 3) {
      EXPECT_GT(e.hp, 0.0f);
      EXPECT_GE(maxSwing, 8);  // it swung at the player
    }
    if (type == 4) {
      EXPECT_GT(e.hp, 0.0f);
      EXPECT_EQ(speeds, (std::set<int>{2, 8}));  // walked and charged
    }
    if (type == 8) {
      EXPECT_LE(e.hp, 0.0f);  // flew off the left of the view
    }
  }
}

TEST_F(GameSceneTest, FlierLeavesTheViewOnlyPastThirtyTwoPixels) {
  EnterStage(0);
  SkipStartPause();
  BossPhase = 1;
  ClearEnemies();
  for (int offset : {-32, -33}) {
    SpawnEnemy(20, 8);
    EnemyTable[20].x = ScrollX + offset;
    EnemyTable[20].y = 100;
    MoveFami(20);
    EXPECT_EQ(EnemyTable[20].hp > 0.0f, offset == -32) << offset;
  }
}

TEST_F(GameSceneTest, HazardHurtsOnlyInItsFourFrames) {
  EnterStage(5);
  SkipStartPause();
  for (int timer = 1; timer <= 23; ++timer) {
    Player.timer = 0;
    Player.hp = 500.0f;
    HazardTable[3] = {Player.x, Player.y + 20, timer};
    HazardAttack(3);
    const bool hurt = Player.hp < 500.0f;
    EXPECT_EQ(hurt, timer >= 8 && timer <= 11) << timer;
    if (hurt) {
      const float damage = 500.0f - Player.hp;
      EXPECT_GE(damage, 100.0f);  // the kobold leader's roll: 150 +- 50
      EXPECT_LE(damage, 199.0f);
    }
  }
  HazardAttack(10);  // outside the table: nothing
  HazardAttack(-1);
}

TEST_F(GameSceneTest, StageClearAddsItsBonusesAndLeadsToTheNextStage) {
  EnterStage(0);
  SkipStartPause();
  ScrollX = 7400;
  Player.x = ScrollX + 100;
  for (int i = 0; i < 4; ++i) EnemyTable[i].hp = 0.0f;
  for (int i = 0; i < 60 && BossSpawned == 0; ++i) {
    for (int k = 0; k < 4; ++k) EnemyTable[k].hp = 0.0f;
    Tick();
  }
  ASSERT_EQ(BossSpawned, 1);
  EnemyRecord& boss = EnemyTable[kBossSlot];
  boss.hp = 1.0f;  // low through the game's own state
  Player.maxCombo = 25;
  Player.hp = 321.0f;
  Player.score = 1000;
  const int timeLeft = StageTimeLeft;
  HitEnemy(kBossSlot, 5);
  ASSERT_EQ(StageClearTimer, 1);
  EXPECT_EQ(BossDeathX, boss.x);
  EXPECT_EQ(Player.score, 1000 + 100 + 20000);
  // The stage time stops with the boss.
  Player.timer = 1000;
  Ticks(298);
  EXPECT_EQ(StageClearTimer, 299);
  EXPECT_EQ(StageTimeLeft, timeLeft);
  EXPECT_EQ(AfterimageTable[0].timer, 64);  // the boss's stays till the tally
  const double before = Player.score;
  const float hp = Player.hp;
  Tick();
  EXPECT_EQ(AfterimageTable[0].timer, 0);
  EXPECT_EQ(ClearBonus[0], static_cast<int>(hp * 10.0f));
  EXPECT_EQ(ClearBonus[1], 15620);
  EXPECT_EQ(ClearBonus[2], 20000);
  EXPECT_EQ(ClearBonus[3], timeLeft / 60 * 100);
  EXPECT_EQ(Player.score, before + ClearBonus[0] + ClearBonus[1] + ClearBonus[2] + ClearBonus[3]);
  Ticks(754 - 300);
  EXPECT_EQ(StageClearTimer, 754);
  Tick();
  EXPECT_EQ(CurrentScene, kSceneGame);
  EXPECT_EQ(StageIndex, 1);
  EXPECT_EQ(StageClearTimer, 0);
  EXPECT_EQ(IntroTimer, 360);
  EXPECT_EQ(Player.bestCombo, 25);
}

TEST_F(GameSceneTest, ContinueRestartsTheStageAndGameOverReturnsToTheTitle) {
  EnterStage(0);
  SkipStartPause();
  ContinuesLeft = 1;
  Ticks(50, kPadRight);
  Ticks(2, kPadAttack);  // held from before the death
  Player.hp = 0.0f;
  // The fade climbs to the prompt; a button held since before does not count.
  for (int i = 0; i < 300 && FadeLevel < 254; ++i) Tick(kPadAttack);
  ASSERT_EQ(FadeLevel, 254);
  Tick(kPadAttack);
  EXPECT_EQ(FadeLevel, 254);
  Tick(0);
  Tick(kPadAttack);
  EXPECT_EQ(ContinuesLeft, 0);
  EXPECT_EQ(FadeLevel, 0);
  EXPECT_EQ(IntroTimer, 360);
  EXPECT_EQ(Player.hp, 500.0f);
  EXPECT_EQ(ScrollX, 0);
  // No continues left: the prompt never takes the button; 120 frames of game over.
  SkipStartPause();
  Player.hp = 0.0f;
  for (int i = 0; i < 300 && FadeLevel < 254; ++i) Tick();
  ASSERT_EQ(FadeLevel, 254);
  EXPECT_EQ(ContinueTimer, 0);
  Tick(kPadAttack);
  EXPECT_EQ(FadeLevel, 254);
  for (int i = 0; i < 200 && CurrentScene == kSceneGame; ++i) Tick();
  EXPECT_EQ(CurrentScene, kSceneTitle);
  EXPECT_EQ(StageIndex, 0);
}

TEST_F(GameSceneTest, TimeRunningOutKillsThePlayer) {
  EnterStage(5);
  SkipStartPause();
  Player.y -= 100;
  Player.airborne = 1;
  StageTimeLeft = 2;
  Tick();
  EXPECT_GT(Player.hp, 0.0f);
  Tick();
  EXPECT_EQ(StageTimeLeft, 0);
  EXPECT_EQ(Player.hp, 0.0f);
}

// The score's digits, top left, show at full strength: the HUD panel
// drawn over them leaves their strip clear.
TEST_F(GameSceneTest, TheScoreShowsOverTheHudPanel) {
  EnterStage(5);
  SkipStartPause();
  Player.score = 1234560.0;  // digit boxes 0 to 11: 000001234560
  Tick();
  auto lit = [](int k) {
    std::vector<bool> ink;
    for (int y = 0; y < 12; ++y) {
      for (int x = 10 * k; x < 10 * k + 10; ++x) {
        const uint32_t p = Pixel(x, y);
        ink.push_back((p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200);
      }
    }
    return ink;
  };
  EXPECT_NE(lit(5), lit(6));  // 1 and 2
  EXPECT_NE(lit(6), lit(7));  // 2 and 3
  EXPECT_EQ(lit(0), lit(11));  // 0 and the last digit, always 0
  EXPECT_NE(lit(0), std::vector<bool>(120, false));
}

TEST_F(GameSceneTest, ScreenShakeRunsEightFramesPerStep) {
  EnterStage(5);
  ShakeAmplitude = 2;
  ShakePhase = 0;
  const int expected[][2] = {{2, 0}, {0, 0}, {0, 2}, {0, 0}, {-2, 0}, {0, 0}, {0, -2}, {0, 0},
                             {1, 0}, {0, 0}, {0, 1}, {0, 0}, {-1, 0}, {0, 0}, {0, -1}, {0, 0}};
  for (const auto& e : expected) {
    UpdateScreenShake();
    EXPECT_EQ(ShakeX, e[0]);
    EXPECT_EQ(ShakeY, e[1]);
  }
  EXPECT_EQ(ShakeAmplitude, 0);
}

// Stage 0 played by a script: run right, hop, swing; it reaches the boss,
// and the boss, its HP set low, falls to the next swing: the stage clear.
TEST_F(GameSceneTest, ScriptedRunOfStageZeroReachesTheBossAndClears) {
  EnterStage(0);
  SkipStartPause();
  int frame = 0;
  for (; frame < 4000 && BossSpawned == 0; ++frame) {
    int bits = kPadRight | kPadJump;
    if (frame % 12 < 2) bits |= kPadAttack;
    Step(bits);
    ASSERT_EQ(CurrentScene, kSceneGame);
    ASSERT_GT(Player.hp, 0.0f) << "fell at x " << Player.x << " in frame " << frame;
  }
  ASSERT_EQ(BossSpawned, 1) << "stuck at x " << Player.x;
  EXPECT_GT(ScrollX, 7300);
  EXPECT_EQ(EnemyTable[kBossSlot].type, 4);
  EnemyTable[kBossSlot].hp = 1.0f;
  for (frame = 0; frame < 3000 && StageClearTimer == 0; ++frame) {
    // Walk up to the boss, then swing at it.
    const EnemyRecord& b = EnemyTable[kBossSlot];
    const int gap = (b.x + 128) - (Player.x + 64);
    const int toward = gap < 0 ? kPadLeft : kPadRight;
    const bool facing = (gap < 0) == (Player.facing == 1);
    Step(std::abs(gap) < 110 && facing && frame % 2 == 0 ? kPadAttack : toward);
    Player.hp = 500.0f;  // the rider's charges do not end the test
  }
  ASSERT_GT(StageClearTimer, 0) << "the boss did not fall: boss x " << EnemyTable[kBossSlot].x << ", player x "
                                << Player.x;
  EXPECT_LE(EnemyTable[kBossSlot].hp, 0.0f);
}

// Switched away from the full-screen game and back, three times over, at
// the title and in a stage: from the return to the game's next frame the
// player sees the last picture again, never a cleared screen (the sprites,
// all made from memory, keep their pixels through the rebuild of the
// device), and the next frame is a game picture too; in the stage's start
// pause it is that same picture.
TEST_F(GameSceneTest, SwitchingAwayAndBackShowsOnlyGamePictures) {
  auto frame = [] {
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(plat::test::GetPresentedFrame(&w, &h, &pixels));
    return pixels;
  };
  auto black = [](const std::vector<uint32_t>& f) {
    return std::all_of(f.begin(), f.end(), [](uint32_t p) { return p == 0; });
  };
  const struct {
    const char* name;
    bool stage;
  } places[] = {{"title", false}, {"stage", true}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    if (place.stage) {
      EnterStage(0);
    } else {
      ToTitle();
    }
    Ticks(5);
    const std::vector<uint32_t> before = frame();
    ASSERT_FALSE(black(before));
    if (place.stage) {
      Tick();
      ASSERT_EQ(frame(), before) << "the start pause stands still";
    }
    for (int turn = 0; turn < 3; ++turn) {
      SCOPED_TRACE(turn);
      const std::vector<uint32_t> last = frame();
      const int modes = plat::test::DisplayModeSetCount();
      plat::test::KeepPresentedFrames(true);
      plat::test::InjectActivation(false);
      plat::test::InjectActivation(true);
      ServiceMessages();
      ASSERT_GT(plat::test::DisplayModeSetCount(), modes) << "the device was rebuilt";
      const auto returned = plat::test::TakePresentedFrames();
      EXPECT_FALSE(returned.empty());
      for (size_t i = 0; i < returned.size(); ++i) EXPECT_TRUE(returned[i] == last) << "presentation " << i;
      Tick();
      const auto next = plat::test::TakePresentedFrames();
      plat::test::KeepPresentedFrames(false);
      ASSERT_EQ(next.size(), 1u);
      EXPECT_FALSE(black(next[0]));
      if (place.stage) {
        EXPECT_TRUE(next[0] == before);
      }
    }
  }
}
