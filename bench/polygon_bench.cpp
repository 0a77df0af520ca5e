// The software rotation, quadrilateral and triangle drawing on a 640 x 480
// 16-bit screen: a 64 x 64 sprite turned and scaled by 2, a free
// quadrilateral of about the same area, and a filled triangle, copied,
// alpha-blended and added.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "graphics/ddraw_drawing.h"
#include "graphics/graphics.h"
#include "raster/raster_api.h"

namespace {

// Set once by StartHeadless and never cleared, so it doubles as the started flag: later benchmarks
// in the process reuse the running library and the same sprite.
GraphData* g_sprite = nullptr;

bool StartHeadless() {
  if (g_sprite) return true;
  // SDL's dummy drivers let the library start with no display or sound device.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SetLogOutput(0);
  SetDoubleStartAllowed(1);
  PresetWindowMode(0);
  SetScreenMode(640, 480, 16, -1);
  if (StartLibrary() != 0) return false;
  SetDrawScreen(-2);
  std::vector<uint32_t> pixels(64 * 64);
  // Each pixel gets an opaque top byte, and its low bits come from the index times a constant
  // shifted down, so neighbouring pixels differ in colour.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 0x9E3779B9u >> 8);
  GraphImage image{};
  image.format.BitsPerPixel = 32;
  image.format.BytesPerPixel = 4;
  image.format.RedWidth = image.format.GreenWidth = image.format.BlueWidth = 8;
  image.format.RedShift = 16, image.format.GreenShift = 8, image.format.BlueShift = 0;
  image.format.RedMask = 0xFF0000, image.format.GreenMask = 0xFF00, image.format.BlueMask = 0xFF;
  image.width = image.height = 64, image.pitch = 64 * 4, image.pixels = pixels.data();
  SetCreateGraphAlphaFlag(0);
  // A null result makes StartHeadless fail here and run the whole start again on its next call.
  g_sprite = GetGraphData(CreateGraphFromGraphImage(&image, 0));
  return g_sprite != nullptr;
}

// Writes the shared global draw state directly, so each benchmark resets it to 0, 255, 0 after its
// loop and the next one starts from the same state.
void SetBlend(int mode, int param, int coarse) {
  GraphManage.DrawState.BlendMode = mode;
  GraphManage.DrawState.BlendParam = param;
  CoarseBlendFlag = coarse;
}

// arg 0: blend mode; arg 1: CoarseBlendFlag.
void BM_RotaGraph(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawRotaGraph(320, 240, 2.0, 0.5, g_sprite, 1, 0);
  SetBlend(0, 255, 0);
  // The 64 by 64 sprite scaled by 2 covers about 128 by 128 pixels, so items are pixels drawn.
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_RotaGraph)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0});

void BM_ModiGraph(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawModiGraph(200, 150, 330, 170, 190, 280, 340, 300, g_sprite, 1);
  SetBlend(0, 255, 0);
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_ModiGraph)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0});

void BM_FilledTriangle(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawTriangle(100, 100, 300, 120, 150, 300, 0x7BEF, 1);
  SetBlend(0, 255, 0);
  // The triangle spans 200 columns and 200 rows, and half that box is taken as its pixel count.
  state.SetItemsProcessed(state.iterations() * 200 * 200 / 2);
}
BENCHMARK(BM_FilledTriangle)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0});

}  // namespace

BENCHMARK_MAIN();
