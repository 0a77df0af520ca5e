// Rotated drawing and free quadrilaterals: where every texel lands (scales,
// half and quarter turns, mirroring, truncated float corners), the refusals,
// the clipped-away boxes that lock nothing, and the fatal lock failures.
#include <cmath>
#include <functional>

#include "polygon_fixture.h"

namespace {

class PolygonPlace : public PolygonTest {
 protected:
  void SetUp() override {
    PolygonTest::SetUp();
    StartAt(polyref::k32);
    piece->HasAlpha = 0;  // plain copies: every drawn pixel shows its texel
    SetDrawArea(0, 0, 100, kRows);
  }
  void TearDown() override {
    if (piece) piece->HasAlpha = 1;  // the plane is freed through the flag
    PolygonTest::TearDown();
  }
  // Draws on a fresh background and compares with texel(x, y) (-1 leaves
  // the pixel).
  void Check(const char* what, const std::function<void()>& draw, const std::function<int64_t(int, int)>& texelAt) {
    const std::vector<uint8_t> before = RandomRows();
    SetBackBytes(before);
    std::vector<uint8_t> expected = before;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < 100; ++x) {
        const int64_t t = texelAt(x, y);
        if (t >= 0) WritePx(expected, x, y, Texel(int(t % kPieceW), int(t / kPieceW)));
      }
    draw();
    EXPECT_TRUE(BackBytes(kRows) == expected) << what;
  }
  static int64_t At(int64_t u, int64_t v) { return u >= 0 && u < kPieceW && v >= 0 && v < kPieceH ? v * kPieceW + u : -1; }
};

int64_t TruncDiv(int64_t a, int64_t b) { return a / b; }

TEST_F(PolygonPlace, RotatedTexelsFollowTheInverseMap) {
  // Scales and turns whose steps are exact, so the model can take each
  // pixel's texel straight from the inverse map. Coordinates between -1
  // and 0 truncate to texel 0 (at scale 2 the first column is one pixel
  // wider); an odd width has its centre at texel width >> 1; a negative
  // scale runs both axes backwards.
  const double kPi = 3.141592653589793;
  struct Case {
    double scale, angle;
  } cases[] = {{1, 0}, {2, 0}, {0.5, 0}, {-1, 0}, {1, kPi / 2}, {2, -kPi / 2}};
  const int cx = 40, cy = 20;
  for (const Case& c : cases) {
    const int64_t one = 262144;
    const int64_t cn = int64_t(std::cos(-c.angle) * one), sn = int64_t(std::sin(-c.angle) * one);
    Check(
        "rota", [&] { EXPECT_EQ(G_DDraw_DrawRotaGraph(cx, cy, c.scale, c.angle, graph, 0, 0), 0); },
        [&](int x, int y) {
          const int64_t U = int64_t(double((x - cx) * cn - (y - cy) * sn) / c.scale) + (kPieceW >> 1) * one;
          const int64_t V = int64_t(double((x - cx) * sn + (y - cy) * cn) / c.scale) + (kPieceH >> 1) * one;
          return At(TruncDiv(U, one), TruncDiv(V, one));
        });
  }
}

TEST_F(PolygonPlace, QuadrilateralCornersInZOrder) {
  const int w = kPieceW, h = kPieceH, X = 20, Y = 10;
  Check(
      "unscaled", [&] { EXPECT_EQ(G_DDraw_DrawModiGraph(X, Y, X + w, Y, X, Y + h, X + w, Y + h, graph, 0), 0); },
      [&](int x, int y) { return At(x - X, y - Y); });
  // Corners 1 and 2, 3 and 4 exchanged: mirrored left to right (texel w
  // at the left corner lies outside). Upside down, the bottom corner's row
  // (texel row 0) is not drawn.
  Check(
      "mirrored", [&] { EXPECT_EQ(G_DDraw_DrawModiGraph(X + w, Y, X, Y, X + w, Y + h, X, Y + h, graph, 0), 0); },
      [&](int x, int y) { return x == X ? -1 : At(w - (x - X), y - Y); });
  Check(
      "upside down", [&] { EXPECT_EQ(G_DDraw_DrawModiGraph(X, Y + h, X + w, Y + h, X, Y, X + w, Y, graph, 0), 0); },
      [&](int x, int y) { return y == Y + h ? -1 : At(x - X, h - (y - Y)); });
  // Float corners are truncated toward zero.
  Check(
      "float",
      [&] {
        EXPECT_EQ(G_DDraw_DrawModiGraphFloat(X + 0.99f, Y + 0.5f, X + w + 0.99f, Y, X, Y + h + 0.9f, X + w, Y + h,
                                             graph, 0),
                  0);
      },
      [&](int x, int y) { return At(x - X, y - Y); });
}

TEST_F(PolygonPlace, TurnFlagDrawsTheMirroredQuadrilateral) {
  const std::vector<uint8_t> background = RandomRows();
  SetBackBytes(background);
  EXPECT_EQ(G_DDraw_DrawModiGraph(46, 16, 34, 16, 46, 24, 34, 24, graph, 0), 0);
  const std::vector<uint8_t> viaQuad = BackBytes(kRows);
  SetBackBytes(background);
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, 1.0, 0.0, graph, 0, 1), 0);
  EXPECT_TRUE(BackBytes(kRows) == viaQuad);
  EXPECT_NE(viaQuad, background);
}

TEST_F(PolygonPlace, RefusalsAndBoxesClippedAway) {
  const std::vector<uint8_t> before = BackBytes(kRows);
  const int locks = plat::test::CallCount(plat::Fault::DdrawLock);
  // Boxes (with their margins) outside the area, a four-equal-corner quad
  // inside it (locked, nothing drawn), undefined scales.
  EXPECT_EQ(G_DDraw_DrawRotaGraph(140, 20, 1.0, 0.3, graph, 0, 0), 0);
  EXPECT_EQ(G_DDraw_DrawModiGraph(103, 0, 120, 0, 103, 9, 120, 9, graph, 0), 0);
  EXPECT_EQ(G_DDraw_DrawModiGraph(-30, 50, -20, 50, -30, 60, -20, 60, graph, 0), 0);
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, 0.0, 0.0, graph, 0, 0), 0);
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, NAN, 0.0, graph, 0, 0), 0);
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, 1.0, INFINITY, graph, 0, 0), 0);
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, 1e300, 0.0, graph, 0, 0), 0);
  EXPECT_EQ(plat::test::CallCount(plat::Fault::DdrawLock), locks);
  EXPECT_EQ(G_DDraw_DrawModiGraph(10, 10, 10, 10, 10, 10, 10, 10, graph, 0), 0);
  EXPECT_GT(plat::test::CallCount(plat::Fault::DdrawLock), locks);
  EXPECT_EQ(BackBytes(kRows), before);

  DDrawData.D3DTarget = 1;
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, 1.0, 0.0, graph, 0, 0), -1);
  EXPECT_EQ(G_DDraw_DrawRotaGraph(40, 20, 1.0, 0.0, graph, 0, 1), -1);
  EXPECT_EQ(G_DDraw_DrawModiGraph(0, 0, 9, 0, 0, 9, 9, 9, graph, 0), -1);
  EXPECT_EQ(G_DDraw_DrawModiGraphFloat(0, 0, 9, 0, 0, 9, 9, 9, graph, 0), -1);
  DDrawData.D3DTarget = 0;
  EXPECT_EQ(BackBytes(kRows), before);
}

TEST_F(PolygonPlace, FailedLocksEndTheProgram) {
  // One thread runs here: the children fork from this point instead of
  // running the test program again.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The lock that fails: 0 the destination (refused once), 1 the source and
  // 2 the destination's copy (each already locked, so its lock is refused).
  struct Case {
    int which;
    bool rota;
    const char* text;
  } cases[] = {
      {0, true, "転送先サーフェスのロックに失敗しました in G_DDraw_DrawRotaGraph "},
      {1, true, "転送元サーフェス１のロックに失敗しました in G_DDraw_DrawRotaGraph "},
      {2, true, "転送元サーフェス２のロックに失敗しました in G_DDraw_DrawRotaGraph "},
      {0, false, "転送先サーフェスのロックに失敗しました in G_DDraw_DrawModiGraph "},
      {1, false, "転送元サーフェス１のロックに失敗しました in G_DDraw_DrawModiGraph "},
      {2, false, "転送元サーフェス２のロックに失敗しました in G_DDraw_DrawModiGraph "},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          GraphManage.DrawState.BlendMode = 1;
          GraphManage.DrawState.BlendParam = 100;
          GraphManage.DrawState.TargetInVideoMemory = 0x4000;
          piece->InVideoMemory = 0;
          piece->HasAlpha = 1;  // the shut-down frees the plane through the flag
          void* p = nullptr;
          int pitch = 0;
          if (c.which == 0) plat::test::FailNext(plat::Fault::DdrawLock);
          if (c.which == 1) plat::LockDdSurface(piece->Surface, 0, &pitch, &p);
          if (c.which == 2) plat::LockDdSurface(DDrawData.Work1, 0, &pitch, &p);
          if (c.rota) G_DDraw_DrawRotaGraph(40, 20, 1.0, 0.0, graph, 0, 0);
          else G_DDraw_DrawModiGraph(0, 0, 9, 0, 0, 9, 9, 9, graph, 0);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(LogHasInOrder({c.text})) << c.text;
  }
}

}  // namespace
