// One headless game frame in a busy stage (stage 0's boss fight with four
// goblins and every effect table busy) as a fraction of the 16 ms frame
// budget, beside SDL2's software renderer drawing a frame of the same
// shape: two full-screen backdrops and the same number of keyed sprites.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gralt.h>

#include "combat.h"
#include "effects.h"
#include "enemies.h"
#include "fighters.h"
#include "game_scene.h"
#include "input.h"
#include "runtime.h"
#include "scene.h"
#include "stage.h"

namespace {

constexpr double kFrameBudgetMs = 16.0;
constexpr int kSprites = 120;  // pictures of one busy frame besides the backdrops

bool g_started = false;
double g_sdlMedian = 0.0;  // SDL2's median frame, for the ratio
double g_ourMedian = 0.0;
double g_tickMedian = 0.0;  // the whole tick: clear, frame and flip

bool StartGameHeadless() {
  if (g_started) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (chdir(GRALT_GAME_DATA_DIR) != 0) return false;
  SetDoubleStartAllowed(1);
  PresetWindowMode(0);
  if (StartGame() != 0) return false;
  g_started = true;
  return true;
}

// The boss fight: the rider in its slot, goblins about, every effect busy.
void SetUpBossFight() {
  StageIndex = 0;
  Difficulty = 2;
  StartNewRun();
  CurrentScene = kSceneGame;
  ResetScene();
  LoadSceneGraphs();
  LoadSceneSounds();
  IntroTimer = 0;
  ScrollX = 7400;
  Player.x = ScrollX + 200;
  Player.y = 296;
  Player.airborne = 0;
  BossPhase = 1;
  BossSpawned = 1;
  SpawnEnemy(kBossSlot, 4);
  EnemyTable[kBossSlot].x = ScrollX + 300;
  for (int slot = 0; slot < 4; ++slot) {
    SpawnEnemy(slot, 1 + slot % 3);
    EnemyTable[slot].x = ScrollX + 100 + 120 * slot;
  }
}

void KeepEffectsBusy() {
  for (int i = 0; i < 8; ++i) {
    HitSparkTable[i] = {ScrollX + 60 * i, 200, 8, i % 2};
    HitBurstTable[i] = {ScrollX + 60 * i, 200, 15, i % 2};
    DamageNumberTable[i] = {0, 0, 60, 123, ScrollX + 60 * i, 200, 0};
    PlainDamageNumberTable[i] = {0, 0, 60, 45, ScrollX + 60 * i, 260, 1};
  }
  for (int i = 0; i < 4; ++i) ExplosionTable[i] = {ScrollX + 100 * i, 150, 1 + 6 * i};
  for (EnemyRecord& e : EnemyTable) {
    if (e.hp > 0.0f) e.hp = static_cast<float>(e.maxHp);
  }
  Player.hp = 500.0f;
  Player.combo = 12;
  Player.comboTimer = 100;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

void ReportBudget(benchmark::State& state, const std::vector<double>& ms) {
  const double median = Median(ms);
  state.counters["median_ms"] = median;
  state.counters["budget_fraction"] = median / kFrameBudgetMs;
}

// One game frame: the update and the scene's drawing into the back buffer.
void BM_GameFrame(benchmark::State& state) {
  if (!StartGameHeadless()) {
    state.SkipWithError("the game did not start");
    return;
  }
  SetUpBossFight();
  std::vector<double> ms;
  for (auto _ : state) {
    KeepEffectsBusy();
    const uint64_t t0 = SDL_GetPerformanceCounter();
    GameFrame();
    ms.push_back((SDL_GetPerformanceCounter() - t0) * 1000.0 / SDL_GetPerformanceFrequency());
  }
  ReportBudget(state, ms);
  g_ourMedian = Median(ms);
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

// The whole tick as the main loop runs it: clear, the frame, the flip.
void BM_GameTick(benchmark::State& state) {
  if (!StartGameHeadless()) {
    state.SkipWithError("the game did not start");
    return;
  }
  SetUpBossFight();
  std::vector<double> ms;
  for (auto _ : state) {
    KeepEffectsBusy();
    LastFrameTime = static_cast<int>(GameTime()) - 17;  // due: the tick runs its frame
    const uint64_t t0 = SDL_GetPerformanceCounter();
    RunFrame();
    ms.push_back((SDL_GetPerformanceCounter() - t0) * 1000.0 / SDL_GetPerformanceFrequency());
  }
  ReportBudget(state, ms);
  g_tickMedian = Median(ms);
}
BENCHMARK(BM_GameTick)->Unit(benchmark::kMicrosecond)->Iterations(600);

// The same shape of frame through SDL2's software renderer into a 16-bit
// surface: two keyed full-screen backdrops and kSprites keyed 64 x 64 to
// 128 x 128 sprites.
void BM_Sdl2SoftwareFrame(benchmark::State& state) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(screen);
  auto keyed = [&](int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565);
    auto* px = static_cast<uint16_t*>(s->pixels);
    for (int i = 0; i < w * h; ++i) px[i] = static_cast<uint16_t>(i % 7 == 0 ? 0x07E0 : i * 2654435761u >> 16);
    SDL_SetColorKey(s, SDL_TRUE, 0x07E0);
    SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
    SDL_FreeSurface(s);
    return t;
  };
  SDL_Texture* back = keyed(640, 480);
  SDL_Texture* sprite = keyed(64, 64);
  std::vector<double> ms;
  for (auto _ : state) {
    const uint64_t t0 = SDL_GetPerformanceCounter();
    SDL_RenderClear(r);
    SDL_Rect full{0, 0, 640, 480};
    SDL_RenderCopy(r, back, nullptr, &full);
    SDL_RenderCopy(r, back, nullptr, &full);
    for (int i = 0; i < kSprites; ++i) {
      SDL_Rect d{(i * 37) % 560, (i * 53) % 400, i % 2 ? 128 : 64, i % 2 ? 128 : 64};
      SDL_RenderCopy(r, sprite, nullptr, &d);
    }
    ms.push_back((SDL_GetPerformanceCounter() - t0) * 1000.0 / SDL_GetPerformanceFrequency());
  }
  ReportBudget(state, ms);
  g_sdlMedian = Median(ms);
  SDL_DestroyTexture(sprite);
  SDL_DestroyTexture(back);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(screen);
}
BENCHMARK(BM_Sdl2SoftwareFrame)->Unit(benchmark::kMicrosecond)->Iterations(600);

// Our frame against SDL2's, medians side by side; and how many times
// faster than SDL2's frame our frame and our whole tick are.
void BM_RatioToSdl2(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_ourMedian);
  state.counters["game_frame_over_sdl2"] = g_sdlMedian > 0.0 ? g_ourMedian / g_sdlMedian : 0.0;
  state.counters["sdl2_over_frame"] = g_ourMedian > 0.0 ? g_sdlMedian / g_ourMedian : 0.0;
  state.counters["sdl2_over_tick"] = g_tickMedian > 0.0 ? g_sdlMedian / g_tickMedian : 0.0;
}
BENCHMARK(BM_RatioToSdl2)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
