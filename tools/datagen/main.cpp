// datagen [--update] OUTPUT_FOLDER: writes the game's data set into the
// folder. With --update it writes only what is missing, unless the folder
// was made by another build of the generator: then everything.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "generate.h"

namespace {

// Names this build of the generator: a hash of its own program file.
std::string Fingerprint() {
  FILE* f = std::fopen("/proc/self/exe", "rb");
  if (!f) return "unknown";
  uint64_t h = 14695981039346656037ull;
  unsigned char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    for (size_t i = 0; i < n; ++i) h = (h ^ buffer[i]) * 1099511628211ull;
  }
  std::fclose(f);
  char text[32];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const bool update = argc == 3 && std::strcmp(argv[1], "--update") == 0;
  if (argc != 2 && !update) {
    std::fprintf(stderr, "usage: datagen [--update] OUTPUT_FOLDER\n");
    return 2;
  }
  std::string error;
  const bool ok = update ? datagen::UpdateDataSet(argv[2], Fingerprint(), &error)
                         : datagen::GenerateAll(argv[1], &error);
  if (!ok) {
    std::fprintf(stderr, "datagen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
