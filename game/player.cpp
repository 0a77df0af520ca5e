// The player: input, movement, camera, walls and floors, the attack
// timeline and the animation cell.
#include "player.h"

#include <gralt.h>

#include <algorithm>

#include "assets.h"
#include "fighters.h"
#include "input.h"
#include "scene.h"
#include "stage.h"

int Button1Latch;

namespace {

void PlayOnce(int sound) { PlaySoundData(sound, 1, 1); }

// Facing 0 is right: UpdatePlayer sets 0 on a step right and 1 on a step left, and DrawPlayer
// mirrors the image for 1.
bool FacesRight() { return Player.facing == 0; }

// The cell a probe of the player's reads: the climbing map in stage 3.
int32_t ProbeCell(int px, int py) { return StageIndex == 3 ? VerticalCellAt(px, py) : StageCellAt(px, py); }

// The two foot cells at row (y + 125) / 32, in the order the tests take them.
void FootCells(int32_t* first, int32_t* second) {
  // The first cell is always the foot on the side faced: x + 89 facing right, x + 38 facing left.
  const int py = Player.y + 125;
  if (FacesRight()) {
    *first = ProbeCell(Player.x + 89, py);
    *second = ProbeCell(Player.x + 41, py);
  } else {
    *first = ProbeCell(Player.x + 38, py);
    *second = ProbeCell(Player.x + 85, py);
  }
}

// ---- walls ---------------------------------------------------------------------------------
constexpr int kRightProbe = 89;
constexpr int kLeftProbe = 38;

enum class Push { Left, Right };

// The cell at (x + column, y + height) pushes the player by its speed when it equals either value.
struct WallProbe {
  int height;
  int column;        // kRightProbe or kLeftProbe
  int32_t cells[2];  // the values that block (0 ends the list)
  Push push;
};

// Cells 4 and 7 block the side the player faces, 6 and 9 the side behind,
// at chest and head height; cell 2 blocks at the feet either way.
constexpr WallProbe kFlatFacingRight[] = {
    {125, kRightProbe, {2, 0}, Push::Left}, {75, kRightProbe, {4, 7}, Push::Left},
    {50, kRightProbe, {4, 7}, Push::Left},  {125, kLeftProbe, {2, 0}, Push::Right},
    {75, kLeftProbe, {6, 9}, Push::Right},  {50, kLeftProbe, {6, 9}, Push::Right},
};
constexpr WallProbe kFlatFacingLeft[] = {
    {125, kRightProbe, {2, 0}, Push::Left}, {75, kRightProbe, {6, 9}, Push::Left},
    {50, kRightProbe, {6, 9}, Push::Left},  {125, kLeftProbe, {2, 0}, Push::Right},
    {75, kLeftProbe, {4, 7}, Push::Right},  {50, kLeftProbe, {4, 7}, Push::Right},
};
// Each matching probe pushes again: facing right with cell 6 at both 125 and 115 moves the player
// 2 × 4 = 8 pixels right.
constexpr WallProbe kCaveFacingRight[] = {
    {125, kRightProbe, {4, 0}, Push::Left}, {125, kRightProbe, {5, 0}, Push::Left},
    {125, kLeftProbe, {6, 0}, Push::Right}, {115, kLeftProbe, {6, 0}, Push::Right},
};
constexpr WallProbe kCaveFacingLeft[] = {
    {125, kRightProbe, {4, 0}, Push::Left}, {125, kRightProbe, {5, 0}, Push::Left},
    {125, kLeftProbe, {6, 0}, Push::Right}, {125, kLeftProbe, {5, 0}, Push::Right},
};

int32_t WallCell(int height, int column) { return ProbeCell(Player.x + column, Player.y + height); }

void PushPlayer(Push push) {
  if (push == Push::Left) {
    Player.x -= Player.speed;
    // Only a push left draws the view back, and only while the player is more than 256 pixels into
    // it; stage 3 never scrolls sideways.
    if (StageIndex != 3 && Player.x - ScrollX > 256) ScrollX -= Player.speed;
  } else {
    Player.x += Player.speed;
  }
}

template <int N>
void RunWallProbes(const WallProbe (&probes)[N]) {
  for (const WallProbe& p : probes) {
    const int32_t cell = WallCell(p.height, p.column);
    if (cell != 0 && (cell == p.cells[0] || cell == p.cells[1])) PushPlayer(p.push);
  }
}

// In the climbing stage any solid cell is a wall.
void RunClimbingWallProbe(int height) {
  if (WallCell(height, kRightProbe) > 0) PushPlayer(Push::Left);
  if (WallCell(height, kLeftProbe) > 0) PushPlayer(Push::Right);
}

// ---- attack timeline -------------------------------------------------------------------------

// Plays the swing and arms the hit on this kind's frames; true when the
// attack has run past its last frame.
bool AdvanceAttack() {
  // The frame is raised before the tests, so an attack set to frame 1 first tests 2; for kind 0
  // the skip in UpdatePlayer turns 1 into 3, so the first swing sounds at 4.
  const int f = ++Player.attackFrame;
  switch (Player.attackKind) {
    case 0:
      if (f == 4 || f == 20) PlayOnce(Swing1Sound);
      if (f == 19) Player.hitArmed = 1;
      return f > 37;
    case 1:
      if (f == 7) PlayOnce(Swing1Sound);
      return f > 33;
    case 2:
      if (f == 3) PlayOnce(Swing1Sound);
      return f > 19;
    case 3:
      // Started at frame 1, the charged attack tests frames 2 to 70, so 7, 14, …, 70 give ten
      // swings, the last in the frame it ends.
      if (f % 14 == 0 || f % 14 == 7) {
        PlayOnce(Swing1Sound);
        Player.hitArmed = 1;
      }
      return f > 69;
    case 4:
      if (f == 15 || f == 30) Player.hitArmed = 1;
      if (f > 40) {
        Player.speed = 4;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ---- animation ------------------------------------------------------------------------------

template <int N>
struct CellRun {
  int cells[N];
};

// Frame by frame cells of the standing combo (frames 0 to 37) and the air
// attack (0 to 33).
constexpr auto kComboCells = [] {
  CellRun<38> t{};
  // Pairs are {cell, frames}; the frames must add up to the table's length (6+4+3+6+4+3+6+6 = 38),
  // since a write past the end fails the constant evaluation and the build.
  const int runs[][2] = {{24, 6}, {25, 4}, {26, 3}, {27, 6}, {28, 4}, {29, 3}, {30, 6}, {31, 6}};
  int i = 0;
  for (const auto& r : runs) {
    for (int k = 0; k < r[1]; ++k) t.cells[i++] = r[0];
  }
  return t;
}();
constexpr auto kAirAttackCells = [] {
  CellRun<34> t{};
  const int runs[][2] = {{35, 4}, {36, 4}, {37, 6}, {38, 4}, {39, 4}, {40, 4}, {41, 4}, {42, 4}};
  int i = 0;
  for (const auto& r : runs) {
    for (int k = 0; k < r[1]; ++k) t.cells[i++] = r[0];
  }
  return t;
}();

template <int N>
int CellAtFrame(const CellRun<N>& t, int frame) {
  return t.cells[std::clamp(frame, 0, N - 1)];
}

}  // namespace

void ReadPlayerInput() {
  EnemyRecord& p = Player;
  const bool onGround = p.airborne == 0;
  // On the ground the walk is cleared each frame except in attack frames 1 to 7, which keep the
  // walk the attack began with; a direction is read only while no attack runs.
  if (onGround && (p.attackFrame == 0 || p.attackFrame > 7)) p.walkDir = 0;
  if (onGround && p.attackFrame == 0) {
    if (InputX == 1) p.walkDir = 1;
    if (InputX == -1) p.walkDir = -1;
  }
  if (InputY == -1) {
    // Crouching also stops walking, in the air too; UpdatePlayer counts the crouch back down by
    // one a frame.
    if (p.crouch < 8) ++p.crouch;
    p.walkDir = 0;
  }

  if (InputButtons[1] == 1) {
    // A second jump needs a fresh press, no armed hit and a first jump already taken; it rises
    // weaker (12 against 14) and drifts by the current direction. It sets airborne first, so the
    // ground jump below cannot also fire.
    if (Button1Latch == 0 && p.hitArmed == 0 && p.airborne == 1 && p.doubleJumped == 0) {
      p.waitTimer = 4;
      p.airborne = 1;
      p.vy = 12.0f;
      p.frameCount = 0;
      p.doubleJumped = 1;
      p.walkDir = InputX;
    }
    // No latch here: a held button takes off again after every landing.
    if (p.attackFrame == 0 && p.airborne == 0) {
      // The wait holds the player for four updates, drawn as cell 11, before the rise begins.
      p.waitTimer = 4;
      p.airborne = 1;
      p.vy = 14.0f;
      p.frameCount = 0;
    }
    Button1Latch = 1;
  } else {
    Button1Latch = 0;
  }

  const float full = static_cast<float>(p.param);
  if (InputButtons[0] == 1) {
    // The charge rises 3 a frame up to param, but not during the charged attack: a param of 60
    // fills in 20 frames.
    if (p.attackKind != 3 && p.counter < full) p.counter = std::min(p.counter + 3.0f, full);
    if (Button0Latch == 0 && p.attackFrame == 0) {
      if (p.airborne == 0) {
        p.attackKind = p.crouch == 0 ? 0 : 2;
      } else {
        p.attackKind = 1;
      }
      p.attackFrame = 1;
      p.hitArmed = 1;
    }
    Button0Latch = 1;
  } else {
    // Only a release with the charge exactly full fires, and it restarts the timeline at frame 1
    // even over a running attack; a partial charge drains 12 a frame instead.
    if (p.airborne == 0 && p.counter == full) {
      PlayOnce(Asa01Sound);
      p.attackFrame = 1;
      p.attackKind = 3;
      ChargeAttackUsed = 1;
      p.counter = 0.0f;
    }
    if (p.airborne != 0 && p.counter == full) {
      p.attackFrame = 1;
      p.attackKind = 4;
      p.hitArmed = 1;
      p.counter = 0.0f;
      PlayOnce(Asa02Sound);
      PlayOnce(PowerSound);
    }
    if (p.counter > 0.0f) p.counter = std::max(p.counter - 12.0f, 0.0f);
    Button0Latch = 0;
  }
}

void UpdatePlayer() {
  EnemyRecord& p = Player;
  ++p.frameCount;
  if (p.waitTimer != 0) {
    --p.waitTimer;
    return;
  }
  const bool climbing = StageIndex == 3;
  // Stage 3's bound moves with the vertical scroll, as the player is drawn at y + ScrollY; the
  // music test makes the death sound play only once.
  if (climbing ? p.y > 580 - ScrollY : p.y > 480) {
    p.hp = 0.0f;
    p.walkDir = 0;
    if (IsSoundDataPlaying(StageMusicSound) == 1) {
      StopSoundData(StageMusicSound);
      PlayOnce(SiSound);
    }
  }
  if (p.comboTimer > 0 && --p.comboTimer == 0) p.combo = 0;
  if (p.hp < 1.0f) {
    p.timer = 4;
    if (FadeLevel < 254) ++FadeLevel;
  }
  // Speed is reset every frame and only the dash raises it, so a stun push moves 2 pixels, or 4
  // during the dash.
  p.speed = 4;
  if (p.attackKind == 4) {
    // The charged air dash: straight ahead, hovering, untouchable.
    p.vy = 0.0f;
    p.timer = 4;
    p.speed = 8;
    p.walkDir = FacesRight() ? 1 : -1;
  }
  if (p.stunTimer > 0) {
    --p.stunTimer;
    p.walkDir = 0;
    if (!climbing) {
      if (FacesRight()) {
        p.x -= p.speed / 2;
      } else {
        p.x += p.speed / 2;
        if (BossPhase == 0 && p.x - ScrollX > 256) ScrollX += p.speed / 2;
      }
    }
  }
  if (p.walkDir == 1) {
    p.x += p.speed;
    p.facing = 0;
    // The view follows only steps to the right, once the player is more than 256 pixels into it
    // and while BossPhase is 0.
    if (!climbing && BossPhase == 0 && p.x - ScrollX > 256) ScrollX += p.speed;
  } else if (p.walkDir == -1) {
    p.x -= p.speed;
    p.facing = 1;
  }
  if (!climbing && CameraEventPhase == 0) {
    if (p.x + 20 < ScrollX) p.x = ScrollX - 20;
    if (p.x + p.boxRight - ScrollX > 640) p.x = ScrollX + 640 - p.boxRight;
  }
  PushPlayerFromWalls();

  if (p.airborne == 1) {
    // The rise is truncated, so a vy below 1 moves nothing; y falls as the player rises.
    const int rise = static_cast<int>(p.vy);
    p.y -= rise;
    if (climbing && p.vy > 0.0f) {
      const int row = (p.y + 17) / 32;
      const int a = FacesRight() ? (p.x + 89) / 32 : (p.x + 38) / 32;
      const int b = FacesRight() ? (p.x + 41) / 32 : (p.x + 85) / 32;
      // A solid cell at head height (y + 17) takes back this frame's rise; gravity still lowers
      // vy, so the jump turns into a fall.
      if (VerticalCell(row, a) > 0 || VerticalCell(row, b) > 0) p.y += rise;
    }
    p.vy -= 0.6f;
  }
  LandPlayerOnFloor();

  // This floor at 500 lies below the death bound of 480, so a player who fell out stops here.
  if (!climbing && p.y >= 500) {
    p.airborne = 0;
    p.vy = 0.0f;
  } else if (p.airborne == 0) {
    int32_t first, second;
    FootCells(&first, &second);
    // Both foot cells empty, or both 3, start a fall from vy 0 and cancel any attack.
    if ((first == 0 && second == 0) || (first == 3 && second == 3)) {
      p.airborne = 1;
      p.vy = 0.0f;
      p.frameCount = 0;
      p.attackFrame = 0;
    }
  }

  if (p.attackKind == 0) {
    // The standing combo skips the frames between its poses.
    if (p.attackFrame == 1 || p.attackFrame == 14 || p.attackFrame == 27 || p.attackFrame == 34) p.attackFrame += 2;
  }
  if (p.attackFrame > 0 && AdvanceAttack()) {
    p.attackFrame = 0;
    p.attackKind = 0;
  }
  // The crouch decays one a frame once released; PlayerCell's 47 + (crouch - 1) / 4 shows 47 for
  // counts 1 to 4 and 48 for 5 to 8.
  if (InputY != -1 && p.crouch > 0) --p.crouch;
  if (p.attackFrame == 0) {
    p.hitArmed = 0;
    p.attackKind = 0;
  }
  p.boxTop = p.crouch < 1 ? 17 : 55;
  if (p.timer > 0) --p.timer;
}

void PushPlayerFromWalls() {
  switch (StageIndex) {
    case 2:
      if (FacesRight()) {
        RunWallProbes(kCaveFacingRight);
      } else {
        RunWallProbes(kCaveFacingLeft);
      }
      break;
    case 3:
      if (Player.airborne != 0) RunClimbingWallProbe(120);
      RunClimbingWallProbe(50);
      RunClimbingWallProbe(17);
      break;
    default:
      if (FacesRight()) {
        // Stage 5's giant lays floors the player must not walk into.
        if (StageIndex == 5 && WallCell(100, kRightProbe) == 2) PushPlayer(Push::Left);
        RunWallProbes(kFlatFacingRight);
      } else {
        RunWallProbes(kFlatFacingLeft);
      }
      break;
  }
}

void LandPlayerOnFloor() {
  EnemyRecord& p = Player;
  if (p.airborne == 0 || !(p.vy < 0.0f)) return;
  auto land = [&] {
    // Snaps y to the 32-pixel grid plus 8: 203 becomes 6 × 32 + 8 = 200, and a second landing
    // leaves 200 as it is.
    p.y = p.y / 32 * 32 + 8;
    p.airborne = 0;
    p.waitTimer = 4;
    p.attackFrame = 0;
    p.doubleJumped = 0;
    if (p.hp > 0.0f) PlayOnce(BosuSound);
  };
  int32_t first, second;
  if (StageIndex == 2 || StageIndex == 3) {
    // Here any positive foot cell is floor, unless the player is 50 or more pixels above the top.
    if (p.y <= -50) return;
    FootCells(&first, &second);
    if (first > 0 || second > 0) land();
    return;
  }
  // Each floor value is tested with the y the last test left.
  for (int32_t floor : {1, 4, 5, 6}) {
    FootCells(&first, &second);
    if (first == floor || second == floor) land();
  }
}

int PlayerCell() {
  const EnemyRecord& p = Player;
  // A dead player shows cell 34, counting up to it while stunned: a stunTimer of 16 gives 32.
  if (!(p.hp > 0.0f)) return p.stunTimer == 0 ? 34 : 34 - p.stunTimer / 8;
  if (p.attackFrame == 0) {
    if (p.stunTimer > 0) return 32;
    if (p.waitTimer > 0) return 11;
    if (p.airborne == 0) {
      if (p.crouch != 0) return 47 + (p.crouch - 1) / 4;
      return p.walkDir == 0 ? p.frameCount / 6 % 5 : 5 + p.frameCount / 6 % 6;
    }
    if (p.walkDir == 0) {
      if (p.vy > 3.0f) return 12;
      if (p.vy > -3.0f) return 13;
      return 14 + p.frameCount / 4 % 2;
    }
    if (p.vy > 5.0f) return 17;
    if (p.vy > -5.0f) return 18 + p.frameCount / 4 % 4;
    return 22 + p.frameCount / 4 % 2;
  }
  switch (p.attackKind) {
    case 0: return CellAtFrame(kComboCells, p.attackFrame);
    case 1: return CellAtFrame(kAirAttackCells, p.attackFrame);
    case 2: return 49 + std::clamp(p.attackFrame, 0, 19) / 4;
    // The charged attack reuses combo cells 24 to 30, two frames each, in every 14-frame swing.
    case 3: return 24 + p.attackFrame % 14 / 2;
    case 4: return 54 + p.frameCount / 4 % 2;
    default: return 0;
  }
}

void DrawPlayer() {
  const EnemyRecord& p = Player;
  // A timer counting down 4, 3, 2, 1, 0 shows the player only at 3 and 0.
  if (p.timer % 3 != 0) return;  // blinks while invulnerable
  const int x = p.x - ScrollX;
  const int y = p.y + ScrollY;
  if (p.hp > 0.0f && p.attackFrame != 0 && p.attackKind == 4 && p.frameCount % 3 != 0) {
    // The dash's aura trails behind the player.
    if (FacesRight()) {
      // The 251-pixel aura reaches out behind: left of the sprite when facing right, and right of
      // it, mirrored, when facing left.
      DrawSprite(x - 123, y + 20, x + 128, y + 126, OraGraph, 1, 0);
    } else {
      DrawSprite(x, y + 20, x + 251, y + 126, OraGraph, 1, 1);
    }
  }
  const int cell = PlayerCell();
  const int graphic = cell >= 0 && cell < 56 ? AsaGraphs[cell] : -1;
  DrawSprite(x, y, x + 128, y + 128, graphic, 1, p.facing == 1 ? 1 : 0);
}
