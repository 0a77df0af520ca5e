// Graphic pieces and shared surfaces: sharing and reference counts, the
// used length, the table limit, placement, locks and pixel transfer.
#include "ddraw_fixture.h"
#include "platform/gdi_dib.h"

using Surfaces = DeviceTest;

// A child piece made over a parent takes the parent's surface and alpha buffer, and the surface
// record's RefCount counts the pieces on it. The surface is freed only when that count falls to
// zero, so deleting the parent first must leave the child usable.
TEST_F(Surfaces, PiecesShareTheParentSurfaceUntilTheLastGoes) {
  Start();
  const int liveBefore = plat::test::LiveSurfaceCount();
  // A 20 x 10 parent with an alpha buffer, as its first byte shows: a new alpha buffer starts
  // opaque at 255.
  int parent = AddBmpData(20, 10, 0, 0, -1, 0, nullptr, 0, 0, 1);
  ASSERT_GE(parent, 0);
  BmpData* p = BmpDataTable.Data[parent];
  EXPECT_EQ(plat::test::LiveSurfaceCount(), liveBefore + 1);
  EXPECT_EQ(GetSurfaceManageData(p->SurfaceRecord)->RefCount, 1);
  EXPECT_EQ(p->AlphaBuffer[0], 255);

  // The child is offset by (3, 2) inside p. Its Width is its own 5, while SurfaceWidth stays the
  // shared surface's 20.
  int child = AddBmpData(5, 4, 0, 0, -1, 1, p, 3, 2, 0);
  ASSERT_GE(child, 0);
  BmpData* c = BmpDataTable.Data[child];
  EXPECT_EQ(c->Surface, p->Surface);
  EXPECT_EQ(c->AlphaBuffer, p->AlphaBuffer);
  EXPECT_EQ(c->SrcX, 3);
  EXPECT_EQ(c->SrcY, 2);
  EXPECT_EQ(c->Width, 5);
  EXPECT_EQ(c->SurfaceWidth, 20);
  EXPECT_EQ(GetSurfaceManageData(p->SurfaceRecord)->RefCount, 2);

  const int record = p->SurfaceRecord;
  // The parent's slot goes but its surface stays: the live count is unchanged and one reference,
  // the child's, remains.
  DeleteBmpData(parent);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), liveBefore + 1);
  EXPECT_EQ(GetSurfaceManageData(record)->RefCount, 1);
  int pitch;
  void* pixels;
  ASSERT_EQ(LockBmpSurface(child, &pitch, &pixels), 0);  // still a live surface
  UnlockBmpSurface(child);
  // The last reference goes, so the surface is released and its record can no longer be looked up.
  DeleteBmpData(child);
  EXPECT_EQ(plat::test::LiveSurfaceCount(), liveBefore);
  EXPECT_EQ(GetSurfaceManageData(record), nullptr);
}

// UsedLength is one past the highest occupied slot, and a new piece takes the lowest free slot.
// With five pieces at base..base+4, freeing +1 and +3 leaves +4 on top, so the length stays
// base+5. Freeing +4 then drops it past the empty +3 to base+3.
TEST_F(Surfaces, UsedLengthShrinksPastEmptySlotsAndFreedSlotsAreReused) {
  Start();
  // Start-up may own pieces of its own (the font cache): work above them.
  const int base = BmpDataTable.UsedLength;
  ASSERT_EQ(BmpDataTable.Count, base);
  int slot[5];
  for (int& s : slot) s = AddBmpData(4, 4, 0, 0, -1, 0, nullptr, 0, 0, 0);
  // Slots are handed out in order above whatever start-up already holds.
  ASSERT_EQ(slot[4], base + 4);
  DeleteBmpData(base + 1);
  DeleteBmpData(base + 3);
  EXPECT_EQ(BmpDataTable.UsedLength, base + 5);
  DeleteBmpData(base + 4);
  EXPECT_EQ(BmpDataTable.UsedLength, base + 3);
  // The lowest hole, base+1, is filled before any slot above.
  EXPECT_EQ(AddBmpData(4, 4, 0, 0, -1, 0, nullptr, 0, 0, 0), base + 1);
  for (int i : {0, 1, 2}) DeleteBmpData(base + i);
  EXPECT_EQ(BmpDataTable.UsedLength, base);
  EXPECT_EQ(BmpDataTable.Count, base);
}

// The table holds kMaxBmpData pieces. The loop starts from Count so that pieces owned by start-up
// count toward the limit. One more add fails with -1 and a log line.
TEST_F(Surfaces, ThreeThousandPiecesAndNoMore) {
  Start();
  for (int i = BmpDataTable.Count; i < kMaxBmpData; ++i) ASSERT_GE(AddBmpData(1, 1, 0, 0, -1, 0, nullptr, 0, 0, 0), 0);
  EXPECT_EQ(BmpDataTable.Count, kMaxBmpData);
  EXPECT_EQ(AddBmpData(1, 1, 0, 0, -1, 0, nullptr, 0, 0, 0), -1);
  EXPECT_TRUE(LogHasInOrder({"２Ｄグラフィックの量が許容量を越えました\r\n"}));
  // DeleteAllBmpData empties the whole table, start-up's own pieces included, so Count ends at 0
  // and not at the old base.
  EXPECT_EQ(DeleteAllBmpData(), 0);
  EXPECT_EQ(BmpDataTable.Count, 0);
}

// Placement is checked case by case. A 100-wide piece goes to video memory when the flag is on. A
// 641-wide one stays in system memory even with the flag. Flag 0 keeps it out, and any non-zero
// flag such as 5 counts as on.
TEST_F(Surfaces, PlacementFollowsWidthAndTheVideoMemorySwitch) {
  Start();
  DeviceSwitch.No3DSurfaces = 0;
  struct Case {
    int width;
    int videoFlag;
    int inVideo;
  };
  for (const Case& c : {Case{100, 1, 1}, Case{641, 1, 0}, Case{100, 0, 0}, Case{100, 5, 1}}) {
    SetGraphVideoMemoryFlag(c.videoFlag);
    EXPECT_EQ(IsGraphVideoMemoryAllowed(), c.videoFlag != 0);
    int piece = AddBmpData(c.width, 8, 0, 0, -1, 0, nullptr, 0, 0, 0);
    ASSERT_GE(piece, 0);
    EXPECT_EQ(BmpDataTable.Data[piece]->InVideoMemory, c.inVideo) << c.width << " " << c.videoFlag;
    DeleteBmpData(piece);
  }
  // Out of video memory the surface falls back to system memory.
  plat::test::SetVideoMemorySize(1024);
  int small = AddBmpData(100, 8, 0, 0, -1, 0, nullptr, 0, 0, 0);
  ASSERT_GE(small, 0);
  EXPECT_EQ(BmpDataTable.Data[small]->InVideoMemory, 0);
  DeleteBmpData(small);
  // With No3DSurfaces set, a piece is kept in system memory even though the video flag is still on
  // from the loop.
  DeviceSwitch.No3DSurfaces = 1;
  int piece = AddBmpData(100, 8, 0, 0, -1, 0, nullptr, 0, 0, 0);
  EXPECT_EQ(BmpDataTable.Data[piece]->InVideoMemory, 0);
  DeleteBmpData(piece);
}

// Locking the back buffer (-2) disables drawing until the unlock. A second lock is refused with -1
// but still reports the same pitch and memory. One unlock ends the lock, and a second unlock is
// refused.
TEST_F(Surfaces, LockingTwiceGivesTheSameMemoryAndOneUnlockReleases) {
  Start();
  int pitch1 = 0, pitch2 = 0;
  void *pixels1 = nullptr, *pixels2 = nullptr;
  ASSERT_EQ(LockGraph(-2, &pitch1, &pixels1), 0);
  // 640 pixels at 2 bytes would be 1280 bytes; the pitch is larger.
  EXPECT_GT(pitch1, 640 * 2);  // rows are padded
  EXPECT_EQ(GetDrawStateData()->GraphicsDisabled, 1);
  EXPECT_EQ(LockGraph(-2, &pitch2, &pixels2), -1);
  EXPECT_EQ(pitch2, pitch1);
  EXPECT_EQ(pixels2, pixels1);
  // Deletion waits while anything is locked.
  int piece = AddBmpData(4, 4, 0, 0, -1, 0, nullptr, 0, 0, 0);
  ASSERT_GE(piece, 0);
  // While a lock is held, deletion is put off, so the slot keeps its pointer until after the
  // unlock.
  DeleteBmpData(piece);
  EXPECT_NE(BmpDataTable.Data[piece], nullptr);
  EXPECT_EQ(UnlockBmpSurface(-2), 0);
  EXPECT_EQ(GetDrawStateData()->GraphicsDisabled, 0);
  EXPECT_EQ(UnlockBmpSurface(-2), -1);
  DeleteBmpData(piece);
  EXPECT_EQ(BmpDataTable.Data[piece], nullptr);
}

// The source bytes are blue, green, red, and colours are cut to 5-6-5. Red ff gives 0xF800. The
// bytes 08 04 08 give red 8>>3=1, green 4>>2=1 and blue 8>>3=1, which is 0x0800|0x0020|0x0001 =
// 0x0821.
TEST_F(Surfaces, TransferWritesColourAndAlpha) {
  Start();
  int piece = AddBmpData(3, 2, 0, 0, -1, 0, nullptr, 0, 0, 1);
  ASSERT_GE(piece, 0);
  BmpData* b = BmpDataTable.Data[piece];
  // A 24-bit image without alpha: colours reduced to 5-6-5, alpha opaque.
  uint8_t rgb[2][12] = {{0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00},
                        {0xFF, 0xFF, 0xFF, 0x08, 0x04, 0x08, 0, 0, 0}};
  GraphImage image{};
  SetColorInfoRgb24(&image.format);
  image.width = 3;
  image.height = 2;
  image.pitch = 12;
  image.pixels = rgb;
  // A value of 7 in the alpha buffer shows that the transfer rewrites the alpha, to 255, when no
  // alpha image is given.
  std::memset(b->AlphaBuffer, 7, 6);
  ASSERT_EQ(TransferGraphImageToBmpData(&image, nullptr, 0, 0, piece), 0);
  int pitch;
  void* pixels;
  ASSERT_EQ(LockBmpSurface(piece, &pitch, &pixels), 0);
  auto at = [&](int x, int y) { return static_cast<uint16_t*>(pixels)[y * pitch / 2 + x]; };
  EXPECT_EQ(at(0, 0), 0xF800);
  EXPECT_EQ(at(1, 0), 0x07E0);
  EXPECT_EQ(at(2, 0), 0x001F);
  EXPECT_EQ(at(0, 1), 0xFFFF);
  EXPECT_EQ(at(1, 1), 0x0821);
  UnlockBmpSurface(piece);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b->AlphaBuffer[i], 255);

  // A separate alpha image gives its red channel as the alpha.
  uint8_t alpha[2][4] = {{10, 20, 30}, {40, 50, 60}};
  // An 8-bit alpha image: each byte, padded to a pitch of 4, becomes that pixel's alpha, from 10
  // at the first pixel to 60 at the sixth.
  GraphImage alphaImage{};
  SetColorInfoPalette8(&alphaImage.format);
  alphaImage.width = 3;
  alphaImage.height = 2;
  alphaImage.pitch = 4;
  alphaImage.pixels = alpha;
  ASSERT_EQ(TransferGraphImageToBmpData(&image, &alphaImage, 0, 0, piece), 0);
  EXPECT_EQ(b->AlphaBuffer[0], 10);
  EXPECT_EQ(b->AlphaBuffer[5], 60);
  DeleteBmpData(piece);
}

// On an 8-bit screen each colour becomes the palette index that RgbToScreenColor gives for it.
TEST_F(Surfaces, EightBitTransferTakesTheNearestPaletteEntries) {
  Start(640, 480, 8);
  int piece = AddBmpData(2, 1, 0, 0, -1, 0, nullptr, 0, 0, 0);
  ASSERT_GE(piece, 0);
  uint8_t rgb[8] = {0x00, 0x00, 0xFF, 0xF0, 0xF0, 0xF0};  // red, near-white
  GraphImage image{};
  SetColorInfoRgb24(&image.format);
  image.width = 2;
  image.height = 1;
  image.pitch = 8;
  image.pixels = rgb;
  ASSERT_EQ(TransferGraphImageToBmpData(&image, nullptr, 0, 0, piece), 0);
  int pitch;
  void* pixels;
  ASSERT_EQ(LockBmpSurface(piece, &pitch, &pixels), 0);
  EXPECT_EQ(static_cast<uint8_t*>(pixels)[0], RgbToScreenColor(255, 0, 0));
  EXPECT_EQ(static_cast<uint8_t*>(pixels)[1], RgbToScreenColor(0xF0, 0xF0, 0xF0));
  UnlockBmpSurface(piece);
  DeleteBmpData(piece);
}

// Pixels copy only where the source rectangle, the 2 x 2 image and the 3 x 2 surface overlap, and
// a cut on one side shifts the other. With rect (0,0,2,2) at (2,1), only image pixel (0,0), red,
// lands, at surface (2,1).
TEST_F(Surfaces, TransferIsCutToTheImageAndTheSurface) {
  Start();
  int piece = AddBmpData(3, 2, 0, 0, -1, 0, nullptr, 0, 0, 0);
  ASSERT_GE(piece, 0);
  // A 2 x 2 image of exact size (no padding to read into): red, green / blue, white.
  std::vector<uint8_t> rgb = {0x00, 0x00, 0xF8, 0x00, 0xFC, 0x00, 0xF8, 0x00, 0x00, 0xF8, 0xFC, 0xF8};
  const uint16_t as565[2][2] = {{0xF800, 0x07E0}, {0x001F, 0xFFFF}};
  GraphImage image{};
  SetColorInfoRgb24(&image.format);
  image.width = 2;
  image.height = 2;
  image.pitch = 6;
  image.pixels = rgb.data();
  struct Case {
    RECT rect;
    int x, y;
  };
  const Case cases[] = {
      {{0, 0, 4, 4}, 0, 0},    // larger than the image and the piece
      {{0, 0, 2, 2}, 2, 1},    // only one pixel lands on the surface
      {{-1, 0, 2, 2}, 0, 0},   // a rectangle left of the image moves the destination
      {{0, 0, 2, 2}, -1, 0},   // a destination left of the surface moves the source
      {{0, -1, 2, 2}, 0, -1},  // both above: the two cuts add up
      {{0, 0, 2, 2}, 5, 0},    // wholly beside the surface
  };
  // Each pixel is filled with this value before the transfer, so a pixel left alone stays
  // distinguishable.
  constexpr uint16_t kUntouched = 0x1234;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << " at " << c.x << "," << c.y);
    int pitch;
    void* pixels;
    ASSERT_EQ(LockBmpSurface(piece, &pitch, &pixels), 0);
    auto at = [&](int x, int y) -> uint16_t& { return static_cast<uint16_t*>(pixels)[y * pitch / 2 + x]; };
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) at(x, y) = kUntouched;
    UnlockBmpSurface(piece);
    ASSERT_EQ(TransferImageToBmpData(nullptr, nullptr, nullptr, &c.rect, c.x, c.y, piece, 0, &image, nullptr), 0);
    ASSERT_EQ(LockBmpSurface(piece, &pitch, &pixels), 0);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        // Each surface pixel is mapped back to the image. With rect left -1 and x 0, surface x 1
        // maps to image x 0, and surface x 0 maps to -1, outside the image.
        const int ix = x - c.x + c.rect.left, iy = y - c.y + c.rect.top;
        const bool inside = ix >= std::max<int>(c.rect.left, 0) && ix < std::min<int>(c.rect.right, 2) &&
                            iy >= std::max<int>(c.rect.top, 0) && iy < std::min<int>(c.rect.bottom, 2);
        EXPECT_EQ(at(x, y), inside ? as565[iy][ix] : kUntouched) << x << "," << y;
      }
    }
    UnlockBmpSurface(piece);
  }
  DeleteBmpData(piece);
}

// The alpha for each pixel is the first byte of that pixel in the alpha bitmap, and the read steps
// by that bitmap's own pixel size. At 24 bits the bytes at 0 and 3 give 10 and 20; at 8 bits the
// bytes at 0 and 1 do.
TEST_F(Surfaces, AlphaBitmapGivesTheFirstByteOfEachOfItsPixels) {
  Start();
  int piece = AddBmpData(2, 1, 0, 0, -1, 0, nullptr, 0, 0, 1);
  ASSERT_GE(piece, 0);
  std::vector<uint8_t> colour(8, 0);
  // A black 2 x 1 colour bitmap of 24 bits, its 6 bytes of row padded to 8.
  GdiBitmap colourBitmap{2, 1, 24, 8, {}, colour.data()};
  ColorInfo rgb24;
  SetColorInfoRgb24(&rgb24);
  struct Case {
    int bits;
    std::vector<uint8_t> row;
  };
  const Case cases[] = {
      {24, {10, 1, 2, 20, 3, 4, 0, 0}},
      {8, {10, 20, 0, 0}},  // stepped by its own pixel size, not read past
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    std::vector<uint8_t> bytes = c.row;
    GdiBitmap alpha{2, 1, c.bits, static_cast<int>(bytes.size()), {}, bytes.data()};
    ASSERT_EQ(TransferBitmapToBmpData(&rgb24, &colourBitmap, &alpha, 0, 0, piece), 0);
    const BmpData* b = BmpDataTable.Data[piece];
    EXPECT_EQ(b->AlphaBuffer[0], 10);
    EXPECT_EQ(b->AlphaBuffer[1], 20);
  }
  DeleteBmpData(piece);
}
