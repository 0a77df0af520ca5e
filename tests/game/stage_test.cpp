// Stage maps, the stage start, the enemy table's physics and the sprite
// routine.
#include "game_fixture.h"

namespace {

// A fresh game state with an empty map, for the tests that need no library.
class StageTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameState(); }
  void TearDown() override { ResetGameState(); }

  // A live enemy of a type standing at (x, y), facing right, not walking.
  static EnemyRecord& Enemy(int slot, int type, int x, int y) {
    SpawnEnemy(slot, type);
    EnemyRecord& e = EnemyTable[slot];
    e.x = x;
    e.y = y;
    e.walkDir = 0;
    e.facing = 0;
    e.waitTimer = 0;
    e.stunTimer = 0;
    e.airborne = 0;
    return e;
  }
  // A floor of tile 1 along a row.
  static void Floor(int row, int from, int to) {
    for (int c = from; c <= to; ++c) SetStageCell(row, c, 1);
  }
};

}  // namespace

// Reads outside a map give 0 (empty), writes outside it do nothing, and a
// pixel probe divides toward zero.
TEST_F(StageTest, MapCellsOutsideTheMapAreEmpty) {
  SetStageCell(0, 0, 5);
  SetStageCell(29, 9999, 6);
  SetVerticalCell(999, 19, 7);
  const struct {
    int row, column;
    int32_t stage, vertical;
  } cases[] = {{0, 0, 5, 0},        {29, 9999, 6, 0}, {999, 19, 0, 7}, {-1, 0, 0, 0},  {30, 0, 0, 0},
               {0, -1, 0, 0},       {0, 10000, 0, 0}, {1000, 0, 0, 0}, {0, 20, 0, 0},
               {-2147483647 - 1, 0, 0, 0}, {0, 2147483647, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column);
    EXPECT_EQ(StageCell(c.row, c.column), c.stage);
    EXPECT_EQ(VerticalCell(c.row, c.column), c.vertical);
    SetStageCell(c.row, c.column, c.stage);  // no write outside
    SetVerticalCell(c.row, c.column, c.vertical);
  }
  EXPECT_EQ(StageMap[kStageMapRows * kStageMapColumns - 1], 6);
  EXPECT_EQ(StageCellAt(31, 31), 5);
  EXPECT_EQ(StageCellAt(-31, -31), 5);  // -31 / 32 is 0
  EXPECT_EQ(StageCellAt(-32, 0), 0);
  StageIndex = 3;
  EXPECT_EQ(MapCellAt(19 * 32, 999 * 32), 7);
}

// The stage start: timers, the player, every enemy slot freed, the stage's
// own map read again; in stage 3 the spawn codes become enemies in scan
// order (slots 0, 1, ...), and past 100 the codes are cleared without one.
TEST_F(StageTest, InitStageStartsTheStageFromItsMap) {
  namespace fs = std::filesystem;
  const std::string dir = TestProcessDir() + "/init-stage";
  fs::create_directories(dir + "/map");
  std::vector<unsigned char> flat(1200000, 0), vertical(80000, 0);
  auto put = [](std::vector<unsigned char>& m, size_t index, int32_t v) { std::memcpy(&m[index * 4], &v, 4); };
  put(flat, 13 * 10000 + 7, 4);
  // 101 spawn codes: a 10 and an 11 in row 0, then 99 more 10s.
  put(vertical, 0 * 20 + 5, 11);
  put(vertical, 0 * 20 + 3, 10);
  for (int i = 0; i < 99; ++i) put(vertical, 1 * 20 + static_cast<size_t>(i), 10);
  WriteFileBytes(dir + "/map/map2.dat", flat);
  WriteFileBytes(dir + "/map/map4.dat", vertical);
  ASSERT_EQ(chdir(dir.c_str()), 0);

  StageIndex = 1;
  BossRushStep = 5;
  Player.score = 42.0;
  Player.facing = 1;
  EnemyTable[50].hp = 10.0f;
  InitStage();
  EXPECT_EQ(IntroTimer, 360);
  EXPECT_EQ(StageTimeLeft, 10800);
  EXPECT_EQ(ContinueTimer, 660);
  EXPECT_EQ(BossRushStep, 3);
  EXPECT_EQ(Player.hp, 500.0f);
  EXPECT_EQ(Player.airborne, 1);
  EXPECT_EQ(Player.score, 42.0);
  EXPECT_EQ(Player.facing, 1);
  EXPECT_EQ(EnemyTable[50].hp, 0.0f);
  EXPECT_EQ(StageCell(13, 7), 4);

  StageIndex = 3;
  InitStage();
  EXPECT_EQ(Player.x, 40);
  EXPECT_EQ(Player.y, 7800);
  EXPECT_EQ(ScrollY, -7600);
  EXPECT_EQ(StageCell(13, 7), 4);  // the flat map is kept
  EXPECT_EQ(EnemyTable[0].type, 12);
  EXPECT_EQ(EnemyTable[0].x, 3 * 32);
  EXPECT_EQ(EnemyTable[1].type, 13);
  EXPECT_EQ(EnemyTable[1].x, 5 * 32);
  EXPECT_EQ(EnemyTable[2].y, 32);
  int live = 0;
  for (const EnemyRecord& e : EnemyTable) live += e.hp > 0.0f;
  EXPECT_EQ(live, 100);
  for (int i = 0; i < 120; ++i) EXPECT_EQ(VerticalCell(i / 20, i % 20), 0) << i;
  // A continue reads the map again: the enemies come back.
  for (EnemyRecord& e : EnemyTable) e.hp = 0.0f;
  InitStage();
  EXPECT_EQ(EnemyTable[1].type, 13);
  EXPECT_GT(EnemyTable[1].hp, 0.0f);
  ASSERT_EQ(chdir(TestProcessDir().c_str()), 0);
}

// A new enemy takes its type's numbers and enters beyond the right edge of
// the view (stages 1, 2 and 4 always), keeping what the tables do not give.
TEST_F(StageTest, SpawnEnemyTakesTheTypesNumbers) {
  StageIndex = 2;
  ScrollX = 1000;
  EnemyTable[3].facing = 1;
  EnemyTable[3].counter = 7.0f;
  EnemyTable[3].stunTimer = 5;
  EnemyTable[3].state = 9;
  SpawnEnemy(3, 19);
  const EnemyRecord& e = EnemyTable[3];
  EXPECT_EQ(e.type, 19);
  EXPECT_EQ(e.hp, 2500.0f);
  EXPECT_EQ(e.maxHp, 2500);
  EXPECT_EQ(e.boxRight, 552);
  EXPECT_EQ(e.drawWidth, 480);
  EXPECT_EQ(e.drawHeight, 640);
  EXPECT_EQ(e.power, 20);
  EXPECT_EQ(e.state, 0);
  EXPECT_EQ(e.airborne, 1);
  EXPECT_EQ(e.y, 0);
  EXPECT_GE(e.x, 1640);
  EXPECT_LT(e.x, 1840);
  EXPECT_EQ(e.facing, 1);
  EXPECT_EQ(e.counter, 7.0f);
  EXPECT_EQ(e.stunTimer, 5);
  SpawnEnemy(100, 1);  // out of range: nothing
  SpawnEnemy(4, 21);
  EXPECT_EQ(EnemyTable[4].hp, 0.0f);
}

// The shared physics, case by case on a flat stage's map.
TEST_F(StageTest, MoveEnemiesWalksFallsLandsAndStops) {
  StageIndex = 0;
  Floor(13, 0, 100);
  Player.x = 0;
  // One foot over a gap: still standing.
  SetStageCell(13, 3, 0);
  EnemyRecord& a = Enemy(0, 1, 3 * 32 - 23, 13 * 32 - 90);  // left foot in the gap
  MoveEnemies();
  EXPECT_EQ(a.airborne, 0);
  // Both feet over a gap: it falls.
  SetStageCell(13, 4, 0);
  SetStageCell(13, 5, 0);
  EnemyRecord& b = Enemy(1, 1, 100, 13 * 32 - 90);
  MoveEnemies();
  EXPECT_EQ(b.airborne, 1);
  // Landing freezes it for 4 frames: no walking, no stun countdown.
  EnemyRecord& c = Enemy(2, 1, 20 * 32, 13 * 32 - 90 - 20);
  c.airborne = 1;
  c.vy = -1.0f;
  c.walkDir = 1;
  c.stunTimer = 0;
  for (int i = 0; i < 30 && c.airborne; ++i) MoveEnemies();
  ASSERT_EQ(c.airborne, 0);
  EXPECT_EQ(c.y, ((c.y) / 32) * 32 + 8);
  EXPECT_EQ(c.waitTimer, 4);
  const int landedX = c.x;
  c.stunTimer = 2;
  for (int i = 0; i < 4; ++i) MoveEnemies();
  EXPECT_EQ(c.x, landedX);
  EXPECT_EQ(c.stunTimer, 2);
  // Stunned: it does not walk, but the stun counts down.
  MoveEnemies();
  EXPECT_EQ(c.x, landedX);
  EXPECT_EQ(c.stunTimer, 1);
  MoveEnemies();
  MoveEnemies();
  EXPECT_EQ(c.x, landedX + 1);
  // A wall (tile 2) in the foot row ahead pushes it back.
  EnemyRecord& d = Enemy(3, 1, 40 * 32, 13 * 32 - 90 - 32);
  d.airborne = 0;
  Floor(12, 38, 45);
  SetStageCell(12, (40 * 32 + 1 + 75) / 32, 2);  // the front column after one step
  d.walkDir = 1;
  const int before = d.x;
  MoveEnemies();
  EXPECT_EQ(d.x, before);
}

// Falling out below y 500 removes an enemy except in stages 3 and 5; a type
// 19 never lands on the flat stages' floors; an attack of types 1 to 3 ends
// after frame 19; an enemy far behind the player is removed.
TEST_F(StageTest, MoveEnemiesRemovesAndEnds) {
  const struct {
    int stage;
    bool removed;
  } falls[] = {{0, true}, {2, true}, {3, false}, {5, false}};
  for (const auto& f : falls) {
    SCOPED_TRACE(f.stage);
    StageIndex = f.stage;
    EnemyRecord& e = Enemy(5, 1, 100, 499);
    e.airborne = 1;
    e.vy = -2.0f;
    MoveEnemies();
    EXPECT_EQ(e.hp > 0.0f, !f.removed);
  }
  StageIndex = 5;
  Floor(13, 0, 100);
  EnemyRecord& giant = Enemy(6, 19, 0, 13 * 32 - 369 - 10);
  giant.airborne = 1;
  giant.vy = -1.0f;
  for (int i = 0; i < 20; ++i) MoveEnemies();
  EXPECT_EQ(giant.airborne, 1);
  EXPECT_GT(giant.y, 13 * 32 - 369);

  StageIndex = 0;
  EnemyRecord& g = Enemy(7, 2, 30 * 32, 13 * 32 - 90);
  g.attackFrame = 19;
  g.attackKind = 1;
  MoveEnemies();
  EXPECT_EQ(g.attackFrame, 0);
  EXPECT_EQ(g.attackKind, 0);
  Player.x = 2000;
  MoveEnemies();
  EXPECT_EQ(g.hp, 0.0f);
}

// The flier: at x - ScrollX = -32 it lives, at -33 it is gone; in stages 0
// and 1 it climbs over ground in its way.
TEST_F(StageTest, TheFlierClimbsAndLeavesOnTheLeft) {
  StageIndex = 0;
  ScrollX = 100;
  EnemyRecord& f = Enemy(8, 8, 68, 200);
  f.facing = 1;
  MoveFami(8);
  EXPECT_GT(f.hp, 0.0f);
  EXPECT_EQ(f.airborne, 1);
  f.x = 67;
  MoveFami(8);
  EXPECT_EQ(f.hp, 0.0f);
  EnemyRecord& g = Enemy(9, 8, 400, 200);
  g.facing = 0;
  SetStageCell((200 + 51) / 32, (400 + 42 + 5) / 32, 1);
  MoveFami(9);
  EXPECT_EQ(g.y, 199);
  EnemyRecord& other = Enemy(10, 1, 400, 200);
  MoveFami(10);
  EXPECT_EQ(other.y, 200);
}

// DrawSprite mirrored fills the same columns with the image flipped; the
// shake offsets move every picture.
TEST_F(GameTest, DrawSpriteMirrorsAndShakes) {
  StartTheGame();
  ToTitle();
  const int cell = SutaGraphs[4];  // 256 x 40, drawn at its own size
  ClearDrawScreen();
  DrawSprite(100, 0, 356, 40, cell, 0, 0);
  DrawSprite(100, 100, 356, 140, cell, 0, 1);
  ShakeX = 3;
  ShakeY = 2;
  DrawSprite(100, 200, 356, 240, cell, 0, 0);
  FlipScreen();
  int w = 0;
  const std::vector<uint32_t> frame = Frame(&w);
  auto pixel = [&](int x, int y) { return frame[static_cast<size_t>(y) * w + x]; };
  int differing = 0;
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 40; ++y) {
      EXPECT_EQ(pixel(100 + x, 100 + y), pixel(355 - x, y)) << x << "," << y;
      EXPECT_EQ(pixel(103 + x, 202 + y), pixel(100 + x, y)) << x << "," << y;
      differing += pixel(100 + x, y) != pixel(355 - x, y);
    }
  }
  EXPECT_GT(differing, 0);  // the image is not symmetric itself
  EXPECT_EQ(pixel(99, 110), 0u);
  EXPECT_EQ(pixel(356, 110), 0u);
  EXPECT_EQ(pixel(102, 220), 0u);
}
