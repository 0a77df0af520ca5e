// Full screen on desktops of other sizes and shapes: the picture keeps its
// aspect at the largest size the window really has, centred on black, in
// even pixel steps, and the mouse maps back through the same placement.
#include <algorithm>
#include <utility>

#include "graph_test_support.h"

namespace {

// Every pixel of the test picture says where it is; none is black.
uint32_t PositionColour(int x, int y) { return 0x800000u | uint32_t(x) << 10 | uint32_t(y); }
int ColumnOf(uint32_t colour) { return int(colour >> 10 & 0x3FF); }
int RowOf(uint32_t colour) { return int(colour & 0x3FF); }

struct Place {
  int left, top, right, bottom;
};

// Every source column (or row) shows, in order, each as wide as the next
// within one pixel.
void ExpectEvenSteps(const std::vector<int>& sources, int count, const char* axis) {
  SCOPED_TRACE(axis);
  std::vector<int> widths(size_t(count), 0);
  for (size_t i = 0; i < sources.size(); ++i) {
    ASSERT_TRUE(sources[i] >= 0 && sources[i] < count);
    if (i > 0) {
      ASSERT_TRUE(sources[i] == sources[i - 1] || sources[i] == sources[i - 1] + 1) << i;
    }
    ++widths[size_t(sources[i])];
  }
  const auto [narrow, wide] = std::minmax_element(widths.begin(), widths.end());
  EXPECT_GE(*narrow, 1);
  EXPECT_LE(*wide - *narrow, 1);
}

class FullScreen : public GraphTest {
 protected:
  void SetUp() override {
    GraphTest::SetUp();
    plat::test::ShowInDummyWindow(true);
  }

  // Starts in full screen at 640 x 480, the window manager answering as
  // told, and shows the position picture.
  void StartAndShow(plat::test::FullScreenAnswer answer, int grantW = 0, int grantH = 0) {
    plat::test::AnswerFullScreen(answer, grantW, grantH);
    StartScreen(32);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    for (int y = 0; y < 480; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch);
      for (int x = 0; x < 640; ++x) row[x] = PositionColour(x, y);
    }
    UnlockGraph(-2);
    ASSERT_EQ(FlipScreen(), 0);
  }

  // The window shows the whole picture at `place`, black all round.
  static void ExpectShownAt(int windowW, int windowH, Place p) {
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(plat::test::ReadShownWindow(&w, &h, &shown));
    ASSERT_EQ(w, windowW);
    ASSERT_EQ(h, windowH);
    auto at = [&](int x, int y) { return shown[size_t(y) * w + x]; };
    EXPECT_EQ(at(p.left, p.top), PositionColour(0, 0));
    EXPECT_EQ(at(p.right - 1, p.top), PositionColour(639, 0));
    EXPECT_EQ(at(p.left, p.bottom - 1), PositionColour(0, 479));
    EXPECT_EQ(at(p.right - 1, p.bottom - 1), PositionColour(639, 479));
    int lit = 0, outside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool inside = x >= p.left && x < p.right && y >= p.top && y < p.bottom;
        lit += inside && at(x, y) != 0;
        outside += !inside && at(x, y) != 0;
      }
    EXPECT_EQ(lit, (p.right - p.left) * (p.bottom - p.top));
    EXPECT_EQ(outside, 0);
    std::vector<int> columns, rows;
    for (int x = p.left; x < p.right; ++x) columns.push_back(ColumnOf(at(x, (p.top + p.bottom) / 2)));
    for (int y = p.top; y < p.bottom; ++y) rows.push_back(RowOf(at((p.left + p.right) / 2, y)));
    ExpectEvenSteps(columns, 640, "columns");
    ExpectEvenSteps(rows, 480, "rows");
  }
};

TEST_F(FullScreen, WithoutAWindowManagerTheWindowStillCoversTheDesktop) {
  // Nothing answers the full-screen request; the dummy desktop is 1024 x 768.
  ASSERT_NO_FATAL_FAILURE(StartAndShow(plat::test::FullScreenAnswer::Ignored));
  ExpectShownAt(1024, 768, {0, 0, 1024, 768});
}

TEST_F(FullScreen, PictureKeepsItsShapeCentredInTheWindowItReallyHas) {
  struct Case {
    const char* what;
    int windowW, windowH;  // what the window manager grants
    Place place;           // where the picture lands
  };
  const Case cases[] = {
      {"16:9 screen", 1280, 720, {160, 0, 1120, 720}},
      {"5:4 screen", 1280, 1024, {0, 32, 1280, 992}},
      {"kept smaller than asked", 1024, 740, {19, 0, 1005, 740}},
      {"kept at its own size", 640, 480, {0, 0, 640, 480}},
      {"a whole-number scale fits", 1280, 960, {0, 0, 1280, 960}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartAndShow(plat::test::FullScreenAnswer::Granted, c.windowW, c.windowH));
    ExpectShownAt(c.windowW, c.windowH, c.place);
    TearDown();
    SetUp();
  }
}

TEST_F(FullScreen, MouseMapsThroughThePicturesPlace) {
  // A 16:9 screen: the picture is 960 x 720 at (160, 0).
  ASSERT_NO_FATAL_FAILURE(StartAndShow(plat::test::FullScreenAnswer::Granted, 1280, 720));
  using P = std::pair<int, int>;
  auto mouseAt = [](int x, int y) {
    plat::test::InjectMouseMove(x, y);
    ServiceMessages();
    P at{-1, -1};
    GetMousePosition(&at.first, &at.second);
    return at;
  };
  EXPECT_EQ(mouseAt(160, 0), P(0, 0));
  EXPECT_EQ(mouseAt(1119, 719), P(639, 479));
  EXPECT_EQ(mouseAt(640, 360), P(320, 240));
  // One and a half window pixels to a picture pixel: by the pixels'
  // centres, picture pixel 0 is shown one window pixel wide, pixel 1 two.
  EXPECT_EQ(mouseAt(161, 1), P(1, 1));
  EXPECT_EQ(mouseAt(162, 2), P(1, 1));
  EXPECT_EQ(mouseAt(163, 3), P(2, 2));
  // On the bars: the nearest edge of the picture.
  EXPECT_EQ(mouseAt(10, 360), P(0, 240));
  EXPECT_EQ(mouseAt(1279, 0), P(639, 0));

  // Placing the mouse moves it to a window pixel that reads back as the
  // same point.
  for (P p : {P(0, 0), P(100, 50), P(639, 479)}) {
    ASSERT_EQ(SetMousePosition(p.first, p.second), 0);
    ServiceMessages();
    P back{-1, -1};
    GetMousePosition(&back.first, &back.second);
    EXPECT_EQ(back, p);
  }
}

TEST_F(FullScreen, TheWindowFirstAppearsBlackAtItsFinalSize) {
  struct Case {
    const char* what;
    int windowMode;
    plat::test::FullScreenAnswer answer;
    int grantW, grantH;
    int windowW, windowH;  // the size it first appears at
  };
  const Case cases[] = {
      {"full screen, 1280 x 720", 0, plat::test::FullScreenAnswer::Granted, 1280, 720, 1280, 720},
      {"full screen, 1920 x 1080", 0, plat::test::FullScreenAnswer::Granted, 1920, 1080, 1920, 1080},
      {"full screen, no window manager", 0, plat::test::FullScreenAnswer::Ignored, 0, 0, 1024, 768},
      {"full screen, SDL's own answer", 0, plat::test::FullScreenAnswer::Driver, 0, 0, 1024, 768},
      {"window", 1, plat::test::FullScreenAnswer::Driver, 0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::test::KeepFirstAppearance(true);
    plat::test::AnswerFullScreen(c.answer, c.grantW, c.grantH);
    PresetWindowMode(c.windowMode);
    StartScreen(32);
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(plat::test::ReadFirstAppearance(&w, &h, &pixels));
    EXPECT_EQ(w, c.windowW);
    EXPECT_EQ(h, c.windowH);
    ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0u), std::ptrdiff_t(pixels.size()));
    TearDown();
    SetUp();
  }
}

TEST_F(FullScreen, FlipsShowAtTheVerticalBlankWhenWaitingIsOn) {
  // The dummy display has no blanks of its own: the clock stands in for
  // them, 60 a second. With the 3D device the screen flips, without it the
  // back buffer is copied to the front.
  for (bool direct3D : {true, false}) {
    SCOPED_TRACE(direct3D ? "flip" : "copy");
    plat::test::SetDirect3DAvailable(direct3D);
    ASSERT_NO_FATAL_FAILURE(StartAndShow(plat::test::FullScreenAnswer::Granted, 1280, 720));
    ASSERT_EQ(GetNo3DSurfacesFlag(), direct3D ? 0 : 1);
    auto blank = [] { return uint64_t(plat::TimeGetTime()) * 60 / 1000; };
    const int before = plat::test::PresentCount();
    ASSERT_EQ(SetVSyncWaitFlag(1), 0);
    for (int i = 0; i < 5; ++i) {
      const uint64_t last = blank();
      ASSERT_EQ(FlipScreen(), 0);
      EXPECT_EQ(blank(), last + 1) << i;
    }
    ASSERT_EQ(SetVSyncWaitFlag(0), 0);
    const uint32_t start = plat::TimeGetTime();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(FlipScreen(), 0);
    EXPECT_EQ(plat::TimeGetTime(), start);
    EXPECT_EQ(plat::test::PresentCount(), before + 10);
    TearDown();
    SetUp();
  }
}

TEST_F(FullScreen, MouseReportsThePixelShownUnderIt) {
  struct Case {
    const char* what;
    plat::test::FullScreenAnswer answer;
    int windowW, windowH;
  };
  const Case cases[] = {
      {"1280 x 720", plat::test::FullScreenAnswer::Granted, 1280, 720},
      {"1920 x 1080", plat::test::FullScreenAnswer::Granted, 1920, 1080},
      // The dummy desktop, with nothing to answer the request.
      {"1024 x 768", plat::test::FullScreenAnswer::Ignored, 1024, 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(StartAndShow(c.answer, c.windowW, c.windowH));
    int w = 0, h = 0;
    std::vector<uint32_t> shown;
    ASSERT_TRUE(plat::test::ReadShownWindow(&w, &h, &shown));
    ASSERT_EQ(w, c.windowW);
    ASSERT_EQ(h, c.windowH);
    // Every window column along the middle row and every row along the
    // middle column that shows the picture, against where the mouse says
    // it is.
    int checked = 0, wrong = 0;
    std::string firstWrong;
    auto check = [&](int x, int y) {
      const uint32_t colour = shown[size_t(y) * w + x];
      if (colour == 0) return;  // a bar
      plat::test::InjectMouseMove(x, y);
      ServiceMessages();
      int mx = -1, my = -1;
      GetMousePosition(&mx, &my);
      ++checked;
      if (mx != ColumnOf(colour) || my != RowOf(colour)) {
        if (wrong++ == 0)
          firstWrong = "window (" + std::to_string(x) + "," + std::to_string(y) + ") shows (" +
                       std::to_string(ColumnOf(colour)) + "," + std::to_string(RowOf(colour)) +
                       "), mouse reads (" + std::to_string(mx) + "," + std::to_string(my) + ")";
      }
    };
    for (int x = 0; x < w; ++x) check(x, h / 2);
    for (int y = 0; y < h; ++y) check(w / 2, y);
    EXPECT_GE(checked, 640 + 480);
    EXPECT_EQ(wrong, 0) << firstWrong;
    // And the way back: placing the mouse on a picture pixel puts it on a
    // window pixel that shows that pixel.
    int wrongBack = 0;
    for (int i = 0; i < 640; ++i) {
      const int px = i, py = i * 480 / 640;
      ASSERT_EQ(SetMousePosition(px, py), 0);
      ServiceMessages();
      int mx = -1, my = -1;
      GetMousePosition(&mx, &my);
      wrongBack += mx != px || my != py;
    }
    EXPECT_EQ(wrongBack, 0);
    TearDown();
    SetUp();
  }
}

}  // namespace
