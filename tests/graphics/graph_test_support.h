#pragma once
// Graphic tests on a started 32-bit screen (pixels compare exactly with
// 24-bit sources), with a reader of a graphic's pixels through LockGraph.
#include "ddraw_fixture.h"
#include "image_fixtures.h"

class GraphTest : public DeviceTest {
 protected:
  void StartScreen(int bits = 32) {
    Start(640, 480, bits);
    SetDrawScreen(-2);
  }
  // The graphic's pixels as 0x00RRGGBB through a lock of its surface.
  static std::vector<uint32_t> GraphPixels(int handle) {
    int w = 0, h = 0;
    EXPECT_EQ(GetGraphSize(handle, &w, &h), 0);
    int pitch = 0;
    void* pixels = nullptr;
    std::vector<uint32_t> out;
    if (LockGraph(handle, &pitch, &pixels) != 0) {
      ADD_FAILURE() << "lock failed";
      return out;
    }
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = static_cast<uint8_t*>(pixels) + int64_t(y) * pitch;
      for (int x = 0; x < w; ++x) {
        uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        out.push_back(v & 0xFFFFFF);
      }
    }
    UnlockGraph(handle);
    return out;
  }
  static std::vector<uint32_t> Rgb(const std::vector<uint32_t>& argb) {
    std::vector<uint32_t> out;
    for (uint32_t v : argb) out.push_back(v & 0xFFFFFF);
    return out;
  }
  static int LiveGraphs() { return GraphManage.GraphCount; }
};
