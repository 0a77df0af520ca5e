// The scenes around the game scene, driven frame by frame; each scene's frame
// is saved as a picture under the build tree.
#include <SDL.h>

#include <cstdio>

#include "game_fixture.h"

namespace {

// Enters a scene as a transition does.
void EnterScene(SceneId scene) {
  CurrentScene = scene;
  ResetScene();
  LoadSceneGraphs();
  LoadSceneSounds();
}

// Red, green and blue of a 0x00RRGGBB pixel.
int Red(uint32_t p) { return p >> 16 & 0xFF; }

// The pixels of a rectangle of the last presented frame.
std::vector<uint32_t> Region(int x, int y, int w, int h) {
  int fw = 0, fh = 0;
  std::vector<uint32_t> pixels, out;
  if (!plat::test::GetPresentedFrame(&fw, &fh, &pixels)) return out;
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) out.push_back(pixels[static_cast<size_t>(yy) * fw + xx]);
  return out;
}

// Which pixels of a 10 x 12 digit box are lit (the digits are white over a
// dark picture).
std::vector<bool> Ink(int x, int y) {
  std::vector<bool> ink;
  for (uint32_t p : Region(x, y, 10, 12)) ink.push_back(Red(p) > 200 && (p >> 8 & 0xFF) > 200 && (p & 0xFF) > 200);
  return ink;
}

bool g_captured = false;
int g_presentsBefore = 0;

// Saves the movie's frame from inside its own loop, at the first message.
int CaptureMovieFrame(void*, unsigned int, uintptr_t, intptr_t) {
  if (!g_captured && plat::test::PresentCount() > g_presentsBefore) {
    g_captured = true;
    GameTest::SaveFrame("intro-movie");
  }
  return 0;
}

// The key a player presses while the movie plays (0: none yet), pressed
// from inside the movie's own loop once it has shown a frame.
int g_skipKey = 0;

int PressSkipKeyInMovie(void*, unsigned int, uintptr_t, intptr_t) {
  if (g_skipKey != 0 && plat::test::PresentCount() > g_presentsBefore) {
    plat::test::SetKeyDown(g_skipKey, true);
    g_skipKey = 0;
    // The keyboard is read at most once a millisecond; the movie's frame
    // takes longer than that.
    plat::test::AdvanceClock(17);
  }
  return 0;
}

}  // namespace

// A key during the intro movie ends it; the title follows with the mouse
// cursor hidden and centred.
TEST_F(GameTest, AKeyEndsTheIntroMovie) {
  StartTheGame();
  ASSERT_EQ(CurrentScene, kSceneIntroMovie);
  SetMousePosition(10, 10);
  g_captured = false;
  g_presentsBefore = plat::test::PresentCount();
  SetUserMessageHook(CaptureMovieFrame);
  plat::test::InjectKey(SDLK_SPACE, true);
  plat::test::SetKeyDown(57, true);
  plat::test::AdvanceClock(17);
  RunFrame();
  SetUserMessageHook(nullptr);
  plat::test::SetKeyDown(57, false);
  EXPECT_TRUE(g_captured);
  EXPECT_EQ(CurrentScene, kSceneTitle);
  EXPECT_EQ(IsCursorShown(), 0);
  int x = 0, y = 0;
  GetMousePosition(&x, &y);
  EXPECT_EQ(x, 320);
  EXPECT_EQ(y, 240);
  int w = 0, h = 0;
  EXPECT_EQ(GetGraphSize(TitoruGraph, &w, &h), 0);
  Tick();
  SaveFrame("title");
}

// Esc pressed while the intro movie plays only skips it, at the start and
// when the idle title shows it again, however long it is held: the title
// runs on until Esc is let go, and the next press ends the game, which then
// writes the records. Space, which has no part in quitting, goes the same way.
TEST_F(GameTest, EscDuringTheIntroMovieOnlySkipsIt) {
  const struct {
    const char* name;
    int sdlKey, key;
  } keys[] = {{"Esc", SDLK_ESCAPE, 1}, {"Space", SDLK_SPACE, 57}};
  for (const auto& k : keys) {
    for (const bool replay : {false, true}) {
      for (const int heldMs : {20, 150, 2000}) {
        SCOPED_TRACE(std::string(k.name) + (replay ? " replayed" : " at start") + " held " +
                     std::to_string(heldMs) + " ms");
        std::remove(RecordsPath().c_str());
        ResetProgram();
        StartTheGame();
        if (replay) {
          ToTitle();
          TitleIdleFrames = 1500;
        }
        // The event reaches the window inside the movie's loop, where the
        // hook holds the key as the keyboard does; the tick that starts
        // the movie has looked at Esc already.
        g_presentsBefore = plat::test::PresentCount();
        g_skipKey = k.key;
        SetUserMessageHook(PressSkipKeyInMovie);
        plat::test::InjectKey(k.sdlKey, true);
        plat::test::AdvanceClock(17);
        RunFrame();
        SetUserMessageHook(nullptr);
        ASSERT_EQ(g_skipKey, 0);
        ASSERT_EQ(CurrentScene, kSceneTitle);
        for (int ms = 17; ms < heldMs; ms += 17) Tick();
        plat::test::SetKeyDown(k.key, false);
        Ticks(2);
        EXPECT_EQ(QuitRequested, 0);
        EXPECT_EQ(CurrentScene, kSceneTitle);
        EXPECT_GT(TitleIdleFrames, heldMs / 17);
        plat::test::SetKeyDown(1, true);
        Tick();
        EXPECT_EQ(QuitRequested, 1);
        RunGameLoop();
        EndGame();
        plat::test::ReleaseAllKeys();
        EXPECT_EQ(ReadFileBytes(RecordsPath()).size(), 240u);
      }
    }
  }
}

// Without the movie file the program goes straight to the title.
TEST_F(GameTest, WithoutTheMovieTheTitleComesFirst) {
  std::remove((dir_ + "/op.mpg").c_str());
  StartTheGame();
  Tick();
  EXPECT_EQ(CurrentScene, kSceneTitle);
  EXPECT_EQ(TitleIdleFrames, 0);
  Tick();
  EXPECT_EQ(TitleIdleFrames, 1);
}

// Start: the title darkens to half in 127 frames and offers the difficulty;
// a held direction steps once, both ways wrap; a second press darkens it in
// 127 more frames and opens the opening, in the same tick, with a new run.
TEST_F(GameTest, TitleStartsARunAtTheChosenDifficulty) {
  StartTheGame();
  ToTitle();
  Player.score = 777.0;
  ContinuesLeft = 2;
  StageIndex = 4;
  Tick(kButton0);
  EXPECT_EQ(TitleMenuState, 1);
  Ticks(125);
  EXPECT_EQ(FadeLevel, 127);
  Tick();
  EXPECT_EQ(FadeLevel, 128);
  SaveFrame("title-difficulty");
  Ticks(3, kRight);
  EXPECT_EQ(Difficulty, 1);
  Tick();
  Ticks(2, kLeft);
  EXPECT_EQ(Difficulty, 0);
  Tick();
  Tick(kLeft);
  EXPECT_EQ(Difficulty, 2);
  Tick(kButton0);
  EXPECT_EQ(TitleMenuState, 2);
  Ticks(125);
  EXPECT_EQ(CurrentScene, kSceneTitle);
  Tick();
  EXPECT_EQ(CurrentScene, kSceneOpening);
  EXPECT_EQ(Difficulty, 2);
  EXPECT_EQ(Player.score, 0.0);
  EXPECT_EQ(ContinuesLeft, 7);
  EXPECT_EQ(StageIndex, 4);  // a new run starts where the last one ended
  EXPECT_EQ(TitleMenuState, 0);
  EXPECT_EQ(TitleMenuChoice, 0);
  EXPECT_EQ(FadeLevel, 0);
}

// Two quick presses skip the difficulty choice and keep the last one; the
// button still held when the opening comes does not start its fade.
TEST_F(GameTest, QuickPressesSkipTheDifficultyAndAHeldButtonWaits) {
  StartTheGame();
  ToTitle();
  Difficulty = 1;
  Press();
  Ticks(10);
  Tick(kButton0);
  EXPECT_EQ(TitleMenuState, 2);
  for (int i = 0; i < 300 && CurrentScene == kSceneTitle; ++i) Tick(kButton0);
  ASSERT_EQ(CurrentScene, kSceneOpening);
  EXPECT_EQ(Difficulty, 1);
  Ticks(5, kButton0);
  EXPECT_EQ(FadeLevel, 0);
  Tick(0);
  Tick(kButton0);
  EXPECT_EQ(FadeLevel, 2);
}

// The records choice darkens the title in 254 frames; the records scene's
// first frame runs in the same tick.
TEST_F(GameTest, TitleOpensTheRecords) {
  StartTheGame();
  ToTitle();
  Tick(kDown);
  EXPECT_EQ(TitleMenuChoice, 1);
  SaveFrame("title-records-chosen");
  Tick(kButton0);
  Ticks(252);
  EXPECT_EQ(CurrentScene, kSceneTitle);
  Tick();
  EXPECT_EQ(CurrentScene, kSceneRecords);
  EXPECT_EQ(FadeLevel, 0);
}

// Left alone for 1500 frames the title plays the intro movie again, which
// starts a new run but keeps the stage and the difficulty; holding up or
// down in the menu counts as activity, left and right do not.
TEST_F(GameTest, AnIdleTitleReturnsToTheIntroMovie) {
  std::remove((dir_ + "/op.mpg").c_str());
  StartTheGame();
  Tick();
  ASSERT_EQ(CurrentScene, kSceneTitle);
  StageIndex = 3;
  Difficulty = 2;
  Player.score = 500.0;
  ContinuesLeft = 1;
  TitleIdleFrames = 1495;
  Ticks(20, kUp);
  EXPECT_EQ(TitleIdleFrames, 1);
  Ticks(20, kDown);
  EXPECT_EQ(TitleIdleFrames, 1);
  // Right and left are no activity in the menu.
  TitleIdleFrames = 1490;
  Ticks(10, kRight);
  EXPECT_EQ(TitleIdleFrames, 1500);
  EXPECT_EQ(Player.score, 500.0);
  Tick();
  // Through the intro movie (missing: it ends at once) back to the title.
  EXPECT_EQ(CurrentScene, kSceneTitle);
  EXPECT_EQ(TitleIdleFrames, 0);
  EXPECT_EQ(Player.score, 0.0);
  EXPECT_EQ(ContinuesLeft, 7);
  EXPECT_EQ(StageIndex, 3);
  EXPECT_EQ(Difficulty, 2);
}

// The opening shows the stage card for two frames: at fade 254 the first
// stage's name, at 255 the name of the stage the run starts in, which then
// starts with its pause, time limit, map and music.
TEST_F(GameTest, TheOpeningLeadsThroughTheStageCardIntoTheRun) {
  StartTheGame();
  ToTitle();
  StageIndex = 3;
  EnterScene(kSceneOpening);
  Tick();
  SaveFrame("opening");
  Tick(kButton0);
  Ticks(251);
  EXPECT_EQ(FadeLevel, 253);
  const auto before = Region(168, 208, 304, 64);
  const uint32_t darkOpening = Pixel(320, 200);
  Tick();
  EXPECT_EQ(FadeLevel, 254);
  // The card's band, above and below the name.
  EXPECT_NE(Pixel(320, 200), darkOpening);
  EXPECT_EQ(Pixel(320, 200), Pixel(600, 280));
  const auto firstStage = Region(168, 208, 304, 64);
  EXPECT_NE(firstStage, before);
  SaveFrame("opening-stage-card");
  Tick();
  EXPECT_EQ(CurrentScene, kSceneGame);
  const auto startStage = Region(168, 208, 304, 64);
  EXPECT_NE(startStage, firstStage);
  EXPECT_EQ(IntroTimer, 360);
  EXPECT_EQ(StageTimeLeft, 14400);
  EXPECT_EQ(Player.x, 40);
  EXPECT_EQ(Player.y, 7800);
  EXPECT_EQ(ScrollY, -7600);
  EXPECT_EQ(IsSoundDataPlaying(StageMusicSound), 1);
  Tick();
  EXPECT_EQ(IntroTimer, 359);
  // The game scene shows the same card while its pause runs, over the whole
  // screen: the stage moving under it (the enemies, the player's idle
  // animation) does not show through.
  EXPECT_EQ(Region(168, 208, 304, 64), startStage);
  SaveFrame("game-stage-start");
  const auto card = Region(0, 0, 640, 480);
  Ticks(60);
  EXPECT_EQ(IntroTimer, 299);
  EXPECT_TRUE(Region(0, 0, 640, 480) == card);
}

// A finished run enters the records at the first place whose score it beats.
TEST(Records, ARunEntersAtTheFirstPlaceItBeats) {
  const struct {
    const char* name;
    double score;
    int place;  // -1: not entered
    int newTop;
  } cases[] = {
      {"best", 3000.0, 0, 1}, {"tie with the best", 2000.0, 1, 0}, {"between", 1950.0, 1, 0},
      {"below all", 5.0, -1, 0}, {"zero", 0.0, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(Records, 0, sizeof Records);
    for (int i = 0; i < 10; ++i) Records[i] = {2000.0 - 100.0 * i, 1.0, 1.0};
    const ResultRecord last = Records[9];
    NewTopRecord = 0;
    Player.score = c.score;
    Player.playTime = 12.5;
    Player.bestCombo = 9;
    EnterRunIntoRecords();
    EXPECT_EQ(NewTopRecord, c.newTop);
    if (c.place < 0) {
      EXPECT_EQ(Records[9].score, last.score);
      continue;
    }
    EXPECT_EQ(Records[c.place].score, c.score);
    EXPECT_EQ(Records[c.place].playTime, 12.5);
    EXPECT_EQ(Records[c.place].bestCombo, 9.0);
    EXPECT_EQ(Records[c.place + 1].score, 2000.0 - 100.0 * c.place);  // moved down
  }
  std::memset(Records, 0, sizeof Records);
  std::memset(&Player, 0, sizeof Player);
  NewTopRecord = 0;
}

// The ending enters the run into the records as it hands over to the staff
// roll, whose first frame runs in the same tick.
TEST_F(GameTest, TheEndingEntersTheRunIntoTheRecords) {
  StartTheGame();
  ToTitle();
  Records[0] = {10000.0, 50.0, 30.0};
  Records[1] = {4000.0, 40.0, 20.0};
  Player.score = 5000.0;
  Player.playTime = 33.0;
  Player.bestCombo = 12;
  EnterScene(kSceneEnding);
  Tick();
  SaveFrame("ending");
  Tick(kButton0);
  Ticks(252);
  EXPECT_EQ(FadeLevel, 254);
  EXPECT_EQ(Records[1].score, 4000.0);
  Tick();
  EXPECT_EQ(CurrentScene, kSceneStaffRoll);
  EXPECT_EQ(StaffRollFrames, 1);
  EXPECT_EQ(Records[1].score, 5000.0);
  EXPECT_EQ(Records[1].playTime, 33.0);
  EXPECT_EQ(Records[1].bestCombo, 12.0);
  EXPECT_EQ(Records[2].score, 4000.0);
  EXPECT_EQ(NewTopRecord, 0);
}

// The staff roll shows its pictures for 719 frames, or 839 with the extra
// picture after a run that took place 0, fades for 254 more, and then the
// run goes on at stage 0.
TEST_F(GameTest, TheStaffRollLengthFollowsTheFirstPlace) {
  for (int newTop : {0, 1}) {
    SCOPED_TRACE(newTop);
    ResetProgram();
    std::remove((dir_ + "/op.mpg").c_str());
    StartTheGame();
    Tick();
    const int limit = newTop ? 839 : 719;
    NewTopRecord = newTop;
    StageIndex = 3;
    BossRushStep = 4;
    Player.score = 4321.0;
    EnterScene(kSceneStaffRoll);
    Ticks(130);
    EXPECT_EQ(StaffRollFrames, 130);
    EXPECT_EQ(FadeLevel, 0);
    StaffRollFrames = limit - 6;
    Ticks(5);
    EXPECT_EQ(StaffRollFrames, limit - 1);
    EXPECT_EQ(FadeLevel, 0);
    // The extra picture (bright at its top) shows only in the long roll.
    EXPECT_EQ(Red(Pixel(5, 5)) > 40, newTop == 1);
    if (newTop) SaveFrame("staff-roll-extra");
    Tick();
    EXPECT_EQ(StaffRollFrames, limit);
    EXPECT_EQ(FadeLevel, 2);
    Ticks(10);
    EXPECT_EQ(StaffRollFrames, limit);
    EXPECT_EQ(FadeLevel, 12);
    if (!newTop) SaveFrame("staff-roll");
    FadeLevel = 250;
    Ticks(4);
    EXPECT_EQ(FadeLevel, 254);
    EXPECT_EQ(CurrentScene, kSceneStaffRoll);
    Tick();
    EXPECT_EQ(CurrentScene, kSceneGame);
    EXPECT_EQ(StageIndex, 0);
    EXPECT_EQ(BossRushStep, 0);
    EXPECT_EQ(NewTopRecord, 0);
    EXPECT_EQ(Player.score, 4321.0);
  }
}

// The records scene draws a prepared file's results: scores without their
// last two digits, play times as minutes and seconds, best combos; a press
// fades it back to the title.
TEST_F(GameTest, TheRecordsSceneShowsThePreparedFile) {
  WriteFileBytes(RecordsPath(), RecordBytes({1234567.0, 12.34, 7.0, 123456789000.0, 0.0, 0.0}));
  StartTheGame();
  ToTitle();
  EnterScene(kSceneRecords);
  Tick();
  SaveFrame("records");
  // Record 0 shows 0000012345, 00 20 and 007; record 1 shows 1234567890.
  auto score = [](int record, int k) { return Ink(180 + 10 * k, 81 + 80 * record); };
  const int y0 = 81;
  for (int k = 0; k < 5; ++k) EXPECT_EQ(score(0, k), score(1, 9)) << "zero at " << k;
  for (int k = 0; k < 9; ++k) EXPECT_NE(score(1, k), score(1, k + 1));
  EXPECT_EQ(score(0, 5), score(1, 0));                  // 1
  EXPECT_EQ(score(0, 9), score(1, 4));                  // 5
  EXPECT_EQ(Ink(180, y0 + 16), score(1, 9));            // minutes 0
  EXPECT_EQ(Ink(180 + 30, y0 + 16), score(1, 1));       // seconds 2
  EXPECT_EQ(Ink(180 + 40, y0 + 16), score(1, 9));       // 0
  EXPECT_EQ(Ink(180 + 20, y0 + 32), score(1, 6));       // combo 7
  EXPECT_EQ(Ink(180 + 10, y0 + 32), score(1, 9));
  Tick(kButton0);
  Ticks(252);
  EXPECT_EQ(CurrentScene, kSceneRecords);
  Tick();
  EXPECT_EQ(CurrentScene, kSceneTitle);
  EXPECT_EQ(FadeLevel, 0);
}
