// Movies in graphics held by the Direct3D back end: every new picture goes
// into the graphic's textures before it is drawn.
#include "movie_fixture.h"

using movie_test::AllNear;
using movie_test::FrameColour;
using movie_test::kFrameMs;

TEST_F(MovieTest, FramesReachDirect3DTexturesAndTheScreen) {
  plat::test::SetDirect3DAvailable(true);
  StartWithMovie();
  ASSERT_TRUE(GraphManage.D3DUsable);
  // A movie file loaded as a graphic asks for the Direct3D back end.
  const int h = LoadGraph("m.mpg");
  ASSERT_NE(h, -1);
  ASSERT_EQ(GetGraphData(h)->BackEnd, 1);
  ASSERT_EQ(PlayMovieToGraph(h), 0);
  for (int frame : {0, 3}) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(DrawGraph(0, 0, h, 0), 0);
    int pitch = 0;
    void* pixels = nullptr;
    ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
    std::vector<uint32_t> screen;
    for (int y = 0; y < movie_test::kHeight; ++y)
      for (int x = 0; x < movie_test::kWidth; ++x)
        screen.push_back(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch)[x] & 0xFFFFFF);
    UnlockGraph(-2);
    EXPECT_TRUE(AllNear(screen, FrameColour(frame)));
    plat::test::AdvanceClock(3 * kFrameMs);
  }
}

// A new picture reaches a Direct3D movie graphic that the program holds
// locked: the lock shows it, and the unlock keeps it.
TEST_F(MovieTest, FramesReachALockedDirect3DMovieGraphic) {
  plat::test::SetDirect3DAvailable(true);
  StartWithMovie();
  const int h = LoadGraph("m.mpg");
  ASSERT_EQ(GetGraphData(h)->BackEnd, 1);
  ASSERT_EQ(PlayMovieToGraph(h), 0);
  ASSERT_EQ(DrawGraph(0, 0, h, 0), 0);
  ASSERT_EQ(LastFrameShown(h), 0);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(h, &pitch, &pixels), 0);
  plat::test::AdvanceClock(3 * kFrameMs);
  ASSERT_EQ(DrawGraph(0, 0, h, 0), 0);
  std::vector<uint32_t> locked;
  for (int y = 0; y < movie_test::kHeight; ++y)
    for (int x = 0; x < movie_test::kWidth; ++x)
      locked.push_back(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch)[x] & 0xFFFFFF);
  UnlockGraph(h);
  EXPECT_TRUE(AllNear(locked, FrameColour(3)));
  EXPECT_EQ(LastFrameShown(h), 3);
}
