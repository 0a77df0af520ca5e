// The colour arithmetic of the software shapes: worked values of every
// blend form at every layout, the gate, the bright, the work copy's single
// blend, 8-bit screens, and whole buffers against a per-field model.
#include <functional>

#include "shape_fixture.h"

namespace {

// Selects which primitive DrawOne uses to reach (10, 10), so that one blend is checked along
// several drawing paths. The paths can differ: "pixel alpha p 1" keeps 0x0001, while "box alpha p
// 1" gives 0x0000.
enum class Shape { kPixel, kBox, kLine, kDisc, kOval };

// Each case holds the layout, the shape, the blend mode with parameter p and the coarse flag, and
// the bright. It also holds the colour c, which is drawn over a background filled entirely with d,
// and want, the value read back at (10, 10).
struct Case {
  const char* name;
  ScreenKind kind;
  Shape shape;
  int mode, p;
  bool coarse;
  // With c white, 0x80FF40FF yields 0x40FF80 at 32 bits: red 0x40, green 0xFF, blue 0x80, as the
  // "bright scales c" case expects.
  uint32_t bright;  // 0xBBGGRRFF
  uint32_t c, d, want;
};

// kFull leaves c unchanged. kBlack has zero colour channels, so c is already black before
// blending, and "add black 565" returns d 0x1234 untouched.
constexpr uint32_t kFull = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0x000000FF;

// One pixel of each shape at (10, 10).
void DrawOne(Shape shape, uint32_t c) {
  const int colour = int(c);
  switch (shape) {
    case Shape::kPixel:
      EXPECT_EQ(G_DDraw_DestPixel(10, 10, colour), 0);
      break;
    case Shape::kBox:
      EXPECT_EQ(G_DDraw_DrawFillBox(10, 10, 11, 11, colour), 0);
      break;
    case Shape::kLine:
      EXPECT_EQ(G_DDraw_DrawLine(10, 10, 11, 10, colour), 0);
      break;
    case Shape::kDisc:
      // Radius 0 with the fill flag set, so the disc is the single centre pixel.
      EXPECT_EQ(G_DDraw_DrawCircle(10, 10, 0, colour, 1), 0);
      break;
    case Shape::kOval:
      EXPECT_EQ(G_DDraw_DrawOval(10, 10, 1, 1, colour, 1), 0);
      break;
  }
}

// The values are packed pixels of the case's own layout. In "pixel alpha", white over black at p
// 128 halves the 565 fields 31, 63 and 31 to 15, 31 and 15, which gives 0x7BEF. In "table alpha
// keeps no max", white over white comes back as fields 30, 62 and 30, which gives 0xF7DE.
const Case kCases[] = {
    // Bright 0 makes c black: the packed subtract still moves the guard bits.
    {"sub black 565", ScreenKind::k565, Shape::kLine, 3, 128, false, kBlack, 0xFFFF, 0x1234, 0x1A14},
    {"sub black 555", ScreenKind::k555, Shape::kDisc, 3, 128, false, kBlack, 0x7FFF, 0x1234, 0x1634},
    {"sub black 32", ScreenKind::k32, Shape::kOval, 3, 128, false, kBlack, 0xFFFFFF, 0x123456, 0x133556},
    {"add black 565", ScreenKind::k565, Shape::kLine, 2, 200, false, kBlack, 0xFFFF, 0x1234, 0x1234},
    {"alpha to black 32", ScreenKind::k32, Shape::kLine, 1, 128, false, kBlack, 0xFFFFFF, 0x808080, 0x3F3F3F},
    // Add saturates; at 32 bits the red carry lands in the fourth byte.
    {"add white 565", ScreenKind::k565, Shape::kLine, 2, 255, false, kFull, 0xFFFF, 0x8410, 0xFFFF},
    {"add white 32", ScreenKind::k32, Shape::kDisc, 2, 255, false, kFull, 0xFFFFFF, 0xFFFFFF, 0x01FFFFFF},
    {"table alpha 565", ScreenKind::k565, Shape::kOval, 1, 128, false, kFull, 0xFFFF, 0x0000, 0x7BEF},
    {"table alpha keeps no max", ScreenKind::k565, Shape::kLine, 1, 128, false, kFull, 0xFFFF, 0xFFFF, 0xF7DE},
    {"alpha 255 stores", ScreenKind::k32, Shape::kLine, 1, 255, false, kFull, 0x123456, 0xABCDEF, 0x123456},
    {"coarse alpha 255 stores", ScreenKind::k565, Shape::kLine, 1, 255, true, kFull, 0x1234, 0xABCD, 0x1234},
    {"coarse add 255 adds c", ScreenKind::k32, Shape::kLine, 2, 255, true, kFull, 0x102030, 0x010203, 0x112233},
    {"coarse alpha n=8 32", ScreenKind::k32, Shape::kDisc, 1, 127, true, kFull, 0xFF0000, 0x0000FF, 0x7F007F},
    {"coarse p 14 nothing", ScreenKind::k565, Shape::kLine, 3, 14, true, kFull, 0xFFFF, 0x1234, 0x1234},
    {"p 0 nothing", ScreenKind::k32, Shape::kDisc, 2, 0, false, kFull, 0xFFFFFF, 0x123456, 0x123456},
    {"mode 4 nothing", ScreenKind::k565, Shape::kOval, 4, 128, false, kFull, 0xFFFF, 0x1234, 0x1234},
    {"mode 4 nothing box", ScreenKind::k32, Shape::kBox, 4, 128, false, kFull, 0xFFFFFF, 0x1234, 0x1234},
    {"bright scales c", ScreenKind::k32, Shape::kLine, 0, 0, false, 0x80FF40FF, 0xFFFFFF, 0, 0x40FF80},
    // The single pixel: exact arithmetic with the full parameter.
    {"pixel alpha", ScreenKind::k565, Shape::kPixel, 1, 128, false, kFull, 0xFFFF, 0x0000, 0x7BEF},
    {"pixel add", ScreenKind::k565, Shape::kPixel, 2, 255, false, kFull, 0xFFFF, 0xFFFF, 0xFFFF},
    {"pixel sub", ScreenKind::k565, Shape::kPixel, 3, 255, false, kFull, 0xFFFF, 0x1234, 0x0000},
    {"pixel coarse p 100", ScreenKind::k565, Shape::kPixel, 1, 100, true, kFull, 0xFFFF, 0x0000, 0x630C},
    {"pixel coarse p 14", ScreenKind::k565, Shape::kPixel, 1, 14, true, kFull, 0xFFFF, 0x0000, 0x0000},
    {"pixel alpha p 1", ScreenKind::k565, Shape::kPixel, 1, 1, false, kFull, 0x0002, 0x0001, 0x0001},
    {"pixel add green", ScreenKind::k565, Shape::kPixel, 2, 255, false, kFull, 0x0040, 0x0020, 0x0040},
    {"pixel add 32", ScreenKind::k32, Shape::kPixel, 2, 128, false, kFull, 0x808080, 0xF0F0F0, 0xFFFFFF},
    {"pixel other add", ScreenKind::kOther, Shape::kPixel, 2, 255, false, kFull, 0x0040, 0x0020, 0x0040},
    // The filled box: table forms, sixteenths and halved fields under the
    // coarse flag at 16 bits, and the unmasked OR of its coarse 32-bit add.
    {"box coarse p 100", ScreenKind::k565, Shape::kBox, 1, 100, true, kFull, 0xFFFF, 0x0000, 0x52CA},
    {"box alpha p 1", ScreenKind::k565, Shape::kBox, 1, 1, false, kFull, 0x0002, 0x0001, 0x0000},
    {"box add green", ScreenKind::k565, Shape::kBox, 2, 255, false, kFull, 0x0040, 0x0020, 0x0020},
    {"box halved sub", ScreenKind::k565, Shape::kBox, 3, 255, true, kBlack, 0xFFFF, 0xFFFF, 0xF79E},
    {"box halved add", ScreenKind::k565, Shape::kBox, 2, 255, true, kBlack, 0xFFFF, 0xFFFF, 0xFFFF},
    {"box halved add 555", ScreenKind::k555, Shape::kBox, 2, 255, true, kFull, 0x7FFF, 0x0000, 0x7FFF},
    {"box coarse add 32 or", ScreenKind::k32, Shape::kBox, 2, 255, true, kFull, 0x000101, 0x000000, 0x000101},
    {"line coarse add 32 or", ScreenKind::k32, Shape::kLine, 2, 255, true, kFull, 0x000101, 0x000000, 0x000001},
    {"box coarse add 32 or 2", ScreenKind::k32, Shape::kBox, 2, 127, true, kFull, 0x000202, 0x000000, 0x000101},
    {"line coarse add 32 or 2", ScreenKind::k32, Shape::kLine, 2, 127, true, kFull, 0x000202, 0x000000, 0x000001},
    {"box other exact", ScreenKind::kOther, Shape::kBox, 1, 1, false, kFull, 0x0800 * 2, 0x0800, 0x0800},
    {"line other table", ScreenKind::kOther, Shape::kLine, 1, 1, false, kFull, 0x0800 * 2, 0x0800, 0x0000},
};

class ShapeArith : public ShapeTest {};

TEST_F(ShapeArith, WorkedValues) {
  // A layout is started only when a case of that kind is met.
  for (ScreenKind kind : {ScreenKind::k565, ScreenKind::k555, ScreenKind::kOther, ScreenKind::k32}) {
    bool started = false;
    for (const Case& k : kCases) {
      if (k.kind != kind) continue;
      // The library restarts once per layout, on that layout's first case, so all of its cases
      // share one screen. Each case then sets its own bright, blend and background.
      if (!started) {
        EndLibrary();
        ResetDeviceState();
        StartAt(kind);
        started = true;
      }
      SCOPED_TRACE(k.name);
      State().Bright = k.bright;
      Blend(k.mode, k.p, k.coarse);
      // Refilling the whole buffer with d keeps the previous case's pixel from affecting this one.
      std::vector<uint8_t> b = Filled(k.d);
      SetBytes(b);
      DrawOne(k.shape, k.c);
      EXPECT_EQ(At(Bytes(), 10, 10), k.want);
    }
  }
}

TEST_F(ShapeArith, WorkCopyBlendsARepeatedPixelOnce) {
  StartAt(ScreenKind::k32);
  // With colour 1, every write raises the pixel by exactly 1 over the 0x10 background, so the
  // final value counts the writes.
  Blend(2, 255, true);  // adds c exactly
  struct Draw {
    const char* name;
    std::function<void()> draw;
    int x, y, twice;  // a pixel written more than once, and how often
  } draws[] = {
      {"circle r0", [] { G_DDraw_DrawCircle(20, 20, 0, 1, 0); }, 20, 20, 4},
      {"oval 9 2", [] { G_DDraw_DrawOval(20, 20, 9, 2, 1, 0); }, 28, 20, 2},
      {"line box corner", [] { G_DDraw_DrawLineBox(2, 3, 6, 6, 1); }, 5, 3, 2},
  };
  for (const Draw& d : draws) {
    SCOPED_TRACE(d.name);
    for (int video = 0; video < 2; ++video) {
      State().TargetInVideoMemory = video ? 0x4000 : 0;
      // Both transfer methods are expected to give the same result.
      for (int method = 0; method < 2; ++method) {
        SurfaceTransferMethod = method;
        SetBytes(Filled(0x10));
        d.draw();
        // The outline's lines copy one after another: their corners blend twice.
        const bool separate = std::string(d.name) == "line box corner";
        // For example, the radius-0 circle writes its pixel 4 times, which gives 0x14 over a
        // system-memory target. Over a video-memory target the blend reads the work copy, so the
        // pixel is blended once, giving 0x11. The line-box corner gives 0x12 either way.
        EXPECT_EQ(At(Bytes(), d.x, d.y), 0x10u + ((video && !separate) ? 1u : uint32_t(d.twice)));
      }
    }
  }
  // A disc blends every pixel once either way.
  for (int video = 0; video < 2; ++video) {
    State().TargetInVideoMemory = video ? 0x4000 : 0;
    SetBytes(Filled(0x10));
    // Both shapes are filled (flag 1). The scan over x 20..74 and y 20..39 covers the disc at (30,
    // 30) with radius 6 and the oval at (60, 30) with radii 9 and 2.
    G_DDraw_DrawCircle(30, 30, 6, 1, 1);
    G_DDraw_DrawOval(60, 30, 9, 2, 1, 1);
    const std::vector<uint8_t> b = Bytes();
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 75; ++x) ASSERT_LE(At(b, x, y), 0x11u) << x << "," << y;
  }
}

TEST_F(ShapeArith, EightBitScreensStoreTheNearestIndexInEveryMode) {
  StartAt(ScreenKind::k8);
  const int colour = RgbToScreenColor(200, 40, 90);
  // Modes 4 and 7 and parameters 0 and 255 are included, because on an 8-bit screen the index is
  // stored as it is whatever the blend.
  for (int mode : {0, 1, 2, 3, 4, 7})
    for (int p : {0, 100, 255}) {
      // One number names both values: 2100 is mode 2 with p 100.
      SCOPED_TRACE(mode * 1000 + p);
      Blend(mode, p, false);
      SetBytes(Filled(0));
      G_DDraw_DestPixel(1, 1, colour);
      G_DDraw_DrawFillBox(3, 1, 5, 2, colour);
      G_DDraw_DrawLine(6, 1, 8, 1, colour);
      G_DDraw_DrawCircle(12, 10, 1, colour, 0);
      G_DDraw_DrawOval(20, 40, 10, 20, colour, 1);
      const std::vector<uint8_t> b = Bytes();
      // The box (3, 1)–(5, 2) covers x 3 and 4. The line is checked at x 6 and 7. The radius-1
      // outline is checked at its left (11, 10) and top (12, 9). The filled oval is checked at its
      // top (20, 20) and bottom (20, 60), which are 40 ∓ 20.
      for (auto [x, y] : {std::pair{1, 1}, {3, 1}, {4, 1}, {6, 1}, {7, 1}, {11, 10}, {12, 9}, {20, 20}, {20, 60}})
        EXPECT_EQ(At(b, x, y), uint32_t(colour)) << x << "," << y;
      // One row above the oval's top, so this pixel must stay at the background 0.
      EXPECT_EQ(At(b, 20, 19), 0u);
    }
  // The bright picks the index nearest to the scaled palette colour.
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(ScreenColorToRgb(colour, &r, &g, &b), 0);
  // A bright of 0x808080FF scales each palette channel by 128/255 with integer division: a channel
  // of 200 becomes 100. The stored index must be the one RgbToScreenColor picks for the scaled
  // colour.
  State().Bright = 0x808080FF;
  G_DDraw_DestPixel(2, 2, colour);
  EXPECT_EQ(At(Bytes(), 2, 2), uint32_t(RgbToScreenColor(r * 128 / 255, g * 128 / 255, b * 128 / 255)));
}

}  // namespace
