// The device's start with a screen mode (device, depth and texture-format
// choice, size limits, report), its end, its release and rebuild around a
// lost display, the depth buffer, the texture settings and a machine
// without Direct3D.
#include "d3d_fixture.h"

#include <algorithm>

namespace {

// Builds one device offer for the fake Direct3D from a guid, its render depths and texture caps,
// and texture limits. The minimum side applies to both width and height. Defaults: both depths,
// minimum 1, maximum 2048 x 2048, power-of-two caps.
plat::test::D3dDeviceOffer Offer(const plat::D3dGuid* guid, uint32_t depths = plat::kBitDepth16 | plat::kBitDepth32,
                                 uint32_t minSide = 1, uint32_t maxW = 2048, uint32_t maxH = 2048,
                                 uint32_t caps = plat::kTexCapsPow2) {
  plat::test::D3dDeviceOffer o{guid, "offer", {}};
  o.desc.DeviceGuid = guid;
  o.desc.RenderBitDepths = depths;
  o.desc.TriTextureCaps = caps;
  o.desc.MinTextureWidth = o.desc.MinTextureHeight = minSide;
  o.desc.MaxTextureWidth = maxW;
  o.desc.MaxTextureHeight = maxH;
  return o;
}

using plat::test::D3dFormatRgb;

}  // namespace

using D3DLifecycle = D3DTest;

// A default start at 16 bits. The log gives the device creation, the texture size limits and caps,
// and the bit layout of the chosen formats, in order.
TEST_F(D3DLifecycle, StartChoosesFormatsAndReportsThem) {
  StartD3D();
  EXPECT_TRUE(LogHasInOrder({"Direct3D 関連の初期化を行います\r\n", "Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\r\n",
                             "３Ｄデバイスを作成します... ３Ｄデバイスの作成に成功しました\r\n",
                             "テクスチャ最大幅:2048 最小幅:32 \r\n",
                             "描画制限: D3DPTEXTURECAPS_POW2 = 1  D3DPTEXTURECAPS_SQUAREONLY = 0 \r\n",
                             "\t\t BIT:16  RED:5  GREEN:6  BLUE:5 \r\n",
                             "\t\t BIT:16  ALPHA:4  RED:4  GREEN:4  BLUE:4 \r\n",
                             "Direct3D 関連の初期化は正常に終了しました\r\n", "３Ｄグラフィック描画機能を使用します\r\n"}));
  // The five table slots are checked by one mask each. The plain 16-bit slot matches the 5-6-5
  // screen, shown by its green mask 0x07E0.
  const TextureFormatEntry* t = D3D.TextureFormatTable;
  EXPECT_EQ(t[kPlain16].Info.GreenMask, 0x07E0u) << "the 16-bit format laid out like the screen";
  EXPECT_EQ(t[kPlain32].Info.RedMask, 0xFF0000u);
  EXPECT_EQ(t[kAlpha16].Info.AlphaMask, 0xF000u);
  EXPECT_EQ(t[kAlpha32].Info.AlphaMask, 0xFF000000u);
  EXPECT_EQ(t[kKeyAlpha].Info.AlphaMask, 0x8000u);
  EXPECT_EQ(GetNo3DSurfacesFlag(), 0);
  EXPECT_EQ(CoarseBlendFlag, 0);
  EXPECT_EQ(GetTextureColorDepth(), 16);
  EXPECT_EQ(IsD3DDrawingActive(), 1);
  EXPECT_EQ(D3D.D3DStartedFlag, 1);
  // A TnL HAL is preferred to a HAL (the default offers both, TnL last).
  EXPECT_TRUE(plat::SameGuid(D3D.D3DDeviceDesc.DeviceGuid, &plat::kD3dTnLHalDevice));
  // Ending the library logs the Direct3D teardown and leaves no surface alive.
  EndLibrary();
  EXPECT_TRUE(LogHasInOrder({"Direct3D 関連の終了処理を行います\r\n", "３Ｄデバイスの削除は正常に終了しました\r\n",
                             "Direct3D 関連の終了処理は正常に終了しました\r\n"}));
  EXPECT_EQ(plat::test::LiveSurfaceCount(), 0);
}

// Each case installs its offers, starts at its depth and checks the outcome. A null choice means
// D3DUsable is false, the refusal is logged and the Direct3D object is gone.
TEST_F(D3DLifecycle, DeviceChoice) {
  const struct {
    const char* name;
    std::vector<plat::test::D3dDeviceOffer> offers;
    int bits;
    const plat::D3dGuid* chosen;  // null: Direct3D is not started
  } cases[] = {
      {"HAL before TnL HAL", {Offer(&plat::kD3dHalDevice), Offer(&plat::kD3dTnLHalDevice)}, 16,
       &plat::kD3dTnLHalDevice},
      {"TnL HAL before HAL", {Offer(&plat::kD3dTnLHalDevice), Offer(&plat::kD3dHalDevice)}, 16,
       &plat::kD3dTnLHalDevice},
      {"two HALs: the later", {Offer(&plat::kD3dHalDevice, plat::kBitDepth16, 8), Offer(&plat::kD3dHalDevice)}, 16,
       &plat::kD3dHalDevice},
      {"software device only", {Offer(&plat::kD3dRgbDevice)}, 16, nullptr},
      {"no 32-bit rendering", {Offer(&plat::kD3dHalDevice, plat::kBitDepth16)}, 32, nullptr},
      {"8-bit screen", {Offer(&plat::kD3dHalDevice, ~0u)}, 8, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::test::SetD3dDevices(c.offers);
    Start(640, 480, c.bits);
    EXPECT_EQ(GraphManage.D3DUsable, c.chosen != nullptr);
    if (c.chosen) {
      EXPECT_TRUE(plat::SameGuid(D3D.D3DDeviceDesc.DeviceGuid, c.chosen));
    } else {
      EXPECT_TRUE(LogHasInOrder({"現在の画面モードで使用できる描画デバイスが見つかりませんでした\r\n",
                                 "３Ｄグラフィック描画機能は使用しません\r\n"}));
      EXPECT_EQ(D3D.Direct3D, nullptr);
    }
    // The texture minimum is checked for this case only.
    if (std::string(c.name) == "two HALs: the later") {
      EXPECT_EQ(D3D.TextureSizeMin, 32);
    }
    // Between cases the library is ended, and the device state, Direct3D availability and
    // window-mode preset are put back. The next Start then runs from the same state as the first.
    EndLibrary();
    ResetDeviceState();
    plat::test::SetDirect3DAvailable(true);
    PresetWindowMode(0);
  }
}

// Worked cases: a minimum side of 1 is raised to 32, while 64 stays 64. A maximum of 0 x 0 becomes
// 256. For 2048 x 1024 the smaller side, 1024, is the maximum.
TEST_F(D3DLifecycle, TextureSizeLimits) {
  const struct {
    uint32_t minSide, maxW, maxH;
    int min, max;
  } cases[] = {{1, 2048, 2048, 32, 2048}, {64, 0, 0, 64, 256}, {1, 2048, 1024, 32, 1024}};
  for (const auto& c : cases) {
    plat::test::SetD3dDevices({Offer(&plat::kD3dHalDevice, plat::kBitDepth16, c.minSide, c.maxW, c.maxH)});
    Start();
    EXPECT_EQ(D3D.TextureSizeMin, c.min);
    EXPECT_EQ(D3D.TextureSizeMax, c.max);
    EndLibrary();
    ResetDeviceState();
    plat::test::SetDirect3DAvailable(true);
    PresetWindowMode(0);
  }
}

// Without a 16-bit depth format of plain depth the start fails, even with
// no depth buffer asked for.
TEST_F(D3DLifecycle, OnlyStencilOrDeepDepthFormatsRefuseTheStart) {
  // Neither offered depth format is a plain 16-bit one, so Direct3D is refused. CoarseBlendFlag
  // then reads 1, as on a machine without Direct3D.
  plat::test::SetD3dZBufferFormats({plat::test::D3dFormatDepth(32, true), plat::test::D3dFormatDepth(24, false)});
  Start();
  EXPECT_FALSE(GraphManage.D3DUsable);
  EXPECT_TRUE(LogHasInOrder({"使用可能なＺバッファが見つかりませんでした\r\n"}));
  EXPECT_EQ(CoarseBlendFlag, 1);
}

TEST_F(D3DLifecycle, TextureFormatSorting) {
  const plat::DdPixelFormat p565 = D3dFormatRgb(16, 0xF800, 0x07E0, 0x001F),
                            p555 = D3dFormatRgb(16, 0x7C00, 0x03E0, 0x001F),
                            p444 = D3dFormatRgb(16, 0x0F00, 0x00F0, 0x000F),
                            x888 = D3dFormatRgb(32, 0xFF0000, 0xFF00, 0xFF),
                            bgr = D3dFormatRgb(32, 0xFF, 0xFF00, 0xFF0000),
                            a4444 = D3dFormatRgb(16, 0x0F00, 0x00F0, 0x000F, 0xF000);
  plat::DdPixelFormat luminance = p565;
  luminance.Flags |= plat::kPfLuminance;
  const struct {
    const char* name;
    std::vector<plat::DdPixelFormat> formats;
    // The expected green mask of the plain 16-bit slot, red mask of the plain 32-bit slot and
    // alpha mask of the 16-bit alpha slot.
    uint32_t plain16Green, plain32Red, alpha16Alpha;
  } cases[] = {
      {"second like the screen", {p555, p565}, 0x07E0, 0xF800, 0xF000},
      {"none like the screen: the first", {p555, p444}, 0x03E0, 0x7C00, 0xF000},
      {"several 32-bit: the last", {p565, x888, bgr}, 0x07E0, 0xFF, 0xF000},
      {"only 16-bit plain: copied everywhere", {p565}, 0x07E0, 0xF800, 0},
      {"luminance passed over", {luminance, p555}, 0x03E0, 0x7C00, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<plat::DdPixelFormat> formats = c.formats;
    // A4444 is appended to every case except the two whose names start with "only" and "lum".
    // Those cases have no alpha format, so the alpha slot's mask is 0.
    if (std::string(c.name).rfind("only", 0) != 0 && std::string(c.name).rfind("lum", 0) != 0) formats.push_back(a4444);
    plat::test::SetD3dTextureFormats(formats);
    Start();
    ASSERT_TRUE(GraphManage.D3DUsable);
    const TextureFormatEntry* t = D3D.TextureFormatTable;
    EXPECT_EQ(t[kPlain16].Info.GreenMask, c.plain16Green);
    EXPECT_EQ(t[kPlain32].Info.RedMask, c.plain32Red);
    EXPECT_EQ(t[kAlpha16].Info.AlphaMask, c.alpha16Alpha);
    // When the 16-bit alpha format exists, the 32-bit alpha slot holds it too, since no 32-bit
    // alpha format is offered. Otherwise it copies the plain 16-bit format's size.
    EXPECT_EQ(t[kAlpha32].Info.BitsPerPixel, c.alpha16Alpha ? 16 : t[kPlain16].Info.BitsPerPixel);
    EXPECT_EQ(t[kKeyAlpha].Info.BitsPerPixel, 0) << "never filled in";
    // Without A1R5G5B5 a 16-bit key-as-alpha texture takes the 16-bit
    // alpha format.
    EXPECT_EQ(GetTextureColorFormat(0, 1, 0), &t[kAlpha16].Info);
    EndLibrary();
    ResetDeviceState();
    plat::test::SetDirect3DAvailable(true);
    PresetWindowMode(0);
  }
  // With only A4444 offered there is no plain 16-bit format, and the start is refused with a log
  // line.
  plat::test::SetD3dTextureFormats({p444, a4444});
  plat::test::SetD3dTextureFormats({a4444});
  Start();
  EXPECT_FALSE(GraphManage.D3DUsable) << "no 16-bit plain format";
  EXPECT_TRUE(LogHasInOrder({"使用可能なテクスチャフォーマットが見つかりませんでした\r\n"}));
}

TEST_F(D3DLifecycle, FormatRuleAndSettings) {
  StartD3D();
  const TextureFormatEntry* t = D3D.TextureFormatTable;
  // The result depends only on the three arguments. (0,0,0) gives plain 16 and (0,0,1) plain 32.
  // (0,1,0) gives key-alpha and (0,1,1) 32-bit alpha. (1,1,0) gives 16-bit alpha and (1,0,1)
  // 32-bit alpha.
  EXPECT_EQ(GetTextureColorFormat(0, 0, 0), &t[kPlain16].Info);
  EXPECT_EQ(GetTextureColorFormat(0, 0, 1), &t[kPlain32].Info);
  EXPECT_EQ(GetTextureColorFormat(0, 1, 0), &t[kKeyAlpha].Info);
  EXPECT_EQ(GetTextureColorFormat(0, 1, 1), &t[kAlpha32].Info);
  EXPECT_EQ(GetTextureColorFormat(1, 1, 0), &t[kAlpha16].Info);
  EXPECT_EQ(GetTextureColorFormat(1, 0, 1), &t[kAlpha32].Info);

  // A depth of 24 is refused, and the depth in force stays 16.
  EXPECT_EQ(SetTextureColorDepth(24), -1);
  EXPECT_EQ(GetTextureColorDepth(), 16);
  EXPECT_EQ(SetTextureColorDepth(32), 0);
  // Any nonzero argument enables splitting, so 5 leaves the disabled flag at 0.
  SetTextureSplitEnable(5);
  EXPECT_EQ(D3D.TextureSplitDisabled, 0);
  SetTextureSplitEnable(0);
  EXPECT_EQ(D3D.TextureSplitDisabled, 1);
  SetColorKeyAsAlpha(1);
  SetImageConvertFlag(2);
  // A screen-mode set-up starts Direct3D afresh: the settings go back to
  // their defaults, the depth follows the screen.
  SetScreenMode(640, 480, 32, -1);
  // After SetScreenMode at 32 bits, splitting, colour key as alpha and the conversion flag are
  // back to their defaults, and the texture depth is 32.
  EXPECT_EQ(D3D.TextureSplitDisabled, 0);
  EXPECT_EQ(GetColorKeyAsAlpha(), 0);
  EXPECT_EQ(GetImageConvertFlag(), 0);
  EXPECT_EQ(GetTextureColorDepth(), 32);
}

// Turning colour key as alpha on switches the device's colour key off.
TEST_F(D3DLifecycle, ColorKeyAsAlphaSwitchesTheDeviceKeyOff) {
  // The first draw turns the device's colour key on. Enabling colour key as alpha afterwards
  // issues exactly one render-state call, which turns it off.
  StartD3D();
  const int g = MakeGraphic3D(4, 4, {0x123456});
  DrawGraph(0, 0, g, 1);
  ASSERT_EQ(Device().ColorKey, 1);
  Record();
  SetColorKeyAsAlpha(1);
  ASSERT_EQ(Calls("SetRenderState").size(), 1u);
  EXPECT_EQ(Calls("SetRenderState")[0].a, plat::kRsColorKeyEnable);
  EXPECT_EQ(Calls("SetRenderState")[0].b, 0u);
  EXPECT_EQ(D3D.ColorKeyInUse, 0);
}

TEST_F(D3DLifecycle, DepthBufferAskedBeforeStartIsMadeWithEveryStart) {
  // Asked for before the start, the depth buffer is made during the start and attached to the back
  // surface.
  CreateZBuffer();
  StartD3D();
  ASSERT_NE(D3D.ZBufferSurface, nullptr);
  EXPECT_EQ(plat::GetDdAttachedDepth(GetBackSurface()), D3D.ZBufferSurface);
  // Asked again while running: nothing changes.
  plat::DdSurface* first = D3D.ZBufferSurface;
  CreateZBuffer();
  EXPECT_EQ(D3D.ZBufferSurface, first);
  // The value 2 is stored in the device record as given.
  SetZBufferEnable(2);
  EXPECT_EQ(Device().ZEnable, 2);
  SetScreenMode(640, 480, 32, -1);
  EXPECT_NE(D3D.ZBufferSurface, nullptr) << "the request survives a screen-mode change";
  // A clear fills it with the far value.
  ClearDrawScreen();
  // The first 16-bit value of the buffer after a clear is the far value, 0xFFFF.
  void* p = nullptr;
  plat::GetDdSurfaceMemory(D3D.ZBufferSurface, &p, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(*static_cast<uint16_t*>(p), 0xFFFF);
  DeleteZBuffer();
  EXPECT_EQ(D3D.ZBufferSurface, nullptr);
  EXPECT_EQ(Device().ZEnable, 0);
  EXPECT_EQ(plat::GetDdAttachedDepth(GetBackSurface()), nullptr);
  // Clears the request directly after the buffer is gone.
  D3D.ZBufferRequested = 0;
}

TEST_F(D3DLifecycle, ReleaseAndRestoreAroundALostDisplay) {
  StartD3D();
  int cells[8];
  std::vector<uint32_t> sheet(128 * 64, 0x336699);
  GraphImage image{};
  SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  image.width = 128, image.height = 64, image.pitch = 128 * 4, image.pixels = sheet.data();
  // A 128 x 64 sheet is cut into eight 32 x 32 cells, four across and two down. All eight share
  // one texture.
  ASSERT_EQ(CreateDivGraphFromGraphImage(&image, 8, 4, 2, 32, 32, cells, 1, 0), 0);
  const TexData* t0 = GraphTile(GetGraphData(cells[0]), 0);
  ASSERT_EQ(t0->Surface, GraphTile(GetGraphData(cells[7]), 0)->Surface) << "one shared texture";
  const int surfaces = plat::test::LiveSurfaceCount();

  // Release clears every tile's surface and marks it for re-creation, but keeps the device record.
  // A second release only logs that the object is already released and returns 0.
  EXPECT_EQ(ReleaseDirect3D(), 0);
  EXPECT_EQ(D3D.Direct3D, nullptr);
  EXPECT_EQ(t0->Surface, nullptr);
  EXPECT_EQ(t0->Recreate, 1);
  EXPECT_EQ(Device().Used, 1) << "the record and its cache stay";
  EXPECT_EQ(ReleaseDirect3D(), 0);
  EXPECT_TRUE(LogHasInOrder({"Ｄｉｒｅｃｔ３Ｄオブジェクトを解放しました\r\n",
                             "Ｄｉｒｅｃｔ３Ｄオブジェクトは既に解放されています\r\n"}));
  EXPECT_EQ(DrawGraph(0, 0, cells[0], 0), -1) << "nothing reaches a released device";

  // Restore makes the shared texture again, with the same number of live surfaces as before. A
  // second restore only logs that the object is already there.
  EXPECT_EQ(RestoreDirect3D(), 0);
  EXPECT_NE(t0->Surface, nullptr);
  EXPECT_EQ(t0->Surface, GraphTile(GetGraphData(cells[5]), 0)->Surface) << "shared again";
  EXPECT_EQ(plat::test::LiveSurfaceCount(), surfaces);
  EXPECT_EQ(RestoreDirect3D(), 0);
  EXPECT_TRUE(LogHasInOrder({"Ｄｉｒｅｃｔ３Ｄオブジェクトは既に取得されています\r\n"}));
  EXPECT_EQ(DrawGraph(0, 0, cells[0], 0), 0);

  // A device that cannot be made again leaves the row out of use.
  ReleaseDirect3D();
  // The next device creation fails. RestoreDirect3D still returns 0, but leaves no device, so both
  // graphics and shapes are refused.
  plat::test::FailNext(plat::Fault::D3dCreateDevice);
  EXPECT_EQ(RestoreDirect3D(), 0);
  EXPECT_TRUE(LogHasInOrder({"３Ｄデバイスの作成に失敗しました\r\n"}));
  EXPECT_EQ(GetD3DDevice(), nullptr);
  EXPECT_EQ(IsD3DDrawingActive(), 0);
  EXPECT_EQ(DrawGraph(0, 0, cells[0], 0), -1);
  EXPECT_EQ(DrawBox(0, 0, 4, 4, 0, 1), -1) << "shapes are refused too";
}

TEST_F(D3DLifecycle, WholeDisplayLossKeepsTilesAndWhatWasNotLost) {
  StartD3D();
  WriteSolidBmp("green.bmp", 8, 8, 0x00FF00);
  const int g = LoadGraph("green.bmp");
  const int memory = MakeGraphic3D(8, 8, {0xFF0000});
  const int lostMemory = MakeGraphic3D(8, 8, {0xFF0000});
  // The app is deactivated and every surface is marked lost, with one memory-made texture marked
  // lost explicitly. The app is then reactivated.
  plat::test::InjectActivation(false);
  plat::test::MarkAllSurfacesLost();
  // Managed textures live in system memory and survive; this one is lost.
  plat::test::MarkSurfaceLost(GraphTile(GetGraphData(lostMemory), 0)->Surface);
  plat::test::InjectActivation(true);
  // Services until the app is active, for at most ten rounds; one more ServiceMessages call
  // follows the loop.
  for (int i = 0; i < 10 && ServiceMessages() == 0 && !IsAppActive(); ++i) {
  }
  ServiceMessages();
  ASSERT_TRUE(GraphManage.D3DUsable);
  ASSERT_NE(GetD3DDevice(), nullptr);
  ASSERT_NE(GetGraphData(g), nullptr);
  ClearDrawScreen();
  EXPECT_EQ(DrawGraph(2, 2, g, 0), 0);
  EXPECT_EQ(DrawGraph(20, 2, memory, 0), 0) << "graphics made from memory keep their tiles";
  EXPECT_EQ(DrawGraph(40, 2, lostMemory, 0), 0);
  const auto back = BackPixels();
  // On the 16-bit back buffer, green reads 0x07E0 and red reads 0xF800. The never-refilled texture
  // leaves the cleared black, 0.
  EXPECT_EQ(BackPixel(back, 3, 3), 0x07E0u) << "graphics from files are loaded again";
  EXPECT_EQ(BackPixel(back, 21, 3), 0xF800u) << "and what was not lost keeps its pixels";
  EXPECT_EQ(BackPixel(back, 41, 3), 0u) << "a lost texture made from memory is not refilled";
}

TEST_F(D3DLifecycle, AMachineWithoutDirect3DDrawsThroughDirectDraw) {
  // Without Direct3D, the coarse-blend and no-3D-surfaces flags are set. The graphic gets BackEnd
  // 0, and DrawGraph writes red 0xF800 at (1, 1) through DirectDraw.
  plat::test::SetDirect3DAvailable(false);
  Start();
  EXPECT_FALSE(GraphManage.D3DUsable);
  EXPECT_EQ(CoarseBlendFlag, 1);
  EXPECT_EQ(GetNo3DSurfacesFlag(), 1);
  const int g = MakeGraphic3D(4, 4, {0xFF0000});
  EXPECT_EQ(GetGraphData(g)->BackEnd, 0);
  SetDrawScreen(-2);
  EXPECT_EQ(DrawGraph(1, 1, g, 0), 0);
  EXPECT_EQ(BackPixel(BackPixels(), 1, 1), 0xF800u);
}
