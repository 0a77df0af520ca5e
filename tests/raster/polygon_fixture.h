/*
 * Sets up a 640 x 480 screen in one of four pixel layouts and builds a 13 x 9 piece cut from a 24
 * x 20 graphic that has an alpha plane, filling it with random texels and plane bytes. StartAt
 * must run first: it sets bits, fmt and the piece that Texel and PlaneAt index. The src and plane
 * vectors keep a copy of what was written, indexed in parent coordinates, so expected pixels can
 * be worked out from them with polyref. BackBytes stores the surface pitch in backPitch, and
 * ReadPx, WritePx and RandomRows rely on that value.
 */
#pragma once
// A started 640 x 480 screen in one of the pixel layouts, a graphic piece
// with random texels and alpha-plane bytes (a part of a larger graphic, so
// that its source and plane offsets count), and readers and writers of the
// back buffer's bytes (row padding included).
#include <cstring>
#include <random>
#include <vector>

#include "../graphics/ddraw_fixture.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/image.h"
#include "polygon_reference.h"

class PolygonTest : public DeviceTest {
 protected:
  // The piece sits at (5, 4) inside the parent, so piece texel (u, v) is parent texel (5 + u, 4 +
  // v); with a nonzero offset, a draw that ignored the piece's source or plane offset would read
  // the wrong values.
  static constexpr int kParentW = 24, kParentH = 20;
  static constexpr int kPieceX = 5, kPieceY = 4, kPieceW = 13, kPieceH = 9;
  static constexpr int kRows = 48;   // rows of the back buffer the draws may touch
  static constexpr int kCols = 104;  // and columns

  polyref::Fmt fmt{};
  int bits = 16;
  int pieceHandle = -1;
  GraphData* graph = nullptr;
  BmpData* piece = nullptr;
  // Screen value of the transparent colour (16, 32, 48) set on the piece; about one texel in seven
  // is made equal to it.
  uint32_t key = 0;
  std::vector<uint32_t> src;
  std::vector<uint8_t> plane;
  int backPitch = 0, backH = 0;
  std::mt19937 rng{4321};

  void StartAt(polyref::Kind kind) {
    bits = kind == polyref::k32 ? 32 : 16;
    // The 5-5-5 display is switched on before Start, so the screen is started in that layout.
    if (kind == polyref::k555) plat::test::UseDisplay555(true);
    Start(640, 480, bits);
    SetDrawScreen(-2);
    fmt = kind == polyref::k565 ? polyref::Make565()
          : kind == polyref::k555 ? polyref::Make555()
          : kind == polyref::k32  ? polyref::Make32()
                                  : polyref::MakeGeneric();
    // No fixed layout matches the generic 4-6-6 format, so its masks, shifts and widths are
    // written into ScreenColorInfo by hand.
    if (kind == polyref::kGeneric) {
      ColorInfo& c = ScreenColorInfo;
      c.RedMask = fmt.mask[0], c.GreenMask = fmt.mask[1], c.BlueMask = fmt.mask[2];
      c.RedShift = uint8_t(fmt.shift[0]), c.GreenShift = uint8_t(fmt.shift[1]), c.BlueShift = uint8_t(fmt.shift[2]);
      c.RedWidth = uint8_t(fmt.width[0]), c.GreenWidth = uint8_t(fmt.width[1]), c.BlueWidth = uint8_t(fmt.width[2]);
    }
    MakePiece();
    int w = 0;
    // Only the back buffer's height is kept; the width read here is discarded.
    plat::GetDdSurfaceSize(DDrawData.Back, &w, &backH);
  }

  void MakePiece() {
    // Every parent pixel starts at one constant value; the loop under the surface lock below
    // overwrites all of them.
    std::vector<uint32_t> pixels(kParentW * kParentH, 0xFF808080u);
    GraphImage image{};
    SetColorInfoBgra32(&image.format);
    image.width = kParentW, image.height = kParentH, image.pitch = kParentW * 4, image.pixels = pixels.data();
    // The alpha flag is set before the graph is created so that the piece gets an alpha plane,
    // which the ASSERT on HasAlpha then requires.
    SetCreateGraphAlphaFlag(1);
    const int parent = CreateGraphFromGraphImage(&image, 0);
    ASSERT_NE(parent, -1);
    pieceHandle = DeriveGraph(kPieceX, kPieceY, kPieceW, kPieceH, parent);
    ASSERT_NE(pieceHandle, -1);
    ASSERT_EQ(SetGraphTransColor(pieceHandle, 16, 32, 48), 0);
    graph = GetGraphData(pieceHandle);
    piece = BmpDataTable.Data[graph->Piece[0]];
    ASSERT_TRUE(piece->HasAlpha);
    key = uint32_t(RgbToScreenColor(16, 32, 48));
    src.resize(kParentW * kParentH);
    plane.resize(kParentW * kParentH);
    for (size_t i = 0; i < src.size(); ++i) {
      uint32_t v = rng();
      // At 16 bits a texel keeps only its low half, so it is a pixel of the screen format.
      if (bits == 16) v &= 0xFFFF;
      if (rng() % 7 == 0) v = key;
      src[i] = v;
      const uint32_t r = rng() % 4;
      plane[i] = r == 0 ? 0 : r == 1 ? 255 : uint8_t(rng());
    }
    int pitch = 0;
    void* p = nullptr;
    ASSERT_TRUE(plat::LockDdSurface(piece->Surface, 0, &pitch, &p));
    for (int y = 0; y < kParentH; ++y)
      for (int x = 0; x < kParentW; ++x) {
        // The whole parent is written, not just the piece: bits / 8 bytes per texel at the
        // surface's own pitch, and each plane byte at the alpha buffer's pitch.
        std::memcpy(static_cast<uint8_t*>(p) + y * pitch + x * (bits / 8), &src[y * kParentW + x], bits / 8);
        piece->AlphaBuffer[y * piece->AlphaPitch + x] = plane[y * kParentW + x];
      }
    plat::UnlockDdSurface(piece->Surface);
  }

  // Both accessors map piece coordinates onto the parent-indexed copies.
  uint32_t Texel(int u, int v) const { return src[(kPieceY + v) * kParentW + kPieceX + u]; }
  uint8_t PlaneAt(int u, int v) const { return plane[(kPieceY + v) * kParentW + kPieceX + u]; }

  std::vector<uint8_t> BackBytes(int rows) {
    void* p = nullptr;
    // The lock also stores the surface pitch in backPitch, and the pixel readers and writers index
    // with it, so BackBytes must run before them.
    EXPECT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &backPitch, &p));
    std::vector<uint8_t> out(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size_t(backPitch) * rows);
    plat::UnlockDdSurface(DDrawData.Back);
    return out;
  }
  void SetBackBytes(const std::vector<uint8_t>& bytes) {
    void* p = nullptr;
    ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &backPitch, &p));
    // The bytes go back starting at the surface's first byte, as many as the vector holds, so the
    // vector should come from BackBytes.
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

  void Apply(const polyref::Settings& st) {
    GraphDrawState& s = GraphManage.DrawState;
    s.BlendMode = st.mode;
    s.BlendParam = int(st.p);
    // Brightness packs 0xFF into the low byte with f[0], f[1], f[2] above it, so f = {255, 128, 0}
    // gives 0x0080FFFF; with brightness off the value is 0xFFFFFFFF.
    s.Bright = st.bright ? (0xFFu | st.f[0] << 8 | st.f[1] << 16 | st.f[2] << 24) : 0xFFFFFFFFu;
    CoarseBlendFlag = st.coarse;
  }
};
