// MIDI files: the check that every length stays inside the file must never
// read outside the input, whatever it holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/midi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so any overread shows.
  std::vector<uint8_t> bytes(data, data + size);
  plat::IsMidiFileValid(bytes.data(), bytes.size());
  return 0;
}
