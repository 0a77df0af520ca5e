// Graphics after a device loss: graphics loaded from files get their pixels
// back from the files they came from (each file decoded once per run of
// graphics that share it), graphics made from memory keep their handles,
// fonts are made again in their slots, and a program's own restore callback
// replaces the reload.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "core/core.h"
#include "graph_test_support.h"
#include "graphics/font.h"

namespace {

using GraphRestore = GraphTest;

constexpr int kSheetW = 20, kSheetH = 8, kCell = 4;

uint32_t SheetPixel(int x, int y) {
  return (uint32_t(x * 12 + 7) << 16) | (uint32_t(y * 30 + 5) << 8) | uint32_t(x * 3 + y * 17);
}

Bytes Sheet() {
  std::vector<uint32_t> values;
  for (int y = 0; y < kSheetH; ++y)
    for (int x = 0; x < kSheetW; ++x) values.push_back(SheetPixel(x, y));
  BmpSpec s;
  s.width = kSheetW;
  s.height = kSheetH;
  s.bits = PackBmpRows(kSheetW, kSheetH, 24, values);
  return MakeBmp(s);
}

// The sheet's rectangle (x0, y0, w, h), mirrored left to right when asked.
std::vector<uint32_t> SheetArea(int x0, int y0, int w, int h, bool mirrored = false) {
  std::vector<uint32_t> out;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) out.push_back(SheetPixel(mirrored ? kSheetW - 1 - x : x, y));
  return out;
}

void FillGraph(int handle, uint8_t value) {
  int w = 0, h = 0, pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(GetGraphSize(handle, &w, &h), 0);
  ASSERT_EQ(LockGraph(handle, &pitch, &pixels), 0);
  for (int y = 0; y < h; ++y) std::memset(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch, value, size_t(w) * 4);
  UnlockGraph(handle);
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string CurrentDir() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST_F(GraphRestore, FullScreenLossReloadsFileGraphicsAndKeepsMemoryOnes) {
  StartScreen();
  const std::string home = CurrentDir();
  const std::string data = home + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  const Bytes sheet = Sheet();
  WriteFileBytes(data + "/sheet.bmp", sheet);

  // Loaded from another directory than the one current at the loss.
  ASSERT_EQ(chdir(data.c_str()), 0);
  int cells[10];
  ASSERT_EQ(LoadDivGraph("sheet.bmp", 10, 5, 2, kCell, kCell, cells), 0);
  const int mirrored = LoadReverseGraph("sheet.bmp");
  ASSERT_GT(mirrored, 0);
  ASSERT_EQ(chdir(home.c_str()), 0);
  const int memory = CreateGraphFromMemImage(sheet.data(), int(sheet.size()), nullptr, 0, 1, 0);
  ASSERT_GT(memory, 0);
  const int font = CFont("", 20, 3, 0, 1, -1);
  ASSERT_GE(font, 0);
  GetDrawStringWidthToHandle("A", 1, font, 0);  // puts 'A' into the cache
  ASSERT_EQ(GetFontManageDataToHandle(font)->CharMap['A'].Cached, 1);

  for (int h : cells) FillGraph(h, 0);
  FillGraph(mirrored, 0);
  FillGraph(memory, 0x55);

  LoseTheDisplayAndComeBack();
  ASSERT_EQ(IsAppActive(), 1);

  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GraphPixels(cells[i]), SheetArea(i % 5 * kCell, i / 5 * kCell, kCell, kCell));
    EXPECT_EQ(GetGraphData(cells[i])->ReloadNeeded, 0);
  }
  EXPECT_EQ(GraphPixels(mirrored), SheetArea(0, 0, kSheetW, kSheetH, true));

  // The set is decoded once, the mirrored graphic once more; the memory
  // graphic is left for a callback of the program's own.
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "グラフィックを復帰します\r\n"), 1);
  EXPECT_EQ(CountOf(log, "パス:" + data + " ファイル:sheet.bmp をロードします\r\n"), 2);
  int w = 0, h = 0;
  EXPECT_EQ(GetGraphSize(memory, &w, &h), 0);
  EXPECT_EQ(GetGraphData(memory)->ReloadNeeded, 1);
  EXPECT_EQ(CurrentDir(), home);

  // The font is made again in its slot as before, with an empty cache.
  const FontManageData* fontAfter = GetFontManageDataToHandle(font);
  ASSERT_NE(fontAfter, nullptr);
  EXPECT_EQ(fontAfter->CharMap['A'].Cached, 0);
  int size = 0, thickness = 0;
  ASSERT_EQ(GetFontStateToHandle(nullptr, &size, &thickness, font), 0);
  EXPECT_EQ(size, 20);
  EXPECT_EQ(thickness, 3);
}

TEST_F(GraphRestore, FilesThatCannotBeReloadedArePassedOverAndUnflagged) {
  StartScreen();
  const Bytes sheet = Sheet();
  const std::string longest(60, 'n');    // 64 characters with ".bmp"
  const std::string tooLong(61, 'n');    // 65
  struct {
    std::string name;
    bool deleted;
    bool reloaded;
  } cases[] = {{"gone.bmp", true, false}, {longest + ".bmp", false, true},
               {tooLong + ".bmp", false, false}};
  int handles[3];
  for (int i = 0; i < 3; ++i) {
    WriteFileBytes(cases[i].name, sheet);
    handles[i] = LoadGraph(cases[i].name.c_str());
    ASSERT_GT(handles[i], 0);
    FillGraph(handles[i], 0);
    if (cases[i].deleted) {
      ASSERT_EQ(unlink(cases[i].name.c_str()), 0);
    }
  }

  ASSERT_EQ(ResetGraphicsAfterDeviceLoss(), 0);

  const std::string log = Log();
  const std::string dir = CurrentDir();
  EXPECT_EQ(CountOf(log, "パス:" + dir + " ファイル:gone.bmp がロードできませんでした\r\n"), 1);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(GetGraphData(handles[i])->ReloadNeeded, 0);
    EXPECT_EQ(CountOf(log, " ファイル:" + cases[i].name + " をロードします"),
              cases[i].name == tooLong + ".bmp" ? 0 : 1);
    EXPECT_EQ(GraphPixels(handles[i]) == SheetArea(0, 0, kSheetW, kSheetH), cases[i].reloaded);
  }
  EXPECT_EQ(RestoreGraphFromFiles(), 1);  // the saved directory was set back
}

// A switch away from the full-screen program and back loses nothing on this
// platform: graphics made from memory keep their pixels, alpha included, and
// draw the same picture as before the switch, on both rows and depths.
struct SwitchCase {
  const char* name;
  bool direct3D;  // the machine offers the 3D device
  bool no3D;      // the program keeps Direct3D off
  int bits;
  uint8_t backEnd;
};

void PrintTo(const SwitchCase& c, std::ostream* os) { *os << c.name; }

class FullScreenSwitch : public GraphTest, public ::testing::WithParamInterface<SwitchCase> {
 protected:
  // The graphic's rows through a lock, in its own pixel format.
  static std::vector<uint8_t> GraphBytes(int handle) {
    int w = 0, h = 0, pitch = 0;
    void* pixels = nullptr;
    EXPECT_EQ(GetGraphSize(handle, &w, &h), 0);
    std::vector<uint8_t> out;
    if (LockGraph(handle, &pitch, &pixels) != 0) {
      ADD_FAILURE() << "lock failed";
      return out;
    }
    // A texture keeps a graphic's pixels narrower than the graphic's own
    // format on a 16-bit screen, and its lock shows them as kept.
    const int bytes = std::min(int(GetGraphData(handle)->ColorFormat.BytesPerPixel), pitch / w);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = static_cast<uint8_t*>(pixels) + int64_t(y) * pitch;
      out.insert(out.end(), row, row + size_t(w) * bytes);
    }
    UnlockGraph(handle);
    return out;
  }
  // Focus lost and won back: full screen rebuilds the display.
  static void SwitchAwayAndBack() {
    plat::test::InjectActivation(false);
    plat::test::InjectActivation(true);
    for (int i = 0; i < 10 && ServiceMessages() == 0 && !IsAppActive(); ++i) {
    }
    ServiceMessages();
    ASSERT_EQ(IsAppActive(), 1);
    ASSERT_TRUE(LogHasInOrder({"ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\r\n"})) << "the device was rebuilt";
  }
  // The two cells over a coloured background, presented.
  static std::vector<uint32_t> DrawPicture(const int* cells) {
    ClearDrawScreen();
    DrawBox(0, 0, 640, 480, RgbToScreenColor(40, 80, 120), 1);
    EXPECT_EQ(DrawGraph(10, 10, cells[0], 1), 0);
    EXPECT_EQ(DrawExtendGraph(100, 10, 100 + kSheetW, 10 + 2 * kSheetH, cells[1], 1), 0);
    EXPECT_EQ(FlipScreen(), 0);
    return Frame();
  }
};

TEST_P(FullScreenSwitch, KeepsGraphicsMadeFromMemory) {
  const SwitchCase& c = GetParam();
  plat::test::SetDirect3DAvailable(c.direct3D);
  SetNo3DFlag(c.no3D ? 1 : 0);
  StartScreen(c.bits);
  // A sheet of two cells with a mask of three levels, made as the game makes
  // its sprites: one shared surface or texture for both cells.
  std::vector<uint32_t> shades;
  for (int y = 0; y < kSheetH; ++y)
    for (int x = 0; x < kSheetW; ++x) shades.push_back(x % 3 == 0 ? 0 : x % 3 == 1 ? 0x808080 : 0xFFFFFF);
  BmpSpec maskSpec;
  maskSpec.width = kSheetW;
  maskSpec.height = kSheetH;
  maskSpec.bits = PackBmpRows(kSheetW, kSheetH, 24, shades);
  const Bytes sheet = Sheet(), mask = MakeBmp(maskSpec);
  SetCreateGraphAlphaFlag(1);
  int cells[2];
  ASSERT_EQ(CreateDivGraphFromMemImage(sheet.data(), int(sheet.size()), 2, 2, 1, kSheetW / 2, kSheetH, cells, 1,
                                       0, mask.data(), int(mask.size())),
            0);
  SetCreateGraphAlphaFlag(0);
  ASSERT_EQ(GetGraphData(cells[0])->BackEnd, c.backEnd);

  const std::vector<uint8_t> before[2] = {GraphBytes(cells[0]), GraphBytes(cells[1])};
  const std::vector<uint32_t> picture = DrawPicture(cells);
  ASSERT_NE(picture[10 * 640 + 11], picture[0]) << "the picture shows the graphic";

  ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack());

  EXPECT_EQ(GraphBytes(cells[0]), before[0]);
  EXPECT_EQ(GraphBytes(cells[1]), before[1]);
  EXPECT_EQ(DrawPicture(cells), picture);
}

// Back in full screen, the player sees the last picture again until the
// program's next frame: no presentation of the rebuild shows a cleared
// screen, and the next frame shows as ever.
TEST_P(FullScreenSwitch, ShowsTheLastPictureUntilTheNextFrame) {
  const SwitchCase& c = GetParam();
  plat::test::SetDirect3DAvailable(c.direct3D);
  SetNo3DFlag(c.no3D ? 1 : 0);
  StartScreen(c.bits);
  auto draw = [](int r, int g, int b) {
    ClearDrawScreen();
    DrawBox(0, 0, 640, 480, RgbToScreenColor(r, g, b), 1);
    DrawBox(20, 30, 200, 100, RgbToScreenColor(b, r, g), 1);
    EXPECT_EQ(FlipScreen(), 0);
    return Frame();
  };
  draw(200, 40, 40);
  const std::vector<uint32_t> picture = draw(40, 80, 120);
  plat::test::KeepPresentedFrames(true);

  ASSERT_NO_FATAL_FAILURE(SwitchAwayAndBack());
  const auto shown = plat::test::TakePresentedFrames();
  ASSERT_FALSE(shown.empty()) << "the window shows the picture again at once";
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == picture) << "presentation " << i;

  const std::vector<uint32_t> next = draw(10, 160, 60);
  EXPECT_NE(next, picture);
  const auto after = plat::test::TakePresentedFrames();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0] == next);
  plat::test::KeepPresentedFrames(false);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FullScreenSwitch,
    ::testing::Values(SwitchCase{"DirectDraw16", true, true, 16, 0}, SwitchCase{"DirectDraw32", true, true, 32, 0},
                      SwitchCase{"Direct3D16", true, false, 16, 1}, SwitchCase{"Direct3D32", true, false, 32, 1},
                      SwitchCase{"No3DMachine16", false, false, 16, 0}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

// A window follows a change of the desktop by rebuilding the device: the
// window shows its last picture again, not a cleared one, also when the
// desktop's new size gives the front surface a new size.
TEST_F(GraphRestore, AWindowShowsItsLastPictureAfterADesktopChange) {
  PresetWindowMode(1);
  StartScreen(32);
  ClearDrawScreen();
  DrawBox(0, 0, 640, 480, RgbToScreenColor(40, 80, 120), 1);
  DrawBox(20, 30, 200, 100, RgbToScreenColor(220, 200, 10), 1);
  ASSERT_EQ(FlipScreen(), 0);
  const std::vector<uint32_t> picture = Frame();
  int w = 0, h = 0;
  GetDesktopInfo(&w, &h, nullptr);
  plat::test::KeepPresentedFrames(true);
  for (const int grow : {0, 160}) {
    SCOPED_TRACE(grow);
    plat::test::SetDesktopSize(w + grow, h + grow);
    plat::test::InjectDisplayChange(32, w + 160 + grow, h + 120 + grow);
    for (int i = 0; i < 10 && plat::test::QueuedMessageCount() > 0; ++i) ServiceMessages();
    ASSERT_EQ(WinData.CloseRequested, 0);
    const auto shown = plat::test::TakePresentedFrames();
    ASSERT_FALSE(shown.empty()) << "the device was rebuilt and the window shown again";
    for (size_t i = 0; i < shown.size(); ++i) EXPECT_TRUE(shown[i] == picture) << "presentation " << i;
  }
  plat::test::KeepPresentedFrames(false);
}

struct CallbackSeen {
  int calls;
  int flagged;
  int fontLive;
};
CallbackSeen g_seen;
int g_watchedFont = -1;

int RecordingCallback() {
  ++g_seen.calls;
  for (int i = 0; i < GraphManage.HighWater; ++i)
    if (GraphManage.Graph[i] && GraphManage.Graph[i]->ReloadNeeded) ++g_seen.flagged;
  g_seen.fontLive = CheckFontHandle(g_watchedFont);
  return 0;
}

TEST_F(GraphRestore, ProgramCallbackRunsInsteadOfTheReloadAfterFontsAndFlags) {
  StartScreen();
  WriteFileBytes("sheet.bmp", Sheet());
  const int fromFile = LoadGraph("sheet.bmp");
  const int blank = CreateBlankGraph(8, 8, 0, 0);
  ASSERT_GT(fromFile, 0);
  ASSERT_GT(blank, 0);
  g_watchedFont = CFont("", 12, 2, 0, 1, -1);
  ASSERT_GE(g_watchedFont, 0);
  g_seen = {};

  SetRestoreGraphCallback(RecordingCallback);
  EXPECT_EQ(ResetGraphicsAfterDeviceLoss(), 0);
  SetRestoreGraphCallback(nullptr);

  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.flagged, 2);
  EXPECT_EQ(g_seen.fontLive, 1);
  EXPECT_EQ(CountOf(Log(), "グラフィックを復帰します"), 0);
  EXPECT_EQ(GetGraphData(fromFile)->ReloadNeeded, 1);
}

}  // namespace
