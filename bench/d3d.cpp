// Sprite throughput of the software 3D device (the Direct3D row: textured
// quads in the vertex batch) against the DirectDraw row of the same
// library and against SDL2's software renderer (SDL_CreateSoftwareRenderer
// + SDL_RenderCopy on a surface of the same format), in one run: 64 x 64
// sprites on a 640 x 480 screen, colour-keyed, alpha 128 and additive, at
// 16 and 32 bits; and frames of 500 keyed small sprites (32 x 32, and 1 x 1
// for the fixed cost of a sprite), where the cost of a call outweighs the
// pixels. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "d3d/d3d.h"
#include "graphics/graphics.h"
#include "platform/testing.h"

namespace {

constexpr int kSprites = 64;  // per iteration
constexpr int kSide = 64;
constexpr int kFrameSprites = 500;  // per frame of small sprites
const int kSmallSides[] = {32, 1};

// Where the sprites go: spread over the screen, wholly inside it.
int SpriteX(int i) { return (i * 97) % (640 - kSide); }
int SpriteY(int i) { return (i * 61) % (480 - kSide); }

// Where the sprites of a frame go, wholly inside the screen.
int FrameX(int i, int side) { return (i * 97) % (640 - side); }
int FrameY(int i, int side) { return (i * 61) % (480 - side); }

// The sprite: a disc of colours on the transparent colour (black), scaled
// to the side; a 1 x 1 sprite is one coloured pixel.
uint32_t SpritePixel(int x, int y, int side = kSide) {
  if (side == 1) return 0xFF4080C0u;
  const int dx = x * 64 / side - 32, dy = y * 64 / side - 32;
  if (dx * dx + dy * dy > 30 * 30) return 0;
  return 0xFF000000u | uint32_t((x * 4) << 16 | (y * 4) << 8 | ((x + y) * 2));
}

enum Case { kKeyed, kAlpha, kAdd };
const char* const kCaseNames[] = {"keyed", "alpha 128", "additive"};

// The library started with or without the 3D device at a depth.
struct Library {
  bool device = false;
  int bits = 0;
  int sprite = -1;
  int small[2] = {-1, -1};  // kSmallSides
};
Library g_lib;

bool Ensure(bool device, int bits) {
  if (g_lib.sprite != -1 && g_lib.device == device && g_lib.bits == bits) return true;
  if (g_lib.sprite != -1) EndLibrary();
  g_lib = {};
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  plat::test::SetDirect3DAvailable(device);
  // A start without the device leaves these set for the next one.
  SetUse3DSurfaces(1);
  SetCoarseBlendFlag(0);
  SetLogOutput(0);
  SetDoubleStartAllowed(1);
  PresetWindowMode(0);
  SetScreenMode(640, 480, bits, -1);
  if (StartLibrary() != 0) return false;
  if (bool(GraphManage.D3DUsable) != device) return false;
  SetDrawScreen(-2);
  auto make = [](int side) {
    std::vector<uint32_t> pixels(size_t(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) pixels[size_t(y) * side + x] = SpritePixel(x, y, side);
    GraphImage image{};
    SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    image.width = image.height = side;
    image.pitch = side * 4;
    image.pixels = pixels.data();
    return CreateGraphFromGraphImage(&image, 1);
  };
  g_lib = {device, bits, make(kSide), {make(kSmallSides[0]), make(kSmallSides[1])}};
  return g_lib.sprite > 0 && g_lib.small[0] > 0 && g_lib.small[1] > 0;
}

void SetCase(Case c) {
  if (c == kKeyed) SetDrawBlendMode(0, 255);
  if (c == kAlpha) SetDrawBlendMode(1, 128);
  if (c == kAdd) SetDrawBlendMode(2, 255);
}

// arg 0: case; arg 1: bits; arg 2: 1 the 3D device, 0 the DirectDraw row.
void BM_Gralt(benchmark::State& state) {
  const bool device = state.range(2) != 0;
  if (!Ensure(device, int(state.range(1)))) return state.SkipWithError("library did not start as asked");
  SetCase(Case(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) DrawGraph(SpriteX(i), SpriteY(i), g_lib.sprite, 1);
    EndD3DScene();  // the batch reaches the surface
  }
  SetDrawBlendMode(0, 255);
  state.SetItemsProcessed(state.iterations() * kSprites * kSide * kSide);
}

// SDL2's software renderer on a surface of the screen's format.
void BM_Sdl(benchmark::State& state) {
  const Case c = Case(state.range(0));
  const uint32_t format = state.range(1) == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, int(state.range(1)), format);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  SDL_Surface* rgba = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      static_cast<uint32_t*>(rgba->pixels)[y * rgba->pitch / 4 + x] = SpritePixel(x, y) & 0xFFFFFF;
  SDL_Surface* sprite = SDL_ConvertSurfaceFormat(rgba, format, 0);
  SDL_SetColorKey(sprite, SDL_TRUE, 0);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, sprite);
  SDL_SetTextureBlendMode(texture, c == kAdd ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  SDL_SetTextureAlphaMod(texture, c == kAlpha ? 128 : 255);
  for (auto _ : state) {
    for (int i = 0; i < kSprites; ++i) {
      const SDL_Rect dst{SpriteX(i), SpriteY(i), kSide, kSide};
      SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
    SDL_RenderFlush(renderer);
  }
  state.SetItemsProcessed(state.iterations() * kSprites * kSide * kSide);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(rgba);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}

// A frame of 500 keyed small sprites. arg 0: index into kSmallSides; arg 1:
// bits; arg 2: 1 the 3D device, 0 the DirectDraw row.
void BM_GraltFrame(benchmark::State& state) {
  const int side = kSmallSides[state.range(0)];
  if (!Ensure(state.range(2) != 0, int(state.range(1)))) return state.SkipWithError("library did not start as asked");
  SetDrawBlendMode(0, 255);
  const int sprite = g_lib.small[state.range(0)];
  for (auto _ : state) {
    for (int i = 0; i < kFrameSprites; ++i) DrawGraph(FrameX(i, side), FrameY(i, side), sprite, 1);
    EndD3DScene();
  }
  state.SetItemsProcessed(state.iterations() * kFrameSprites);
}

void BM_SdlFrame(benchmark::State& state) {
  const int side = kSmallSides[state.range(0)];
  const uint32_t format = state.range(1) == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, int(state.range(1)), format);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(screen);
  SDL_Surface* rgba = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      static_cast<uint32_t*>(rgba->pixels)[y * rgba->pitch / 4 + x] = SpritePixel(x, y, side) & 0xFFFFFF;
  SDL_Surface* sprite = SDL_ConvertSurfaceFormat(rgba, format, 0);
  SDL_SetColorKey(sprite, SDL_TRUE, 0);
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, sprite);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  for (auto _ : state) {
    for (int i = 0; i < kFrameSprites; ++i) {
      const SDL_Rect dst{FrameX(i, side), FrameY(i, side), side, side};
      SDL_RenderCopy(renderer, texture, nullptr, &dst);
    }
    SDL_RenderFlush(renderer);
  }
  state.SetItemsProcessed(state.iterations() * kFrameSprites);
  SDL_DestroyTexture(texture);
  SDL_FreeSurface(sprite);
  SDL_FreeSurface(rgba);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(screen);
}

void FrameCases(benchmark::internal::Benchmark* b, bool withBackEnd) {
  for (int bits : {16, 32})
    for (int device : {1, 0})
      for (int side = 0; side < 2; ++side) {
        if (withBackEnd) b->Args({side, bits, device});
        else if (device) b->Args({side, bits});
      }
}

// Grouped by depth and back end, so that the library restarts seldom.
void Cases(benchmark::internal::Benchmark* b, bool withBackEnd) {
  for (int bits : {16, 32})
    for (int device : {1, 0})
      for (int c = kKeyed; c <= kAdd; ++c) {
        if (withBackEnd) b->Args({c, bits, device});
        else if (device) b->Args({c, bits});
      }
}
BENCHMARK(BM_Gralt)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, true); })->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_Sdl)->Apply([](benchmark::internal::Benchmark* b) { Cases(b, false); })->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_GraltFrame)->Apply([](benchmark::internal::Benchmark* b) { FrameCases(b, true); })->Repetitions(3)->ReportAggregatesOnly();
BENCHMARK(BM_SdlFrame)->Apply([](benchmark::internal::Benchmark* b) { FrameCases(b, false); })->Repetitions(3)->ReportAggregatesOnly();

// Keeps the median pixels per second of every run for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> rate;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name != "median") continue;
      auto it = r.counters.find("items_per_second");
      if (it != r.counters.end()) rate[r.run_name.function_name + "/" + r.run_name.args] = it->second;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SDL_Init(SDL_INIT_VIDEO);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_lib.sprite != -1) EndLibrary();
  std::printf("\n64 x 64 sprites, Mpixels/s (median)\n");
  std::printf("| case | bits | device | DirectDraw row | SDL2 software renderer | device / SDL2 | device / DirectDraw |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (int bits : {16, 32})
    for (int c = kKeyed; c <= kAdd; ++c) {
      const std::string args = std::to_string(c) + "/" + std::to_string(bits);
      const double dev = reporter.rate["BM_Gralt/" + args + "/1"], dd = reporter.rate["BM_Gralt/" + args + "/0"];
      const double sdl = reporter.rate["BM_Sdl/" + args];
      std::printf("| %s | %d | %.0f | %.0f | %.0f | %.2f | %.2f |\n", kCaseNames[c], bits, dev / 1e6, dd / 1e6,
                  sdl / 1e6, sdl > 0 ? dev / sdl : 0.0, dd > 0 ? dev / dd : 0.0);
    }
  std::printf("\n%d keyed sprites a frame, ns per sprite (median)\n", kFrameSprites);
  std::printf("| side | bits | device | DirectDraw row | SDL2 software renderer | device / SDL2 | device / DirectDraw |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (int bits : {16, 32})
    for (int side = 0; side < 2; ++side) {
      const std::string args = std::to_string(side) + "/" + std::to_string(bits);
      const double dev = reporter.rate["BM_GraltFrame/" + args + "/1"];
      const double dd = reporter.rate["BM_GraltFrame/" + args + "/0"];
      const double sdl = reporter.rate["BM_SdlFrame/" + args];
      auto ns = [](double rate) { return rate > 0 ? 1e9 / rate : 0.0; };
      std::printf("| %d | %d | %.0f | %.0f | %.0f | %.2f | %.2f |\n", kSmallSides[side], bits, ns(dev), ns(dd),
                  ns(sdl), sdl > 0 ? dev / sdl : 0.0, dd > 0 ? dev / dd : 0.0);
    }
  SDL_Quit();
  return 0;
}
