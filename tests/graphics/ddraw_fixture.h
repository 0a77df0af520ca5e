#pragma once
// A started library with its 2D device, headless: full screen 640 x 480 x 16
// unless a test asks otherwise before Start().
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../core/library_fixture.h"
#include "graphics/graphics.h"
#include "platform/testing.h"

inline void ResetDeviceState() {
  plat::test::ResetDisplay();
  // The DirectDraw path, as on a machine without Direct3D, unless a suite
  // asks for the 3D device.
  plat::test::SetDirect3DAvailable(false);
  ScreenSetting.Reset();
  ScreenColorInfo = ColorInfo{};
  DeviceSwitch.Reset();
  DDrawData.Reset();
  CoarseBlendFlag = 0;
  SurfaceTransferMethod = 0;
}

// The full screen switched away from and back to in one go: the display is
// lost, and the inactive wait ends on activation with the devices made again.
inline void LoseTheDisplayAndComeBack() {
  plat::test::InjectActivation(false);
  plat::test::MarkAllSurfacesLost();
  plat::test::InjectActivation(true);
  for (int i = 0; i < 10 && ServiceMessages() == 0 && !IsAppActive(); ++i) {
  }
  ServiceMessages();
}

class DeviceTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ResetDeviceState();
    PresetWindowMode(0);
  }
  void TearDown() override {
    LibraryTest::TearDown();
    ResetDeviceState();
  }
  void Start(int w = 640, int h = 480, int bits = 16) {
    SetScreenMode(w, h, bits, -1);
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_NE(GetDirectDraw(), nullptr);
  }
  static std::vector<uint32_t> Frame(int* w = nullptr, int* h = nullptr) {
    std::vector<uint32_t> pixels;
    int fw = 0, fh = 0;
    EXPECT_TRUE(plat::test::GetPresentedFrame(&fw, &fh, &pixels));
    if (w) *w = fw;
    if (h) *h = fh;
    return pixels;
  }
  // Fills the back buffer with one pixel value through a lock.
  static void FillBack(uint32_t value) {
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    int w, h;
    GetScreenSize(&w, &h);
    const int bytes = GetScreenColorDepth() / 8;
    for (int y = 0; y < h; ++y) {
      auto* row = static_cast<uint8_t*>(pixels) + static_cast<size_t>(y) * pitch;
      for (int x = 0; x < w; ++x)
        for (int i = 0; i < bytes; ++i) row[x * bytes + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    UnlockGraph(-2);
  }
};
