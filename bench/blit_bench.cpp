// The software blits and fills through the library's public drawing calls,
// side by side in one run with what a user would pick instead: SDL2's
// SDL_BlitSurface / SDL_BlitScaled / SDL_FillRect (and its software
// renderer for blended fills) on surfaces of the same format with the same
// settings, and memcpy of the same destination bytes as the limit. A 64 x 64
// sprite and a whole 640 x 480 image (stretches: 320 x 240 doubled), at 16
// and 32 bits. Each case runs with repetitions; the table at the end gives
// the medians and the ratios (above 1: ours is faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "graphics/graphics.h"

namespace {

// Selects the timed call in each implementation: DrawGraph / SDL_BlitSurface for kBlit,
// DrawExtendGraph / SDL_BlitScaled for kStretch, and DrawBox / SDL_FillRect or the software
// renderer for kFill.
enum class Kind { kBlit, kStretch, kFill };

struct Case {
  const char* name;
  Kind kind;
  int mode;   // our blend mode (0 none, 1 alpha, 2 add)
  int param;  // blend parameter, also SDL's alpha modulation
  // Copied into CoarseBlendFlag for our rows only, so a coarse row and its exact twin give SDL2
  // and memcpy the same work.
  int coarse;
  // Passed as the transparency flag to our draw calls and turns on SDL's colour key; fill rows
  // ignore it.
  bool keyed;
};

// Each row runs at 2 depths, 2 sizes and 3 implementations, so 14 rows register 168 benchmarks.
const Case kCases[] = {
    {"copy", Kind::kBlit, 0, 255, 0, false},
    {"keyed copy", Kind::kBlit, 0, 255, 0, true},
    {"alpha 128 coarse", Kind::kBlit, 1, 128, 1, false},
    {"alpha 128 exact", Kind::kBlit, 1, 128, 0, false},
    {"alpha 100 coarse", Kind::kBlit, 1, 100, 1, false},
    {"alpha 100 exact", Kind::kBlit, 1, 100, 0, false},
    {"add 128 exact", Kind::kBlit, 2, 128, 0, false},
    {"add 128 coarse", Kind::kBlit, 2, 128, 1, false},
    {"keyed alpha 100 coarse", Kind::kBlit, 1, 100, 1, true},
    {"2x stretch", Kind::kStretch, 0, 255, 0, false},
    {"2x stretch keyed", Kind::kStretch, 0, 255, 0, true},
    {"filled box", Kind::kFill, 0, 255, 0, false},
    {"filled box alpha 100 coarse", Kind::kFill, 1, 100, 1, false},
    {"filled box alpha 100 exact", Kind::kFill, 1, 100, 0, false},
};

constexpr int kScreenW = 640, kScreenH = 480;
// Both Picture and the two libraries use this colour, so the keyed blocks that Picture draws are
// the ones both sides skip.
constexpr uint8_t kKeyR = 255, kKeyG = 0, kKeyB = 255;

// The source pictures as 0xAARRGGBB: colour noise with blocks of the key.
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h);
  // A fixed seed means every call with the same size returns the same pixels, so ours and SDL2
  // start from identical sources.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Linear congruential step. The top 24 bits (seed >> 8) become the RGB under an opaque alpha
      // byte, and the step runs on key pixels too.
      seed = seed * 1664525u + 1013904223u;
      // Keys whole 8 x 8 blocks whose block coordinates sum to a multiple of 3. Pixel (16, 8) is
      // in block (2, 1), and 3 % 3 == 0, so it is key; pixel (17, 3) is in block (2, 0), so it is
      // not.
      const bool key = ((x / 8) + (y / 8)) % 3 == 0;
      px[size_t(y) * w + x] = key ? 0xFF000000u | kKeyR << 16 | kKeyG << 8 | kKeyB : 0xFF000000u | (seed >> 8);
    }
  return px;
}

// Sizes of one case: the source, and the destination rectangle at (x, y).
struct Geometry {
  int srcW, srcH, x, y, w, h;
};
// Sprite rows place a 64 x 64 source at (100, 100), and stretching doubles it to 128 x 128. Full
// rows cover the screen, and the stretch scales a 320 x 240 source up to 640 x 480.
Geometry GeometryOf(const Case& c, bool full) {
  if (c.kind == Kind::kStretch)
    return full ? Geometry{kScreenW / 2, kScreenH / 2, 0, 0, kScreenW, kScreenH} : Geometry{64, 64, 100, 100, 128, 128};
  return full ? Geometry{kScreenW, kScreenH, 0, 0, kScreenW, kScreenH} : Geometry{64, 64, 100, 100, 64, 64};
}

// ---------------------------------------------------------------------------
// Ours
// ---------------------------------------------------------------------------
struct Library {
  // 0 means the library has not been started yet.
  int depth = 0;
  // Emptied on every depth change, so each depth builds its own graphs.
  std::map<std::pair<int, int>, int> graphs;  // by source size
} g_library;

// The first call starts the library; later calls only change the screen mode. It returns false
// unless the screen ends up at the asked depth, and Ours then skips the case.
bool UseDepth(int depth) {
  if (g_library.depth == depth) return true;
  if (g_library.depth == 0) {
    // The dummy drivers let the run go on without a display or sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SetLogOutput(0);
    SetDoubleStartAllowed(1);
    PresetWindowMode(0);
    // Before the start only StartLibrary's result is checked, not this call's.
    SetScreenMode(kScreenW, kScreenH, depth, -1);
    if (StartLibrary() != 0) return false;
  } else if (SetScreenMode(kScreenW, kScreenH, depth, -1) != 0) {
    return false;
  }
  g_library.graphs.clear();
  g_library.depth = depth;
  SetDrawScreen(-2);
  return GetScreenColorDepth() == depth;
}

int GraphOf(int w, int h) {
  auto it = g_library.graphs.find({w, h});
  if (it != g_library.graphs.end()) return it->second;
  std::vector<uint32_t> px = Picture(w, h);
  // The zero-initialised image leaves every alpha field at 0, so the graph gets plain xRGB laid
  // out like Picture's 0xAARRGGBB.
  GraphImage image{};
  image.format.BitsPerPixel = 32;
  image.format.BytesPerPixel = 4;
  image.format.RedWidth = image.format.GreenWidth = image.format.BlueWidth = 8;
  image.format.RedShift = 16, image.format.GreenShift = 8, image.format.BlueShift = 0;
  image.format.RedMask = 0xFF0000, image.format.GreenMask = 0xFF00, image.format.BlueMask = 0xFF;
  image.width = w, image.height = h, image.pitch = w * 4, image.pixels = px.data();
  SetCreateGraphAlphaFlag(0);
  const int handle = CreateGraphFromGraphImage(&image, 0);
  // Every graph gets the key colour; whether it takes effect depends on the keyed flag in each
  // draw call.
  SetGraphTransColor(handle, kKeyR, kKeyG, kKeyB);
  g_library.graphs[{w, h}] = handle;
  return handle;
}

void Ours(benchmark::State& state, Case c, int depth, bool full) {
  if (!UseDepth(depth)) return state.SkipWithError("no screen");
  const Geometry g = GeometryOf(c, full);
  // Fills draw no graph, so they build none.
  const int handle = c.kind == Kind::kFill ? -1 : GraphOf(g.srcW, g.srcH);
  // Set once before the loop and reset after it, so the next case starts from a plain copy.
  SetDrawBlendMode(c.mode, c.param);
  CoarseBlendFlag = c.coarse;
  // Converted to the screen's format once, outside the timed loop.
  const int colour = RgbToScreenColor(40, 120, 200);
  for (auto _ : state) {
    switch (c.kind) {
      case Kind::kBlit: DrawGraph(g.x, g.y, handle, c.keyed); break;
      case Kind::kStretch: DrawExtendGraph(g.x, g.y, g.x + g.w, g.y + g.h, handle, c.keyed); break;
      case Kind::kFill: DrawBox(g.x, g.y, g.x + g.w, g.y + g.h, colour, 1); break;
    }
  }
  SetDrawBlendMode(0, 255);
  CoarseBlendFlag = 0;
  // Counts destination pixels: a 64 x 64 stretch row counts 128 x 128 = 16384 per call.
  state.SetItemsProcessed(state.iterations() * int64_t(g.w) * g.h);
}

// ---------------------------------------------------------------------------
// SDL2
// ---------------------------------------------------------------------------
uint32_t SdlFormat(int depth) { return depth == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888; }

// Goes through ARGB8888 because that is Picture's layout. The conversion makes a new surface in
// the screen's format, which drops alpha, so px may go once this returns.
SDL_Surface* SdlPicture(int w, int h, int depth) {
  std::vector<uint32_t> px = Picture(w, h);
  SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormatFrom(px.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* out = SDL_ConvertSurfaceFormat(argb, SdlFormat(depth), 0);
  SDL_FreeSurface(argb);
  return out;
}

struct SdlWorld {
  bool started = false;
} g_sdl;

void Sdl(benchmark::State& state, Case c, int depth, bool full) {
  if (!g_sdl.started) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no SDL");
    g_sdl.started = true;
  }
  const Geometry g = GeometryOf(c, full);
  // Each benchmark builds and frees its own screen, so no state carries between SDL rows.
  SDL_Surface* screen = SDL_CreateRGBSurfaceWithFormat(0, kScreenW, kScreenH, depth, SdlFormat(depth));
  SDL_Surface* sprite = c.kind == Kind::kFill ? nullptr : SdlPicture(g.srcW, g.srcH, depth);
  SDL_Renderer* renderer = nullptr;
  if (sprite) {
    if (c.keyed) SDL_SetColorKey(sprite, SDL_TRUE, SDL_MapRGB(sprite->format, kKeyR, kKeyG, kKeyB));
    // The alpha modulation is set even for mode 0; the rows that use mode 0 have a parameter of
    // 255.
    SDL_SetSurfaceBlendMode(sprite, c.mode == 1   ? SDL_BLENDMODE_BLEND
                                    : c.mode == 2 ? SDL_BLENDMODE_ADD
                                                  : SDL_BLENDMODE_NONE);
    SDL_SetSurfaceAlphaMod(sprite, Uint8(c.param));
  } else if (c.mode != 0) {
    renderer = SDL_CreateSoftwareRenderer(screen);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 40, 120, 200, Uint8(c.param));
  }
  const Uint32 colour = SDL_MapRGB(screen->format, 40, 120, 200);
  const SDL_Rect rect{g.x, g.y, g.w, g.h};
  for (auto _ : state) {
    // SDL_BlitSurface and SDL_BlitScaled write the clipped rectangle back into d, so each call
    // gets a fresh copy.
    SDL_Rect d = rect;
    switch (c.kind) {
      case Kind::kBlit: SDL_BlitSurface(sprite, nullptr, screen, &d); break;
      case Kind::kStretch: SDL_BlitScaled(sprite, nullptr, screen, &d); break;
      case Kind::kFill:
        if (renderer) SDL_RenderFillRect(renderer, &d);
        else SDL_FillRect(screen, &d, colour);
        break;
    }
  }
  if (renderer) SDL_DestroyRenderer(renderer);
  if (sprite) SDL_FreeSurface(sprite);
  SDL_FreeSurface(screen);
  state.SetItemsProcessed(state.iterations() * int64_t(g.w) * g.h);
}

// memcpy of the destination rectangle's rows from a source of its size.
void Memcpy(benchmark::State& state, Case c, int depth, bool full) {
  const Geometry g = GeometryOf(c, full);
  // Gives 2 or 4 bytes per pixel.
  const int bytes = depth / 8;
  const size_t row = size_t(g.w) * bytes;
  // Rows lie a screen row plus 32 bytes apart. At 16 bits the pitch is 1312, so the sprite's first
  // row at (100, 100) starts at 100 * 1312 + 200 = 131400.
  const size_t dstPitch = size_t(kScreenW) * bytes + 32;
  std::vector<uint8_t> src(row * g.h, 0x5A), dst(dstPitch * kScreenH);
  for (auto _ : state) {
    // Stretch rows copy the destination size (128 x 128), not the source size.
    for (int y = 0; y < g.h; ++y)
      std::memcpy(dst.data() + (size_t(g.y) + y) * dstPitch + size_t(g.x) * bytes, src.data() + row * y, row);
    // Keeps the stores from being optimised away, since dst is never read.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(g.w) * g.h);
}

// ---------------------------------------------------------------------------
// The table of medians
// ---------------------------------------------------------------------------
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median;  // by benchmark name, ns per call
  // Only the median aggregates are kept; everything still goes on to the normal console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        median[r.run_name.function_name] = r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

// The names given at registration and at lookup must match exactly, for example
// "copy/16/64x64/ours".
std::string NameOf(const Case& c, int depth, bool full, const char* impl) {
  return std::string(c.name) + "/" + std::to_string(depth) + "/" + (full ? "640x480" : "64x64") + "/" + impl;
}

// The machine's load (1, 5 and 15 minute averages): the figures are only
// as quiet as the machine was.
std::string LoadNow() {
  double load[3] = {0, 0, 0};
  // getloadavg returns the number of samples it filled; anything short of 3 prints "unknown".
  if (getloadavg(load, 3) != 3) return "unknown";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string loadBefore = LoadNow();
  const int reps = std::getenv("GRALT_BENCH_REPS") ? std::atoi(std::getenv("GRALT_BENCH_REPS")) : 7;
  // Our library first at each depth (a depth change rebuilds the screen).
  for (int depth : {16, 32})
    for (bool full : {false, true})
      for (const Case& c : kCases)
        for (const char* impl : {"ours", "sdl2", "memcpy"}) {
          // The lambda copies c, depth, full and impl. impl points to a string literal and stays
          // valid; its first letter picks the implementation.
          auto* b = benchmark::RegisterBenchmark(NameOf(c, depth, full, impl).c_str(), [=](benchmark::State& s) {
            if (impl[0] == 'o') Ours(s, c, depth, full);
            else if (impl[0] == 's') Sdl(s, c, depth, full);
            else Memcpy(s, c, depth, full);
          });
          // Only the aggregates are displayed, and the median among them reaches TableReporter.
          // Each repetition runs for at least 0.05 s.
          b->Repetitions(reps)->DisplayAggregatesOnly(true)->MinTime(0.05);
        }
  // Runs after registration, so command-line flags such as a filter also apply to these
  // benchmarks.
  benchmark::Initialize(&argc, argv);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nload average before %s, after %s\n", loadBefore.c_str(), LoadNow().c_str());
  std::printf("%-30s %5s %8s %12s %12s %12s %10s %10s\n", "operation", "bits", "size", "ours us", "SDL2 us",
              "memcpy us", "ours/SDL2", "ours/memcpy");
  for (int depth : {16, 32})
    for (bool full : {false, true})
      for (const Case& c : kCases) {
        // A name with no median reads as 0, which also turns that row's ratio into 0.
        auto at = [&](const char* impl) {
          auto it = reporter.median.find(NameOf(c, depth, full, impl));
          return it == reporter.median.end() ? 0.0 : it->second;
        };
        const double ours = at("ours"), sdl = at("sdl2"), mem = at("memcpy");
        // Rows where our run was skipped or filtered out are left out of the table.
        if (ours <= 0) continue;
        // Times are in ns and are divided by 1000 to print µs. A ratio of the other time over ours
        // above 1 means ours is faster.
        std::printf("%-30s %5d %8s %12.2f %12.2f %12.2f %10.2f %10.2f\n", c.name, depth, full ? "640x480" : "64x64",
                    ours / 1000, sdl / 1000, mem / 1000, sdl / ours, mem / ours);
      }
  benchmark::Shutdown();
  return 0;
}
