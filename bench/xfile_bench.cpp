// Reading a 50,000-triangle text X file from memory: our parser (alone, and
// with the set-up that makes the model drawable) against Assimp's .x import
// of the same bytes (no post-processing). Prints the ratios at the end.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "d3d/d3d.h"
#include "d3d/model/model.h"
#include "xfile_fixtures.h"

namespace {

// Built on the first call, before any timed loop, and shared by every benchmark and by main, so
// each reads identical bytes.
const std::string& File() {
  static const std::string file = LargeMeshText(50000);
  return file;
}

void BM_GraltParse(benchmark::State& state) {
  const std::string& file = File();
  for (auto _ : state) {
    // A fresh model each iteration, deleted at its end, so each parse starts empty and memory
    // doesn't build up across iterations.
    const int handle = CreateModelData();
    if (ParseXFile(file.c_str(), static_cast<int32_t>(file.size()), handle) != 0) state.SkipWithError("parse");
    benchmark::DoNotOptimize(GetModelData(handle)->LastObject);
    DeleteModel(handle);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_GraltParse)->Unit(benchmark::kMillisecond);

void BM_GraltParseAndSetUp(benchmark::State& state) {
  const std::string& file = File();
  for (auto _ : state) {
    const int handle = CreateModelData();
    // Because of the short-circuit, set-up runs only after a successful parse; either failure
    // skips the benchmark with the same message.
    if (ParseXFile(file.c_str(), static_cast<int32_t>(file.size()), handle) != 0 || SetupModelObjects(handle) != 0)
      state.SkipWithError("set-up");
    benchmark::DoNotOptimize(GetModelData(handle)->LastObject);
    DeleteModel(handle);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_GraltParseAndSetUp)->Unit(benchmark::kMillisecond);

void BM_AssimpImport(benchmark::State& state) {
  const std::string& file = File();
  for (auto _ : state) {
    Assimp::Importer importer;
    // Flags 0 asks for no post-processing, and "x" tells Assimp the format, since bytes in memory
    // have no file name to judge by.
    const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "x");
    // Checks that Assimp read the same geometry: one mesh of 50000 faces.
    if (!scene || scene->mNumMeshes != 1 || scene->mMeshes[0]->mNumFaces != 50000) state.SkipWithError("assimp");
    benchmark::DoNotOptimize(scene);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_AssimpImport)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Records only plain iteration runs without errors, leaving out aggregate rows, in the
  // benchmark's own unit (milliseconds here), then prints them as usual.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

// Has its own main instead of BENCHMARK_MAIN so that the reporter can be installed and its times
// read after the runs.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.times;
  const auto assimp = t.find("BM_AssimpImport");
  std::printf("\nfile: %zu bytes, 50000 triangles\n", File().size());
  // Ratios print only for benchmarks that ran; a filter that leaves out Assimp or ours prints just
  // the file size.
  if (assimp != t.end()) {
    for (const char* ours : {"BM_GraltParse", "BM_GraltParseAndSetUp"}) {
      const auto o = t.find(ours);
      // A ratio above 1 means ours is faster: Assimp at 30 ms against ours at 10 ms prints 3.00x.
      if (o != t.end())
        std::printf("%-22s %8.2f ms   Assimp %8.2f ms   Assimp / ours = %.2fx\n", ours, o->second, assimp->second,
                    assimp->second / o->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
