#pragma once
// Drawing tests on a started screen: solid-colour graphics made from memory,
// and readers of the back buffer through LockGraph.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graph_test_support.h"

class DrawingTest : public GraphTest {
 public:
  // A width x height graphic of 0x00RRGGBB pixels given row by row (one
  // colour for all when the list has a single entry), for the Direct3D row
  // when use3D is set and the device is in use.
  static int MakeGraphic(int width, int height, std::vector<uint32_t> rgb, int use3D = 0) {
    if (rgb.size() == 1) rgb.assign(size_t(width) * height, rgb[0]);
    GraphImage image{};
    SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    image.pixels = rgb.data();
    return CreateGraphFromGraphImage(&image, use3D);
  }
  // The back buffer as screen pixel values, row by row.
  static std::vector<uint32_t> BackPixels() {
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    const int bytes = GetScreenColorDepth() / 8;
    int pitch = 0;
    void* pixels = nullptr;
    std::vector<uint32_t> out;
    if (LockGraph(-2, &pitch, &pixels) != 0) {
      ADD_FAILURE() << "lock failed";
      return out;
    }
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = static_cast<uint8_t*>(pixels) + int64_t(y) * pitch;
      for (int x = 0; x < w; ++x) {
        uint32_t v = 0;
        std::memcpy(&v, row + x * bytes, bytes);
        out.push_back(v);
      }
    }
    UnlockGraph(-2);
    return out;
  }
  static uint32_t BackPixel(const std::vector<uint32_t>& back, int x, int y) {
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    return back[size_t(y) * w + x];
  }
};
