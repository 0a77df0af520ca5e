// The 3D device on its own: rasterisation rules, the fast rectangle path
// and the general path against the reference model over random cases
// (whole buffers, row padding included), states, the 3D pipeline, loads,
// references and the test controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "d3d_reference.h"
#include "platform/d3d.h"
#include "platform/ddraw.h"
#include "platform/testing.h"
#include "raster/simd.h"

namespace {

using plat::DdPixelFormat;

// Describes a pixel layout by its bit depth and its red, green, blue and alpha masks; an alpha
// mask of 0 means the layout has no alpha.
struct FormatCase {
  const char* name;
  uint32_t bits, r, g, b, a;
};
// Tests index this table by number and Lit reads the target as kFormats[0], so entry 0 must stay
// 565 and entry 4 x888; pick(6) in the random tests also counts on six entries.
const FormatCase kFormats[] = {
    {"565", 16, 0xF800, 0x07E0, 0x001F, 0},
    {"555", 16, 0x7C00, 0x03E0, 0x001F, 0},
    {"1555", 16, 0x7C00, 0x03E0, 0x001F, 0x8000},
    {"4444", 16, 0x0F00, 0x00F0, 0x000F, 0xF000},
    {"x888", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0},
    {"8888", 32, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u},
};

// The same case becomes both the device's pixel format and the reference model's format, so both
// sides read a layout alike; RefFormat's byte count is bits / 8, which is 2 for the 16-bit cases
// and 4 for the 32-bit ones.
DdPixelFormat PixelFormatOf(const FormatCase& f) { return plat::test::D3dFormatRgb(f.bits, f.r, f.g, f.b, f.a); }
d3dref::Format RefFormat(const FormatCase& f) { return {int(f.bits / 8), {f.r, f.g, f.b, f.a}}; }

// Screen vertex with both colours and one texture pair.
struct Vtx {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// These flags must describe Vtx field for field and in order. Every DrawD3dPrimitive call here
// passes Vtx arrays with this layout, and the last test compares the recorded call byte for byte
// against one.
constexpr uint32_t kFvfFull = plat::kFvfXyzRhw | plat::kFvfDiffuse | plat::kFvfSpecular | (1u << 8);

// Each test builds its device through Make or Remake and the fixture owns the pointers. TearDown
// releases the device, depth, target, 3D object and draw device in that order, then checks that no
// device is left alive.
class D3dDeviceTest : public ::testing::Test {
 protected:
  plat::DdDevice* dd = nullptr;
  plat::D3dObject* object = nullptr;
  plat::D3dDevice* dev = nullptr;
  plat::DdSurface* target = nullptr;
  plat::DdSurface* depth = nullptr;

  void SetUp() override {
    // Resetting first keeps fault injections and availability settings made by an earlier test
    // from reaching this one.
    plat::test::ResetDirect3D();
    plat::test::ClearFailures();
    dd = plat::CreateDdDevice(nullptr);
    ASSERT_NE(dd, nullptr);
    ASSERT_TRUE(plat::InitializeDdDevice(dd, nullptr));
    // The 3D object obtained here is what every Make uses to create a device.
    ASSERT_TRUE(plat::QueryD3d(dd, &object));
  }
  void TearDown() override {
    plat::ReleaseD3dDevice(dev);
    plat::ReleaseDdSurface(depth);
    plat::ReleaseDdSurface(target);
    plat::ReleaseD3d(object);
    plat::ReleaseDdDevice(dd);
    EXPECT_EQ(plat::test::LiveD3dDeviceCount(), 0);
    plat::test::ResetDirect3D();
  }
  // This uses EXPECT_NE rather than ASSERT_NE because gtest's ASSERT macros only work in functions
  // returning void; a failed creation hands nullptr back to the caller.
  plat::DdSurface* Surface(int w, int h, uint32_t caps, const DdPixelFormat& f) {
    plat::DdSurfaceDesc d{};
    d.Caps = caps;
    d.Width = w;
    d.Height = h;
    d.HasPixelFormat = true;
    d.PixelFormat = f;
    plat::DdSurface* s = plat::CreateDdSurface(dd, &d);
    EXPECT_NE(s, nullptr);
    return s;
  }
  // A device on a w x h render target of the format, inside a scene.
  void Make(int w, int h, const FormatCase& f, bool withDepth = false) {
    target = Surface(w, h, plat::kCapsOffscreenPlain | plat::kCaps3DDevice, PixelFormatOf(f));
    if (withDepth) {
      // The depth surface has the size of the target and is attached to it before the device is
      // created on the target.
      depth = Surface(w, h, plat::kCapsZBuffer, plat::test::D3dFormatDepth(16, false));
      ASSERT_TRUE(plat::AttachDdSurface(target, depth));
    }
    ASSERT_TRUE(plat::CreateD3dDevice(object, &plat::kD3dHalDevice, target, &dev));
    // The device is left inside a scene, because DrawingNeedsAScene shows that draws outside one
    // fail.
    ASSERT_TRUE(plat::BeginD3dScene(dev));
  }
  // Make again, after releasing the device and surfaces of the last round.
  void Remake(int w, int h, const FormatCase& f, bool withDepth = false) {
    plat::ReleaseD3dDevice(dev);
    plat::ReleaseDdSurface(depth);
    plat::ReleaseDdSurface(target);
    // Nulling the pointers keeps TearDown, or a Make that stops part way, from releasing the old
    // objects a second time.
    dev = nullptr, depth = nullptr, target = nullptr;
    Make(w, h, f, withDepth);
  }
  // The copy takes pitch bytes per row, padding included, so comparisons also catch writes past
  // the last pixel of a row.
  static d3dref::Buffer Snapshot(plat::DdSurface* s, d3dref::Format f) {
    void* p = nullptr;
    int pitch = 0, w = 0, h = 0;
    EXPECT_TRUE(plat::GetDdSurfaceMemory(s, &p, &pitch, &w, &h, nullptr));
    return d3dref::Buffer(w, h, pitch, f, static_cast<const uint8_t*>(p));
  }
  // Fills every row's full pitch, padding included, with random bytes, so a byte the device should
  // leave alone is unlikely to match by chance.
  static void Fill(plat::DdSurface* s, std::mt19937& rng) {
    void* p = nullptr;
    int pitch = 0, w = 0, h = 0;
    plat::GetDdSurfaceMemory(s, &p, &pitch, &w, &h, nullptr);
    auto* b = static_cast<uint8_t*>(p);
    for (int i = 0; i < pitch * h; ++i) b[i] = uint8_t(rng());
  }
  void Set(uint32_t state, uint32_t value) { ASSERT_TRUE(plat::SetD3dRenderState(dev, state, value)); }
  void Stage(uint32_t type, uint32_t value) { ASSERT_TRUE(plat::SetD3dTextureStageState(dev, 0, type, value)); }
  // Stage 0 passes argument 2, the vertex diffuse colour, for both colour and alpha, so no texture
  // affects the pixels.
  void Untextured() {
    Stage(plat::kTssColorOp, plat::kTopSelectArg2);
    Stage(plat::kTssAlphaOp, plat::kTopSelectArg2);
    Stage(plat::kTssColorArg2, plat::kTaDiffuse);
    Stage(plat::kTssAlphaArg2, plat::kTaDiffuse);
  }
  // Pixels of the 565 target that are not 0, as (x, y).
  std::vector<std::pair<int, int>> Lit() {
    // Reading as 565 is only meaningful on a 2-byte target. The scan goes row by row, so front()
    // is the top-left lit pixel and back() the last one.
    const d3dref::Buffer b = Snapshot(target, RefFormat(kFormats[0]));
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x)
        if (b.Get(x, y)) out.push_back({x, y});
    return out;
  }
};

// Where two buffers of one layout first differ ("" when they agree).
std::string Difference(const d3dref::Buffer& got, const d3dref::Buffer& want) {
  // Equal bytes, padding included, need no scan.
  if (got.bytes == want.bytes) return "";
  for (int y = 0; y < got.h; ++y)
    for (int x = 0; x < got.pitch / got.f.bytes; ++x) {
      uint32_t a = 0, b = 0;
      std::memcpy(&a, got.bytes.data() + size_t(y) * got.pitch + size_t(x) * got.f.bytes, got.f.bytes);
      std::memcpy(&b, want.bytes.data() + size_t(y) * want.pitch + size_t(x) * want.f.bytes, want.f.bytes);
      if (a != b) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d): %08x, want %08x", x, y, a, b);
        return text;
      }
    }
  // This is reached only when the bytes differ outside every whole pixel of the rows, for example
  // in a tail shorter than one pixel.
  return "row padding differs";
}

// Builds a screen vertex at depth 0 with rhw 1 and no specular; its colour is opaque white unless
// one is given.
Vtx V(float x, float y, uint32_t c = 0xFFFFFFFF, float u = 0, float v = 0) { return {x, y, 0, 1, c, 0, u, v}; }

// The vector unit the pixel loops take from here on: 0 the SSE2 baseline,
// 1 AVX2, 2 AVX-512 (each as far as the processor has it).
void UseVectorUnit(int unit) {
  plat::test::ClearFailures();
  // ClearFailures drops any fault left by an earlier choice first. Unit 2 injects none, so
  // SelectVectorUnit takes whatever the processor offers.
  if (unit == 0) plat::test::FailNext(plat::Fault::CpuAvx2, -1);
  if (unit == 1) plat::test::FailNext(plat::Fault::CpuAvx512, -1);
  raster::SelectVectorUnit();
}

TEST_F(D3dDeviceTest, BoxCoversItsPixelCentresWithTheTopLeftRule) {
  Make(64, 64, kFormats[0]);
  Untextured();
  const Vtx strip[4] = {V(10, 20), V(30, 20), V(10, 40), V(30, 40)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, strip, 4, 0));
  const auto lit = Lit();
  // The strip spans x 10 to 30 and y 20 to 40, and pixel centres lie at +0.5. So columns 10 to 29
  // and rows 20 to 39 are lit, 20 × 20 = 400 pixels, and the right and bottom edges at 30 and 40
  // take none.
  ASSERT_EQ(lit.size(), 20u * 20u);
  EXPECT_EQ(lit.front(), std::make_pair(10, 20));
  EXPECT_EQ(lit.back(), std::make_pair(29, 39));
}

// Two triangles that share an edge never both draw a pixel of it: adding a
// colour of 1 leaves every covered pixel at exactly 1.
TEST_F(D3dDeviceTest, SharedEdgesAreDrawnOnce) {
  Make(48, 48, kFormats[4]);
  Untextured();
  Set(plat::kRsCullMode, plat::kCullNone);
  // Blending One with One adds each draw to what is there. The target is x888, so a pixel drawn
  // twice would read 0x020202.
  Set(plat::kRsAlphaBlendEnable, 1);
  Set(plat::kRsSrcBlend, plat::kBlendOne);
  Set(plat::kRsDestBlend, plat::kBlendOne);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-4.0f, 52.0f);
  for (int round = 0; round < 20; ++round) {
    void* p = nullptr;
    int pitch = 0, w = 0, h = 0;
    plat::GetDdSurfaceMemory(target, &p, &pitch, &w, &h, nullptr);
    // The target is cleared each round because the check below counts on every pixel starting at
    // 0.
    std::memset(p, 0, size_t(pitch) * h);
    // A fan of six triangles round a centre, some corners on exact pixel
    // centres and half pixels.
    Vtx fan[8];
    // On odd rounds the centre moves half a pixel in x, which puts shared edges through pixel
    // centres.
    fan[0] = V(std::round(pos(rng)) + 0.5f * (round & 1), std::round(pos(rng)), 0x01010101);
    for (int i = 1; i < 8; ++i) {
      // Six steps of 60 degrees go round a circle of radius 20; i = 7 comes back to the angle of i
      // = 1.
      const float a = float(i) * 6.2831853f / 6.0f;
      // Every third round adds up to about one pixel of jitter to x, so the edges leave the pixel
      // grid.
      fan[i] = V(fan[0].x + 20 * std::cos(a) + (round % 3 == 0 ? std::round(pos(rng)) / 50 : 0),
                 fan[0].y + 20 * std::sin(a), 0x01010101);
    }
    // Copying fan[1] over fan[7] makes the closing edge exactly equal to the first one, which a
    // separately jittered fan[7] would not be.
    fan[7] = fan[1];
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleFan, kFvfFull, fan, 8, 0));
    const d3dref::Buffer b = Snapshot(target, RefFormat(kFormats[4]));
    int covered = 0;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        // The top byte lies outside the x888 colour masks, so only the 24 colour bits are checked.
        const uint32_t v = b.Get(x, y) & 0xFFFFFF;
        ASSERT_TRUE(v == 0 || v == 0x010101) << x << "," << y << " round " << round;
        covered += v != 0;
      }
    // A round that covers nothing would pass without testing any edge.
    EXPECT_GT(covered, 0);
  }
}

TEST_F(D3dDeviceTest, LinesLeaveOutTheirLastPixelAndPointsHitTheirCentre) {
  Make(64, 64, kFormats[0]);
  Untextured();
  const struct {
    Vtx a, b;
    std::vector<std::pair<int, int>> lit;
  } cases[] = {
      {V(10, 20), V(14, 20), {{10, 20}, {11, 20}, {12, 20}, {13, 20}}},
      {V(14, 20), V(10, 20), {{11, 20}, {12, 20}, {13, 20}, {14, 20}}},
      {V(5, 5), V(5, 8), {{5, 5}, {5, 6}, {5, 7}}},
      {V(0, 0), V(3, 3), {{0, 0}, {1, 1}, {2, 2}}},
      {V(7, 7), V(7, 7), {}},
  };
  // Each line is drawn alone on a cleared target and Lit must match the exact pixel list. A line
  // starts at its first vertex's pixel and stops before its last, so 10 to 14 lights 10..13 while
  // 14 to 10 lights 14 down to 11, and a zero-length line lights nothing.
  for (const auto& c : cases) {
    void* p = nullptr;
    int pitch = 0, w = 0, h = 0;
    plat::GetDdSurfaceMemory(target, &p, &pitch, &w, &h, nullptr);
    std::memset(p, 0, size_t(pitch) * h);
    const Vtx line[2] = {c.a, c.b};
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kLineList, kFvfFull, line, 2, 0));
    EXPECT_EQ(Lit(), c.lit) << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
  }
  void* p = nullptr;
  int pitch = 0, w = 0, h = 0;
  plat::GetDdSurfaceMemory(target, &p, &pitch, &w, &h, nullptr);
  std::memset(p, 0, size_t(pitch) * h);
  // Each point lights the pixel holding its position, so (8.5, 9.49) lands on (9, 9), while (-1,
  // 3) lies off the target and lights nothing.
  const Vtx points[3] = {V(5, 6), V(8.5f, 9.49f), V(-1, 3)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kPointList, kFvfFull, points, 3, 0));
  EXPECT_EQ(Lit(), (std::vector<std::pair<int, int>>{{5, 6}, {9, 9}}));
}

// Random triangles in every target and texture layout, with random states,
// drawn by the device and by the reference model: the whole buffers (and
// the depth buffer) agree, row padding included.
TEST_F(D3dDeviceTest, TrianglesMatchTheReferenceModel) {
  std::mt19937 rng(12345);
  // pick(n) gives 0 to n - 1 from the seeded engine, so each round can be reproduced from its
  // number.
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int drawn = 0;
  for (int round = 0; round < 240; ++round) {
    SCOPED_TRACE(round);
    const FormatCase& tf = kFormats[pick(6)];
    const FormatCase& xf = kFormats[pick(6)];
    // The target is rebuilt every round because its format changes; about half the rounds also get
    // a depth buffer.
    Remake(37, 29, tf, pick(2) == 0);
    // Random starting bytes in the target and the depth buffer turn every pixel the device should
    // not touch into a check as well.
    Fill(target, rng);
    if (depth) Fill(depth, rng);
    const bool textured = pick(4) != 0;
    plat::DdSurface* tex = nullptr;
    d3dref::Tex rt;
    if (textured) {
      // Texture sides are powers of two: widths 4, 8 or 16 and heights 2, 4 or 8.
      const int w = 1 << (2 + pick(3)), h = 1 << (1 + pick(3));
      tex = Surface(w, h, plat::kCapsTexture, PixelFormatOf(xf));
      Fill(tex, rng);
      if (pick(2)) {
        // The key comes from the red mask of the texture's format, so it is a value that layout
        // can store. The same key goes to the device and to the reference's Tex.
        const uint32_t key = plat::test::D3dFormatRgb(xf.bits, xf.r, xf.g, xf.b).RedMask & 0x0F0F0F0F;
        plat::SetDdColorKey(tex, key, key);
        rt.keyed = true;
        rt.keyLow = rt.keyHigh = key;
        // Make some texels carry the key.
        void* p = nullptr;
        int pitch = 0, tw = 0, th = 0;
        plat::GetDdSurfaceMemory(tex, &p, &pitch, &tw, &th, nullptr);
        for (int y = 0; y < th; ++y)
          for (int x = 0; x < tw; x += 2 + pick(2))
            std::memcpy(static_cast<uint8_t*>(p) + y * pitch + x * int(xf.bits / 8), &key, xf.bits / 8);
      }
      // The reference copy is taken after the key texels are written, so both sides sample the
      // same image.
      rt.image = Snapshot(tex, RefFormat(xf));
      ASSERT_TRUE(plat::SetD3dTexture(dev, 0, tex));
    }
    d3dref::States s;
    const uint32_t ops[] = {plat::kTopSelectArg1, plat::kTopSelectArg2, plat::kTopModulate, plat::kTopAdd};
    const uint32_t args[] = {plat::kTaDiffuse, plat::kTaTexture, plat::kTaTFactor, plat::kTaSpecular};
    s.colorOp = ops[pick(4)], s.alphaOp = ops[pick(4)];
    s.colorArg1 = args[pick(4)], s.colorArg2 = args[pick(4)];
    s.alphaArg1 = args[pick(4)], s.alphaArg2 = args[pick(4)];
    s.tfactor = rng();
    // Address modes 1 to 3, blend factors 1 to 11 and depth functions 1 to 8 are picked as plain
    // numbers and passed unchanged to the device and the reference.
    s.addressU = 1 + pick(3), s.addressV = 1 + pick(3);
    s.linearMag = pick(2), s.linearMin = pick(2);
    s.colorKey = pick(2);
    s.blend = pick(3) != 0;
    s.src = 1 + pick(11), s.dst = 1 + pick(11);
    // The depth test is only turned on when a depth buffer exists, and then in two thirds of those
    // rounds.
    s.depth = depth && pick(3);
    s.depthWrite = pick(2);
    s.depthFunc = 1 + pick(8);
    s.specular = pick(2);
    s.flat = pick(2);
    // Every state picked in s is set on the device below, so both sides draw under the same
    // states; a state added to one side must be added to the other.
    Stage(plat::kTssColorOp, s.colorOp);
    Stage(plat::kTssColorArg1, s.colorArg1);
    Stage(plat::kTssColorArg2, s.colorArg2);
    Stage(plat::kTssAlphaOp, s.alphaOp);
    Stage(plat::kTssAlphaArg1, s.alphaArg1);
    Stage(plat::kTssAlphaArg2, s.alphaArg2);
    Stage(plat::kTssAddressU, s.addressU);
    Stage(plat::kTssAddressV, s.addressV);
    Stage(plat::kTssMagFilter, s.linearMag ? plat::kFilterLinear : plat::kFilterPoint);
    Stage(plat::kTssMinFilter, s.linearMin ? plat::kFilterLinear : plat::kFilterPoint);
    Set(plat::kRsTextureFactor, s.tfactor);
    Set(plat::kRsColorKeyEnable, s.colorKey);
    Set(plat::kRsAlphaBlendEnable, s.blend);
    Set(plat::kRsSrcBlend, s.src);
    Set(plat::kRsDestBlend, s.dst);
    Set(plat::kRsZEnable, s.depth);
    Set(plat::kRsZWriteEnable, s.depthWrite);
    Set(plat::kRsZFunc, s.depthFunc);
    Set(plat::kRsSpecularEnable, s.specular);
    Set(plat::kRsShadeMode, s.flat ? plat::kShadeFlat : plat::kShadeGouraud);
    // With culling off, random windings still draw.
    Set(plat::kRsCullMode, plat::kCullNone);
    const int vx = pick(8), vy = pick(8);
    // The viewport starts 0 to 7 pixels in and spans 20 to 49 by 15 to 44, so it often runs past
    // the 37 × 29 target.
    const plat::D3dViewport vp{uint32_t(vx), uint32_t(vy), uint32_t(20 + pick(30)), uint32_t(15 + pick(30)), 0, 1};
    ASSERT_TRUE(plat::SetD3dViewport(dev, &vp));

    std::uniform_real_distribution<float> coord(-8.0f, 45.0f), uv(-1.5f, 2.5f), unit(0.0f, 1.0f);
    // A third of the coordinates are snapped to half pixels, where the fill rule decides coverage.
    auto quarter = [&](float v) { return pick(3) == 0 ? std::round(v * 2) / 2 : v; };
    // In a third of the rounds rhw ranges from 0.1 to 1.1, so attributes are interpolated across
    // vertices with differing rhw.
    const bool persp = pick(3) == 0;
    Vtx tri[3];
    for (Vtx& v : tri) {
      // Positions from -8 to 45 make many triangles cross the target and viewport edges.
      v = {quarter(coord(rng)), quarter(coord(rng)), unit(rng), persp ? 0.1f + unit(rng) : 1.0f, uint32_t(rng()),
           uint32_t(rng()), uv(rng), uv(rng)};
    }
    // want starts as the target's current bytes and the reference draws on top of them; before
    // keeps those bytes to count the rounds that changed anything.
    d3dref::Buffer want = Snapshot(target, RefFormat(tf));
    const std::vector<uint8_t> before = want.bytes;
    d3dref::Buffer wantDepth;
    if (depth) wantDepth = Snapshot(depth, {2, {0, 0, 0, 0}});
    // The scene's right and bottom edges are cut to the target: vx 5 with width 40 gives min(45,
    // 37) = 37.
    d3dref::Scene scene{&want, depth ? &wantDepth : nullptr, vx, vy, std::min(vx + int(vp.Width), 37),
                        std::min(vy + int(vp.Height), 29), textured ? &rt : nullptr, s};
    auto rv = [](const Vtx& v) { return d3dref::V{v.x, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u, v.v}; };
    // The fourth argument repeats the triangle's first vertex in drawing order, the one flat
    // shading takes its colour from (see FlatShadingTakesEachTrianglesFirstVertex).
    d3dref::Triangle(scene, rv(tri[0]), rv(tri[1]), rv(tri[2]), rv(tri[0]));
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, tri, 3, 0));
    const d3dref::Buffer got = Snapshot(target, RefFormat(tf));
    ASSERT_EQ(Difference(got, want), "") << "target " << tf.name << " texture " << (textured ? xf.name : "none");
    drawn += got.bytes != before;
    if (depth) {
      const d3dref::Buffer gotDepth = Snapshot(depth, {2, {0, 0, 0, 0}});
      ASSERT_EQ(Difference(gotDepth, wantDepth), "") << "depth";
    }
    // The texture is unset first so the release below drops the last hold on it and it is freed
    // this round.
    plat::SetD3dTexture(dev, 0, nullptr);
    plat::ReleaseDdSurface(tex);
  }
  // More than half of the 240 rounds must change pixels, or the comparisons prove little.
  EXPECT_GT(drawn, 120) << "most cases change pixels";
}

// An axis-aligned textured rectangle in a strip takes the device's fast
// path; the same two triangles in a list do not. Both give the reference's
// pixels: scaled, mirrored, cut by the viewport, keyed and blended.
TEST_F(D3dDeviceTest, RectanglesDrawLikeTheirTwoTriangles) {
  std::mt19937 rng(99);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int drawn = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    // Every vector unit: the baseline and, where the processor has them,
    // AVX2 and AVX-512.
    if (round % 200 == 0) UseVectorUnit(round / 200);
    // Half the cases take the texture in the target's own layout, as the
    // screen's sprites do.
    const FormatCase& tf = kFormats[pick(6)];
    const FormatCase& xf = pick(2) ? tf : kFormats[pick(6)];
    Remake(41, 33, tf);
    Fill(target, rng);
    plat::DdSurface* tex = Surface(16, 8, plat::kCapsTexture, PixelFormatOf(xf));
    Fill(tex, rng);
    const uint32_t key = 0;
    plat::SetDdColorKey(tex, key, key);
    // Some rectangles are untextured (boxes); their texel reads white.
    const bool textured = pick(4) != 0;
    if (textured) {
      ASSERT_TRUE(plat::SetD3dTexture(dev, 0, tex));
    }
    // rt is built every round but only handed to the scene in textured rounds, matching the
    // device, where the texture is left unset otherwise.
    d3dref::Tex rt{Snapshot(tex, RefFormat(xf)), true, key, key};
    d3dref::States s;
    s.colorOp = plat::kTopModulate, s.colorArg1 = plat::kTaTexture, s.colorArg2 = plat::kTaDiffuse;
    // Colour always modulates texture by diffuse; alpha either does the same or takes the diffuse
    // alone.
    s.alphaOp = pick(2) ? plat::kTopModulate : plat::kTopSelectArg2, s.alphaArg1 = plat::kTaTexture;
    s.alphaArg2 = plat::kTaDiffuse;
    s.linearMag = s.linearMin = pick(3) == 0;
    s.colorKey = pick(2);
    s.blend = pick(2);
    s.src = plat::kBlendSrcAlpha, s.dst = pick(2) ? plat::kBlendInvSrcAlpha : plat::kBlendOne;
    if (pick(4) == 0) s.src = plat::kBlendInvDestColor, s.dst = plat::kBlendZero;  // the subtraction passes
    s.flat = true;
    Stage(plat::kTssColorOp, s.colorOp);
    Stage(plat::kTssColorArg1, s.colorArg1);
    Stage(plat::kTssColorArg2, s.colorArg2);
    Stage(plat::kTssAlphaOp, s.alphaOp);
    Stage(plat::kTssAlphaArg1, s.alphaArg1);
    Stage(plat::kTssAlphaArg2, s.alphaArg2);
    Stage(plat::kTssAddress, plat::kAddressClamp);
    Stage(plat::kTssMagFilter, s.linearMag ? plat::kFilterLinear : plat::kFilterPoint);
    Stage(plat::kTssMinFilter, s.linearMin ? plat::kFilterLinear : plat::kFilterPoint);
    Set(plat::kRsColorKeyEnable, s.colorKey);
    Set(plat::kRsAlphaBlendEnable, s.blend);
    Set(plat::kRsSrcBlend, s.src);
    Set(plat::kRsDestBlend, s.dst);
    Set(plat::kRsShadeMode, plat::kShadeFlat);
    // The 30 × 25 viewport placed 0 to 5 pixels in always fits the 41 × 33 target (at most 5 + 30
    // = 35 and 5 + 25 = 30), so the scene needs no cutting.
    const plat::D3dViewport vp{uint32_t(pick(6)), uint32_t(pick(6)), 30, 25, 0, 1};
    ASSERT_TRUE(plat::SetD3dViewport(dev, &vp));

    // A sprite of 16 x 8 texels at a scale and offset as the sprite slots
    // place them: corners on half pixels, sometimes mirrored.
    const bool plain = pick(2) == 0;
    // A non-plain sprite scales x by 0.5 to 2.25 in quarter steps; its y scale is 1 a third of the
    // time and 0.75 otherwise.
    const float sx = plain ? 1.0f : 0.5f + float(pick(8)) / 4.0f, sy = plain || pick(3) == 0 ? 1.0f : 0.75f;
    // Corners lie on half pixels from -8.5 to 30.5 and from -6.5 to 22.5, so sprites hang off the
    // viewport on every side.
    const float x0 = float(pick(40)) - 8.5f, y0 = float(pick(30)) - 6.5f;
    float x1 = x0 + 16 * sx, y1 = y0 + 8 * sy;
    const bool mirror = !plain && pick(3) == 0;
    const uint32_t colour = (pick(2) ? 0xFF000000u : 0x80000000u) | (pick(2) ? 0xFFFFFF : 0x8040C0);
    // The corners go top-left, top-right, bottom-left, bottom-right, which a strip turns into the
    // two triangles the reference draws below.
    Vtx q[4] = {V(x0, y0, colour, 0, 0), V(x1, y0, colour, 1, 0), V(x0, y1, colour, 0, 1), V(x1, y1, colour, 1, 1)};
    if (mirror) {
      for (Vtx& v : q) v.u = 1 - v.u;
    }
    const d3dref::Buffer before = Snapshot(target, RefFormat(tf));
    d3dref::Buffer want = before;
    d3dref::Scene scene{&want, nullptr, int(vp.X), int(vp.Y), int(vp.X) + 30, int(vp.Y) + 25, textured ? &rt : nullptr,
                        s};
    auto rv = [](const Vtx& v) { return d3dref::V{v.x, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u, v.v}; };
    d3dref::Triangle(scene, rv(q[0]), rv(q[1]), rv(q[2]), rv(q[0]));
    // This is the strip's odd triangle with its first two vertices swapped, (q2, q1, q3), and it
    // takes its flat colour from q1.
    d3dref::Triangle(scene, rv(q[2]), rv(q[1]), rv(q[3]), rv(q[1]));

    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, q, 4, 0));
    const d3dref::Buffer strip = Snapshot(target, RefFormat(tf));
    EXPECT_EQ(Difference(strip, want), "") << "strip, target " << tf.name << " texture " << xf.name;
    drawn += strip.bytes != before.bytes;

    // The same triangles as a list, onto the same starting pixels.
    void* p = nullptr;
    int pitch = 0, w = 0, h = 0;
    plat::GetDdSurfaceMemory(target, &p, &pitch, &w, &h, nullptr);
    // Restoring the starting bytes lets the list draw be compared against the same want.
    std::memcpy(p, before.bytes.data(), before.bytes.size());
    // The list spells out the strip's two triangles in the strip's own orders, so its pixels must
    // match as well.
    const Vtx list[6] = {q[0], q[1], q[2], q[2], q[1], q[3]};
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, list, 6, 0));
    EXPECT_EQ(Difference(Snapshot(target, RefFormat(tf)), want), "") << "list";
    plat::SetD3dTexture(dev, 0, nullptr);
    plat::ReleaseDdSurface(tex);
  }
  EXPECT_GT(drawn, 400) << "most cases change pixels";
  // Dropping the forced unit lets later tests select from the processor again.
  plat::test::ClearFailures();
  raster::SelectVectorUnit();
}

// Sprites batched into one strip, each joined to the last by repeating the
// last vertex and the next first one, as the vertex batch joins them: every
// triangle of the strip gives the reference's pixels, the joins none.
// Sprites are scaled, mirrored, empty, overlapping, and offset in the
// texture under each address mode.
TEST_F(D3dDeviceTest, BatchedSpritesDrawLikeTheReference) {
  std::mt19937 rng(2024);
  auto pick = [&](int n) { return int(rng() % unsigned(n)); };
  int drawn = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Each vector unit gets a third of the rounds.
    if (round % 100 == 0) UseVectorUnit(round / 100);
    const FormatCase& tf = kFormats[pick(6)];
    const FormatCase& xf = pick(2) ? tf : kFormats[pick(6)];
    Remake(45, 37, tf);
    Fill(target, rng);
    plat::DdSurface* tex = Surface(16, 8, plat::kCapsTexture, PixelFormatOf(xf));
    Fill(tex, rng);
    plat::SetDdColorKey(tex, 0, 0);
    ASSERT_TRUE(plat::SetD3dTexture(dev, 0, tex));
    d3dref::Tex rt{Snapshot(tex, RefFormat(xf)), true, 0, 0};
    d3dref::States s;
    s.colorOp = plat::kTopModulate, s.colorArg1 = plat::kTaTexture, s.colorArg2 = plat::kTaDiffuse;
    s.alphaOp = pick(2) ? plat::kTopModulate : plat::kTopSelectArg2, s.alphaArg1 = plat::kTaTexture;
    s.alphaArg2 = plat::kTaDiffuse;
    s.addressU = 1 + pick(3), s.addressV = 1 + pick(3);
    s.linearMag = s.linearMin = pick(4) == 0;
    s.colorKey = pick(2);
    s.blend = pick(2);
    s.src = plat::kBlendSrcAlpha, s.dst = pick(2) ? plat::kBlendInvSrcAlpha : plat::kBlendOne;
    Stage(plat::kTssColorOp, s.colorOp);
    Stage(plat::kTssColorArg1, s.colorArg1);
    Stage(plat::kTssColorArg2, s.colorArg2);
    Stage(plat::kTssAlphaOp, s.alphaOp);
    Stage(plat::kTssAlphaArg1, s.alphaArg1);
    Stage(plat::kTssAlphaArg2, s.alphaArg2);
    Stage(plat::kTssAddressU, s.addressU);
    Stage(plat::kTssAddressV, s.addressV);
    Stage(plat::kTssMagFilter, s.linearMag ? plat::kFilterLinear : plat::kFilterPoint);
    Stage(plat::kTssMinFilter, s.linearMin ? plat::kFilterLinear : plat::kFilterPoint);
    Set(plat::kRsColorKeyEnable, s.colorKey);
    Set(plat::kRsAlphaBlendEnable, s.blend);
    Set(plat::kRsSrcBlend, s.src);
    Set(plat::kRsDestBlend, s.dst);
    Set(plat::kRsCullMode, plat::kCullNone);
    const plat::D3dViewport vp{uint32_t(pick(6)), uint32_t(pick(6)), 36, 30, 0, 1};
    ASSERT_TRUE(plat::SetD3dViewport(dev, &vp));

    std::vector<Vtx> strip;
    const int sprites = 1 + pick(10);
    for (int i = 0; i < sprites; ++i) {
      const int kind = pick(6);  // 0 to 2 plain, 3 scaled, 4 mirrored, 5 empty
      const float sx = kind == 3 ? 0.5f + float(pick(8)) / 4.0f : 1.0f, sy = kind == 3 ? 0.75f : 1.0f;
      const float x0 = float(pick(44)) - 8.5f, y0 = float(pick(36)) - 6.5f;
      // An empty sprite has zero width, so both of its triangles draw nothing.
      const float x1 = kind == 5 ? x0 : x0 + 16 * sx, y1 = y0 + 8 * sy;
      // Whole texture widths off the texture: the address mode decides.
      const float du = float(pick(5) == 0 ? pick(3) - 1 : 0), dv = float(pick(5) == 0 ? pick(3) - 1 : 0);
      float u0 = du, u1 = du + 1;
      if (kind == 4) std::swap(u0, u1);
      const uint32_t colour = (pick(2) ? 0xFF000000u : 0x80000000u) | (pick(2) ? 0xFFFFFF : 0x8040C0);
      const Vtx q[4] = {V(x0, y0, colour, u0, dv), V(x1, y0, colour, u1, dv), V(x0, y1, colour, u0, dv + 1),
                        V(x1, y1, colour, u1, dv + 1)};
      // A join repeats the last vertex of the previous sprite and the first of this one, adding
      // two vertices. So sprite i starts at index 6i, always even, and its triangles wind as in a
      // lone strip; the four triangles across a join each repeat a vertex and have zero area.
      if (!strip.empty()) {
        const Vtx last = strip.back();
        strip.push_back(last);
        strip.push_back(q[0]);
      }
      strip.insert(strip.end(), q, q + 4);
    }

    const d3dref::Buffer before = Snapshot(target, RefFormat(tf));
    d3dref::Buffer want = before;
    d3dref::Scene scene{&want, nullptr, int(vp.X), int(vp.Y), int(vp.X) + 36, int(vp.Y) + 30, &rt, s};
    auto rv = [](const Vtx& v) { return d3dref::V{v.x, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u, v.v}; };
    // The reference walks every triangle of the strip, joins included, turning each odd one round
    // as the strip does and taking the flat-shading vertex first in strip order.
    for (size_t k = 0; k + 2 < strip.size(); ++k) {
      const Vtx &a = strip[k], &b = strip[k + 1], &c = strip[k + 2];
      if (k & 1) d3dref::Triangle(scene, rv(b), rv(a), rv(c), rv(a));
      else d3dref::Triangle(scene, rv(a), rv(b), rv(c), rv(a));
    }
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, strip.data(), uint32_t(strip.size()), 0));
    const d3dref::Buffer got = Snapshot(target, RefFormat(tf));
    EXPECT_EQ(Difference(got, want), "") << sprites << " sprites, target " << tf.name << " texture " << xf.name;
    drawn += got.bytes != before.bytes;
    plat::SetD3dTexture(dev, 0, nullptr);
    plat::ReleaseDdSurface(tex);
  }
  EXPECT_GT(drawn, 200) << "most cases change pixels";
  plat::test::ClearFailures();
  raster::SelectVectorUnit();
}

// Keyed sprites drawn at their own size copy whole rows of texels: every
// row length from one pixel to a few vector widths past the longest
// vector, on every vector unit, with one key and with a range of keys,
// gives the reference's pixels and leaves the pixels after the row alone.
TEST_F(D3dDeviceTest, KeyedRowsOfEveryLengthDrawLikeTheReference) {
  std::mt19937 rng(7);
  for (int unit = 0; unit < 3; ++unit) {
    UseVectorUnit(unit);
    for (int format : {0, 1, 4}) {  // 565, 555, x888: the texture in the target's layout
      const FormatCase& f = kFormats[format];
      // The target is 84 × 3 and the texture 128 × 2: rows of up to 80 texels fit, and target row
      // 2 is never drawn.
      Remake(84, 3, f);
      plat::DdSurface* tex = Surface(128, 2, plat::kCapsTexture, PixelFormatOf(f));
      Fill(tex, rng);
      void* p = nullptr;
      int pitch = 0;
      plat::GetDdSurfaceMemory(tex, &p, &pitch, nullptr, nullptr, nullptr);
      // Every third texel, and runs of them, at the low keys.
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 128; ++x)
          if (x % 3 == 0 || (x / 8) % 4 == 1) {
            uint8_t* texel = static_cast<uint8_t*>(p) + y * pitch + x * int(f.bits / 8);
            std::memset(texel, 0, f.bits / 8);
            // The first byte is x % 2 and the rest are zero, which gives the two lowest texel
            // values. With range 0 the key covers only the first value; with range 1 the key range
            // 0 to 1 covers both.
            texel[0] = uint8_t(x % 2);
          }
      ASSERT_TRUE(plat::SetD3dTexture(dev, 0, tex));
      Set(plat::kRsColorKeyEnable, 1);
      Stage(plat::kTssAlphaOp, plat::kTopSelectArg2);
      for (int range = 0; range < 2; ++range) {
        plat::SetDdColorKey(tex, 0, range);
        // The reference image is taken with the key texels in place and given the same key range
        // as the device.
        d3dref::Tex rt{Snapshot(tex, RefFormat(f)), true, 0, uint32_t(range)};
        d3dref::States s;
        s.colorKey = true;
        s.flat = true;
        for (int width = 1; width <= 80; ++width) {
          SCOPED_TRACE(::testing::Message() << "unit " << unit << ", " << f.name << ", range " << range
                                            << ", width " << width);
          // Fresh random bytes for each width make any stray write show in the untouched pixels.
          Fill(target, rng);
          // Rows start at x0 = width % 4 - 0.5, so the first pixel cycles through four alignments,
          // and u1 = width / 128 maps one texel to each pixel. Width 6 gives x0 = 1.5, lighting
          // columns 1 to 6 from texels 0 to 5; the widest row, width 79 starting at 2.5, ends at
          // column 80 and leaves pixels after it to check.
          const float x0 = float(width % 4) - 0.5f, x1 = x0 + float(width), u1 = float(width) / 128;
          // y from 0.5 to 2.5 covers target rows 0 and 1, one texel row each.
          const Vtx q[4] = {V(x0, 0.5f, 0xFFFFFFFF, 0, 0), V(x1, 0.5f, 0xFFFFFFFF, u1, 0),
                            V(x0, 2.5f, 0xFFFFFFFF, 0, 1), V(x1, 2.5f, 0xFFFFFFFF, u1, 1)};
          d3dref::Buffer want = Snapshot(target, RefFormat(f));
          d3dref::Scene scene{&want, nullptr, 0, 0, 84, 3, &rt, s};
          auto rv = [](const Vtx& v) { return d3dref::V{v.x, v.y, v.z, v.rhw, v.diffuse, v.specular, v.u, v.v}; };
          d3dref::Triangle(scene, rv(q[0]), rv(q[1]), rv(q[2]), rv(q[0]));
          d3dref::Triangle(scene, rv(q[2]), rv(q[1]), rv(q[3]), rv(q[1]));
          ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, q, 4, 0));
          ASSERT_EQ(Difference(Snapshot(target, RefFormat(f)), want), "");
        }
      }
      plat::SetD3dTexture(dev, 0, nullptr);
      plat::ReleaseDdSurface(tex);
    }
  }
  plat::test::ClearFailures();
  raster::SelectVectorUnit();
}

TEST_F(D3dDeviceTest, FlatShadingTakesEachTrianglesFirstVertex) {
  Make(32, 32, kFormats[4]);
  Untextured();
  Set(plat::kRsShadeMode, plat::kShadeFlat);
  Set(plat::kRsCullMode, plat::kCullNone);
  // In strip order the first triangle is (v0, v1, v2) and the second (v1, v2, v3), so flat shading
  // colours the first from v0 and the second from v1.
  const Vtx strip[4] = {V(0, 0, 0xFF112233), V(20, 0, 0xFF445566), V(0, 20, 0xFF778899), V(20, 20, 0xFFAABBCC)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, strip, 4, 0));
  const d3dref::Buffer b = Snapshot(target, RefFormat(kFormats[4]));
  EXPECT_EQ(b.Get(2, 2) & 0xFFFFFF, 0x112233u);    // first triangle: vertex 0
  EXPECT_EQ(b.Get(18, 18) & 0xFFFFFF, 0x445566u);  // second triangle: vertex 1
}

TEST_F(D3dDeviceTest, MissingTextureSamplesWhiteAndKeyedTexelsDiscard) {
  Make(16, 16, kFormats[0]);
  Stage(plat::kTssColorOp, plat::kTopModulate);
  Stage(plat::kTssColorArg1, plat::kTaTexture);
  Stage(plat::kTssColorArg2, plat::kTaDiffuse);
  const Vtx box[4] = {V(0, 0, 0xFF00FF00, 0, 0), V(8, 0, 0xFF00FF00, 1, 0), V(0, 8, 0xFF00FF00, 0, 1),
                      V(8, 8, 0xFF00FF00, 1, 1)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, box, 4, 0));
  // With no texture set the texel reads white, and white modulated by the vertex green gives 565
  // green, 0x07E0.
  EXPECT_EQ(Snapshot(target, RefFormat(kFormats[0])).Get(3, 3), 0x07E0u);

  // A 2 x 1 texture, left texel the key: the left half keeps what was there.
  plat::DdSurface* tex = Surface(2, 1, plat::kCapsTexture, PixelFormatOf(kFormats[0]));
  void* p = nullptr;
  int pitch = 0;
  plat::GetDdSurfaceMemory(tex, &p, &pitch, nullptr, nullptr, nullptr);
  // The left texel is 565 blue (0x001F) and the right one red (0xF800); the colour key below
  // matches the left one.
  const uint16_t texels[2] = {0x001F, 0xF800};
  std::memcpy(p, texels, 4);
  plat::SetDdColorKey(tex, 0x001F, 0x001F);
  ASSERT_TRUE(plat::SetD3dTexture(dev, 0, tex));
  Set(plat::kRsColorKeyEnable, 1);
  const Vtx white[4] = {V(0, 0, ~0u, 0, 0), V(8, 0, ~0u, 1, 0), V(0, 8, ~0u, 0, 1), V(8, 8, ~0u, 1, 1)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, white, 4, 0));
  const d3dref::Buffer b = Snapshot(target, RefFormat(kFormats[0]));
  // Pixel (1, 1) samples the keyed left texel and keeps the green drawn before, while (6, 1) takes
  // the red.
  EXPECT_EQ(b.Get(1, 1), 0x07E0u);
  EXPECT_EQ(b.Get(6, 1), 0xF800u);
  // The device holds the texture while it is set: released by its maker,
  // it lives on until unset.
  const int live = plat::test::LiveSurfaceCount();
  plat::ReleaseDdSurface(tex);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), live);
  plat::SetD3dTexture(dev, 0, nullptr);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), live - 1);
}

TEST_F(D3dDeviceTest, NonFiniteCoordinatesSkipTheirPrimitiveOnly) {
  Make(16, 16, kFormats[0]);
  Untextured();
  const float nan = std::nanf("");
  // The NaN vertex spoils only the first triangle. The second one, from y 8 down, still draws, so
  // every lit pixel has y of at least 8.
  const Vtx list[6] = {V(0, 0), V(nan, 0), V(0, 8), V(8, 8), V(16, 8), V(8, 16)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, list, 6, 0));
  const auto lit = Lit();
  ASSERT_FALSE(lit.empty());
  for (auto [x, y] : lit) EXPECT_GE(y, 8);
  // Coordinates far outside the screen still draw the part that shows.
  const Vtx huge[3] = {V(-1e9f, -1e9f), V(1e9f, 0), V(0, 1e9f)};
  // With culling off, winding cannot hide this triangle; lighting all 16 × 16 = 256 pixels shows
  // the far corners are cut rather than the triangle dropped.
  Set(plat::kRsCullMode, plat::kCullNone);
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, huge, 3, 0));
  EXPECT_EQ(Lit().size(), 256u);
}

TEST_F(D3dDeviceTest, ViewportIsAScissorCutToTheTarget) {
  Make(16, 16, kFormats[0]);
  Untextured();
  const plat::D3dViewport vp{4, 6, 100, 100, 0, 1};
  ASSERT_TRUE(plat::SetD3dViewport(dev, &vp));
  const Vtx box[4] = {V(-5, -5), V(30, -5), V(-5, 30), V(30, 30)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, box, 4, 0));
  const auto lit = Lit();
  // The 100 × 100 viewport at (4, 6) is cut to the 16 × 16 target, leaving 16 - 4 = 12 columns by
  // 16 - 6 = 10 rows.
  EXPECT_EQ(lit.size(), 12u * 10u);
  EXPECT_EQ(lit.front(), std::make_pair(4, 6));
}

TEST_F(D3dDeviceTest, CullingFollowsScreenWinding) {
  Make(16, 16, kFormats[0]);
  Untextured();
  const Vtx ccw[3] = {V(0, 0), V(0, 8), V(8, 0)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, ccw, 3, 0));
  EXPECT_TRUE(Lit().empty()) << "counter-clockwise culled by default";
  Set(plat::kRsCullMode, plat::kCullNone);
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, ccw, 3, 0));
  EXPECT_FALSE(Lit().empty());
}

// A strip's rectangle is culled as its two triangles are, whichever way it
// winds and whether it starts at an even or an odd place of the strip.
TEST_F(D3dDeviceTest, StripRectanglesCullLikeTheirTwoTriangles) {
  Make(16, 16, kFormats[0]);
  Untextured();
  for (uint32_t mode : {plat::kCullNone, plat::kCullCw, plat::kCullCcw})
    for (bool mirrored : {false, true})
      for (bool odd : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "cull " << mode << ", mirrored " << mirrored << ", odd " << odd);
        const float l = mirrored ? 12.0f : 2.0f, r = mirrored ? 2.0f : 12.0f;
        std::vector<Vtx> strip = {V(l, 2), V(r, 2), V(l, 10), V(r, 10)};
        if (odd) strip.insert(strip.begin(), strip[0]);  // an empty first triangle
        std::vector<Vtx> list;
        // The list repeats the strip's triangles, turning each odd one round, so its windings are
        // the ones the strip should be culled by.
        for (size_t k = 0; k + 2 < strip.size(); ++k) {
          if (k & 1) list.insert(list.end(), {strip[k + 1], strip[k], strip[k + 2]});
          else list.insert(list.end(), {strip[k], strip[k + 1], strip[k + 2]});
        }
        Set(plat::kRsCullMode, plat::kCullNone);
        // The target is cleared to 0 before each draw so that Lit sees only that draw.
        ASSERT_TRUE(plat::BltDdColorFill(target, nullptr, 0));
        Set(plat::kRsCullMode, mode);
        ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, list.data(), uint32_t(list.size()), 0));
        const auto want = Lit();
        ASSERT_TRUE(plat::BltDdColorFill(target, nullptr, 0));
        ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, strip.data(), uint32_t(strip.size()), 0));
        EXPECT_EQ(Lit(), want);
        // At an odd place the strip turns its first triangle round.
        EXPECT_EQ(want.empty(), mode != plat::kCullNone && (mode == plat::kCullCw) != (mirrored != odd));
      }
}

TEST_F(D3dDeviceTest, DrawingNeedsAScene) {
  Make(16, 16, kFormats[0]);
  ASSERT_TRUE(plat::EndD3dScene(dev));
  const Vtx tri[3] = {V(0, 0), V(8, 0), V(0, 8)};
  EXPECT_FALSE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, tri, 3, 0));
  // Ending a scene twice fails, and so does beginning a scene inside one.
  EXPECT_FALSE(plat::EndD3dScene(dev));
  ASSERT_TRUE(plat::BeginD3dScene(dev));
  EXPECT_FALSE(plat::BeginD3dScene(dev));
  EXPECT_FALSE(plat::DrawD3dPrimitive(dev, 7, kFvfFull, tri, 3, 0)) << "unknown primitive type";
  EXPECT_FALSE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, 0x8, tri, 3, 0)) << "unknown vertex layout";
  const uint16_t bad[3] = {0, 1, 9};
  // The call itself still succeeds; only the triangle with the bad index is left out.
  EXPECT_TRUE(plat::DrawD3dIndexedPrimitive(dev, plat::kTriangleList, kFvfFull, tri, 3, bad, 3, 0));
  EXPECT_TRUE(Lit().empty()) << "a primitive naming a missing vertex is skipped";
}

TEST_F(D3dDeviceTest, DepthTestKeepsTheNearerSurfaceWhateverTheOrder) {
  Make(16, 16, kFormats[0], true);
  // 0xFFFF fills the 16-bit depth buffer with its largest value, so the first box passes the test.
  ASSERT_TRUE(plat::BltDdDepthFill(depth, nullptr, 0xFFFF));
  Untextured();
  Set(plat::kRsZEnable, 1);
  auto box = [&](float z, uint32_t c) {
    Vtx q[4] = {V(0, 0, c), V(16, 0, c), V(0, 16, c), V(16, 16, c)};
    for (Vtx& v : q) v.z = z;
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, kFvfFull, q, 4, 0));
  };
  box(0.25f, 0xFFFF0000);
  // The blue box at 0.75 lies behind the red one at 0.25 and leaves it in place; green at 0.1 then
  // replaces it.
  box(0.75f, 0xFF0000FF);
  EXPECT_EQ(Snapshot(target, RefFormat(kFormats[0])).Get(5, 5), 0xF800u);
  box(0.1f, 0xFF00FF00);
  EXPECT_EQ(Snapshot(target, RefFormat(kFormats[0])).Get(5, 5), 0x07E0u);
}

// ---- the 3D path ----

struct WorldVtx {
  float x, y, z, nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};

// Writes a projection in which m[11] = 1 copies view z into w, while m[10] and m[14] map z = zn to
// depth 0 and z = zf to 1 after the division; at the near plane the numerator is zn·zf - zn·zf =
// 0. With the 90° field and aspect 1 used here, xs = ys = 1.
void Perspective(float m[16], float fovY, float aspect, float zn, float zf) {
  std::memset(m, 0, 64);
  const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  m[0] = xs;
  m[5] = ys;
  m[10] = zf / (zf - zn);
  m[11] = 1;
  m[14] = -zn * zf / (zf - zn);
}

TEST_F(D3dDeviceTest, WorldVerticesAreTransformedClippedAndLit) {
  Make(64, 64, kFormats[4], true);
  ASSERT_TRUE(plat::BltDdDepthFill(depth, nullptr, 0xFFFF));
  float proj[16];
  // With a 90° field on the 64-pixel target, a point lands at screen x = 32 + 32·x / z.
  Perspective(proj, 1.5707963f, 1.0f, 1.0f, 100.0f);
  ASSERT_TRUE(plat::SetD3dTransform(dev, plat::kTransformProjection, proj));
  Untextured();
  Set(plat::kRsCullMode, plat::kCullNone);
  Set(plat::kRsZEnable, 1);
  // Unlit: a small triangle at depth 2 round the view axis lands at the
  // viewport's centre.
  Set(plat::kRsLighting, 0);
  const WorldVtx centre[3] = {{-0.1f, 0.1f, 2, 0, 0, -1, 0xFFFF0000, 0, 0},
                              {0.1f, 0.1f, 2, 0, 0, -1, 0xFFFF0000, 0, 0},
                              {0, -0.1f, 2, 0, 0, -1, 0xFFFF0000, 0, 0}};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, plat::kFvfWorld, centre, 3, 0));
  d3dref::Buffer b = Snapshot(target, RefFormat(kFormats[4]));
  EXPECT_EQ(b.Get(32, 32) & 0xFFFFFF, 0xFF0000u);
  // At z 2 the small triangle reaches only about 32 · 0.1 / 2 = 1.6 pixels from the centre, so
  // (20, 20) stays empty.
  EXPECT_EQ(b.Get(20, 20) & 0xFFFFFF, 0u);

  // A large triangle reaching behind the camera is cut at the near plane
  // and still covers the part in front.
  const WorldVtx across[3] = {{-50, -50, 50, 0, 0, -1, 0xFF00FF00, 0, 0},
                              {50, -50, 50, 0, 0, -1, 0xFF00FF00, 0, 0},
                              {0, 50, -20, 0, 0, -1, 0xFF00FF00, 0, 0}};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, plat::kFvfWorld, across, 3, 0));
  b = Snapshot(target, RefFormat(kFormats[4]));
  EXPECT_EQ(b.Get(32, 60) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(b.Get(32, 32) & 0xFFFFFF, 0xFF0000u) << "the nearer red triangle stays in front";

  // Lit: a directional light straight on gives the material's diffuse
  // (the vertex colour), at 60 degrees half of it, plus the ambient.
  Set(plat::kRsLighting, 1);
  // An ambient of 0x20 per channel times the material's ambient of 1 adds 0x20. The vertex colour
  // 0x80 acts as the diffuse, scaled by the cosine between the normal and the reversed light
  // direction.
  Set(plat::kRsAmbient, 0xFF202020);
  plat::D3dMaterial material{};
  material.Ambient = {1, 1, 1, 1};
  ASSERT_TRUE(plat::SetD3dMaterial(dev, &material));
  plat::D3dLight light{};
  light.Type = plat::kLightDirectional;
  light.Diffuse = {1, 1, 1, 1};
  light.Direction[2] = 1;
  ASSERT_TRUE(plat::SetD3dLight(dev, 0, &light));
  ASSERT_TRUE(plat::EnableD3dLight(dev, 0, 1));
  const float c60 = 0.5f, s60 = 0.8660254f;
  // The normal (0, 0, -1) faces the light fully, giving 0x80 + 0x20 = 0xA0. The normal (0, sin
  // 60°, -cos 60°) gets cos 60° = 0.5 of the diffuse, giving 0x40 + 0x20 = 0x60. A tolerance of 1
  // allows for rounding.
  for (auto [nz, ny, expect] : {std::tuple{-1.0f, 0.0f, 0x20u + 0x80u}, std::tuple{-c60, s60, 0x20u + 0x40u}}) {
    // Depth is reset before each triangle; both triangles sit at z 1.5, so without the reset the
    // second could fail the depth test.
    ASSERT_TRUE(plat::BltDdDepthFill(depth, nullptr, 0xFFFF));
    const WorldVtx lit[3] = {{-1, 1, 1.5f, 0, ny, nz, 0xFF808080, 0, 0},
                             {1, 1, 1.5f, 0, ny, nz, 0xFF808080, 0, 0},
                             {0, -1, 1.5f, 0, ny, nz, 0xFF808080, 0, 0}};
    ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, plat::kFvfWorld, lit, 3, 0));
    const uint32_t got = Snapshot(target, RefFormat(kFormats[4])).Get(32, 32) & 0xFF;
    EXPECT_NEAR(double(got), double(expect), 1.0) << "normal z " << nz;
  }
}

// A textured floor receding from the camera: the texel boundary at u = 0.5
// lies where perspective puts it, not half way across the screen.
TEST_F(D3dDeviceTest, TextureCoordinatesArePerspectiveCorrect) {
  Make(64, 64, kFormats[4]);
  float proj[16];
  Perspective(proj, 1.5707963f, 1.0f, 1.0f, 100.0f);
  ASSERT_TRUE(plat::SetD3dTransform(dev, plat::kTransformProjection, proj));
  Set(plat::kRsLighting, 0);
  Set(plat::kRsCullMode, plat::kCullNone);
  plat::DdSurface* tex = Surface(2, 1, plat::kCapsTexture, PixelFormatOf(kFormats[4]));
  void* p = nullptr;
  plat::GetDdSurfaceMemory(tex, &p, nullptr, nullptr, nullptr, nullptr);
  const uint32_t texels[2] = {0xFF0000, 0x0000FF};
  std::memcpy(p, texels, 8);
  ASSERT_TRUE(plat::SetD3dTexture(dev, 0, tex));
  // The texture is released straight after being set; the device's hold keeps it alive for the
  // draw.
  plat::ReleaseDdSurface(tex);
  Stage(plat::kTssColorOp, plat::kTopSelectArg1);
  // A wall from z = 1 (left edge) to z = 9 (right edge), u along it.
  const WorldVtx wall[4] = {{-1, 1, 1, 0, 0, -1, ~0u, 0, 0},
                            {7, 1, 9, 0, 0, -1, ~0u, 1, 0},
                            {-1, -1, 1, 0, 0, -1, ~0u, 0, 1},
                            {7, -1, 9, 0, 0, -1, ~0u, 1, 1}};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleStrip, plat::kFvfWorld, wall, 4, 0));
  const d3dref::Buffer b = Snapshot(target, RefFormat(kFormats[4]));
  // u = 0.5 is world x = 3, z = 5: screen x = 32 + 32 * 3 / 5 = 51.2.
  int boundary = -1;
  // boundary ends as the last x on row 32 where a red pixel is followed by a blue one.
  for (int x = 1; x < 64; ++x)
    if ((b.Get(x - 1, 32) & 0xFFFFFF) == 0xFF0000 && (b.Get(x, 32) & 0xFFFFFF) == 0x0000FF) boundary = x;
  // Interpolating u linearly on screen would put the boundary near 28, half way between the left
  // edge at 32 - 32 = 0 and the right edge at 32 + 32·7/9 ≈ 56.9.
  EXPECT_GE(boundary, 51);
  EXPECT_LE(boundary, 52);
}

// ---- objects, loads and the test controls ----

TEST_F(D3dDeviceTest, LoadCopiesBetweenTexturesOfOneFormat) {
  Make(8, 8, kFormats[0]);
  // a is a system-memory texture loaded from; b shares its 565 format, while c is x888.
  plat::DdSurface* a = Surface(8, 8, plat::kCapsTexture | plat::kCapsSystemMemory, PixelFormatOf(kFormats[0]));
  plat::DdSurface* b = Surface(8, 8, plat::kCapsTexture, PixelFormatOf(kFormats[0]));
  plat::DdSurface* c = Surface(8, 8, plat::kCapsTexture, PixelFormatOf(kFormats[4]));
  std::mt19937 rng(3);
  Fill(a, rng);
  // RECT {1, 2, 5, 4} is a 4 × 2 block from (1, 2). Loaded at (3, 6) it lands on columns 3 to 6
  // and rows 6 and 7, so source (4, 3) goes to (6, 7).
  const RECT r{1, 2, 5, 4};
  ASSERT_TRUE(plat::LoadD3dTexture(dev, b, 3, 6, a, &r));
  const d3dref::Buffer sa = Snapshot(a, RefFormat(kFormats[0])), sb = Snapshot(b, RefFormat(kFormats[0]));
  EXPECT_EQ(sb.Get(3, 6), sa.Get(1, 2));
  EXPECT_EQ(sb.Get(6, 7), sa.Get(4, 3));
  EXPECT_EQ(sb.Get(7, 7), 0u) << "cut to the destination";
  EXPECT_FALSE(plat::LoadD3dTexture(dev, c, 0, 0, a, nullptr)) << "formats differ";
  // The formats match here, so the load fails only because of the injected fault.
  plat::test::FailNext(plat::Fault::D3dLoad);
  EXPECT_FALSE(plat::LoadD3dTexture(dev, b, 0, 0, a, nullptr));
  for (plat::DdSurface* s : {a, b, c}) plat::ReleaseDdSurface(s);
}

TEST_F(D3dDeviceTest, TestControlsRefuseTheDeviceAndRecordCalls) {
  plat::D3dObject* other = nullptr;
  // While marked unavailable, QueryD3d fails and leaves the out pointer null; availability is
  // turned back on before Make needs it.
  plat::test::SetDirect3DAvailable(false);
  EXPECT_FALSE(plat::QueryD3d(dd, &other));
  EXPECT_EQ(other, nullptr);
  plat::test::SetDirect3DAvailable(true);

  Make(8, 8, kFormats[0]);
  // Recording starts after Make, so only the two calls below are listed.
  plat::test::RecordD3dCalls(true);
  Set(plat::kRsCullMode, plat::kCullNone);
  const Vtx tri[3] = {V(0, 0), V(8, 0), V(0, 8)};
  ASSERT_TRUE(plat::DrawD3dPrimitive(dev, plat::kTriangleList, kFvfFull, tri, 3, 0));
  const auto& calls = plat::test::D3dCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].op, "SetRenderState");
  EXPECT_EQ(calls[0].a, plat::kRsCullMode);
  EXPECT_EQ(calls[1].op, "DrawPrimitive");
  // c holds the vertex count, and vertices holds a byte copy of the array passed in.
  EXPECT_EQ(calls[1].c, 3u);
  ASSERT_EQ(calls[1].vertices.size(), sizeof tri);
  EXPECT_EQ(std::memcmp(calls[1].vertices.data(), tri, sizeof tri), 0);
}

}  // namespace
