// Window settings: style rows, the window shape from an image, menus that no
// program here carries, the system keys without a hook library, the
// inactive-screen picture and the mode-switch permission.
#include <SDL.h>

#include <vector>

#include "library_fixture.h"
#include "platform/gdi_dib.h"
#include "platform/region.h"

namespace {

using WindowSettings = LibraryTest;

// A 24-bit bottom-up BMP of 0xRRGGBB pixels, top row first.
std::vector<unsigned char> Bmp24(int w, int h, const std::vector<uint32_t>& pixels) {
  const int pitch = (w * 3 + 3) & ~3;
  const uint32_t dataSize = uint32_t(pitch * h), fileSize = 54 + dataSize;
  std::vector<unsigned char> b(fileSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, fileSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1, b[28] = 24;
  put32(34, dataSize);
  for (int y = 0; y < h; ++y) {
    unsigned char* row = &b[54 + size_t(h - 1 - y) * pitch];
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixels[size_t(y) * w + x];
      row[x * 3] = uint8_t(v), row[x * 3 + 1] = uint8_t(v >> 8), row[x * 3 + 2] = uint8_t(v >> 16);
    }
  }
  return b;
}

// 7 x 5, black except a blue square over x 2..4, y 1..3.
void WriteSquareImage(const char* name) {
  std::vector<uint32_t> pixels(7 * 5, 0);
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 4; ++x) pixels[size_t(y) * 7 + x] = 0x0000FF;
  WriteFileBytes(name, Bmp24(7, 5, pixels));
}

::testing::AssertionResult RegionIsSquare(const void* region) {
  auto* r = static_cast<const plat::Region*>(region);
  if (r == nullptr) return ::testing::AssertionFailure() << "no region";
  for (int y = -1; y <= 5; ++y)
    for (int x = -1; x <= 7; ++x) {
      const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 3;
      if (plat::RegionContains(r, x, y) != inside)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    }
  return ::testing::AssertionSuccess();
}

int OuterHeight() {
  plat::Rect r{};
  plat::GetWindowRect(WinData.MainWindow, &r);
  return r.bottom - r.top;
}

}  // namespace

TEST_F(WindowSettings, RegionFromPixelsTakesEveryNonZeroPixelOfEachSize) {
  // Opaque pixels of a 5 x 3 picture; each row ends in padding full of ones.
  const char* rows[3] = {"#..##", ".#.#.", "....#"};
  for (int bytes = 1; bytes <= 4; ++bytes) {
    SCOPED_TRACE(bytes);
    const int pitch = 5 * bytes + 3;
    std::vector<uint8_t> pixels(size_t(pitch) * 3, 0xFF);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int b = 0; b < bytes; ++b)
          // An opaque pixel has one non-zero byte, in turn each of its bytes.
          pixels[size_t(y) * pitch + x * bytes + b] = rows[y][x] == '#' && b == x % bytes ? 0x01 : 0;
    auto* region = static_cast<plat::Region*>(CreateRegionFromPixels(5, 3, pixels.data(), pitch, bytes));
    ASSERT_NE(region, nullptr);
    for (int y = -1; y <= 3; ++y)
      for (int x = -1; x <= 5; ++x) {
        const bool opaque = y >= 0 && y < 3 && x >= 0 && x < 5 && rows[y][x] == '#';
        EXPECT_EQ(plat::RegionContains(region, x, y), opaque) << x << "," << y;
      }
    // Runs, not pixels: "##" at a row's end is one rectangle.
    EXPECT_EQ(plat::RegionRectCount(region), 5u);
    plat::DeleteRegion(region);
  }
  // Other pixel sizes give an empty region.
  uint8_t five[5] = {1, 1, 1, 1, 1};
  auto* none = static_cast<plat::Region*>(CreateRegionFromPixels(1, 1, five, 8, 5));
  EXPECT_EQ(plat::RegionRectCount(none), 0u);
  plat::DeleteRegion(none);
}

TEST_F(WindowSettings, ShapeSetBeforeStartIsGivenToTheWindowAndKeptOnFailure) {
  WriteSquareImage("shape.bmp");
  ASSERT_EQ(SetWindowRegionFromImage("shape.bmp"), 0);
  EXPECT_TRUE(RegionIsSquare(WinData.WindowRegion));
  void* shape = WinData.WindowRegion;

  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(HasWindowRegion(), 1);
  EXPECT_EQ(plat::GetWindowRegion(WinData.MainWindow), shape);

  // A file that cannot be loaded leaves the shape as it was.
  EXPECT_EQ(SetWindowRegionFromImage("missing.bmp"), -1);
  EXPECT_EQ(WinData.WindowRegion, shape);

  // A new shape replaces the window's; NULL drops the library's hold only.
  ASSERT_EQ(SetWindowRegionFromImage("shape.bmp"), 0);
  EXPECT_NE(WinData.WindowRegion, nullptr);
  EXPECT_EQ(plat::GetWindowRegion(WinData.MainWindow), WinData.WindowRegion);
  EXPECT_TRUE(RegionIsSquare(plat::GetWindowRegion(WinData.MainWindow)));
  EXPECT_EQ(SetWindowRegionFromImage(nullptr), 0);
  EXPECT_EQ(HasWindowRegion(), 0);
}

TEST_F(WindowSettings, StyleIndexOutsideTheTableIsRefusedAndAnotherRowIsApplied) {
  ASSERT_EQ(StartLibrary(), 0);
  const int captioned = OuterHeight();
  for (int index : {5, -1}) {
    EXPECT_EQ(SetWindowStyleIndex(index), -1);
    EXPECT_EQ(WinData.WindowStyleIndex, 0);
  }
  // Row 2 has no caption: the window's frame gets lower at once.
  EXPECT_EQ(SetWindowStyleIndex(2), 0);
  EXPECT_EQ(WinData.WindowStyleIndex, 2);
  EXPECT_LT(OuterHeight(), captioned);

  // The mode in force: logged, and the window is left alone.
  const int height = OuterHeight();
  EXPECT_EQ(ChangeWindowMode(1), 0);
  EXPECT_TRUE(LogHasInOrder({"ChangeWindowMode実行 \r\n"}));
  EXPECT_EQ(OuterHeight(), height);
}

TEST_F(WindowSettings, MenusCannotBeLoadedHere) {
  void (*callback)(unsigned int) = [](unsigned int) {};
  // Before the window the id only waits; creation then finds no resource.
  EXPECT_EQ(SetMenuResource(101, callback), 0);
  EXPECT_EQ(WinData.MenuInUse, 1);
  EXPECT_EQ(WinData.MenuResourceId, 101);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(WinData.MenuInUse, 0);
  EXPECT_EQ(WinData.Menu, nullptr);

  EXPECT_EQ(SetMenuResource(101, callback), -1);
  EXPECT_EQ(WinData.Menu, nullptr);
  EXPECT_EQ(WinData.MenuInUse, 0);
  EXPECT_EQ(SetMenuResource(-1, callback), 0);

  // In window mode the flag counts as 1: a 0 changes nothing then.
  EXPECT_EQ(SetMenuShownInFullScreen(1), 0);
  EXPECT_EQ(WinData.MenuShown, 1);
  EXPECT_EQ(SetMenuShownInFullScreen(0), 0);
  EXPECT_EQ(WinData.MenuShown, 1);
}

TEST_F(WindowSettings, SystemKeysWithoutAHookLibrary) {
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(SetSystemKeysDisabled(1, nullptr), 0);
  EXPECT_EQ(WinData.SystemKeysDisabled, 1);
  EXPECT_STREQ(WinData.HookDllName, "MesHook.dll");
  EXPECT_EQ(WinData.HookDll, nullptr);
  EXPECT_EQ(WinData.HookDllHook, nullptr);

  // A name longer than the block holds is cut, not overrun.
  const std::string longName(400, 'h');
  EXPECT_EQ(SetSystemKeysDisabled(0, longName.c_str()), 0);
  EXPECT_EQ(std::string(WinData.HookDllName), longName.substr(0, 259));
  EXPECT_EQ(SetSystemKeysDisabled(1, nullptr), 0);

  constexpr uint32_t kAlt = 0x20, kUp = 0x80;
  const struct {
    uint32_t key, flags;
    bool control;
    int code, active, disabled;
    int swallowed;
  } cases[] = {
      {0x1B, 0, true, 0, 1, 1, 1},     {0x09, kAlt, false, 0, 1, 1, 1},
      {0x1B, kAlt, false, 0, 1, 1, 1}, {0x73, kAlt, false, 0, 1, 1, 1},
      {0x73, kUp, false, 0, 1, 1, 1},  {0x1B, 0, false, 0, 1, 1, 0},
      {0x09, 0, true, 0, 1, 1, 0},     {0x73, 0, false, 0, 1, 1, 0},
      {0x09, kAlt, false, 1, 1, 1, 0}, {0x09, kAlt, false, 0, 0, 1, 0},
      {0x09, kAlt, false, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " flags " << c.flags << " ctrl " << c.control
                                    << " code " << c.code << " active " << c.active
                                    << " disabled " << c.disabled);
    SDL_SetModState(c.control ? KMOD_LCTRL : KMOD_NONE);
    WinData.Active = c.active;
    WinData.SystemKeysDisabled = c.disabled;
    KeyboardHookEvent event{c.key, 0, c.flags, 0, 0};
    EXPECT_EQ(KeyboardHookProc(c.code, 0x100, reinterpret_cast<intptr_t>(&event)), c.swallowed);
  }
  SDL_SetModState(KMOD_NONE);
  WinData.Active = 1;
}

TEST_F(WindowSettings, InactivePictureFollowsTheLastFileGiven) {
  WriteSquareImage("pause.bmp");
  EXPECT_EQ(SetInactiveBitmap("pause.bmp"), 0);
  auto* bitmap = static_cast<HBITMAP>(WinData.InactiveBitmap);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->width, 7);
  EXPECT_EQ(bitmap->height, 5);
  EXPECT_EQ(SetInactiveBitmap("missing.bmp"), 0);
  EXPECT_EQ(WinData.InactiveBitmap, nullptr);
  EXPECT_EQ(SetInactiveBitmap("pause.bmp"), 0);
  EXPECT_EQ(SetInactiveBitmap(nullptr), 0);
  EXPECT_EQ(WinData.InactiveBitmap, nullptr);
}

namespace {
std::vector<intptr_t> g_switches;
}

TEST_F(WindowSettings, PermittedAltEnterSwitchesAndCallsBack) {
  ASSERT_EQ(StartLibrary(), 0);
  g_switches.clear();
  EXPECT_EQ(SetModeChangeAllowed(1, [](intptr_t v) { g_switches.push_back(v); }, 42), 0);
  plat::test::InjectKey(SDLK_RETURN, true, true);
  for (int i = 0; i < 10 && g_switches.empty(); ++i) ServiceMessages();
  EXPECT_EQ(g_switches, std::vector<intptr_t>{42});
  EXPECT_EQ(IsWindowMode(), 0);

  // Withdrawn: Alt+Enter asks for nothing.
  EXPECT_EQ(SetModeChangeAllowed(0, nullptr, 0), 0);
  plat::test::InjectKey(SDLK_RETURN, true, true);
  for (int i = 0; i < 5; ++i) ServiceMessages();
  EXPECT_EQ(IsWindowMode(), 0);
  EXPECT_EQ(WinData.ModeSwitchRequest, 0);
}
