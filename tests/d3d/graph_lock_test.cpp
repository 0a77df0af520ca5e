// Locks of graphics on both rows: what the program and the library write
// while a graphic is locked, locks of and transfers into derived graphics,
// and locks held while the display is lost and rebuilt.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>

#include "d3d_fixture.h"
#include "platform/clock.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr uint32_t kRed565 = 0xF800, kBlue565 = 0x001F, kGreen565 = 0x07E0;

// A picture whose every pixel tells its place, exact in 5-6-5.
uint32_t Place(int x, int y) { return uint32_t((x * 8) & 0xF8) << 16 | uint32_t((y * 4) & 0xFC) << 8; }
uint32_t Place565(int x, int y) { return uint32_t(((x & 31) << 11) | ((y & 63) << 5)); }

uint16_t Read16(void* pixels, int pitch, int x, int y) {
  uint16_t v = 0;
  std::memcpy(&v, static_cast<uint8_t*>(pixels) + size_t(y) * pitch + size_t(x) * 2, 2);
  return v;
}
void Write16(void* pixels, int pitch, int x, int y, uint32_t v) {
  const uint16_t w = uint16_t(v);
  std::memcpy(static_cast<uint8_t*>(pixels) + size_t(y) * pitch + size_t(x) * 2, &w, 2);
}

GraphImage SolidImage(std::vector<uint32_t>& store, int w, int h, uint32_t rgb) {
  store.assign(size_t(w) * h, rgb);
  GraphImage image{};
  SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
  image.width = w, image.height = h, image.pitch = w * 4, image.pixels = store.data();
  return image;
}

// The shared-surface record of a Direct3D graphic's first tile.
int SharedRecordOf(int handle) { return GraphTile(GetGraphData(handle), 0)->SurfaceRecord; }

int Count(const std::vector<uint32_t>& v, uint32_t value) { return int(std::count(v.begin(), v.end(), value)); }

// The graphic's pixels as drawing shows them, row by row.
std::vector<uint32_t> Shown(int handle) {
  int w = 0, h = 0;
  GetGraphSize(handle, &w, &h);
  ClearDrawScreen();
  EXPECT_EQ(DrawGraph(0, 0, handle, 0), 0);
  const auto back = DrawingTest::BackPixels();
  std::vector<uint32_t> out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out.push_back(DrawingTest::BackPixel(back, x, y));
  return out;
}

}  // namespace

// Starts the row under test (0 draws with DirectDraw alone, 1 with
// Direct3D) at a screen depth, and makes graphics on it.
class LockRowTest : public D3DTest {
 protected:
  virtual int Row() const = 0;
  virtual int Bits() const { return 16; }
  void StartRow() {
    if (Row() == 1) {
      StartD3D(Bits());
      return;
    }
    SetNo3DFlag(1);
    Start(640, 480, Bits());
    ASSERT_FALSE(GraphManage.D3DUsable);
    SetDrawScreen(-2);
  }
  int Make(int w, int h, std::vector<uint32_t> rgb) {
    const int g = Row() == 1 ? MakeGraphic3D(w, h, std::move(rgb)) : MakeGraphic(w, h, std::move(rgb));
    EXPECT_EQ(GetGraphData(g)->BackEnd, Row());
    return g;
  }
};

class GraphLock : public LockRowTest, public ::testing::WithParamInterface<int> {
 protected:
  int Row() const override { return GetParam(); }
};

// A transfer into a locked graphic either lands, and is then what the lock
// shows and what the graphic holds after the unlock, or refuses and changes
// nothing. The Direct3D row takes them; the DirectDraw row, which draws
// nothing while a surface is locked, refuses them.
TEST_P(GraphLock, TransferIntoALockedGraphicLandsOrChangesNothing) {
  StartRow();
  std::vector<uint32_t> store;
  const GraphImage blue = SolidImage(store, 100, 100, kBlue);
  std::vector<uint8_t> rows;  // 24-bit rows, blue byte first
  for (int i = 0; i < 100 * 100; ++i) rows.insert(rows.end(), {0xFF, 0, 0});
  const struct {
    const char* name;
    std::function<int(int)> transfer;
  } cases[] = {
      {"CopyScreenToGraph", [](int g) { return CopyScreenToGraph(0, 0, 100, 100, g, 1); }},
      {"ReCreateGraphFromGraphImage", [&blue](int g) { return ReCreateGraphFromGraphImage(&blue, g); }},
      {"ReCreateDivGraphFromGraphImage",
       [&blue](int g) { return ReCreateDivGraphFromGraphImage(&blue, 1, 1, 1, 100, 100, &g, 0, 0); }},
      {"ReloadGraph",  // answers the handle when it reloaded
       [](int g) {
         const int r = ReloadGraph("blue.bmp", g, 0);
         return r == g ? 0 : r;
       }},
      {"ReCreateGraphFromRgbData",
       [&rows](int g) { return ReCreateGraphFromRgbData(100, 100, 0, rows.data(), g, nullptr); }},
      {"BltImageToGraph",
       [&blue](int g) { return BltImageToGraph(nullptr, nullptr, nullptr, nullptr, 0, &blue, nullptr, 0, 0, g, 0); }},
      {"BltImageRectToGraph",
       [&blue](int g) {
         const RECT all{0, 0, 100, 100};
         return BltImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &blue, nullptr, &all, 0, 0, g, 0);
       }},
      {"BltBmpToDivGraph",
       [&blue](int g) {
         return BltBmpToDivGraph(nullptr, nullptr, nullptr, nullptr, 0, &blue, nullptr, 1, 1, 1, 100, 100, &g, 0);
       }},
  };
  WriteSolidBmp("blue.bmp", 100, 100, kBlue);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int g = Make(100, 100, {kRed});
    FillBack(kBlue565);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
    const int result = c.transfer(g);
    EXPECT_EQ(result, Row() == 1 ? 0 : -1);
    const uint32_t expected = result == 0 ? kBlue565 : kRed565;
    EXPECT_EQ(Read16(pixels, pitch, 0, 0), expected);
    EXPECT_EQ(Read16(pixels, pitch, 99, 99), expected);
    UnlockGraph(g);
    EXPECT_EQ(Count(Shown(g), expected), 100 * 100);
    DeleteGraph(g);
  }
}

// What the program wrote through the lock before a transfer stays where the
// transfer does not write.
TEST_P(GraphLock, WritesThroughTheLockSurviveATransferBesideThem) {
  StartRow();
  const int g = Make(100, 100, {kRed});
  FillBack(kBlue565);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
  Write16(pixels, pitch, 80, 80, kGreen565);
  Write16(pixels, pitch, 10, 10, kGreen565);
  // The block from (590, 0) is cut at the screen's edge: 50 columns.
  const int result = CopyScreenToGraph(590, 0, 640, 50, g, 1);
  UnlockGraph(g);
  const auto shown = Shown(g);
  EXPECT_EQ(shown[80 * 100 + 80], kGreen565);
  EXPECT_EQ(shown[10 * 100 + 60], kRed565);
  EXPECT_EQ(shown[10 * 100 + 10], result == 0 ? kBlue565 : kGreen565);
}

// A derived graphic's lock starts at its own corner on both rows, and what
// is written through it lands in its part of the source.
TEST_P(GraphLock, DerivedGraphicLocksAtItsOwnCorner) {
  StartRow();
  std::vector<uint32_t> picture;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) picture.push_back(Place(x, y));
  const int parent = Make(32, 32, picture);
  const int derived = DeriveGraph(8, 4, 16, 16, parent);
  ASSERT_GT(derived, 0);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(derived, &pitch, &pixels), 0);
  EXPECT_EQ(Read16(pixels, pitch, 0, 0), Place565(8, 4));
  EXPECT_EQ(Read16(pixels, pitch, 15, 15), Place565(23, 19));
  Write16(pixels, pitch, 0, 0, 0xFFFF);
  Write16(pixels, pitch, 15, 15, 0xFFFF);
  UnlockGraph(derived);
  const auto shown = Shown(parent);
  EXPECT_EQ(shown[4 * 32 + 8], 0xFFFFu);
  EXPECT_EQ(shown[19 * 32 + 23], 0xFFFFu);
  EXPECT_EQ(shown[0], Place565(0, 0)) << "the source's own corner is untouched";
  EXPECT_EQ(shown[31 * 32 + 31], Place565(31, 31));
}

// A transfer into a derived graphic lands in its own part of the source,
// never at the source's corner.
TEST_P(GraphLock, TransferIntoADerivedGraphicLandsInItsPart) {
  StartRow();
  WriteSolidBmp("blue.bmp", 16, 16, kBlue);
  std::vector<uint32_t> store;
  const GraphImage blue = SolidImage(store, 16, 16, kBlue);
  const struct {
    const char* name;
    std::function<int(int)> transfer;
  } cases[] = {
      {"ReCreateGraphFromGraphImage", [&blue](int g) { return ReCreateGraphFromGraphImage(&blue, g); }},
      {"ReloadGraph", [](int g) { return ReloadGraph("blue.bmp", g, 0) == g ? 0 : -1; }},
  };
  std::vector<uint32_t> picture, expected;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      picture.push_back(Place(x, y));
      expected.push_back(x >= 8 && x < 24 && y >= 4 && y < 20 ? kBlue565 : Place565(x, y));
    }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int parent = Make(32, 32, picture);
    const int derived = DeriveGraph(8, 4, 16, 16, parent);
    ASSERT_GT(derived, 0);
    ASSERT_EQ(c.transfer(derived), 0);
    EXPECT_EQ(Shown(parent), expected);
    DeleteGraph(derived);
    DeleteGraph(parent);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, GraphLock, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(i.param == 1 ? "Direct3D" : "DirectDraw");
                         });

// A graphic locked while the display is lost and rebuilt: the pointer stays
// the program's until the unlock, and the unlock writes into the surfaces
// or textures made again.
class LockAcrossLoss : public D3DTest {
 protected:
  static void ReleaseAndRestore() {
    ReleaseDirect3D();
    RestoreDirect3D();
  }
};

// On the Direct3D row transfers in between land too.
TEST_F(LockAcrossLoss, Direct3DGraphicStaysUsable) {
  StartD3D();
  std::vector<uint32_t> store;
  const struct {
    const char* name;
    void (*loss)();
    int side;
  } cases[] = {
      {"ReleaseDirect3D, RestoreDirect3D, one tile", ReleaseAndRestore, 32},
      {"ReleaseDirect3D, RestoreDirect3D, nine tiles", ReleaseAndRestore, 100},
      {"full screen switched away and back, nine tiles", LoseTheDisplayAndComeBack, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = c.side;
    const int g = MakeGraphic3D(n, n, {kRed});
    const GraphImage blue = SolidImage(store, n, n, kBlue);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
    c.loss();
    ASSERT_TRUE(GraphManage.D3DUsable);
    Write16(pixels, pitch, 0, 0, kGreen565);
    EXPECT_EQ(ReCreateGraphFromGraphImage(&blue, g), 0);
    EXPECT_EQ(Read16(pixels, pitch, 0, 0), kBlue565) << "the lock shows the transfer";
    Write16(pixels, pitch, n - 1, n - 1, kGreen565);
    UnlockGraph(g);
    const auto shown = Shown(g);
    EXPECT_EQ(shown[size_t(n) * n - 1], kGreen565);
    EXPECT_EQ(Count(shown, kBlue565), n * n - 1);
    DeleteGraph(g);
  }
}

// An unlock while Direct3D is released has no textures to write into: the
// lock's pixels are dropped, and the graphic locks again once restored.
TEST_F(LockAcrossLoss, UnlockWhileDirect3DIsReleasedDropsTheLock) {
  StartD3D();
  const int g = MakeGraphic3D(100, 100, {kRed});
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
  ReleaseDirect3D();
  Write16(pixels, pitch, 5, 5, kGreen565);
  EXPECT_EQ(UnlockGraph(g), 0);
  RestoreDirect3D();
  ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
  Write16(pixels, pitch, 5, 5, kGreen565);
  UnlockGraph(g);
  EXPECT_EQ(Shown(g)[5 * 100 + 5], kGreen565);
}

TEST_F(LockAcrossLoss, DirectDrawGraphicStaysUsable) {
  SetNo3DFlag(1);
  Start();
  SetDrawScreen(-2);
  const int g = MakeGraphic(100, 100, {kRed});
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
  Write16(pixels, pitch, 0, 0, kGreen565);
  LoseTheDisplayAndComeBack();
  Write16(pixels, pitch, 99, 99, kGreen565);
  EXPECT_EQ(Read16(pixels, pitch, 0, 0), kGreen565);
  UnlockGraph(g);
  const auto shown = Shown(g);
  EXPECT_EQ(shown[0], kGreen565);
  EXPECT_EQ(shown[99 * 100 + 99], kGreen565);
  EXPECT_EQ(Count(shown, kRed565), 100 * 100 - 2);
}



// A lock the display refuses (a lost surface or texture) answers -1 and
// holds nothing: no pointer is handed out, drawing goes on, and the next
// lock is an ordinary one whose writes land at its unlock.
TEST_P(GraphLock, RefusedLockAnswersMinusOneAndHoldsNothing) {
  StartRow();
  const int g = Make(16, 16, {kRed});
  for (int handle : {g, -2, -4, -3}) {
    SCOPED_TRACE(handle);
    int pitch = 0;
    void* pixels = nullptr;
    plat::test::FailNext(plat::Fault::DdrawLock);
    EXPECT_EQ(LockGraph(handle, &pitch, &pixels), -1);
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(DrawBox(0, 0, 4, 4, RgbToScreenColor(0, 0, 255), 1), 0) << "nothing is left locked";
    EXPECT_EQ(BackPixel(BackPixels(), 1, 1), kBlue565);
    ASSERT_EQ(LockGraph(handle, &pitch, &pixels), 0);
    Write16(pixels, pitch, 2, 2, kGreen565);
    UnlockGraph(handle);
    if (handle == g) {
      EXPECT_EQ(Shown(g)[2 * 16 + 2], kGreen565);
    } else {
      ASSERT_EQ(LockGraph(handle, &pitch, &pixels), 0);
      EXPECT_EQ(Read16(pixels, pitch, 2, 2), kGreen565);
      UnlockGraph(handle);
    }
    FillBack(0);
  }
}

// A graphic is not deleted under its own lock, which would leave the lock's
// pointer at freed memory: DeleteGraph and DeleteAllGraphs answer -1 and
// keep every graphic. What was written through the lock is in the graphic
// after the unlock, and then it can be deleted.
TEST_P(GraphLock, ALockedGraphicIsNotDeletedUnderItsLock) {
  StartRow();
  const int parent = Make(32, 32, {kRed});
  const int other = Make(16, 16, {kBlue});
  const int derived = DeriveGraph(8, 4, 16, 16, parent);
  for (int locked : {derived, parent}) {
    SCOPED_TRACE(locked == parent ? "graphic of its own" : "derived graphic");
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(locked, &pitch, &pixels), 0);
    EXPECT_EQ(DeleteGraph(locked), -1);
    EXPECT_EQ(DeleteAllGraphs(0), -1);
    Write16(pixels, pitch, 2, 2, kGreen565);
    EXPECT_EQ(UnlockGraph(locked), 0);
    int w = 0, h = 0;
    ASSERT_EQ(GetGraphSize(locked, &w, &h), 0);
    EXPECT_EQ(Shown(locked)[2 * w + 2], kGreen565);
    EXPECT_EQ(Shown(other)[0], kBlue565);
    EXPECT_EQ(DeleteGraph(locked), 0);
    EXPECT_EQ(GetGraphSize(locked, &w, &h), -1);
  }
}

// A graphic locked twice is locked until the second unlock, whether its
// texture is its own or shared by a divided set: both locks answer 0, and
// what was written through them reaches the graphic at the second unlock.
TEST_F(D3DTest, GraphicLockedTwiceHoldsUntilTheSecondUnlock) {
  StartD3D();
  std::vector<uint32_t> store;
  const GraphImage red = SolidImage(store, 64, 32, kRed);
  int cells[2] = {0, 0};
  ASSERT_EQ(CreateDivGraphFromGraphImage(&red, 2, 2, 1, 32, 32, cells, 1, 0), 0);
  ASSERT_EQ(SharedRecordOf(cells[0]), SharedRecordOf(cells[1])) << "one texture for the set";
  const struct {
    const char* name;
    int handle;
  } cases[] = {{"cell of a divided set", cells[0]}, {"graphic of its own", MakeGraphic3D(32, 32, {kRed})}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(c.handle, &pitch, &pixels), 0);
    ASSERT_EQ(LockGraph(c.handle, &pitch, &pixels), 0);
    Write16(pixels, pitch, 3, 3, kGreen565);
    UnlockGraph(c.handle);
    EXPECT_EQ(Shown(c.handle)[3 * 32 + 3], kRed565) << "one lock is left";
    UnlockGraph(c.handle);
    EXPECT_EQ(Shown(c.handle)[3 * 32 + 3], kGreen565);
    ASSERT_EQ(LockGraph(c.handle, &pitch, &pixels), 0) << "nothing is left locked";
    UnlockGraph(c.handle);
  }
}

// Both rows at both depths. Pixels are read and written in the lock's own
// format; their colour bits are compared.
class LockRowDepth : public LockRowTest, public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  int Row() const override { return std::get<0>(GetParam()); }
  int Bits() const override { return std::get<1>(GetParam()); }
  int Bytes() const { return Bits() / 8; }
  uint32_t Mask() const { return Bytes() == 4 ? 0xFFFFFFu : 0xFFFFu; }
  uint32_t Colour(uint32_t rgb) const {
    return uint32_t(RgbToScreenColor(int(rgb >> 16 & 0xFF), int(rgb >> 8 & 0xFF), int(rgb & 0xFF))) & Mask();
  }
  uint32_t Read(const void* pixels, int pitch, int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(pixels) + int64_t(y) * pitch + x * Bytes(), size_t(Bytes()));
    return v & Mask();
  }
  void Write(void* pixels, int pitch, int x, int y, uint32_t v) const {
    std::memcpy(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch + x * Bytes(), &v, size_t(Bytes()));
  }
  std::vector<uint32_t> Seen(int handle) const {
    auto shown = Shown(handle);
    for (uint32_t& v : shown) v &= Mask();
    return shown;
  }
};

INSTANTIATE_TEST_SUITE_P(RowsAndDepths, LockRowDepth,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(16, 32)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                           return std::string(std::get<0>(i.param) == 1 ? "Direct3D" : "DirectDraw") +
                                  std::to_string(std::get<1>(i.param));
                         });

// A frame of a sprite sheet locked together with the sheet, to copy pixels
// between them: the second lock hands out the memory the first one shows,
// so what is written through either pointer is what the other shows and what
// the sheet holds after both unlocks, in either order. The Direct3D row shows
// a lock as a block of its own and cannot widen a frame's block into the
// sheet's: there the sheet's lock around a locked frame is refused.
TEST_P(LockRowDepth, DerivedGraphicLockedTogetherWithItsSource) {
  StartRow();
  std::vector<uint32_t> picture;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) picture.push_back(Place(x, y));
  const uint32_t white = Colour(0xFFFFFF), green = Colour(0x00FF00);
  const struct {
    const char* name;
    bool sourceFirst, sourceUnlockedFirst;
  } cases[] = {
      {"sheet then frame, sheet unlocked first", true, true},
      {"sheet then frame, frame unlocked first", true, false},
      {"frame then sheet, sheet unlocked first", false, true},
      {"frame then sheet, frame unlocked first", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int sheet = Make(32, 32, picture);
    const int frame = DeriveGraph(8, 4, 16, 16, sheet);
    ASSERT_GT(frame, 0);
    int sheetPitch = 0, framePitch = 0;
    void *sheetPixels = nullptr, *framePixels = nullptr;
    auto lockSheet = [&] { return LockGraph(sheet, &sheetPitch, &sheetPixels); };
    auto lockFrame = [&] { return LockGraph(frame, &framePitch, &framePixels); };
    const bool shared = c.sourceFirst || Row() == 0;
    if (c.sourceFirst) {
      ASSERT_EQ(lockSheet(), 0);
      ASSERT_EQ(lockFrame(), 0);
    } else {
      ASSERT_EQ(lockFrame(), 0);
      ASSERT_EQ(lockSheet(), shared ? 0 : -1);
    }
    EXPECT_EQ(Read(framePixels, framePitch, 15, 15), Colour(Place(23, 19)));
    Write(framePixels, framePitch, 0, 0, white);
    std::vector<uint32_t> expected;
    for (uint32_t rgb : picture) expected.push_back(Colour(rgb));
    expected[4 * 32 + 8] = white;
    if (shared) {
      EXPECT_EQ(Read(sheetPixels, sheetPitch, 8, 4), white);
      Write(sheetPixels, sheetPitch, 9, 5, green);
      EXPECT_EQ(Read(framePixels, framePitch, 1, 1), green);
      expected[5 * 32 + 9] = green;
    }
    if (c.sourceUnlockedFirst) {
      UnlockGraph(sheet);
      UnlockGraph(frame);
    } else {
      UnlockGraph(frame);
      UnlockGraph(sheet);
    }
    EXPECT_EQ(Seen(sheet), expected);
    ASSERT_EQ(lockSheet(), 0) << "nothing is left locked";
    UnlockGraph(sheet);
    DeleteGraph(frame);
    DeleteGraph(sheet);
  }
}

// Two frames of one sheet locked at once, to copy pixels from one to the
// other: two cells of a divided set (one shared texture on the Direct3D row)
// and two derived graphics side by side in one graphic. Both locks answer 0
// and are the program's to end, in either order; what is written through
// each lands in its own frame, and nothing stays locked.
TEST_P(LockRowDepth, TwoFramesOfOneSheetLockedTogether) {
  StartRow();
  // 64 x 32: a left frame whose pixels tell their place, a blue right one.
  std::vector<uint32_t> picture;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) picture.push_back(x < 32 ? Place(x, y) : 0x0000FF);
  std::vector<uint32_t> left, copied;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) left.push_back(Colour(Place(x, y)));
  const uint32_t white = Colour(0xFFFFFF);
  copied = left;
  left[0] = white;
  for (bool divided : {true, false})
    for (bool leftUnlockedFirst : {true, false}) {
      SCOPED_TRACE(std::string(divided ? "cells of a divided set" : "derived graphics side by side") +
                   (leftUnlockedFirst ? ", left unlocked first" : ", right unlocked first"));
      int frames[2] = {0, 0}, sheet = 0;
      if (divided) {
        GraphImage image{};
        SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0x00FF00, 0x0000FF, 0);
        image.width = 64, image.height = 32, image.pitch = 64 * 4, image.pixels = picture.data();
        ASSERT_EQ(CreateDivGraphFromGraphImage(&image, 2, 2, 1, 32, 32, frames, Row(), 0), 0);
        if (Row() == 1) {
          ASSERT_EQ(SharedRecordOf(frames[0]), SharedRecordOf(frames[1]));
        }
      } else {
        sheet = Make(64, 32, picture);
        frames[0] = DeriveGraph(0, 0, 32, 32, sheet);
        frames[1] = DeriveGraph(32, 0, 32, 32, sheet);
      }
      int pitch[2] = {0, 0};
      void* pixels[2] = {nullptr, nullptr};
      ASSERT_EQ(LockGraph(frames[0], &pitch[0], &pixels[0]), 0);
      ASSERT_EQ(LockGraph(frames[1], &pitch[1], &pixels[1]), 0);
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) Write(pixels[1], pitch[1], x, y, Read(pixels[0], pitch[0], x, y));
      Write(pixels[0], pitch[0], 0, 0, white);
      UnlockGraph(frames[leftUnlockedFirst ? 0 : 1]);
      UnlockGraph(frames[leftUnlockedFirst ? 1 : 0]);
      EXPECT_EQ(Seen(frames[0]), left);
      EXPECT_EQ(Seen(frames[1]), copied);
      for (int frame : frames) {
        ASSERT_EQ(LockGraph(frame, &pitch[0], &pixels[0]), 0) << "nothing is left locked";
        UnlockGraph(frame);
      }
      for (int g : {frames[0], frames[1], sheet})
        if (g) DeleteGraph(g);
    }
}

// A screen locked while the display is lost and rebuilt: the pointer stays
// the program's until the unlock, which puts what the lock shows on the new
// surface; drawing works again after it.
TEST_P(LockRowDepth, ScreenLockSurvivesALossOfTheDisplay) {
  StartRow();
  const uint32_t white = Colour(0xFFFFFF), green = Colour(0x00FF00), red = Colour(0xFF0000);
  for (int screen : {-2, -4, -3}) {
    SCOPED_TRACE(screen);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(screen, &pitch, &pixels), 0);
    Write(pixels, pitch, 0, 0, white);
    LoseTheDisplayAndComeBack();
    Write(pixels, pitch, 639, 479, green);
    EXPECT_EQ(Read(pixels, pitch, 0, 0), white);
    EXPECT_EQ(UnlockGraph(screen), 0);
    ASSERT_EQ(LockGraph(screen, &pitch, &pixels), 0);
    EXPECT_EQ(Read(pixels, pitch, 0, 0), white);
    EXPECT_EQ(Read(pixels, pitch, 639, 479), green);
    UnlockGraph(screen);
    EXPECT_EQ(DrawBox(10, 10, 12, 12, red, 1), 0);
    EXPECT_EQ(BackPixel(BackPixels(), 10, 10) & Mask(), red);
  }
}

// The calls that set the screen up again on purpose, while the program
// holds a lock (a screen, or a graphic, which the set-up would delete), are
// refused with -1 and change nothing: the pointer stays the program's, and
// its unlock puts what it shows where it belongs. Unlocked, the same call
// goes through, and nothing of an old lock comes back over the new screen.
TEST_P(LockRowDepth, ScreenSetUpRefusedWhileLocked) {
  StartRow();
  const uint32_t green = Colour(0x00FF00);
  const struct {
    const char* name;
    std::function<int()> change;
  } changes[] = {
      {"SetScreenMode 800 x 600 x 32", [] { return SetScreenMode(800, 600, 32, -1); }},
      {"SetScreenMode 320 x 240 x 32", [] { return SetScreenMode(320, 240, 32, -1); }},
      {"ChangeWindowMode", [] { return ChangeWindowMode(1); }},
      {"SetRefreshRate", [] { return SetRefreshRate(60); }},
      {"SetUse3DSurfaces", [] { return SetUse3DSurfaces(1); }},
  };
  for (const auto& c : changes)
    for (int target : {-2, 0}) {
      SCOPED_TRACE(std::string(c.name) + (target ? ", screen " + std::to_string(target) : ", graphic"));
      const int handle = target ? target : Make(16, 16, {0xFF0000});
      int pitch = 0;
      void* pixels = nullptr;
      ASSERT_EQ(LockGraph(handle, &pitch, &pixels), 0);
      Write(pixels, pitch, 0, 0, green);
      ASSERT_EQ(c.change(), -1);
      int w = 0, h = 0, bits = 0;
      GetScreenState(&w, &h, &bits);
      EXPECT_EQ(std::tuple(w, h, bits, IsWindowMode()), std::tuple(640, 480, Bits(), 0));
      Write(pixels, pitch, 15, 15, green);
      EXPECT_EQ(UnlockGraph(handle), 0);
      ASSERT_EQ(LockGraph(handle, &pitch, &pixels), 0);
      EXPECT_EQ(Read(pixels, pitch, 0, 0), green);
      EXPECT_EQ(Read(pixels, pitch, 15, 15), green);
      EXPECT_EQ(UnlockGraph(handle), 0);
      EXPECT_EQ(c.change(), 0);
      SetDrawScreen(-2);
      const int red = RgbToScreenColor(255, 0, 0);
      EXPECT_EQ(DrawBox(0, 0, 4, 4, red, 1), 0);
      EXPECT_EQ(BackPixel(BackPixels(), 0, 0) & 0xFFFFFF, uint32_t(red) & 0xFFFFFF);
      ChangeWindowMode(0);
      ASSERT_EQ(SetScreenMode(640, 480, Bits(), 0), 0);
      SetDrawScreen(-2);
    }
}

// A full-screen flip while the back buffer is locked is refused, as the
// display refuses to flip a busy surface: the lock's pointer stays on the
// back buffer, so what is written through it before and after the flip is
// there at the unlock, and the front keeps its picture. Unlocked, the flip
// shows it.
TEST_P(LockRowDepth, FlipWhileTheBackBufferIsLockedIsRefused) {
  StartRow();
  ASSERT_FALSE(IsWindowMode());
  const uint32_t green = Colour(0x00FF00);
  ClearDrawScreen();
  ASSERT_EQ(FlipScreen(), 0);
  int pitch = 0;
  void* pixels = nullptr;
  auto seen = [&](int screen, int x, int y) {
    EXPECT_EQ(LockGraph(screen, &pitch, &pixels), 0);
    const uint32_t v = Read(pixels, pitch, x, y);
    UnlockGraph(screen);
    return v;
  };
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  Write(pixels, pitch, 1, 1, green);
  EXPECT_EQ(FlipScreen(), -1);
  Write(pixels, pitch, 2, 2, green);
  ASSERT_EQ(UnlockGraph(-2), 0);
  EXPECT_EQ(seen(-2, 1, 1), green);
  EXPECT_EQ(seen(-2, 2, 2), green);
  EXPECT_EQ(seen(-4, 1, 1), 0u) << "the front keeps its picture";
  EXPECT_EQ(seen(-4, 2, 2), 0u);
  EXPECT_EQ(FlipScreen(), 0);
  EXPECT_EQ(seen(-4, 1, 1), green);
  EXPECT_EQ(seen(-4, 2, 2), green);
}

// Ending the library under locks lets them go with everything else: the
// graphics are freed, and a library started again is not held by the old
// locks (its screen set-up and drawing go through).
TEST_P(LockRowDepth, EndingTheLibraryUnderLocksLetsThemGo) {
  StartRow();
  const int g = Make(16, 16, {0xFF0000});
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
  ASSERT_EQ(EndLibrary(), 0);
  StartRow();
  EXPECT_EQ(SetScreenMode(800, 600, Bits(), -1), 0);
  SetDrawScreen(-2);
  const int red = RgbToScreenColor(255, 0, 0);
  EXPECT_EQ(DrawBox(0, 0, 4, 4, red, 1), 0);
  EXPECT_EQ(BackPixel(BackPixels(), 1, 1) & Mask(), uint32_t(red) & Mask());
}

// Drawing into a graphic the program holds locked as the draw screen is
// refused on both rows: the draw answers -1, and the graphic holds after
// the unlock what the lock showed (the Direct3D row would write the lock's
// pixels over the draw). Unlocked, the same draw lands.
TEST_P(LockRowDepth, DrawIntoALockedDrawScreenChangesNothing) {
  StartRow();
  const uint32_t blue = Colour(0x0000FF), green = Colour(0x00FF00);
  const int red = RgbToScreenColor(255, 0, 0);
  const int sprite = Make(8, 8, {0xFF0000});
  const int chips[4] = {0, 0, 0, 0};
  WriteSolidBmp("red.bmp", 8, 8, 0xFF0000);
  const ScreenVertex triangle[3] = {{2, 2, 0, 1, 0xFFFF0000u, 0, 0}, {40, 2, 0, 1, 0xFFFF0000u, 0, 0},
                                    {2, 40, 0, 1, 0xFFFF0000u, 0, 0}};
  const struct {
    const char* name;
    std::function<int()> draw;
  } draws[] = {
      {"DrawGraph", [&] { return DrawGraph(4, 4, sprite, 0); }},
      {"DrawExtendGraph", [&] { return DrawExtendGraph(4, 4, 40, 40, sprite, 0); }},
      {"DrawRotaGraph", [&] { return DrawRotaGraph(20, 20, 2.0, 0.5, sprite, 0, 0); }},
      {"DrawModiGraph", [&] { return DrawModiGraph(4, 4, 30, 6, 28, 30, 6, 28, sprite, 0); }},
      {"DrawReverseGraph", [&] { return DrawReverseGraph(4, 4, sprite, 0); }},
      {"DrawTileGraph", [&] { return DrawTileGraph(0, 0, 64, 64, 0, 0, 1.0, 0.0, sprite, 0); }},
      {"DrawChipMap", [&] { return DrawChipMap(0, 0, 2, 2, chips, 2, 1, &sprite, 0); }},
      {"DrawRectRotaGraph", [&] { return DrawRectRotaGraph(20, 20, 0, 0, 4, 4, 3.0, 0.0, sprite, 0, 0); }},
      {"LoadAndDrawGraph", [] { return LoadAndDrawGraph(4, 4, "red.bmp", 0); }},
      {"DrawPrimitive", [&] { return DrawPrimitive(triangle, 3, 4, -5, 0); }},
      {"DrawBox", [&] { return DrawBox(0, 0, 64, 64, red, 1); }},
      {"DrawLine", [&] { return DrawLine(0, 0, 63, 40, red); }},
      {"DrawCircle", [&] { return DrawCircle(32, 32, 20, red, 1); }},
      {"DrawOval", [&] { return DrawOval(32, 32, 20, 10, red, 0); }},
      {"DrawTriangle", [&] { return DrawTriangle(2, 2, 40, 2, 2, 40, red, 1); }},
      {"DrawPixel", [&] { return DrawPixel(5, 5, red); }},
      {"DrawString", [&] { return DrawString(2, 2, "AB", red, 0); }},
      {"ClearDrawScreen", [] { return ClearDrawScreen(); }},
  };
  for (const auto& d : draws) {
    SCOPED_TRACE(d.name);
    int target;
    if (Row() == 1) {
      SetRenderTargetTextureMode(1);
      target = Make(64, 64, {0x0000FF});
      SetRenderTargetTextureMode(0);
    } else {
      target = Make(64, 64, {0x0000FF});
    }
    ASSERT_EQ(SetDrawScreen(target), 0);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(target, &pitch, &pixels), 0);
    Write(pixels, pitch, 63, 63, green);
    EXPECT_EQ(d.draw(), -1);
    EXPECT_EQ(Read(pixels, pitch, 5, 5), blue);
    UnlockGraph(target);
    SetDrawScreen(-2);
    auto shown = Seen(target);
    EXPECT_EQ(shown[63 * 64 + 63], green);
    EXPECT_EQ(Count(shown, blue), 64 * 64 - 1);
    SetDrawScreen(target);
    // The Direct3D row draws no string on a texture.
    if (d.draw() == 0) {
      SetDrawScreen(-2);
      EXPECT_LT(Count(Seen(target), blue), 64 * 64 - 1) << "unlocked, the draw lands";
    }
    SetDrawScreen(-2);
    DeleteGraph(target);
  }
}

// A drawing setting changed while the back screen is locked takes effect:
// the draws after the unlock come out as they do after the same setting
// made with nothing locked.
TEST_P(LockRowDepth, SettingsMadeDuringAScreenLockTakeEffect) {
  StartRow();
  const int red = RgbToScreenColor(255, 0, 0);
  const int white = Make(8, 8, {0xFFFFFF});
  const int checker = Make(2, 2, {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF});
  int target = 0;
  auto makeTarget = [&] {
    SetRenderTargetTextureMode(Row() == 1);
    target = Make(16, 16, {0x0000FF});
    SetRenderTargetTextureMode(0);
  };
  const struct {
    const char* name;
    std::function<int()> set;
    std::function<void()> draw;
  } cases[] = {
      {"SetDrawScreen", [&] { return SetDrawScreen(target); },
       [&] {
         DrawFillBox(2, 2, 10, 10, red);
         SetDrawScreen(-2);
         DrawGraph(100, 100, target, 0);
       }},
      {"SetDrawBlendMode", [] { return SetDrawBlendMode(1, 128); }, [&] { DrawFillBox(10, 10, 40, 40, red); }},
      {"SetDrawBright", [] { return SetDrawBright(255, 0, 0); }, [&] { DrawGraph(10, 10, white, 0); }},
      {"SetDrawArea", [] { return SetDrawArea(0, 0, 20, 20); }, [&] { DrawFillBox(0, 0, 640, 480, red); }},
      {"SetDrawMode", [] { return SetDrawMode(1); }, [&] { DrawExtendGraph(0, 0, 64, 64, checker, 0); }},
  };
  auto reset = [&] {
    SetDrawScreen(-2);
    SetDrawBlendMode(0, 0);
    SetDrawBright(255, 255, 255);
    SetDrawArea(0, 0, 640, 480);
    SetDrawMode(0);
    if (target) DeleteGraph(target);
    makeTarget();
    FillBack(0x001F);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    ASSERT_EQ(c.set(), 0);
    c.draw();
    const auto unlocked = BackPixels();
    reset();
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    EXPECT_EQ(c.set(), 0);
    UnlockGraph(-2);
    c.draw();
    EXPECT_TRUE(BackPixels() == unlocked) << "the setting was not in force after the unlock";
  }
  reset();
}

// The other calls a screen lock stops: what cannot happen while the lock is
// held (a creation, a deletion, a restore, a draw) answers -1 and changes
// nothing; a pixel read shows what the lock shows; a wait takes place.
TEST_P(LockRowDepth, CallsAScreenLockStopsAnswerForWhatHappened) {
  StartRow();
  const uint32_t blue = Colour(0x0000FF), green = Colour(0x00FF00);
  const int red = RgbToScreenColor(255, 0, 0);
  const int sprite = Make(8, 8, {0xFF0000});
  WriteSolidBmp("sheet.bmp", 16, 8, 0x00FF00);
  std::vector<uint32_t> store;
  GraphImage sheet = SolidImage(store, 16, 8, 0x00FF00);
  int handles[2] = {};
  void* dc = nullptr;
  uint32_t waited = 0;
  auto timed = [&waited](const std::function<int()>& wait) {
    plat::test::UseVirtualClock(true, 1000);
    const int result = wait();
    waited = plat::TimeGetTime() - 1000;
    plat::test::UseVirtualClock(false);
    return result;
  };
  auto spriteAlive = [&] {
    ASSERT_NE(GetGraphData(sprite), nullptr);
    EXPECT_EQ(DrawGraph(20, 20, sprite, 0), 0);
    EXPECT_EQ(BackPixel(BackPixels(), 21, 21) & Mask(), Colour(0xFF0000));
  };
  auto bothRefused = [&] {
    EXPECT_EQ(handles[0], -1);
    EXPECT_EQ(handles[1], -1);
  };
  const struct {
    const char* name;
    std::function<void()> before;
    std::function<int()> call;
    int answer;
    std::function<void()> after;
  } cases[] = {
      {"LoadDivGraph", nullptr, [&] { return LoadDivGraph("sheet.bmp", 2, 2, 1, 8, 8, handles); }, -1, bothRefused},
      {"CreateDivGraphFromGraphImage", nullptr,
       [&] { return CreateDivGraphFromGraphImage(&sheet, 2, 2, 1, 8, 8, handles, Row(), 0); }, -1, bothRefused},
      {"CreateGraphFromGraphImage", nullptr, [&] { return CreateGraphFromGraphImage(&sheet, Row()); }, -1, nullptr},
      {"CreateBlankGraph", nullptr, [&] { return CreateBlankGraph(8, 8, Row(), 0); }, -1, nullptr},
      {"MakeGraphForGraphImage", nullptr, [&] { return MakeGraphForGraphImage(&sheet, nullptr, Row()); }, -1,
       nullptr},
      {"DeriveGraph", nullptr, [&] { return DeriveGraph(0, 0, 4, 4, sprite); }, -1, nullptr},
      {"DeleteGraph", nullptr, [&] { return DeleteGraph(sprite); }, -1, spriteAlive},
      {"DeleteAllGraphs", nullptr, [] { return DeleteAllGraphs(0); }, -1, spriteAlive},
      {"RestoreGraph", nullptr, [&] { return RestoreGraph(sprite); }, -1, nullptr},
      {"RestoreAllGraphs", nullptr, [] { return RestoreAllGraphs(); }, -1, nullptr},
      {"DrawMovieOverlay", nullptr, [&] { return DrawMovieOverlay(0, 0, 1, 1, sprite); }, -1, nullptr},
      {"FloodFillScreen", nullptr, [&] { return FloodFillScreen(100, 100, red, 0); }, -1,
       [&] { EXPECT_EQ(BackPixel(BackPixels(), 100, 100) & Mask(), blue); }},
      {"ReadScreenPixel, the pixel the lock shows", nullptr, [] { return ReadScreenPixel(5, 5); }, int(green),
       nullptr},
      {"WaitVerticalBlank", nullptr, [&] { return timed([] { return WaitVerticalBlank(2); }); }, 0,
       [&] { EXPECT_GT(waited, 0u); }},
      {"FlipScreen with the front surface drawn on", [] { ASSERT_EQ(SetDrawScreen(-4), 0); },
       [&] { return timed(FlipScreen); }, 0,
       [&] {
         EXPECT_GT(waited, 0u);
         SetDrawScreen(-2);
       }},
      {"ReleaseDrawScreenDC", [&] { ASSERT_NE(dc = GetDrawScreenDC(), nullptr); },
       [&] { return ReleaseDrawScreenDC(dc); }, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    handles[0] = handles[1] = sprite;
    FillBack(blue);
    if (c.before) c.before();
    const int graphs = LiveGraphs();
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    Write(pixels, pitch, 5, 5, green);
    const int answer = c.call();
    EXPECT_EQ(answer, c.answer);
    UnlockGraph(-2);
    EXPECT_EQ(LiveGraphs(), graphs) << "nothing was made or deleted";
    if (c.after) c.after();
  }
}

// With the scene left open across DirectDraw's work, a lock still shows the
// drawing asked for before it, and a setting changed during the lock draws
// nothing left over into the locked surface.
TEST_P(LockRowDepth, LockWithTheSceneLeftOpenShowsTheDrawingBeforeIt) {
  StartRow();
  SetEndD3DSceneFirstFlag(0);
  const uint32_t blue = Colour(0x0000FF), red = Colour(0xFF0000);
  const int sprite = Make(32, 32, {0xFF0000});
  FillBack(blue);
  ASSERT_EQ(DrawGraph(0, 0, sprite, 0), 0);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  EXPECT_EQ(Read(pixels, pitch, 5, 5), red);
  Write(pixels, pitch, 6, 6, blue);
  EXPECT_EQ(SetDrawBlendMode(1, 128), 0);
  EXPECT_EQ(SetDrawArea(0, 0, 100, 100), 0);
  EXPECT_EQ(Read(pixels, pitch, 6, 6), blue);
  UnlockGraph(-2);
  SetEndD3DSceneFirstFlag(1);
  const auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 6, 6) & Mask(), blue);
  EXPECT_EQ(BackPixel(back, 7, 7) & Mask(), red);
}
