// The image-to-surface converter against a plain per-channel model over
// random images: every path (straight, mirrored, key-to-alpha, alpha image,
// general reduction with both dithers, alpha only), whole destination
// buffers compared, padding included.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/graphics.h"

namespace {

// A 4 x 4 ordered-dither matrix of the thresholds 0 to 15, indexed by (y & 3) * 4 + (x & 3).
constexpr int kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
// New images are filled with this byte, so any byte the converter wrongly writes, padding
// included, breaks the whole-buffer comparison.
constexpr uint8_t kSentinel = 0xCD;

ColorInfo Format(int bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  ColorInfo c;
  SetColorInfoFromMasks(&c, bits, r, g, b, a);
  return c;
}

// An image with rows padded past their width.
struct Image {
  // pitch is w * bytes + 7, so every row has unused padding, and a converter that ignores the
  // pitch writes into the wrong place.
  int w, h, bytes, pitch;
  std::vector<uint8_t> data;
  Image(int w_, int h_, int bytes_, uint8_t fill = kSentinel)
      : w(w_), h(h_), bytes(bytes_), pitch(w_ * bytes_ + 7), data(static_cast<size_t>(pitch) * h_, fill) {}
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    // Reads the pixel's `bytes` bytes little-endian.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(data[static_cast<size_t>(y) * pitch + x * bytes + i]) << (8 * i);
    return v;
  }
  void Set(int x, int y, uint32_t v) {
    for (int i = 0; i < bytes; ++i) data[static_cast<size_t>(y) * pitch + x * bytes + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    // Set keeps only the low `bytes` bytes of each random value; the padding keeps the sentinel.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) Set(x, y, rng());
  }
};

// Converts `rect` of src to (dx, dy) of a fresh sentinel-filled destination.
Image Convert(const Image& src, const ColorInfo& sf, const ColorInfo& df, const RECT& rect, int dx, int dy,
              int mirror = 0, int keyFlag = 0, int key = 0, int dither = 0, int alphaOnly = 0,
              const Image* alpha = nullptr, const ColorInfo* af = nullptr) {
  // A 12 x 9 destination holds every placement used: kRect is 7 x 5, so placed at (4, 3) it ends
  // at column 10 and row 7.
  Image dst(12, 9, df.BytesPerPixel);
  ConvertImageToSurface(dst.data.data(), dst.pitch, &df, src.data.data(), src.pitch, &sf, alpha ? alpha->data.data() : nullptr,
                        alpha ? alpha->pitch : 0, af, dx, dy, &rect, mirror, keyFlag, key, dither, alphaOnly);
  return dst;
}

// Reference: a destination whose rectangle holds f(source pixel, column, row).
template <typename F>
Image Expected(const Image& src, int dstBytes, const RECT& rect, int dx, int dy, int mirror, F f) {
  Image dst(12, 9, dstBytes);
  const int w = rect.right - rect.left;
  for (int y = 0; y < rect.bottom - rect.top; ++y)
    for (int x = 0; x < w; ++x) {
      // Mirroring reverses the columns inside the rectangle. With w = 7 and dx = 3, source column
      // 0 lands at 9 and column 6 at 3.
      int tx = mirror ? dx + w - 1 - x : dx + x;
      dst.Set(tx, dy + y, f(src.Get(rect.left + x, rect.top + y), x, y));
    }
  return dst;
}

// One channel of 8 bits reduced to `width` bits with the dither of a cell.
struct Reducer {
  // Dither 0 truncates, 1 is ordered and 2 carries the error forward. acc holds the carried error,
  // and because Expected calls the reducer in raster order, the carry runs across row ends.
  int width, dither;
  uint32_t acc = 0;
  uint32_t operator()(uint32_t v, int x, int y) {
    const int drop = 8 - width;
    const uint32_t low = v & ((1u << drop) - 1u);
    uint32_t out = v >> drop;
    // The 0 to 15 threshold is scaled to the dropped range: with 3 bits dropped, threshold 0 bumps
    // any low value above 0, so 0x07 becomes 1 rather than 0.
    if (dither == 1 && ((static_cast<uint32_t>(kBayer[(y & 3) * 4 + (x & 3)]) << drop) >> 4) < low) ++out;
    if (dither == 2) {
      acc += low;
      // With 3 bits dropped, low values of 5 and then 5 make acc 10, which is over 7, so the
      // second pixel is bumped and acc keeps 2.
      if (acc > (1u << drop) - 1u) ++out;
      acc &= (1u << drop) - 1u;
    }
    // A bump of the top value is clamped: 0xFF at 5 bits gives 31 + 1, which stays 31.
    return out > (1u << width) - 1u ? (1u << width) - 1u : out;
  }
};

// A 7 x 5 rectangle from (2, 1), right and bottom exclusive, inside the 10 x 7 sources.
const RECT kRect{2, 1, 9, 6};

class ImageConvert : public ::testing::Test {
 protected:
  void SetUp() override { ScreenSetting.ColorDepth = 16; }
  // ScreenSetting is global, so the depth of 16 set above is put back to 0 and does not carry into
  // other tests.
  void TearDown() override { ScreenSetting.ColorDepth = 0; }
  const ColorInfo c565 = Format(16, 0xF800, 0x07E0, 0x001F, 0);
  const ColorInfo c555 = Format(16, 0x7C00, 0x03E0, 0x001F, 0);
  const ColorInfo rgb24 = Format(24, 0xFF0000, 0xFF00, 0xFF, 0);
  const ColorInfo xrgb = Format(32, 0xFF0000, 0xFF00, 0xFF, 0);
  const ColorInfo argb = Format(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u);
  const ColorInfo a1555 = Format(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
};

}  // namespace

TEST_F(ImageConvert, SameFormatCopiesBytesAndMirrors) {
  for (int bytes : {2, 3, 4}) {
    // Pairs each pixel size with a format of that size, so source and destination layouts match.
    const ColorInfo& f = bytes == 2 ? c565 : bytes == 3 ? rgb24 : argb;
    Image src(10, 7, bytes);
    src.Randomise(bytes);
    for (int mirror : {0, 1}) {
      Image got = Convert(src, f, f, kRect, 3, 2, mirror);
      Image want = Expected(src, bytes, kRect, 3, 2, mirror, [](uint32_t p, int, int) { return p; });
      EXPECT_EQ(got.data, want.data) << "bytes " << bytes << " mirror " << mirror;
    }
  }
}

TEST_F(ImageConvert, KeyBecomesAlphaOnTheSameLayout) {
  Image src(10, 7, 4);
  src.Randomise(7);
  src.Set(3, 2, 0x00FF00FF);  // the key exactly: transparent
  src.Set(4, 2, 0x12FF00FF);  // same colour with stray top bits: not the key
  for (int mirror : {0, 1}) {
    // xRGB to ARGB with a key: the exact key gets alpha 0 and every other pixel gets alpha 0xFF.
    Image got = Convert(src, xrgb, argb, kRect, 1, 1, mirror, 1, 0xFF00FF);
    Image want = Expected(src, 4, kRect, 1, 1, mirror, [](uint32_t p, int, int) {
      return p == 0x00FF00FFu ? p & 0x00FFFFFFu : p | 0xFF000000u;
    });
    EXPECT_EQ(got.data, want.data) << "mirror " << mirror;
  }
  // Source pixel (3, 2) lands at (1 + 3 - 2, 1 + 2 - 1) = (2, 2).
  EXPECT_EQ(Convert(src, xrgb, argb, kRect, 1, 1, 0, 1, 0xFF00FF).Get(2, 2), 0x00FF00FFu);
}

TEST_F(ImageConvert, AlphaImageWinsOverTheKey) {
  Image src(10, 7, 4), alpha(10, 7, 1);
  src.Randomise(3);
  alpha.Randomise(4);
  const ColorInfo a8 = [] {
    ColorInfo c;
    SetColorInfoPalette8(&c);
    return c;
  }();
  // The key flag is set, but with an alpha image each pixel's alpha byte comes from that image
  // instead.
  Image got = Convert(src, xrgb, argb, kRect, 0, 0, 0, 1, 0xFF00FF, 0, 0, &alpha, &a8);
  Image want(12, 9, 4);
  // The 7 x 5 rectangle placed at (0, 0).
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      want.Set(x, y, (src.Get(2 + x, 1 + y) & 0xFFFFFF) | alpha.Get(2 + x, 1 + y) << 24);
  EXPECT_EQ(got.data, want.data);
}

TEST_F(ImageConvert, ReductionTruncatesOrDithersEachChannel) {
  Image src(10, 7, 3);
  src.Randomise(11);
  src.Set(2, 1, 0xFFFFFF);  // must never round past the channel's top
  // Red 7 at 5 bits keeps 0 with low bits 7, and green 3 at 6 bits keeps 0 with low bits 3, so
  // only dithering can raise them.
  src.Set(3, 1, 0x070307);  // low bits only
  struct Case {
    const ColorInfo* dst;
    int gw;  // green width of the destination
  };
  for (const Case& c : {Case{&c565, 6}, Case{&c555, 5}}) {
    for (int dither : {0, 1, 2}) {
      // New reducers for each run, because the error carried by dither 2 must start at zero.
      Reducer r{5, dither}, g{c.gw, dither}, b{5, dither};
      Image got = Convert(src, rgb24, *c.dst, kRect, 4, 3, 0, 0, 0, dither);
      Image want = Expected(src, 2, kRect, 4, 3, 0, [&](uint32_t p, int x, int y) {
        uint32_t rv = r(p >> 16 & 0xFF, x, y), gv = g(p >> 8 & 0xFF, x, y), bv = b(p & 0xFF, x, y);
        // Red sits above the green field: at bit 11 for 5-6-5 and at bit 10 for 5-5-5.
        return rv << (5 + c.gw) | gv << 5 | bv;
      });
      EXPECT_EQ(got.data, want.data) << "green width " << c.gw << " dither " << dither;
    }
  }
}

// The key is matched after reduction, so 0xFC03FC, whose 5-bit fields equal those of 0xFF00FF, is
// also keyed. Keyed pixels keep the 1-5-5-5 alpha bit clear and all others set it.
TEST_F(ImageConvert, ReductionWithKeyClearsAlphaOnKeyColour) {
  Image src(10, 7, 3);
  src.Randomise(5);
  src.Set(5, 3, 0xFF00FF);
  src.Set(6, 3, 0xFC03FC);  // differs only in dropped bits: still the key
  Image got = Convert(src, rgb24, a1555, kRect, 0, 0, 0, 1, 0xFF00FF, 0);
  Image want = Expected(src, 2, kRect, 0, 0, 0, [](uint32_t p, int, int) {
    // 0xFF00FF truncates to 0x7C1F.
    uint32_t v = ((p >> 19) & 0x1F) << 10 | ((p >> 11) & 0x1F) << 5 | ((p >> 3) & 0x1F);
    return v == 0x7C1F ? v : v | 0x8000;
  });
  EXPECT_EQ(got.data, want.data);
  // Source pixels (5, 3) and (6, 3) land at (3, 2) and (4, 2).
  EXPECT_EQ(got.Get(3, 2), 0x7C1Fu);
  EXPECT_EQ(got.Get(4, 2), 0x7C1Fu);
}

TEST_F(ImageConvert, AlphaOnlyWritesTheSourceAlpha) {
  Image src(10, 7, 4);
  src.Randomise(9);
  ColorInfo a8;
  SetColorInfoPalette8(&a8);
  Image got = Convert(src, argb, a8, kRect, 2, 2, 0, 0, 0, 0, 1);
  // Only the top byte of each ARGB pixel reaches the 8-bit destination.
  Image want = Expected(src, 1, kRect, 2, 2, 0, [](uint32_t p, int, int) { return p >> 24; });
  EXPECT_EQ(got.data, want.data);
}

TEST_F(ImageConvert, EmptyRectangleWritesNothing) {
  Image src(10, 7, 2);
  src.Randomise(1);
  Image untouched(12, 9, 2);
  // A zero-width, a zero-height and an inverted rectangle; each must leave the sentinel buffer
  // unchanged.
  for (RECT r : {RECT{3, 3, 3, 6}, RECT{3, 3, 8, 3}, RECT{5, 5, 2, 2}}) {
    EXPECT_EQ(Convert(src, c565, c555, r, 0, 0).data, untouched.data);
  }
}

TEST_F(ImageConvert, BitmapVariantCopiesPlacesAlphaBytesAndReduces) {
  Image src(10, 7, 4), alphaBits(10, 7, 4);
  src.Randomise(21);
  alphaBits.Randomise(22);
  // Straight copy between equal layouts.
  Image got(12, 9, 4);
  // The arguments are destination, pitch, format and placement, then source, alpha bitmap, pitch,
  // format and rectangle.
  ConvertBitmapToSurface(got.data.data(), got.pitch, xrgb, 1, 2, src.data.data(), nullptr, src.pitch, xrgb, kRect);
  EXPECT_EQ(got.data, Expected(src, 4, kRect, 1, 2, 0, [](uint32_t p, int, int) { return p; }).data);
  // An alpha bitmap puts the first byte of each of its pixels into the alpha.
  Image withAlpha(12, 9, 4);
  ConvertBitmapToSurface(withAlpha.data.data(), withAlpha.pitch, argb, 0, 0, src.data.data(), alphaBits.data.data(),
                         src.pitch, xrgb, kRect);
  Image want(12, 9, 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      want.Set(x, y, (src.Get(2 + x, 1 + y) & 0x00FFFFFFu) | (alphaBits.Get(2 + x, 1 + y) & 0xFF) << 24);
  EXPECT_EQ(withAlpha.data, want.data);
  // A narrower layout truncates each channel (no dither set).
  Image reduced(12, 9, 2);
  ConvertBitmapToSurface(reduced.data.data(), reduced.pitch, c565, 0, 0, src.data.data(), nullptr, src.pitch, xrgb,
                         kRect);
  EXPECT_EQ(reduced.data, Expected(src, 2, kRect, 0, 0, 0, [](uint32_t p, int, int) {
              // 5-6-5 truncation: red is bits 19 to 23, green bits 10 to 15 and blue bits 3 to 7
              // of the 0xRRGGBB source.
              return ((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F);
            }).data);
}
