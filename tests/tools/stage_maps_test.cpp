// The stage maps' layouts against the rules that make them playable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "generate.h"

using namespace datagen;

namespace {

constexpr int kColumns = 10000;
constexpr int kGround = 13;

int32_t Cell(const std::vector<int32_t>& m, int row, int col) {
  return m[static_cast<size_t>(row) * kColumns + col];
}

// What the player stands on, by stage.
bool IsFloor(int stage, int32_t v) {
  return stage == 2 ? v > 0 : (v == 1 || v == 4 || v == 5 || v == 6);
}

struct FlatCase {
  int stage;
  int bossScroll;  // the camera's left edge when the boss section starts
  int flatFrom;    // first pixel that must stay flat ground up to the arena's end
};

}  // namespace

// Flat stages: the player lands at the start, nothing opens below the ground
// (a dip is a short hop, walled at its floor), every floor is two cells
// thick, the sky is empty where fighters drop in, and the boss arena (and
// stage 4's rain stretch) is bare ground well beyond where the boss enters.
// A floor under another solid cell shows no open side that a falling
// fighter could land in, except in the cave (every cell is floor there),
// where such a side is a wall to the player or above a jump's reach.
TEST(StageMaps, FlatStagesAreWalkableToTheBoss) {
  const FlatCase cases[] = {{0, 7300, 7300}, {1, 11000, 11000}, {2, 8100, 8100},
                            {4, 12500, 9100}, {5, 2560, 0}};
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.stage);
    const std::vector<int32_t> m = BuildStageMap(c.stage);
    ASSERT_EQ(m.size(), size_t(30) * kColumns);
    for (int col = 0; col < 8; ++col) EXPECT_TRUE(IsFloor(c.stage, Cell(m, kGround, col)));
    const int arenaEnd = (c.bossScroll + 640 + 1200) / 32;
    int gap = 0;
    for (int col = 0; col <= arenaEnd; ++col) {
      for (int row = 0; row < 4; ++row) ASSERT_EQ(Cell(m, row, col), 0) << col;
      const bool ground = IsFloor(c.stage, Cell(m, kGround, col)) || Cell(m, kGround, col) == 2;
      gap = ground ? 0 : gap + 1;
      EXPECT_LE(gap, 3) << "dip too wide at column " << col;
      if (!ground) {
        EXPECT_TRUE(IsFloor(c.stage, Cell(m, kGround + 1, col))) << "open below the ground at column " << col;
        // Walled where the dip's floor meets the ground on either side.
        for (int side : {-1, 1}) {
          const int32_t wall = Cell(m, kGround + 1, col + side);
          if (Cell(m, kGround, col + side) == 0) continue;
          EXPECT_EQ(wall, c.stage != 2 ? 2 : side < 0 ? 6 : 4) << "unwalled dip at column " << col;
        }
      }
      if (col * 32 >= c.flatFrom - 32) {
        EXPECT_EQ(Cell(m, kGround, col), 1) << col;
        for (int row = 4; row < kGround; ++row) EXPECT_EQ(Cell(m, row, col), 0) << col;
      }
    }
    auto open = [](int32_t v) { return v == 0 || v == 3; };
    for (int col = 1; col <= arenaEnd; ++col) {
      for (int row = 1; row < 29; ++row) {
        const int32_t v = Cell(m, row, col);
        // Every floor is two cells thick.
        if (v > 0 && v != 3 && Cell(m, row - 1, col) == 0) {
          EXPECT_GT(Cell(m, row + 1, col), 0) << "thin floor at row " << row << " column " << col;
        }
        if (!IsFloor(c.stage, v) || open(Cell(m, row - 1, col))) continue;
        for (int side : {-1, 1}) {
          if (!open(Cell(m, row, col + side))) continue;
          const bool wall = c.stage == 2 && v == (side < 0 ? 4 : 6);
          EXPECT_TRUE(wall || (c.stage == 2 && row < 8))
              << "a fall beside row " << row << " column " << col << " lands inside the floor";
        }
      }
    }
    // Stage 2 draws every cell: no invisible markers there; and its player
    // walls (4, 5, 6) are never a surface to stand on.
    if (c.stage == 2) {
      for (int col = 0; col <= arenaEnd; ++col) {
        for (int row = 1; row < 30; ++row) {
          const int32_t v = Cell(m, row, col);
          EXPECT_NE(v, 3);
          EXPECT_NE(v, 5);
          if (v == 4 || v == 6) {
            EXPECT_GT(Cell(m, row - 1, col), 0) << "a wall to stand on at row " << row << " column " << col;
          }
        }
      }
    }
  }
}

// The climb: walls at both sides, a floor under the player's start, no more
// than four rows from one standing place to the next, every floor two cells
// thick, the boss floor reached through an opening eight rows above the last
// ledge that the stage script's platform closes, and spawn codes only where the stage
// start scans them, each walker dropped close above a ledge.
TEST(StageMaps, ClimbingStageLeadsUpToTheBossFloor) {
  std::vector<int32_t> m = BuildStageMap(3);
  ASSERT_EQ(m.size(), size_t(1000) * 20);
  auto cell = [&m](int row, int col) { return m[static_cast<size_t>(row) * 20 + col]; };
  for (int row = 0; row < 250; ++row) {
    EXPECT_GT(cell(row, 0), 0) << "left wall, row " << row;
    EXPECT_GT(cell(row, 19), 0) << "right wall, row " << row;
  }
  EXPECT_GT(cell(247, 1), 0);  // the player starts at x 40, y 7800
  EXPECT_GT(cell(247, 2), 0);
  int lastStand = 247, codes = 0;
  for (int row = 246; row > 16; --row) {
    bool stand = false;
    for (int col = 1; col <= 18; ++col) stand = stand || (cell(row, col) > 0 && cell(row, col) < 10);
    if (stand) {
      EXPECT_LE(lastStand - row, 4) << row;
      lastStand = row;
    }
  }
  EXPECT_EQ(lastStand, 23);  // the boss floor: a standing jump and the second
  // Every top surface has a second cell under it.
  for (int row = 1; row < 247; ++row) {
    for (int col = 1; col <= 18; ++col) {
      const bool top = cell(row, col) > 0 && cell(row, col) < 10 && cell(row - 1, col) == 0;
      if (top) {
        EXPECT_GT(cell(row + 1, col), 0) << "thin floor at row " << row << " column " << col;
      }
    }
  }
  // The opening: nothing above the last ledge's right end up to the arena.
  for (int row = 0; row <= 16; ++row)
    for (int col = 16; col <= 18; ++col) EXPECT_EQ(cell(row, col), 0) << "opening at row " << row;
  for (int col = 16; col <= 18; ++col) EXPECT_GT(cell(23, col), 0);
  // Closed by the boss's platform, the arena floor runs from wall to wall.
  for (int col = 16; col <= 18; ++col) {
    m[15 * 20 + col] = 2;
    m[16 * 20 + col] = 8;
  }
  for (int col = 0; col < 20; ++col) EXPECT_GT(cell(15, col), 0) << col;
  for (int row = 0; row < 1000; ++row) {
    for (int col = 0; col < 20; ++col) {
      const int32_t v = cell(row, col);
      if (v < 10) continue;
      ++codes;
      EXPECT_LT(row, 250);
      EXPECT_LE(v, 11);
      if (v == 10) {
        int below = row + 1;
        while (below < 250 && cell(below, col) == 0 && cell(below, col + 1) == 0) ++below;
        EXPECT_LE(below - row, 8) << "walker at row " << row << " falls too far";
      }
    }
  }
  EXPECT_GT(codes, 0);
  EXPECT_LE(codes, 90);  // slot 10 and room for the boss stay usable
}

namespace {

// The player's movement in the climbing stage, as far as the map decides it:
// walking, the wall probes (heights 120 in the air, 50 and 17), gravity with
// the ceiling test, landing on any cell and walking off.
struct Climber {
  const std::vector<int32_t>& map;
  int x = 40, y = 7800, walkDir = 0, facing = 0, waitTimer = 0;
  bool airborne = true, doubleJumped = false, latch = false;
  double vy = 0.0;

  int CellAt(int px, int py) const {
    if (px < 0 || py < 0 || px / 32 >= 20 || py / 32 >= 1000) return 0;
    const int v = map[static_cast<size_t>(py / 32) * 20 + px / 32];
    return v >= 10 ? 0 : v;  // spawn codes are cleared at the stage start
  }
  int FootA() const { return facing == 0 ? x + 89 : x + 38; }
  int FootB() const { return facing == 0 ? x + 41 : x + 85; }

  void Frame(int inputX, bool jump) {
    if (!airborne) walkDir = inputX;
    if (jump) {
      if (!latch && airborne && !doubleJumped) {
        waitTimer = 4;
        vy = 12.0;
        doubleJumped = true;
        walkDir = inputX;
      }
      if (!airborne) {
        waitTimer = 4;
        airborne = true;
        vy = 14.0;
      }
    }
    latch = jump;
    if (waitTimer > 0) {
      --waitTimer;
      return;
    }
    if (walkDir == 1) x += 4, facing = 0;
    if (walkDir == -1) x -= 4, facing = 1;
    const int heights[] = {120, 50, 17};
    for (int h : heights) {
      if (h == 120 && !airborne) continue;
      if (CellAt(x + 89, y + h) > 0) x -= 4;
      if (CellAt(x + 38, y + h) > 0) x += 4;
    }
    if (airborne) {
      const int dy = static_cast<int>(vy);
      y -= dy;
      if (vy > 0.0 && (CellAt(FootA(), y + 17) > 0 || CellAt(FootB(), y + 17) > 0)) y += dy;
      vy -= 0.6;
      if (vy < 0.0 && (CellAt(FootA(), y + 125) > 0 || CellAt(FootB(), y + 125) > 0)) {
        y = (y / 32) * 32 + 8;
        airborne = false;
        waitTimer = 4;
        doubleJumped = false;
      }
    } else if (CellAt(FootA(), y + 125) == 0 && CellAt(FootB(), y + 125) == 0) {
      airborne = true;
      vy = 0.0;
    }
  }
};

}  // namespace

// A plain strategy climbs to the boss floor while the view rises one pixel a
// frame: walk toward the next standing place above and take a running jump,
// jumping again at the top of the arc when still below it. The boss floor is
// reached from under its opening: a standing jump, and the second jump
// toward the floor.
TEST(StageMaps, ClimbingStageCanBeClimbedAheadOfTheView) {
  const std::vector<int32_t> m = BuildStageMap(3);
  Climber p{m};
  auto standRow = [&p] { return (p.y + 125) / 32; };
  // The nearest row above the feet with a standing place, and its columns.
  auto target = [&](int fromRow, int* c0, int* c1) {
    for (int row = fromRow - 1; row >= fromRow - 8; --row) {
      *c0 = -1;
      for (int col = 1; col <= 18; ++col) {
        if (p.CellAt(col * 32, row * 32) > 0) {
          if (*c0 < 0) *c0 = col;
          *c1 = col;
        }
      }
      if (*c0 >= 0) return row;
    }
    return -1;
  };
  for (int f = 0; f < 200; ++f) p.Frame(0, false);  // the stage-start pause
  int frame = 0, goalRow = -1, c0 = 0, c1 = 0, inputX = 0, airX = 0;
  bool jumped = false;
  for (; frame < 7536 && !(standRow() == 15 && !p.airborne); ++frame) {
    ASSERT_LE(p.y, 8180 - frame) << "fell out of the view at frame " << frame;
    if (!p.airborne && !jumped) {
      goalRow = target(standRow(), &c0, &c1);
      ASSERT_GE(goalRow, 0) << "nothing to climb to above row " << standRow();
      const int center = (c0 + c1 + 1) * 16 - 64;  // x that centres the player on it
      inputX = center > p.x ? 1 : -1;
      if (goalRow <= 16) {
        // Under the opening (columns 16 to 18) first, then straight up.
        const int under = 17 * 32 + 16 - 64;
        if (std::abs(p.x - under) > 2) {
          p.Frame(p.x > under ? -1 : 1, false);
          continue;
        }
        airX = -1;
        p.Frame(0, true);
        jumped = true;
        continue;
      }
      airX = inputX;
      // Jump from two cells short of the target's near edge, or at this edge.
      const int nearEdge = inputX > 0 ? c0 * 32 - 89 : (c1 + 1) * 32 - 38;
      const bool below = std::abs(center - p.x) < 48;
      const bool atTakeOff = inputX > 0 ? p.x >= nearEdge - 64 : p.x <= nearEdge + 64;
      // The trailing foot's cell one step on: the next step walks off.
      const bool atEdge = p.CellAt(p.x + (inputX > 0 ? 45 : 81), p.y + 125) == 0;
      if (below || atTakeOff || atEdge) {
        p.Frame(inputX, true);
        jumped = true;
        continue;
      }
      p.Frame(inputX, false);
      continue;
    }
    // In the air: a second jump at the top of the arc when still too low.
    const bool tooLow = p.y + 125 > goalRow * 32;
    const bool again = p.airborne && !p.doubleJumped && p.vy < 1.0 && tooLow;
    p.Frame(airX, again);
    if (!p.airborne) jumped = false;
  }
  EXPECT_EQ(standRow(), 15) << "stuck at row " << standRow() << " x " << p.x;
  EXPECT_LT(frame, 7536);
}

namespace {

// The player's movement in a flat stage, as far as the map decides it: the
// camera following to the right, the wall probes, gravity, landing and
// walking off, and falling out of the stage.
struct Runner {
  const std::vector<int32_t>& map;
  int stage;
  int x = 0, y = 0, scrollX = 0, walkDir = 0, waitTimer = 0;
  bool airborne = true, doubleJumped = false, latch = false;
  double vy = 0.0;

  int CellAt(int px, int py) const {
    if (px < 0 || py < 0 || px / 32 >= kColumns || py / 32 >= 30) return 0;
    return map[static_cast<size_t>(py / 32) * kColumns + px / 32];
  }
  bool Floor(int v) const { return IsFloor(stage, v); }

  void Frame(bool jump) {
    if (!airborne) walkDir = 1;
    if (jump) {
      if (!latch && airborne && !doubleJumped) {
        waitTimer = 4;
        vy = 12.0;
        doubleJumped = true;
        walkDir = 1;
      }
      if (!airborne) {
        waitTimer = 4;
        airborne = true;
        vy = 14.0;
      }
    }
    latch = jump;
    if (waitTimer > 0) {
      --waitTimer;
      return;
    }
    x += 4;  // facing right throughout
    if (x - scrollX > 256) scrollX += 4;
    if (x + 89 - scrollX > 640) x = scrollX + 640 - 89;
    auto pushLeft = [this] {
      x -= 4;
      if (x - scrollX > 256) scrollX -= 4;
    };
    if (stage == 2) {
      if (CellAt(x + 89, y + 125) == 4) pushLeft();
      if (CellAt(x + 89, y + 125) == 5) pushLeft();
      if (CellAt(x + 38, y + 125) == 6) x += 4;
      if (CellAt(x + 38, y + 115) == 6) x += 4;
    } else {
      if (stage == 5 && CellAt(x + 89, y + 100) == 2) pushLeft();
      if (CellAt(x + 89, y + 125) == 2) pushLeft();
      for (int h : {75, 50}) {
        const int v = CellAt(x + 89, y + h);
        if (v == 4 || v == 7) pushLeft();
      }
      if (CellAt(x + 38, y + 125) == 2) x += 4;
      for (int h : {75, 50}) {
        const int v = CellAt(x + 38, y + h);
        if (v == 6 || v == 9) x += 4;
      }
    }
    if (airborne) {
      y -= static_cast<int>(vy);
      vy -= 0.6;
      const bool canLand = stage != 2 || y > -50;
      if (vy < 0.0 && canLand && (Floor(CellAt(x + 89, y + 125)) || Floor(CellAt(x + 41, y + 125)))) {
        y = (y / 32) * 32 + 8;
        airborne = false;
        waitTimer = 4;
        doubleJumped = false;
      }
    } else {
      const int a = CellAt(x + 89, y + 125), b = CellAt(x + 41, y + 125);
      if ((a == 0 && b == 0) || (a == 3 && b == 3)) {
        airborne = true;
        vy = 0.0;
      }
    }
  }
};

}  // namespace

// Holding right and jumping at every wall and pit (a second jump at the top
// of the arc) brings the camera to the boss section well within the time.
TEST(StageMaps, FlatStagesCanBeRunToTheBoss) {
  const struct {
    int stage, bossScroll, timeLimit;
  } cases[] = {{0, 7300, 10800}, {1, 11000, 10800}, {2, 8100, 14400}, {4, 9100, 10800}, {5, 2560, 36000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    const std::vector<int32_t> m = BuildStageMap(c.stage);
    Runner p{m, c.stage};
    int frame = 0;
    for (; frame < c.timeLimit && p.scrollX <= c.bossScroll; ++frame) {
      ASSERT_LE(p.y, 480) << "fell out at x " << p.x;
      bool jump = false;
      if (!p.airborne) {
        // A pit or a wall within the next step or two.
        const int foot = p.y + 125;
        const int ahead = p.CellAt(p.x + 89 + 24, foot), under = p.CellAt(p.x + 41 + 24, foot);
        const bool wall = ahead == 2 || (c.stage == 2 && (ahead == 4 || ahead == 5));
        jump = wall || (!p.Floor(ahead) && !p.Floor(under));
        jump = jump || (!p.Floor(ahead) && ahead != 2);
      } else {
        jump = !p.doubleJumped && p.vy < 1.0 && p.vy > -2.0;
      }
      p.Frame(jump);
    }
    EXPECT_GT(p.scrollX, c.bossScroll) << "stopped at x " << p.x << " y " << p.y;
    EXPECT_LT(frame, c.timeLimit / 2);
  }
}
