#pragma once
// Shared set-up of the sound tests: an open sound device with the log on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gralt.h"
#include "sound/sound.h"
#include "sound_files.h"

// Opens the device in SetUp, closes it in TearDown.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

std::string LogText();
// Death-test children re-run the test in a directory of their own; this
// makes them log into the parent's.
void ShareLogWithDeathTestChild(bool on);
size_t CountOf(const std::string& text, const std::string& part);

// A stream over a block, as the loaders build it.
struct MemSource {
  explicit MemSource(const Bytes& bytes);
  ~MemSource();
  MemStream* stream;
  StreamSource source;
};
