// Movie files are outside input: what cannot be played fails with -1 and its
// log lines; the full-screen player of the intro.
#include <algorithm>
#include <climits>

#include "movie_fixture.h"

#include "core/core.h"
#include "graphics/ddraw_drawing.h"

using movie_test::AllNear;
using movie_test::FrameColour;

namespace {

// Returns the first bytes of the file, or the whole file when it is shorter.
Bytes FileHead(const std::string& path, size_t bytes) {
  Bytes all = ReadFileBytes(path);
  if (all.size() > bytes) all.resize(bytes);
  return all;
}

}  // namespace

TEST_F(MovieTest, FilesThatAreNoMovieFail) {
  StartWithMovie();
  Bytes garbage(3000);
  // Deterministic filler: byte i is the low byte of i * 7919 >> 3, so every run gets the same
  // garbage.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 >> 3);
  Bytes brokenPng = MakePng(2, 2, 2, 8, std::vector<uint16_t>(12, 200));
  // Halving the PNG leaves a valid signature with truncated data.
  brokenPng.resize(brokenPng.size() / 2);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty.mpg", {}},
      {"garbage.mpg", garbage},
      {"head.mpg", FileHead("m.mpg", 40)},
      {"broken.png", brokenPng},
      {"text.txt", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
  };
  // Each bad file must fail through both the movie loader and the general loader. It must log the
  // movie open error before the load failure naming the file, and leave movie slot 0 empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(c.name, c.bytes);
    EXPECT_EQ(LoadMovieGraph(c.name), -1);
    EXPECT_EQ(LoadGraph(c.name), -1);
    EXPECT_TRUE(LogHasInOrder({"ムービーファイルオープン処理時にエラーが発生しました",
                               (std::string("右記のグラフィックファイルのロードに失敗しました：") + c.name).c_str()}));
    EXPECT_EQ(MovieTable[0], nullptr);
  }
  // Failed loads leave no graphic behind.
  EXPECT_EQ(LiveGraphs(), 0);

  EXPECT_EQ(LoadMovieGraph("missing.mpg"), -1);
  EXPECT_TRUE(LogHasInOrder({"グラフィックファイル missing.mpg がありません"}));
}

TEST_F(MovieTest, CutMoviePlaysWhatItHasAndEnds) {
  StartWithMovie();
  const Bytes whole = ReadFileBytes("m.mpg");
  // A third of the test movie: a valid start that ends mid-stream.
  WriteFileBytes("cut.mpg", FileHead("m.mpg", whole.size() / 3));
  const int h = LoadMovieGraph("cut.mpg");
  ASSERT_NE(h, -1);
  PlayMovieToGraph(h);
  // 80 steps exceed the 50 frames of the whole movie, so the loop ends even if the state never
  // leaves 1. The expectation below then fails instead of hanging.
  for (int i = 0; i < 80 && GetMovieStateToGraph(h) == 1; ++i) {
    DrawGraph(0, 0, h, 0);
    plat::test::AdvanceClock(movie_test::kFrameMs);
  }
  EXPECT_EQ(GetMovieStateToGraph(h), 0);
  EXPECT_EQ(DeleteGraph(h), 0);
}

TEST_F(MovieTest, OpenFailuresOfTheStreamAndItsSample) {
  StartWithMovie(16);
  // A failed media open gives -1 and logs the open error before the generic movie error.
  plat::test::FailNext(plat::Fault::MediaOpen);
  EXPECT_EQ(LoadMovieGraph("m.mpg"), -1);
  EXPECT_TRUE(LogHasInOrder({"ファイル:m.mpg が開けませんでした、終了します",
                             "ムービーファイルオープン処理時にエラーが発生しました"}));

  // The 24-bit sample is refused: the stream's own surface takes its place.
  plat::test::FailNext(plat::Fault::MediaCreateSample);
  int h = LoadMovieGraph("m.mpg");
  ASSERT_NE(h, -1);
  // On the 16-bit screen from StartWithMovie(16), the fallback frame format has 16 bits per pixel.
  EXPECT_EQ(GetMovieSurfaceKind(kMovieHandleKind), 0);
  EXPECT_EQ(MovieTable[0]->FrameFormat.BitsPerPixel, 16);
  DeleteGraph(h);

  // Failing sample creation twice refuses the fallback too, so the load fails.
  plat::test::FailNext(plat::Fault::MediaCreateSample, 2);
  EXPECT_EQ(LoadMovieGraph("m.mpg"), -1);
  EXPECT_TRUE(LogHasInOrder({"ストリームサンプルを作成できませんでした！"}));

  // A failed surface creation must also leave no graphic and no movie slot.
  plat::test::FailNext(plat::Fault::DdrawCreateSurface);
  EXPECT_EQ(LoadMovieGraph("m.mpg"), -1);
  EXPECT_TRUE(LogHasInOrder({"DirectDrawSurface オブジェクトの作成に失敗しました"}));
  EXPECT_EQ(LiveGraphs(), 0);
  EXPECT_EQ(MovieTable[0], nullptr);
}

class MovieFullScreenTest : public MovieTest {};

TEST_F(MovieFullScreenTest, PlaysCentredToTheEndThenDeletesTheGraphic) {
  StartWithMovie();
  const int presentsBefore = plat::test::PresentCount();
  EXPECT_EQ(PlayMovieFullScreen("m.mpg", 2, 0), 0);
  // More than 20 presents show that the movie played through rather than stopping early.
  EXPECT_GT(plat::test::PresentCount() - presentsBefore, 20);
  EXPECT_EQ(LiveGraphs(), 0);
  EXPECT_EQ(MovieTable[0], nullptr);
  EXPECT_EQ(GetDrawScreen(), -2);
  // The last picture shown: the frame scaled by 2 and centred, black around.
  int w = 0, h = 0;
  const auto frame = Frame(&w, &h);
  ASSERT_EQ(w, 640);
  // 64 x 48 frames at scale 2 make a 128 x 96 picture at (256, 192).
  const int x1 = (640 - 2 * movie_test::kWidth) / 2, y1 = (480 - 2 * movie_test::kHeight) / 2;
  std::vector<uint32_t> inside, outside;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool in = x >= x1 && x < x1 + 2 * movie_test::kWidth && y >= y1 && y < y1 + 2 * movie_test::kHeight;
      (in ? inside : outside).push_back(frame[size_t(y) * w + x]);
    }
  // Tolerance 0: outside the picture must be exact black.
  EXPECT_TRUE(AllNear(outside, 0, 0));
  EXPECT_TRUE(AllNear(inside, FrameColour(movie_test::kFrames - 1)));
}

// Every scale centres the picture at its size, mirrored when negative; one too
// large for the screen's coordinates still covers the whole screen.
TEST_F(MovieFullScreenTest, EveryScaleIsCentredAtItsSize) {
  StartWithMovie();
  plat::test::SetKeyDown(0x39, true);  // one picture each
  // The scale 67108866 makes the 64-pixel span pass 2^32. INT_MAX and INT_MIN test the extremes.
  const int scales[] = {1, 3, 0, -2, 67108866, 40000000, -40000000, INT_MAX, INT_MIN};
  for (int scale : scales) {
    SCOPED_TRACE(scale);
    EXPECT_EQ(PlayMovieFullScreen("m.mpg", scale, 0), 0);
    EXPECT_EQ(LiveGraphs(), 0);
    int w = 0, h = 0;
    const auto frame = Frame(&w, &h);
    ASSERT_EQ(w, 640);
    // 64-bit spans, since 64 * INT_MAX overflows int.
    const int64_t spanX = int64_t(movie_test::kWidth) * scale, spanY = int64_t(movie_test::kHeight) * scale;
    // The shift floors for negatives. At scale -2, spanX = -128 and x1 = (640 + 128) >> 1 = 384,
    // so the mirrored picture spans 256 to 384.
    const int64_t x1 = (640 - spanX) >> 1, y1 = (480 - spanY) >> 1;
    // min and max order the edges when a negative scale puts x1 + spanX left of x1. At 67108866,
    // spanX = 4294967424 and x1 = -2147483392, so right = 2147484032 and every screen pixel is
    // inside.
    const int64_t left = std::min(x1, x1 + spanX), right = std::max(x1, x1 + spanX);
    const int64_t top = std::min(y1, y1 + spanY), bottom = std::max(y1, y1 + spanY);
    std::vector<uint32_t> inside, outside;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool in = x >= left && x < right && y >= top && y < bottom;
        (in ? inside : outside).push_back(frame[size_t(y) * w + x]);
      }
    // Either set can be empty: scale 0 leaves nothing inside, a huge scale nothing outside.
    // AllNear fails on empty input, so each set is checked only when it has pixels.
    if (!outside.empty()) {
      EXPECT_TRUE(AllNear(outside, 0, 0)) << "black around the picture";
    }
    if (!inside.empty()) {
      EXPECT_TRUE(AllNear(inside, FrameColour(0))) << "the first picture";
    }
  }
}

TEST_F(MovieFullScreenTest, AKeyStopsItUnlessNoSkip) {
  StartWithMovie(16);
  plat::test::SetKeyDown(0x39, true);  // space
  int before = plat::test::PresentCount();
  EXPECT_EQ(PlayMovieFullScreen("m.mpg", 1, 0), 0);
  // With space held, the player stops after one presented picture.
  EXPECT_EQ(plat::test::PresentCount() - before, 1);
  EXPECT_EQ(LiveGraphs(), 0);

  before = plat::test::PresentCount();
  // With the third argument set to 1, the held key no longer stops playback.
  EXPECT_EQ(PlayMovieFullScreen("m.mpg", 1, 1), 0);
  EXPECT_GT(plat::test::PresentCount() - before, 20);
  EXPECT_EQ(LiveGraphs(), 0);
  // A file that does not open plays nothing.
  EXPECT_EQ(PlayMovieFullScreen("missing.mpg", 1, 0), 0);
}

TEST_F(MovieTest, DecodersTriedOnAMovieSayNothingOnStderr) {
  StartWithMovie();
  Bytes cut = MakePng(4, 4, 2, 8, std::vector<uint16_t>(48, 9));
  // Dropping the last 20 bytes removes the end chunk and part of the data, so the PNG cannot
  // decode.
  cut.resize(cut.size() - 20);
  WriteFileBytes("cut.png", cut);
  ::testing::internal::CaptureStderr();
  const int movie = LoadGraph("m.mpg");
  const int png = LoadGraph("cut.png");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(movie, 0);
  EXPECT_EQ(png, -1);
  EXPECT_EQ(said, "");
}
