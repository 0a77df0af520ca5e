// The software blits against a plain per-channel model: whole destination
// buffers (row padding included) compared after tables of draws over blend
// modes, parameters, brightness, alpha planes, colour keys, the coarse and
// lane flags, work copies, clipping, scaling and mirroring.
#include <cstring>
#include <random>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "blit_reference.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/image.h"
#include "raster/raster_api.h"
#include "raster/simd.h"

namespace {

struct BrightCase {
  bool on;
  uint32_t r, g, b;
};
const BrightCase kBrights[] = {{false, 255, 255, 255}, {true, 255, 255, 128}, {true, 40, 200, 90}};
const uint32_t kParams[] = {0, 1, 14, 15, 100, 127, 128, 135, 143, 240, 254, 255};

constexpr int kParentW = 24, kParentH = 20;
constexpr int kPieceX = 5, kPieceY = 4, kPieceW = 13, kPieceH = 9;
constexpr int kRows = 48;  // rows of the back buffer the draws may touch
constexpr int kCols = 48;  // and columns
const RECT kArea{4, 2, 40, 30};

class BlitTest : public DeviceTest {
 protected:
  ref::Fmt fmt{};
  int bits = 16;
  int parentHandle = -1;
  int pieceHandle = -1;
  BmpData* piece = nullptr;
  uint32_t key = 0;
  std::vector<uint32_t> src;    // parent pixels, kParentW x kParentH
  std::vector<uint8_t> plane;   // parent plane bytes
  uint8_t* back = nullptr;
  int backPitch = 0, backH = 0;
  std::mt19937 rng{12345};

  void StartAt(ref::Kind kind) {
    bits = kind == ref::k32 ? 32 : 16;
    if (kind == ref::k555) plat::test::UseDisplay555(true);
    Start(640, 480, bits);
    SetDrawScreen(-2);
    if (kind == ref::kGeneral) {
      // Blue in the top bits, red in the low: no fixed layout matches.
      ScreenColorInfo.RedMask = 0x001F, ScreenColorInfo.RedShift = 0, ScreenColorInfo.RedWidth = 5;
      ScreenColorInfo.GreenMask = 0x07E0, ScreenColorInfo.GreenShift = 5, ScreenColorInfo.GreenWidth = 6;
      ScreenColorInfo.BlueMask = 0xF800, ScreenColorInfo.BlueShift = 11, ScreenColorInfo.BlueWidth = 5;
    }
    const ColorInfo& c = ScreenColorInfo;
    fmt = ref::Fmt{kind, {c.RedMask, c.GreenMask, c.BlueMask}, {c.RedShift, c.GreenShift, c.BlueShift},
                   {c.RedWidth, c.GreenWidth, c.BlueWidth}};
    if (kind == ref::k32) fmt = ref::Fmt{kind, {0xFF0000, 0xFF00, 0xFF}, {16, 8, 0}, {8, 8, 8}};
    MakePiece();
    int w = 0;
    plat::GetDdSurfaceSize(DDrawData.Back, &w, &backH);
    SetDrawArea(kArea.left, kArea.top, kArea.right, kArea.bottom);
  }

  // A parent graphic with a plane, and the piece drawn: a part of it at
  // (kPieceX, kPieceY) that shares its surface and plane.
  void MakePiece() {
    std::vector<uint32_t> pixels(kParentW * kParentH, 0xFF808080u);
    GraphImage image{};
    SetColorInfoBgra32(&image.format);
    image.width = kParentW, image.height = kParentH, image.pitch = kParentW * 4, image.pixels = pixels.data();
    SetCreateGraphAlphaFlag(1);
    parentHandle = CreateGraphFromGraphImage(&image, 0);
    ASSERT_NE(parentHandle, -1);
    pieceHandle = DeriveGraph(kPieceX, kPieceY, kPieceW, kPieceH, parentHandle);
    ASSERT_NE(pieceHandle, -1);
    ASSERT_EQ(SetGraphTransColor(pieceHandle, 16, 32, 48), 0);
    piece = BmpDataTable.Data[GetGraphData(pieceHandle)->Piece[0]];
    ASSERT_TRUE(piece->HasAlpha);
    ASSERT_EQ(piece->SrcX, kPieceX);
    key = uint32_t(RgbToScreenColor(16, 32, 48));

    src.resize(kParentW * kParentH);
    plane.resize(kParentW * kParentH);
    for (size_t i = 0; i < src.size(); ++i) {
      uint32_t v = rng();
      if (bits == 16) v &= 0xFFFF;
      if (rng() % 7 == 0) v = key;
      src[i] = v;
      const uint32_t r = rng() % 4;
      plane[i] = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
    }
    int pitch = 0;
    void* bitsPtr = nullptr;
    ASSERT_TRUE(plat::LockDdSurface(piece->Surface, 0, &pitch, &bitsPtr));
    for (int y = 0; y < kParentH; ++y)
      for (int x = 0; x < kParentW; ++x) {
        uint8_t* at = static_cast<uint8_t*>(bitsPtr) + y * pitch + x * (bits / 8);
        std::memcpy(at, &src[y * kParentW + x], bits / 8);
        piece->AlphaBuffer[y * piece->AlphaPitch + x] = plane[y * kParentW + x];
      }
    plat::UnlockDdSurface(piece->Surface);
  }

  // The back buffer's bytes (full pitch) while it is not locked by a draw.
  std::vector<uint8_t> BackBytes(int rows) {
    void* p = nullptr;
    EXPECT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &backPitch, &p));
    std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(backPitch) * rows);
    plat::UnlockDdSurface(DDrawData.Back);
    return out;
  }
  void SetBackBytes(const std::vector<uint8_t>& bytes) {
    void* p = nullptr;
    ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &backPitch, &p));
    std::memcpy(p, bytes.data(), bytes.size());
    plat::UnlockDdSurface(DDrawData.Back);
  }
  // The rows with the columns a draw can reach made random (the rest of
  // each row is compared as it stands).
  std::vector<uint8_t> RandomRows() {
    std::vector<uint8_t> b = BackBytes(kRows);
    for (int y = 0; y < kRows; ++y)
      for (int i = 0; i < kCols * bits / 8; i += 4) {
        const uint32_t v = rng();
        std::memcpy(&b[size_t(y) * backPitch + i], &v, 4);
      }
    return b;
  }

  uint32_t ReadPx(const std::vector<uint8_t>& buf, int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, buf.data() + size_t(y) * backPitch + x * (bits / 8), bits / 8);
    return v;
  }
  void WritePx(std::vector<uint8_t>& buf, int x, int y, uint32_t v) const {
    std::memcpy(buf.data() + size_t(y) * backPitch + x * (bits / 8), &v, bits / 8);
  }
  uint32_t Texel(int u, int v) const { return src[(kPieceY + v) * kParentW + kPieceX + u]; }
  uint8_t PlaneAt(int u, int v) const { return plane[(kPieceY + v) * kParentW + kPieceX + u]; }

  void Apply(const ref::Settings& st) {
    GraphDrawState& s = GraphManage.DrawState;
    s.BlendMode = st.mode;
    s.BlendParam = int(st.p);
    s.Bright = st.bright ? (0xFFu | st.b[0] << 8 | st.b[1] << 16 | st.b[2] << 24) : 0xFFFFFFFFu;
    CoarseBlendFlag = st.coarse;
    MmxFlag = st.mmx;
  }

  // Model of the plain blit of the piece at (x, y).
  void ModelPlain(std::vector<uint8_t>& buf, const ref::Settings& st, bool withPlane, int trans, int x, int y) {
    for (int Y = std::max<int>(y, kArea.top); Y < std::min<int>(y + kPieceH, kArea.bottom); ++Y)
      for (int X = std::max<int>(x, kArea.left); X < std::min<int>(x + kPieceW, kArea.right); ++X) {
        const uint32_t s = Texel(X - x, Y - y);
        if (trans && s == key) continue;
        auto out = ref::PlainPixel(fmt, st, withPlane, s, PlaneAt(X - x, Y - y), ReadPx(buf, X, Y));
        if (out) WritePx(buf, X, Y, *out);
      }
  }

  // Model of the stretched blit into (x1, y1)-(x2, y2): every pixel shows
  // the texel in whose 16.16 footprint it lies, counted from the far edge
  // on a mirrored axis.
  void ModelStretch(std::vector<uint8_t>& buf, const ref::Settings& st, bool withPlane, int trans, int x1, int y1,
                    int x2, int y2) {
    const bool mx = x1 > x2, my = y1 > y2;
    if (mx) std::swap(x1, x2);
    if (my) std::swap(y1, y2);
    const int64_t xstep = (int64_t(x2 - x1) << 16) / kPieceW, ystep = (int64_t(y2 - y1) << 16) / kPieceH;
    for (int Y = std::max<int>(y1, kArea.top); Y < std::min<int>(y2, kArea.bottom); ++Y)
      for (int X = std::max<int>(x1, kArea.left); X < std::min<int>(x2, kArea.right); ++X) {
        int u = int((int64_t(X - x1) << 16) / xstep), v = int((int64_t(Y - y1) << 16) / ystep);
        if (mx) u = kPieceW - 1 - u;
        if (my) v = kPieceH - 1 - v;
        const uint32_t s = Texel(u, v);
        bool plainCopy = false;
        auto out = ref::StretchPixel(fmt, st, withPlane, s, PlaneAt(u, v), ReadPx(buf, X, Y), &plainCopy);
        if ((plainCopy ? (trans & 1) : trans) && s == key) continue;
        if (out) WritePx(buf, X, Y, *out);
      }
  }

  // Every combination of the table, each on fresh destination rows; draw
  // runs the blit(s) under test and model predicts their pixels.
  template <class Draw, class Model>
  void RunTable(const std::vector<int>& modes, const std::vector<int>& transFlags, Draw draw, Model model) {
    const std::vector<uint8_t> whole = BackBytes(backH);
    int cases = 0, failures = 0;
    for (int mode : modes)
      for (uint32_t p : kParams)
        for (const BrightCase& br : kBrights)
          for (int withPlane = 0; withPlane < 2; ++withPlane)
            for (int coarse = 0; coarse < 2; ++coarse)
              for (int mmx = 0; mmx < 2; ++mmx)
                for (int trans : transFlags) {
                  ref::Settings st{mode, p, br.on, {br.r, br.g, br.b}, coarse != 0, mmx != 0};
                  Apply(st);
                  piece->HasAlpha = uint8_t(withPlane);
                  // Work copies and the copy method must not change a pixel.
                  const uint32_t r = rng();
                  GraphManage.DrawState.TargetInVideoMemory = (r & 1) ? 0x4000 : 0;
                  piece->InVideoMemory = (r >> 1) & 1;
                  SurfaceTransferMethod = (r >> 2) & 1;
                  std::vector<uint8_t> before = RandomRows();
                  SetBackBytes(before);
                  std::vector<uint8_t> expected = before;
                  model(expected, st, withPlane != 0, trans);
                  draw(trans);
                  ++cases;
                  if (BackBytes(kRows) != expected && ++failures <= 5)
                    ADD_FAILURE() << "mode " << mode << " p " << p << " bright " << br.on << "(" << br.r << ","
                                  << br.g << "," << br.b << ") plane " << withPlane << " coarse " << coarse
                                  << " mmx " << mmx << " trans " << trans << " r " << (r & 7);
                }
    piece->HasAlpha = 1;
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
    // Rows no draw may reach are as they were.
    std::vector<uint8_t> now = BackBytes(backH);
    EXPECT_TRUE(std::equal(now.begin() + size_t(backPitch) * kRows, now.end(), whole.begin() + size_t(backPitch) * kRows));
  }

  // Plain draws checked for the work copy of the destination they leave.
  void CheckWorkCopies();

  void PlainTable() {
    const int index = GetGraphData(pieceHandle)->Piece[0];
    std::vector<int> modes = {0, 1, 2, 3, 7, 5};
    RunTable(
        modes, {0, 3},
        [&](int trans) {
          EXPECT_EQ(G_DDraw_DrawGraph(1, -1, index, trans), 0);
          EXPECT_EQ(G_DDraw_DrawGraph(30, 25, index, trans), 0);
        },
        [&](std::vector<uint8_t>& buf, const ref::Settings& st, bool withPlane, int trans) {
          ModelPlain(buf, st, withPlane, trans, 1, -1);
          ModelPlain(buf, st, withPlane, trans, 30, 25);
        });
  }

  // Scaled up and clipped, mirrored on both axes, shrunk, mirrored and
  // clipped on the right, mirrored and clipped on the left and top (texels
  // passed over at the far edge), mirrored and shrunk and clipped.
  static constexpr int kRects[][4] = {{1, -1, 34, 20}, {38, 28, 6, 3},  {20, 10, 25, 14}, {45, 0, 20, 12},
                                      {5, 29, 12, 25}, {30, 20, -6, -5}, {12, 8, 0, 0}};

  void StretchTable() {
    GraphData* g = GetGraphData(pieceHandle);
    RunTable(
        {0, 1, 2, 3, 4}, {0, 1, 2},
        [&](int trans) {
          for (auto& r : kRects) EXPECT_EQ(G_DDraw_DrawExtendGraph(r[0], r[1], r[2], r[3], g, trans), 0);
        },
        [&](std::vector<uint8_t>& buf, const ref::Settings& st, bool withPlane, int trans) {
          for (auto& r : kRects) ModelStretch(buf, st, withPlane, trans, r[0], r[1], r[2], r[3]);
        });
  }
};

// ---------------------------------------------------------------------------
// Plain blit
// ---------------------------------------------------------------------------

using PlainBlit = BlitTest;

TEST_F(PlainBlit, EveryCaseAt565) {
  StartAt(ref::k565);
  PlainTable();
}
TEST_F(PlainBlit, EveryCaseAt555) {
  StartAt(ref::k555);
  PlainTable();
}
TEST_F(PlainBlit, EveryCaseAtAGeneral16BitLayout) {
  StartAt(ref::kGeneral);
  PlainTable();
}
TEST_F(PlainBlit, EveryCaseAt32Bits) {
  StartAt(ref::k32);
  PlainTable();
}

TEST_F(PlainBlit, OutsideTheDrawAreaReturnsZeroAndLocksNothing) {
  StartAt(ref::k565);
  GraphManage.DrawState.BlendMode = 1;
  GraphManage.DrawState.BlendParam = 100;
  const int index = GetGraphData(pieceHandle)->Piece[0];
  const std::vector<uint8_t> before = BackBytes(backH);
  const int locks = plat::test::CallCount(plat::Fault::DdrawLock);
  EXPECT_EQ(G_DDraw_DrawGraph(40, 5, index, 0), 0);
  EXPECT_EQ(G_DDraw_DrawGraph(-13, 5, index, 0), 0);
  EXPECT_EQ(G_DDraw_DrawGraph(10, 30, index, 0), 0);
  EXPECT_EQ(plat::test::CallCount(plat::Fault::DdrawLock), locks);
  EXPECT_EQ(BackBytes(backH), before);
}

TEST_F(PlainBlit, XorTwiceLeavesTheDestinationAsItWas) {
  StartAt(ref::k565);
  GraphManage.DrawState.BlendMode = 7;
  const int index = GetGraphData(pieceHandle)->Piece[0];
  SetBackBytes(RandomRows());
  const std::vector<uint8_t> before = BackBytes(backH);
  EXPECT_EQ(G_DDraw_DrawGraph(6, 4, index, 0), 0);
  EXPECT_NE(BackBytes(backH), before);
  EXPECT_EQ(G_DDraw_DrawGraph(6, 4, index, 0), 0);
  EXPECT_EQ(BackBytes(backH), before);
}

TEST_F(PlainBlit, ADirect3DTargetIsRefused) {
  StartAt(ref::k565);
  DDrawData.D3DTarget = 1;
  EXPECT_EQ(G_DDraw_DrawGraph(6, 4, GetGraphData(pieceHandle)->Piece[0], 0), -1);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(6, 4, 30, 20, GetGraphData(pieceHandle), 0), -1);
  DDrawData.D3DTarget = 0;
}

TEST_F(PlainBlit, AFailedLockEndsTheProgramWithTheSurfaceNamed) {
  // One thread runs here: the children fork from this point instead of
  // running the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  ShareDirectoryWithDeathTestChild();
  StartAt(ref::k565);
  GraphManage.DrawState.BlendMode = 1;
  GraphManage.DrawState.BlendParam = 100;
  const int index = GetGraphData(pieceHandle)->Piece[0];
  EXPECT_EXIT(
      {
        plat::test::FailNext(plat::Fault::DdrawLock, 1);
        G_DDraw_DrawGraph(6, 4, index, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送先サーフェスのロックに失敗しました in G_DDraw_DrawGraph \r\n"}));
  // The source is held locked elsewhere: the second text, the destination released.
  EXPECT_EXIT(
      {
        piece->InVideoMemory = 0;
        plat::LockDdSurface(piece->Surface, 0, nullptr, nullptr);
        G_DDraw_DrawGraph(6, 4, index, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送元１サーフェスのロックに失敗しました in G_DDraw_DrawGraph \r\n"}));
  EXPECT_EXIT(
      {
        piece->HasAlpha = 1;
        plat::LockDdSurface(DDrawData.Work1, 0, nullptr, nullptr);
        G_DDraw_DrawGraph(6, 4, index, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送元２サーフェスのロックに失敗しました in G_DDraw_DrawGraph \r\n"}));
}

TEST_F(PlainBlit, MaskingDrawsIntoTheMaskSurfaceInstead) {
  StartAt(ref::k32);
  ASSERT_EQ(CreateMaskScreen(), 0);
  ASSERT_EQ(SetMaskScreenUse(1), 0);
  ASSERT_NE(GraphManage.MaskSurface, nullptr);
  GraphManage.DrawState.BlendMode = 2;
  GraphManage.DrawState.BlendParam = 200;
  // The top rows of a surface as pixels, after clearing them first when asked.
  auto rows = [&](plat::DdSurface* surface, bool clear) {
    int pitch = 0;
    void* p = nullptr;
    std::vector<uint32_t> out;
    EXPECT_TRUE(plat::LockDdSurface(surface, 0, &pitch, &p));
    if (clear) std::memset(p, 0, size_t(pitch) * kRows);
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < 48; ++x) out.push_back(static_cast<uint32_t*>(p)[y * pitch / 4 + x]);
    plat::UnlockDdSurface(surface);
    return out;
  };
  auto draw = [&] {
    EXPECT_EQ(G_DDraw_DrawGraph(6, 4, GetGraphData(pieceHandle)->Piece[0], 1), 0);
    EXPECT_EQ(G_DDraw_DrawExtendGraph(30, 20, 10, 10, GetGraphData(pieceHandle), 1), 0);
  };
  rows(GraphManage.MaskSurface, true);
  rows(DDrawData.Back, true);
  const std::vector<uint8_t> back = BackBytes(backH);
  draw();
  EXPECT_EQ(BackBytes(backH), back);
  const std::vector<uint32_t> masked = rows(GraphManage.MaskSurface, false);
  // Without masking the same draws give the back buffer the same pixels.
  GraphManage.DrawState.MaskUse = 0;
  draw();
  EXPECT_EQ(rows(DDrawData.Back, false), masked);
  EXPECT_NE(masked, std::vector<uint32_t>(masked.size(), 0));
}

TEST_F(PlainBlit, AKeyedGdiCopyOfAWholeScreenPieceTreatsBlackAsTransparent) {
  Start(640, 480, 32);
  SetDrawScreen(-2);
  // Texels: black, the piece's own key (magenta) and white, by column.
  std::vector<uint8_t> pixels(640 * 480 * 3);
  for (int i = 0; i < 640 * 480; ++i) {
    const uint32_t v = (i % 3 == 0) ? 0 : (i % 3 == 1) ? 0xFF00FF : 0xFFFFFF;
    for (int c = 0; c < 3; ++c) pixels[i * 3 + c] = uint8_t(v >> (8 * c));
  }
  GraphImage image{};  // 24 bits: no alpha plane
  SetColorInfoRgb24(&image.format);
  image.width = 640, image.height = 480, image.pitch = 640 * 3, image.pixels = pixels.data();
  SetCreateGraphAlphaFlag(0);
  const int handle = CreateGraphFromGraphImage(&image, 0);
  ASSERT_NE(handle, -1);
  ASSERT_EQ(SetGraphTransColor(handle, 255, 0, 255), 0);
  BmpData* b = BmpDataTable.Data[GetGraphData(handle)->Piece[0]];
  ASSERT_FALSE(b->HasAlpha);
  b->InVideoMemory = 1;
  SurfaceTransferMethod = 1;
  GraphManage.DrawState.TargetInVideoMemory = 0;
  FillBack(0x123456);
  EXPECT_EQ(G_DDraw_DrawGraph(0, 0, GetGraphData(handle)->Piece[0], 1), 0);
  int pitch = 0;
  void* p = nullptr;
  ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
  const auto* row = static_cast<uint32_t*>(p);
  EXPECT_EQ(row[0] & 0xFFFFFF, 0x123456u);
  EXPECT_EQ(row[1] & 0xFFFFFF, 0xFF00FFu);
  EXPECT_EQ(row[2] & 0xFFFFFF, 0xFFFFFFu);
  plat::UnlockDdSurface(DDrawData.Back);
}

// What blending reads of the destination is copied to work surface 1, which
// a program can lock as -3: after a draw it holds the visible rectangle as
// it was before, whether a pixel loop ran, a gate drew nothing or the opaque
// path copied the piece.
struct WorkCopyCase {
  int mode;
  uint32_t p;
  bool coarse, plane, pieceInVideo;
};
const WorkCopyCase kWorkCopyCases[] = {
    {1, 128, true, false, true}, {1, 100, false, true, false}, {2, 0, false, false, true},
    {1, 255, false, false, true}, {3, 200, false, true, true},  {7, 0, false, false, false},
};

void BlitTest::CheckWorkCopies() {
  for (const WorkCopyCase& c : kWorkCopyCases) {
    const ref::Settings st{c.mode, c.p, false, {255, 255, 255}, c.coarse, false};
    Apply(st);
    piece->HasAlpha = c.plane;
    piece->InVideoMemory = c.pieceInVideo;
    GraphManage.DrawState.TargetInVideoMemory = 0x4000;
    const std::vector<uint8_t> before = RandomRows();
    SetBackBytes(before);
    std::vector<uint8_t> expected = before;
    ModelPlain(expected, st, c.plane, 0, 6, 4);
    EXPECT_EQ(G_DDraw_DrawGraph(6, 4, GetGraphData(pieceHandle)->Piece[0], 0), 0);
    EXPECT_EQ(BackBytes(kRows), expected) << "mode " << st.mode << " p " << c.p;
    int pitch = 0;
    void* work = nullptr;
    ASSERT_EQ(LockGraph(-3, &pitch, &work), 0);
    for (int y = 0; y < kPieceH; ++y)
      EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(work) + y * pitch, &before[(4 + y) * backPitch + 6 * bits / 8],
                            kPieceW * bits / 8),
                0)
          << "mode " << st.mode << " p " << c.p << " row " << y;
    UnlockGraph(-3);
  }
  piece->HasAlpha = 1;  // the plane is freed with the piece only while it is marked
}

TEST_F(PlainBlit, WorkSurfaceOneHoldsTheDestinationAsItWasBeforeTheDrawAt32Bits) {
  StartAt(ref::k32);
  CheckWorkCopies();
}
TEST_F(PlainBlit, WorkSurfaceOneHoldsTheDestinationAsItWasBeforeTheDrawAt565) {
  StartAt(ref::k565);
  CheckWorkCopies();
}

// A piece drawn onto the graphic it lies in, overlapping itself or not: read
// from a copy made before the draw (in place its surface, the destination,
// would be locked twice).
TEST_F(PlainBlit, APieceDrawnOntoItsOwnGraphicReadsTheTexelsAsTheyWereBefore) {
  StartAt(ref::k32);
  ASSERT_EQ(SetDrawScreen(parentHandle), 0);
  const ref::Settings st{1, 128, false, {255, 255, 255}, true, false};
  Apply(st);
  piece->HasAlpha = 0;
  piece->InVideoMemory = 1;
  GraphManage.DrawState.TargetInVideoMemory = 0x4000;
  auto surface = [&] {
    std::vector<uint32_t> out(kParentW * kParentH);
    int pitch = 0;
    void* p = nullptr;
    EXPECT_TRUE(plat::LockDdSurface(piece->Surface, 0, &pitch, &p));
    for (int y = 0; y < kParentH; ++y)
      std::memcpy(&out[size_t(y) * kParentW], static_cast<uint8_t*>(p) + y * pitch, kParentW * 4);
    plat::UnlockDdSurface(piece->Surface);
    return out;
  };
  // Three columns right and two rows down of where it lies; below it, cut
  // by the graphic's bottom edge.
  const int places[][2] = {{kPieceX + 3, kPieceY + 2}, {11, kPieceY + kPieceH}};
  for (const auto& at : places) {
    const int x = at[0], y = at[1];
    const std::vector<uint32_t> before = surface();
    std::vector<uint32_t> expected = before;
    for (int v = 0; v < kPieceH && y + v < kParentH; ++v)
      for (int u = 0; u < kPieceW; ++u) {
        const size_t to = size_t(y + v) * kParentW + x + u;
        auto out = ref::PlainPixel(fmt, st, false, before[size_t(kPieceY + v) * kParentW + kPieceX + u], 255,
                                   before[to]);
        if (out) expected[to] = *out;
      }
    EXPECT_EQ(G_DDraw_DrawGraph(x, y, GetGraphData(pieceHandle)->Piece[0], 0), 0);
    EXPECT_EQ(surface(), expected) << "at " << x << "," << y;
  }
  piece->HasAlpha = 1;
}

// ---------------------------------------------------------------------------
// Plain blit rows of every width
// ---------------------------------------------------------------------------

// The vector loops of the plain blit against the model on rows of every
// width from 1 to 67 (the one-pixel loop, whole chunks and each tail), from
// destination and source columns of every alignment, on each vector unit the
// processor has, with the destination's work copy made on the way and
// without: the half blends of both flags and of both exact forms, blends
// beside them, and loops that read a plane, a key or nothing of d.
struct RowCase {
  int mode;
  uint32_t p;
  bool coarse, mmx, bright;
};
const RowCase kRowCases[] = {
    {1, 128, true, false, false},  {1, 128, false, true, false}, {1, 128, false, false, false},
    {1, 127, false, true, false},  {1, 129, false, false, false}, {1, 100, true, false, false},
    {1, 128, true, false, true},   {1, 128, false, false, true},  {2, 128, false, true, false},
    {3, 200, true, false, false},  {0, 255, false, false, true},
};

class PlainRows : public BlitTest {
 protected:
  static constexpr int kWideW = 80, kWideH = 3, kBackRows = 8;
  BmpData* wide = nullptr;
  int wideIndex = -1;
  std::vector<uint32_t> texels;
  std::vector<uint8_t> bytesOfPlane;

  // A graphic wider than every row drawn, with a plane: random texels with
  // some of the key.
  void MakeWide() {
    std::vector<uint32_t> pixels(kWideW * kWideH, 0xFF808080u);
    GraphImage image{};
    SetColorInfoBgra32(&image.format);
    image.width = kWideW, image.height = kWideH, image.pitch = kWideW * 4, image.pixels = pixels.data();
    SetCreateGraphAlphaFlag(1);
    const int handle = CreateGraphFromGraphImage(&image, 0);
    ASSERT_NE(handle, -1);
    ASSERT_EQ(SetGraphTransColor(handle, 16, 32, 48), 0);
    wideIndex = GetGraphData(handle)->Piece[0];
    wide = BmpDataTable.Data[wideIndex];
    ASSERT_TRUE(wide->HasAlpha);
    texels.resize(kWideW * kWideH);
    bytesOfPlane.resize(kWideW * kWideH);
    int pitch = 0;
    void* bitsPtr = nullptr;
    ASSERT_TRUE(plat::LockDdSurface(wide->Surface, 0, &pitch, &bitsPtr));
    for (int v = 0; v < kWideH; ++v)
      for (int u = 0; u < kWideW; ++u) {
        uint32_t t = rng();
        if (bits == 16) t &= 0xFFFF;
        if (rng() % 7 == 0) t = key;
        const uint32_t r = rng() % 4;
        const uint8_t a = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
        texels[v * kWideW + u] = t;
        bytesOfPlane[v * kWideW + u] = a;
        std::memcpy(static_cast<uint8_t*>(bitsPtr) + (wide->SrcY + v) * pitch + (wide->SrcX + u) * (bits / 8), &t,
                    bits / 8);
        wide->AlphaBuffer[(wide->SrcY + v) * wide->AlphaPitch + wide->SrcX + u] = a;
      }
    plat::UnlockDdSurface(wide->Surface);
  }

  // One draw of `w` columns from column u0 of the graphic to (x0, y0), the
  // back buffer's first rows (padding too) random before it; false after
  // reporting a difference from the model, or in the work copy.
  bool DrawRow(const RowCase& c, int w, int x0, int y0, int u0, bool plane, int trans, bool inVideo) {
    const ref::Settings st{c.mode, c.p, c.bright, {255, 200, 40}, c.coarse, c.mmx};
    Apply(st);
    wide->HasAlpha = plane;
    GraphManage.DrawState.TargetInVideoMemory = inVideo ? 0x4000 : 0;
    SetDrawArea(x0, y0, x0 + w, y0 + kWideH);
    std::vector<uint8_t> before = BackBytes(kBackRows);
    for (auto& b : before) b = uint8_t(rng());
    SetBackBytes(before);
    std::vector<uint8_t> expected = before;
    for (int v = 0; v < kWideH; ++v)
      for (int X = x0; X < x0 + w; ++X) {
        const int u = u0 + X - x0;
        const uint32_t s = texels[v * kWideW + u];
        if (trans && s == key) continue;
        auto out = ref::PlainPixel(fmt, st, plane, s, bytesOfPlane[v * kWideW + u], ReadPx(before, X, y0 + v));
        if (out) WritePx(expected, X, y0 + v, *out);
      }
    EXPECT_EQ(G_DDraw_DrawGraph(x0 - u0, y0, wideIndex, trans), 0);
    const std::string what = "mode " + std::to_string(c.mode) + " p " + std::to_string(c.p) + " coarse " +
                             std::to_string(c.coarse) + " mmx " + std::to_string(c.mmx) + " bright " +
                             std::to_string(c.bright) + " plane " + std::to_string(plane) + " trans " +
                             std::to_string(trans) + " width " + std::to_string(w) + " at " + std::to_string(x0) +
                             " from " + std::to_string(u0) + " in video " + std::to_string(inVideo);
    if (BackBytes(kBackRows) != expected) {
      ADD_FAILURE() << what;
      return false;
    }
    if (!inVideo || (c.mode == 0 && !plane)) return true;
    // Work surface 1 holds the rows as they were.
    int pitch = 0;
    void* work = nullptr;
    EXPECT_EQ(LockGraph(-3, &pitch, &work), 0);
    bool same = true;
    for (int v = 0; v < kWideH; ++v)
      same = same && std::memcmp(static_cast<uint8_t*>(work) + v * pitch,
                                 &before[(y0 + v) * backPitch + x0 * bits / 8], size_t(w) * bits / 8) == 0;
    UnlockGraph(-3);
    if (!same) ADD_FAILURE() << "work copy: " << what;
    return same;
  }

  void EveryWidth(ref::Kind kind) {
    StartAt(kind);
    MakeWide();
    ASSERT_NE(wide, nullptr);
    std::vector<int> units = {0};
    raster::SelectVectorUnit();
    if (raster::UseAvx2()) units.push_back(1);
    for (int unit : units) {
      plat::test::ClearFailures();
      if (unit == 0) plat::test::FailNext(plat::Fault::CpuAvx2, -1);
      raster::SelectVectorUnit();
      ASSERT_EQ(raster::UseAvx2(), unit == 1);
      int failures = 0;
      for (int w = 1; w <= 67 && failures < 5; ++w)
        for (const RowCase& c : kRowCases) {
          const uint32_t r = rng();
          const int x0 = 1 + int(r % 9), u0 = int((r >> 4) % 5), y0 = int((r >> 8) % 3);
          if (!DrawRow(c, w, x0, y0, u0, (r >> 12) & 1, (r >> 13) & 1, (r >> 14) & 1)) ++failures;
        }
    }
    plat::test::ClearFailures();
    raster::SelectVectorUnit();
    wide->HasAlpha = 1;  // the plane is freed with the graphic only while it is marked
  }
};

TEST_F(PlainRows, EveryWidthAndAlignmentOnEveryVectorUnitAt32Bits) { EveryWidth(ref::k32); }
TEST_F(PlainRows, EveryWidthAndAlignmentOnEveryVectorUnitAt565) { EveryWidth(ref::k565); }

// ---------------------------------------------------------------------------
// Stretched blit
// ---------------------------------------------------------------------------

using StretchBlit = BlitTest;

TEST_F(StretchBlit, EveryCaseAt565) {
  StartAt(ref::k565);
  StretchTable();
}
TEST_F(StretchBlit, EveryCaseAt555) {
  StartAt(ref::k555);
  StretchTable();
}
TEST_F(StretchBlit, EveryCaseAtAGeneral16BitLayout) {
  StartAt(ref::kGeneral);
  StretchTable();
}
TEST_F(StretchBlit, EveryCaseAt32Bits) {
  StartAt(ref::k32);
  StretchTable();
}

// The columns each texel gets, told by the texels' own values: a one-row
// graphic whose texel u holds u + 1.
class StretchColumns : public DeviceTest {
 protected:
  GraphData* Row(int width) {
    // Opaque in the image; the texels themselves are written below.
    std::vector<uint32_t> pixels(width, 0xFF000000u);
    GraphImage image{};
    SetColorInfoBgra32(&image.format);
    image.width = width, image.height = 1, image.pitch = width * 4, image.pixels = pixels.data();
    SetCreateGraphAlphaFlag(0);
    SetTransColor(255, 0, 255);
    GraphData* g = GetGraphData(CreateGraphFromGraphImage(&image, 0));
    if (!g) return nullptr;
    // The texel values themselves, whatever the conversion made of them.
    BmpData* b = BmpDataTable.Data[g->Piece[0]];
    const int bytes = GetScreenColorDepth() / 8;
    int pitch = 0;
    void* p = nullptr;
    if (!plat::LockDdSurface(b->Surface, 0, &pitch, &p)) return nullptr;
    for (int u = 0; u < width; ++u) {
      const uint32_t texel = uint32_t(u + 1);
      std::memcpy(static_cast<uint8_t*>(p) + b->SrcY * pitch + (b->SrcX + u) * bytes, &texel, bytes);
    }
    plat::UnlockDdSurface(b->Surface);
    return g;
  }
  std::vector<uint32_t> Columns(int x1, int x2, int count) {
    int pitch = 0;
    void* p = nullptr;
    EXPECT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
    std::vector<uint32_t> out(count);
    std::memcpy(out.data(), static_cast<uint8_t*>(p) + std::min(x1, x2) * 4, count * 4);
    plat::UnlockDdSurface(DDrawData.Back);
    return out;
  }
};

TEST_F(StretchColumns, FootprintsOfScalingClippingAndMirroring) {
  Start(640, 480, 32);
  SetDrawScreen(-2);
  GraphData* four = Row(4);
  GraphData* eight = Row(8);
  ASSERT_TRUE(four && eight);
  using V = std::vector<uint32_t>;
  EXPECT_EQ(G_DDraw_DrawExtendGraph(100, 0, 110, 1, four, 0), 0);
  EXPECT_EQ(Columns(100, 110, 10), (V{1, 1, 1, 2, 2, 3, 3, 3, 4, 4}));
  EXPECT_EQ(G_DDraw_DrawExtendGraph(100, 0, 103, 1, eight, 0), 0);
  EXPECT_EQ(Columns(100, 103, 3), (V{1, 3, 6}));
  EXPECT_EQ(G_DDraw_DrawExtendGraph(110, 0, 100, 1, four, 0), 0);
  EXPECT_EQ(Columns(100, 110, 10), (V{4, 4, 4, 3, 3, 2, 2, 2, 1, 1}));
  // The left 3 pixels clipped: the same columns as unclipped, from column 3 on.
  FillBack(0);
  SetDrawArea(3, 0, 640, 480);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(0, 0, 10, 1, four, 0), 0);
  EXPECT_EQ(Columns(0, 10, 10), (V{0, 0, 0, 2, 2, 3, 3, 3, 4, 4}));
  // Mirrored with the same clip: the far texels are the ones passed over.
  EXPECT_EQ(G_DDraw_DrawExtendGraph(10, 0, 0, 1, four, 0), 0);
  EXPECT_EQ(Columns(0, 10, 10), (V{0, 0, 0, 3, 3, 2, 2, 2, 1, 1}));
}

TEST_F(StretchColumns, ASourceBlockWiderThanTheScreenIsReadInPlace) {
  Start(640, 480, 32);
  SetDrawScreen(-2);
  GraphData* wide = Row(1300);
  ASSERT_TRUE(wide);
  BmpDataTable.Data[wide->Piece[0]]->InVideoMemory = 1;  // would be copied if it fitted
  // Shrunk to a quarter: pixel x shows texel 4x, so 1297 texels are visited.
  EXPECT_EQ(G_DDraw_DrawExtendGraph(0, 0, 325, 1, wide, 0), 0);
  std::vector<uint32_t> expected(325);
  for (int x = 0; x < 325; ++x) expected[x] = uint32_t(4 * x + 1);
  EXPECT_EQ(Columns(0, 325, 325), expected);
}

TEST_F(StretchColumns, EmptyOrInvisibleRectanglesAreRefused) {
  Start(640, 480, 32);
  SetDrawScreen(-2);
  GraphData* four = Row(4);
  SetDrawArea(10, 10, 100, 100);
  const int locks = plat::test::CallCount(plat::Fault::DdrawLock);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(20, 20, 20, 40, four, 0), -1);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(20, 20, 40, 20, four, 0), -1);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(100, 20, 140, 30, four, 0), -1);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(0, 0, 10, 10, four, 0), -1);
  EXPECT_EQ(plat::test::CallCount(plat::Fault::DdrawLock), locks);
  // Drawing nothing by the parameter gate still answers 0.
  GraphManage.DrawState.BlendMode = 1;
  GraphManage.DrawState.BlendParam = 0;
  EXPECT_EQ(G_DDraw_DrawExtendGraph(20, 20, 40, 30, four, 0), 0);
}

TEST_F(StretchColumns, AnEightBitScreenCopiesIndicesWithIndexZeroAsTheKey) {
  Start(640, 480, 8);
  SetDrawScreen(-2);
  GraphData* four = Row(4);
  ASSERT_TRUE(four);
  BmpData* b = BmpDataTable.Data[four->Piece[0]];
  int pitch = 0;
  void* p = nullptr;
  ASSERT_TRUE(plat::LockDdSurface(b->Surface, 0, &pitch, &p));
  const uint8_t texels[4] = {5, 0, 7, 9};
  std::memcpy(static_cast<uint8_t*>(p) + b->SrcY * pitch + b->SrcX, texels, 4);
  plat::UnlockDdSurface(b->Surface);
  GraphManage.DrawState.BlendMode = 2;  // no meaning at 8 bits
  GraphManage.DrawState.BlendParam = 50;
  FillBack(3);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(0, 0, 8, 1, four, 1), 0);
  EXPECT_EQ(G_DDraw_DrawExtendGraph(0, 1, 8, 2, four, 2), 0);  // bit 0 clear: not keyed
  ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
  const auto* row0 = static_cast<uint8_t*>(p);
  const auto* row1 = row0 + pitch;
  EXPECT_EQ(std::vector<uint8_t>(row0, row0 + 9), (std::vector<uint8_t>{5, 5, 3, 3, 7, 7, 9, 9, 3}));
  EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 9), (std::vector<uint8_t>{5, 5, 0, 0, 7, 7, 9, 9, 3}));
  plat::UnlockDdSurface(DDrawData.Back);
}

TEST_F(StretchBlit, AFailedLockEndsTheProgramWithTheSurfaceNamed) {
  // One thread runs here: the children fork from this point instead of
  // running the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  ShareDirectoryWithDeathTestChild();
  StartAt(ref::k32);
  GraphManage.DrawState.BlendMode = 2;
  GraphManage.DrawState.BlendParam = 100;
  GraphData* g = GetGraphData(pieceHandle);
  EXPECT_EXIT(
      {
        plat::test::FailNext(plat::Fault::DdrawLock, 1);
        G_DDraw_DrawExtendGraph(6, 4, 30, 20, g, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送先サーフェスのロックに失敗しました in G_DDraw_DrawExtendGraph \r\n"}));
  EXPECT_EXIT(
      {
        piece->InVideoMemory = 0;
        plat::LockDdSurface(piece->Surface, 0, nullptr, nullptr);
        G_DDraw_DrawExtendGraph(6, 4, 30, 20, g, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送元サーフェス１のロックに失敗しました in G_DDraw_DrawExtendGraph \r\n"}));
  EXPECT_EXIT(
      {
        plat::LockDdSurface(DDrawData.Work1, 0, nullptr, nullptr);
        G_DDraw_DrawExtendGraph(6, 4, 30, 20, g, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(LogHasInOrder({"転送元サーフェス２のロックに失敗しました in G_DDraw_DrawExtendGraph \r\n"}));
}

}  // namespace
