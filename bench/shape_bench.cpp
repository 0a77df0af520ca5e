// The software shapes on a 640 x 480 16-bit screen: a blended filled box,
// a filled circle and oval, and a long line, in each blend mode with and
// without the coarse flag; against SDL2's blended rectangle fill.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "graphics/graphics.h"
#include "platform/testing.h"
#include "raster/shape/shape.h"

namespace {

// Set only after a successful start, so every later benchmark skips the setup; a failed start
// leaves it false and the next call tries again.
bool g_started = false;

bool StartHeadless() {
  if (g_started) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SetLogOutput(0);
  SetDoubleStartAllowed(1);
  PresetWindowMode(0);
  SetScreenMode(640, 480, 16, -1);
  if (StartLibrary() != 0) return false;
  SetDrawScreen(-2);
  g_started = true;
  return true;
}

void SetBlend(int mode, int param, int coarse) {
  GraphManage.DrawState.BlendMode = mode;
  GraphManage.DrawState.BlendParam = param;
  CoarseBlendFlag = coarse;
}

// arg 0: blend mode; arg 1: CoarseBlendFlag.
void BM_FillBox(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawFillBox(100, 100, 300, 300, 0x1234);
  // Restores the defaults so this blend doesn't carry into the next benchmark, which shares the
  // same global state.
  SetBlend(0, 255, 0);
  state.SetItemsProcessed(state.iterations() * 200 * 200);
}
// Each pair is a blend mode and a coarse flag; not every pairing is run for every shape.
BENCHMARK(BM_FillBox)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1})->Args({3, 1});

void BM_FilledCircle(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawCircle(320, 240, 100, 0x1234, 1);
  SetBlend(0, 255, 0);
  // 31400 is about pi times the radius 100 squared, the filled circle's pixel count.
  state.SetItemsProcessed(state.iterations() * 31400);
}
BENCHMARK(BM_FilledCircle)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});

void BM_FilledOval(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawOval(320, 240, 150, 80, 0x1234, 1);
  SetBlend(0, 255, 0);
  // 37700 is about pi times 150 times 80, the filled oval's area.
  state.SetItemsProcessed(state.iterations() * 37700);
}
BENCHMARK(BM_FilledOval)->Args({0, 0})->Args({1, 0})->Args({2, 1});

void BM_Line(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  // The coarse flag stays 0 here; only the blend mode varies.
  SetBlend(int(state.range(0)), 128, 0);
  for (auto _ : state) G_DDraw_DrawLine(-20, 10, 700, 470, 0x1234);
  SetBlend(0, 255, 0);
  // The line runs from x -20 to 700, so clipping to the 640-wide screen leaves about 640 columns
  // drawn.
  state.SetItemsProcessed(state.iterations() * 640);
}
BENCHMARK(BM_Line)->Arg(0)->Arg(1);

// SDL2's rectangle fill, blended when arg 0 is 1.
void BM_SdlFillRect(benchmark::State& state) {
  // RGB565 matches the 16 bits per pixel of the library's screen, so both fills write pixels of
  // the same size.
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  SDL_SetRenderDrawBlendMode(renderer, state.range(0) ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  // Alpha 128 matches the blend parameter of the library benchmarks; with SDL_BLENDMODE_NONE the
  // colour is written unblended.
  SDL_SetRenderDrawColor(renderer, 16, 32, 160, 128);
  const SDL_Rect rect{100, 100, 200, 200};
  for (auto _ : state) {
    SDL_RenderFillRect(renderer, &rect);
    // Keeps the surface's pixels observed so the fills aren't optimised away.
    benchmark::DoNotOptimize(screen->pixels);
  }
  // The renderer draws into the surface, so it is destroyed before the surface is freed.
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
  state.SetItemsProcessed(state.iterations() * 200 * 200);
}
BENCHMARK(BM_SdlFillRect)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
