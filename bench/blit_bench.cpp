// The software blits against SDL2's on the same kind of buffers: a 64 x 64
// sprite drawn plain and stretched to 128 x 128 on a 640 x 480 16-bit
// screen, copied, alpha-blended and added.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "graphics/ddraw_drawing.h"
#include "graphics/graphics.h"
#include "platform/testing.h"

namespace {

GraphData* g_sprite = nullptr;
int g_piece = -1;

bool StartHeadless() {
  if (g_sprite) return true;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SetLogOutput(0);
  SetDoubleStartAllowed(1);
  PresetWindowMode(0);
  SetScreenMode(640, 480, 16, -1);
  if (StartLibrary() != 0) return false;
  SetDrawScreen(-2);
  std::vector<uint32_t> pixels(64 * 64);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | uint32_t(i * 0x9E3779B9u >> 8);
  GraphImage image{};
  image.format.BitsPerPixel = 32;
  image.format.BytesPerPixel = 4;
  image.format.RedWidth = image.format.GreenWidth = image.format.BlueWidth = 8;
  image.format.RedShift = 16, image.format.GreenShift = 8, image.format.BlueShift = 0;
  image.format.RedMask = 0xFF0000, image.format.GreenMask = 0xFF00, image.format.BlueMask = 0xFF;
  image.width = image.height = 64, image.pitch = 64 * 4, image.pixels = pixels.data();
  SetCreateGraphAlphaFlag(0);
  g_sprite = GetGraphData(CreateGraphFromGraphImage(&image, 0));
  if (!g_sprite) return false;
  g_piece = g_sprite->Piece[0];
  return true;
}

void SetBlend(int mode, int param, int coarse) {
  GraphManage.DrawState.BlendMode = mode;
  GraphManage.DrawState.BlendParam = param;
  CoarseBlendFlag = coarse;
}

// arg 0: blend mode; arg 1: CoarseBlendFlag.
void BM_GraltPlain(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawGraph(100, 100, g_piece, 1);
  SetBlend(0, 255, 0);
  state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_GraltPlain)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});

void BM_GraltStretch(benchmark::State& state) {
  if (!StartHeadless()) return state.SkipWithError("no screen");
  SetBlend(int(state.range(0)), 128, int(state.range(1)));
  for (auto _ : state) G_DDraw_DrawExtendGraph(100, 100, 228, 228, g_sprite, 1);
  SetBlend(0, 255, 0);
  state.SetItemsProcessed(state.iterations() * 128 * 128);
}
BENCHMARK(BM_GraltStretch)->Args({0, 0})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({2, 1});

// SDL2 on 5-6-5 surfaces of the same sizes. arg 0: SDL blend mode
// (0 none, 1 alpha-modulated blend, 2 add); arg 1: stretched.
void BM_Sdl(benchmark::State& state) {
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* sprite = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 16, SDL_PIXELFORMAT_RGB565);
  auto* px = static_cast<uint16_t*>(sprite->pixels);
  for (int i = 0; i < 64 * sprite->pitch / 2; ++i) px[i] = uint16_t(i * 40503u);
  SDL_SetColorKey(sprite, SDL_TRUE, 0);
  const SDL_BlendMode modes[] = {SDL_BLENDMODE_NONE, SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD};
  SDL_SetSurfaceBlendMode(sprite, modes[state.range(0)]);
  SDL_SetSurfaceAlphaMod(sprite, 128);
  const bool stretched = state.range(1) != 0;
  SDL_Rect dst{100, 100, stretched ? 128 : 64, stretched ? 128 : 64};
  for (auto _ : state) {
    SDL_Rect d = dst;
    if (stretched) SDL_BlitScaled(sprite, nullptr, screen, &d);
    else SDL_BlitSurface(sprite, nullptr, screen, &d);
  }
  state.SetItemsProcessed(state.iterations() * dst.w * dst.h);
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
}
BENCHMARK(BM_Sdl)->Args({0, 0})->Args({1, 0})->Args({2, 0})->Args({0, 1})->Args({1, 1})->Args({2, 1});

}  // namespace

BENCHMARK_MAIN();
