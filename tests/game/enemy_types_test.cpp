// The enemy types of stages 1 to 5: their attacks and projectiles called
// directly, then each type spawned into its stage and run through the real
// game's frames for a few hundred frames, checked against its rules.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "combat.h"
#include "game_scene_fixture.h"
#include "runtime.h"

namespace {

// ---- rules called directly, on a fresh game state -------------------------------------

class EnemyRuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGameState();
    ResetGameSceneState();
    Player.x = 1000;
    Player.y = 296;
    Player.boxLeft = 32;
    Player.boxRight = 89;
    Player.boxTop = 17;
    Player.boxBottom = 127;
    Player.drawWidth = Player.drawHeight = 128;
    Player.hp = 500.0f;
    ScrollX = 800;
  }
  void TearDown() override {
    ResetGameSceneState();
    ResetGameState();
  }
  // An enemy of the type whose box is centred on the player's.
  static EnemyRecord& OnPlayer(int slot, int type) {
    SpawnEnemy(slot, type);
    EnemyRecord& e = EnemyTable[slot];
    e.x = Player.x + 60 - (e.boxLeft + e.boxRight) / 2;
    e.y = Player.y + 72 - (e.boxTop + e.boxBottom) / 2;
    e.facing = 0;
    e.walkDir = e.stunTimer = e.attackFrame = e.attackKind = 0;
    return e;
  }
  // An enemy of the type far from the player: only its projectiles can touch.
  static EnemyRecord& FarAway(int slot, int type) {
    EnemyRecord& e = OnPlayer(slot, type);
    e.x += 3000;
    return e;
  }
  static int HitsTaken() {
    int n = 0;
    for (const DamageNumberRecord& r : PlainDamageNumberTable) n += r.timer > 0;
    return n;
  }
  static void Vulnerable() {
    Player.timer = 0;
    Player.stunTimer = 0;
    Player.hp = 500.0f;
    ResetEffects();
  }
};

}  // namespace

TEST_F(EnemyRuleTest, KoboldsWakeWhenThePlayerComesWithin229Pixels) {
  StageIndex = 1;
  for (int c = 0; c < 100; ++c) SetStageCell(13, Player.x / 32 - 10 + c, 1);
  for (int type : {5, 6, 7}) {
    for (int gap : {230, 229}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", gap " << gap);
      EnemyRecord& e = OnPlayer(20, type);
      e.state = 0;
      e.walkDir = 0;
      e.x = Player.x + gap;
      e.y = 328;  // on the floor, nothing ahead to turn it
      KoboAi(20);
      EXPECT_EQ(e.state, gap < 230 ? 1 : 0);
      EXPECT_EQ(e.walkDir, gap < 230 ? -1 : 0);
      EXPECT_EQ(e.facing, 1);
    }
  }
}

// Every type hurts by touch with its power's roll (the hopper 1 to 10),
// knocking the player back; an invulnerable player is left alone.
TEST_F(EnemyRuleTest, EveryTypeHurtsByTouch) {
  for (int type : {5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
    SCOPED_TRACE(type);
    Vulnerable();
    ResetEffects();
    EnemyRecord& e = OnPlayer(kBossSlot, type);
    ASSERT_NE(EnemyRoutineTable[type].attack, nullptr);
    ASSERT_NE(EnemyRoutineTable[type].ai, nullptr);
    ASSERT_NE(EnemyRoutineTable[type].draw, nullptr);
    EnemyRoutineTable[type].attack(kBossSlot);
    const float damage = 500.0f - Player.hp;
    if (type == 16) {
      EXPECT_GE(damage, 1.0f);
      EXPECT_LE(damage, 10.0f);
    } else {
      EXPECT_GE(damage, e.power * 10 - 50);
      EXPECT_LE(damage, e.power * 10 + 49);
    }
    EXPECT_EQ(Player.stunTimer, 24);
    EXPECT_EQ(Player.timer, 60);
    const float hp = Player.hp;
    EnemyRoutineTable[type].attack(kBossSlot);
    EXPECT_EQ(Player.hp, hp);
  }
}

TEST_F(EnemyRuleTest, TheLeadersSwingHurtsInOneFrame) {
  for (int frame : {27, 28, 29}) {
    SCOPED_TRACE(frame);
    Vulnerable();
    EnemyRecord& e = OnPlayer(kBossSlot, 9);
    // The player inside the swing's reach, clear of the body.
    e.x = Player.x - 140;
    e.attackKind = 0;
    e.attackFrame = frame;
    KoboriAttack(kBossSlot);
    EXPECT_EQ(Player.hp < 500.0f, frame == 28);
  }
}

// Each projectile against the player, two at once: which go on hitting, how
// much each takes, and which disappear.
TEST_F(EnemyRuleTest, ProjectilesHurtAndDisappearOrStay) {
  struct Case {
    const char* name;
    int type;
    void (*place)(int i, float x, float y);  // a projectile i with its area on the player
    bool (*alive)(int i);
    int divisor;
    bool stays;
  } cases[] = {
      {"shot", 11, [](int i, float x, float y) { ShotTable[i] = {int(x) - 10, int(y) - 10, 5, 0, 1, 1}; },
       [](int i) { return ShotTable[i].age > 0; }, 2, true},
      {"aimed shot", 14, [](int i, float x, float y) { AimedShotTable[i] = {x - 24, y - 24, 5.0f, 1.0f, 1.0f, 0.0f}; },
       [](int i) { return AimedShotTable[i].age > 0.0f; }, 1, false},
      {"sweat", 18, [](int i, float x, float y) { SweatTable[i] = {x - 24, y - 24, 1.0f, 0.0f, 0.0f, 0.0f}; },
       [](int i) { return SweatTable[i].alive != 0.0f; }, 3, false},
      {"beam", 18, [](int i, float x, float y) { BeamTable[i] = {x - 100, y - 40, 1.0f, 0.0f}; },
       [](int i) { return BeamTable[i].alive != 0.0f; }, 1, false},
      {"rock", 19, [](int i, float x, float y) { RockTable[i] = {x - 14, y - 14, 1.0f, 0.0f, 0.0f, 0.0f}; },
       [](int i) { return RockTable[i].alive != 0.0f; }, 2, false},
      {"big beam", 19, [](int i, float x, float y) { BigBeamTable[i] = {x - 400, y - 100, 5.0f}; },
       [](int i) { return BigBeamTable[i].age > 0.0f; }, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vulnerable();
    ResetEffects();
    EnemyRecord& e = FarAway(kBossSlot, c.type);
    BeamTable[7] = {5000.0f, 0.0f, 1.0f, 0.0f};  // a beam elsewhere, to see it untouched
    const float px = static_cast<float>(Player.x + 60), py = static_cast<float>(Player.y + 70);
    c.place(2, px, py);
    c.place(5, px, py);
    EnemyRoutineTable[c.type].attack(kBossSlot);
    // Both hit in the one call.
    EXPECT_EQ(HitsTaken(), 2);
    const float each = (500.0f - Player.hp) / 2;
    EXPECT_GE(each, (e.power * 10 - 50) / c.divisor);
    EXPECT_LE(each, (e.power * 10 + 49) / c.divisor);
    EXPECT_EQ(c.alive(2), c.stays);
    EXPECT_EQ(c.alive(5), c.stays);
    EXPECT_EQ(BeamTable[7].alive, 1.0f);  // the giant's test leaves the beams alone
  }
}

// The boss's aimed shot keeps the direction to where the player's centre was;
// one fired from that very point has none and is dropped, never divided by 0.
TEST_F(EnemyRuleTest, AimedShotsFlyAtTheCentreAndOneWithoutDirectionIsDropped) {
  StageIndex = 3;
  struct Case {
    int dx, dy;  // the player's centre from the shot's origin
  } cases[] = {{0, 0}, {300, 400}, {-30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
    std::memset(AimedShotTable, 0, sizeof AimedShotTable);
    EnemyRecord& e = OnPlayer(kBossSlot, 14);
    e.x = 100;
    e.y = 52;
    e.state = 1;
    e.counter = 0.0f;
    e.attackKind = 1;
    e.attackFrame = 78;  // shot A leaves from (x + 158, y + 187)
    Player.x = e.x + 158 + c.dx - 64;
    Player.y = e.y + 187 + c.dy - 64;
    OkusukeAi(kBossSlot);
    const AimedShotRecord& s = AimedShotTable[0];
    ASSERT_EQ(s.age, 1.0f);
    EXPECT_EQ(s.x, e.x + 158.0f);
    EXPECT_FLOAT_EQ(s.length, std::hypot(float(c.dx), float(c.dy)));
    MoveProjectiles();
    if (c.dx == 0 && c.dy == 0) {
      EXPECT_EQ(s.age, 0.0f);
      continue;
    }
    EXPECT_EQ(s.age, 2.0f);
    EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
    EXPECT_NEAR(std::hypot(s.x - (e.x + 158.0f), s.y - (e.y + 187.0f)), 2.0f, 1e-3f);
    EXPECT_GT((s.x - (e.x + 158.0f)) * c.dx + (s.y - (e.y + 187.0f)) * c.dy, 0.0f);
  }
}

// The double's call fills only the free slots among 0 to 9.
TEST_F(EnemyRuleTest, TheDoublesCallDropsHoppersIntoFreeFirstSlotsOnly) {
  StageIndex = 4;
  for (int slot = 0; slot < 10; ++slot) {
    SpawnEnemy(slot, 15);
    EnemyTable[slot].y = 200;
  }
  EnemyTable[3].hp = 0.0f;
  EnemyTable[7].hp = 0.5f;  // below 1: free for the call
  EnemyRecord& d = OnPlayer(kBossSlot, 17);
  d.state = 4;
  d.counter = 59.0f;
  DoubleAi(kBossSlot);
  for (int slot = 0; slot < kEnemySlots; ++slot) {
    SCOPED_TRACE(slot);
    const EnemyRecord& e = EnemyTable[slot];
    if (slot == 3 || slot == 7) {
      EXPECT_EQ(e.type, 16);
      EXPECT_EQ(e.state, 0);
      EXPECT_GE(e.x, ScrollX);
      EXPECT_LT(e.x, ScrollX + 600);
      EXPECT_LE(e.y, 0);
      EXPECT_GT(e.y, -1000);
    } else if (slot < 10) {
      EXPECT_EQ(e.type, 15);
    } else if (slot != kBossSlot) {
      EXPECT_FALSE(e.hp > 0.0f);
    }
  }
  // All ten taken: nothing more is spawned.
  for (int slot = 0; slot < 10; ++slot) EnemyTable[slot].y = 123;
  d.counter = 59.0f;
  DoubleAi(kBossSlot);
  for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(EnemyTable[slot].y, 123);
}

// ---- each type run through the game's frames ---------------------------------------------

namespace {

struct TypeRun {
  const char* name;
  void (*run)();
};

class EnemyTypeRun : public GameSceneTest, public testing::WithParamInterface<TypeRun> {
 public:
  using GameSceneTest::ClearEnemies;
  using GameSceneTest::EnterStage;
  using GameSceneTest::Place;
  using GameSceneTest::SkipStartPause;
  using GameSceneTest::Step;
};
using Run = EnemyTypeRun;

int HeldScrollY;  // the climbing stage's view, held still

// The first column from `from` whose cell in `row` holds `value`.
int FirstColumn(int row, int32_t value, int from = 24) {
  for (int c = from; c < kStageMapColumns; ++c) {
    if (StageCell(row, c) == value) return c;
  }
  return -1;
}

// An x from `near` on where the player stands on open ground (row 13).
int OpenGroundX(int near) {
  for (int x = near;; x += 32) {
    bool open = true;
    for (int c = (x + 41) / 32 - 1; c <= (x + 89) / 32 + 1; ++c) {
      open = open && StageCell(13, c) == 1 && StageCell(12, c) == 0 && StageCell(11, c) == 0;
    }
    if (open) return x;
  }
}

// The stage under way, the view at scrollX and the player standing on open
// ground near its left; no enemy in it but the climbing map's own.
void Quiet(int stage, int scrollX) {
  Run::EnterStage(stage);
  Run::SkipStartPause();
  ScrollX = scrollX;
  if (stage != 3) {
    Run::ClearEnemies();
    Player.x = OpenGroundX(scrollX + 60);
    Player.y = 296;
    Player.airborne = 0;
    Player.vy = 0.0f;
  }
  HeldScrollY = ScrollY;
}

// One frame with the player unhurt and invulnerable, so the enemy runs its
// whole routine; the stage's regulars are kept out.
void Frame() {
  Player.timer = 2;
  Player.hp = 500.0f;
  if (StageIndex == 3) ScrollY = HeldScrollY;
  if (BossPhase == 0 && StageIndex != 3) {
    for (int slot = 0; slot <= 6; ++slot) EnemyTable[slot].hp = 0.0f;
  }
  Run::Step();
}

// The boss spawned into its slot as its stage brings it in.
EnemyRecord& Boss(int type, int x, int y, int facing, int walkDir, int state) {
  BossPhase = 1;
  BossSpawned = 1;
  SpawnEnemy(kBossSlot, type);
  EnemyRecord& b = EnemyTable[kBossSlot];
  b.x = x;
  if (y != 0) b.y = y;
  b.facing = facing;
  b.walkDir = walkDir;
  b.state = state;
  b.counter = 0.0f;
  b.timer = 0;
  b.stunTimer = 0;
  b.waitTimer = 0;
  // The boss's random choices from a known start, whatever came before.
  GameSrand(2);
  return b;
}

// A climbing-stage enemy the map placed, moved alone into slot 20: the one
// of the type nearest the bottom.
EnemyRecord& FromClimbingMap(int type) {
  const EnemyRecord* pick = nullptr;
  for (const EnemyRecord& e : EnemyTable) {
    if (e.hp > 0.0f && e.type == type && (pick == nullptr || e.y > pick->y)) pick = &e;
  }
  if (pick == nullptr) {
    ADD_FAILURE() << "the climbing map placed no enemy of type " << type;
    return EnemyTable[20];
  }
  const EnemyRecord copy = *pick;
  Run::ClearEnemies();
  EnemyTable[20] = copy;
  return EnemyTable[20];
}

// New records of a projectile table this frame (fired with age 1, aged once since).
int NewShots() {
  int n = 0;
  for (const ShotRecord& s : ShotTable) n += s.age == 2;
  return n;
}
int NewAimedShots() {
  int n = 0;
  for (const AimedShotRecord& s : AimedShotTable) n += s.age == 2.0f;
  return n;
}

// Type 5 walks up to a pit, turns there and stays on its ground.
void KoboldPatrols() {
  StageIndex = 1;
  Quiet(1, 0);
  const int pit = FirstColumn(13, 0);
  int beyond = pit;
  while (StageCell(13, beyond) == 0) ++beyond;
  Quiet(1, pit * 32 - 200);
  EnemyRecord& e = Run::Place(20, 5, (beyond + 3) * 32 - 39, 328);
  e.state = 1;
  e.walkDir = -1;
  bool turned = false;
  for (int f = 0; f < 400; ++f) {
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    ASSERT_EQ(e.y, 328) << "left its ground in frame " << f;
    ASSERT_GE(e.x + e.boxLeft, beyond * 32 - 10);
    turned = turned || e.walkDir == 1;
  }
  EXPECT_TRUE(turned);
}

// Type 6 jumps while the player stands beside it, but only from the ground.
void KoboldJumpsFromTheGround() {
  Quiet(1, 0);
  EnemyRecord& e = Run::Place(20, 6, 400, 328);
  e.state = 1;
  int launches = 0;
  for (int f = 0; f < 200; ++f) {
    Player.x = e.x - 100;  // its box around the player's x + 150
    const EnemyRecord before = e;
    Frame();
    if (before.airborne == 1 && e.airborne == 1 && before.waitTimer == 0) {
      ASSERT_LT(e.vy, before.vy) << "launched in the air, frame " << f;
    }
    if (before.airborne == 0 && e.airborne == 1) {
      ASSERT_GT(e.vy, 9.0f);
      ++launches;
    }
  }
  EXPECT_GE(launches, 3);
}

// Type 7 turns at the wall of a hill instead of climbing it.
void KoboldTurnsAtWalls() {
  Quiet(1, 0);
  const int hill = FirstColumn(13, 2);
  Quiet(1, hill * 32 - 400);
  EnemyRecord& e = Run::Place(20, 7, hill * 32 - 200, 328);
  e.state = 1;
  e.facing = 0;
  e.walkDir = 1;
  bool turned = false;
  for (int f = 0; f < 250; ++f) {
    Frame();
    ASSERT_EQ(e.y, 328) << f;
    ASSERT_LT(e.x + 110, hill * 32 + 32);
    turned = turned || e.walkDir == -1;
  }
  EXPECT_TRUE(turned);
}

// The leader walks edge to edge of the view; at the edges it summons twice
// and poses the third time; each summon raises ten columns 96 apart that
// rise every 10 frames from its side.
void LeaderPacesAndSummons() {
  Quiet(1, 11100);
  EnemyRecord& e = Boss(9, ScrollX + 740, 0, 1, -1, 0);
  std::vector<int> turnKinds;
  int lastFacing = e.facing;
  for (int f = 0; f < 1200; ++f) {
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    if (e.facing != lastFacing) turnKinds.push_back(e.attackKind);
    lastFacing = e.facing;
    if (!turnKinds.empty()) {
      // Held at the edges by its AI, one step of its walk beyond at most.
      ASSERT_GE(e.x, ScrollX - 60 - e.speed);
      ASSERT_LE(e.x, ScrollX + 470 + e.speed);
    }
    if (e.attackKind == 1 && e.attackFrame == 26) {
      for (int k = 1; k < kHazardRecords; ++k) {
        ASSERT_EQ(HazardTable[k].timer - HazardTable[k - 1].timer, 10);
        ASSERT_EQ(HazardTable[k].x - HazardTable[k - 1].x, e.facing == 0 ? 96 : -96);
      }
    }
  }
  ASSERT_GE(turnKinds.size(), 3u);
  EXPECT_EQ(std::vector<int>(turnKinds.begin(), turnKinds.begin() + 3), (std::vector<int>{1, 1, 3}));
}

// The stage 2 brute walks the way it was sent, a pixel a frame, and turns at
// a hill's wall.
void BruteTurnsAtWalls() {
  Quiet(2, 0);
  const int hillEnd = FirstColumn(13, 6);
  Quiet(2, hillEnd * 32 - 100);
  EnemyRecord& e = Run::Place(20, 10, hillEnd * 32 + 200, -192);
  e.walkDir = -1;
  bool turned = false;
  int groundY = 0;
  for (int f = 0; f < 400; ++f) {
    const int x0 = e.x;
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    ASSERT_TRUE(e.walkDir == 1 || e.walkDir == -1);
    ASSERT_LE(std::abs(e.x - x0), 1);
    if (e.airborne == 0 && groundY == 0) groundY = e.y;
    if (groundY != 0) {
      ASSERT_EQ(e.y, groundY) << "climbed in frame " << f;
    }
    turned = turned || e.walkDir == 1;
  }
  EXPECT_TRUE(turned);
}

// The swinging boss: volleys of 3, 7 and 7 shots from the corners, the lower
// arcs 220 and 210 deep, always inside the view; a hit during a rest turns
// the next swing into a retreat over the top.
void SwingingBossSwingsAndRetreats() {
  Quiet(2, 8200);
  EnemyRecord& e = Boss(11, ScrollX + 640 - 192, -192, 1, 0, 4);
  std::vector<int> volleys;
  int deepest[2] = {0, 0};  // right-to-left, left-to-right
  for (int f = 0; f < 900 && volleys.size() < 3; ++f) {
    Frame();
    if (const int n = NewShots()) volleys.push_back(n);
    ASSERT_GE(e.x, ScrollX);
    ASSERT_LE(e.x, ScrollX + 448);
    ASSERT_LE(e.y, 220);
    if (e.state == 1) deepest[0] = std::max(deepest[0], e.y);
    if (e.state == 3) deepest[1] = std::max(deepest[1], e.y);
  }
  EXPECT_EQ(volleys, (std::vector<int>{3, 7, 7}));
  EXPECT_EQ(deepest[0], 220);
  EXPECT_EQ(deepest[1], 210);
  for (int f = 0; f < 400 && e.state != 0; ++f) Frame();
  ASSERT_EQ(e.state, 0);
  e.stunTimer = 24;  // a hit while it rests at the right corner
  int highest = 0, lowest = -1000;
  int f = 0;
  for (; f < 800 && e.state != 2; ++f) {
    Frame();
    highest = std::min(highest, e.y);
    if (e.state != 0) lowest = std::max(lowest, e.y);
  }
  ASSERT_EQ(e.state, 2) << "never reached the left corner";
  EXPECT_LT(highest, 0);  // over the top
  EXPECT_LE(lowest, 0);   // without swinging down
  EXPECT_EQ(e.param, 0);
}

// The walker of the climb keeps to its ledge, walking both ways.
void ClimbWalkerKeepsToItsLedge() {
  Quiet(3, 0);
  EnemyRecord& e = FromClimbingMap(12);
  std::set<int> dirs;
  int ledgeY = 0;
  for (int f = 0; f < 500; ++f) {
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    if (e.airborne == 0 && ledgeY == 0) ledgeY = e.y;
    if (ledgeY != 0) {
      ASSERT_EQ(e.y, ledgeY) << "left its ledge in frame " << f;
    }
    dirs.insert(e.walkDir);
  }
  EXPECT_EQ(dirs, (std::set<int>{-1, 0, 1}));
}

// The floater drifts up and down, 2 pixels a frame, and never sideways.
void FloaterDriftsUpAndDown() {
  Quiet(3, 0);
  EnemyRecord& e = FromClimbingMap(13);
  const int x0 = e.x, y0 = e.y;
  int top = y0, bottom = y0, turns = 0, lastStep = 0;
  for (int f = 0; f < 300; ++f) {
    const int y = e.y;
    Frame();
    ASSERT_EQ(e.x, x0);
    ASSERT_LE(std::abs(e.y - y), 2);
    const int step = e.y - y;
    if (step != 0 && lastStep != 0 && step != lastStep) ++turns;
    if (step != 0) lastStep = step;
    top = std::min(top, e.y);
    bottom = std::max(bottom, e.y);
  }
  EXPECT_GE(turns, 3);
  EXPECT_LE(bottom - top, 124);
}

// The climb's boss sinks to y 52 and fires two aimed shots per cycle, only
// while it stands; below 750 HP it shoots while walking; below 300 its
// cycles take 47 frames.
void ClimbBossShootsFasterAsItWeakens() {
  Quiet(3, 0);
  Run::ClearEnemies();
  HeldScrollY = -64;
  Player.x = 200;
  Player.y = 300;
  Player.airborne = 1;
  Frame();
  ASSERT_EQ(BossSpawned, 1);
  EnemyRecord& e = EnemyTable[kBossSlot];
  ASSERT_EQ(e.type, 14);
  int shotsStanding = 0, shotsWalking = 0;
  std::vector<int> fastShotFrames;
  for (int f = 0; f < 1400; ++f) {
    if (e.state == 2 && e.hp > 740.0f) e.hp = 740.0f;
    if (e.state == 3 && shotsWalking >= 4) e.hp = 290.0f;
    const int state = e.state;
    Frame();
    ASSERT_LE(e.y, 52);
    for (const AimedShotRecord& s : AimedShotTable) ASSERT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
    const int shots = NewAimedShots();
    if (state <= 2 && shots > 0) {
      ASSERT_EQ(e.walkDir, 0) << "shot while walking at full strength";
      shotsStanding += shots;
    }
    if (state == 3) shotsWalking += shots;
    if (state == 4 && shots > 0) fastShotFrames.push_back(f);
  }
  EXPECT_GE(shotsStanding, 6);
  EXPECT_GE(shotsWalking, 4);
  ASSERT_GE(fastShotFrames.size(), 6u);
  // Shot B then shot A in each cycle; the next B follows 47 frames after.
  EXPECT_EQ(fastShotFrames[3] - fastShotFrames[1], 47);
  EXPECT_EQ(fastShotFrames[4] - fastShotFrames[2], 47);
}

// The stage 4 brute rests 61 frames and walks 180, every walk leftward.
void BruteRestsAndWalksLeft() {
  Quiet(4, 0);
  EnemyRecord& e = Run::Place(20, 15, 560, 232);
  e.state = 0;
  std::vector<int> runs;  // lengths of the rests and walks after the first
  int run = 0, lastDir = 0;
  for (int f = 0; f < 320; ++f) {
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    if (e.walkDir != 0 && lastDir == 0) {
      ASSERT_EQ(e.walkDir, -1) << "a walk started right";
    }
    if ((e.walkDir != 0) != (lastDir != 0) && f > 0) {
      runs.push_back(run);
      run = 0;
    }
    ++run;
    lastDir = e.walkDir;
  }
  ASSERT_GE(runs.size(), 3u);
  EXPECT_EQ(runs[1], 180);
  EXPECT_EQ(runs[2], 61);
}

// The hopper falls, lands for 7 frames, then hops leftward and never back.
void HopperFallsLandsAndHopsLeft() {
  Quiet(4, 0);
  EnemyRecord& e = Run::Place(20, 16, 500, -300);
  e.state = 0;
  int landed = 0, hops = 0;
  for (int f = 0; f < 300; ++f) {
    const EnemyRecord before = e;
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    ASSERT_GE(e.state, before.state);
    if (e.state == 1) ++landed;
    if (e.state == 2) {
      ASSERT_LE(e.x, before.x);
      if (before.airborne == 0 && e.airborne == 1) ++hops;
    }
  }
  EXPECT_EQ(landed, 6);  // the seventh landed frame is its first hop
  EXPECT_GE(hops, 5);
}

// The double: its dashes stay inside the view and shrug off hits, and over
// time it draws all three moves; the leap comes down over the player and the
// call fills only slots 0 to 9.
void DoubleDashesLeapsAndCalls() {
  Quiet(4, 12600);
  EnemyRecord& e = Boss(17, ScrollX + 740, 0, 1, -1, 0);
  std::set<int> moves;
  bool overPlayer = false;
  for (int f = 0; f < 3000 && !(moves.size() == 3 && overPlayer && f > 1500); ++f) {
    if (f % 40 == 0) e.stunTimer = 24;  // hit now and then
    Frame();
    ASSERT_GT(e.hp, 0.0f);
    if (e.state == 1 && e.attackFrame != 0) {
      // Held inside by its AI, one step of the dash beyond at most.
      ASSERT_GE(e.x, ScrollX - e.speed);
      ASSERT_LE(e.x, ScrollX + 512 + e.speed);
      ASSERT_EQ(e.stunTimer, 0);
    }
    if (e.state == 2 && e.counter >= 1.0f) {
      ASSERT_GE(e.facing, 2);
      ASSERT_LE(e.facing, 4);
      moves.insert(e.facing);
    }
    overPlayer = overPlayer || (e.state == 3 && e.attackFrame != 0 && e.x == Player.x);
    for (int slot = 11; slot < kEnemySlots; ++slot) ASSERT_FALSE(EnemyTable[slot].hp > 0.0f) << slot;
  }
  EXPECT_EQ(moves, (std::set<int>{2, 3, 4}));
  EXPECT_TRUE(overPlayer);
}

// The walker of the rush keeps inside the view, fires its beam forward from
// the side it faced, and throws sweat while it poses.
void LastWalkerBeamsAndSweats() {
  Quiet(5, 0);
  EnemyRecord& e = Boss(18, ScrollX + 384, -256, 1, 0, 0);
  auto alive = [](const auto& table) {
    int n = 0;
    for (const auto& r : table) n += r.alive != 0.0f;
    return n;
  };
  int beams = 0, sweat = 0;
  for (int f = 0; f < 3000 && !(beams > 0 && sweat > 0); ++f) {
    const int drops = alive(SweatTable);
    Frame();
    if (e.state != 0) {
      ASSERT_GE(e.x - ScrollX + e.boxLeft, -10 - e.speed);
      ASSERT_LE(e.x - ScrollX + e.boxRight, 650 + e.speed);
    }
    if (e.state == 3 && e.counter == 120.0f) {
      // Fired this frame (and moved once), from the side it faces.
      ASSERT_EQ(alive(BeamTable), 1);
      const BeamRecord& b = BeamTable[0];
      EXPECT_EQ(b.direction, static_cast<float>(e.facing));
      EXPECT_EQ(b.x < e.x + 128, e.facing == 1);
      ++beams;
    }
    if (alive(SweatTable) > drops) {
      ASSERT_EQ(e.state == 2 || e.counter == 0.0f, true) << "sweat outside a pose";
      ++sweat;
    }
  }
  EXPECT_GT(beams, 0);
  EXPECT_GT(sweat, 0);
}

// The giant rises from below in 96 frames, lays its two floors once, never
// falls, and alternates big beams with rocks.
void GiantRisesLaysFloorsAndFires() {
  Quiet(5, 0);
  EnemyRecord& e = Boss(19, ScrollX, 480, 0, 0, 0);
  const int c = ScrollX / 32;
  int bigBeams = 0, rocks = 0, risenAt = 0;
  for (int f = 0; f < 3000 && !(bigBeams > 0 && rocks > 0); ++f) {
    Frame();
    ASSERT_EQ(e.airborne, 1);
    if (e.y <= 0 && risenAt == 0) risenAt = f + 1;
    if (risenAt != 0) {
      ASSERT_LE(e.y, 0);
    }
    for (const BigBeamRecord& b : BigBeamTable) bigBeams += b.age == 2.0f;
    for (const RockRecord& r : RockTable) rocks += r.alive != 0.0f && r.y == 1.0f - r.velY - 0.0f;
  }
  EXPECT_EQ(risenAt, 96);
  for (int j = 0; j < 20; ++j) {
    EXPECT_EQ(StageCell(12, c + 6 + j), 1);
    EXPECT_EQ(StageCell(11, c + 10 + j), 1);
  }
  EXPECT_GT(bigBeams, 0);
  EXPECT_GT(rocks, 0);
}

// The last form bounces without pause inside the view, shaking the screen
// at each landing.
void BouncerBouncesInsideTheView() {
  Quiet(5, 0);
  EnemyRecord& e = Boss(20, ScrollX + 475, -480, 0, -1, 0);
  int landings = 0, lastAirborne = 1;
  bool inside = false;  // it enters from beyond the right edge
  for (int f = 0; f < 600; ++f) {
    Frame();
    if (e.airborne == 0) {
      ASSERT_EQ(lastAirborne, 1) << "rested on the ground";
      ++landings;
    }
    if (lastAirborne == 0) {
      ASSERT_EQ(ShakeAmplitude, 10);
    }
    lastAirborne = e.airborne;
    inside = inside || e.x - ScrollX + e.boxRight <= 650;
    if (inside) {
      ASSERT_GE(e.x - ScrollX + e.boxLeft, -10 - 1);
      ASSERT_LE(e.x - ScrollX + e.boxRight, 650 + 1);
    }
  }
  EXPECT_TRUE(inside);
  EXPECT_GE(landings, 5);
}

const TypeRun kTypeRuns[] = {
    {"Kobold5", KoboldPatrols},
    {"Kobold6", KoboldJumpsFromTheGround},
    {"Kobold7", KoboldTurnsAtWalls},
    {"Leader9", LeaderPacesAndSummons},
    {"Brute10", BruteTurnsAtWalls},
    {"SwingingBoss11", SwingingBossSwingsAndRetreats},
    {"Walker12", ClimbWalkerKeepsToItsLedge},
    {"Floater13", FloaterDriftsUpAndDown},
    {"ClimbBoss14", ClimbBossShootsFasterAsItWeakens},
    {"Brute15", BruteRestsAndWalksLeft},
    {"Hopper16", HopperFallsLandsAndHopsLeft},
    {"Double17", DoubleDashesLeapsAndCalls},
    {"LastWalker18", LastWalkerBeamsAndSweats},
    {"Giant19", GiantRisesLaysFloorsAndFires},
    {"Bouncer20", BouncerBouncesInsideTheView},
};

}  // namespace

TEST_P(EnemyTypeRun, KeepsItsRules) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Types, EnemyTypeRun, testing::ValuesIn(kTypeRuns),
                         [](const testing::TestParamInfo<TypeRun>& info) { return std::string(info.param.name); });
