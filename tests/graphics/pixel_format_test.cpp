// Pixel formats and colour conversion over every screen layout, and the
// palette search on 8-bit screens.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/graphics.h"

namespace {

// A screen layout by name: its depth and the red, green and blue masks, with no alpha.
struct ScreenFormat {
  const char* name;
  int bits;
  uint32_t r, g, b;
};

const ScreenFormat kFormats[] = {
    {"565", 16, 0xF800, 0x07E0, 0x001F},
    {"555", 16, 0x7C00, 0x03E0, 0x001F},
    {"X8R8G8B8", 32, 0xFF0000, 0x00FF00, 0x0000FF},
};

// Puts the screen into a layout without starting any device.
void UseScreen(const ScreenFormat& f) {
  ScreenSetting.ColorDepth = f.bits;
  // An alpha mask of 0 gives the layout no alpha channel.
  SetColorInfoFromMasks(&ScreenColorInfo, f.bits, f.r, f.g, f.b, 0);
}

class PixelFormat : public ::testing::Test {
 protected:
  // Screen setting, colour info and palette are globals, so each test resets them and leaves
  // nothing to the next.
  void TearDown() override {
    ScreenSetting.Reset();
    ScreenColorInfo = ColorInfo{};
    std::memset(DDrawData.PaletteEntries, 0, sizeof DDrawData.PaletteEntries);
  }
};

}  // namespace

TEST_F(PixelFormat, MasksGiveWidthsAndShifts) {
  ColorInfo c;
  // Widths and shifts come from each mask: 0xF800 is five set bits starting at bit 11.
  SetColorInfoFromMasks(&c, 16, 0xF800, 0x07E0, 0x001F, 0);
  EXPECT_EQ(c.BytesPerPixel, 2);
  EXPECT_EQ(c.RedWidth, 5);
  EXPECT_EQ(c.GreenWidth, 6);
  EXPECT_EQ(c.BlueWidth, 5);
  EXPECT_EQ(c.AlphaWidth, 0);
  EXPECT_EQ(c.RedShift, 11);
  EXPECT_EQ(c.GreenShift, 5);
  EXPECT_EQ(c.AlphaShift, 0);
  SetColorInfoFromMasks(&c, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  EXPECT_EQ(c.AlphaWidth, 8);
  EXPECT_EQ(c.AlphaShift, 24);
  SetColorInfoRgb24(&c);
  EXPECT_EQ(c.BitsPerPixel, 24);
  EXPECT_EQ(c.BytesPerPixel, 3);
  EXPECT_EQ(c.RedShift, 16);
  EXPECT_EQ(c.AlphaMask, 0u);
  // The 8-bit palette layout reports 8-bit channels and an alpha mask of 0xFF.
  SetColorInfoPalette8(&c);
  EXPECT_EQ(c.RedWidth, 8);
  EXPECT_EQ(c.AlphaWidth, 8);
  EXPECT_EQ(c.AlphaMask, 0xFFu);
}

TEST_F(PixelFormat, RgbToScreenColorKeepsTopBitsForEveryLayout) {
  struct Case {
    const char* format;
    int r, g, b;
    int expected;
  };
  // Each channel keeps its top bits: in 5-6-5, (8,4,8) gives 1<<11 | 1<<5 | 1 = 0x0821, and
  // (7,3,7) drops to 0. In 32-bit, out-of-range values are cut to 8 bits, so 300 (0x12C) becomes
  // 0x2C and -1 becomes 0xFF.
  const Case cases[] = {
      {"565", 255, 255, 255, 0xFFFF}, {"565", 8, 4, 8, 0x0821},    {"565", 7, 3, 7, 0},
      {"565", 255, 0, 0, 0xF800},     {"565", 0x12, 0x34, 0x56, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3},
      {"555", 255, 255, 255, 0x7FFF}, {"555", 8, 8, 8, 0x0421},    {"555", 0, 255, 0, 0x03E0},
      {"X8R8G8B8", 0x12, 0x34, 0x56, 0x123456},                    {"X8R8G8B8", 300, -1, 0, 0x2CFF00},
  };
  for (const Case& c : cases) {
    for (const ScreenFormat& f : kFormats) {
      // The layout is picked by name, so a name that matches none would leave the previous layout
      // in place.
      if (std::strcmp(f.name, c.format) == 0) UseScreen(f);
    }
    EXPECT_EQ(RgbToScreenColor(c.r, c.g, c.b), c.expected) << c.format << " " << c.r << "," << c.g << "," << c.b;
  }
}

TEST_F(PixelFormat, ScreenColorToRgbScalesFullChannelsTo255) {
  struct Case {
    const char* format;
    int pixel;
    int r, g, b;
  };
  // Channels are scaled by 255 over the channel's maximum, rounding down: 16 of 31 gives 131, and
  // 32 of 63 gives 129.
  const Case cases[] = {
      {"565", 0xFFFF, 255, 255, 255},
      {"565", (16 << 11) | (32 << 5) | 16, 131, 129, 131},
      {"565", 0, 0, 0, 0},
      {"555", 0x7FFF, 255, 255, 255},
      {"555", (16 << 10) | (16 << 5) | 16, 131, 131, 131},
      {"X8R8G8B8", 0x7F0180, 0x7F, 0x01, 0x80},
  };
  for (const Case& c : cases) {
    for (const ScreenFormat& f : kFormats) {
      if (std::strcmp(f.name, c.format) == 0) UseScreen(f);
    }
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(ScreenColorToRgb(c.pixel, &r, &g, &b), 0);
    EXPECT_EQ(r, c.r) << c.format;
    EXPECT_EQ(g, c.g) << c.format;
    EXPECT_EQ(b, c.b) << c.format;
  }
}

TEST_F(PixelFormat, RoundTripThroughEveryLayoutLosesOnlyLowBits) {
  for (const ScreenFormat& f : kFormats) {
    UseScreen(f);
    for (int v = 0; v < 256; v += 5) {
      int r, g, b;
      // The low bits lost in the first conversion must not change the screen value when the colour
      // is converted back.
      ScreenColorToRgb(RgbToScreenColor(v, 255 - v, v / 2), &r, &g, &b);
      EXPECT_EQ(RgbToScreenColor(r, g, b), RgbToScreenColor(v, 255 - v, v / 2)) << f.name << " " << v;
    }
  }
}

TEST_F(PixelFormat, ConvertBetweenFormatsMovesChannelsAndMakesMissingAlphaOpaque) {
  ColorInfo c565, c555, argb, xrgb, a4;
  SetColorInfoFromMasks(&c565, 16, 0xF800, 0x07E0, 0x001F, 0);
  SetColorInfoFromMasks(&c555, 16, 0x7C00, 0x03E0, 0x001F, 0);
  SetColorInfoFromMasks(&argb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  SetColorInfoFromMasks(&xrgb, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SetColorInfoFromMasks(&a4, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  // The destination format comes first and the source second: a source without alpha gets full
  // alpha 0xFF, and a destination without alpha drops 0x80.
  EXPECT_EQ(ConvertPixelBetweenFormats(&argb, &xrgb, 0x00123456), 0xFF123456u);
  EXPECT_EQ(ConvertPixelBetweenFormats(&xrgb, &argb, 0x80123456), 0x00123456u);
  EXPECT_EQ(ConvertPixelBetweenFormats(&c555, &c565, 0xFFFF), 0x7FFFu);
  // Widening adds zero low bits.
  EXPECT_EQ(ConvertPixelBetweenFormats(&xrgb, &c565, 0xFFFF), 0xF8FCF8u);
  // Each 8-bit channel keeps its top 4 bits: alpha 0x80 becomes 8, red 0xFF becomes F, green 0x80
  // becomes 8 and blue 0x40 becomes 4.
  EXPECT_EQ(ConvertPixelBetweenFormats(&a4, &argb, 0x80FF8040), 0x8F84u);
}

TEST_F(PixelFormat, EightBitScreensSearchTheNearestPaletteEntry) {
  // At depth 8 the screen colour is a palette index, found by searching the palette entries.
  ScreenSetting.ColorDepth = 8;
  for (int i = 0; i < 256; ++i) {
    DDrawData.PaletteEntries[i][0] = DefaultPalette[i][0];
    DDrawData.PaletteEntries[i][1] = DefaultPalette[i][1];
    DDrawData.PaletteEntries[i][2] = DefaultPalette[i][2];
  }
  EXPECT_EQ(RgbToScreenColor(0, 0, 0), 0);
  EXPECT_EQ(RgbToScreenColor(255, 255, 255), 255);
  EXPECT_EQ(RgbToScreenColor(0x80, 0x80, 0x80), 160);  // exact entry 160 is 808080
  // Ties keep the lower index.
  std::memset(DDrawData.PaletteEntries, 0, sizeof DDrawData.PaletteEntries);
  DDrawData.PaletteEntries[7][0] = 10;
  DDrawData.PaletteEntries[9][0] = 10;
  EXPECT_EQ(RgbToScreenColor(10, 0, 0), 7);
  int r, g, b;
  // Index 256 is past the 256 entries, so the conversion fails.
  EXPECT_EQ(ScreenColorToRgb(256, &r, &g, &b), -1);
  EXPECT_EQ(ScreenColorToRgb(7, &r, &g, &b), 0);
  EXPECT_EQ(r, 10);
}
