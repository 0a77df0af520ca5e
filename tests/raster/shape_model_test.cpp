// Whole buffers against a plain model of the blend formulas: every layout,
// blend mode, a spread of parameters, both settings of the coarse flag and
// of the work copy, and each shape's own arithmetic (standard for lines,
// circles and ovals; the filled box's variants; exact for the pixel).
#include <optional>
#include <string>

#include "shape_fixture.h"

namespace {

// The layout constants of the packed forms and the coarse masks.
struct Consts {
  // Add and Sub use M, K, L and w, and S uses m. Subtracting kk >> w from a carry bit in K turns
  // it into a run of ones over the field below.
  uint32_t M, K, L;
  int w;
  uint32_t m[5];
};

struct Model {
  ScreenKind kind;
  int bits;
  uint32_t mask[3];
  int shift[3], width[3];
  Consts k;

  // This returns field i moved down to bit 0.
  uint32_t Field(uint32_t v, int i) const { return (v & mask[i]) >> shift[i]; }
  uint32_t Pack(const uint32_t f[3]) const {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) v |= f[i] << shift[i];
    return v;
  }
  // This scales by a/256. T(128, 31) = 15.
  static uint32_t T(uint32_t a, uint32_t b) { return (a * b) >> 8; }
  // This scales each field by n/16 using shifts. Bit 16 of n takes v whole, and bits 8, 4, 2 and 1
  // add v >> 1..4. Each term is masked by m[j] so that shifted bits cannot spill into the field
  // below. For n = 12 the result is v/2 + v/4.
  uint32_t S(uint32_t v, uint32_t n) const {
    uint32_t out = (n & 16) ? (v & k.m[0]) : 0;
    for (int j = 1; j < 5; ++j)
      if (n & (16u >> j)) out += (v >> j) & k.m[j];
    return out;
  }
  uint32_t TableColour(uint32_t c, uint32_t p) const {
    uint32_t f[3];
    for (int i = 0; i < 3; ++i) f[i] = T(p, Field(c, i));
    return Pack(f);
  }
  // The fields are added per field and saturated: each carry into K becomes an all-ones field. The
  // low bits kept out by M come from d | o.
  uint32_t Add(uint32_t d, uint32_t s, uint32_t o) const {
    const uint32_t y = (d & k.M) + (s & k.M), kk = y & k.K;
    return (kk - (kk >> k.w)) | ((d | o) & k.L) | y;
  }
  // The borrow bits are set in d first. Fields whose borrow survives are kept, and fields that
  // went below zero are cleared.
  uint32_t Sub(uint32_t d, uint32_t s) const {
    const uint32_t x = (d | k.K) - (s & ~k.K), g = x & k.K;
    return x & (g - (g >> k.w));
  }
  uint32_t Exact(int mode, uint32_t p, uint32_t c, uint32_t d) const {
    uint32_t f[3];
    for (int i = 0; i < 3; ++i) {
      const int64_t fd = Field(d, i), fc = Field(c, i), max = (1 << width[i]) - 1;
      // Mode 1 weights d by 255 - p and c by p. Mode 2 adds c·p/256 and is clamped to the field's
      // maximum. Mode 3 is clamped to 0 before the shift. For example, mode 1 with p = 128, fd =
      // 31 and fc = 0 gives 15.
      int64_t v = mode == 1 ? (fd * (255 - p) + fc * p) >> 8 : mode == 2 ? (fd * 256 + fc * p) >> 8 : fd * 256 - fc * p;
      if (mode == 2 && v > max) v = max;
      if (mode == 3) v = v < 0 ? 0 : v >> 8;
      f[i] = uint32_t(v);
    }
    return Pack(f);
  }
};

Model ModelOf(ScreenKind kind) {
  switch (kind) {
    case ScreenKind::k565:
      return {kind,       16,        {0xF800, 0x07E0, 0x1F},
              {11, 5, 0}, {5, 6, 5}, {0xF7DF, 0x10820, 0x0820, 5, {0xFFFF, 0x7BEF, 0x39E7, 0x18E3, 0x0861}}};
    case ScreenKind::k555:
      return {kind,       16,        {0x7C00, 0x03E0, 0x1F},
              {10, 5, 0}, {5, 5, 5}, {0x7BDF, 0x8420, 0x0420, 5, {0x7FFF, 0x3DEF, 0x1CE7, 0x0C63, 0x0421}}};
    case ScreenKind::kOther:  // red 0..4, green 5..10, blue 11..15
      return {kind, 16, {0x001F, 0x07E0, 0xF800}, {0, 5, 11}, {5, 6, 5}, {0xF7DF, 0x10820, 0x0821, 5, {}}};
    // The default case serves k32. k8 is never instantiated below.
    default:
      return {kind,
              32,
              {0xFF0000, 0xFF00, 0xFF},
              {16, 8, 0},
              {8, 8, 8},
              {0xFEFEFF, 0x1010100, 0x010100, 8, {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F}}};
  }
}

enum class Arith { kStandard, kBox, kExact };

// The new value of a pixel d, or nothing when the pixel is left alone.
std::optional<uint32_t> Expect(const Model& m, Arith a, int mode, uint32_t p, bool coarse, uint32_t c, uint32_t d) {
  if (mode == 0) return c;
  if (mode > 3) return std::nullopt;
  // n = (p + 1) >> 4 maps p onto 0..16. For example, p = 14 gives 0 and p = 255 gives 16.
  const uint32_t n = (p + 1) >> 4;
  // With p = 14, a coarse blend leaves the pixel alone while a fine one still draws.
  if (coarse ? n == 0 : p == 0) return std::nullopt;
  if (mode == 1 && (coarse ? n == 16 : p == 255)) return c;
  const bool fixed = m.kind != ScreenKind::kOther;
  // kOther has no coarse masks, so its boxes take the exact per-field formulas.
  if (a == Arith::kExact || (a == Arith::kBox && !fixed)) return m.Exact(mode, p, c, d);
  if (coarse && fixed) {
    const uint32_t s = m.S(c, n);
    // Here 16-bit boxes work on each field shifted right by one. Mode 3 shifts the result back, so
    // the lowest bit of each field is lost.
    if (a == Arith::kBox && m.bits == 16) {
      // Halved fields: the top four bits of each survive.
      const bool is565 = m.kind == ScreenKind::k565;
      const uint32_t A = is565 ? 0x7BEF : 0x3DEF, G = is565 ? 0x8410 : 0x4210, O = is565 ? 0x0821 : 0x0421;
      const uint32_t H = (s >> 1) & A;
      if (mode == 1) return (s + m.S(d, 16 - n)) & 0xFFFF;
      if (mode == 2) {
        const uint32_t y = ((d >> 1) & A) + H, t = y & G;
        return (((t - (t >> 4)) << 1) | ((d | s) & O) | (y << 1)) & 0xFFFF;
      }
      const uint32_t x = ((d >> 1) | G) - H, g = x & G;
      return (((g - (g >> 4)) & x) << 1) & 0xFFFF;
    }
    if (mode == 1) return s + m.S(d, 16 - n);
    // For boxes the low bits come from d | s, and for other shapes from d alone.
    if (mode == 2) return m.Add(d, s, a == Arith::kBox ? s : d) & (m.bits == 16 ? 0xFFFF : 0xFFFFFFFF);
    return m.Sub(d, s) & (m.bits == 16 ? 0xFFFF : 0xFFFFFFFF);
  }
  // Without the coarse flag, the colour is first scaled field by field by p/256.
  const uint32_t t = m.TableColour(c, p);
  if (mode == 1) {
    uint32_t f[3];
    for (int i = 0; i < 3; ++i) f[i] = Model::T(255 - p, m.Field(d, i)) + Model::T(p, m.Field(c, i));
    return m.Pack(f);
  }
  if (mode == 2) return m.Add(d, t, t) & (m.bits == 16 ? 0xFFFF : 0xFFFFFFFF);
  return m.Sub(d, t) & (m.bits == 16 ? 0xFFFF : 0xFFFFFFFF);
}

struct ShapeDraw {
  const char* name;
  Arith arith;
  void (*draw)(int colour);
};
// The boxes are 9, 8 and 1 pixels wide, since x2 is exclusive.
const ShapeDraw kShapes[] = {
    {"line", Arith::kStandard, [](int c) { G_DDraw_DrawLine(3, 2, 40, 9, c); }},
    {"disc", Arith::kStandard, [](int c) { G_DDraw_DrawCircle(60, 14, 9, c, 1); }},
    {"oval", Arith::kStandard, [](int c) { G_DDraw_DrawOval(100, 14, 13, 6, c, 1); }},
    {"tall oval", Arith::kStandard, [](int c) { G_DDraw_DrawOval(130, 20, 3, 12, c, 1); }},
    {"circle", Arith::kStandard, [](int c) { G_DDraw_DrawCircle(160, 14, 8, c, 0); }},
    {"box odd", Arith::kBox, [](int c) { G_DDraw_DrawFillBox(181, 3, 190, 9, c); }},
    {"box even", Arith::kBox, [](int c) { G_DDraw_DrawFillBox(200, 3, 208, 6, c); }},
    {"box one", Arith::kBox, [](int c) { G_DDraw_DrawFillBox(211, 3, 212, 6, c); }},
    {"pixel", Arith::kExact, [](int c) { G_DDraw_DestPixel(220, 5, c); }},
};

class ShapeModel : public ShapeTest, public ::testing::WithParamInterface<ScreenKind> {};

TEST_P(ShapeModel, WholeBuffersMatchTheFormulas) {
  StartAt(GetParam());
  const Model m = ModelOf(GetParam());
  SetDrawArea(0, 0, 640, 40);
  height = 40;
  // 32-bit colours keep the top byte zero.
  const uint32_t pixelMask = m.bits == 16 ? 0xFFFF : 0xFFFFFF;
  for (const ShapeDraw& shape : kShapes) {
    // The pixels of the shape: drawn plainly onto an empty buffer.
    Blend(0, 255, false);
    SetBytes(Filled(0));
    // With the full-mask colour, every pixel the shape writes reads back non-zero in "where".
    shape.draw(int(pixelMask));
    const std::vector<uint8_t> where = Bytes();
    for (int mode = 0; mode <= 4; ++mode)
      for (uint32_t p : {0u, 1u, 14u, 15u, 100u, 128u, 200u, 254u, 255u})
        for (int coarse = 0; coarse < 2; ++coarse) {
          SCOPED_TRACE(::testing::Message() << shape.name << " mode " << mode << " p " << p << " coarse " << coarse);
          const bool dim = rng() & 1;
          // Only the brightness alters the expected colour. The memory flag and transfer method
          // are randomised to show they change nothing.
          State().Bright = dim ? 0xA0FF60FF : 0xFFFFFFFF;
          State().TargetInVideoMemory = (rng() & 1) ? 0x4000 : 0;
          SurfaceTransferMethod = rng() & 1;
          uint32_t c = rng() & pixelMask;
          int r = 0, g = 0, b = 0;
          ScreenColorToRgb(int(c), &r, &g, &b);
          const int fr = dim ? 0x60 : 255, fb = dim ? 0xA0 : 255;
          // When dim, red is scaled by 0x60/255 and blue by 0xA0/255, green is left unchanged, and
          // the result is repacked through the screen layout.
          const uint32_t prepared = uint32_t(RgbToScreenColor(r * fr / 255, g, b * fb / 255));
          Blend(mode, int(p), coarse != 0);
          // The random fill covers the row padding too, which must come back unchanged.
          const std::vector<uint8_t> before = Random();
          SetBytes(before);
          shape.draw(int(c));
          std::vector<uint8_t> want = before;
          for (int y = 0; y < height; ++y)
            for (int x = 0; x < 640; ++x) {
              // Pixels outside the shape keep their old values.
              if (!At(where, x, y)) continue;
              auto v = Expect(m, shape.arith, mode, p, coarse != 0, prepared, At(before, x, y));
              if (v) Put(want, x, y, *v);
            }
          const std::vector<uint8_t> got = Bytes();
          // A mismatch is reported at its first pixel together with the old value. If every pixel
          // matches, the difference lies in the padding.
          if (got != want) {
            for (int y = 0; y < height; ++y)
              for (int x = 0; x < 640; ++x)
                ASSERT_EQ(At(got, x, y), At(want, x, y)) << "at " << x << "," << y << " d " << At(before, x, y);
            ASSERT_EQ(got, want);  // padding
          }
        }
  }
  // CoarseBlendFlag is global and is set by Blend, so it is cleared before later tests.
  CoarseBlendFlag = 0;
}

std::string LayoutName(const ::testing::TestParamInfo<ScreenKind>& info) {
  // The names are in ScreenKind's order, because the enum's value is the index.
  static const char* const kNames[] = {"Rgb565", "Rgb555", "Other", "Xrgb32", "Indexed8"};
  return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShapeModel,
                         ::testing::Values(ScreenKind::k565, ScreenKind::k555, ScreenKind::kOther, ScreenKind::k32),
                         LayoutName);

}  // namespace
