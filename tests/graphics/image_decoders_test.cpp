// The four image decoders, fed small files written by the fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "graphics/image.h"
#include "image_fixtures.h"
#include "test_support.h"

namespace {

// Decodes at construction and frees at destruction, so an ASSERT that leaves early still frees the
// image; result stays -1 if decoding never sets it.
struct Decoded {
  GraphImage image = {};
  int result = -1;
  explicit Decoded(const Bytes& bytes, int reverse = 0) { result = DecodeBytes(bytes, &image, reverse); }
  ~Decoded() { FreeGraphImage(&image); }
};

// 5-bit and 6-bit fields widen by repeating their top bits.
uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// 63 becomes 252 | 3 = 255, and 0x20 becomes 0x80 | 2 = 0x82.
uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }

// Sixteen distinct colours, enough to fill any 4-bit palette.
const std::vector<uint32_t> kPalette16 = {
    0x102030, 0xF0E0D0, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0x123456, 0xABCDEF,
    0x010203, 0xFEFDFC, 0x7F7F7F, 0x400000, 0x004000, 0x000040, 0xC0C0C0, 0x0F0F0F};

struct BmpCase {
  const char* name;
  int width, height, bitCount;
  uint32_t compression;
  uint32_t headerSize;
  uint32_t masks[3];
  int paletteSize;  // entries written; clrUsed = this when below 2^bits
  std::function<uint32_t(int x, int y)> value;      // stored value of pixel (x, y)
  std::function<uint32_t(uint32_t value)> colour;  // its expected 0xRRGGBB
};

// In the palette layouts the stored value is the index.
uint32_t PaletteColour(uint32_t v) { return kPalette16[v]; }

// Every BMP depth, compression, header size and row order tried here decodes to 24-bit pixels with
// 4-byte-aligned rows. Width 33 at 1 bit leaves a partial last byte. The short palette exercises
// clrUsed. A negative height means top-down storage.
TEST(BmpDecoder, EveryLayoutDecodesToTheSourceColours) {
  const BmpCase cases[] = {
      {"1-bit width 33", 33, 3, 1, 0, 40, {}, 2, [](int x, int y) { return uint32_t((x + y) % 2); },
       PaletteColour},
      {"4-bit", 5, 3, 4, 0, 40, {}, 16, [](int x, int y) { return uint32_t((x + 5 * y) % 16); },
       PaletteColour},
      {"4-bit short palette", 5, 3, 4, 0, 40, {}, 6, [](int x, int y) { return uint32_t((x + y) % 6); },
       PaletteColour},
      {"8-bit", 7, 4, 8, 0, 40, {}, 16, [](int x, int y) { return uint32_t((3 * x + y) % 16); },
       PaletteColour},
      {"8-bit top-down", 7, -4, 8, 0, 40, {}, 16, [](int x, int y) { return uint32_t((3 * x + y) % 16); },
       PaletteColour},
      {"8-bit version 4 header", 3, 2, 8, 0, 108, {}, 16, [](int x, int y) { return uint32_t(x + 3 * y); },
       PaletteColour},
      {"16-bit 5-5-5", 5, 3, 16, 0, 40, {}, 0,
       [](int x, int y) { return uint32_t((x * 7 + y * 900) * 37) & 0x7FFF; },
       [](uint32_t v) { return Widen5(v >> 10 & 31) << 16 | Widen5(v >> 5 & 31) << 8 | Widen5(v & 31); }},
      {"16-bit 5-6-5 fields", 5, 3, 16, 3, 40, {0xF800, 0x7E0, 0x1F}, 0,
       [](int x, int y) { return uint32_t((x * 13 + y * 1700) * 29) & 0xFFFF; },
       [](uint32_t v) { return Widen5(v >> 11) << 16 | Widen6(v >> 5 & 63) << 8 | Widen5(v & 31); }},
      {"24-bit bottom-up", 5, 3, 24, 0, 40, {}, 0, [](int x, int y) { return uint32_t(x * 0x030507 + y * 0x405060); },
       [](uint32_t v) { return v; }},
      {"24-bit top-down", 5, -3, 24, 0, 40, {}, 0, [](int x, int y) { return uint32_t(x * 0x030507 + y * 0x405060); },
       [](uint32_t v) { return v; }},
      {"32-bit", 4, 2, 32, 0, 40, {}, 0, [](int x, int y) { return 0xAA000000u | uint32_t(x * 0x112233 + y * 0x0F0F0F); },
       [](uint32_t v) { return v & 0xFFFFFF; }},
      {"32-bit fields, blue high", 4, 2, 32, 3, 40, {0xFF, 0xFF00, 0xFF0000}, 0,
       [](int x, int y) { return uint32_t(x * 0x112233 + y * 0x0F0F0F); },
       [](uint32_t v) { return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF); }},
      {"32-bit fields, version 5 header", 4, 2, 32, 3, 124, {0xFF0000, 0xFF00, 0xFF}, 0,
       [](int x, int y) { return uint32_t(x * 0x112233 + y * 0x0F0F0F); },
       [](uint32_t v) { return v & 0xFFFFFF; }},
  };
  for (const BmpCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A negative height means the rows are stored top-down; the image still has |height| rows.
    const int rows = std::abs(c.height);
    std::vector<uint32_t> values;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < c.width; ++x) values.push_back(c.value(x, y));
    BmpSpec spec;
    spec.width = c.width;
    spec.height = c.height;
    spec.bitCount = c.bitCount;
    spec.compression = c.compression;
    spec.headerSize = c.headerSize;
    std::memcpy(spec.masks, c.masks, sizeof spec.masks);
    spec.palette.assign(kPalette16.begin(), kPalette16.begin() + c.paletteSize);
    // clrUsed is written only for a short palette, so full palettes rely on the default count for
    // their depth.
    if (c.bitCount <= 8 && c.paletteSize < (1 << c.bitCount)) spec.clrUsed = uint32_t(c.paletteSize);
    spec.bits = PackBmpRows(c.width, c.height, c.bitCount, values);

    Decoded d(MakeBmp(spec));
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.width, c.width);
    EXPECT_EQ(d.image.height, rows);
    EXPECT_EQ(d.image.format.BitsPerPixel, 24);
    // Rows round up to 4 bytes: width 5 gives 15, padded to 16; width 33 gives 99, padded to 100.
    EXPECT_EQ(d.image.pitch, (c.width * 3 + 3) / 4 * 4);
    std::vector<uint32_t> expected;
    for (uint32_t v : values) expected.push_back(c.colour(v));
    EXPECT_EQ(ImagePixels(d.image), expected);
  }
}

// Compression 1 is RLE8 and 2 is RLE4; the codes become the pixel data as given.
Bytes RleBmp(int width, int height, int bitCount, Bytes codes) {
  BmpSpec spec;
  spec.width = width;
  spec.height = height;
  spec.bitCount = bitCount;
  spec.compression = bitCount == 8 ? 1 : 2;
  spec.palette = kPalette16;
  spec.clrUsed = 16;
  spec.bits = std::move(codes);
  return MakeBmp(spec);
}

TEST(BmpDecoder, RunLengthCodesDecodeWithSkipsLeftBlack) {
  // Bottom row first: a run, an odd absolute run (padded), end of line; a
  // full run; a delta that skips two pixels, a run, end of bitmap.
  const Bytes rle8 = {3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 6, 5, 0, 0, 0, 2, 2, 0, 2, 1, 0, 1};
  // 6 x 3: the bottom row is p1 p1 p1 p2 p3 p4, the middle row is six p5, and the top row skips 2,
  // has p1 p1, and the rest stays black.
  Decoded d8(RleBmp(6, 3, 8, rle8));
  ASSERT_EQ(d8.result, 0);
  const uint32_t b = 0, p1 = kPalette16[1], p2 = kPalette16[2], p3 = kPalette16[3],
                 p4 = kPalette16[4], p5 = kPalette16[5], p6 = kPalette16[6];
  EXPECT_EQ(ImagePixels(d8.image),
            (std::vector<uint32_t>{b, b, p1, p1, b, b, p5, p5, p5, p5, p5, p5, p1, p1, p1, p2, p3, p4}));

  // Four-bit runs alternate their two nibbles; an absolute run of three.
  const Bytes rle4 = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x66, 0, 1};
  // Bottom row: a run of 5 alternating 1 and 2. Top row: absolute 3, 4, 5, then a run of two 6s.
  Decoded d4(RleBmp(5, 2, 4, rle4));
  ASSERT_EQ(d4.result, 0);
  EXPECT_EQ(ImagePixels(d4.image),
            (std::vector<uint32_t>{p3, p4, p5, p6, p6, p1, p2, p1, p2, p1}));

  // Runs far past the row's end are dropped, however many there are (more
  // than 2^31 pixels' worth here).
  Bytes runs;
  // 8,500,000 runs of 255 pixels is about 2.17 billion pixels, past 2^31; the first run already
  // fills the 6-pixel row.
  for (int i = 0; i < 8500000; ++i) runs.insert(runs.end(), {255, 1});
  runs.insert(runs.end(), {0, 1});
  Decoded far(RleBmp(6, 1, 8, runs));
  ASSERT_EQ(far.result, 0);
  EXPECT_EQ(ImagePixels(far.image), std::vector<uint32_t>(6, p1));
}

// Overwrites a little-endian field of a file.
Bytes With32(Bytes b, size_t at, uint32_t v) {
  // `at` must leave four bytes. The offsets used below follow the BMP layout: 10 is the pixel data
  // offset, 14 the header size, 18 the width, 22 the height, 28 the bit count and 30 the
  // compression.
  for (int k = 0; k < 4; ++k) b[at + k] = uint8_t(v >> (8 * k));
  return b;
}

TEST(BmpDecoder, HostileFilesFailWithoutReadingOutside) {
  BmpSpec spec;
  spec.width = 5;
  spec.height = 3;
  spec.bitCount = 8;
  spec.palette = kPalette16;
  spec.clrUsed = 16;
  // A valid 5 x 3, 8-bit file, all index 1, from which each broken case is made.
  spec.bits = PackBmpRows(5, 3, 8, std::vector<uint32_t>(15, 1));
  const Bytes good = MakeBmp(spec);
  {
    Decoded ok(good);
    ASSERT_EQ(ok.result, 0);
  }
  Bytes notBm = good;
  notBm[1] = 'N';
  Bytes truncated = good;
  truncated.pop_back();
  const Bytes rleCut = RleBmp(6, 3, 8, {6, 1, 0, 0, 6, 1});  // two of three rows, no end
  // An absolute run of 6 with only two index bytes present.
  const Bytes rleAbsoluteCut = RleBmp(6, 3, 8, {0, 6, 1, 2});
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"13 bytes", Bytes(good.begin(), good.begin() + 13)},
      {"not BM", notBm},
      {"header size 12", With32(good, 14, 12)},
      {"header size 41", With32(good, 14, 41)},
      {"width 0", With32(good, 18, 0)},
      {"negative width", With32(good, 18, uint32_t(-5))},
      {"height 0", With32(good, 22, 0)},
      {"huge", With32(With32(good, 18, 60000), 22, 60000)},
      {"bit count 7", With32(good, 28, 7)},
      {"compression 5", With32(good, 30, 5)},
      {"RLE8 on 24 bits", With32(With32(good, 28, 24), 30, 1)},
      {"offset at end", With32(good, 10, uint32_t(good.size()))},
      {"offset huge", With32(good, 10, 0xFFFFFFF0u)},
      {"pixel data cut", truncated},
      {"RLE rows missing", rleCut},
      {"RLE absolute run cut", rleAbsoluteCut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d(c.bytes);
    // Every broken file fails and leaves no pixels behind.
    EXPECT_EQ(d.result, -1);
    EXPECT_EQ(d.image.pixels, nullptr);
  }
}

// JPEG rows are not padded: 5 grey pixels give pitch 5, and 5 RGB pixels give pitch 15. The
// tolerances allow for lossy coding.
TEST(JpegDecoder, GreyAndColourImagesDecodeWithTheirPitch) {
  Decoded grey(MakeJpeg(5, 4, 1, Bytes(20, 0x80)));
  ASSERT_EQ(grey.result, 0);
  EXPECT_EQ(grey.image.format.BitsPerPixel, 8);
  EXPECT_EQ(grey.image.pitch, 5);
  for (uint32_t p : ImagePixels(grey.image)) EXPECT_NEAR(int(p & 0xFF), 0x80, 2);

  Bytes rgb;
  for (int i = 0; i < 5 * 4; ++i) rgb.insert(rgb.end(), {200, 100, 50});
  Decoded colour(MakeJpeg(5, 4, 3, rgb));
  ASSERT_EQ(colour.result, 0);
  EXPECT_EQ(colour.image.format.BitsPerPixel, 24);
  EXPECT_EQ(colour.image.pitch, 15);
  for (uint32_t p : ImagePixels(colour.image)) {
    EXPECT_NEAR(int(p >> 16 & 0xFF), 200, 3);
    EXPECT_NEAR(int(p >> 8 & 0xFF), 100, 3);
    EXPECT_NEAR(int(p & 0xFF), 50, 3);
  }
}

TEST(JpegDecoder, CutFileStillDecodesEmptyAndCmykDoNot) {
  Bytes rgb;
  for (int i = 0; i < 64 * 64; ++i) rgb.insert(rgb.end(), {uint8_t(i * 7), uint8_t(i), uint8_t(i * 13)});
  Bytes whole = MakeJpeg(64, 64, 3, rgb);
  // A quarter of the file is removed, but the decoder still returns an image of the full width.
  Decoded cut(Bytes(whole.begin(), whole.end() - whole.size() / 4));
  ASSERT_EQ(cut.result, 0);
  EXPECT_EQ(cut.image.width, 64);

  GraphImage out = {};
  StreamSource s;
  Bytes none;
  MemStream* m = OpenMemStream(none.data(), 0);
  const StreamAccess* a = GetMemStreamAccess();
  // A stream over an empty memory buffer, given straight to the JPEG decoder.
  s = {a->Tell, a->Seek, a->Read, a->Eof, a->Close, m};
  EXPECT_EQ(DecodeJpegImage(&s, &out), -1);
  CloseMemStream(m);

  // Four components: CMYK is refused.
  Decoded cmyk(MakeJpeg(4, 4, 4, Bytes(64, 0x20), 90, true));
  EXPECT_EQ(cmyk.result, -1);
}

struct PngCase {
  const char* name;
  int colourType, bitDepth, width;
  std::vector<uint16_t> samples;
  std::vector<uint32_t> palette;
  Bytes trns;
  int bitsPerPixel;
  std::vector<uint32_t> expected;  // 0xAARRGGBB; alpha only for 32-bit results
};

// Each colour type and depth arrives as 8-bit grey, 24-bit or 32-bit. Grey 2 widens 1 to 0x55.
// 16-bit samples keep their high byte. A tRNS chunk adds an alpha channel: palette entries it does
// not list are opaque, and the listed grey value is transparent.
TEST(PngDecoder, EveryColourTypeBecomesADeliveredForm) {
  const PngCase cases[] = {
      {"grey 8", 0, 8, 3, {0, 0x80, 0xFF}, {}, {}, 8, {0, 0x808080, 0xFFFFFF}},
      {"grey 2 expands", 0, 2, 4, {0, 1, 2, 3}, {}, {}, 8, {0, 0x555555, 0xAAAAAA, 0xFFFFFF}},
      {"rgb 8", 2, 8, 2, {1, 2, 3, 250, 251, 252}, {}, {}, 24, {0x010203, 0xFAFBFC}},
      {"rgb 16 keeps high bytes", 2, 16, 1, {0x12AB, 0x34CD, 0x56EF}, {}, {}, 24, {0x123456}},
      {"rgba", 6, 8, 2, {1, 2, 3, 4, 5, 6, 7, 0xFF}, {}, {}, 32, {0x04010203, 0xFF050607}},
      {"palette", 3, 8, 2, {1, 0}, {0x112233, 0x445566}, {}, 24, {0x445566, 0x112233}},
      {"palette with tRNS", 3, 4, 2, {1, 0}, {0x112233, 0x445566}, {0x80}, 32,
       {0xFF445566, 0x80112233}},
      {"grey with alpha", 4, 8, 2, {0x40, 0x10, 0xC0, 0xFF}, {}, {}, 32, {0x10404040, 0xFFC0C0C0}},
      {"grey with tRNS", 0, 8, 2, {7, 9}, {}, {7}, 32, {0x00070707, 0xFF090909}},
  };
  for (const PngCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A single row of `width` pixels.
    Bytes file = MakePng(c.width, 1, c.colourType, c.bitDepth, c.samples, c.palette, c.trns);
    ASSERT_FALSE(file.empty());
    Decoded d(file);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.image.format.BitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(ImagePixels(d.image), c.expected);
  }
}

TEST(PngDecoder, CutFileFails) {
  Bytes file = MakePng(4, 4, 2, 8, std::vector<uint16_t>(48, 9));
  Decoded cut(Bytes(file.begin(), file.end() - 20));
  EXPECT_EQ(cut.result, -1);
}

// Only the fuzz build lets a bad checksum pass.
TEST(PngDecoder, AHeaderWithABadChecksumFails) {
  Bytes file = MakePng(4, 4, 2, 8, std::vector<uint16_t>(48, 9));
  // An 8-byte signature and the 8-byte length and type come first, then 13 bytes of header data,
  // so the CRC starts at byte 29.
  file[8 + 8 + 13] ^= 0xFF;  // the first byte of the header chunk's CRC
  Decoded bad(file);
  EXPECT_EQ(bad.result, -1);
}

// A text chunk that claims more bytes than the 179-byte file holds must fail through every entry
// point. Peak memory growth must stay under 64 MiB, so the declared length is never allocated in
// full.
TEST(PngDecoder, ChunkLongerThanTheDataIsRefusedWithBoundedMemory) {
  const Bytes file = PngWithLongTextChunk();
  ASSERT_EQ(file.size(), 179u);
  WriteFileBytes("long.png", file);
  auto fromStream = [&](GraphImage* image) {
    MemStream* m = OpenMemStream(const_cast<unsigned char*>(file.data()), int(file.size()));
    const StreamAccess* a = GetMemStreamAccess();
    StreamSource s = {a->Tell, a->Seek, a->Read, a->Eof, a->Close, m};
    const int r = DecodePngImage(&s, image);
    CloseMemStream(m);
    return r;
  };
  const struct {
    const char* name;
    std::function<int(GraphImage*)> decode;
  } cases[] = {
      {"stream decoder", fromStream},
      {"memory loader",
       [&](GraphImage* image) {
         return LoadPngImage(const_cast<unsigned char*>(file.data()), int(file.size()), 1, 0, image,
                             nullptr, nullptr);
       }},
      {"chain from memory", [&](GraphImage* image) { return DecodeBytes(file, image); }},
      {"chain from the file",
       [&](GraphImage* image) { return LoadGraphImage("long.png", nullptr, 0, 0, image, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The peak is reset before each case so that it measures only this decode.
    ResetPeakResident();
    const long before = PeakResidentKb();
    GraphImage image = {};
    EXPECT_EQ(c.decode(&image), -1);
    FreeGraphImage(&image);
    EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
  }
}

TEST(BgraDecoder, EightAndSixteenBitChannels) {
  Decoded eight(MakeBgra(2, 1, false, {1, 2, 3, 4, 0xFD, 0xFE, 0xFF, 0x80}));
  ASSERT_EQ(eight.result, 0);
  EXPECT_EQ(eight.image.pitch, 8);
  // The bytes 1, 2, 3, 4 are blue, green, red, alpha, which read as 0x04030201.
  EXPECT_EQ(ImagePixels(eight.image), (std::vector<uint32_t>{0x04030201, 0x80FFFEFD}));

  Decoded sixteen(MakeBgra(1, 1, true, {0x12AB, 0x34CD, 0x56EF, 0x78FF}));
  ASSERT_EQ(sixteen.result, 0);
  const uint8_t* p = static_cast<const uint8_t*>(sixteen.image.pixels);
  // 16-bit channels keep their high bytes only.
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{0x12, 0x34, 0x56, 0x78}));
}

// Offset 4 holds the channel word, 8 the width and 12 the height. The overflow case multiplies
// 0x78000002 by 0x78787878 and the pixel size.
TEST(BgraDecoder, BadHeadersAndShortDataFail) {
  const Bytes good = MakeBgra(2, 2, false, std::vector<uint16_t>(16, 7));
  Bytes cut = good;
  cut.pop_back();
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"channel word 0x08080800", With32(good, 4, 0x08080800)},
      {"width 0", With32(good, 8, 0)},
      {"negative height", With32(good, 12, uint32_t(-2))},
      {"huge", With32(With32(good, 8, 0x7FFFFFFF), 12, 0x7FFFFFFF)},
      {"size overflowing 64 bits", With32(With32(good, 8, 0x78000002), 12, 0x78787878)},
      {"pixels cut", cut},
      {"16-bit pixels cut", MakeBgra(2, 2, true, std::vector<uint16_t>(15, 7))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d(c.bytes);
    EXPECT_EQ(d.result, -1);
  }
}

// Each edge is clamped into the bounds. A rectangle lying wholly to the right ends as zero width
// at 640. Every case returns 0.
TEST(ClipRect, ClampsEachEdgeIntoTheBounds) {
  const RECT bounds = {0, 0, 640, 480};
  const struct {
    RECT in, out;
  } cases[] = {
      {{-10, -10, 700, 500}, {0, 0, 640, 480}},
      {{700, 10, 800, 20}, {640, 10, 640, 20}},
      {{5, 6, 7, 8}, {5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    RECT r = c.in;
    EXPECT_EQ(ClipRect(&r, &bounds), 0);
    EXPECT_EQ(std::memcmp(&r, &c.out, sizeof r), 0);
  }
}

}  // namespace
