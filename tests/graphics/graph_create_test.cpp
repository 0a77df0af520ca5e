// Graphics made from memory images and files: the road of a sprite from the
// bytes of a file to pixels in a graphic's surface, divided sets, derived
// graphics, alpha companions, reloads and the top-left transparent colour.
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "graph_test_support.h"

namespace {

using GraphCreate = GraphTest;

// 1-bit images use the first two colours; 4- and 8-bit images use all eight.
const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF,
                                        0xFFFF00, 0x00FFFF, 0xFF00FF, 0x808080};

// Pixel i gets palette index i*5 modulo the palette size. With 8 colours the first eight pixels
// get 0,5,2,7,4,1,6,3, so every index appears. When compression is nonzero, the rle bytes are used
// as the pixel data as given, and the generated values are dropped.
Bytes PaletteBmp(int bits, int width, int height, uint32_t compression = 0, Bytes rle = {}) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bitCount = bits;
  s.compression = compression;
  s.palette.assign(kPalette.begin(), kPalette.begin() + (bits == 1 ? 2 : 8));
  s.clrUsed = uint32_t(s.palette.size());
  std::vector<uint32_t> values;
  for (int i = 0; i < width * height; ++i) values.push_back(uint32_t(i * 5 % (bits == 1 ? 2 : 8)));
  s.bits = compression ? rle : PackBmpRows(width, height, bits, values);
  return MakeBmp(s);
}

// Pixel i is i*0x0B1D35, masked to 15 bits for 16-bit images and to 24 bits otherwise, so 32-bit
// images get a zero top byte. For i = 1 that is 0x0B1D35, or 0x1D35 at 16 bits.
Bytes DirectBmp(int bits, int width, int height) {
  BmpSpec s;
  s.width = width;
  s.height = height;
  s.bitCount = bits;
  std::vector<uint32_t> values;
  for (int i = 0; i < width * height; ++i) values.push_back(uint32_t(i * 0x0B1D35) & (bits == 16 ? 0x7FFF : 0xFFFFFF));
  s.bits = PackBmpRows(width, height, bits, values);
  return MakeBmp(s);
}

// For each format, three checks are made. The inverted bytes must be refused. The re-inverted
// bytes must load with the expected size and the RGB pixels that the test decoder gets from the
// original file. A graphic made from memory has an empty FileName.
TEST_F(GraphCreate, EveryFormatInvertedAndRestoredBecomesAnEqualGraphic) {
  StartScreen();
  std::vector<uint16_t> rgb;
  // The 5 x 3 x 3 samples step by 37 modulo 256: 0, 37, 74, ...
  for (int i = 0; i < 5 * 3 * 3; ++i) rgb.push_back(uint16_t(i * 37 & 0xFF));
  Bytes jpegSamples;
  // Each of the 64 pixels has a first sample ramping from 40 to 103 and fixed second and third
  // samples.
  for (int i = 0; i < 8 * 8; ++i) jpegSamples.insert(jpegSamples.end(), {uint8_t(40 + i), 90, 200});
  std::vector<uint16_t> bgra;
  for (int i = 0; i < 3 * 2 * 4; ++i) bgra.push_back(uint16_t(i * 11));
  const struct {
    const char* name;
    Bytes file;
    int width, height;
    int tolerance;
  } cases[] = {
      {"PNG", MakePng(5, 3, 2, 8, rgb), 5, 3, 0},
      {"JPEG", MakeJpeg(8, 8, 3, jpegSamples), 8, 8, 0},
      {"BMP 1-bit", PaletteBmp(1, 9, 2), 9, 2, 0},
      {"BMP 4-bit", PaletteBmp(4, 5, 3), 5, 3, 0},
      {"BMP 8-bit", PaletteBmp(8, 5, 3), 5, 3, 0},
      {"BMP 8-bit RLE", PaletteBmp(8, 4, 2, 1, {4, 3, 0, 0, 0, 4, 1, 2, 5, 6, 0, 1}), 4, 2, 0},
      {"BMP 16-bit", DirectBmp(16, 5, 3), 5, 3, 0},
      {"BMP 24-bit", DirectBmp(24, 5, 3), 5, 3, 0},
      {"BMP 32-bit", DirectBmp(32, 5, 3), 5, 3, 0},
      {"BGRA", MakeBgra(3, 2, false, bgra), 3, 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The game keeps its files inverted and restores them in memory.
    const Bytes stored = Inverted(c.file);
    // Inverted is applied once to make the stored form and once more to restore it. The pixel
    // comparison below therefore expects a double inversion to give the original file back, while
    // the stored form alone must not decode.
    EXPECT_EQ(CreateGraphFromMemImage(stored.data(), int(stored.size()), nullptr, 0, 1, 0), -1);
    const Bytes restored = Inverted(stored);
    const int handle = CreateGraphFromMemImage(restored.data(), int(restored.size()), nullptr, 0, 1, 0);
    ASSERT_GT(handle, 0);
    int w = 0, h = 0;
    GetGraphSize(handle, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    GraphImage source = {};
    ASSERT_EQ(DecodeBytes(c.file, &source), 0);
    EXPECT_EQ(GraphPixels(handle), Rgb(ImagePixels(source)));
    FreeGraphImage(&source);
    EXPECT_EQ(GetGraphData(handle)->FileName[0], 0);  // made from memory
    DeleteGraph(handle);
  }
}

// Handles are 0x10000 plus the table index. Creating after a delete reuses the freed index:
// deleting 0x10005 and creating again gives 0x10005.
TEST_F(GraphCreate, HandlesStartAtFirstIndexAndReuseFreedOnes) {
  StartScreen();
  int h[10];
  for (int i = 0; i < 10; ++i) h[i] = CreateBlankGraph(4, 4, 0, 0);
  EXPECT_EQ(h[0], 0x10000);
  EXPECT_EQ(h[9], 0x10009);
  EXPECT_EQ(DeleteGraph(h[5]), 0);
  EXPECT_EQ(CreateBlankGraph(4, 4, 0, 0), 0x10005);
  EXPECT_EQ(DeleteGraph(h[9]), 0);
  EXPECT_EQ(DeleteGraph(h[8]), 0);
  // After deleting the top two entries, HighWater is 8, one past the highest live index 7.
  EXPECT_EQ(GraphManage.HighWater, 8);
  // Refused handles: one already deleted, index 3000 (past the table), a different high part
  // (0x20005), 0 and -1.
  for (int bad : {h[9], 0x10000 | 3000, 0x20005, 0, -1})
    EXPECT_EQ(DeleteGraph(bad), -1) << std::hex << bad;
  EXPECT_EQ(RestoreGraph(0x20005), -1);

  // While a surface is locked nothing is made or deleted, and the answers
  // say so.
  int pitch;
  void* pixels;
  // While the back buffer (-2) is locked, both creating and deleting answer -1. h[0] is still
  // present after unlocking.
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  EXPECT_EQ(CreateBlankGraph(4, 4, 0, 0), -1);
  EXPECT_EQ(DeleteGraph(h[0]), -1);
  UnlockGraph(-2);
  EXPECT_NE(GetGraphData(h[0]), nullptr);

  // DeleteAllGraphs empties the table, resets HighWater to 0 and logs a deletion line for each
  // graphic; two lines are checked. Numbering then starts again at 0x10000.
  DeleteAllGraphs(1);
  EXPECT_EQ(LiveGraphs(), 0);
  EXPECT_EQ(GraphManage.HighWater, 0);
  EXPECT_TRUE(LogHasInOrder({"グラフィック  の削除", "グラフィック  の削除"}));
  EXPECT_EQ(CreateBlankGraph(4, 4, 0, 0), 0x10000);
}

TEST_F(GraphCreate, TableFullIsFatal) {
  ShareDirectoryWithDeathTestChild();
  SetDoubleStartAllowed(1);  // the child starts the library beside the parent
  StartScreen();
  // 3000 additions fill the table exactly, as the next test shows. The extra call must end the
  // program with 255, so std::exit(3) is never reached.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 3000; ++i) AddGraphData(1, 1, 0, 0, nullptr, 0);
        AddGraphData(1, 1, 0, 0, nullptr, 0);
        std::exit(3);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"グラフィックの数が許容量を越えました終了します\r\n",
                             "ソフトをエラー終了します"}));
  unsetenv("GRALT_TEST_SHARED_DIR");
}

TEST_F(GraphCreate, ThreeThousandLiveGraphicsFit) {
  StartScreen();
  // Every one of the 3000 calls must succeed, handle i being 0x10000 | i up to 0x10000 | 2999.
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(AddGraphData(1, 1, 0, 0, nullptr, 0), 0x10000 | i);
  EXPECT_EQ(LiveGraphs(), 3000);
  DeleteAllGraphs(0);
}

// Example: the cell in column 1, row 1 is 0x100000*2 + 0x40*2 = 0x200080. A width of 95 leaves the
// third column one pixel short.
Bytes Grid96x64(int width) {
  // Each 32 x 32 cell has its own colour: 0x100000 x column + 0x40 x row.
  std::vector<uint32_t> values;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < width; ++x) values.push_back(0x100000u * uint32_t(x / 32 + 1) + 0x40u * uint32_t(y / 32 + 1));
  BmpSpec s;
  s.width = width;
  s.height = 64;
  s.bits = PackBmpRows(width, 64, 24, values);
  return MakeBmp(s);
}

// Six graphics from 3 columns by 2 rows of 32 x 32 cells are taken row by row. Index i is column
// i%3 and row i/3, at SrcX = 32*(i%3) and SrcY = 32*(i/3). Each has its cell's single colour.
TEST_F(GraphCreate, DividedSetTakesEachCellFromItsSourcePosition) {
  StartScreen();
  const Bytes image = Grid96x64(96);
  int handles[6];
  ASSERT_EQ(CreateDivGraphFromMemImage(image.data(), int(image.size()), 6, 3, 2, 32, 32, handles, 1,
                                       0, nullptr, 0),
            0);
  const int positions[6][2] = {{0, 0}, {32, 0}, {64, 0}, {0, 32}, {32, 32}, {64, 32}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    GraphData* g = GetGraphData(handles[i]);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->SrcX, positions[i][0]);
    EXPECT_EQ(g->SrcY, positions[i][1]);
    EXPECT_EQ(g->DivSetFlag, 1);
    const uint32_t colour = 0x100000u * uint32_t(i % 3 + 1) + 0x40u * uint32_t(i / 3 + 1);
    EXPECT_EQ(GraphPixels(handles[i]), std::vector<uint32_t>(32 * 32, colour));
  }

  // Mirrored: cells keep their order, each the mirror of its own picture.
  WriteFileBytes("grid.bmp", image);
  int mirrored[3];
  // In the mirrored set, SrcX counts within the mirrored whole image. Cell 0 sits at x 64 there,
  // yet shows the leftmost column's colour, 0x100040.
  ASSERT_EQ(LoadReverseDivGraph("grid.bmp", 3, 3, 1, 32, 32, mirrored), 0);
  EXPECT_EQ(GetGraphData(mirrored[0])->SrcX, 64);
  EXPECT_EQ(GetGraphData(mirrored[1])->SrcX, 32);
  EXPECT_EQ(GetGraphData(mirrored[2])->SrcX, 0);
  EXPECT_EQ(GetGraphData(mirrored[0])->ReverseFlag, 1);
  EXPECT_EQ(GraphPixels(mirrored[0]), std::vector<uint32_t>(32 * 32, 0x100040u));
  EXPECT_STREQ(GetGraphData(mirrored[2])->FileName, "grid.bmp");

  // None of the refused calls below may leave a graphic behind. Width 95 cannot hold 3 cells of
  // 32. 7 graphics exceed the 6 cells. A cell width of 0 is empty. 4 x 4 cells of 32 need 128 x
  // 128, more than the 96 x 64 file.
  const int live = LiveGraphs();
  const Bytes narrow = Grid96x64(95);
  EXPECT_EQ(CreateDivGraphFromMemImage(narrow.data(), int(narrow.size()), 6, 3, 2, 32, 32, handles,
                                       1, 0, nullptr, 0),
            -1);
  // The refusal for width 95 logs its message naming CreateGRDivGraph.
  EXPECT_TRUE(LogHasInOrder({"指定のサイズで分割できません in CreateGRDivGraph\r\n"}));
  // More graphics than cells, and empty cells, are refused.
  EXPECT_EQ(CreateDivGraphFromMemImage(image.data(), int(image.size()), 7, 3, 2, 32, 32, handles, 1,
                                       0, nullptr, 0),
            -1);
  EXPECT_EQ(CreateDivGraphFromMemImage(image.data(), int(image.size()), 1, 1, 1, 0, 32, handles, 1,
                                       0, nullptr, 0),
            -1);
  EXPECT_EQ(LoadDivGraph("grid.bmp", 4, 4, 1, 32, 32, handles), -1);
  EXPECT_EQ(LiveGraphs(), live);
}

TEST_F(GraphCreate, DerivedGraphicIsClippedToItsSource) {
  StartScreen();
  const int source = CreateBlankGraph(64, 64, 0, 0);
  // A 100 x 100 graphic at (10, 12) on a 64 x 64 source is clipped to 64 - 10 = 54 by 64 - 12 =
  // 52, keeping its source offset.
  const int derived = DeriveGraph(10, 12, 100, 100, source);
  ASSERT_GT(derived, 0);
  int w = 0, h = 0;
  GetGraphSize(derived, &w, &h);
  EXPECT_EQ(w, 54);
  EXPECT_EQ(h, 52);
  EXPECT_EQ(GetGraphData(derived)->SrcX, 10);
  EXPECT_EQ(GetGraphData(derived)->SrcY, 12);
  // A huge size is clipped like any other, without overflowing the sum.
  const int huge = DeriveGraph(10, 12, INT_MAX, INT_MAX, source);
  ASSERT_GT(huge, 0);
  GetGraphSize(huge, &w, &h);
  EXPECT_EQ(w, 54);
  EXPECT_EQ(h, 52);
  const struct {
    int x, y, w, h;
  } refused[] = {{64, 0, 10, 10}, {0, 64, 10, 10}, {-1, 0, 10, 10}, {0, -5, 10, 10},
                 {0, 0, 0, 10},   {0, 0, 10, -3}};
  // Refused: an origin at or past the right or bottom edge, a negative origin, and a zero or
  // negative size. Index 2999, never created here, is also refused as a source.
  for (const auto& r : refused) EXPECT_EQ(DeriveGraph(r.x, r.y, r.w, r.h, source), -1);
  EXPECT_EQ(DeriveGraph(0, 0, 8, 8, 0x10000 | 2999), -1);

  // Deleting the draw screen puts drawing back on the back buffer.
  ASSERT_EQ(SetDrawScreen(source), 0);
  EXPECT_EQ(DeleteGraph(source), 0);
  EXPECT_EQ(GetDrawScreen(), -2);
}

// A BGRA image carries its own alpha. A BMP gets alpha only from a companion image of the same
// size. A companion of another size fails the whole call without leaving a graphic behind.
TEST_F(GraphCreate, AlphaComesFromTheImageOrItsCompanionOfTheSameSize) {
  StartScreen();
  const Bytes bgra = MakeBgra(2, 2, false, std::vector<uint16_t>(16, 0x80));
  int h = CreateGraphFromMemImage(bgra.data(), int(bgra.size()), nullptr, 0, 1, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(GetGraphData(h)->AlphaFlag, 1);

  const Bytes pic = DirectBmp(24, 4, 4);
  const Bytes sameSize = DirectBmp(24, 4, 4);
  const Bytes otherSize = DirectBmp(24, 4, 3);
  const int live = LiveGraphs();
  EXPECT_EQ(CreateGraphFromMemImage(pic.data(), int(pic.size()), otherSize.data(),
                                    int(otherSize.size()), 1, 0),
            -1);
  EXPECT_EQ(LiveGraphs(), live);
  h = CreateGraphFromMemImage(pic.data(), int(pic.size()), sameSize.data(), int(sameSize.size()), 1, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(GetGraphData(h)->AlphaFlag, 1);
  h = CreateGraphFromMemImage(pic.data(), int(pic.size()), nullptr, 0, 1, 0);
  EXPECT_EQ(GetGraphData(h)->AlphaFlag, 0);

  // A file load picks up a companion named with "_a" before the extension. When that companion has
  // the wrong size, the load fails and no graphic is left.
  WriteFileBytes("stage.bmp", pic);
  WriteFileBytes("stage_a.bmp", sameSize);
  h = LoadGraph("stage.bmp");
  ASSERT_GT(h, 0);
  EXPECT_EQ(GetGraphData(h)->AlphaFlag, 1);
  WriteFileBytes("stage_a.bmp", otherSize);
  const int before = LiveGraphs();
  EXPECT_EQ(LoadGraph("stage.bmp"), -1);
  EXPECT_EQ(LiveGraphs(), before);
}

TEST_F(GraphCreate, FileLoadsRecordTheirSourceForReloading) {
  StartScreen();
  const Bytes pic = DirectBmp(24, 5, 3);
  WriteFileBytes("pic.bmp", pic);
  const int h = LoadReverseGraph("pic.bmp");
  ASSERT_GT(h, 0);
  GraphData* g = GetGraphData(h);
  // A reversed file load sets ReverseFlag, keeps the file name as given and records the working
  // directory at load time.
  EXPECT_EQ(g->ReverseFlag, 1);
  EXPECT_STREQ(g->FileName, "pic.bmp");
  char cwd[512];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_STREQ(g->LoadDirectory, cwd);
  GraphImage source = {};
  ASSERT_EQ(DecodeBytes(pic, &source), 0);
  std::vector<uint32_t> pixels = GraphPixels(h);
  // Graphic pixel (x, y) must equal pixel (4 - x, y) of the 5-wide source with its top byte
  // dropped.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(pixels[y * 5 + x], GetGraphImagePixel(&source, 4 - x, y) & 0xFFFFFF);
  FreeGraphImage(&source);

  // A name longer than the record holds is not cut into another name.
  const std::string longDir = std::string(200, 'd');
  mkdir(longDir.c_str(), 0755);
  const std::string longName = longDir + "/" + std::string(80, 'n') + ".bmp";
  WriteFileBytes(longName, pic);
  // The path is 200 + 1 + 80 + 4 = 285 characters. The load still succeeds, but FileName is left
  // empty instead of holding a shortened path.
  const int l = LoadGraph(longName.c_str());
  ASSERT_GT(l, 0);
  EXPECT_STREQ(GetGraphData(l)->FileName, "");

  // Reloading needs the same size; the graphic stays as it was.
  WriteFileBytes("small.bmp", DirectBmp(24, 4, 3));
  const std::vector<uint32_t> before = GraphPixels(h);
  // small.bmp is 4 x 3 against the graphic's 5 x 3. The reload returns -1, logs the mismatch with
  // the file name and leaves the pixels as they were. Reloading a file of the right size returns
  // the handle.
  EXPECT_EQ(ReloadGraph("small.bmp", h, 0), -1);
  EXPECT_TRUE(LogHasInOrder({"右記のグラフィックファイルのリロードでグラフィックのサイズが違いました：small.bmp"}));
  EXPECT_EQ(GraphPixels(h), before);
  EXPECT_EQ(ReloadGraph("pic.bmp", h, 0), h);

  // A file no decoder reads goes to the movie player, which opens nothing yet.
  WriteFileBytes("notes.txt", Bytes(64, 'x'));
  EXPECT_EQ(LoadGraph("notes.txt"), -1);
  EXPECT_EQ(LoadGraphFromResource(101), 0);

  int pitch;
  void* p;
  // While the back buffer is locked, loads return -1. LoadDivGraph also writes -1 into the handle
  // array, replacing h.
  ASSERT_EQ(LockGraph(-2, &pitch, &p), 0);
  EXPECT_EQ(LoadGraph("pic.bmp"), -1);
  int cells[1] = {h};
  EXPECT_EQ(LoadDivGraph("pic.bmp", 1, 1, 1, 5, 3, cells), -1);
  EXPECT_EQ(cells[0], -1);
  EXPECT_EQ(ReloadGraph("pic.bmp", h, 0), -1) << "nothing is written while a surface is locked";
  UnlockGraph(-2);
}

// With the top-left flag on, the graphic takes its own top-left pixel, 0xFF00FF, as its
// transparent colour. The global setting (0, 255, 0) reads back unchanged afterwards.
TEST_F(GraphCreate, TopLeftPixelLendsTheTransparentColourForOneCall) {
  StartScreen();
  SetTransColor(0, 255, 0);
  SetTopLeftTransColorFlag(1);
  std::vector<uint32_t> values(4, 0x123456);
  values[0] = 0xFF00FF;
  BmpSpec s;
  s.width = s.height = 2;
  s.bits = PackBmpRows(2, 2, 24, values);
  const Bytes pic = MakeBmp(s);
  const int h = CreateGraphFromMemImage(pic.data(), int(pic.size()), nullptr, 0, 1, 0);
  ASSERT_GT(h, 0);
  GraphData* g = GetGraphData(h);
  // Piece[0] indexes BmpDataTable.Data; that record holds the colour used for this graphic.
  EXPECT_EQ(BmpDataTable.Data[g->Piece[0]]->TransColor, 0xFF00FFu);
  int r, gr, b;
  GetTransColor(&r, &gr, &b);
  EXPECT_EQ((std::vector<int>{r, gr, b}), (std::vector<int>{0, 255, 0}));
}

TEST_F(GraphCreate, RawRowsAndRefillsKeepTheirSize) {
  StartScreen();
  // Width 3 at pitch 9: rows are repacked to 12 bytes.
  uint8_t rgb[18];
  for (int i = 0; i < 18; ++i) rgb[i] = uint8_t(i * 9);
  // The source bytes are i*9, and rows are 9 bytes apart. Row 0 starts with bytes 0, 9, 18, read
  // as 0x120900, so the third byte of each pixel is the high one. Row 1 starts at byte 9: 81, 90,
  // 99 give 0x635A51.
  const int h = CreateGraphFromRgbData(3, 2, 9, rgb, nullptr, -1);
  ASSERT_GT(h, 0);
  EXPECT_EQ(GraphPixels(h), (std::vector<uint32_t>{0x120900, 0x2D241B, 0x483F36, 0x635A51, 0x7E756C,
                                                   0x999087}));
  const Bytes other = DirectBmp(24, 3, 3);
  const std::vector<uint32_t> before = GraphPixels(h);
  // A 3 x 3 image cannot refill a 3 x 2 graphic: the call fails and changes nothing. A 3 x 2 image
  // replaces the pixels and returns 0.
  EXPECT_EQ(ReCreateGraphFromMemImage(other.data(), int(other.size()), h, nullptr, 0, 0, 0), -1);
  EXPECT_EQ(GraphPixels(h), before);
  const Bytes same = DirectBmp(24, 3, 2);
  EXPECT_EQ(ReCreateGraphFromMemImage(same.data(), int(same.size()), h, nullptr, 0, 0, 0), 0);
  GraphImage source = {};
  ASSERT_EQ(DecodeBytes(same, &source), 0);
  EXPECT_EQ(GraphPixels(h), Rgb(ImagePixels(source)));
  FreeGraphImage(&source);
}

// Raw 24-bit rows become a top-down DIB of rows padded to 4 bytes, read
// pitch bytes apart (0: width x 3): each row's pixels with zero padding, or
// the whole block as it is when the pitch is the padded row's.
TEST_F(GraphCreate, RawRowsBecomeADibOfPaddedRows) {
  const struct {
    int w, h, pitch;
  } cases[] = {{3, 2, 0}, {3, 2, 9}, {4, 3, 0}, {4, 3, 12}, {5, 2, 20}, {1, 1, 0}, {7, 3, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at pitch " << c.pitch);
    // stride is the distance between source rows: the pitch, or w*3 when it is 0. row is w*3
    // rounded up to a multiple of 4: w = 5 gives 15 → 16, and w = 7 gives 21 → 24.
    const int stride = c.pitch ? c.pitch : c.w * 3, row = (c.w * 3 + 3) / 4 * 4;
    std::vector<uint8_t> rgb(size_t(stride) * c.h);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + 1);
    std::vector<uint8_t> model(size_t(row) * c.h, 0);
    // When the stride equals the padded row, as for 4 x 3 at 12 or 7 x 3 at 24, whole rows
    // including padding are copied. Otherwise only w*3 bytes per row are copied and the rest stays
    // zero. For 5 x 2 at 20, that is 15 of 16 bytes.
    for (int y = 0; y < c.h; ++y)
      std::memcpy(&model[size_t(y) * row], &rgb[size_t(y) * stride], size_t(stride == row ? row : c.w * 3));
    BITMAPINFO info;
    // Filling info with 0xCC means every header field checked below must have been written by the
    // call.
    std::memset(&info, 0xCC, sizeof info);
    void* bits = nullptr;
    ASSERT_EQ(MakeDibFromRgbData(&info, c.w, c.h, c.pitch, rgb.data(), &bits), 0);
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + model.size()), model);
    // The block is released with std::free, so the caller owns bits after a successful call.
    std::free(bits);
    const BITMAPINFOHEADER& hd = info.bmiHeader;
    // biHeight is -h, which marks the rows as top-down.
    EXPECT_EQ((std::vector<int64_t>{hd.biSize, hd.biWidth, hd.biHeight, hd.biPlanes, hd.biBitCount,
                                    hd.biCompression, hd.biSizeImage, hd.biClrUsed}),
              (std::vector<int64_t>{40, c.w, -c.h, 1, 24, 0, 0, 0}));
  }
}

// Far sizes are worked out without overflow: rows and heights whose DIB no
// block can hold are refused before any byte is read or a block is asked
// for; so are sizes without pixels.
TEST_F(GraphCreate, RawRowsNoBlockCanHoldAreRefusedUnread) {
  const struct {
    int w, h, pitch;
  } refused[] = {{INT_MAX, INT_MAX, 3},       {INT_MAX, INT_MAX, 0}, {1500000000, INT_MAX, 0},
                 {INT_MAX, 1500000000, -9},   {0, 1, 0},             {1, 0, 0},
                 {-1, 1, 0},                  {1, INT_MIN, 0}};
  // The rows hold only 16 bytes, far less than any of these sizes would read, so each refusal must
  // come before any byte is read.
  const uint8_t rgb[16] = {};
  for (const auto& c : refused) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at pitch " << c.pitch);
    BITMAPINFO info{};
    void* bits = nullptr;
    EXPECT_EQ(MakeDibFromRgbData(&info, c.w, c.h, c.pitch, rgb, &bits), -1);
    EXPECT_EQ(bits, nullptr);
  }
}

// The image conversions beside them take far DIB and image sizes without
// overflow, and refuse what is larger than any image they hold.
TEST_F(GraphCreate, FarDibAndImageSizesAreRefused) {
  StartScreen();
  uint8_t pixels[64] = {};
  // For each bit depth, width INT_MAX with a huge height of either sign must be refused by both
  // the conversion and the graphic creation.
  for (int bits : {8, 16, 24, 32})
    for (int height : {-INT_MAX, INT_MAX, -1500000000}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, height " << height);
      BITMAPINFO info{};
      info.bmiHeader.biSize = 40;
      info.bmiHeader.biWidth = INT_MAX;
      info.bmiHeader.biHeight = height;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = uint16_t(bits);
      GraphImage out{};
      EXPECT_EQ(ConvertDibToGraphImage(&info, pixels, &out, 0), -1);
      EXPECT_EQ(CreateGraphFromDib(&info, pixels, nullptr, nullptr, 1), -1);
    }
  // An INT_MAX square RGB24 image over a 64-byte buffer must be refused when converted to a DIB,
  // and bits must stay null.
  GraphImage image{};
  SetColorInfoRgb24(&image.format);
  image.width = image.height = INT_MAX;
  image.pitch = 3;
  image.pixels = pixels;
  BITMAPINFO info{};
  void* bits = nullptr;
  EXPECT_EQ(ConvertGraphImageToDib(&image, &info, &bits, 0), -1);
  EXPECT_EQ(bits, nullptr);
}

}  // namespace

namespace {
// Width and height must each fit in 65535. 65536 and 70000 are refused by the memory, divided-set
// and file paths alike, while an image exactly 65535 wide becomes a graphic of that width.
TEST_F(GraphCreate, ImagesTooWideForAGraphicAreRefused) {
  StartScreen();
  // A graphic's size fields hold 16 bits: a wider image must not become a
  // graphic of some other width (or of none, which is fatal).
  const struct {
    int w, h;
  } sizes[] = {{65536, 1}, {1, 65536}, {70000, 1}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(s.w);
    // The image has w*h pixels of four samples each, all 0x40.
    const Bytes bgra = MakeBgra(s.w, s.h, false, std::vector<uint16_t>(size_t(s.w) * s.h * 4, 0x40));
    EXPECT_EQ(CreateGraphFromMemImage(bgra.data(), int(bgra.size()), nullptr, 0, 1, 0), -1);
    int handles[1] = {0};
    EXPECT_EQ(CreateDivGraphFromMemImage(bgra.data(), int(bgra.size()), 1, 1, 1, s.w, s.h, handles,
                                         1, 0, nullptr, 0),
              -1);
    WriteFileBytes("wide.bgra", bgra);
    EXPECT_EQ(LoadGraph("wide.bgra"), -1);
  }
  const Bytes widest = MakeBgra(65535, 1, false, std::vector<uint16_t>(65535 * 4, 0x40));
  const int h = CreateGraphFromMemImage(widest.data(), int(widest.size()), nullptr, 0, 1, 0);
  ASSERT_GT(h, 0);
  EXPECT_EQ(GetGraphData(h)->Width, 65535);
}
}  // namespace
