// The picture painted while the program is inactive: centred in the screen,
// converted to the front surface's pixels, kept inside the client area.
#include <vector>

#include "core/core.h"
#include "graphics/graphics.h"
#include "library_fixture.h"
#include "platform/ddraw.h"
#include "platform/gdi_dib.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// A top-down 24-bit DIB section whose pixel (x, y) is pick(x, y).
template <typename Pick>
HBITMAP MakePicture(int width, int height, Pick pick) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP b = plat::CreateDibSection(&info, &bits);
  for (int y = 0; b && y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      Rgb c = pick(x, y);
      uint8_t* p = b->bits + y * b->widthBytes + x * 3;
      p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
  }
  return b;
}

// A pixel of the front surface (desktop coordinates in window mode).
uint32_t FrontPixel(int x, int y) {
  plat::DdSurface* front = GetPrimarySurface();
  int pitch = 0;
  void* pixels = nullptr;
  if (!plat::LockDdSurface(front, 0, &pitch, &pixels)) return 0xDEADBEEF;
  plat::DdPixelFormat f{};
  plat::GetDdSurfacePixelFormat(front, &f);
  const uint8_t* p = static_cast<const uint8_t*>(pixels) + y * pitch + x * int(f.BitCount / 8);
  uint32_t v = 0;
  for (unsigned i = 0; i < f.BitCount / 8; ++i) v |= uint32_t(p[i]) << (8 * i);
  plat::UnlockDdSurface(front);
  return v;
}

void ClearFront() {
  plat::BltDdColorFill(GetPrimarySurface(), nullptr, 0);
}

class InactiveScreen : public LibraryTest {
 protected:
  void TearDown() override {
    LibraryTest::TearDown();
    // The screen mode a test asked for must not reach the next test.
    ScreenSetting.Reset();
  }
  void Start(int windowMode) {
    PresetWindowMode(windowMode);
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_NE(GetPrimarySurface(), nullptr);
    ClearFront();
  }
};

// Red, green, blue, white columns over two rows.
Rgb Stripes(int x, int) {
  const Rgb colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  return colours[x % 4];
}

}  // namespace

TEST_F(InactiveScreen, PaintedCentredInTheClientAreaOnDeactivation) {
  Start(1);
  WinData.InactiveBitmap = MakePicture(4, 2, Stripes);
  plat::test::InjectActivation(false);
  plat::test::InjectActivation(true);
  ServiceMessages();

  // A 32-bit desktop; the client area's corner is the window's origin.
  RECT c;
  GetClientScreenRect(&c);
  const int x0 = c.left + (640 - 4) / 2, y0 = c.top + (480 - 2) / 2;
  const uint32_t expected[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(FrontPixel(x0 + x, y0 + y) & 0xFFFFFF, expected[x]);
  }
  EXPECT_EQ(FrontPixel(x0 - 1, y0), 0u);
  EXPECT_EQ(FrontPixel(x0 + 4, y0 + 1), 0u);
  EXPECT_EQ(FrontPixel(x0, y0 + 2), 0u);
}

TEST_F(InactiveScreen, WiderThanTheScreenIsCutToTheClientArea) {
  Start(1);
  // Column x holds its own index in red and green, so the cut shows.
  WinData.InactiveBitmap = MakePicture(644, 1, [](int x, int) {
    return Rgb{uint8_t(x & 0xFF), uint8_t(x >> 8), 0x80};
  });
  WinData.Active = 0;
  plat::SendMessage(WinData.MainWindow, plat::kMsgPaint, 0, 0);
  WinData.Active = 1;  // shut-down would wait for the activation

  RECT c;
  GetClientScreenRect(&c);
  const int y0 = c.top + (480 - 1) / 2;
  // (640 - 644) / 2 = -2: the client area starts at column 2 and ends at 641.
  EXPECT_EQ(FrontPixel(c.left, y0) & 0xFFFFFF, 0x020080u);
  EXPECT_EQ(FrontPixel(c.left + 639, y0) & 0xFFFFFF, 0x810280u);  // 641 = 0x281
  EXPECT_EQ(FrontPixel(c.left - 1, y0), 0u);
  EXPECT_EQ(FrontPixel(c.right, y0), 0u);
}

TEST_F(InactiveScreen, ConvertedToA16BitFullScreen) {
  SetScreenMode(640, 480, 16, -1);
  Start(0);
  WinData.InactiveBitmap = MakePicture(4, 2, Stripes);
  WinData.Active = 0;
  plat::SendMessage(WinData.MainWindow, plat::kMsgPaint, 0, 0);
  WinData.Active = 1;  // shut-down would wait for the activation

  const uint32_t expected[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};  // 5-6-5
  for (int x = 0; x < 4; ++x) EXPECT_EQ(FrontPixel(318 + x, 239), expected[x]);
  EXPECT_EQ(FrontPixel(317, 239), 0u);
}

TEST_F(InactiveScreen, NotPaintedWhileActiveOrRunningInTheBackground) {
  Start(1);
  WinData.InactiveBitmap = MakePicture(4, 2, Stripes);
  RECT c;
  GetClientScreenRect(&c);
  const int x0 = c.left + 318, y0 = c.top + 239;

  plat::SendMessage(WinData.MainWindow, plat::kMsgPaint, 0, 0);  // active
  WinData.Active = 0;
  WinData.AlwaysRun = 1;
  plat::SendMessage(WinData.MainWindow, plat::kMsgPaint, 0, 0);
  EXPECT_EQ(FrontPixel(x0, y0), 0u);
  WinData.AlwaysRun = 0;
  WinData.Active = 1;
}
