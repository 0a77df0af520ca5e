// Writes small valid X files, text and binary, into the fuzz seed folder:
// xfile_seeds <folder>.
#include <cstdio>
#include <string>

#include "xfile_fixtures.h"

namespace {
void Write(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  Write(dir + "/robot.x", AnimatedModelText());
  Write(dir + "/grid.x", LargeMeshText(40));
  Write(dir + "/binary.x", BinaryModel(false));
  Write(dir + "/binary64.x", BinaryModel(true));
  // Files whose cost once grew with the square of their size.
  Write(dir + "/close_braces.x", CloseBraceRunText(4000));
  Write(dir + "/brace_pairs.x", BracePairRunText(2000));
  Write(dir + "/counts_without_lists.x", CountsWithoutListsBinary(200));
  return 0;
}
