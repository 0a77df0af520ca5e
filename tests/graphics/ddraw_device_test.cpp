// The 2D device: start-up headless, frames reaching the presented image,
// the back-buffer count, the mode-change fall-backs, window mode, the
// palette of 8-bit screens and the restore after a surface loss.
#include "ddraw_fixture.h"
#include "image_fixtures.h"

using DDrawDevice = DeviceTest;

// Start() brings the library up without a display. The test checks the order of the start-up log
// lines, the 16-bit 5-6-5 screen format and the multiply table. It then checks that each colour
// filled into the back buffer reaches the presented frame, and that EndLibrary leaves no device
// and no live surface.
TEST_F(DDrawDevice, HeadlessStartLogsTheDeviceAndRunsFrames) {
  Start();
  EXPECT_TRUE(LogHasInOrder({
      "DirectDraw 関連の初期化を行います\r\n",
      "画面モード変更処理を開始します\r\n",
      "DirectDraw メインサーフェスの作成を行います\r\n",
      "３Ｄグラフィック描画機能は使用しません\r\n",
      "サーフェス間転送には BitBlt を使用します",
      "DirectDraw 関連の初期化は正常に終了しました\r\n",
  }));
  // Without Direct3D the main surfaces lose their 3D capabilities and the
  // blenders go coarse.
  EXPECT_EQ(GetNo3DSurfacesFlag(), 1);
  EXPECT_EQ(CoarseBlendFlag, 1);
  EXPECT_EQ(GetScreenColorDepth(), 16);
  EXPECT_EQ(ScreenColorInfo.GreenMask, 0x07E0u);
  // Right after start the draw screen is -4; the frame loop below first selects the back buffer
  // with -2.
  EXPECT_EQ(GetDrawScreen(), -4);
  // Every case matches (a * b) >> 8, so full by full gives 254, not 255: 255 * 255 = 65025, and
  // 65025 >> 8 = 254. A zero on either side gives 0.
  EXPECT_EQ(BlendMultiplyTable[255][255], 254);
  EXPECT_EQ(BlendMultiplyTable[255][128], 127);
  EXPECT_EQ(BlendMultiplyTable[128][128], 64);
  EXPECT_EQ(BlendMultiplyTable[1][255], 0);
  EXPECT_EQ(BlendMultiplyTable[77][0], 0);
  EXPECT_EQ(BlendMultiplyTable[0][77], 0);
  EXPECT_EQ(BlendMultiplyTable[200][100], (200 * 100) >> 8);

  ASSERT_EQ(SetDrawScreen(-2), 0);
  // Each colour is a 5-6-5 value and the frame comes back as 24-bit RGB. 0xF800 (all red bits)
  // must show as 0xFF0000, 0x001F (all blue bits) as 0x0000FF, and 0 as black, at both corners of
  // the 640x480 frame.
  for (uint32_t colour : {0xF800u, 0x001Fu, 0u}) {
    FillBack(colour);
    ASSERT_EQ(FlipScreen(), 0);
    int w = 0, h = 0;
    std::vector<uint32_t> frame = Frame(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    const uint32_t want = colour == 0xF800u ? 0xFF0000u : colour == 0x001Fu ? 0x0000FFu : 0u;
    EXPECT_EQ(frame[0], want);
    EXPECT_EQ(frame[640 * 480 - 1], want);
  }
  EndLibrary();
  EXPECT_EQ(GetDirectDraw(), nullptr);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), 0);
  EXPECT_TRUE(LogHasInOrder({"DirectDraw 関連の終了処理をおこないます\r\n",
                             "DirectDraw 関連の終了処理は正常に終了しました\r\n"}));
}

TEST_F(DDrawDevice, SecondInitIsRefusedAndTermWithoutDeviceIsQuiet) {
  // The log size is taken before any device exists, so an unchanged size proves TermDirectDraw
  // wrote nothing. The call still returns 0.
  const size_t logSize = ReadFileBytes("AppLog.txt").size();
  EXPECT_EQ(TermDirectDraw(), 0);
  EXPECT_EQ(ReadFileBytes("AppLog.txt").size(), logSize);
  Start();
  // Once Start has made the device, a second InitDirectDraw is turned down with -1.
  EXPECT_EQ(InitDirectDraw(), -1);
}

TEST_F(DDrawDevice, BackBufferCountFollowsVideoMemory) {
  struct Case {
    int w, h, bits;
    uint32_t memory;
    int buffers;
  };
  // The 640x480x16 pair puts the cut exactly at 8 MiB: one byte less gives one attached buffer,
  // 8388608 gives two. The 1024x768x32 pair shows that 16 MiB is still too little for two.
  const Case cases[] = {
      {640, 480, 16, 8388607u, 1},
      {640, 480, 16, 8388608u, 2},
      {1024, 768, 32, 16u << 20, 1},  // 8 x 4 x 1024 x 768 is above 16 MiB
      {1024, 768, 32, 32u << 20, 2},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits << " " << c.memory);
    ASSERT_EQ(SetScreenMode(c.w, c.h, c.bits, -1), 0);
    // The main surfaces are released and built again with No3DSurfaces at 0 and the case's video
    // memory size, so only the memory changes the buffer count.
    ReleaseMainSurfaces();
    DeviceSwitch.No3DSurfaces = 0;
    plat::test::SetVideoMemorySize(c.memory);
    ASSERT_EQ(CreateMainSurfaces(), 0);
    int attached = 0;
    // The callback adds one to the int behind its last argument for each surface attached to the
    // primary, and returns 1.
    plat::EnumDdAttachedSurfaces(
        GetPrimarySurface(), [](plat::DdSurface*, void* n) { return ++*static_cast<int*>(n), 1; }, &attached);
    EXPECT_EQ(attached, c.buffers);
    EXPECT_EQ(GetBackSurface(), plat::GetDdAttachedBackBuffer(GetPrimarySurface()));
    // Rebuilding with No3DSurfaces back at 1 and 32 MiB returns the device to its headless start
    // state before the next case changes the mode.
    ReleaseMainSurfaces();
    DeviceSwitch.No3DSurfaces = 1;
    plat::test::SetVideoMemorySize(32u << 20);
    ASSERT_EQ(CreateMainSurfaces(), 0);
  }
}

TEST_F(DDrawDevice, RefusedModesFallBackInOrder) {
  Start();
  struct Case {
    const char* what;
    int w, h, bits, rate;       // request
    int refuseW, refuseH, refuseBits, refuseRate;
    int result;
    int sw, sh, sbits, srate;   // settings afterwards
  };
  // The rows are run in order, and ScreenSetting carries from one row to the next. The last row's
  // "previous" mode is 1024x768x32 because the "accepted" row stored it. Rate -1 refuses a mode at
  // every rate. Result -1 means a fall-back to the previous mode or to rate 0, and -2 means the
  // fixed 640x480x16 fall-back. The display refuses a 75 Hz request (also seen with
  // SetRefreshRate).
  const Case cases[] = {
      {"refused at every rate: previous mode", 800, 600, 16, -1, 800, 600, 16, -1, -1, 640, 480, 16, 0},
      {"refused at its rate only: rate 0", 800, 600, 16, 60, 800, 600, 16, 60, -1, 800, 600, 16, 0},
      {"unknown rate on 640x480x16: fall-back value", 640, 480, 16, 75, 0, 0, 0, 0, -2, 640, 480, 16, 0},
      {"same again from 640x480x16 at 0: previous", 640, 480, 16, 75, 0, 0, 0, 0, -1, 640, 480, 16, 0},
      {"accepted", 1024, 768, 32, 60, 0, 0, 0, 0, 0, 1024, 768, 32, 60},
      {"previous refused too: 640x480x16", 800, 600, 8, 0, 1024, 768, 32, -1, -2, 640, 480, 16, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Refusals are cleared for each row, but the stored settings are not.
    plat::test::ResetDisplay();
    if (std::strcmp(c.what, "same again from 640x480x16 at 0: previous") == 0) {
      // This row starts from 640x480x16 at rate 0, so its 75 Hz request falls back to the previous
      // mode (-1) instead of to the fixed value (-2).
      ASSERT_EQ(SetScreenMode(640, 480, 16, 0), 0);
    }
    if (c.refuseW) plat::test::RefuseDisplayMode(c.refuseW, c.refuseH, c.refuseBits, c.refuseRate);
    // In the last row the requested 800x600x8 is refused too, so both the request and the previous
    // 1024x768x32 fail, leaving 640x480x16 and -2.
    if (c.refuseBits == 32) plat::test::RefuseDisplayMode(800, 600, 8, -1);
    EXPECT_EQ(SetScreenMode(c.w, c.h, c.bits, c.rate), c.result);
    EXPECT_EQ(ScreenSetting.Width, c.sw);
    EXPECT_EQ(ScreenSetting.Height, c.sh);
    EXPECT_EQ(ScreenSetting.ColorDepth, c.sbits);
    EXPECT_EQ(ScreenSetting.RefreshRate, c.srate);
    int w, h;
    GetScreenSize(&w, &h);
    EXPECT_EQ(w, c.sw);
  }
}

TEST_F(DDrawDevice, ModeSettingsBeforeStartAndUnchangedRequests) {
  // Before StartLibrary, SetScreenMode only stores the mode. GetScreenSize and GetScreenBitDepth
  // already report it, and the start uses it.
  EXPECT_EQ(SetScreenMode(800, 600, 32, -1), 0);
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(GetScreenBitDepth(), 32);
  ASSERT_EQ(StartLibrary(), 0);
  EXPECT_EQ(GetScreenColorDepth(), 32);
  int graph = CreateBlankGraph(16, 16, 0, 0);
  ASSERT_NE(graph, -1);
  const size_t logSize = ReadFileBytes("AppLog.txt").size();
  const int modeSets = plat::test::DisplayModeSetCount();
  // All -1 arguments and a request for the current 800x600x32 both return 0. Neither sets a
  // display mode nor writes a log line.
  EXPECT_EQ(SetScreenMode(-1, -1, -1, -1), 0);
  EXPECT_EQ(ChangeScreenMode(800, 600, 32, 0, 0), 0);
  EXPECT_EQ(plat::test::DisplayModeSetCount(), modeSets);
  EXPECT_EQ(ReadFileBytes("AppLog.txt").size(), logSize);
  // An unchanged mode keeps the graphics.
  EXPECT_NE(GetGraphData(graph), nullptr);
}

TEST_F(DDrawDevice, LaterChangeBindsANewClipperAndKeepsTheTransparentColour) {
  Start();
  SetTransColor(255, 0, 255);
  plat::DdClipper* before = DDrawData.Clipper;
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(SetScreenMode(800, 600, 16, -1), 0);
  // The test checks only that a clipper exists after the change. The transparent colour survives
  // the change, and the draw screen goes back to -4.
  EXPECT_NE(DDrawData.Clipper, nullptr);
  int r, g, b;
  GetTransColor(&r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(b, 255);
  EXPECT_EQ(GetDrawScreen(), -4);
}

TEST_F(DDrawDevice, WindowModeUsesTheDesktopDepthAndPresentsTheClientArea) {
  PresetWindowMode(1);
  Start();
  // In window mode the depth follows the 32-bit desktop, with red in the high byte.
  EXPECT_EQ(GetScreenColorDepth(), 32);
  EXPECT_EQ(ScreenColorInfo.RedMask, 0xFF0000u);
  ASSERT_EQ(SetDrawScreen(-2), 0);
  FillBack(0x123456);
  ASSERT_EQ(FlipScreen(), 0);
  int w = 0, h = 0;
  std::vector<uint32_t> frame = Frame(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(frame[0], 0x123456u);
  EXPECT_EQ(frame.back(), 0x123456u);

  // A small copy onto the front (as the mask screen makes) shows within the
  // whole client area, not as a frame of its own.
  RECT client{};
  // GetClientScreenRect gives the client area in screen coordinates. A blit onto the primary at
  // client.left + 10, client.top + 10 lands at (10, 10) of the presented frame.
  GetClientScreenRect(&client);
  FillBack(0x00FF00);
  const RECT piece{0, 0, 4, 4};
  plat::BltFastDd(GetPrimarySurface(), client.left + 10, client.top + 10, GetBackSurface(), &piece, 0);
  frame = Frame(&w, &h);
  ASSERT_EQ(w, 640);
  ASSERT_EQ(h, 480);
  // The 4x4 piece covers (10..13, 10..13), so (14, 14) and (0, 0) keep the flipped 0x123456. The
  // green fill was never flipped and shows only where the piece was copied.
  EXPECT_EQ(frame[10 * 640 + 10], 0x00FF00u);
  EXPECT_EQ(frame[13 * 640 + 13], 0x00FF00u);
  EXPECT_EQ(frame[14 * 640 + 14], 0x123456u);
  EXPECT_EQ(frame[0], 0x123456u);
}

TEST_F(DDrawDevice, WindowLargerThanTheDesktopEndsTheProgram) {
  // The log is written by the death-test child, so it must share the directory for the parent to
  // read it afterwards. A window bigger than the desktop ends the process with code 255.
  ShareDirectoryWithDeathTestChild();
  EXPECT_EXIT(
      {
        PresetWindowMode(1);
        SetScreenMode(4000, 3000, 16, -1);
        StartLibrary();
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"デスクトップ画面のサイズが足りません、ソフトを終了します"}));
}

TEST_F(DDrawDevice, EightBitPaletteIsSetAndReadBack) {
  Start(640, 480, 8);
  ASSERT_EQ(GetScreenColorDepth(), 8);
  int r = -1, g = -1, b = -1;
  // In the built-in palette, entry 160 is grey 0x80.
  GetPaletteEntry(160, &r, &g, &b);
  EXPECT_EQ(r, 0x80);
  EXPECT_EQ(g, 0x80);
  EXPECT_EQ(b, 0x80);
  // Indexes outside 0..255 are refused. Components are clamped, so 300 becomes 255 and -5 becomes
  // 0.
  EXPECT_EQ(SetPaletteEntry(256, 1, 2, 3), -1);
  EXPECT_EQ(SetPaletteEntry(-1, 1, 2, 3), -1);
  EXPECT_EQ(SetPaletteEntry(0, 300, -5, 128), 0);
  EXPECT_EQ(ApplyPaletteEntries(), 0);
  GetPaletteEntry(0, &r, &g, &b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 128);
  EXPECT_EQ(GetPaletteEntry(256, &r, &g, &b), -1);
  // Entry 0 now holds (255, 0, 128), so that colour maps to index 0. A missing file gives -1.
  EXPECT_EQ(RgbToScreenColor(255, 0, 128), 0);
  EXPECT_EQ(LoadPaletteFileRange("none.bmp", 200, 100, 0), -1);

  // The presented picture goes through the palette.
  ASSERT_EQ(SetDrawScreen(-2), 0);
  FillBack(0);
  FlipScreen();
  // Filling with index 0 presents as entry 0's colour, 0xFF0080.
  EXPECT_EQ(Frame()[0], 0xFF0080u);

  // A BMP colour table loads into a range.
  std::vector<unsigned char> bmp(1078, 0);
  // A minimal 8-bit BMP: "BM", a 40-byte info header at offset 14, a bit count of 8 at offset 28,
  // and the colour table from offset 54. Each entry is 4 bytes in blue, green, red order, so byte
  // + 2 is red.
  bmp[0] = 'B', bmp[1] = 'M';
  bmp[14] = 40;
  bmp[14 + 14] = 8;
  for (int i = 0; i < 256; ++i) bmp[54 + i * 4 + 2] = static_cast<unsigned char>(i);  // red = index
  WriteFileBytes("pal.bmp", bmp);
  // The arguments read as source start, count, destination start. Source entries 10..12 go to
  // 100..102, so entry 101 holds source entry 11 and red is 11.
  EXPECT_EQ(LoadPaletteFileRange("pal.bmp", 10, 3, 100), 0);
  GetPaletteEntry(101, &r, &g, &b);
  EXPECT_EQ(r, 11);
  EXPECT_EQ(g, 0);

  // So does a PNG's; one whose chunk claims more than the file holds is
  // refused at that chunk's header, and the range turns black.
  WriteFileBytes("pal.png", MakePng(2, 1, 3, 8, {0, 1}, {0x0A0B0C, 0x0D0E0F}));
  EXPECT_EQ(LoadPaletteFileRange("pal.png", 0, 2, 120), 0);
  GetPaletteEntry(121, &r, &g, &b);
  EXPECT_EQ(r << 16 | g << 8 | b, 0x0D0E0F);
  // The load returns 0 even for the file with the oversized chunk. Peak memory must grow by less
  // than 64 MiB (65536 kB), and destination entry 121 ends up black.
  WriteFileBytes("long.png", PngWithLongTextChunk());
  ResetPeakResident();
  const long before = PeakResidentKb();
  EXPECT_EQ(LoadPaletteFileRange("long.png", 0, 2, 120), 0);
  EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
  GetPaletteEntry(121, &r, &g, &b);
  EXPECT_EQ(r << 16 | g << 8 | b, 0);

  // A mode change brings the built-in palette back.
  ASSERT_EQ(SetScreenMode(800, 600, 8, -1), 0);
  GetPaletteEntry(0, &r, &g, &b);
  EXPECT_EQ(r, 0);
  GetPaletteEntry(255, &r, &g, &b);
  EXPECT_EQ(r, 255);
}

TEST_F(DDrawDevice, LostSurfacesAreRestoredAndRebuiltSharing) {
  Start();
  int parent = CreateBlankGraph(32, 32, 0, 1);
  ASSERT_GT(parent, 0);
  GraphData* pg = GetGraphData(parent);
  ASSERT_NE(pg, nullptr);
  BmpData* own = BmpDataTable.Data[pg->Piece[0]];
  // The child BmpData is an 8x8 piece of the parent's own BmpData at (4, 4).
  int child = AddBmpData(8, 8, 0, 0, -1, 1, own, 4, 4, 0);
  ASSERT_GE(child, 0);

  // Nothing is restored while a surface is locked.
  int pitch;
  void* pixels;
  // Screen -3 stays locked while every surface is marked lost. RestoreLostMainSurfaces then
  // returns 0 but leaves the primary lost.
  ASSERT_EQ(LockBmpSurface(-3, &pitch, &pixels), 0);
  plat::test::MarkAllSurfacesLost();  // the primary lies in video memory
  plat::test::MarkSurfaceLost(own->Surface);
  EXPECT_TRUE(plat::IsDdSurfaceLost(GetPrimarySurface()));
  EXPECT_EQ(RestoreLostMainSurfaces(), 0);
  EXPECT_TRUE(plat::IsDdSurfaceLost(GetPrimarySurface()));
  UnlockBmpSurface(-3);
  // Once the lock is gone, RestoreAllGraphs restores the main surfaces and the parent's surface.
  EXPECT_EQ(RestoreAllGraphs(), 0);
  EXPECT_FALSE(plat::IsDdSurfaceLost(GetBackSurface()));
  EXPECT_FALSE(plat::IsDdSurfaceLost(GetPrimarySurface()));
  EXPECT_FALSE(plat::IsDdSurfaceLost(own->Surface));

  // Release and rebuild: the parent and its piece share one new surface,
  // with a fresh opaque alpha buffer.
  ReleaseMainSurfaces();
  ReleaseDirectDraw();
  EXPECT_EQ(own->Surface, nullptr);
  EXPECT_EQ(BmpDataTable.Data[child]->Surface, nullptr);
  // RecreateDirectDraw gives the parent one new surface, which the child shares, along with the
  // same alpha buffer. The surface record points at the new surface, and the buffer's last pixel
  // (31, 31) is opaque.
  RecreateDirectDraw();
  ASSERT_NE(own->Surface, nullptr);
  EXPECT_EQ(BmpDataTable.Data[child]->Surface, own->Surface);
  EXPECT_EQ(GetSurfaceManageData(own->SurfaceRecord)->Surface, own->Surface);
  EXPECT_EQ(BmpDataTable.Data[child]->AlphaBuffer, own->AlphaBuffer);
  EXPECT_EQ(own->AlphaBuffer[31 * 32 + 31], 255);
  // The main surfaces were released before the rebuild, so they are created again and the current
  // draw screen is applied once more. The child is deleted before teardown.
  ASSERT_EQ(CreateMainSurfaces(), 0);
  G_DDraw_SetDrawScreen(GetDrawScreen());
  DeleteBmpData(child);
}

TEST_F(DDrawDevice, ReactivationRebuildsTheDeviceAroundLiveGraphics) {
  Start();
  int graph = CreateBlankGraph(16, 16, 0, 0);
  ASSERT_GT(graph, 0);
  ASSERT_EQ(SetDrawScreen(-2), 0);
  plat::test::InjectActivation(false);
  plat::test::MarkAllSurfacesLost();
  plat::test::InjectActivation(true);
  // The body is empty: the loop calls ServiceMessages until it returns nonzero or the app is
  // active, at most 10 times.
  for (int i = 0; i < 10 && (ServiceMessages() == 0) && !IsAppActive(); ++i) {
  }
  ServiceMessages();
  ASSERT_EQ(IsAppActive(), 1);
  EXPECT_TRUE(LogHasInOrder({"ＤｉｒｅｃｔＤｒａｗオブジェクトを解放します\r\n",
                             "ＤｉｒｅｃｔＤｒａｗオブジェクトを解放しました\r\n",
                             "DirectDraw メインサーフェスの作成を行います\r\n"}));
  ASSERT_NE(GetDirectDraw(), nullptr);
  GraphData* g = GetGraphData(graph);
  ASSERT_NE(g, nullptr);
  // After reactivation the device was released and made again, the live graph has a surface again,
  // and drawing targets the back buffer. The 5-6-5 green 0x07E0 presents as 0x00FF00.
  EXPECT_NE(BmpDataTable.Data[g->Piece[0]]->Surface, nullptr);
  EXPECT_EQ(GetDrawTargetSurface(), GetBackSurface());
  FillBack(0x07E0);
  ASSERT_EQ(FlipScreen(), 0);
  EXPECT_EQ(Frame()[0], 0x00FF00u);
}

TEST_F(DDrawDevice, SettingsAndQueries) {
  int w = 0, h = 0;
  // Before Start the settings default to 640x480x16, and SetDisplayModeChanged(0) returns 1.
  GetScreenSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(GetScreenBitDepth(), 16);
  EXPECT_EQ(SetDisplayModeChanged(0), 1);
  EXPECT_EQ(GetOverlayPixelFormat(), nullptr);  // nothing probed yet
  Start();
  EXPECT_EQ(GetOverlayPixelFormat(), nullptr);
  int total = 0, free = 0;
  // The reported total is 32 MiB, and less than that is free once the device holds its surfaces.
  EXPECT_EQ(GetVideoMemorySize(&total, &free), 0);
  EXPECT_EQ(total, 32 << 20);
  EXPECT_LT(free, total);

  // The back buffer stays the draw screen across a surface-capability change.
  ASSERT_EQ(SetDrawScreen(-2), 0);
  EXPECT_EQ(SetUse3DSurfaces(1), 0);
  EXPECT_EQ(GetDrawScreen(), -2);
  EXPECT_EQ(GetNo3DSurfacesFlag(), 1);  // Direct3D is missing: back to no 3D

  // A refresh rate the display refuses leaves the stored rate at 0.
  EXPECT_EQ(SetRefreshRate(75), -1);
  EXPECT_EQ(ScreenSetting.RefreshRate, 0);
  EXPECT_EQ(SetRefreshRate(60), 0);

  // A device context over the draw screen can be had and given back.
  void* dc = GetDrawScreenDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ReleaseDrawScreenDC(dc), 0);
}

TEST_F(DDrawDevice, FirstSetUpFallsBackTo640x480x16) {
  // With 800x600x16 refused on the first set-up, the start still succeeds at 640x480x16. The log
  // shows the failure and then the 640x480 attempt.
  plat::test::RefuseDisplayMode(800, 600, 16, -1);
  SetScreenMode(800, 600, 16, -1);
  ASSERT_EQ(StartLibrary(), 0);
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_EQ(GetScreenColorDepth(), 16);
  EXPECT_TRUE(LogHasInOrder({"画面モードの変更に失敗しました\r\n", "画面モードの変更処理を開始します 640 x 480  16 bit "}));
}

TEST_F(DDrawDevice, FirstSetUpWithoutAnyModeEndsTheProgram) {
  ShareDirectoryWithDeathTestChild();
  // With both 800x600x16 and 640x480x16 refused, the start has no mode to fall back to, so the
  // child exits with 255.
  EXPECT_EXIT(
      {
        plat::test::RefuseDisplayMode(800, 600, 16, -1);
        plat::test::RefuseDisplayMode(640, 480, 16, -1);
        SetScreenMode(800, 600, 16, -1);
        StartLibrary();
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"予期せぬ画面モード変更不能現象が起きました\r\n"}));
}

TEST_F(DDrawDevice, DeviceObjectStepsLogTheirOwnFailureAndTheNonConvertKeySkipsTheDriver) {
  // With key 0x7B held during Start, the driver line is left out of the log, but the video memory
  // line is still written.
  plat::test::SetKeyDown(0x7B, true);
  Start();
  plat::test::SetKeyDown(0x7B, false);
  EXPECT_EQ(Log().find("ビデオカードドライバ:"), std::string::npos);
  EXPECT_NE(Log().find("ビデオメモリ総量:"), std::string::npos);

  struct Case {
    plat::Fault fault;
    const char* text;
  };
  const Case cases[] = {
      {plat::Fault::DdrawCreate, "オブジェクトの取得に失敗しました\r\n"},
      {plat::Fault::DdrawInitialize, "引き続き初期化処理... DirectDrawオブジェクトの初期化に失敗しました\r\n"},
  };
  // Each injected fault makes CreateDirectDrawObject return -1 and leave the device null. The log
  // tail holds that step's own failure text and no success line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const size_t before = Log().size();
    plat::test::FailNext(c.fault);
    plat::DdDevice* device = nullptr;
    EXPECT_EQ(CreateDirectDrawObject(&device), -1);
    EXPECT_EQ(device, nullptr);
    const std::string tail = Log().substr(before);
    EXPECT_NE(tail.find(c.text), std::string::npos) << tail;
    EXPECT_EQ(tail.find("初期化に成功しました"), std::string::npos);
  }
  // With no fault and the key released, the call succeeds and logs the driver line. The device it
  // returns is released here.
  const size_t before = Log().size();
  plat::DdDevice* device = nullptr;
  ASSERT_EQ(CreateDirectDrawObject(&device), 0);
  EXPECT_NE(Log().substr(before).find("ビデオカードドライバ:"), std::string::npos);
  plat::ReleaseDdDevice(device);
}
