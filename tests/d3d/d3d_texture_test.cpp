// Texture tiles (the cut of a graphic into textures, divided sets sharing a
// texture, derived graphics, the tile table) and the transfers into them.
#include "../graphics/image_fixtures.h"
#include "d3d_fixture.h"

namespace {

// A device whose textures are 32 to 256 texels a side.
void OfferMax256(uint32_t caps = plat::kTexCapsPow2) {
  plat::test::D3dDeviceOffer o{&plat::kD3dHalDevice, "hal", {}};
  o.desc.DeviceGuid = &plat::kD3dHalDevice;
  o.desc.RenderBitDepths = plat::kBitDepth16 | plat::kBitDepth32;
  o.desc.TriTextureCaps = caps;
  o.desc.MinTextureWidth = o.desc.MinTextureHeight = 1;
  o.desc.MaxTextureWidth = o.desc.MaxTextureHeight = 256;
  plat::test::SetD3dDevices({o});
}

std::vector<int> Split(int length) {
  std::vector<int> sizes(64);
  sizes.resize(size_t(SplitTextureSize(length, sizes.data())));
  return sizes;
}

// Pixel (x, y) of a tile's texture as stored (16-bit textures).
uint32_t TexturePixel(const TexData* t, int x, int y) {
  void* p = nullptr;
  int pitch = 0, bits = 0;
  EXPECT_TRUE(plat::GetDdSurfaceMemory(t->Surface, &p, &pitch, nullptr, nullptr, &bits));
  uint32_t v = 0;
  std::memcpy(&v, static_cast<uint8_t*>(p) + size_t(y) * pitch + size_t(x) * (bits / 8), size_t(bits / 8));
  return v;
}

// A picture whose every pixel tells its place: red x, green y (as 5-6-5
// keeps them).
uint32_t Place(int x, int y) { return uint32_t((x * 8) & 0xF8) << 16 | uint32_t((y * 4) & 0xFC) << 8; }
uint16_t Place565(int x, int y) { return uint16_t(((x & 31) << 11) | ((y & 63) << 5)); }
std::vector<uint32_t> Picture(int w, int h) {
  std::vector<uint32_t> p;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p.push_back(Place(x, y));
  return p;
}

}  // namespace

using D3DTexture = D3DTest;

TEST_F(D3DTexture, SidesAreCutIntoTextureSizes) {
  OfferMax256();
  StartD3D();
  const struct {
    int length;
    std::vector<int> sizes;
  } cases[] = {{640, {256, 256, 128}}, {480, {256, 128, 64, 32}}, {300, {256, 32, 32}}, {200, {128, 64, 32}},
               {120, {128}},           {100, {64, 32, 32}},        {10, {32}},             {256, {256}},
               {65, {64, 32}},         {129, {128, 32}}};
  for (const auto& c : cases) EXPECT_EQ(Split(c.length), c.sizes) << c.length;
  SetTextureSplitEnable(0);
  EXPECT_EQ(Split(10), std::vector<int>{64});
  EXPECT_EQ(Split(640), (std::vector<int>{256, 256, 128})) << "twice 256 exceeds the largest texture";
}

TEST_F(D3DTexture, GraphicTilesFollowTheCut) {
  OfferMax256();
  StartD3D();
  const int big = MakeGraphic3D(640, 480, Picture(640, 480));
  GraphData* g = GetGraphData(big);
  ASSERT_EQ(g->PieceCount, 12);
  const TexData* last = GraphTile(g, 11);
  EXPECT_EQ(last->X, 512);
  EXPECT_EQ(last->Y, 448);
  EXPECT_EQ(last->TextureWidth, 128);
  EXPECT_EQ(last->TextureHeight, 32);
  EXPECT_EQ(last->UsedWidth, 128);
  EXPECT_EQ(last->UsedHeight, 32);
  // Each tile holds its own part of the picture.
  EXPECT_EQ(TexturePixel(last, 3, 5), Place565(515, 453));
  EXPECT_EQ(TexturePixel(GraphTile(g, 5), 0, 0), Place565(256, 256));

  const int small = MakeGraphic3D(10, 10, {0xFFFFFF});
  const TexData* t = GraphTile(GetGraphData(small), 0);
  EXPECT_EQ(t->TextureWidth, 32);
  EXPECT_EQ(t->UsedWidth, 10);
  EXPECT_FLOAT_EQ(t->Quad[3].u, 10.0f / 32.0f);
  EXPECT_FLOAT_EQ(t->Quad[3].x, 10.0f);
  EXPECT_EQ(t->Quad[3].diffuse, 0xFFFFFFFFu);
}

TEST_F(D3DTexture, SquareOnlyDevicesCutTilesIntoSquares) {
  OfferMax256(plat::kTexCapsPow2 | plat::kTexCapsSquareOnly);
  StartD3D();
  const int h = MakeGraphic3D(640, 256, {0x123456});
  GraphData* g = GetGraphData(h);
  ASSERT_EQ(g->PieceCount, 4);
  const TexData* cut = GraphTile(g, 2);
  EXPECT_EQ(cut->X, 512);
  EXPECT_EQ(cut->Y, 0);
  EXPECT_EQ(cut->TextureWidth, 128);
  EXPECT_EQ(cut->TextureHeight, 128);
  const TexData* after = GraphTile(g, 3);
  EXPECT_EQ(after->X, 512);
  EXPECT_EQ(after->Y, 128);
}

// More tiles than a graphic can hold are refused before any is made.
TEST_F(D3DTexture, AGraphicOfMoreThan64TilesIsRefused) {
  OfferMax256();
  StartD3D();
  GraphData g{};
  g.Width = 4096;
  g.Height = 1280;
  const int before = D3D.TexCount;
  EXPECT_EQ(G_D3D_CreateGraphSurfaces(&g), -1);
  EXPECT_EQ(D3D.TexCount, before);
  g.Width = 2048;
  g.Height = 2048;
  EXPECT_EQ(G_D3D_CreateGraphSurfaces(&g), 0) << "64 tiles fit";
  EXPECT_EQ(g.PieceCount, 64);
  EXPECT_EQ(G_D3D_DeleteGraphSurfaces(&g), 0);
}

TEST_F(D3DTexture, TileTableHighWater) {
  StartD3D();
  const int base = D3D.TexHighWater;
  const int a = MakeGraphic3D(8, 8, {1}), b = MakeGraphic3D(8, 8, {2}), c = MakeGraphic3D(8, 8, {3});
  EXPECT_EQ(D3D.TexHighWater, base + 3);
  DeleteGraph(b);
  EXPECT_EQ(D3D.TexHighWater, base + 3) << "a lower slot leaves it";
  DeleteGraph(c);
  EXPECT_EQ(D3D.TexHighWater, base + 1) << "past every free slot below";
  DeleteGraph(a);
  EXPECT_EQ(D3D.TexHighWater, base);
}

TEST_F(D3DTexture, DividedSetsShareATextureWhenTheWholeImageFits) {
  StartD3D();
  const int surfaces = plat::test::LiveSurfaceCount();
  auto makeSet = [](int xNum, int yNum, int* out) {
    std::vector<uint32_t> px = Picture(xNum * 32, yNum * 32);
    GraphImage image{};
    SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    image.width = xNum * 32, image.height = yNum * 32, image.pitch = image.width * 4, image.pixels = px.data();
    return CreateDivGraphFromGraphImage(&image, xNum * yNum, xNum, yNum, 32, 32, out, 1, 0);
  };
  int shared[8], own[3];
  ASSERT_EQ(makeSet(4, 2, shared), 0);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), surfaces + 1);
  const TexData* t5 = GraphTile(GetGraphData(shared[5]), 0);
  EXPECT_EQ(t5->TextureWidth, 128);
  EXPECT_EQ(t5->TextureHeight, 64);
  EXPECT_EQ(t5->OffsetX, 32);
  EXPECT_EQ(t5->OffsetY, 32);
  EXPECT_FLOAT_EQ(t5->Quad[0].u, 0.25f);
  EXPECT_EQ(TexturePixel(t5, t5->OffsetX + 1, t5->OffsetY + 2), Place565(33, 34));
  ASSERT_EQ(makeSet(3, 1, own), 0) << "96 across splits: no sharing";
  EXPECT_EQ(plat::test::LiveSurfaceCount(), surfaces + 4);
  // Members come and go; the texture stays until the last.
  for (int i = 0; i < 7; ++i) DeleteGraph(shared[i]);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), surfaces + 4);
  DeleteGraph(shared[7]);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), surfaces + 3);
}

// A derived graphic uses its parent's textures: from the one tile that
// holds its rectangle, positioned from 0, at the parent tile's offset.
TEST_F(D3DTexture, DerivedGraphicsReuseTheParentsTextures) {
  OfferMax256();
  StartD3D();
  const int parent = MakeGraphic3D(640, 64, Picture(640, 64));
  const int child = DeriveGraph(300, 10, 100, 50, parent);
  GraphData* c = GetGraphData(child);
  ASSERT_EQ(c->PieceCount, 1);
  const TexData* t = GraphTile(c, 0);
  EXPECT_EQ(t->Surface, GraphTile(GetGraphData(parent), 1)->Surface);
  EXPECT_EQ(t->X, 0);
  EXPECT_EQ(t->OffsetX, 300 - 256);
  EXPECT_EQ(t->OffsetY, 10);
  // Derived again from the one-tile child: offsets add up.
  const int grandchild = DeriveGraph(5, 6, 20, 20, child);
  const TexData* gt = GraphTile(GetGraphData(grandchild), 0);
  EXPECT_EQ(gt->OffsetX, 300 - 256 + 5);
  EXPECT_EQ(gt->OffsetY, 16);
  ClearDrawScreen();
  DrawGraph(0, 0, grandchild, 0);
  EXPECT_EQ(BackPixel(BackPixels(), 2, 3), Place565(307, 19));
  // Spanning two parent tiles gives one tile from each.
  const int across = DeriveGraph(250, 0, 20, 8, parent);
  EXPECT_EQ(GetGraphData(across)->PieceCount, 2);
  EXPECT_EQ(GraphTile(GetGraphData(across), 1)->X, 6);
}

// A texture that cannot be locked is filled through a system-memory
// texture and the device's load, with the same pixels.
TEST_F(D3DTexture, TransferWithoutALockGoesThroughATemporaryTexture) {
  StartD3D();
  const int direct = MakeGraphic3D(16, 16, Picture(16, 16));
  Record();
  plat::test::FailNext(plat::Fault::DdrawLock);
  const int loaded = MakeGraphic3D(16, 16, Picture(16, 16));
  EXPECT_EQ(Calls("Load").size(), 1u);
  const TexData* a = GraphTile(GetGraphData(direct), 0);
  const TexData* b = GraphTile(GetGraphData(loaded), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(TexturePixel(b, x, y), TexturePixel(a, x, y)) << x << "," << y;
}

TEST_F(D3DTexture, TransfersIntoSharedTexturesAndRectangles) {
  OfferMax256();
  StartD3D();
  // One transfer fills the whole set and clears every member's reload flag.
  int cells[8];
  std::vector<uint32_t> px = Picture(128, 64);
  GraphImage image{};
  SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  image.width = 128, image.height = 64, image.pitch = 128 * 4, image.pixels = px.data();
  ASSERT_EQ(CreateDivGraphFromGraphImage(&image, 8, 4, 2, 32, 32, cells, 1, 0), 0);
  GraphData* list[8];
  for (int i = 0; i < 8; ++i) list[i] = GetGraphData(cells[i]), list[i]->ReloadNeeded = 1;
  // An image smaller than the texture fills its own part only.
  std::vector<uint32_t> small(40 * 20, 0xFFFFFF);
  GraphImage smallImage = image;
  smallImage.width = 40, smallImage.height = 20, smallImage.pitch = 160, smallImage.pixels = small.data();
  ASSERT_EQ(G_D3D_TransferImageToDivGraph(nullptr, nullptr, nullptr, list, 8, 0, &smallImage, nullptr), 0);
  for (GraphData* g : list) EXPECT_EQ(g->ReloadNeeded, 0);
  const TexData* t = GraphTile(list[0], 0);
  EXPECT_EQ(TexturePixel(t, 39, 19), 0xFFFFu);
  EXPECT_EQ(TexturePixel(t, 40, 19), Place565(40, 19));

  // A rectangle into one 256 x 256 tile lands at the destination...
  const int one = MakeGraphic3D(256, 256, {0});
  const RECT r16{0, 0, 16, 16};
  ASSERT_EQ(BltImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, &r16, 100, 50, one, 0), 0);
  const TexData* ot = GraphTile(GetGraphData(one), 0);
  EXPECT_EQ(TexturePixel(ot, 115, 65), Place565(15, 15));
  EXPECT_EQ(TexturePixel(ot, 116, 65), 0u);
  // ...and is cut at the tile's edge.
  ASSERT_EQ(BltImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, &r16, 250, 0, one, 0), 0);
  EXPECT_EQ(TexturePixel(ot, 255, 0), Place565(5, 0));
  // Over two tiles of a wide graphic, each takes its own part.
  const int wide = MakeGraphic3D(640, 32, {0});
  ASSERT_EQ(BltImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, &r16, 250, 4, wide, 0), 0);
  EXPECT_EQ(TexturePixel(GraphTile(GetGraphData(wide), 0), 255, 4), Place565(5, 0));
  EXPECT_EQ(TexturePixel(GraphTile(GetGraphData(wide), 1), 0, 4), Place565(6, 0));
  EXPECT_EQ(TexturePixel(GraphTile(GetGraphData(wide), 1), 9, 19), Place565(15, 15));
  EXPECT_EQ(TexturePixel(GraphTile(GetGraphData(wide), 1), 10, 19), 0u);
  // A rectangle reaching outside the image is cut to it.
  const RECT outside{120, 60, 200, 90};
  ASSERT_EQ(BltImageRectToGraph(nullptr, nullptr, nullptr, nullptr, 0, &image, nullptr, &outside, 0, 0, one, 0), 0);
  EXPECT_EQ(TexturePixel(ot, 7, 3), Place565(127, 63));
}

// With colour key as alpha, a 16-bit texture gets alpha 0 exactly where the
// transparent colour is.
TEST_F(D3DTexture, ColorKeyAsAlphaMakesTheKeyTransparent) {
  StartD3D();
  SetColorKeyAsAlpha(1);
  SetTransColor(255, 0, 255);
  const int g = MakeGraphic3D(2, 1, {0xFF00FF, 0x00FF00});
  const TexData* t = GraphTile(GetGraphData(g), 0);
  EXPECT_EQ(t->KeyAsAlpha, 1);
  EXPECT_EQ(TexturePixel(t, 0, 0) & 0x8000, 0u);
  EXPECT_EQ(TexturePixel(t, 1, 0), 0x8000u | 0x03E0u);
  // Drawn with transparency the key shows the screen; without, it covers.
  ClearDrawScreen();
  FillBack(0x001F);
  Record();
  DrawGraph(0, 0, g, 1);
  EXPECT_EQ(Device().AlphaTextureMode, 1);
  auto back = BackPixels();
  EXPECT_EQ(BackPixel(back, 0, 0), 0x001Fu);
  EXPECT_EQ(BackPixel(back, 1, 0), 0x07E0u);
  DrawGraph(0, 0, g, 0);
  EXPECT_EQ(Device().AlphaTextureMode, 0);
  EXPECT_EQ(BackPixel(BackPixels(), 0, 0), 0xF81Fu);
  for (const auto& c : Calls("SetRenderState"))
    EXPECT_FALSE(c.a == plat::kRsColorKeyEnable && c.b == 1) << "the device key stays off";
}

TEST_F(D3DTexture, CopyScreenToGraphChecksItsRectangle) {
  StartD3D();
  const int g = MakeGraphic3D(32, 32, {0});
  FillBack(0xF800);
  EXPECT_EQ(CopyScreenToGraph(5, 5, 5, 20, g, 1), -1);
  EXPECT_EQ(CopyScreenToGraph(640, 5, 672, 20, g, 1), 0);
  EXPECT_EQ(TexturePixel(GraphTile(GetGraphData(g), 0), 0, 0), 0u) << "nothing copied at the edge";
  ASSERT_EQ(CopyScreenToGraph(10, 10, 42, 42, g, 1), 0);
  EXPECT_EQ(TexturePixel(GraphTile(GetGraphData(g), 0), 31, 31), 0xF800u);
}

TEST_F(D3DTexture, LocksNest) {
  StartD3D();
  const int g = MakeGraphic3D(16, 16, {0});
  int pitch = 0;
  void* bits = nullptr;
  ASSERT_EQ(LockGraph(g, &pitch, &bits), 0);
  ASSERT_EQ(LockGraph(g, &pitch, &bits), 0);
  const TexData* t = GraphTile(GetGraphData(g), 0);
  UnlockGraph(g);
  EXPECT_EQ(t->LockCount, 1);
  UnlockGraph(g);
  EXPECT_EQ(t->LockCount, 0);
  int p2 = 0;
  void* b2 = nullptr;
  EXPECT_TRUE(plat::LockDdSurface(t->Surface, 0, &p2, &b2)) << "unlocked for real";
  plat::UnlockDdSurface(t->Surface);
}

namespace {

// A 64 x 48 RGBA picture: an opaque shape (a black pixel in it) on a
// transparent ground whose pixels each carry a colour of their own. Its
// sides cut into 64 and 32 + 32, so a graphic of it has two tiles.
void WriteIcon(const char* name) {
  std::vector<uint16_t> s;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool shape = x >= 12 && x < 52 && y >= 10 && y < 40;
      const bool black = x == 30 && y == 20;
      s.insert(s.end(), {uint16_t(black ? 0 : x * 4 + 1), uint16_t(black ? 0 : y * 5 + 2),
                         uint16_t(black ? 0 : (x * 7 + y * 3) & 0xFF), uint16_t(shape ? 255 : 0)});
    }
  WriteFileBytes(name, MakePng(64, 48, 6, 8, s));
}

// An 0xAARRGGBB pixel as a texture of the screen's depth holds it.
uint32_t InTexture(uint32_t argb, int bits) {
  if (bits == 32) return argb;
  return (argb >> 16 & 0xF000) | (argb >> 12 & 0x0F00) | (argb >> 8 & 0x00F0) | (argb >> 4 & 0x000F);
}

// Every pixel a lock of a graphic shows, against the decoded picture at
// (x0, y0) of it.
void ExpectLockShows(int handle, const GraphImage& picture, int x0, int y0, int bits) {
  int w = 0, h = 0, pitch = 0;
  void* pixels = nullptr;
  GetGraphSize(handle, &w, &h);
  ASSERT_EQ(LockGraph(handle, &pitch, &pixels), 0);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t v = 0;
      std::memcpy(&v, static_cast<uint8_t*>(pixels) + size_t(y) * pitch + size_t(x) * (bits / 8), size_t(bits / 8));
      const uint32_t expected = InTexture(GetGraphImagePixel(&picture, x0 + x, y0 + y), bits);
      if (v != expected && wrong++ < 5)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << std::hex << v << " not " << expected;
    }
  EXPECT_EQ(wrong, 0);
  UnlockGraph(handle);
}

}  // namespace

// A lock shows the graphic's own pixels, transparent ones included, however
// they lie in textures: over several tiles, at an offset in a divided set's
// shared texture, and across the tiles of a derived graphic.
class D3DLockDepth : public D3DTest, public ::testing::WithParamInterface<int> {};

TEST_P(D3DLockDepth, LockShowsEveryPixelOfTheGraphic) {
  const int bits = GetParam();
  StartD3D(bits);
  WriteIcon("icon.png");
  GraphImage picture{};
  ASSERT_EQ(LoadGraphImage("icon.png", nullptr, 0, 0, &picture, 0), 0);
  const int whole = LoadGraph("icon.png");
  ASSERT_EQ(GetGraphData(whole)->PieceCount, 2);
  ExpectLockShows(whole, picture, 0, 0, bits);
  int cells[8];
  ASSERT_EQ(LoadDivGraph("icon.png", 8, 4, 2, 16, 16, cells), 0);
  ASSERT_EQ(GetSurfaceManageData(GraphTile(GetGraphData(cells[0]), 0)->SurfaceRecord)->Kind, 1);
  ExpectLockShows(cells[6], picture, 32, 16, bits);
  const int derived = DeriveGraph(8, 24, 40, 16, whole);
  ASSERT_EQ(GetGraphData(derived)->PieceCount, 2);
  ExpectLockShows(derived, picture, 8, 24, bits);
  FreeGraphImage(&picture);
}

INSTANTIATE_TEST_SUITE_P(Depths, D3DLockDepth, ::testing::Values(32, 16));

// What the program writes through a lock of a graphic of several tiles
// reaches every tile at the last unlock.
TEST_F(D3DTexture, WritesThroughALockReachEveryTile) {
  StartD3D();
  const int g = MakeGraphic3D(48, 48, {0});
  int pitch = 0, again = 0;
  void* pixels = nullptr;
  void* same = nullptr;
  ASSERT_EQ(LockGraph(g, &pitch, &pixels), 0);
  ASSERT_EQ(LockGraph(g, &again, &same), 0);
  EXPECT_EQ(same, pixels);
  const uint16_t v = 0x1234;
  std::memcpy(static_cast<uint8_t*>(pixels) + 40 * pitch + 40 * 2, &v, 2);
  UnlockGraph(g);
  UnlockGraph(g);
  const TexData* last = GraphTile(GetGraphData(g), 3);
  ASSERT_EQ(last->X, 32);
  ASSERT_EQ(last->Y, 32);
  EXPECT_EQ(TexturePixel(last, 8, 8), 0x1234u);
}

// A transfer into a shared texture that the program holds locked goes
// through a temporary texture and gives back the lock level it counted.
TEST_F(D3DTexture, TransferIntoALockedSharedTextureGivesItsLockBack) {
  StartD3D();
  int cells[8];
  std::vector<uint32_t> px = Picture(128, 64);
  GraphImage image{};
  SetColorInfoFromMasks(&image.format, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  image.width = 128, image.height = 64, image.pitch = 128 * 4, image.pixels = px.data();
  ASSERT_EQ(CreateDivGraphFromGraphImage(&image, 8, 4, 2, 32, 32, cells, 1, 0), 0);
  int pitch = 0;
  void* bits = nullptr;
  ASSERT_EQ(LockGraph(cells[0], &pitch, &bits), 0);
  const TexData* t = GraphTile(GetGraphData(cells[0]), 0);
  SurfaceManageData* m = GetSurfaceManageData(t->SurfaceRecord);
  ASSERT_EQ(m->LockCount, 1);
  GraphData* list[8];
  for (int i = 0; i < 8; ++i) list[i] = GetGraphData(cells[i]);
  Record();
  ASSERT_EQ(G_D3D_TransferImageToDivGraph(nullptr, nullptr, nullptr, list, 8, 0, &image, nullptr), 0);
  EXPECT_EQ(Calls("Load").size(), 1u);
  EXPECT_EQ(m->LockCount, 1);
  UnlockGraph(cells[0]);
  EXPECT_EQ(m->LockCount, 0);
}
