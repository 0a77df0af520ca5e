// The kernels of the rotated drawing and of the textured and flat triangle
// spans against the plain model, whole destination buffers compared over
// tables of blend modes, parameters, brightness, alpha planes, styles and
// colour keys, in every pixel layout.
#include "polygon_fixture.h"

namespace {

struct BrightCase {
  bool on;
  uint32_t r, g, b;
};
const BrightCase kBrights[] = {{false, 255, 255, 255}, {true, 255, 255, 128}, {true, 40, 200, 90}};
const uint32_t kParams[] = {0, 1, 14, 15, 100, 127, 128, 135, 143, 240, 254, 255};
const RECT kArea{4, 2, 40, 30};

class PolygonSpans : public PolygonTest {
 protected:
  // Every combination, each on fresh random destination rows.
  template <class Draw, class Model>
  void RunTable(const std::vector<int>& modes, const std::vector<int>& transFlags, Draw draw, Model model,
                bool flat = false) {
    SetDrawArea(kArea.left, kArea.top, kArea.right, kArea.bottom);
    const std::vector<uint8_t> whole = BackBytes(backH);
    int cases = 0, failures = 0;
    for (int mode : modes)
      for (uint32_t p : kParams)
        for (const BrightCase& br : kBrights)
          for (int withPlane = 0; withPlane < 2; ++withPlane) {
            if (flat && (br.on || withPlane)) continue;  // a flat span reads neither
            for (int coarse = 0; coarse < 2; ++coarse)
              for (int trans : transFlags) {
                polyref::Settings st{mode, p, br.on, {br.r, br.g, br.b}, coarse != 0};
                Apply(st);
                piece->HasAlpha = uint8_t(withPlane);
                const uint32_t r = rng();
                piece->InVideoMemory = r & 1;
                SurfaceTransferMethod = (r >> 1) & 1;
                const std::vector<uint8_t> before = RandomRows();
                SetBackBytes(before);
                std::vector<uint8_t> expected = before;
                model(expected, before, st, withPlane != 0, trans, (r >> 2) & 1);
                draw(trans, (r >> 2) & 1);
                ++cases;
                if (BackBytes(kRows) != expected && ++failures <= 5)
                  ADD_FAILURE() << "mode " << mode << " p " << p << " bright " << br.on << " plane " << withPlane
                                << " coarse " << coarse << " trans " << trans << " r " << (r & 7);
              }
          }
    piece->HasAlpha = 1;
    EXPECT_EQ(failures, 0) << "of " << cases << " cases";
    const std::vector<uint8_t> now = BackBytes(backH);
    EXPECT_TRUE(std::equal(now.begin() + size_t(backPitch) * kRows, now.end(), whole.begin() + size_t(backPitch) * kRows));
  }

  // The graphic drawn unscaled with its top-left texel at (x0, y0).
  void ModelImage(std::vector<uint8_t>& buf, const std::vector<uint8_t>& before, const polyref::Settings& st,
                  bool withPlane, int trans, int x0, int y0) {
    for (int y = std::max<int>(y0, kArea.top); y < std::min<int>(y0 + kPieceH, kArea.bottom); ++y)
      for (int x = std::max<int>(x0, kArea.left); x < std::min<int>(x0 + kPieceW, kArea.right); ++x) {
        const uint32_t s = Texel(x - x0, y - y0);
        if (trans == 1 && s == key) continue;
        auto out = polyref::Textured(fmt, st, withPlane, s, PlaneAt(x - x0, y - y0), ReadPx(before, x, y));
        if (out) WritePx(buf, x, y, *out);
      }
  }

  // The rotated drawing at angle 0 and scale 1 (a 13 x 9 graphic centred at
  // (8, 3) has its top-left texel at (2, -1)), and a quadrilateral whose
  // corners are the graphic's own rectangle at (30, 25), both clipped.
  void TexturedTable() {
    RunTable(
        {0, 1, 2, 3, 5}, {0, 1, 2},
        [&](int trans, int video) {
          GraphManage.DrawState.TargetInVideoMemory = video ? 0x4000 : 0;
          EXPECT_EQ(G_DDraw_DrawRotaGraph(8, 3, 1.0, 0.0, graph, trans, 0), 0);
          // The diagonal is drawn by both triangles: reading from the copy
          // makes the second write the same value.
          GraphManage.DrawState.TargetInVideoMemory = 0x4000;
          EXPECT_EQ(G_DDraw_DrawModiGraph(30, 25, 43, 25, 30, 34, 43, 34, graph, trans), 0);
        },
        [&](std::vector<uint8_t>& buf, const std::vector<uint8_t>& before, const polyref::Settings& st,
            bool withPlane, int trans, int) {
          ModelImage(buf, before, st, withPlane, trans, 2, -1);
          ModelImage(buf, before, st, withPlane, trans, 30, 25);
          // Mode 0 reads in place: the plane blends the diagonal twice.
          if (st.mode == 0 && withPlane) {
            const int32_t slope = int32_t((int64_t(30 - 43) << 18) / 9);
            for (int k = 0; k < 9; ++k) {
              const int x = int((int64_t(43) * 262144 + 131072 + int64_t(k) * slope) / 262144), y = 25 + k;
              if (x < kArea.left || x >= kArea.right || y >= kArea.bottom || x - 30 >= kPieceW) continue;
              const uint32_t s = Texel(x - 30, k);
              if (trans == 1 && s == key) continue;
              auto out = polyref::Textured(fmt, st, true, s, PlaneAt(x - 30, k), ReadPx(buf, x, y));
              if (out) WritePx(buf, x, y, *out);
            }
          }
        });
  }

  // The flat triangle (0,0) (10,0) (0,10) at (2, 20): row y covers x from 0
  // to 10 - y, cut by the area's left edge.
  void FlatTable() {
    RunTable(
        {0, 1, 2, 3, 5}, {0, 1},
        [&](int trans, int) {
          int pitch = 0;
          void* p = nullptr;
          ASSERT_TRUE(plat::LockDdSurface(DDrawData.Back, 0, &pitch, &p));
          auto* d = static_cast<uint8_t*>(p);
          const TriangleVertex w[3] = {{2, 20, 0, 0}, {12, 20, 0, 0}, {2, 30, 0, 0}};
          EXPECT_EQ(G_DDraw_RasterizeTriangle(w, nullptr, trans, d, pitch, nullptr, 0, d, pitch, int(colour)), 0);
          plat::UnlockDdSurface(DDrawData.Back);
        },
        [&](std::vector<uint8_t>& buf, const std::vector<uint8_t>& before, const polyref::Settings& st, bool,
            int, int) {
          for (int y = 0; y < 10; ++y)
            for (int x = std::max(0, kArea.left - 2); x <= 10 - y; ++x) {
              auto out = polyref::Flat(fmt, st, colour, ReadPx(before, 2 + x, 20 + y));
              if (out) WritePx(buf, 2 + x, 20 + y, *out);
            }
        },
        true);
  }
  uint32_t colour = 0;
};

TEST_F(PolygonSpans, TexturedKernelsAt565) {
  StartAt(polyref::k565);
  TexturedTable();
}
TEST_F(PolygonSpans, TexturedKernelsAt555) {
  StartAt(polyref::k555);
  TexturedTable();
}
TEST_F(PolygonSpans, TexturedKernelsAtAGeneric16BitLayout) {
  StartAt(polyref::kGeneric);
  TexturedTable();
}
TEST_F(PolygonSpans, TexturedKernelsAt32Bits) {
  StartAt(polyref::k32);
  TexturedTable();
}

class FlatSpans : public PolygonSpans, public ::testing::WithParamInterface<polyref::Kind> {};

TEST_P(FlatSpans, EveryBlendAgainstTheModel) {
  StartAt(GetParam());
  for (uint32_t c : {0xFFFFFFFFu, 0x8410u, 0x12345678u}) {
    colour = bits == 16 ? c & 0xFFFF : c;
    FlatTable();
  }
}
INSTANTIATE_TEST_SUITE_P(Layouts, FlatSpans,
                         ::testing::Values(polyref::k565, polyref::k555, polyref::kGeneric, polyref::k32));

}  // namespace
