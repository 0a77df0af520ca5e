/*
 * Sets up and tears down the shared sound-test fixture. SetUp moves into a per-test directory, or
 * into the one a death-test parent names in the environment. It then resets the globals and the
 * log, switches the platform layer to a virtual clock and opens the sound device; TearDown closes
 * the device and undoes the platform settings. LogText reads back the log written in that
 * directory, CountOf counts phrases in it, and MemSource presents a byte block through the
 * memory-stream callbacks.
 */
#include "sound_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/system_data.h"
#include "platform/testing.h"
#include "test_support.h"

void SoundTest::SetUp() {
  // A death test's child writes its log where the parent reads it.
  const char* shared = std::getenv("GRALT_TEST_SHARED_DIR");
  const std::string dir = shared != nullptr ? shared : TestProcessDir();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  WinData.ResetAll();
  std::strcpy(WinData.StartDirectory, dir.c_str());
  // No window: message servicing must not wait for an activation.
  WinData.AlwaysRun = 1;
  // Removing the old log means LogText sees only this test's lines.
  unlink((dir + "/AppLog.txt").c_str());
  ResetLog();
  plat::test::ClearFailures();
  plat::test::ResetSoundCaps();
  // Headless, the cursors follow the clock: a frozen one leaves them to StepMixer.
  plat::test::UseVirtualClock(true, 1000);
  ASSERT_EQ(InitSoundDevice(), 0);
}

void SoundTest::TearDown() {
  TermSoundDevice();
  plat::test::ClearFailures();
  plat::test::ResetSoundCaps();
  plat::test::UseVirtualClock(false);
  SoundDeviceMode = 0;
}

void ShareLogWithDeathTestChild(bool on) {
  if (on) {
    setenv("GRALT_TEST_SHARED_DIR", TestProcessDir().c_str(), 1);
  } else {
    unsetenv("GRALT_TEST_SHARED_DIR");
  }
}

std::string LogText() {
  auto bytes = ReadFileBytes(std::string(WinData.StartDirectory) + "/AppLog.txt");
  return std::string(bytes.begin(), bytes.end());
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches: "aa" occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

MemSource::MemSource(const Bytes& bytes)
    : stream(OpenMemStream(const_cast<unsigned char*>(bytes.data()),
                           static_cast<int32_t>(bytes.size()))) {
  const StreamAccess* a = GetMemStreamAccess();
  // Packs the memory-stream callbacks with this stream as their context; the destructor closes the
  // stream.
  source = StreamSource{a->Tell, a->Seek, a->Read, a->Eof, a->Close, stream};
}

MemSource::~MemSource() { CloseMemStream(stream); }
