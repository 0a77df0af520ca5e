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
  // A 24-bit BMP file of one colour.
  static void WriteSolidBmp(const std::string& name, int w, int h, uint32_t rgb) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<unsigned char> b(54 + size_t(row) * h, 0);
    auto put = [&b](size_t at, uint32_t v, int n) {
      for (int i = 0; i < n; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) put(54 + size_t(y) * row + size_t(x) * 3, rgb, 3);
    WriteFileBytes(name, b);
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

// Both drawing rows at both screen depths: what most drawing tables run on.
struct RowDepth {
  bool direct3D;
  int bits;
};

inline auto BothRowsAndDepths() {
  return ::testing::Values(RowDepth{false, 16}, RowDepth{false, 32}, RowDepth{true, 16}, RowDepth{true, 32});
}

inline std::string RowDepthName(const ::testing::TestParamInfo<RowDepth>& info) {
  return std::string(info.param.direct3D ? "Direct3D" : "DirectDraw") + std::to_string(info.param.bits);
}
