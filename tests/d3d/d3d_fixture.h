#pragma once
// A started library whose 2D device offers the 3D device: sprites, shapes
// and primitives go through the Direct3D row. Helpers read the device's
// recorded calls and the back buffer.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../graphics/drawing_support.h"
#include "d3d/d3d_internal.h"
#include "platform/testing.h"

class D3DTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    plat::test::SetDirect3DAvailable(true);
  }
  void TearDown() override {
    plat::test::RecordD3dCalls(false);
    plat::test::ClearD3dCalls();
    DrawingTest::TearDown();
    EXPECT_EQ(plat::test::LiveD3dDeviceCount(), 0);
    EXPECT_EQ(plat::test::LiveD3dObjectCount(), 0);
  }
  // A 640 x 480 screen drawn on the back buffer, with the device in use.
  void StartD3D(int bits = 16, int w = 640, int h = 480) {
    Start(w, h, bits);
    ASSERT_TRUE(GraphManage.D3DUsable);
    SetDrawScreen(-2);
  }
  static int MakeGraphic3D(int width, int height, std::vector<uint32_t> rgb, int alpha = 0) {
    if (rgb.size() == 1) rgb.assign(size_t(width) * height, rgb[0]);
    GraphImage image{};
    SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, alpha ? 0xFF000000u : 0);
    image.width = width;
    image.height = height;
    image.pitch = width * 4;
    image.pixels = rgb.data();
    return CreateGraphFromGraphImage(&image, 1);
  }
  static void Record() {
    plat::test::ClearD3dCalls();
    plat::test::RecordD3dCalls(true);
  }
  static std::vector<plat::test::D3dCall> Calls(const std::string& op) {
    std::vector<plat::test::D3dCall> out;
    for (const auto& c : plat::test::D3dCalls())
      if (c.op == op) out.push_back(c);
    return out;
  }
  static std::vector<ScreenVertex> Vertices(const plat::test::D3dCall& call) {
    std::vector<ScreenVertex> v(call.vertices.size() / sizeof(ScreenVertex));
    std::memcpy(v.data(), call.vertices.data(), v.size() * sizeof(ScreenVertex));
    return v;
  }
  static D3DDeviceRecord& Device() { return D3DDeviceTable[D3D.CurrentD3DDevice & 0xFFFF]; }
};
