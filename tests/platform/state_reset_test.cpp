// What outlives a reset of the platform's state: handles are not given twice
// and sound buffers are not lost with their device.
#include <gtest/gtest.h>

#include "platform/dsound.h"
#include "platform/net.h"
#include "platform/testing.h"

namespace {

// Each test runs in a fresh process, so a layer that started its handles
// over would give the first handle again.
TEST(PlatformStateReset, SocketHandlesAreNotGivenAgainAfterTheLayerStops) {
  for (void (*stop)() : {+[] { plat::StopSockets(); }, +[] { plat::test::ResetSockets(); }}) {
    uint16_t granted = 0;
    (void)plat::StartSockets(0x0101, &granted);
    const plat::Socket before = plat::OpenStreamSocket();
    ASSERT_NE(before, 0u);
    plat::CloseSocket(before);
    stop();
    (void)plat::StartSockets(0x0101, &granted);
    const plat::Socket after = plat::OpenStreamSocket();
    ASSERT_NE(after, 0u);
    EXPECT_NE(after, before);
    plat::test::ResetSockets();
  }
}

TEST(PlatformStateReset, SoundBuffersOutliveTheirDevice) {
  plat::test::ClearFailures();
  plat::SoundDevice* device = plat::CreateSoundDevice();
  ASSERT_NE(device, nullptr);
  WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
  plat::SoundBuffer* buffer = plat::CreateSoundBuffer(device, plat::kSoundBufferCtrlVolume, 4096, &format);
  ASSERT_NE(buffer, nullptr);
  plat::ReleaseSoundDevice(device);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), 1);
  // The released device is forgotten: a new one may open.
  device = plat::CreateSoundDevice();
  EXPECT_NE(device, nullptr);
  EXPECT_TRUE(plat::PlaySoundBuffer(buffer, true));
  plat::ReleaseSoundBuffer(buffer);
  plat::ReleaseSoundDevice(device);
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), 0);
}

}  // namespace
