// Presentation and screen services: the flip, the window-mode copy, screen
// pixels, the flood fill and the BMP capture.
#include <cstdio>

#include "core/system_data.h"
#include "graph_test_support.h"

namespace {

using Presentation = GraphTest;

// Writes one pixel of a locked screen surface.
void PutPixel(int screen, int x, int y, uint32_t v) {
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(screen, &pitch, &pixels), 0);
  const int bytes = GetScreenColorDepth() / 8;
  std::memcpy(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch + x * bytes, &v, size_t(bytes));
  UnlockGraph(screen);
}

uint32_t PatternPixel16(int x, int y) { return uint32_t((x * 2113 + y * 977) & 0xFFFF); }

void FillPattern16(int screen, int w, int h) {
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(screen, &pitch, &pixels), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint16_t v = uint16_t(PatternPixel16(x, y));
      std::memcpy(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch + x * 2, &v, 2);
    }
  UnlockGraph(screen);
}

TEST_F(Presentation, FlipShowsTheBackBuffer) {
  StartScreen(16);
  FillPattern16(-2, 640, 480);
  ASSERT_EQ(FlipScreen(), 0);
  std::vector<uint32_t> frame = Frame();
  ASSERT_EQ(frame.size(), 640u * 480u);
  for (int i : {0, 1, 641, 640 * 480 - 1}) {
    const uint32_t p = PatternPixel16(i % 640, i / 640);
    // 5-6-5 to 8 bits per channel: the presented frame's own widening.
    EXPECT_EQ(frame[i] >> 16 & 0xF8, (p >> 11) << 3);
    EXPECT_EQ(frame[i] >> 8 & 0xFC, (p >> 5 & 63) << 2);
    EXPECT_EQ(frame[i] & 0xF8, (p & 31) << 3);
  }
}

TEST_F(Presentation, ClearScreenSurfacesBlanksTheFront) {
  StartScreen(16);
  FillPattern16(-2, 640, 480);
  ASSERT_EQ(FlipScreen(), 0);
  ASSERT_EQ(SetDrawScreen(-4), 0);
  ASSERT_NE(ReadScreenPixel(1, 1), 0);
  ASSERT_EQ(ClearScreenSurfaces(), 0);
  EXPECT_EQ(ReadScreenPixel(1, 1), 0);
  EXPECT_EQ(WaitVerticalBlank(2), 0);
}

TEST_F(Presentation, SaveScreenRectBmpWritesTheRectangleBottomRowFirst) {
  StartScreen(16);
  FillPattern16(-2, 8, 8);
  ASSERT_EQ(SaveScreenRectBmp(1, 2, 4, 4, "shot.bmp"), 0);
  Bytes expected = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0,
                    2, 0, 0, 0, 1, 0, 24, 0};
  expected.resize(54, 0);
  for (int y : {3, 2}) {
    for (int x = 1; x < 4; ++x) {
      const uint32_t p = PatternPixel16(x, y);
      expected.push_back(uint8_t((p & 31) << 3));
      expected.push_back(uint8_t((p >> 5 & 63) << 2));
      expected.push_back(uint8_t((p >> 11) << 3));
    }
    expected.insert(expected.end(), 3, 0);  // rows padded to 12 bytes
  }
  EXPECT_EQ(ReadFileBytes("shot.bmp"), expected);

  // Clipped to the draw area first.
  SetDrawArea(0, 0, 2, 640);
  ASSERT_EQ(SaveScreenRectBmp(1, 0, 5, 1, "clip.bmp"), 0);
  EXPECT_EQ(ReadFileBytes("clip.bmp")[18], 1);
  EXPECT_EQ(SaveScreenRectBmp(3, 0, 5, 1, "empty.bmp"), -1);
  EXPECT_FALSE(FileExists("empty.bmp"));
  SetDrawArea(0, 0, 640, 480);

  EXPECT_EQ(SaveScreenRectBmp(0, 0, 2, 2, "no/such/dir/shot.bmp"), -1);
  EXPECT_TRUE(LogHasInOrder({"ＢＭＰセーブ用ファイルのオープンに失敗しました\r\n"}));
}

TEST_F(Presentation, SaveScreenRectBmpOf32BitScreenKeepsTheFirstThreeBytes) {
  StartScreen(32);
  PutPixel(-2, 0, 0, 0x11223344);
  PutPixel(-2, 0, 1, 0x55667788);
  ASSERT_EQ(SaveScreenRectBmp(0, 0, 1, 2, "shot.bmp"), 0);
  const Bytes file = ReadFileBytes("shot.bmp");
  ASSERT_EQ(file.size(), 54u + 8u);
  EXPECT_EQ(Bytes(file.begin() + 54, file.end()), (Bytes{0x88, 0x77, 0x66, 0, 0x44, 0x33, 0x22, 0}));
}

TEST_F(Presentation, SaveScreenRectBmpOfAGraphicLargerThanTheScreen) {
  SetNo3DFlag(1);  // main surfaces keep their 3D caps: graphics may go to video memory
  StartScreen(32);
  // A draw screen in video memory is read through the screen-sized work
  // surface: what does not fit there is cut, never read past it.
  SetGraphVideoMemoryFlag(1);
  const int g = CreateBlankGraph(640, 700, 0, 0);
  ASSERT_EQ(SetDrawScreen(g), 0);
  PutPixel(g, 639, 0, 0x00ABCDEF);
  EXPECT_NE(GraphManage.DrawState.TargetInVideoMemory, 0);
  ASSERT_EQ(SaveScreenRectBmp(0, 0, 640, 700, "big.bmp"), 0);
  const Bytes file = ReadFileBytes("big.bmp");
  ASSERT_GE(file.size(), 54u);
  const int w = file[18] | file[19] << 8, h = file[22] | file[23] << 8;
  const size_t rowSize = (size_t(w) * 3 + 3) / 4 * 4;
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  ASSERT_EQ(file.size(), 54 + rowSize * h);
  // Top row (stored last), column 639.
  const size_t at = 54 + rowSize * (h - 1) + 639 * 3;
  EXPECT_EQ(Bytes(file.begin() + at, file.begin() + at + 3), (Bytes{0xEF, 0xCD, 0xAB}));
}

TEST_F(Presentation, ReadScreenPixelStaysInsideTheDrawScreen) {
  StartScreen(16);
  PutPixel(-2, 5, 7, 0xBEEF);
  EXPECT_EQ(ReadScreenPixel(5, 7), 0xBEEF);
  EXPECT_EQ(ReadScreenPixel(640, 0), -1);
  EXPECT_EQ(ReadScreenPixel(0, -1), -1);
  const int g = CreateBlankGraph(10, 10, 0, 0);
  ASSERT_EQ(SetDrawScreen(g), 0);
  EXPECT_EQ(ReadScreenPixel(9, 9), 0);
  EXPECT_EQ(ReadScreenPixel(10, 0), -1);  // inside the screen, outside the graphic
  EXPECT_EQ(ReadScreenPixel(300, 300), -1);
}

TEST_F(Presentation, FloodFillStopsAtTheBorderColourAndTheDrawArea) {
  StartScreen(16);
  const uint32_t border = 0xFFFF, fill = 0x1234;
  // A U-shaped wall: x 2..12, y 2..10, open at the top between x 5 and 9.
  auto wall = [&](int x, int y) { PutPixel(-2, x, y, border); };
  for (int x = 2; x <= 12; ++x) wall(x, 10);
  for (int y = 2; y <= 10; ++y) wall(2, y), wall(12, y), wall(5, y < 8 ? y : 7), wall(9, y < 8 ? y : 7);
  SetDrawArea(0, 0, 20, 16);
  ASSERT_EQ(FloodFillScreen(3, 5, int(fill), int(border)), 0);
  // Left arm, the passage below the inner walls, the right arm, the pocket
  // between the inner walls and, over the open top, the outside: one region.
  for (auto [x, y] : {std::pair{3, 5}, {7, 9}, {11, 3}, {7, 5}, {0, 0}, {19, 15}})
    EXPECT_EQ(ReadScreenPixel(x, y), int(fill)) << x << "," << y;
  // Outside the draw area nothing changes; the walls stay.
  EXPECT_EQ(ReadScreenPixel(20, 0), 0);
  EXPECT_EQ(ReadScreenPixel(0, 16), 0);
  EXPECT_EQ(ReadScreenPixel(2, 5), int(border));
  // A start outside the area fills nothing.
  EXPECT_EQ(FloodFillScreen(30, 30, 0x0F0F, int(border)), 0);
  EXPECT_EQ(ReadScreenPixel(30, 30), 0);
}

TEST_F(Presentation, WindowPartlyOffTheDesktopCopiesOnlyItsVisiblePart) {
  PresetWindowMode(1);
  StartScreen(32);
  ASSERT_EQ(GetScreenColorDepth(), 32);
  auto pattern = [](int x, int y) { return uint32_t(x * 0x010203 + y * 0x030100) & 0xFFFFFF; };
  auto FillBack32 = [](auto colour) {
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) {
        const uint32_t v = colour(x, y);
        std::memcpy(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch + x * 4, &v, 4);
      }
    UnlockGraph(-2);
  };
  FillBack32(pattern);
  // Move the window so that its client area starts 10 pixels left of and 4
  // above the desktop.
  plat::Rect outer{}, inner{};
  ASSERT_TRUE(plat::GetWindowRect(WinData.MainWindow, &outer));
  int cx = 0, cy = 0;
  ASSERT_TRUE(plat::ClientToScreen(WinData.MainWindow, &cx, &cy));
  const int dx = cx - outer.left, dy = cy - outer.top;
  ASSERT_TRUE(plat::MoveWindow(WinData.MainWindow, -10 - dx, -4 - dy, outer.right - outer.left,
                               outer.bottom - outer.top, false));
  ServiceMessages();
  ASSERT_TRUE(plat::GetClientRect(WinData.MainWindow, &inner));
  RECT client;
  GetClientScreenRect(&client);
  ASSERT_EQ(client.left, -10);
  ASSERT_EQ(client.top, -4);
  ASSERT_EQ(CopyBackToFront(), 0);
  // The copy lands on the desktop's own pixels (the primary surface is the
  // desktop): what lay left of and above it is cut, the rest keeps its place.
  void* front = nullptr;
  int pitch = 0, fw = 0, fh = 0, bits = 0;
  ASSERT_TRUE(plat::GetDdSurfaceMemory(DDrawData.Primary, &front, &pitch, &fw, &fh, &bits));
  ASSERT_EQ(bits, 32);
  auto at = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(front) + int64_t(y) * pitch + x * 4, 4);
    return v & 0xFFFFFF;
  };
  EXPECT_EQ(at(0, 0), pattern(10, 4));
  EXPECT_EQ(at(629, 475), pattern(639, 479));

  // Beyond the right and bottom desktop edges the copy is cut there.
  int desktopW = 0, desktopH = 0;
  GetDesktopInfo(&desktopW, &desktopH, nullptr);
  ASSERT_TRUE(plat::MoveWindow(WinData.MainWindow, desktopW - 100 - dx, desktopH - 50 - dy,
                               outer.right - outer.left, outer.bottom - outer.top, false));
  ServiceMessages();
  ASSERT_EQ(fw, desktopW);
  ASSERT_EQ(fh, desktopH);
  FillBack32([](int, int) { return 0x00ABCDEFu; });
  ASSERT_EQ(CopyBackToFront(), 0);
  EXPECT_EQ(at(desktopW - 100, desktopH - 50), 0xABCDEFu);
  EXPECT_EQ(at(desktopW - 1, desktopH - 1), 0xABCDEFu);
  EXPECT_NE(at(desktopW - 101, desktopH - 51), 0xABCDEFu);
}

}  // namespace

namespace {
TEST_F(Presentation, FrontScreenOfAWindowPartlyOffTheDesktopIsReadInsideTheDesktop) {
  PresetWindowMode(1);
  StartScreen(32);
  plat::Rect outer{};
  ASSERT_TRUE(plat::GetWindowRect(WinData.MainWindow, &outer));
  int cx = 0, cy = 0;
  ASSERT_TRUE(plat::ClientToScreen(WinData.MainWindow, &cx, &cy));
  const int dx = cx - outer.left, dy = cy - outer.top;
  ASSERT_TRUE(plat::MoveWindow(WinData.MainWindow, -10 - dx, -4 - dy, outer.right - outer.left,
                               outer.bottom - outer.top, false));
  ServiceMessages();
  ASSERT_EQ(SetDrawScreen(-4), 0);
  RECT client;
  GetClientScreenRect(&client);
  ASSERT_EQ(client.left, -10);
  ASSERT_EQ(GraphManage.DrawState.ScreenArea.left, -10);
  // Points left of or above the desktop have no pixel; the fill and the
  // capture stay on the desktop.
  EXPECT_EQ(ReadScreenPixel(0, 0), -1);
  EXPECT_EQ(ReadScreenPixel(9, 10), -1);
  EXPECT_EQ(ReadScreenPixel(10, 3), -1);
  EXPECT_GE(ReadScreenPixel(10, 4), 0);
  EXPECT_EQ(FloodFillScreen(0, 0, 0x123456, 0x654321), 0);
  EXPECT_EQ(FloodFillScreen(20, 20, 0x123456, 0x654321), 0);
  EXPECT_EQ(ReadScreenPixel(10, 4), 0x123456);
  EXPECT_EQ(ReadScreenPixel(639, 479), 0x123456);
  EXPECT_EQ(SaveScreenRectBmp(0, 0, 640, 480, "front.bmp"), 0);
}
}  // namespace
