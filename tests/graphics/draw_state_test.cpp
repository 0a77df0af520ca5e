// The drawing state: area normalising and clamping, blend and brightness
// clamping, draw-screen selection and its refusals, the screen copy.
#include "ddraw_fixture.h"

using DrawState = DeviceTest;

namespace {

RECT Area() {
  RECT r;
  GetDrawArea(&r);
  return r;
}

::testing::AssertionResult IsArea(const RECT& r, int l, int t, int rt, int b) {
  // On a mismatch the failure message prints the actual rectangle, so the loop's trace shows what
  // came back.
  if (r.left == l && r.top == t && r.right == rt && r.bottom == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

}  // namespace

TEST_F(DrawState, DrawAreaIsNormalisedAndClamped) {
  Start();
  ASSERT_EQ(SetDrawScreen(-2), 0);
  struct Case {
    int x1, y1, x2, y2;
    int l, t, r, b;
    int empty;
  };
  // Worked cases: swapped corners (100,50)-(10,20) become (10,20)-(100,50); -5 and 10000 clamp to
  // 0 and 640; 700 and -3 become 480 and 0 after ordering; a zero width (5..5) or zero height
  // (10..10) keeps the rectangle but sets AreaEmpty.
  const Case cases[] = {
      {100, 50, 10, 20, 10, 20, 100, 50, 0},
      {-5, 0, 10000, 480, 0, 0, 640, 480, 0},
      {5, 5, 5, 100, 5, 5, 5, 100, 1},
      {0, 700, 640, -3, 0, 0, 640, 480, 0},
      {10, 10, 20, 10, 10, 10, 20, 10, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetDrawArea(c.x1, c.y1, c.x2, c.y2), 0);
    EXPECT_TRUE(IsArea(Area(), c.l, c.t, c.r, c.b)) << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2;
    EXPECT_EQ(GetDrawStateData()->AreaEmpty, c.empty);
  }
}

TEST_F(DrawState, FrontAreaIsLimitedToTheDesktop) {
  PresetWindowMode(1);
  Start();
  int dw = 0, dh = 0;
  GetDesktopInfo(&dw, &dh, nullptr);
  // In window mode the front surface, -4, is the default draw screen.
  ASSERT_EQ(GetDrawScreen(), -4);
  struct Case {
    RECT client;
    int x1, x2;
    int l, r;
  };
  // The client rectangle is in desktop coordinates. At left -100, x 0 lies 100 pixels off the
  // desktop, so left clamps to 100, while 200 is already inside. With left dw - 500, the desktop's
  // right edge falls at client x 500.
  const Case cases[] = {
      {{-100, 0, 540, 480}, 0, 640, 100, 640},
      {{-100, 0, 540, 480}, 200, 640, 200, 640},
      {{dw - 500, 0, dw + 140, 480}, 0, 640, 0, 500},
  };
  for (const Case& c : cases) {
    WinData.ClientRect = c.client;
    SetDrawArea(c.x1, 0, c.x2, 480);
    EXPECT_EQ(Area().left, c.l) << c.client.left;
    EXPECT_EQ(Area().right, c.r) << c.client.left;
  }
}

TEST_F(DrawState, BlendModeAndBrightnessAreClamped) {
  Start();
  int mode, param;
  // 300 clamps to 255; mode 6 leaves the stored mode and parameter as they were; -40 clamps to 0.
  SetDrawBlendMode(1, 300);
  GetDrawBlendMode(&mode, &param);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(param, 255);
  SetDrawBlendMode(6, 999);  // passed on, never stored
  GetDrawBlendMode(&mode, &param);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(param, 255);
  SetDrawBlendMode(2, -40);
  GetDrawBlendMode(&mode, &param);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(param, 0);

  int r, g, b;
  SetDrawBright(255, 0, 255);
  // Each call replaces all three values, so nothing of the first call remains.
  SetDrawBright(255, 255, 0);
  GetDrawBright(&r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 255);
  EXPECT_EQ(b, 0);
  SetDrawBright(300, -1, 128);
  GetDrawBright(&r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 128);
  EXPECT_EQ(GetDrawStateData()->Bright & 0xFF, 0xFFu);
}

TEST_F(DrawState, DrawScreenSizesTheAreaAndRefusesDeadGraphics) {
  Start();
  ASSERT_EQ(SetDrawScreen(-2), 0);
  SetDrawArea(10, 10, 100, 100);
  // The front and back surfaces have the same size, so the area is kept. Selecting a graphic
  // resizes the area to it, and the back buffer brings back the full 640 x 480.
  ASSERT_EQ(SetDrawScreen(-4), 0);  // same size: area kept
  EXPECT_TRUE(IsArea(Area(), 10, 10, 100, 100));
  int graph = CreateBlankGraph(64, 32, 0, 0);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(SetDrawScreen(graph), 0);
  EXPECT_EQ(GetDrawScreen(), graph);
  EXPECT_TRUE(IsArea(Area(), 0, 0, 64, 32));
  EXPECT_EQ(GetDrawTargetSurface(), BmpDataTable.Data[GetGraphData(graph)->Piece[0]]->Surface);
  ASSERT_EQ(SetDrawScreen(-2), 0);
  EXPECT_TRUE(IsArea(Area(), 0, 0, 640, 480));
  EXPECT_EQ(GetDrawTargetSurface(), GetBackSurface());

  // A handle of no live graphic is refused and the previous screen stays.
  EXPECT_EQ(SetDrawScreen(0x10000 | 2999), 0);
  EXPECT_EQ(GetDrawScreen(), -2);
  EXPECT_EQ(SetDrawScreen(3000), 0);
  EXPECT_EQ(GetDrawScreen(), -2);
  EXPECT_EQ(SetDrawScreen(5), -1);  // a raw index with an empty entry
  EXPECT_EQ(GetDrawStateData()->MaskUse, 1);

  // When the previous screen is gone as well, the back buffer is selected.
  SetDrawScreen(-4);
  // Overwriting the stored screen with another dead handle leaves no valid previous screen to
  // keep, so the refusal falls back to the back buffer.
  GetDrawStateData()->DrawScreen = 0x10000 | 2998;
  EXPECT_EQ(SetDrawScreen(0x10000 | 2999), 0);
  EXPECT_EQ(GetDrawScreen(), -2);
  EXPECT_EQ(GetDrawTargetSurface(), GetBackSurface());
}

TEST_F(DrawState, SmallSettersAndLookups) {
  Start();
  // Only the low byte of each argument is kept: 0x112233 gives 0x33 and 0x155 gives 0x55.
  SetTransColor(0x112233, 0x44, 0x155);
  int r, g, b;
  ASSERT_EQ(GetTransColor(&r, &g, &b), 0);
  EXPECT_EQ(r, 0x33);
  EXPECT_EQ(g, 0x44);
  EXPECT_EQ(b, 0x55);
  SetRestoreGraphCallback(nullptr);
  // A null callback still counts as set.
  EXPECT_EQ(IsRestoreGraphCallbackSet(), 1);
  GraphData foreign{};
  // A GraphData that is not in the handle table has no handle.
  EXPECT_EQ(GetGraphHandleFromData(&foreign), -1);
  int graph = CreateBlankGraph(8, 8, 0, 0);
  EXPECT_EQ(GetGraphHandleFromData(GetGraphData(graph)), graph);
  // The same index under a different high part is rejected.
  EXPECT_EQ(GetGraphData(0x20000 | (graph & 0xFFFF)), nullptr);
  EXPECT_EQ(GetHandleIndex(graph), graph & 0xFFFF);
  int w = 0, h = 0;
  EXPECT_EQ(GetGraphSize(graph, &w, &h), 0);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(GetGraphSize(0x10000 | 2999, &w, &h), -1);
  EXPECT_EQ(LockGraph(0x10000 | 2999, nullptr, nullptr), -1);
}

TEST_F(DrawState, EightBitScreensKeepTheTransparentColour) {
  Start(640, 480, 8);
  // On an 8-bit screen the transparent colour cannot be set or read, and graphics use 24-bit RGB.
  uint32_t before = GetDrawStateData()->TransColor;
  SetTransColor(1, 2, 3);
  EXPECT_EQ(GetDrawStateData()->TransColor, before);
  int r, g, b;
  EXPECT_EQ(GetTransColor(&r, &g, &b), -1);
  ColorInfo c{};
  G_DDraw_GetGraphColorFormat(&c, 1);
  EXPECT_EQ(c.BitsPerPixel, 24);
  EXPECT_EQ(c.RedMask, 0xFF0000u);
}

TEST_F(DrawState, ScreenBlockIsCopiedIntoAGraphic) {
  Start();
  ASSERT_EQ(SetDrawScreen(-2), 0);
  FillBack(0);
  int pitch;
  void* pixels;
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  // At 16 bits the pixel (11, 12) is element 12 * pitch / 2 + 11 of the locked buffer.
  static_cast<uint16_t*>(pixels)[12 * pitch / 2 + 11] = 0x1234;
  UnlockGraph(-2);
  int graph = CreateBlankGraph(32, 32, 0, 0);
  // The block (10,10)-(42,42) is exactly 32 x 32, so the pixel at (11,12) lands at (1,2) of the
  // graphic.
  EXPECT_EQ(CopyScreenToGraph(10, 10, 42, 42, graph, 0), 0);
  ASSERT_EQ(LockGraph(graph, &pitch, &pixels), 0);
  EXPECT_EQ(static_cast<uint16_t*>(pixels)[2 * pitch / 2 + 1], 0x1234);
  EXPECT_EQ(static_cast<uint16_t*>(pixels)[0], 0);
  UnlockGraph(graph);
  // Blocks that start outside or are larger than the graphic are refused.
  EXPECT_EQ(CopyScreenToGraph(-1, 0, 10, 10, graph, 0), -1);
  EXPECT_EQ(CopyScreenToGraph(0, 0, 40, 10, graph, 0), -1);
  EXPECT_EQ(CopyScreenToGraph(641, 0, 650, 10, graph, 0), -1);
}
