// The game scene's picture, back to front: stage, fighters, projectiles,
// map tiles, effects, HUD, banners and fades.
#include <gralt.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "assets.h"
#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "fighters.h"
#include "game_scene.h"
#include "player.h"
#include "scene.h"
#include "stage.h"

// World x positions of the trees for stage 0 only. Stages 4 and 5 place a tree every 600 pixels
// instead.
const int TreePositions[15] = {0, 600, 1200, 1500, 2200, 3300, 3600, 4200, 4800, 5400, 6000, 6600, 7200, 7800, 8400};

namespace {

// Clamping lets callers pass timer products directly; for example, 64 * 4 = 256 becomes 255.
void Alpha(int p) { SetDrawBlendMode(1, std::min(p, 255)); }
void BlendOff() { SetDrawBlendMode(0, 0); }

// The stage's backdrop in black over the whole screen at this opacity.
void DarkOverlay(int alpha) {
  // A brightness of 0 turns the backdrop into a black sheet. Brightness is set back to 255
  // afterwards so later sprites draw normally.
  SetDrawBright(0, 0, 0);
  Alpha(alpha);
  DrawSprite(0, 0, 640, 480, StageBackGraph, 1, 0);
  BlendOff();
  SetDrawBright(255, 255, 255);
}

// Digit k of a whole value counted from its most significant place.
int Digit(double value, double place) { return static_cast<int>(std::fmod(std::trunc(value / place), 10.0)); }

void DrawBackground() {
  if (StageIndex == 3) {
    // The image is stretched to twice the screen height and slides with ScrollY. At ScrollY -64, f
    // is 1 and the image spans 0..960. At ScrollY -7627, f is 0 and it spans -480..480.
    const double f = 1 - (ScrollY + 64) / -7563.0;
    const int top = static_cast<int>(f * 480 - 480);
    const int bottom = static_cast<int>(f * 480 + 480);
    DrawSprite(0, top, 640, bottom, StageBackGraph, 1, 0);
    return;
  }
  // Two copies sit side by side. With ScrollX 1000, m is 360, so they span -360..280 and 280..920.
  const int m = ScrollX % 640;
  DrawSprite(-m, 0, 640 - m, 480, StageBackGraph, 1, 0);
  DrawSprite(640 - m, 0, 1280 - m, 480, StageBackGraph, 1, 0);
}

void DrawTrees() {
  auto tree = [](int tx) { DrawSprite(tx - ScrollX, 0, tx + 202 - ScrollX, 430, TreeGraph, 1, 0); };
  if (StageIndex == 0) {
    for (int tx : TreePositions) tree(tx);
  } else if (StageIndex == 4 || StageIndex == 5) {
    for (int i = 0; i < 15; ++i) tree(600 * i);
  }
}

void DrawProjectiles() {
  for (const HazardRecord& h : HazardTable) {
    // Only timers 1 to 23 draw. The cell is (24 - timer) / 4, so timer 23 gives cell 0 and timer 1
    // gives cell 5.
    if (h.timer < 1 || h.timer > 23) continue;
    const int x = h.x - ScrollX;
    DrawSprite(x, h.y, x + 96, h.y + 96, CellOf(KobokemuriGraphs, (24 - h.timer) / 4), 1, 0);
  }
  for (const BeamRecord& b : BeamTable) {
    if (b.alive == 0.0f) continue;
    const int x = static_cast<int>(b.x - ScrollX), y = static_cast<int>(b.y);
    DrawSprite(x, y, x + 210, y + 128, BimuGraph, 1, b.direction == 1.0f ? 1 : 0);
  }
  for (const BigBeamRecord& b : BigBeamTable) {
    if (!(b.age > 0.0f)) continue;
    const int x = static_cast<int>(b.x - ScrollX), y = static_cast<int>(b.y);
    DrawSprite(x, y, x + 800, y + 256, CellOf(Bimu2Graphs, static_cast<int>(b.age / 4.0f) % 2), 1, 0);
  }
  for (const RockRecord& r : RockTable) {
    if (!(r.alive > 0.0f)) continue;
    const int x = static_cast<int>(r.x - ScrollX), y = static_cast<int>(r.y);
    DrawSprite(x, y, x + 48, y + 48, CellOf(IwaGraphs, static_cast<int>(r.cell)), 1, 0);
  }
  for (const SweatRecord& s : SweatTable) {
    if (s.alive == 0.0f) continue;
    // Vertical speed above 2 picks band 0, from -2 to 2 picks band 1, and below that picks band 2.
    // Leftward sweat uses cells 0 to 2 and rightward sweat uses cells 3 to 5.
    const int band = s.velY > 2.0f ? 0 : s.velY > -2.0f ? 1 : 2;
    const int cell = (s.velX < 0.0f ? 0 : 3) + band;
    const int x = static_cast<int>(s.x - ScrollX), y = static_cast<int>(s.y);
    DrawSprite(x, y, x + 64, y + 64, CellOf(AseGraphs, cell), 1, 0);
  }
  for (const ShotRecord& s : ShotTable) {
    if (s.age <= 0) continue;
    const int x = s.x - ScrollX;
    DrawSprite(x, s.y, x + 24, s.y + 24, CellOf(DoruhiGraphs, s.age / 4 % 2), 1, 0);
  }
  for (const AimedShotRecord& s : AimedShotTable) {
    if (!(s.age > 0.0f)) continue;
    // Only aimed shots are shifted by the vertical scroll; the other projectiles here are not.
    const int x = static_cast<int>(s.x - ScrollX), y = static_cast<int>(s.y + ScrollY);
    DrawSprite(x, y, x + 96, y + 96, CellOf(OkutamaGraphs, static_cast<int>(s.age / 4.0f) % 2), 1, 0);
  }
}

// Cell values 1 to 9 map to MapTileGraphs[0..8]. Callers check IsTileCell before calling.
void DrawTile(int32_t cell, int x, int y) { DrawSprite(x, y, x + 32, y + 32, MapTileGraphs[cell - 1], 1, 0); }

// Tiles are drawn over the fighters. Rows wholly off the screen draw nothing
// and are skipped.
void DrawMapTiles() {
  if (StageIndex == 3) {
    // The start row is an estimate. With ScrollY -100 it starts at row 2, whose y of -36 is
    // skipped by the test below, and row 3 is drawn at y -4.
    for (int row = std::max(0, (-ScrollY - 31) / 32); row < kVerticalMapRows; ++row) {
      const int y = row * 32 + ScrollY;
      if (y <= -32) continue;
      if (y >= 480) break;
      for (int column = 0; column < kVerticalMapColumns; ++column) {
        const int32_t cell = VerticalCell(row, column);
        if (IsTileCell(cell)) DrawTile(cell, column * 32, y);
      }
    }
    return;
  }
  // Stage 5 draws only rows 13 and 14.
  const int firstRow = StageIndex == 5 ? 13 : 0;
  for (int row = firstRow; row < 15; ++row) {
    // With ScrollX 1000, columns 31 (x -8) to 51 (x 632) are drawn, 21 columns in all.
    for (int column = ScrollX / 32; column * 32 - ScrollX < 640; ++column) {
      const int32_t cell = StageCell(row, column);
      // Cell 3 is ground the fighters walk through, never drawn (but in stage 2).
      if (!IsTileCell(cell) || (cell == 3 && StageIndex != 2)) continue;
      DrawTile(cell, column * 32 - ScrollX, row * 32);
    }
  }
}

void DrawStageTime() {
  DrawSprite(0, 464, 107, 480, TimeGraph, 1, 0);
  // The divisors imply 60 units a second. For example, 5000 shows 1, then 5000 / 600 % 6 = 2, then
  // 83 % 10 = 3, which reads 1:23.
  DrawSprite(86, 463, 102, 480, CellOf(TimejikanGraphs, StageTimeLeft / 3600 % 10), 1, 0);
  DrawSprite(105, 464, 122, 480, CellOf(TimejikanGraphs, StageTimeLeft / 600 % 6), 1, 0);
  DrawSprite(118, 464, 135, 480, CellOf(TimejikanGraphs, StageTimeLeft / 60 % 10), 1, 0);
}

void DrawExplosions() {
  Alpha(200);
  for (const ExplosionRecord& e : ExplosionTable) {
    if (e.frame <= 0) continue;
    const int x = e.x - ScrollX;
    // A 128-pixel-wide sprite centred on the record's x, whose cell steps every 4 frames.
    DrawSprite(x - 64, e.y, x + 64, e.y + 128, CellOf(BakuGraphs, e.frame / 4), 1, 0);
  }
  BlendOff();
}

template <int N>
void DrawDamageDigits(const DamageNumberRecord& n, const int (&digits)[N]) {
  // The digits are right-aligned: ones at +70, tens at +49 and hundreds at +28. A value above 999
  // shows only its last three digits.
  const int x = n.x - ScrollX, y = n.y + ScrollY + 50;
  if (n.value > 99) DrawSprite(x + 28, y, x + 60, y + 32, CellOf(digits, n.value / 100 % 10), 1, 0);
  if (n.value > 9) DrawSprite(x + 49, y, x + 81, y + 32, CellOf(digits, n.value / 10 % 10), 1, 0);
  DrawSprite(x + 70, y, x + 102, y + 32, CellOf(digits, n.value % 10), 1, 0);
}

void DrawHitEffects() {
  for (int i = 0; i < kEffectRecords; ++i) {
    if (const SparkRecord& b = HitBurstTable[i]; b.timer > 0) {
      const int x = b.x - ScrollX, y = b.y + ScrollY;
      // Timer 15 gives cell 1 and timer 1 gives cell 4.
      const int cell = 1 + (15 - b.timer) / 4;
      DrawSprite(x, y, x + 128, y + 128, b.charged == 1 ? CellOf(HitGraphs, cell) : CellOf(Hit3Graphs, cell), 1, 0);
      if (b.charged == 1) {
        // The ring's width is 88 + 8k. It grows from 32 pixels at timer 15 to 144 pixels at timer
        // 1.
        const int k = 8 - b.timer;
        Alpha(128);
        DrawSprite(x - 4 * k + 20, y - 4 * k + 20, x + 4 * k + 108, y + 4 * k + 108, MaruGraph, 1, 0);
        BlendOff();
      }
    }
    if (const DamageNumberRecord& n = DamageNumberTable[i]; n.timer > 0) {
      // The number fades out as its timer runs down: at timer 60 the alpha is 240.
      Alpha(n.timer * 4);
      const int x = n.x - ScrollX, y = n.y + ScrollY;
      DrawSprite(x, y, x + 128, y + 128, HitGraphs[5], 1, 0);
      DrawDamageDigits(n, DamekazuGraphs);
      BlendOff();
    }
    if (const SparkRecord& s = HitSparkTable[i]; s.timer > 0) {
      Alpha(s.timer * 30);
      const int x = s.x - ScrollX, y = s.y + ScrollY;
      DrawSprite(x, y, x + 128, y + 128, s.charged == 1 ? HitGraphs[0] : Hit3Graphs[0], 1, 0);
      BlendOff();
    }
    if (const PlayerSparkRecord& s = PlayerHitSparkTable[i]; s.timer > 0) {
      Alpha(s.timer * 30);
      const int x = s.x - ScrollX, y = s.y + ScrollY;
      DrawSprite(x, y, x + 128, y + 128, Hit2Graphs[0], 1, 0);
      BlendOff();
    }
    if (const DamageNumberRecord& n = PlainDamageNumberTable[i]; n.timer > 0) {
      Alpha(n.timer * 4);
      DrawDamageDigits(n, DamekazumasuGraphs);
      BlendOff();
    }
  }
}

// Eleven digits for the places 10^11 down to 10, with a fixed zero cell in the ones place at x
// 110.
void DrawScore() {
  double place = 1e11;
  for (int k = 0; k < 11; ++k, place /= 10) {
    DrawSprite(10 * k, 0, 10 * k + 10, 12, CellOf(SukoakazuGraphs, Digit(Player.score, place)), 1, 0);
  }
  DrawSprite(110, 0, 120, 12, SukoakazuGraphs[0], 1, 0);
}

void DrawCombo() {
  const int combo = Player.combo;
  if (combo <= 0) return;
  DrawSprite(5, 70, 165, 124, ComboGraph, 1, 0);
  DrawSprite(40, 91, 64, 118, CellOf(HitkazuGraphs, combo % 10), 1, 0);
  if (combo > 9) DrawSprite(20, 91, 44, 118, CellOf(HitkazuGraphs, combo / 10 % 10), 1, 0);
  // A combo past 999 shows its last three digits.
  if (combo > 99) DrawSprite(0, 91, 24, 118, CellOf(HitkazuGraphs, combo / 100 % 10), 1, 0);
}

// A gauge drawn whole and cut to its filled part; an empty one draws nothing.
void DrawGauge(int left, int top, int fullRight, int bottom, double fraction, int width, int graph) {
  // The clip area stays set after this returns, so the caller must restore it. A NaN or infinite
  // fraction draws nothing. For example, HP 50/100 with width 100 and left 72 clips the 72..172
  // sprite at 122.
  if (!std::isfinite(fraction)) return;
  const double right = fraction * width + left;
  if (!(right > left)) return;
  SetDrawArea(left, top, static_cast<int>(std::min(right, 1e6)), bottom);
  DrawSprite(left, top, fullRight, bottom, graph, 1, 0);
}

// A zero whole gives 0, which DrawGauge skips.
double Ratio(double value, double whole) { return whole != 0.0 ? value / whole : 0.0; }

void DrawGauges() {
  // HitEnemy sets the timer to 180, which gives a full bar.
  if (Player.comboTimer > 0) DrawGauge(61, 90, 161, 104, Player.comboTimer / 180.0, 100, HitgeijiGraph);
  if (BossSpawned == 1) {
    const EnemyRecord& b = EnemyTable[kBossSlot];
    DrawGauge(321, 21, 621, 37, Ratio(b.hp, b.maxHp), 300, BgejinakaGraph);
  }
  DrawGauge(72, 32, 172, 40, Ratio(Player.hp, Player.maxHp), 100, GhpGraph);
  DrawGauge(65, 56, 165, 64, Ratio(Player.counter, Player.param), 100, GspGraph);
  // Resets the clip that DrawGauge leaves behind.
  SetDrawArea(0, 0, 640, 480);
}

void DrawClearFlash(int t) {
  int alpha = -1;
  // Alpha rises from 19 at t 241 to 251 at t 299. It falls from 266 (cut to 255) at t 300 to 34 at
  // t 358.
  if (t >= 241 && t <= 299) alpha = 4 * t - 945;
  if (t >= 300 && t <= 358) alpha = 1466 - 4 * t;
  if (alpha < 0) return;
  Alpha(alpha);
  DrawSprite(0, 0, 640, 480, SiroGraph, 1, 0);
  BlendOff();
}

void DrawTally() {
  // Four bonus rows of five digits sit at y 60 * r, and the score sits at y 240 with nine digits.
  DarkOverlay(128);
  for (int r = 0; r < 5; ++r) {
    const TallyRowRecord& row = TallyRows[r];
    DrawSprite(row.x, row.y, row.x + 300, row.y + 30, KuriamojiGraphs[r], 1, 0);
  }
  for (int r = 0; r < 4; ++r) {
    double place = 1e4;
    for (int j = 0; j < 5; ++j, place /= 10) {
      const int x = TallyDigitX[r][j];
      DrawSprite(x, 60 * r, x + 30, 60 * r + 30, CellOf(KuriakazuGraphs, Digit(ClearBonus[r], place)), 1, 0);
    }
  }
  double place = 1e8;
  for (int j = 0; j < 9; ++j, place /= 10) {
    const int x = TallyDigitX[4][j];
    DrawSprite(x, 240, x + 30, 270, CellOf(KuriakazuGraphs, Digit(Player.score, place)), 1, 0);
  }
}

void DrawContinuePrompt() {
  // A timer of 0 shows only the game-over picture.
  if (ContinueTimer == 0) {
    DrawSprite(0, 0, 640, 480, GeamoverGraph, 1, 0);
    return;
  }
  for (int k = 0; k < 3; ++k) DrawSprite(24 * k, 0, 24 * k + 24, 24, KureGraphs[k], 1, 0);
  DrawSprite(72, 0, 96, 24, CellOf(KureGraphs, 3 + ContinuesLeft), 1, 0);
  DrawSprite(205, 217, 435, 262, ContiGraph, 1, 0);
  // A timer of 600 gives cell 0, 540 gives cell 1, and 1 to 59 give cell 10.
  DrawSprite(292, 272, 348, 328, CellOf(ContkazuGraphs, 10 - ContinueTimer / 60), 1, 0);
}

// The image of a defeated enemy's last pose, by its type; -1 for none.
int AfterimageGraph(int kind) {
  // Types 8 and 11 return -1, and their afterimages are skipped.
  switch (kind) {
    case 1: return Gobu1Graphs[7];
    case 2: return Gobu1Graphs[15];
    case 3: return Gobu1Graphs[23];
    case 4: return GoburidaGraphs[0];
    case 5: return KoboGraphs[51];
    case 6: return KoboGraphs[52];
    case 7: return KoboGraphs[53];
    case 9: return KoboriGraphs[18];
    case 10: return ZvelkoGraphs[0];
    case 12: return ZenoGraphs[0];
    case 13: return SutiGraphs[0];
    case 14: return OkusukeGraphs[0];
    case 15: return VelkoGraphs[0];
    case 16: return PopoGraphs[3];
    case 17: return AsaGraphs[32];
    case 18: return Pelt1Graphs[0];
    case 19: return Pelt2Graphs[0];
    case 20: return Pelt3Graphs[0];
    default: return -1;
  }
}

}  // namespace

void DrawEnemyAfterimages() {
  for (const AfterimageRecord& a : AfterimageTable) {
    if (a.timer <= 0) continue;
    const int graph = AfterimageGraph(a.kind);
    if (graph == -1) continue;
    // Types 19 and 20 are drawn at fixed sizes, whatever width and height were stored.
    const int width = a.kind == 19 ? 640 : a.kind == 20 ? 320 : a.width;
    const int height = a.kind == 19 || a.kind == 20 ? 480 : a.height;
    const int x = a.x - ScrollX;
    // Types 12 and above are shifted by the vertical scroll; lower types are not.
    const int y = a.kind >= 12 ? a.y + ScrollY : a.y;
    Alpha(a.timer * 4);
    DrawSprite(x, y, x + width, y + height, graph, 1, a.flip != 0 ? 1 : 0);
    BlendOff();
  }
}

// The order sets the layering: the tiles cover the fighters, and the HUD, banners and fades come
// last.
void DrawGame() {
  DrawBackground();
  DrawTrees();
  DrawEnemyAfterimages();
  DrawEnemies();
  DrawPlayer();
  DrawProjectiles();
  DrawMapTiles();
  DrawStageTime();
  DrawExplosions();
  DrawHitEffects();
  // The boss gauge's frame is drawn before DrawGauges fills the inner bar.
  if (BossSpawned == 1) DrawSprite(320, 20, 622, 38, BgejiGraph, 1, 0);
  DrawScore();
  DrawSprite(0, 0, 184, 72, HpgGraph, 1, 0);
  DrawCombo();
  DrawGauges();
  // A full special gauge blinks, overlaid on every other frame.
  if (Player.counter == static_cast<float>(Player.param) && Player.frameCount % 2 == 0) {
    DrawSprite(65, 56, 165, 64, SsiroGraph, 1, 0);
  }
  if (IntroTimer > 180) DrawStageCard(StageIndex);
  const int t = StageClearTimer;
  DrawClearFlash(t);
  if (t > 360) DrawTally();
  if (FadeLevel > 0) DarkOverlay(FadeLevel);
  // The continue prompt appears only at fade level 254, on top of the dark overlay.
  if (FadeLevel == 254) DrawContinuePrompt();
  // From t 500 the screen darkens by 1 each frame and is fully black from t 755.
  if (t > 500) DarkOverlay(t - 500);
}
