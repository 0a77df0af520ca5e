// Every stage played for thousands of frames with seeded random input; the
// sanitizer build runs it too. Along the way the view is moved on to the
// stage's events and boss section so that every enemy type, the bosses and
// their projectiles run as well; in the last stage each boss of the rush is
// felled after a while so that the next one comes, through to the ending.
#include <random>
#include <set>

#include "combat.h"
#include "game_scene_fixture.h"

namespace {

struct Jump {
  int frame;
  int scrollX;  // where the view is moved; 0 for none
};
struct Soak {
  int stage;
  int frames;
  Jump jumps[2];
  std::set<int> types;  // every type that must have run
};
// Stage 3 climbs to its boss by itself; the view is brought near the top.
const Soak kSoaks[] = {
    {0, 2000, {{1000, 7400}, {}}, {1, 2, 3, 4}},
    {1, 2000, {{1000, 11100}, {}}, {5, 6, 7, 9}},
    {2, 2000, {{1000, 8200}, {}}, {8, 10, 11}},
    {3, 2000, {}, {12, 13, 14}},
    {4, 2200, {{300, 9200}, {1000, 12600}}, {15, 16, 17}},  // the rain of hoppers, then the double
    {5, 3600, {{600, 700}, {}}, {4, 9, 11, 18, 19, 20}},
};

// Where each boss of the rush waits for the view.
constexpr int kRushScroll[6] = {700, 1300, 1940, 2580, 0, 0};

class SoakTest : public GameSceneTest, public testing::WithParamInterface<Soak> {};

}  // namespace

TEST_P(SoakTest, SurvivesRandomInput) {
  const Soak& soak = GetParam();
  const int stage = soak.stage;
  std::mt19937 random(20240611 + stage);
  EnterStage(stage, stage % 3);
  int bits = 0;
  int bossFrames = 0;
  std::set<int> seen;
  for (int frame = 0; frame < soak.frames; ++frame) {
    // Held for a few frames at a time, as a player's hands would.
    if (frame % 6 == 0) bits = static_cast<int>(random() & 0x3F);
    for (const Jump& jump : soak.jumps) {
      if (jump.scrollX == 0 || frame != jump.frame) continue;
      ScrollX = jump.scrollX;
      Player.x = ScrollX + 100;
      Player.y = 0;
      Player.airborne = 1;
    }
    if (stage == 3 && frame == 1000) ScrollY = -70;  // near the top of the climb
    if (frame % 200 == 199 && BossPhase == 0) {
      // The regulars are cleared now and then, so the script brings others.
      for (int slot = 0; slot <= 3; ++slot) EnemyTable[slot].hp = 0.0f;
    }
    if (stage == 5 && frame > 600 && StageClearTimer == 0) {
      // Each boss of the rush falls after a while; the view moves on to the next.
      bossFrames = BossSpawned == 1 ? bossFrames + 1 : 0;
      if (bossFrames > 300 && EnemyTable[kBossSlot].hp > 0.0f) HitEnemy(kBossSlot, 100000);
      if (BossSpawned == 0 && BossRushStep < 4 && ScrollX <= kRushScroll[BossRushStep]) {
        ScrollX = kRushScroll[BossRushStep];
        Player.x = ScrollX + 100;
      }
    }
    Step(bits);
    if (CurrentScene != kSceneGame || StageIndex != stage) EnterStage(stage, stage % 3);
    // The screen clamp holds but while the rain's camera pans away.
    if (CameraEventPhase == 0) {
      ASSERT_GE(Player.x, ScrollX - 20 - 8) << frame;
    }
    for (const EnemyRecord& e : EnemyTable) {
      ASSERT_TRUE(e.type >= 0 && e.type <= 20);
      if (e.hp > 0.0f) seen.insert(e.type);
    }
  }
  EXPECT_EQ(seen, soak.types);
}

INSTANTIATE_TEST_SUITE_P(EveryStage, SoakTest, testing::ValuesIn(kSoaks),
                         [](const testing::TestParamInfo<Soak>& info) { return "Stage" + std::to_string(info.param.stage); });
