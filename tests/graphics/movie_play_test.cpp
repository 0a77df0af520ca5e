// Movies played into graphics: open, frames that follow the clock, the
// controls, the end of the stream, and the release and re-open around a
// device loss.
#include "movie_fixture.h"

#include "core/core.h"
#include "graphics/ddraw_drawing.h"

using movie_test::AllNear;
using movie_test::FrameColour;
using movie_test::kFrameMs;

// Checks a movie graphic from load to device loss: opening as a paused graphic of the movie's
// size, frames that follow the virtual clock, pause, seek, end of stream, the single movie slot,
// the sound track, and the release and re-open of every movie. Each test first calls
// StartWithMovie, and only then LoadMovieGraph. Frame contents are checked through DrawnPixels,
// and the end of the stream is also reported from there. All movies live in MovieTable, and the
// tests below expect one loaded movie at a time, in slot 0.
TEST_F(MovieTest, OpensIntoAPausedGraphicOfTheMovieSize) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  ASSERT_NE(h, -1);
  int w = 0, ht = 0;
  ASSERT_EQ(GetGraphSize(h, &w, &ht), 0);
  EXPECT_EQ(w, movie_test::kWidth);
  EXPECT_EQ(ht, movie_test::kHeight);
  EXPECT_EQ(GetGraphData(h)->MovieHandle, kMovieHandleKind);
  // An overlay asked on a 32-bit screen: no overlay, and no 24-bit surface
  // either, so the stream's own surface.
  EXPECT_EQ(GetMovieSurfaceKind(kMovieHandleKind), 0);
  EXPECT_EQ(GetMovieStateToGraph(h), 0);
  EXPECT_EQ(GetMovieFrameTimeToGraph(h), 400000);
  EXPECT_EQ(GetMovieTimeToGraph(h), 0);
  // Not playing: the clock does not move it.
  plat::test::AdvanceClock(500);
  EXPECT_EQ(GetMovieTimeToGraph(h), 0);
}

TEST_F(MovieTest, FramesFollowTheClockIntoTheGraphicPixels) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  ASSERT_NE(h, -1);
  ASSERT_EQ(PlayMovieToGraph(h), 0);
  EXPECT_EQ(GetMovieStateToGraph(h), 1);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(0)));
  // Cumulative clock steps and the frame due after each.
  const struct {
    int advanceMs;
    int frame;
  } steps[] = {{kFrameMs, 1}, {10, 1}, {kFrameMs, 2}, {5 * kFrameMs, 7}, {3 * kFrameMs + 30, 11}, {200, 16}};
  for (const auto& s : steps) {
    plat::test::AdvanceClock(s.advanceMs);
    SCOPED_TRACE(s.frame);
    EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(s.frame)));
    EXPECT_EQ(GetMovieFrameToGraph(h), s.frame);
  }
  // The drawn graphic reaches the screen with the picture.
  int pitch = 0;
  void* pixels = nullptr;
  // The locked surface is read row by row through its pitch, since a row may be wider in memory
  // than the picture.
  ASSERT_EQ(LockGraph(-2, &pitch, &pixels), 0);
  std::vector<uint32_t> screen;
  for (int y = 0; y < movie_test::kHeight; ++y)
    for (int x = 0; x < movie_test::kWidth; ++x)
      screen.push_back(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch)[x] & 0xFFFFFF);
  UnlockGraph(-2);
  EXPECT_TRUE(AllNear(screen, FrameColour(16)));
}

TEST_F(MovieTest, PauseHoldsTheFrameAndPlayGoesOn) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  PlayMovieToGraph(h);
  plat::test::AdvanceClock(2 * kFrameMs + 5);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(2)));
  ASSERT_EQ(PauseMovieToGraph(h), 0);
  EXPECT_EQ(GetMovieStateToGraph(h), 0);
  const int pausedAt = GetMovieTimeToGraph(h);
  // The paused time is exactly the play time so far, here two frames and 5 ms.
  EXPECT_EQ(pausedAt, 2 * kFrameMs + 5);
  plat::test::AdvanceClock(300);
  EXPECT_EQ(GetMovieTimeToGraph(h), pausedAt);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(2)));
  // A second draw while paused still gives frame 2: drawing does not move a paused movie on.
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(2)));
  ASSERT_EQ(PlayMovieToGraph(h), 0);
  plat::test::AdvanceClock(kFrameMs);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(3)));
}

TEST_F(MovieTest, SeeksForwardAndBackTakeTheFrameAtTheNextDraw) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  PlayMovieToGraph(h);
  DrawnPixels(h);
  const struct {
    bool byFrame;
    int where;
    int frame;
  } seeks[] = {{false, 1500, 37}, {false, 200, 5}, {true, 49, 49}, {false, 60, 1},
               {true, 12, 12},     {false, 0, 0},   {true, 13, 13}};
  for (const auto& s : seeks) {
    SCOPED_TRACE(s.where);
    ASSERT_EQ(s.byFrame ? SeekMovieFrameToGraph(h, s.where) : SeekMovieToGraph(h, s.where), 0);
    EXPECT_EQ(GetMovieFrameToGraph(h), s.frame);
    EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(s.frame)));
  }
  // After the last seek, by frame 13, the time is the start of that frame, not where the seek
  // before it left the clock.
  EXPECT_EQ(GetMovieTimeToGraph(h), 13 * kFrameMs);
}

TEST_F(MovieTest, EndOfStreamStopsPlayingWithTheLastFrameShown) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  PlayMovieToGraph(h);
  DrawnPixels(h);
  // Drawn past the end: the sample update reports the end.
  plat::test::AdvanceClock(movie_test::kFrames * kFrameMs + 100);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(movie_test::kFrames - 1)));
  EXPECT_EQ(GetMovieStateToGraph(h), 0);
  // The kept time stops at the movie's length, though the clock ran 100 ms past it.
  EXPECT_EQ(GetMovieTimeToGraph(h), movie_test::kFrames * kFrameMs);

  // Not drawn at all: reaching the stop position stops it as well; a new
  // play after a seek runs again.
  SeekMovieToGraph(h, 0);
  PlayMovieToGraph(h);
  EXPECT_EQ(GetMovieStateToGraph(h), 1);
  // Advancing exactly the movie's length with no draw in between is enough to stop it.
  plat::test::AdvanceClock(movie_test::kFrames * kFrameMs);
  EXPECT_EQ(GetMovieStateToGraph(h), 0);
}

TEST_F(MovieTest, OneMovieAtATime) {
  StartWithMovie();
  const int first = LoadMovieGraph("m.mpg");
  ASSERT_NE(first, -1);
  // Only one movie can be open, so a second load fails and writes this line to the log.
  EXPECT_EQ(LoadMovieGraph("m.mpg"), -1);
  EXPECT_TRUE(LogHasInOrder({"右記のグラフィックファイルのロードに失敗しました：m.mpg"}));
  ASSERT_EQ(DeleteGraph(first), 0);
  // Deleting the graphic empties its slot in the table, which lets the next load succeed.
  EXPECT_EQ(MovieTable[0], nullptr);
  // LoadGraph of an .mpg file opens a movie as well, with no movie kind asked for.
  const int second = LoadGraph("m.mpg");  // kind 0 asked
  ASSERT_NE(second, -1);
  EXPECT_EQ(GetGraphData(second)->MovieHandle, kMovieHandleKind);
}

TEST_F(MovieTest, ControlsOnGraphicsWithoutAMovie) {
  StartWithMovie();
  const int plain = CreateBlankGraph(4, 4, 0, 0);
  const int bad = 0x10000 | 2999;
  for (int handle : {plain, bad}) {
    // A plain graphic takes every control and returns 0 without doing anything, while a handle
    // that no graphic was made for gives -1.
    const int want = handle == plain ? 0 : -1;
    SCOPED_TRACE(handle);
    EXPECT_EQ(PlayMovieToGraph(handle), want);
    EXPECT_EQ(PauseMovieToGraph(handle), want);
    EXPECT_EQ(SeekMovieToGraph(handle, 100), want);
    EXPECT_EQ(SeekMovieFrameToGraph(handle, 3), want);
    EXPECT_EQ(GetMovieStateToGraph(handle), want);
    EXPECT_EQ(SetMovieVolumeToGraph(5000, handle), want);
    EXPECT_EQ(GetMovieTimeToGraph(handle), want);
    EXPECT_EQ(GetMovieFrameToGraph(handle), want);
    EXPECT_EQ(GetMovieFrameTimeToGraph(handle), want);
    EXPECT_EQ(UpdateMovieFrame(handle), want);
  }
  // A graphic whose movie handle names no movie.
  GetGraphData(plain)->MovieHandle = kMovieHandleKind | 5;
  EXPECT_EQ(PlayMovieToGraph(plain), -1);
  EXPECT_EQ(UpdateMovieFrame(plain), -1);
  EXPECT_EQ(PauseAllMovies(), -1);
  GetGraphData(plain)->MovieHandle = -1;
}

TEST_F(MovieTest, ReleaseAndReopenContinueFromTheKeptTime) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  PlayMovieToGraph(h);
  DrawnPixels(h);
  plat::test::AdvanceClock(10 * kFrameMs);
  // Release keeps the play time reached, ten frames, for the re-open.
  ASSERT_EQ(ReleaseAllMovies(), 0);
  // Released: the controls and the frame update do nothing.
  EXPECT_EQ(GetMovieTimeToGraph(h), 0);
  EXPECT_EQ(GetMovieStateToGraph(h), 0);
  EXPECT_EQ(UpdateMovieFrame(h), 0);
  // Releasing again while already released still returns 0.
  EXPECT_EQ(ReleaseAllMovies(), 0);
  plat::test::AdvanceClock(1000);
  ASSERT_EQ(ReopenAllMovies(), 0);
  // The 1000 ms that passed while released are not counted, and the playing state comes back with
  // the movie.
  EXPECT_EQ(GetMovieTimeToGraph(h), 10 * kFrameMs);
  EXPECT_EQ(GetMovieStateToGraph(h), 1);
  plat::test::AdvanceClock(2 * kFrameMs);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(12)));

  // A re-open that fails leaves the movie released.
  ReleaseAllMovies();
  plat::test::FailNext(plat::Fault::MediaOpen);
  // FailNext makes the next media open fail, so this re-open fails and the movie stays released.
  EXPECT_EQ(ReopenAllMovies(), -1);
  EXPECT_EQ(GetMovieTimeToGraph(h), 0);
  EXPECT_EQ(ReopenAllMovies(), 0);
  // The time kept is the 12 frames from before the second release; the failed re-open did not lose
  // it.
  EXPECT_EQ(GetMovieTimeToGraph(h), 12 * kFrameMs);
}

TEST_F(MovieTest, PauseAndResumeAllKeepThePlayingFlag) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  PlayMovieToGraph(h);
  plat::test::AdvanceClock(4 * kFrameMs);
  ASSERT_EQ(PauseAllMovies(), 0);
  plat::test::AdvanceClock(500);
  // PauseAllMovies freezes the time but keeps the state at 1, so ResumeAllMovies knows which
  // movies to start again.
  EXPECT_EQ(GetMovieTimeToGraph(h), 4 * kFrameMs);
  EXPECT_EQ(GetMovieStateToGraph(h), 1);
  ASSERT_EQ(ResumeAllMovies(), 0);
  plat::test::AdvanceClock(kFrameMs);
  EXPECT_EQ(GetMovieTimeToGraph(h), 5 * kFrameMs);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(5)));
}

TEST_F(MovieTest, SixteenBitScreenPlaysThroughA24BitSurface) {
  StartWithMovie(16);
  const int h = LoadMovieGraph("m.mpg");
  ASSERT_NE(h, -1);
  // On a 16-bit screen the decoded frames go through a 24-bit format.
  EXPECT_EQ(MovieTable[0]->FrameFormat.BitsPerPixel, 24);
  PlayMovieToGraph(h);
  plat::test::AdvanceClock(3 * kFrameMs);
  ASSERT_EQ(DrawGraph(0, 0, h, 0), 0);
  int pitch = 0;
  void* pixels = nullptr;
  ASSERT_EQ(LockGraph(h, &pitch, &pixels), 0);
  std::vector<uint32_t> rgb;
  for (int y = 0; y < movie_test::kHeight; ++y) {
    for (int x = 0; x < movie_test::kWidth; ++x) {
      const uint16_t p = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + y * pitch)[x];
      // Each 5-6-5 pixel is widened to 8 bits per channel with zero low bits, which is why the
      // comparison allows a difference of up to 16.
      rgb.push_back(uint32_t((p >> 11) << 19 | ((p >> 5) & 63) << 10 | (p & 31) << 3));
    }
  }
  UnlockGraph(h);
  EXPECT_TRUE(AllNear(rgb, FrameColour(3), 16));
}

TEST_F(MovieTest, OverlayIsUnavailable) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  EXPECT_EQ(DrawMovieOverlay(0, 0, 1, 1, h), -1);
  EXPECT_EQ(DrawMovieOverlay(0, 0, 1, 1, 0x10000 | 2999), -1);
}

namespace {

// The loudest sample of the next `frames` mixed frames.
int Loudest(int frames) {
  int peak = 0;
  for (int16_t v : plat::test::StepMixer(frames)) peak = std::max(peak, std::abs(int(v)));
  return peak;
}

}  // namespace

TEST_F(MovieTest, SoundTrackPlaysWithThePictures) {
  StartWithMovie(32, true);
  const int buffersBefore = plat::test::LiveSoundBufferCount();
  const int h = LoadMovieGraph("m.mpg");
  ASSERT_NE(h, -1);
  // Loading the movie adds exactly one sound buffer for its track.
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), buffersBefore + 1);
  EXPECT_LT(Loudest(4410), 100);  // not yet playing
  PlayMovieToGraph(h);
  plat::test::AdvanceClock(200);
  EXPECT_GT(Loudest(4410), 4000);
  PauseMovieToGraph(h);
  EXPECT_LT(Loudest(4410), 100);
  PlayMovieToGraph(h);
  SetMovieVolumeToGraph(0, h);
  EXPECT_LT(Loudest(4410), 100);
  SetMovieVolumeToGraph(12000, h);
  EXPECT_GT(Loudest(4410), 4000);
  // Past the end of the movie the sound has ended too.
  plat::test::AdvanceClock(movie_test::kFrames * kFrameMs + 300);
  GetMovieStateToGraph(h);
  // A long stretch of mixer output is drained first, so the check that follows only sees sound
  // mixed after the end.
  Loudest(44100);
  EXPECT_LT(Loudest(4410), 100);
  DeleteGraph(h);
  // Deleting the graphic frees the track's sound buffer.
  EXPECT_EQ(plat::test::LiveSoundBufferCount(), buffersBefore);
}

TEST_F(MovieTest, FullScreenSwitchAwayAndBackContinuesFromTheKeptTime) {
  StartWithMovie();
  const int h = LoadMovieGraph("m.mpg");
  PlayMovieToGraph(h);
  plat::test::AdvanceClock(10 * kFrameMs);
  EXPECT_TRUE(AllNear(DrawnPixels(h), FrameColour(10)));

  // Away and back in one go: the inactive wait only ends on activation.
  LoseTheDisplayAndComeBack();
  ASSERT_EQ(IsAppActive(), 1);
  // The kept time is counted in units of a ten-thousandth of a millisecond, so ten frames are
  // stored as 10 * kFrameMs * 10000.
  EXPECT_EQ(MovieTable[0]->KeptTime, 10 * kFrameMs * 10000);
  ASSERT_NE(MovieTable[0]->SampleSurface, nullptr);

  // The time went on from where it was kept, not from the time away (the
  // rebuild itself takes a few virtual milliseconds).
  const int resumed = GetMovieTimeToGraph(h);
  EXPECT_GE(resumed, 10 * kFrameMs);
  // The rebuild adds only a few virtual milliseconds, so the upper bound of 100 ms rules out
  // counting the time spent away.
  EXPECT_LT(resumed, 10 * kFrameMs + 100);
  EXPECT_EQ(GetMovieStateToGraph(h), 1);
  plat::test::AdvanceClock(2 * kFrameMs);
  const auto pixels = DrawnPixels(h);
  // The frame is taken from the movie itself, because the resumed time is a little past ten
  // frames.
  EXPECT_TRUE(AllNear(pixels, FrameColour(GetMovieFrameToGraph(h))));
}
