// The mask screen: its buffer decides which pixels of a masked draw reach
// the target; mask records fill the buffer.
#include <array>

#include "graph_test_support.h"
#include "graphics/graph_manage.h"

namespace {

using MaskScreen = GraphTest;

uint8_t& MaskByte(int x, int y) {
  return GraphManage.MaskBuffer[int64_t(y) * GraphManage.MaskBufferPitch + x];
}

// A draw of one colour over a rectangle of the back buffer, as the drawing
// front ends do it while masking is on: copy in, draw into the mask
// surface, copy the allowed pixels back.
void MaskedFill(RECT r, uint16_t colour) {
  PrepareMaskedDraw(&r, DDrawData.Back);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_TRUE(plat::LockDdSurface(GetMaskSurface(), plat::kLockWait, &pitch, &pixels));
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      std::memcpy(static_cast<uint8_t*>(pixels) + int64_t(y) * pitch + x * 2, &colour, 2);
  plat::UnlockDdSurface(GetMaskSurface());
  ApplyMaskedDraw(&r, DDrawData.Back);
}

TEST_F(MaskScreen, OnlyPixelsTheBufferAllowsChange) {
  StartScreen(16);
  ASSERT_EQ(CreateMaskScreen(), 0);
  EXPECT_EQ(GetMaskScreenUse(), 1);
  // A new buffer blocks everything.
  MaskedFill({0, 0, 8, 8}, 0x1234);
  EXPECT_EQ(ReadScreenPixel(3, 3), 0);

  ASSERT_EQ(FillMaskScreen(1), 0);
  const int mask = MakeMask(2, 2);
  const uint8_t bytes[4] = {0, 0xFF, 0xFF, 0};
  ASSERT_EQ(CopyDataToMask(2, 2, bytes, mask), 0);
  ASSERT_EQ(DrawMask(4, 4, mask, 2), 0);
  MaskedFill({0, 0, 8, 8}, 0x1234);
  EXPECT_EQ(ReadScreenPixel(4, 4), 0);       // blocked by a 0 byte
  EXPECT_EQ(ReadScreenPixel(5, 4), 0x1234);  // allowed
  EXPECT_EQ(ReadScreenPixel(0, 0), 0x1234);
  EXPECT_EQ(ReadScreenPixel(9, 9), 0);       // outside the draw

  // A drawn pixel equal to the key is dropped; moving the key lets it through.
  MaskedFill({0, 0, 2, 2}, 0);
  MaskedFill({0, 0, 2, 2}, 0x0F0F);
  EXPECT_EQ(ReadScreenPixel(1, 1), 0x0F0F);
  MaskedFill({0, 0, 2, 2}, 0);
  EXPECT_EQ(ReadScreenPixel(1, 1), 0x0F0F);
  ASSERT_EQ(SetMaskColorKey(0xABCD), 0);
  MaskedFill({0, 0, 2, 2}, 0);
  EXPECT_EQ(ReadScreenPixel(1, 1), 0);

  ASSERT_EQ(DeleteMaskScreen(), 0);
  EXPECT_EQ(GetMaskScreenUse(), 0);
  ASSERT_EQ(CreateMaskScreen(), 0);
  EXPECT_EQ(GetMaskScreenUse(), 0);  // stays off until asked for
  EXPECT_EQ(SetMaskScreenUse(1), 0);
}

TEST_F(MaskScreen, MaskDrawingModesAndTiling) {
  StartScreen(16);
  ASSERT_EQ(CreateMaskScreen(), 0);
  const int mask = MakeMask(3, 1);
  const uint8_t bytes[3] = {0, 7, 255};
  ASSERT_EQ(CopyDataToMask(3, 1, bytes, mask), 0);
  const struct {
    int mode;
    uint8_t before;
    uint8_t after[3];
  } cases[] = {
      {0, 9, {0, 7, 9}},     // 255 leaves the buffer
      {1, 9, {9, 7, 255}},   // 0 leaves the buffer
      {2, 9, {0, 7, 255}},   // every byte
      {3, 9, {9, 9, 9}},     // no such mode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    for (int x = 0; x < 3; ++x) MaskByte(10 + x, 10) = c.before;
    ASSERT_EQ(DrawMask(10, 10, mask, c.mode), 0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(MaskByte(10 + x, 10), c.after[x]);
  }

  // Tiled with its corner at (x1, y1): a 32 x 32 mask over (10, 10)-(110, 110).
  const int tile = MakeMask(32, 32);
  std::vector<uint8_t> t(32 * 32, 1);
  t[0] = 200;
  ASSERT_EQ(CopyDataToMask(32, 32, t.data(), tile), 0);
  ASSERT_EQ(DrawFillMask(10, 10, 110, 110, tile), 0);
  for (int x : {10, 42, 74, 106}) EXPECT_EQ(MaskByte(x, 10), 200) << x;
  EXPECT_EQ(MaskByte(11, 10), 1);
  EXPECT_EQ(MaskByte(110, 10), 0);

  // Clipped to the screen-sized buffer.
  EXPECT_EQ(DrawMask(639, 479, tile, 2), 0);
  EXPECT_EQ(MaskByte(639, 479), 200);
  EXPECT_EQ(DrawFillMask(-50, -50, 700, 500, tile), 0);

  // Copy back out: the clipped rectangle must have the mask's size.
  EXPECT_EQ(CopyMaskScreenToMask(10, 10, 42, 42, tile), 0);
  EXPECT_EQ(CopyMaskScreenToMask(10, 10, 40, 42, tile), -1);
  EXPECT_EQ(CopyMaskScreenToMask(630, 0, 662, 32, tile), -1);
}

TEST_F(MaskScreen, MaskRecordsAreCountedAndChecked) {
  StartScreen(16);
  EXPECT_EQ(MakeMask(0, 5), -1);
  EXPECT_EQ(MakeMask(5, -1), -1);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(MakeMask(1, 1), i);
  EXPECT_EQ(MakeMask(1, 1), -1);
  WriteFileBytes("m.bmp", [] {
    BmpSpec s;
    s.width = 4;
    s.height = 2;
    s.bits = PackBmpRows(4, 2, 24, {0x000000, 0x0000FF, 0x000010, 0x000020, 1, 2, 3, 4});
    return MakeBmp(s);
  }());
  EXPECT_EQ(LoadMask("m.bmp"), -1);
  EXPECT_EQ(DeleteMask(7), 0);
  EXPECT_EQ(DeleteMask(7), -1);
  EXPECT_EQ(DeleteMask(512), -1);
  const int m = LoadMask("m.bmp");
  EXPECT_EQ(m, 7);
  int w = 0, h = 0;
  EXPECT_EQ(GetMaskSize(&w, &h, m), 0);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  // Each mask byte is the blue byte of the picture.
  EXPECT_EQ(GraphManage.Mask[m].Pixels[1], 0xFF);
  EXPECT_EQ(GraphManage.Mask[m].Pixels[GraphManage.Mask[m].Pitch + 3], 4);
  EXPECT_EQ(CopyDataToMask(3, 2, nullptr, m), -1);
  DeleteAllMasks();

  int handles[4];
  EXPECT_EQ(LoadDivMask("m.bmp", 4, 2, 1, 2, 2, handles), -1);  // 4 masks, 2 cells
  EXPECT_EQ(LoadDivMask("m.bmp", 2, 2, 1, 2, 2, handles), 0);
  EXPECT_EQ(GraphManage.Mask[handles[1]].Pixels[0], 0x10);
  for (auto args : {std::array{2, 2, 1, 0, 2}, {2, 2, 1, 2, 0}, {0, 2, 1, 2, 2}, {3, 1, 1, 2, 2},
                    {2, 0, 1, 2, 2}})
    EXPECT_EQ(LoadDivMask("m.bmp", args[0], args[1], args[2], args[3], args[4], handles), -1);
  EXPECT_EQ(LoadDivMask("m.bmp", 2, 2, 1, 3, 2, handles), -1);  // picture too small
  EXPECT_EQ(LoadDivMask("missing.bmp", 1, 1, 1, 1, 1, handles), -1);
}

}  // namespace
