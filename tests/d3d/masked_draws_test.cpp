// Draws through the mask screen on both drawing rows: a draw through a wholly
// open mask shows exactly what it shows without one, and through a partly
// open mask it shows the same pixels where the mask allows and leaves the
// rest alone. Mirrored draws hand the mask steps a rectangle whose corners
// come in the other order. Subtraction on the Direct3D row, which inverts
// the destination around an additive draw, takes away on every pixel drawn.
#include <functional>
#include <string>
#include <vector>

#include "d3d_fixture.h"

namespace {

struct Case {
  std::string name;
  std::function<int()> draw;
};

class MaskedDraws : public D3DTest, public ::testing::WithParamInterface<RowDepth> {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    SetNo3DFlag(GetParam().direct3D ? 0 : 1);
    Start(320, 240, GetParam().bits);
    ASSERT_EQ(IsD3DDrawingActive() != 0, GetParam().direct3D);
    SetDrawScreen(-2);
    std::vector<uint32_t> texels;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) texels.push_back(0x400000u | uint32_t(x * 6) << 8 | uint32_t(y * 8));
    graphic = MakeGraphic3D(40, 30, texels);
    ASSERT_NE(graphic, -1);
    edged = CFont("", 28, 6, 1, 1, -1);
    ASSERT_NE(edged, -1);
    ASSERT_EQ(CreateMaskScreen(), 0);
    // A drawn pixel of the key's value never passes the mask; the Direct3D
    // quads leave black on some edge pixels.
    ASSERT_EQ(SetMaskColorKey(RgbToScreenColor(8, 16, 8)), 0);
  }

  // A background of stripes, so that a draw that puts back the wrong
  // pixels shows.
  void Background() {
    SetMaskScreenUse(0);
    for (int y = 0; y < 240; y += 4) DrawFillBox(0, y, 320, y + 2, RgbToScreenColor(20, 40, 60));
  }
  std::vector<uint32_t> Drawn(const Case& c, bool masked) {
    ClearDrawScreen();
    Background();
    SetMaskScreenUse(masked ? 1 : 0);
    EXPECT_EQ(c.draw(), 0) << c.name;
    SetMaskScreenUse(0);
    return BackPixels();
  }

  std::vector<Case> Cases() {
    const int g = graphic, c = RgbToScreenColor(250, 200, 90);
    return {
        {"DrawReverseGraph", [g] { return DrawReverseGraph(100, 100, g, 0); }},
        {"DrawExtendGraph x1 > x2", [g] { return DrawExtendGraph(180, 90, 100, 150, g, 0); }},
        {"DrawExtendGraph y1 > y2", [g] { return DrawExtendGraph(100, 150, 180, 90, g, 0); }},
        {"DrawExtendGraph both", [g] { return DrawExtendGraph(180, 150, 100, 90, g, 1); }},
        {"DrawGraphRect turned", [g] { return DrawGraphRect(90, 80, 4, 6, 30, 20, g, 0, 1); }},
        {"DrawRotaGraphCenter turned", [g] { return DrawRotaGraphCenter(120, 100, 10, 5, 1.0, 0.0, g, 0, 1); }},
        {"DrawRotaGraphCenter turned, scaled", [g] { return DrawRotaGraphCenter(120, 100, 10, 5, 1.5, 0.0, g, 0, 1); }},
        {"DrawRotaGraphCenter negative scale", [g] { return DrawRotaGraphCenter(120, 100, 10, 5, -1.5, 0.0, g, 0, 0); }},
        {"DrawRotaGraph turned", [g] { return DrawRotaGraph(150, 120, 1.5, 0.4, g, 0, 1); }},
        {"DrawModiGraph", [g] { return DrawModiGraph(100, 90, 180, 80, 190, 150, 110, 160, g, 0); }},
        {"DrawModiGraph mirrored", [g] { return DrawModiGraph(180, 80, 100, 90, 110, 160, 190, 150, g, 0); }},
        {"DrawModiGraphFloat mirrored",
         [g] { return DrawModiGraphFloat(180.5f, 80.2f, 100.7f, 90, 110, 160.4f, 190.9f, 150.6f, g, 0); }},
        {"DrawTileGraph corners swapped", [g] { return DrawTileGraph(200, 160, 60, 50, 3, 4, 0.5, 0.3, g, 0); }},
        {"DrawLine leftwards", [c] { return DrawLine(200, 150, 60, 70, c); }},
        {"DrawLine upwards", [c] { return DrawLine(60, 150, 200, 70, c); }},
        {"DrawLine level", [c] { return DrawLine(200, 100, 60, 100, c); }},
        {"DrawLine upright", [c] { return DrawLine(100, 160, 100, 50, c); }},
        {"DrawTriangle", [c] { return DrawTriangle(60, 150, 200, 70, 210, 160, c, 1); }},
        {"DrawTriangle outline", [c] { return DrawTriangle(60, 150, 200, 70, 210, 160, c, 0); }},
        {"DrawFillBox corners swapped", [c] { return DrawFillBox(200, 150, 60, 70, c); }},
        {"DrawLineBox corners swapped", [c] { return DrawLineBox(200, 150, 60, 70, c); }},
        {"DrawBox x swapped", [c] { return DrawBox(200, 70, 60, 150, c, 1); }},
        {"DrawString", [c] { return DrawString(100, 30, "ABCDEFG", c, 0); }},
        {"DrawOval thin and tall", [c] { return DrawOval(120, 120, 1, 80, c, 1); }},
        {"DrawOval thin and tall outline", [c] { return DrawOval(120, 120, 4, 70, c, 0); }},
        {"DrawOval negative radius", [c] { return DrawOval(120, 120, -40, 20, c, 1); }},
        {"DrawVString", [c] { return DrawVString(100, 30, "ABCDEFG", c, 0); }},
        {"DrawVStringToHandle, edged",
         [c, this] { return DrawVStringToHandle(100, 30, "WMQ@", c, edged, RgbToScreenColor(90, 250, 60)); }},
        {"DrawStringToHandle, edged",
         [c, this] { return DrawStringToHandle(100, 30, "WMQ@", c, edged, RgbToScreenColor(90, 250, 60), 0); }},
        {"DrawLine level", [c] { return DrawLine(10, 50, 100, 50, c); }},
        {"DrawLine far end up", [c] { return DrawLine(5, 80, 90, 20, c); }},
        {"DrawPixel", [c] { return DrawPixel(153, 90, c); }},
        {"DrawCircle", [c] { return DrawCircle(150, 110, 30, c, 1); }},
        {"DrawCircle outline", [c] { return DrawCircle(150, 110, 30, c, 0); }},
        {"DrawGraph", [g] { return DrawGraph(100, 90, g, 0); }},
        {"DrawPixelSet", [c] {
           const PixelPoint points[] = {{40, 40, c, 255}, {280, 200, c, 255}};
           return DrawPixelSet(points, 2);
         }},
        {"DrawLineSet", [c] {
           const LineSegment lines[] = {{20, 200, 300, 200, c, 255}, {250, 30, 250, 180, c, 255}};
           return DrawLineSet(lines, 2);
         }},
    };
  }

  int graphic = -1, edged = -1;
};

TEST_P(MaskedDraws, AnOpenMaskShowsWhatTheDrawShowsWithoutOne) {
  ASSERT_EQ(FillMaskScreen(1), 0);
  for (const Case& c : Cases()) {
    const std::vector<uint32_t> plain = Drawn(c, false);
    const std::vector<uint32_t> masked = Drawn(c, true);
    int differ = 0;
    for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != masked[i];
    EXPECT_EQ(differ, 0) << c.name;
  }
}

TEST_P(MaskedDraws, APartlyOpenMaskShowsTheDrawWhereItAllows) {
  // Open in stripes 3 columns wide, closed in between.
  ASSERT_EQ(FillMaskScreen(0), 0);
  std::vector<uint8_t> open(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) open[size_t(y) * 320 + x] = (x / 3) % 2 ? 0xFF : 0;
  ASSERT_EQ(DrawRawDataOnMaskScreen(0, 0, 320, 240, open.data(), 2), 0);
  ClearDrawScreen();
  Background();
  const std::vector<uint32_t> background = BackPixels();
  for (const Case& c : Cases()) {
    const std::vector<uint32_t> plain = Drawn(c, false);
    const std::vector<uint32_t> masked = Drawn(c, true);
    int wrong = 0, shown = 0, drawn = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
      const uint32_t expected = open[i] ? plain[i] : background[i];
      wrong += masked[i] != expected;
      drawn += plain[i] != background[i];
      shown += open[i] && plain[i] != background[i];
    }
    EXPECT_EQ(wrong, 0) << c.name;
    // The software boxes draw nothing with their corners swapped.
    if (drawn) {
      EXPECT_GT(shown, 0) << c.name;
    }
  }
}

// Subtraction on the Direct3D row adds (in its additive mode 4) between two
// inversions of the destination, which must cover every pixel the draw
// touches (those an added draw changes; a string asked for in mode 4 itself
// draws nothing, so mode 2 tells): there it takes the colour away,
// and every other pixel stays as it was, with the mask and without.
using MaskedSubtraction = MaskedDraws;

TEST_P(MaskedSubtraction, TakesAwayOnEveryPixelTheDrawTouches) {
  ASSERT_EQ(FillMaskScreen(1), 0);
  const uint32_t background = uint32_t(RgbToScreenColor(0x76, 0x68, 0x5E));
  auto blended = [background](const Case& c, int mode, bool masked) {
    SetMaskScreenUse(0);
    SetDrawBlendMode(0, 0);
    DrawFillBox(0, 0, 320, 240, int(background));
    SetMaskScreenUse(masked ? 1 : 0);
    SetDrawBlendMode(mode, 255);
    EXPECT_EQ(c.draw(), 0);
    SetDrawBlendMode(0, 0);
    SetMaskScreenUse(0);
    return BackPixels();
  };
  const ColorInfo& f = *GetScreenColorInfo();
  auto rises = [&f](uint32_t taken, uint32_t before) {
    return (taken & f.RedMask) > (before & f.RedMask) || (taken & f.GreenMask) > (before & f.GreenMask) ||
           (taken & f.BlueMask) > (before & f.BlueMask);
  };
  for (bool masked : {false, true}) {
    for (const Case& c : Cases()) {
      SCOPED_TRACE(c.name + (masked ? ", masked" : ""));
      const std::vector<uint32_t> added = blended(c, 2, masked), taken = blended(c, 3, masked);
      int touched = 0, risen = 0, kept = 0, stray = 0;
      for (size_t i = 0; i < added.size(); ++i) {
        if (added[i] != background) {
          ++touched;
          risen += rises(taken[i], background);
          kept += taken[i] == background;
        } else {
          stray += taken[i] != background;
        }
      }
      EXPECT_GT(touched, 0);
      EXPECT_EQ(risen, 0) << "added where it should take away";
      EXPECT_EQ(kept, 0) << "took nothing away";
      EXPECT_EQ(stray, 0) << "changed a pixel the draw does not touch";
    }
  }
}

// Subtraction into a render-target graphic with alpha: the white boxes
// invert the alpha too, so they must take it back to what it was. A pixel
// the draw does not touch keeps every bit; one it touches loses alpha at
// most, as it loses colour.
TEST_P(MaskedSubtraction, KeepsTheAlphaOfARenderTargetWhereItDrawsNothing) {
  SetMaskScreenUse(0);
  SetRenderTargetTextureMode(1);
  const int target = MakeGraphic3D(320, 240, {0x102030}, 1);
  SetRenderTargetTextureMode(0);
  ASSERT_NE(target, -1);
  const uint32_t alphaMask = GetTextureColorFormat(1, 0, GraphTile(GetGraphData(target), 0)->DepthIndex)->AlphaMask;
  ASSERT_NE(alphaMask, 0u);
  // Every alpha from opaque to clear across the graphic, so that no
  // inversion can cancel by chance.
  auto fill = [&] {
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(target, &pitch, &pixels), 0);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint32_t v = (uint32_t(x * 7 + y * 3) * 0x01010101u & ~alphaMask) |
                           (uint32_t(uint64_t(alphaMask) * ((x + y) % 17) / 16) & alphaMask);
        uint8_t* at = static_cast<uint8_t*>(pixels) + size_t(y) * pitch;
        if (GetParam().bits == 32) reinterpret_cast<uint32_t*>(at)[x] = v;
        else reinterpret_cast<uint16_t*>(at)[x] = uint16_t(v);
      }
    ASSERT_EQ(UnlockGraph(target), 0);
  };
  auto read = [&] {
    std::vector<uint32_t> out;
    int pitch = 0;
    void* pixels = nullptr;
    EXPECT_EQ(LockGraph(target, &pitch, &pixels), 0);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) {
        const uint8_t* at = static_cast<const uint8_t*>(pixels) + size_t(y) * pitch;
        out.push_back(GetParam().bits == 32 ? reinterpret_cast<const uint32_t*>(at)[x]
                                            : reinterpret_cast<const uint16_t*>(at)[x]);
      }
    EXPECT_EQ(UnlockGraph(target), 0);
    return out;
  };
  auto drawn = [&](const Case& c, int mode, int param) {
    fill();
    EXPECT_EQ(SetDrawScreen(target), 0);
    SetDrawBlendMode(mode, param);
    EXPECT_EQ(c.draw(), 0);
    SetDrawBlendMode(0, 0);
    SetDrawScreen(-2);
    return read();
  };
  fill();
  const std::vector<uint32_t> before = read();
  for (const Case& c : Cases()) {
    // Strings have no way into a Direct3D graphic.
    if (c.name.find("String") != std::string::npos) continue;
    for (int param : {60, 255}) {
      SCOPED_TRACE(c.name + ", parameter " + std::to_string(param));
      // Touched: changed by the draw added or laid on (either can leave a
      // pixel as it was by chance).
      const std::vector<uint32_t> added = drawn(c, 2, 255), laid = drawn(c, 0, 0), taken = drawn(c, 3, param);
      int touched = 0, stray = 0, alphaRisen = 0;
      for (size_t i = 0; i < before.size(); ++i) {
        if (added[i] != before[i] || laid[i] != before[i]) {
          ++touched;
          alphaRisen += (taken[i] & alphaMask) > (before[i] & alphaMask);
        } else {
          stray += taken[i] != before[i];
        }
      }
      EXPECT_GT(touched, 0);
      EXPECT_EQ(stray, 0) << "changed a pixel the draw does not touch";
      EXPECT_EQ(alphaRisen, 0);
    }
  }
  DeleteGraph(target);
}

// A graphic as draw screen takes a masked draw itself, as the back screen
// does: the open pixels show what the graphic shows after the draw without
// the mask, the closed ones keep what it held, and the back screen is left
// alone. On the Direct3D row the graphic is a render target, its texture
// laid out as the screen or otherwise (the other depth, or with alpha for
// the colour key).
TEST_P(MaskedDraws, AGraphicAsDrawScreenTakesTheMaskedDraw) {
  ASSERT_EQ(FillMaskScreen(0), 0);
  std::vector<uint8_t> open(320 * 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) open[size_t(y) * 320 + x] = (x / 3) % 2 ? 0xFF : 0;
  ASSERT_EQ(DrawRawDataOnMaskScreen(0, 0, 320, 240, open.data(), 2), 0);
  const int marker = RgbToScreenColor(200, 0, 200), bits = GetParam().bits;
  const struct {
    int textureBits, keyAsAlpha;
  } layouts[] = {{bits, 0}, {48 - bits, 0}, {bits, 1}};
  for (const auto& layout : layouts) {
    if ((layout.textureBits != bits || layout.keyAsAlpha) && !GetParam().direct3D) continue;
    SCOPED_TRACE(testing::Message() << layout.textureBits << "-bit texture"
                                    << (layout.keyAsAlpha ? ", key as alpha" : ""));
    SetTextureColorDepth(layout.textureBits);
    SetColorKeyAsAlpha(layout.keyAsAlpha);
    SetRenderTargetTextureMode(1);
    const int target = MakeGraphic3D(320, 240, {0x102030});
    SetRenderTargetTextureMode(0);
    SetColorKeyAsAlpha(0);
    SetTextureColorDepth(bits);
    ASSERT_NE(target, -1);
    ASSERT_EQ(GetGraphData(target)->BackEnd, GetParam().direct3D ? 1 : 0);
    // What the graphic holds after the draw (none: just its stripes), read
    // by drawing it on the back screen, and what the back screen held.
    auto drawnOnTarget = [&](const Case* c, bool masked, std::vector<uint32_t>* back) {
      SetMaskScreenUse(0);
      SetDrawScreen(-2);
      DrawFillBox(0, 0, 320, 240, marker);
      SetDrawScreen(target);
      ClearDrawScreen();
      Background();
      SetMaskScreenUse(masked ? 1 : 0);
      if (c) {
        EXPECT_EQ(c->draw(), 0);
      }
      SetMaskScreenUse(0);
      *back = BackPixels();
      SetDrawScreen(-2);
      ClearDrawScreen();
      EXPECT_EQ(DrawGraph(0, 0, target, 0), 0);
      return BackPixels();
    };
    std::vector<uint32_t> back;
    const std::vector<uint32_t> stripes = drawnOnTarget(nullptr, false, &back);
    for (const Case& c : Cases()) {
      // Strings have no way into a Direct3D graphic.
      if (GetParam().direct3D && c.name.find("String") != std::string::npos) continue;
      SCOPED_TRACE(c.name);
      const std::vector<uint32_t> plain = drawnOnTarget(&c, false, &back);
      const std::vector<uint32_t> masked = drawnOnTarget(&c, true, &back);
      int wrong = 0, shown = 0, drawn = 0, backChanged = 0;
      for (size_t i = 0; i < plain.size(); ++i) {
        wrong += masked[i] != (open[i] ? plain[i] : stripes[i]);
        drawn += plain[i] != stripes[i];
        shown += open[i] && plain[i] != stripes[i];
        backChanged += back[i] != uint32_t(marker);
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(backChanged, 0) << "the draw reached the back screen";
      if (drawn) {
        EXPECT_GT(shown, 0);
      }
    }
    DeleteGraph(target);
  }
}

INSTANTIATE_TEST_SUITE_P(BothRows, MaskedDraws, BothRowsAndDepths(), RowDepthName);
INSTANTIATE_TEST_SUITE_P(Direct3D, MaskedSubtraction, ::testing::Values(RowDepth{true, 16}, RowDepth{true, 32}),
                         RowDepthName);

}  // namespace
