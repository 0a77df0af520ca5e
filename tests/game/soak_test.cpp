// Every stage played for thousands of frames with seeded random input; the
// sanitizer build runs it too. Halfway the view is moved on to the stage's
// boss section so the bosses' paths run as well.
#include <random>

#include "game_scene_fixture.h"

namespace {

// Where each stage's boss section begins (stage 3 climbs to it by itself).
constexpr int kBossScroll[6] = {7400, 11100, 8200, 0, 12600, 700};

}  // namespace

TEST_F(GameSceneTest, EveryStageSurvivesRandomInput) {
  std::mt19937 random(20240611);
  for (int stage = 0; stage < 6; ++stage) {
    SCOPED_TRACE(stage);
    EnterStage(stage, stage % 3);
    int bits = 0;
    for (int frame = 0; frame < 2000; ++frame) {
      // Held for a few frames at a time, as a player's hands would.
      if (frame % 6 == 0) bits = static_cast<int>(random() & 0x3F);
      if (frame == 1000 && stage != 3) {
        ScrollX = kBossScroll[stage];
        Player.x = ScrollX + 100;
        Player.y = 0;
        Player.airborne = 1;
      }
      if (stage == 3 && frame == 1000) ScrollY = -70;  // near the top of the climb
      Step(bits);
      if (CurrentScene != kSceneGame || StageIndex != stage) EnterStage(stage, stage % 3);
      ASSERT_GE(Player.x, ScrollX - 20 - 8);
      for (const EnemyRecord& e : EnemyTable) ASSERT_TRUE(e.type >= 0 && e.type <= 20);
    }
  }
}
