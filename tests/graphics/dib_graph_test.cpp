// DIB sections made from image files, in the format the caller asks for.
#include <sys/stat.h>

#include "graph_test_support.h"
#include "platform/gdi_dib.h"

namespace {

using DibGraph = GraphTest;

// A 2 x 1, 24-bit BMP whose left pixel is 0xFF8040 and right pixel 0x0010F0; both tests load it,
// so the expected values below come from these two colours.
Bytes TwoPixelBmp() {
  BmpSpec s;
  s.width = 2;
  s.height = 1;
  s.bits = PackBmpRows(2, 1, 24, {0xFF8040, 0x0010F0});
  return MakeBmp(s);
}

// Reads the 16-bit pixel at column x of the section's first row, two bytes per pixel from the
// start of bits; only meaningful for 16-bit sections.
uint16_t Pixel16(HBITMAP b, int x) {
  uint16_t v;
  std::memcpy(&v, b->bits + x * 2, 2);
  return v;
}

TEST_F(DibGraph, SectionFormatFollowsTheAskedFormat) {
  StartScreen(16);
  WriteFileBytes("two.bmp", TwoPixelBmp());

  ColorInfo f565;
  SetColorInfoFromMasks(&f565, 16, 0xF800, 0x7E0, 0x1F, 0);
  HBITMAP b = CreateDIBGraph("two.bmp", nullptr, 0, 0, 0, &f565);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bitsPerPixel, 16);
  EXPECT_EQ(b->masks[0], 0xF800u);
  EXPECT_EQ(b->masks[1], 0x7E0u);
  EXPECT_EQ(b->masks[2], 0x1Fu);
  // 0xFF8040 cut to 5-6-5: (0xFF >> 3) << 11 is 0xF800, (0x80 >> 2) << 5 is 0x400 and 0x40 >> 3 is
  // 8, so pixel 0 should read 0xFC08.
  EXPECT_EQ(Pixel16(b, 0), (0xFF >> 3) << 11 | (0x80 >> 2) << 5 | 0x40 >> 3);
  plat::DeleteDibSection(b);

  // Mirrored left to right.
  b = CreateDIBGraph("two.bmp", nullptr, 0, 0, 1, &f565);
  // The mirror argument set to 1 moves the file's left pixel to column 1.
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Pixel16(b, 1), (0xFF >> 3) << 11 | (0x80 >> 2) << 5 | 0x40 >> 3);
  plat::DeleteDibSection(b);

  ColorInfo f32;
  SetColorInfoFromMasks(&f32, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  b = CreateDIBGraph("two.bmp", nullptr, 0, 0, 0, &f32);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bitsPerPixel, 24);
  EXPECT_EQ(f32.BitsPerPixel, 24);  // rewritten to what the section is
  // A 24-bit section stores each pixel blue first, so 0xFF8040 appears as the bytes 0x40, 0x80,
  // 0xFF.
  EXPECT_EQ((std::vector<int>{b->bits[0], b->bits[1], b->bits[2]}), (std::vector<int>{0x40, 0x80, 0xFF}));
  plat::DeleteDibSection(b);

  // Sixteen-bit sections may be turned off: the format becomes 24-bit.
  SetDibUse16BitFlag(0);
  // The request is set back to 5-6-5, because the previous 32-bit call rewrote its own ColorInfo;
  // with the flag off, only that flag can explain a 24-bit result.
  SetColorInfoFromMasks(&f565, 16, 0xF800, 0x7E0, 0x1F, 0);
  b = CreateDIBGraph("two.bmp", nullptr, 0, 0, 0, &f565);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->bitsPerPixel, 24);
  EXPECT_EQ(f565.BitsPerPixel, 24);
  plat::DeleteDibSection(b);

  EXPECT_EQ(CreateDIBGraph("missing.bmp", nullptr, 0, 0, 0, nullptr), nullptr);
  // The injected fault makes the next DIB section creation fail, so a readable file still gives
  // nullptr and leaves the message checked below in the log.
  plat::test::FailNext(plat::Fault::GdiCreateDibSection);
  EXPECT_EQ(CreateDIBGraph("two.bmp", nullptr, 0, 0, 0, nullptr), nullptr);
  EXPECT_TRUE(LogHasInOrder({"ＤＩＢの作成に失敗しました3\r\n"}));
}

TEST_F(DibGraph, CompanionOfAFileInADottedFolderStaysInThatFolder) {
  StartScreen(16);
  mkdir("old.dir", 0755);
  WriteFileBytes("old.dir/title.bmp", TwoPixelBmp());
  WriteFileBytes("old.dir/title_a.bmp", TwoPixelBmp());
  HBITMAP image = nullptr, alpha = nullptr;
  // The folder name has a dot and the path uses a backslash; the companion title_a.bmp is still
  // found next to title.bmp, so the suffix goes before the file's own extension.
  ASSERT_EQ(CreateDIBGraphFromFileWithAlpha("old.dir\\title.bmp", &image, &alpha, 0, nullptr), 0);
  EXPECT_NE(image, nullptr);
  EXPECT_NE(alpha, nullptr);
  plat::DeleteDibSection(image);
  plat::DeleteDibSection(alpha);
}

}  // namespace
