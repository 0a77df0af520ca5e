// The decoding chain: decoder order, the program's own loaders, mirroring,
// the alpha companion, and the GraphImage/DIB conversions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "image_fixtures.h"
#include "test_support.h"

namespace {

// Packs the 0xRRGGBB values, given top row first, into 24-bit BMP rows and wraps them in a whole
// BMP file through the fixtures.
Bytes Bmp24(int width, int height, const std::vector<uint32_t>& rgb) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bits = PackBmpRows(width, height, 24, rgb);
  return MakeBmp(spec);
}

// Six colours for a 3 x 2 image; every byte differs, so a pixel that is swapped or mirrored into
// the wrong place changes the result.
const std::vector<uint32_t> kSix = {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112};

// -2 means the loader was never called, -1 means it was given memory, and any other value is the
// file position at the moment of the call.
long SeenOffset = -2;
// A user loader that accepts anything: it records where the file stream stood, then delivers a 1 x
// 1 24-bit image whose bytes 9, 8, 7 read back as 0x070809. The pixel is copied into a heap block
// rather than pointing at the static array, because the test passes the image to FreeGraphImage.
int AcceptAtStart(void* source, int, int isMemory, int, GraphImage* out, BITMAPINFO**, void**) {
  SeenOffset = isMemory ? -1 : std::ftell(static_cast<FILE*>(source));
  static uint8_t pixel[4] = {9, 8, 7, 0};
  SetColorInfoRgb24(&out->format);
  out->width = out->height = 1;
  out->pitch = 4;
  out->pixels = std::malloc(4);
  std::memcpy(out->pixels, pixel, 4);
  return 0;
}
// DIB loaders that always refuse, so they can be registered without ever supplying a result.
int RefuseDib(void*, int, int, BITMAPINFO**, void**) { return -1; }
int RefuseFileDib(FILE*, BITMAPINFO**, void**) { return -1; }

// Eleven distinct functions against a ten-slot table. The eleventh add fails, a removal frees one
// slot, a second removal of the same function fails, and a duplicate is refused even while a slot
// is free. The DIB loader table also refuses a duplicate.
TEST(UserImageLoaders, TenSlotsNoDuplicatesRemoveOnce) {
  // One more entry than there are slots.
  UserImageLoader fns[11];
  // Distinct functions: lambdas without captures convert to pointers.
  fns[0] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 1; };
  fns[1] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 2; };
  fns[2] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 3; };
  fns[3] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 4; };
  fns[4] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 5; };
  fns[5] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 6; };
  fns[6] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 7; };
  fns[7] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 8; };
  fns[8] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 9; };
  fns[9] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 10; };
  fns[10] = [](void*, int, int, int, GraphImage*, BITMAPINFO**, void**) { return 11; };
  for (int i = 0; i < 10; ++i) EXPECT_EQ(AddUserImageLoader(fns[i]), 0);
  EXPECT_EQ(AddUserImageLoader(fns[10]), -1);
  EXPECT_EQ(RemoveUserImageLoader(fns[3]), 0);
  EXPECT_EQ(RemoveUserImageLoader(fns[3]), -1);
  // fns[4] is still registered, so the duplicate check wins over the free slot left by fns[3].
  EXPECT_EQ(AddUserImageLoader(fns[4]), -1);  // already there
  EXPECT_EQ(AddUserImageLoader(fns[10]), 0);  // takes the freed slot
  // Empties the global table so later tests start without these loaders; removing fns[3] again
  // fails harmlessly.
  for (int i = 0; i < 11; ++i) RemoveUserImageLoader(fns[i]);
  EXPECT_EQ(AddUserDibLoader(RefuseDib), 0);
  EXPECT_EQ(AddUserDibLoader(RefuseDib), -1);
  EXPECT_EQ(RemoveUserDibLoader(RefuseDib), 0);
  EXPECT_EQ(RemoveUserDibLoader(RefuseDib), -1);
}

// A PNG is decoded by the built-in decoder without reaching the user loader. Data that no built-in
// decoder accepts does reach the user loader, with the file rewound to offset 0 even though the
// earlier decoders have already read from it.
TEST(ImageChain, UserLoaderSeesOnlyWhatBuiltInDecodersRefuseFromOffsetZero) {
  // A 2 x 1 RGB PNG whose pixels are 0x010203 and 0x040506.
  WriteFileBytes("pic.png", MakePng(2, 1, 2, 8, {1, 2, 3, 4, 5, 6}));
  WriteFileBytes("odd.xyz", Bytes(40, 0x5A));
  ASSERT_EQ(AddUserImageLoader(AcceptAtStart), 0);
  // This loader refuses, so the accepted image can only come from AcceptAtStart.
  ASSERT_EQ(AddUserFileDibLoader(RefuseFileDib), 0);

  GraphImage image = {};
  SeenOffset = -2;
  ASSERT_EQ(LoadGraphImage("pic.png", nullptr, 0, 0, &image, 0), 0);
  // Still -2: the user loader was never consulted for the PNG.
  EXPECT_EQ(SeenOffset, -2);
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(GetGraphImagePixel(&image, 1, 0), 0x040506u);
  FreeGraphImage(&image);

  ASSERT_EQ(LoadGraphImage("odd.xyz", nullptr, 0, 0, &image, 0), 0);
  // Offset 0 shows that the file was rewound before the user loader saw it.
  EXPECT_EQ(SeenOffset, 0);
  EXPECT_EQ(GetGraphImagePixel(&image, 0, 0), 0x070809u);
  FreeGraphImage(&image);

  RemoveUserImageLoader(AcceptAtStart);
  RemoveUserFileDibLoader(RefuseFileDib);
  // With both user loaders gone, nothing accepts the unknown bytes.
  EXPECT_EQ(LoadGraphImage("odd.xyz", nullptr, 0, 0, &image, 0), -1);
  EXPECT_EQ(LoadGraphImage("missing.png", nullptr, 0, 0, &image, 0), -1);
  // A failed load leaves the output without pixels.
  EXPECT_EQ(image.pixels, nullptr);
}

// The companion name is the file name with _a added before the extension. The three cases cover
// backslash separators, a name with no extension, and a directory whose name holds a dot; that
// last case must not be taken for the extension, so a.b/plain becomes a.b/plain_a.
TEST(ImageChain, AlphaCompanionIsFoundBesideTheFileName) {
  mkdir("a.b", 0755);
  const Bytes pic = Bmp24(3, 2, kSix);
  const struct {
    const char* name;
    const char* companion;
  } cases[] = {
      {"a.b\\pic.bmp", "a.b/pic_a.bmp"},
      {"pic", "pic_a"},
      {"a.b/plain", "a.b/plain_a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.name;
    // The files are written with forward slashes, while the loader is given the name exactly as
    // listed, backslash included.
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    WriteFileBytes(path, pic);
    // A uniform grey companion, distinct from every colour in kSix.
    WriteFileBytes(c.companion, Bmp24(3, 2, std::vector<uint32_t>(6, 0x808080)));
    GraphImage image = {}, alpha = {};
    ASSERT_EQ(LoadGraphImageWithAlpha(c.name, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0), 0);
    EXPECT_EQ(GetGraphImagePixel(&alpha, 2, 1), 0x808080u);
    FreeGraphImage(&image);
    FreeGraphImage(&alpha);
    std::remove(c.companion);
    // A marker width, so the test can see whether the call writes to alpha when there is no
    // companion.
    alpha.width = 77;
    // Without a companion the load still succeeds but returns 1 instead of 0.
    ASSERT_EQ(LoadGraphImageWithAlpha(c.name, nullptr, 0, 0, nullptr, 0, 0, &image, &alpha, 0), 1);
    EXPECT_EQ(alpha.width, 77);  // untouched without a companion
    FreeGraphImage(&image);
  }
}

// A user DIB loader giving a 3 x 2, 8-bit DIB. The positive height means the rows are stored
// bottom-up. The palette values are copied little-endian into the quads, so 0xFF0000 is red. Each
// 3-byte row is padded to 4 bytes.
int DeliverBottomUp8BitDib(void*, int, int, BITMAPINFO** outInfo, void** outBits) {
  // 3 x 2, palette {black, red, green, blue}, rows stored bottom-up.
  auto* info = static_cast<BITMAPINFO*>(std::calloc(1, 40 + 4 * 256));
  // Fields in order: size 40, width 3, height 2, planes 1, 8 bits, no compression, then zeros
  // except for 4 colours used.
  info->bmiHeader = {40, 3, 2, 1, 8, 0, 0, 0, 0, 4, 0};
  const uint32_t palette[4] = {0, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int i = 0; i < 4; ++i) std::memcpy(&info->bmiColors[i], &palette[i], 4);
  auto* bits = static_cast<uint8_t*>(std::calloc(8, 1));
  // The bottom row is blue, green, red; the top row is red, red, green.
  const uint8_t rows[8] = {3, 2, 1, 0, 1, 1, 2, 0};  // bottom row first
  std::memcpy(bits, rows, 8);
  *outInfo = info;
  *outBits = bits;
  return 0;
}

TEST(ImageChain, ReverseMirrorsImagesAndDibResults) {
  GraphImage plain = {}, mirrored = {};
  const Bytes bmp = Bmp24(3, 2, kSix);
  // The third argument 1 asks for a horizontally mirrored decode.
  ASSERT_EQ(DecodeBytes(bmp, &plain), 0);
  ASSERT_EQ(DecodeBytes(bmp, &mirrored, 1), 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(GetGraphImagePixel(&mirrored, x, y), GetGraphImagePixel(&plain, 2 - x, y));
  FreeGraphImage(&plain);
  FreeGraphImage(&mirrored);

  // The 10 bytes of 0x33 are accepted by no built-in decoder, so the registered DIB loader
  // supplies the image.
  ASSERT_EQ(AddUserDibLoader(DeliverBottomUp8BitDib), 0);
  const Bytes unknown(10, 0x33);
  ASSERT_EQ(DecodeBytes(unknown, &plain), 0);
  ASSERT_EQ(DecodeBytes(unknown, &mirrored, 1), 0);
  // Top row first: the bottom-up DIB has been turned the right way up while its palette was
  // applied.
  EXPECT_EQ(ImagePixels(plain),
            (std::vector<uint32_t>{0xFF0000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FF00, 0xFF0000}));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(GetGraphImagePixel(&mirrored, x, y), GetGraphImagePixel(&plain, 2 - x, y));
  FreeGraphImage(&plain);
  FreeGraphImage(&mirrored);
  RemoveUserDibLoader(DeliverBottomUp8BitDib);
}

// A 2 x 2 RGBA PNG requested as a DIB comes back as 24-bit with a negative height, meaning
// top-down. The alpha is dropped and each 6-byte row is padded to 8.
TEST(ImageChain, DibWantedFromAnImageIsTopDown24Bit) {
  const Bytes png = MakePng(2, 2, 6, 8, {1, 2, 3, 0, 4, 5, 6, 9, 7, 8, 9, 255, 10, 11, 12, 128});
  BITMAPINFO* info = nullptr;
  void* bits = nullptr;
  ASSERT_EQ(LoadImageFromSource(nullptr, png.data(), int(png.size()), 1, 1, 0, nullptr, &info,
                                &bits),
            0);
  // A plain 40-byte info header.
  EXPECT_EQ(info->bmiHeader.biSize, 40u);
  EXPECT_EQ(info->bmiHeader.biWidth, 2);
  EXPECT_EQ(info->bmiHeader.biHeight, -2);
  EXPECT_EQ(info->bmiHeader.biBitCount, 24);
  const uint8_t* b = static_cast<uint8_t*>(bits);
  // Rows of 8 bytes (6 padded), blue first, alpha dropped.
  EXPECT_EQ((std::vector<int>{b[0], b[1], b[2], b[3], b[4], b[5], b[8], b[9], b[10]}),
            (std::vector<int>{3, 2, 1, 6, 5, 4, 9, 8, 7}));
  // Both blocks are released with free, the same way the DIB helpers above allocate them.
  std::free(info);
  std::free(bits);
}

// A top-down 24-bit DIB whose rows are already 4-byte aligned is used in place (result 0). A
// 32-bit one is refused (-1). A bottom-up 8-bit one is converted into a new 24-bit buffer (result
// 1).
TEST(GraphImageConversion, DibsBecomeImagesInPlaceOrThroughGdi) {
  // Top-down 24-bit, width 4 (rows already 12 bytes): used in place.
  BITMAPINFO info = {};
  info.bmiHeader = {40, 4, -2, 1, 24, 0, 0, 0, 0, 0, 0};
  uint8_t rows[24];
  for (int i = 0; i < 24; ++i) rows[i] = uint8_t(i);
  GraphImage image = {};
  ASSERT_EQ(ConvertDibToGraphImage(&info, rows, &image, 0), 0);
  // The image points at the caller's stack array, so this image is not passed to FreeGraphImage.
  EXPECT_EQ(image.pixels, static_cast<void*>(rows));
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pitch, 12);

  info.bmiHeader.biBitCount = 32;
  // The same layout at 32 bits is refused.
  EXPECT_EQ(ConvertDibToGraphImage(&info, rows, &image, 0), -1);

  BITMAPINFO* dib = nullptr;
  void* bits = nullptr;
  ASSERT_EQ(DeliverBottomUp8BitDib(nullptr, 0, 0, &dib, &bits), 0);
  ASSERT_EQ(ConvertDibToGraphImage(dib, bits, &image, 0), 1);
  EXPECT_NE(image.pixels, bits);
  EXPECT_EQ(image.format.BitsPerPixel, 24);
  // Pixel (0, 1) is the bottom-left one, stored first in the DIB as palette index 3, which is
  // blue.
  EXPECT_EQ(GetGraphImagePixel(&image, 0, 1), 0x0000FFu);
  FreeGraphImage(&image);
  // The converted image owns its own pixels; the source DIB is still freed separately.
  std::free(dib);
  std::free(bits);
}

// A 5 x 2 grey PNG becomes a 24-bit DIB. Each grey value fills three equal bytes, so a row of 15
// bytes is padded to 16, and rows follow the image's own order.
TEST(GraphImageConversion, GreyImageBecomesDibWithPaddedRows) {
  GraphImage grey = {};
  ASSERT_EQ(DecodeBytes(MakePng(5, 2, 0, 8, {0, 1, 2, 3, 4, 200, 201, 202, 203, 204}), &grey), 0);
  // The grey value 200 becomes 0xC8 in each channel.
  EXPECT_EQ(GetGraphImagePixel(&grey, 0, 1), 0x00C8C8C8u);
  BITMAPINFO info;
  void* bits = nullptr;
  // info is filled in place; only the bits are allocated, and freed below.
  ASSERT_EQ(ConvertGraphImageToDib(&grey, &info, &bits, 0), 1);
  const uint8_t* b = static_cast<uint8_t*>(bits);
  EXPECT_EQ(b[16], 200);  // second row starts at byte 16
  // Byte 30 is the last byte of pixel 4 in row 1.
  EXPECT_EQ(b[16 + 14], 204);
  EXPECT_EQ(b[15], 0);  // padding
  std::free(bits);
  FreeGraphImage(&grey);
}

// In 5-6-5, 0xFFFF gives the field values 0xF8, 0xFC and 0xF8 unchanged, not widened to 0xFF,
// while reads outside the image or with no pixels give 0.
TEST(GraphImagePixel, ChannelsMovedToTheirBytesWithoutWidening) {
  uint16_t pixel565 = 0xFFFF;
  GraphImage image = {};
  SetColorInfoFromMasks(&image.format, 16, 0xF800, 0x7E0, 0x1F, 0);
  image.width = image.height = 1;
  image.pitch = 2;
  image.pixels = &pixel565;
  EXPECT_EQ(GetGraphImagePixel(&image, 0, 0), 0x00F8FCF8u);
  EXPECT_EQ(GetGraphImagePixel(&image, 1, 0), 0u);   // outside: no read
  EXPECT_EQ(GetGraphImagePixel(&image, 0, -1), 0u);
  image.pixels = nullptr;
  EXPECT_EQ(GetGraphImagePixel(&image, 0, 0), 0u);
}

}  // namespace
