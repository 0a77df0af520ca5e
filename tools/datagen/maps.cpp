// The six stage maps. Cell meanings the layouts rely on:
// - flat stages (0, 1, 4, 5): fighters stand on 1, 4, 5 and 6; a 2 in the
//   row under their feet stops them; 8 is drawn but neither floor nor wall;
//   a 3 is invisible and empty to the player, but the kobolds and brutes
//   turn at any cell above 0 at chest height, so 3s mark the edges of dips
//   for them.
// - stage 2: any cell above 0 is floor and walls the enemies; the player is
//   stopped only by 4 and 5 (in front) and 6 (behind) in the foot row, so
//   the ground there is 1 and 8.
// - the climbing stage: any cell above 0 is floor, wall and ceiling; 10 and
//   11 place the stage's enemies.
// Floors are at least two cells thick throughout. Nothing on the way to a
// flat stage's boss opens below the ground: a blow knocks the player back
// 48 pixels, so a pit by a fight would cost a life; the dips cost a jump.
// A floor under another solid cell is walled wherever its side is open, or
// is no floor at all, so nothing that falls beside it lands inside it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "generate.h"

namespace datagen {

namespace {

constexpr int kRows = 30, kColumns = 10000;
constexpr int kGroundRow = 13;  // the top of the ground; the screen shows rows 0-14

struct FlatMap {
  std::vector<int32_t> cells = std::vector<int32_t>(static_cast<size_t>(kRows) * kColumns, 0);
  void Set(int row, int col, int32_t v) {
    if (row >= 0 && row < kRows && col >= 0 && col < kColumns) cells[static_cast<size_t>(row) * kColumns + col] = v;
  }
};

// Where the boss section begins (the camera's left edge) in each flat stage.
int BossScroll(int stage) {
  switch (stage) {
    case 0: return 7300;
    case 1: return 11000;
    case 2: return 8100;
    case 4: return 12500;
    default: return 2560;  // the last step of the final rush
  }
}

std::vector<int32_t> Flat(int stage) {
  FlatMap m;
  const bool cave = stage == 2;
  const int32_t top = 1, earth = cave ? 8 : 5;
  for (int col = 0; col < kColumns; ++col) {
    m.Set(kGroundRow, col, top);
    for (int row = kGroundRow + 1; row < kRows; ++row) m.Set(row, col, earth);
  }
  if (stage == 5) return m.cells;  // the rush is fought on open ground

  // Features between a safe start and the boss arena, which stays flat for a
  // screen and a half beyond the boss's entry so it can pace and charge.
  // The stage 4 rain pans the camera to 10,000 and drops hoppers up to 1,100
  // pixels right of it, so that stretch stays flat too.
  const int first = 24;
  int last = (BossScroll(stage) - 64) / 32;
  if (stage == 4) last = 9000 / 32;
  uint32_t seed = 12345u + 977u * static_cast<uint32_t>(stage);
  auto next = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(n));
  };
  int col = first;
  int kind = 0;
  while (col < last - 16) {
    switch (kind++ % 3) {
      case 0: {  // a dip a cell deep, 2 or 3 wide, walled at its floor: a short hop
        const int w = 2 + next(2);
        for (int c = col; c < col + w; ++c) {
          m.Set(kGroundRow, c, 0);
          m.Set(kGroundRow + 1, c, top);
        }
        // The walls stop the player walking into the ground beside the
        // floor: in the cave only 6 stops it behind and 4 in front.
        m.Set(kGroundRow + 1, col - 1, cave ? 6 : 2);
        m.Set(kGroundRow + 1, col + w, cave ? 4 : 2);
        if (!cave) {
          m.Set(kGroundRow - 1, col - 1, 3);
          m.Set(kGroundRow - 1, col + w, 3);
        }
        col += w;
        break;
      }
      case 1: {  // a hill two cells high, walled at its sides below its top
        const int w = 6 + next(5);
        for (int c = col; c < col + w; ++c) {
          m.Set(kGroundRow - 2, c, top);
          m.Set(kGroundRow - 1, c, earth);
        }
        for (int row = kGroundRow - 1; row <= kGroundRow; ++row) {
          m.Set(row, col, cave ? 4 : 2);
          m.Set(row, col + w - 1, cave ? 6 : 2);
        }
        col += w;
        break;
      }
      default: {  // a ledge two cells thick to jump onto, head-high above the walkers
        // Out in the open its body is 8, no floor, so a jump from below
        // that falls back short drops through it; in the cave, where every
        // cell is floor, it sits a row higher than a single jump reaches.
        const int w = 4 + next(3);
        const int row = cave ? kGroundRow - 7 : kGroundRow - 6;
        for (int c = col; c < col + w; ++c) {
          m.Set(row, c, cave ? 7 : top);
          m.Set(row + 1, c, 8);
        }
        col += w;
        break;
      }
    }
    col += 12 + next(10);
  }
  return m.cells;
}

// The climbing stage, between walls at both sides: a floor at the bottom, a
// step in the middle, then ledges two cells thick zig-zagging up four rows
// apart with a gap of four cells between the sides (a running jump from one
// edge, with the second jump, lands on the other side), and the boss arena:
// a floor in row 15 from wall to wall but for an opening of three cells at
// its right end, eight rows straight above the last ledge (a standing jump
// and the second jump). The stage script closes that opening with its
// platform (rows 15 and 16, columns 16-18) when the boss comes, so the arena
// cannot be fallen out of.
std::vector<int32_t> Vertical() {
  constexpr int kVRows = 1000, kVColumns = 20;
  std::vector<int32_t> cells(static_cast<size_t>(kVRows) * kVColumns, 0);
  auto set = [&cells](int row, int col, int32_t v) {
    if (row >= 0 && row < kVRows && col >= 0 && col < kVColumns) cells[static_cast<size_t>(row) * kVColumns + col] = v;
  };
  auto ledge = [&set](int row, int from, int to) {
    for (int c = from; c <= to; ++c) {
      set(row, c, c == from ? 7 : c == to ? 9 : 8);
      set(row + 1, c, 2);
    }
  };
  constexpr int kBottom = 253;
  for (int row = 0; row < kBottom; ++row) {
    set(row, 0, 2);
    set(row, kVColumns - 1, 2);
  }
  // The start: the player falls from y 7800 onto row 247.
  for (int row = 247; row < kBottom; ++row)
    for (int c = 0; c < kVColumns; ++c) set(row, c, row == 247 ? 1 : 2);
  ledge(243, 8, 11);
  int k = 0;
  for (int row = 239; row >= 23; row -= 4, ++k) {
    if (k % 2 == 0) {
      ledge(row, 12, 18);
    } else {
      ledge(row, 1, 7);
    }
    // A walker dropped onto every third ledge (its feet start above it), a
    // floater in the gap beside every fifth.
    if (k % 3 == 1) set(row - 6, k % 2 == 0 ? 14 : 2, 10);
    if (k % 5 == 2) set(row - 2, 9, 11);
  }
  for (int c = 1; c <= 15; ++c) {
    set(15, c, 1);
    set(16, c, 2);
  }
  return cells;
}

}  // namespace

std::vector<int32_t> BuildStageMap(int stage) { return stage == 3 ? Vertical() : Flat(stage); }

}  // namespace datagen
