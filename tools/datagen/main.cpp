// datagen OUTPUT_FOLDER: writes the game's complete data set into the folder.
#include <cstdio>
#include <string>

#include "generate.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: datagen OUTPUT_FOLDER\n");
    return 2;
  }
  std::string error;
  if (!datagen::GenerateAll(argv[1], &error)) {
    std::fprintf(stderr, "datagen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
