#pragma once
// A started library drawing shapes into the back buffer, with helpers to
// read and seed the buffer (row padding included), to set the blend state,
// and to count how often a shape writes each pixel.
#include <cstring>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "raster/shape/shape.h"

enum class ScreenKind { k565, k555, kOther, k32, k8 };

class ShapeTest : public DeviceTest {
 protected:
  int bits = 16;
  int pitch = 0;
  int height = 0;
  std::mt19937 rng{4242};

  void StartAt(ScreenKind kind) {
    bits = kind == ScreenKind::k32 ? 32 : kind == ScreenKind::k8 ? 8 : 16;
    if (kind == ScreenKind::k555) plat::test::UseDisplay555(true);
    Start(640, 480, bits);
    SetDrawScreen(-2);
    if (kind == ScreenKind::kOther) {
      // Red at the bottom, blue at the top: neither fixed 16-bit layout.
      ScreenColorInfo.RedMask = 0x001F, ScreenColorInfo.RedShift = 0, ScreenColorInfo.RedWidth = 5;
      ScreenColorInfo.GreenMask = 0x07E0, ScreenColorInfo.GreenShift = 5, ScreenColorInfo.GreenWidth = 6;
      ScreenColorInfo.BlueMask = 0xF800, ScreenColorInfo.BlueShift = 11, ScreenColorInfo.BlueWidth = 5;
    }
    int w = 0;
    plat::GetDdSurfaceSize(DDrawData.Back, &w, &height);
    height = 64;  // the rows the tests draw into
    State().TargetInVideoMemory = 0;
  }
  static GraphDrawState& State() { return GraphManage.DrawState; }

  void Blend(int mode, int p, bool coarse = false) {
    State().BlendMode = mode;
    State().BlendParam = p;
    CoarseBlendFlag = coarse;
  }

  std::vector<uint8_t> Bytes() {
    void* p = nullptr;
    EXPECT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
    std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(pitch) * height);
    plat::UnlockDdSurface(DDrawData.Back);
    return out;
  }
  void SetBytes(const std::vector<uint8_t>& b) {
    void* p = nullptr;
    ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
    std::memcpy(p, b.data(), b.size());
    plat::UnlockDdSurface(DDrawData.Back);
  }
  std::vector<uint8_t> Filled(uint32_t v) {
    std::vector<uint8_t> b = Bytes();
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 640; ++x) Put(b, x, y, v);
    return b;
  }
  std::vector<uint8_t> Random() {
    std::vector<uint8_t> b = Bytes();
    for (size_t i = 0; i + 4 <= b.size(); i += 4) {
      const uint32_t v = uint32_t(rng());
      std::memcpy(&b[i], &v, 4);
    }
    return b;
  }
  uint32_t At(const std::vector<uint8_t>& b, int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + size_t(y) * pitch + size_t(x) * (bits / 8), bits / 8);
    return v;
  }
  void Put(std::vector<uint8_t>& b, int x, int y, uint32_t v) const {
    std::memcpy(b.data() + size_t(y) * pitch + size_t(x) * (bits / 8), &v, bits / 8);
  }

  using Counts = std::map<std::pair<int, int>, int>;
  // On a 32-bit screen cleared to 0, a coarse add at p = 255 of blue 1 adds
  // exactly 1 per write: the buffer then counts the writes of each pixel.
  template <class Draw>
  Counts CountWrites(Draw draw) {
    SetBytes(Filled(0));
    Blend(2, 255, true);
    draw();
    Blend(0, 255, false);
    const std::vector<uint8_t> b = Bytes();
    Counts out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < 640; ++x)
        if (uint32_t v = At(b, x, y)) out[{x, y}] = int(v);
    return out;
  }
};
