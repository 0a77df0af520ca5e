// Image transfers into graphics at the ends of the int range, on both drawing
// rows: source corners, rectangles, destinations, cell and row sizes far away
// (and mixed with ordinary ones) each return 0 or -1, write exactly the pixels
// a plain model of the transfer gives, and never reach past the graphic. The
// target is a graphic derived from a larger one, so that a write past its
// edges shows in its source's pixels around it.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "d3d_fixture.h"

namespace {

constexpr int kParentW = 64, kParentH = 48;
constexpr int kPartX = 16, kPartY = 8, kPartW = 24, kPartH = 20;
constexpr int kImageW = 40, kImageH = 30;
constexpr uint32_t kParentColour = 0x102030;

// Every image pixel differs from its neighbours and from the parent.
uint32_t ImageColour(int64_t x, int64_t y) { return 0x800000u | uint32_t(x) << 8 | uint32_t(y); }

const int kEnds[] = {INT_MIN, INT_MIN + 10, -10, 0, 5, INT_MAX - 10, INT_MAX};

// Spans of a rectangle along one axis: the whole int range, halves of it,
// ordinary ones (one starting beyond the part's size), far ones and an
// inverted one.
struct Span {
  int from, to;
};
const Span kSpans[] = {{INT_MIN, INT_MAX},      {INT_MIN, 5},           {0, 40},  {28, 40}, {5, INT_MAX},
                       {INT_MAX - 10, INT_MAX}, {INT_MIN, INT_MIN + 10}, {30, 10}};

class FarTransfers : public D3DTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    SetNo3DFlag(GetParam() ? 0 : 1);
    Start(320, 240, 32);
    ASSERT_EQ(IsD3DDrawingActive() != 0, GetParam());
    parent = MakeGraphic3D(kParentW, kParentH, {kParentColour});
    ASSERT_GT(parent, 0);
    part = DeriveGraph(kPartX, kPartY, kPartW, kPartH, parent);
    ASSERT_GT(part, 0);
    for (int y = 0; y < kImageH; ++y)
      for (int x = 0; x < kImageW; ++x) pixels.push_back(ImageColour(x, y));
    SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    image.width = kImageW;
    image.height = kImageH;
    image.pitch = kImageW * 4;
    image.pixels = pixels.data();
  }

  // The parent's pixels with the part's place as the model says, the rest
  // of the parent as it was made.
  static std::vector<uint32_t> Expected(const std::vector<uint32_t>& part) {
    std::vector<uint32_t> out(size_t(kParentW) * kParentH, kParentColour);
    for (int y = 0; y < kPartH; ++y)
      for (int x = 0; x < kPartW; ++x) out[size_t(kPartY + y) * kParentW + kPartX + x] = part[size_t(y) * kPartW + x];
    return out;
  }
  // The part's pixels when image pixel (sx, sy) = (x + dx, y + dy) lands on
  // part pixel (x, y) wherever it lies inside both the image and the span
  // [left, right) x [top, bottom) of source columns and rows.
  static std::vector<uint32_t> Shifted(int64_t dx, int64_t dy, int64_t left, int64_t top, int64_t right,
                                       int64_t bottom) {
    std::vector<uint32_t> out(size_t(kPartW) * kPartH, kParentColour);
    for (int y = 0; y < kPartH; ++y)
      for (int x = 0; x < kPartW; ++x) {
        const int64_t sx = x + dx, sy = y + dy;
        if (sx >= std::max<int64_t>(left, 0) && sx < std::min<int64_t>(right, kImageW) &&
            sy >= std::max<int64_t>(top, 0) && sy < std::min<int64_t>(bottom, kImageH))
          out[size_t(y) * kPartW + x] = ImageColour(sx, sy);
      }
    return out;
  }
  // Puts the parent, and so the part, back to the parent's colour.
  void Clear() {
    static std::vector<uint32_t> flat(size_t(kParentW) * kParentH, kParentColour);
    GraphImage plain = image;
    plain.width = kParentW;
    plain.height = kParentH;
    plain.pitch = kParentW * 4;
    plain.pixels = flat.data();
    ASSERT_EQ(BltImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &plain, nullptr, 0, 0, parent, 0), 0);
  }
  static std::string Describe(const std::vector<int64_t>& v) {
    std::string s;
    for (int64_t n : v) s += (s.empty() ? "(" : ",") + std::to_string(n);
    return s + ")";
  }

  int parent = -1, part = -1;
  std::vector<uint32_t> pixels;
  GraphImage image{};
};

TEST_P(FarTransfers, RectangleLandsWhereTheModelSays) {
  const std::vector<uint32_t> start = GraphPixels(parent);
  ASSERT_EQ(start, Expected(std::vector<uint32_t>(size_t(kPartW) * kPartH, kParentColour)));
  int failures = 0;
  const int n = int(std::size(kSpans)), d = int(std::size(kEnds));
  for (int a = 0; a < n && failures < 5; ++a)
    for (int b = 0; b < n && failures < 5; ++b)
      for (int c = 0; c < d && failures < 5; ++c) {
        const RECT r{kSpans[a].from, kSpans[b].from, kSpans[a].to, kSpans[b].to};
        const int destX = kEnds[c], destY = kEnds[(c + b) % d];
        const std::string what =
            Describe({r.left, r.top, r.right, r.bottom}) + " at " + Describe({destX, destY});
        const int result =
            BltImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, &r, destX, destY, part, 0);
        EXPECT_TRUE(result == 0 || result == -1) << what << " gave " << result;
        const auto want = Expected(Shifted(int64_t(r.left) - destX, int64_t(r.top) - destY, r.left, r.top,
                                           r.right, r.bottom));
        if (GraphPixels(parent) != want) {
          ADD_FAILURE() << what << " wrote other pixels than the model";
          ++failures;
        }
        Clear();
      }
}

TEST_P(FarTransfers, SourceCornerFarAway) {
  int failures = 0;
  for (int sx : kEnds)
    for (int sy : kEnds) {
      if (failures >= 5) return;
      const int result = BltImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, sx, sy, part, 0);
      EXPECT_TRUE(result == 0 || result == -1) << Describe({sx, sy}) << " gave " << result;
      if (GraphPixels(parent) != Expected(Shifted(sx, sy, INT64_MIN, INT64_MIN, INT64_MAX, INT64_MAX))) {
        ADD_FAILURE() << Describe({sx, sy}) << " wrote other pixels than the model";
        ++failures;
      }
      Clear();
    }
}

// Cells, raw rows and derived places far away: the answer is 0 or -1 (or a
// handle for a new or derived graphic, which lies inside its source), and
// nothing outside the part changes.
TEST_P(FarTransfers, CellsRowsAndDerivedPlacesFarAway) {
  const auto untouched = Expected(std::vector<uint32_t>(size_t(kPartW) * kPartH, kParentColour));
  const int counts[] = {1, 2, 3, INT_MAX};
  for (int size : kEnds)
    for (int count : counts) {
      SCOPED_TRACE(Describe({size, count}));
      // The part twice as a set of two cells, with the cell size and the
      // count of cells across or down far away, read straight and mirrored.
      const int handles[2] = {part, part};
      int result = 0;
      for (int reverse : {0, 1}) {
        result = BltBmpToDivGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, 2, count, 1, size, size,
                                  handles, reverse);
        EXPECT_TRUE(result == 0 || result == -1) << result;
        result = BltBmpToDivGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, 2, 1, count, size, size,
                                  handles, reverse);
        EXPECT_TRUE(result == 0 || result == -1) << result;
        result = ReCreateDivGraphFromGraphImage(&image, 2, count, 1, size, 1, handles, 0, reverse);
        EXPECT_TRUE(result == 0 || result == -1) << result;
        result = ReCreateDivGraphFromGraphImage(&image, 2, 1, count, 1, size, handles, 0, reverse);
        EXPECT_TRUE(result == 0 || result == -1) << result;
      }
      // Raw rows of a far size, new and into the part, are refused unread.
      static const std::vector<uint8_t> rgb(size_t(kPartW) * kPartH * 3, 0x55);
      const int fresh = CreateGraphFromRgbData(size, count, 0, rgb.data(), nullptr, -1);
      EXPECT_TRUE(fresh == -1 || (size == 5 && count < 5 && fresh > 0)) << fresh;
      if (fresh > 0) DeleteGraph(fresh);
      result = ReCreateGraphFromRgbData(count, size, 0, rgb.data(), part, nullptr);
      EXPECT_TRUE(result == 0 || result == -1) << result;
      int made[2] = {0, 0};
      result = CreateDivGraphFromGraphImage(&image, 2, count, 1, size, size, made, 1, 0);
      EXPECT_TRUE(result == 0 || result == -1) << result;
      if (result == 0)
        for (int h : made) DeleteGraph(h);
      auto after = GraphPixels(parent);
      // What lands inside the part is the cells' business; outside it nothing.
      for (int y = 0; y < kPartH; ++y)
        for (int x = 0; x < kPartW; ++x) after[size_t(kPartY + y) * kParentW + kPartX + x] = kParentColour;
      EXPECT_EQ(after, untouched);
      Clear();
    }
  for (int x : kEnds)
    for (int y : kEnds)
      for (int size : kEnds) {
        const int derived = DeriveGraph(x, y, size, size, parent);
        if (derived == -1) continue;
        int w = 0, h = 0;
        ASSERT_GT(derived, 0) << Describe({x, y, size});
        GetGraphSize(derived, &w, &h);
        EXPECT_TRUE(x >= 0 && y >= 0 && int64_t(x) + w <= kParentW && int64_t(y) + h <= kParentH)
            << Describe({x, y, size}) << " made " << w << "x" << h;
        DeleteGraph(derived);
      }
}

// A divided set cut from a strip wider than 65,535 pixels: every cell holds
// its own columns, whether made, mirrored, loaded from a file, reloaded, or
// loaded again after the display was lost.
TEST_P(FarTransfers, CellsPastColumn65535HoldTheirOwnPixels) {
  constexpr int kCells = 70, kCellW = 1000, kStripW = kCells * kCellW;
  auto colour = [](int64_t x) { return 0x800000u | uint32_t(x); };
  std::vector<uint32_t> strip;
  std::vector<uint16_t> samples;
  for (int x = 0; x < kStripW; ++x) {
    strip.push_back(colour(x));
    for (int shift : {16, 8, 0}) samples.push_back(uint16_t(colour(x) >> shift & 0xFF));
  }
  GraphImage stripImage = image;
  stripImage.width = kStripW;
  stripImage.height = 1;
  stripImage.pitch = kStripW * 4;
  stripImage.pixels = strip.data();
  WriteFileBytes("strip.png", MakePng(kStripW, 1, 2, 8, samples));
  int cells[kCells];
  auto check = [&](bool mirrored, const char* what) {
    for (int i = 0; i < kCells; ++i) {
      const int64_t from = int64_t(kCellW) * (mirrored ? kCells - 1 - i : i);
      std::vector<uint32_t> want;
      for (int x = 0; x < kCellW; ++x) want.push_back(colour(from + x));
      const std::vector<uint32_t> got = GraphPixels(cells[i]);
      if (got != want) {
        ADD_FAILURE() << what << ": cell " << i << " begins with column " << (got.empty() ? -1 : got[0] & 0x7FFFF)
                      << ", not " << from;
        return;
      }
    }
  };
  // Cells blanked through a lock keep their records, from which they reload.
  auto blank = [&] {
    for (int h : cells) {
      int pitch = 0;
      void* p = nullptr;
      ASSERT_EQ(LockGraph(h, &pitch, &p), 0);
      std::memset(p, 0, size_t(kCellW) * 4);
      UnlockGraph(h);
    }
  };
  for (int reverse : {0, 1}) {
    ASSERT_EQ(CreateDivGraphFromGraphImage(&stripImage, kCells, kCells, 1, kCellW, 1, cells, 1, reverse), 0);
    check(reverse == 1, reverse ? "made mirrored" : "made");
    for (int h : cells) DeleteGraph(h);
  }
  ASSERT_EQ(LoadDivGraph("strip.png", kCells, kCells, 1, kCellW, 1, cells), 0);
  check(false, "loaded");
  blank();
  ASSERT_EQ(ReloadDivGraph("strip.png", kCells, kCells, 1, kCellW, 1, cells, 0), 0);
  check(false, "reloaded");
  blank();
  LoseTheDisplayAndComeBack();
  ASSERT_EQ(IsAppActive(), 1);
  check(false, "restored after a loss");
}

INSTANTIATE_TEST_SUITE_P(Rows, FarTransfers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Direct3D" : "DirectDraw");
                         });

}  // namespace
