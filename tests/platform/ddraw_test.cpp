// The display stand-in: blits clipped to both surfaces (whole buffers
// compared with a per-pixel model), the colour key, BitBlt against BltFast,
// the flip chain, stretching, display-mode refusals and the paced vertical
// blank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "platform/ddraw.h"
#include "platform/gdi.h"
#include "platform/testing.h"

namespace {

// Each test starts with a reset display and one device; every surface that Make or MakeBits
// creates is recorded in made and released in TearDown before the device.
class DdSurfaces : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::test::ResetDisplay();
    device = plat::CreateDdDevice(nullptr);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override {
    for (plat::DdSurface* s : made) plat::ReleaseDdSurface(s);
    plat::ReleaseDdDevice(device);
    plat::test::ResetDisplay();
  }
  plat::DdSurface* Make(int w, int h, uint32_t seed) {
    plat::DdSurfaceDesc d{};
    d.Caps = plat::kCapsOffscreenPlain | plat::kCapsSystemMemory;
    d.Width = w;
    d.Height = h;
    d.HasPixelFormat = true;
    // A 16-bit format with masks 0xF800, 0x07E0 and 0x001F; Get and Set below assume two bytes per
    // pixel.
    d.PixelFormat = {32, plat::kPfRgb, 0, 16, 0xF800, 0x07E0, 0x001F, 0};
    plat::DdSurface* s = plat::CreateDdSurface(device, &d);
    EXPECT_NE(s, nullptr);
    made.push_back(s);
    // The fill depends only on the seed, so two surfaces of one size and seed start with equal
    // pixels, which the self-copy and BitBlt tests rely on.
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(s, x, y, static_cast<uint16_t>(rng()));
    return s;
  }
  static uint16_t Get(plat::DdSurface* s, int x, int y) {
    void* p;
    int pitch;
    plat::GetDdSurfaceMemory(s, &p, &pitch, nullptr, nullptr, nullptr);
    // Pitch is in bytes, so halving it gives the row's stride in 16-bit pixels.
    return static_cast<uint16_t*>(p)[y * pitch / 2 + x];
  }
  static void Set(plat::DdSurface* s, int x, int y, uint16_t v) {
    void* p;
    int pitch;
    plat::GetDdSurfaceMemory(s, &p, &pitch, nullptr, nullptr, nullptr);
    static_cast<uint16_t*>(p)[y * pitch / 2 + x] = v;
  }
  static std::vector<uint16_t> Pixels(plat::DdSurface* s) {
    int w, h;
    plat::GetDdSurfaceSize(s, &w, &h);
    std::vector<uint16_t> out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(Get(s, x, y));
    return out;
  }
  // What a clipped copy of srcRect to (x, y) leaves in a w x h destination.
  static std::vector<uint16_t> Model(plat::DdSurface* src, std::vector<uint16_t> dst, int w, int h, int x, int y,
                                     RECT r, bool keyed = false, uint16_t key = 0) {
    int sw, sh;
    plat::GetDdSurfaceSize(src, &sw, &sh);
    // Every source pixel of r is visited and dropped if it lies outside either surface; a
    // rectangle with right below left or bottom below top visits nothing, so dst is returned
    // unchanged.
    for (int sy = r.top; sy < r.bottom; ++sy)
      for (int sx = r.left; sx < r.right; ++sx) {
        int dx = x + sx - r.left, dy = y + sy - r.top;
        if (sx < 0 || sy < 0 || sx >= sw || sy >= sh || dx < 0 || dy < 0 || dx >= w || dy >= h) continue;
        uint16_t v = Get(src, sx, sy);
        // Keying here is exact equality with the single key value.
        if (keyed && v == key) continue;
        dst[static_cast<size_t>(dy) * w + dx] = v;
      }
    return dst;
  }
  plat::DdDevice* device = nullptr;
  std::vector<plat::DdSurface*> made;
};

struct BlitCase {
  int x, y;
  RECT r;
};
// Cases cover a plain copy, negative positions, copies hanging off the right and bottom edges, a
// source rectangle larger than the source, one wholly off the left side, a 2 x 2 block reaching
// the last column and an inverted rectangle that copies nothing.
const BlitCase kBlits[] = {
    {2, 3, {1, 1, 6, 5}},    {-3, -2, {0, 0, 9, 7}},  {10, 8, {0, 0, 9, 7}},  {0, 0, {-4, -4, 20, 20}},
    {5, 5, {7, 5, 12, 9}},   {-20, 0, {0, 0, 9, 7}},  {11, 0, {2, 2, 4, 4}},  {3, 2, {6, 6, 2, 2}},
};

}  // namespace

TEST_F(DdSurfaces, BltFastClipsToBothSurfaces) {
  for (const BlitCase& c : kBlits) {
    plat::DdSurface* src = Make(9, 7, 1);
    plat::DdSurface* dst = Make(12, 10, 2);
    // The model is computed from the destination's current pixels before the blit changes them.
    auto want = Model(src, Pixels(dst), 12, 10, c.x, c.y, c.r);
    plat::BltFastDd(dst, c.x, c.y, src, &c.r, plat::kBltFastNoColorKey);
    EXPECT_EQ(Pixels(dst), want) << c.x << "," << c.y;
  }
}

TEST_F(DdSurfaces, SourceKeySkipsKeyedPixels) {
  plat::DdSurface* src = Make(9, 7, 3);
  plat::DdSurface* dst = Make(12, 10, 4);
  // The key is taken from a real pixel and planted again at (4, 4), so at least two source pixels
  // are keyed.
  const uint16_t key = Get(src, 2, 2);
  Set(src, 4, 4, key);
  plat::SetDdColorKey(src, key, key);
  RECT r{0, 0, 9, 7};
  auto want = Model(src, Pixels(dst), 12, 10, 1, 1, r, true, key);
  plat::BltFastDd(dst, 1, 1, src, &r, plat::kBltFastSrcColorKey);
  EXPECT_EQ(Pixels(dst), want);
  // Destination (5, 5) lies under source (4, 4), which holds the key.
  EXPECT_NE(Get(dst, 5, 5), key);
}

// A block copied onto its own surface, overlapping itself in each
// direction, keyed or not: every pixel shows the source as it was before.
TEST_F(DdSurfaces, BltFastOntoItsOwnSurfaceReadsTheSourceAsItWas) {
  const BlitCase cases[] = {{4, 3, {1, 1, 9, 8}}, {0, 0, {2, 1, 12, 10}}, {5, 0, {2, 3, 10, 9}},
                            {1, 4, {3, 1, 11, 7}}, {3, 1, {3, 0, 12, 10}}, {-2, 2, {0, 0, 12, 10}}};
  for (const BlitCase& c : cases)
    for (bool keyed : {false, true}) {
      plat::DdSurface* s = Make(12, 10, 9);
      // A twin made with the same seed keeps the original pixels for the model, since the blit
      // overwrites the source while reading it.
      plat::DdSurface* before = Make(12, 10, 9);
      const uint16_t key = Get(s, 3, 3);
      if (keyed) plat::SetDdColorKey(s, key, key);
      // The key was read from s before the copy, so it is also the value the twin holds at (3, 3).
      auto want = Model(before, Pixels(s), 12, 10, c.x, c.y, c.r, keyed, key);
      plat::BltFastDd(s, c.x, c.y, s, &c.r, keyed ? plat::kBltFastSrcColorKey : plat::kBltFastNoColorKey);
      EXPECT_EQ(Pixels(s), want) << c.x << "," << c.y << (keyed ? ", keyed" : "");
    }
}

// a and b share a seed, so after the same copy through each interface both whole surfaces must
// match.
TEST_F(DdSurfaces, BitBltGivesTheSamePixelsAsBltFast) {
  for (const BlitCase& c : kBlits) {
    plat::DdSurface* src = Make(9, 7, 5);
    plat::DdSurface* a = Make(12, 10, 6);
    plat::DdSurface* b = Make(12, 10, 6);
    plat::BltFastDd(a, c.x, c.y, src, &c.r, plat::kBltFastNoColorKey);
    plat::Dc* d = plat::GetSurfaceDc(b);
    plat::Dc* s = plat::GetSurfaceDc(src);
    // BitBlt takes a width, height and source origin instead of a rectangle; the inverted case
    // gives a negative width and height.
    plat::BitBltDc(d, c.x, c.y, c.r.right - c.r.left, c.r.bottom - c.r.top, s, c.r.left, c.r.top);
    plat::ReleaseSurfaceDc(src, s);
    plat::ReleaseSurfaceDc(b, d);
    EXPECT_EQ(Pixels(a), Pixels(b)) << c.x << "," << c.y;
  }
}

// Source pixel (x / 2, y / 2) fills the 2 x 2 destination block at (1 + x, 1 + y) when a 2 x 2
// source is doubled into a 4 x 4 rectangle.
TEST_F(DdSurfaces, BltStretchesByNearestPixel) {
  plat::DdSurface* src = Make(2, 2, 7);
  plat::DdSurface* dst = Make(6, 6, 8);
  RECT s{0, 0, 2, 2}, d{1, 1, 5, 5};
  ASSERT_TRUE(plat::BltDd(dst, &d, src, &s));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Get(dst, 1 + x, 1 + y), Get(src, x / 2, y / 2));
  RECT outside{0, 0, 3, 3};
  // A 3 x 3 source rectangle overhangs the 2 x 2 source, and the stretching blit rejects it
  // instead of clipping it.
  EXPECT_FALSE(plat::BltDd(dst, &d, src, &outside));
}

// Surfaces of any depth with random pixels, read and written as raw values.
class DdDepths : public DdSurfaces {
 protected:
  // Only the bit count is given, with all masks zero; 8 bits also sets the palette flag, and Put
  // keeps just the bytes of each random value that the depth holds.
  plat::DdSurface* MakeBits(int w, int h, int bits, uint32_t seed) {
    plat::DdSurfaceDesc d{};
    d.Caps = plat::kCapsOffscreenPlain | plat::kCapsSystemMemory;
    d.Width = w;
    d.Height = h;
    d.HasPixelFormat = true;
    d.PixelFormat = {32, plat::kPfRgb, 0, uint32_t(bits), 0, 0, 0, 0};
    if (bits == 8) d.PixelFormat.Flags |= plat::kPfPaletteIndexed8;
    plat::DdSurface* s = plat::CreateDdSurface(device, &d);
    EXPECT_NE(s, nullptr);
    made.push_back(s);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Put(s, x, y, uint32_t(rng()));
    return s;
  }
  // Address of pixel (x, y) from the surface's own pitch and bit count, for any depth.
  static uint8_t* At(plat::DdSurface* s, int x, int y) {
    void* p;
    int pitch, bits;
    plat::GetDdSurfaceMemory(s, &p, &pitch, nullptr, nullptr, &bits);
    return static_cast<uint8_t*>(p) + size_t(y) * pitch + size_t(x) * (bits / 8);
  }
  static int Bytes(plat::DdSurface* s) {
    int bits = 0;
    plat::GetDdSurfaceMemory(s, nullptr, nullptr, nullptr, nullptr, &bits);
    return bits / 8;
  }
  static uint32_t Px(plat::DdSurface* s, int x, int y) {
    uint32_t v = 0;
    std::memcpy(&v, At(s, x, y), Bytes(s));
    return v;
  }
  static void Put(plat::DdSurface* s, int x, int y, uint32_t v) { std::memcpy(At(s, x, y), &v, Bytes(s)); }
  // Every row whole, padding included.
  static std::vector<uint8_t> Memory(plat::DdSurface* s) {
    void* p;
    int pitch, h;
    plat::GetDdSurfaceMemory(s, &p, &pitch, nullptr, &h, nullptr);
    return std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(pitch) * h);
  }
};

TEST_F(DdDepths, ColourFillsAndKeyedCopiesAtEveryDepth) {
  const RECT rects[] = {{0, 0, 40, 9}, {3, 2, 4, 3}, {5, 1, 22, 8}, {-3, -2, 50, 20}, {30, 4, 37, 5}};
  for (int bits : {8, 16, 32}) {
    // The 32-bit case is written out because shifting 1u by 32 is undefined.
    const uint32_t full = bits == 32 ? 0xFFFFFFFF : (1u << bits) - 1;
    for (const RECT& r : rects) {
      SCOPED_TRACE(::testing::Message() << bits << " bits, " << r.left << "," << r.top << "-" << r.right << ","
                                        << r.bottom);
      plat::DdSurface* dst = MakeBits(40, 9, bits, 11);
      // The fill colour is cut to the depth, so 8 bits fill 0xEF and 16 bits 0xCDEF.
      const uint32_t colour = 0x89ABCDEF & full;
      std::vector<uint32_t> want;
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x)
          want.push_back(x >= r.left && x < r.right && y >= r.top && y < r.bottom ? colour : Px(dst, x, y));
      // A byte copy of every whole row before the fill, used below to show the padding after each
      // row's 40 pixels is untouched.
      const std::vector<uint8_t> padding = Memory(dst);
      plat::BltDdColorFill(dst, &r, colour);
      std::vector<uint32_t> got;
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 40; ++x) got.push_back(Px(dst, x, y));
      EXPECT_EQ(got, want);
      // Nothing beyond the rows' pixels moved.
      const std::vector<uint8_t> now = Memory(dst);
      int pitch = 0;
      plat::GetDdSurfaceMemory(dst, nullptr, &pitch, nullptr, nullptr, nullptr);
      // Bytes from the end of each row's pixels up to the pitch must equal the copy taken before
      // the fill.
      for (int y = 0; y < 9; ++y)
        EXPECT_TRUE(std::equal(now.begin() + y * pitch + 40 * bits / 8, now.begin() + (y + 1) * pitch,
                               padding.begin() + y * pitch + 40 * bits / 8));
    }
    // Keyed copies of every width from 1 to 40 (whole steps and their
    // remainders), the key held by about one pixel in three; a key wider
    // than the pixels keys nothing.
    for (int w = 1; w <= 40; ++w)
      for (uint32_t keyBits : {0u, 1u}) {
        plat::DdSurface* src = MakeBits(40, 5, bits, 20 + w);
        plat::DdSurface* dst = MakeBits(44, 6, bits, 40 + w);
        // For 8 and 16 bits the wide key is one past the largest pixel value, and the pixels
        // planted below hold its low bits, zero, which never equal it; for 32 bits the sum wraps
        // and the key is 0xFFFFFFFF, which the planted pixels do equal.
        const uint32_t key = keyBits ? full + 1 - (bits == 32) : Px(src, 0, 0);
        for (int y = 0; y < 5; ++y)
          for (int x = 0; x < 40; x += 3) Put(src, x, y, key & full);
        plat::SetDdColorKey(src, key, key);
        std::vector<uint32_t> want;
        for (int y = 0; y < 6; ++y)
          for (int x = 0; x < 44; ++x) {
            const bool inside = x >= 2 && x < 2 + w && y >= 1 && y < 6;
            const uint32_t s = inside ? Px(src, x - 2 + 0, y - 1) : 0;
            // The model compares source pixels with the unmasked key, matching the rule that a key
            // outside the depth's range keys nothing.
            want.push_back(inside && s != key ? s : Px(dst, x, y));
          }
        RECT r{0, 0, w, 5};
        plat::BltFastDd(dst, 2, 1, src, &r, plat::kBltFastSrcColorKey);
        std::vector<uint32_t> got;
        for (int y = 0; y < 6; ++y)
          for (int x = 0; x < 44; ++x) got.push_back(Px(dst, x, y));
        ASSERT_EQ(got, want) << bits << " bits, width " << w << (keyBits ? ", wide key" : "");
      }
  }
}

TEST_F(DdDepths, KeyRangesSkipEveryValueBetweenTheirEnds) {
  plat::DdSurface* src = MakeBits(23, 3, 32, 5);
  plat::DdSurface* dst = MakeBits(23, 3, 32, 6);
  // Row 1 holds 100 to 122, so the key range 105 to 110 covers columns 5 to 10 and both ends of
  // the range are keyed.
  for (int x = 0; x < 23; ++x) Put(src, x, 1, 100 + x);
  plat::SetDdColorKey(src, 105, 110);
  std::vector<uint32_t> want;
  // Keyed columns keep the destination's value and every other column takes the source's; rows 0
  // and 2 are not checked.
  for (int x = 0; x < 23; ++x) want.push_back(x >= 5 && x <= 10 ? Px(dst, x, 1) : 100 + x);
  RECT r{0, 0, 23, 3};
  plat::BltFastDd(dst, 0, 0, src, &r, plat::kBltFastSrcColorKey);
  for (int x = 0; x < 23; ++x) EXPECT_EQ(Px(dst, x, 1), want[x]) << x;
}

TEST_F(DdDepths, StretchedBltShowsTheNearestSourcePixel) {
  // Source rectangle, destination rectangle (partly off the surface in the
  // last cases): grown, shrunk, by uneven factors, mirrored in no axis.
  struct Case {
    RECT s, d;
  } cases[] = {
      {{0, 0, 7, 5}, {0, 0, 30, 20}}, {{2, 1, 29, 14}, {3, 2, 10, 9}},  {{0, 0, 31, 15}, {1, 0, 30, 17}},
      {{5, 3, 8, 9}, {0, 0, 31, 3}},  {{0, 0, 31, 15}, {-7, -4, 25, 30}}, {{1, 1, 30, 14}, {20, 10, 60, 40}},
  };
  for (int bits : {16, 32})
    for (const Case& c : cases) {
      plat::DdSurface* src = MakeBits(31, 15, bits, 7);
      plat::DdSurface* dst = MakeBits(32, 21, bits, 8);
      const int sw = c.s.right - c.s.left, sh = c.s.bottom - c.s.top;
      const int dw = c.d.right - c.d.left, dh = c.d.bottom - c.d.top;
      std::vector<uint32_t> want;
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 32; ++x) {
          // The source column is s.left + (x - d.left) * sw / dw, truncated and measured from the
          // unclipped destination rectangle, e.g. 7 wide into 30 maps x = 29 to 29 * 7 / 30 = 6.
          const bool inside = x >= c.d.left && x < c.d.right && y >= c.d.top && y < c.d.bottom;
          want.push_back(inside ? Px(src, c.s.left + int(int64_t(x - c.d.left) * sw / dw),
                                     c.s.top + int(int64_t(y - c.d.top) * sh / dh))
                                : Px(dst, x, y));
        }
      // Destination pixels outside the surface are dropped by clipping, while the pixels kept
      // still show the source pixel their unclipped position selects.
      ASSERT_TRUE(plat::BltDd(dst, &c.d, src, &c.s));
      std::vector<uint32_t> got;
      for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 32; ++x) got.push_back(Px(dst, x, y));
      EXPECT_EQ(got, want) << bits << " bits, to " << c.d.left << "," << c.d.top;
    }
}

TEST_F(DdSurfaces, FlipRotatesTheChain) {
  ASSERT_EQ(plat::SetDdCooperativeLevel(device, nullptr, plat::kCoopExclusive | plat::kCoopFullscreen), plat::DdResult::Ok);
  ASSERT_TRUE(plat::SetDdDisplayMode(device, 320, 240, 16, 0));
  plat::DdSurfaceDesc d{};
  d.Caps = plat::kCapsPrimarySurface | plat::kCapsFlip | plat::kCapsComplex;
  // A primary with two back buffers forms a chain of three surfaces.
  d.BackBufferCount = 2;
  plat::DdSurface* primary = plat::CreateDdSurface(device, &d);
  ASSERT_NE(primary, nullptr);
  made.push_back(primary);
  plat::DdSurface* back = plat::GetDdAttachedBackBuffer(primary);
  ASSERT_NE(back, nullptr);
  for (uint16_t v : {0xF800, 0x07E0, 0x001F}) {
    plat::BltDdColorFill(back, nullptr, v);
    plat::FlipDd(primary, plat::kFlipWait);
    // The fill with no rectangle covers the whole back buffer, so the last pixel of the primary
    // shows the colour after the flip.
    EXPECT_EQ(Get(primary, 319, 239), v);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::test::GetPresentedFrame(&w, &h, &frame));
    EXPECT_EQ(w, 320);
    // The presented frame holds 0xRRGGBB values, each full 16-bit channel widened to 255.
    EXPECT_EQ(frame[0], v == 0xF800 ? 0xFF0000u : v == 0x07E0 ? 0x00FF00u : 0x0000FFu);
  }
  // Three buffers: after three flips the first colour is in the back again.
  EXPECT_EQ(Get(back, 0, 0), 0xF800);
}

// Every 16-bit value is shown with each channel scaled to 8 bits (v * 255 /
// the channel's largest value), in both 16-bit layouts one after the other.
TEST_F(DdSurfaces, FlipShowsEvery16BitValueScaledPerChannel) {
  ASSERT_EQ(plat::SetDdCooperativeLevel(device, nullptr, plat::kCoopExclusive | plat::kCoopFullscreen), plat::DdResult::Ok);
  // Going from 565 to 555 and back checks that the layout switch takes effect each way.
  for (bool use555 : {false, true, false}) {
    SCOPED_TRACE(use555 ? "555" : "565");
    plat::test::UseDisplay555(use555);
    ASSERT_TRUE(plat::SetDdDisplayMode(device, 256, 256, 16, 0));
    plat::DdSurfaceDesc d{};
    d.Caps = plat::kCapsPrimarySurface | plat::kCapsFlip | plat::kCapsComplex;
    d.BackBufferCount = 1;
    plat::DdSurface* primary = plat::CreateDdSurface(device, &d);
    ASSERT_NE(primary, nullptr);
    plat::DdSurface* back = plat::GetDdAttachedBackBuffer(primary);
    ASSERT_NE(back, nullptr);
    // Value v goes to column v & 255 of row v >> 8, so on a 256-wide frame it lands at index v.
    for (int v = 0; v < 65536; ++v) Set(back, v & 255, v >> 8, static_cast<uint16_t>(v));
    plat::FlipDd(primary, plat::kFlipWait);
    std::vector<uint32_t> frame;
    int w = 0, h = 0;
    ASSERT_TRUE(plat::test::GetPresentedFrame(&w, &h, &frame));
    ASSERT_EQ(frame.size(), 65536u);
    const uint32_t masks[3] = {use555 ? 0x7C00u : 0xF800u, use555 ? 0x03E0u : 0x07E0u, 0x001Fu};
    int wrong = 0;
    for (uint32_t v = 0; v < 65536; ++v) {
      uint32_t want = 0;
      // Each channel is widened as raw * 255 / max truncated, packed red first; in 555 the top bit
      // is in no mask and does not affect the colour.
      for (uint32_t m : masks) want = want << 8 | ((v & m) >> __builtin_ctz(m)) * 255 / (m >> __builtin_ctz(m));
      // Every mismatch fails the test, but only the first three are reported.
      if (frame[v] != want && wrong++ < 3) ADD_FAILURE() << "value " << std::hex << v << ": " << frame[v] << ", want " << want;
    }
    // The primary is released here instead of in TearDown because a new chain is made on each
    // pass.
    plat::ReleaseDdSurface(primary);
  }
}

TEST_F(DdSurfaces, DisplayModesAndRefusals) {
  struct Case {
    int w, h, bits, rate;
    bool result;
  };
  // Only the exact combination 800 x 600 x 16 at 60 Hz is refused; the same mode with rate 0 is
  // accepted.
  plat::test::RefuseDisplayMode(800, 600, 16, 60);
  const Case cases[] = {{640, 480, 16, 0, true},   {640, 480, 24, 0, false}, {640, 480, 32, 60, true},
                        {800, 600, 16, 60, false}, {800, 600, 16, 0, true},  {640, 480, 16, 75, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(plat::SetDdDisplayMode(device, c.w, c.h, c.bits, c.rate), c.result)
        << c.w << "x" << c.h << "x" << c.bits << "@" << c.rate;
  }
  plat::DdPixelFormat f{};
  int w = 0;
  // The mode left set is the last accepted one, 800 x 600 at 16 bits, shown in the 565 layout.
  plat::GetDdDisplayMode(device, &w, nullptr, &f);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(f.GreenMask, 0x07E0u);
  plat::RestoreDdDisplayMode(device);
  plat::GetDdDisplayMode(device, nullptr, nullptr, &f);
  EXPECT_EQ(f.BitCount, 32u);  // the desktop is never 24 bits
  // The forced result applies to the next call only, so the second identical call succeeds.
  plat::test::SetNextCooperativeResult(plat::DdResult::ExclusiveModeAlreadySet);
  EXPECT_EQ(plat::SetDdCooperativeLevel(device, nullptr, plat::kCoopExclusive), plat::DdResult::ExclusiveModeAlreadySet);
  EXPECT_EQ(plat::SetDdCooperativeLevel(device, nullptr, plat::kCoopExclusive), plat::DdResult::Ok);
}

TEST_F(DdSurfaces, VerticalBlankIsPacedByTheClock) {
  plat::test::UseVirtualClock(true, 1000);
  plat::WaitDdVerticalBlank(device);
  EXPECT_EQ(plat::TimeGetTime(), 1017u);  // blank 61 at 1016.7 ms
  // The next blank comes a sixtieth of a second later, about 1033.3 ms, so the clock advances to
  // 1034.
  plat::WaitDdVerticalBlank(device);
  EXPECT_EQ(plat::TimeGetTime(), 1034u);
  plat::test::UseVirtualClock(false);
}

TEST_F(DdSurfaces, LostSurfacesRefuseLocksUntilRestored) {
  plat::DdSurface* s = Make(4, 4, 9);
  plat::test::MarkSurfaceLost(s);
  int pitch;
  void* pixels;
  EXPECT_FALSE(plat::LockDdSurface(s, plat::kLockWait, &pitch, &pixels));
  EXPECT_TRUE(plat::IsDdSurfaceLost(s));
  plat::RestoreDdSurface(s);
  EXPECT_TRUE(plat::LockDdSurface(s, plat::kLockWait, &pitch, &pixels));
  // Rows are padded: the pitch exceeds the 8 bytes of four 16-bit pixels.
  EXPECT_GT(pitch, 4 * 2);
  plat::UnlockDdSurface(s);
}

namespace {

TEST_F(DdSurfaces, SurfaceSizesUpTo16BitSidesWithinAGibibyte) {
  struct Case {
    int w, h;
    bool made;
  };
  // Sides must be 1 to 65535; 32768 x 32768 at four bytes a pixel needs 4 GiB, more than the
  // gibibyte allowed, while 65535 x 1 needs about 256 KiB.
  const Case cases[] = {{65535, 1, true}, {1, 65535, true}, {65536, 1, false}, {0, 4, false},
                        {-3, 4, false},   {32768, 32768, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    plat::DdSurfaceDesc d{};
    d.Caps = plat::kCapsOffscreenPlain | plat::kCapsSystemMemory;
    d.Width = c.w;
    d.Height = c.h;
    d.HasPixelFormat = true;
    d.PixelFormat = {32, plat::kPfRgb, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
    plat::DdSurface* s = plat::CreateDdSurface(device, &d);
    EXPECT_EQ(s != nullptr, c.made);
    if (s) made.push_back(s);
  }
}

}  // namespace
