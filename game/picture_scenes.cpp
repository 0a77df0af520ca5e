// The scenes around the game: the opening, the ending, the staff roll and
// the intro movie.
#include <gralt.h>

#include "assets.h"
#include "input.h"
#include "records.h"
#include "scene.h"
#include "stage.h"

// Frames of the staff roll so far: ResetStaffRoll zeroes it, StaffRollFrame stops it at its limit
// and DrawStaffRoll picks a picture from it.
int StaffRollFrames;

namespace {

// The fade to black of the picture scenes: a fresh press starts it.
void StepPictureFade() {
  // A press counts only while no fade runs; once started, the level climbs one a frame to 255 and
  // stays there, so a fade lasts 254 frames.
  if (FreshPressOfButton0() && FadeLevel == 0) FadeLevel = 1;
  if (FadeLevel > 0 && FadeLevel < 255) ++FadeLevel;
}

void LoadStageCardGraphs() {
  // Every picture scene's loader calls this, so the stage card can be drawn as that scene's fade
  // ends.
  SuteusiroGraph = LoadInvertedGraph("awp\\se\\suteusiro.awp");
  LoadInvertedDivGraph("awp\\se\\sutemoji.awp", "awp\\se\\sutemoji.awp", 6, 1, 6, 307, 64, SutemojiGraphs);
}

}  // namespace

// ---- opening -------------------------------------------------------------------------
void OpeningFrame() {
  StepPictureFade();
  DrawOpening();
  if (FadeLevel == 254) DrawStageCard(0);
  if (FadeLevel == 255) {
    // RunFrame tests the game scene before this one, so the game's first frame runs on the next
    // tick.
    CurrentScene = kSceneGame;
    ResetScene();
    DrawStageCard(StageIndex);
    LoadSceneSounds();
    LoadSceneGraphs();
  }
}

void DrawOpening() {
  DrawSprite(0, 0, 640, 480, OpGraph, 1, 0);
  if (FadeLevel > 0) DrawFadeOverlay(OpGraph, 1);
}

void LoadOpeningGraphs() {
  OpGraph = LoadInvertedGraph("awp\\se\\op.awp");
  LoadStageCardGraphs();
}

void ResetOpening() { FadeLevel = 0; }

void LoadOpeningSounds() {}

// ---- ending ----------------------------------------------------------------------------
void EndingFrame() {
  StepPictureFade();
  DrawEnding();
  if (FadeLevel == 254) DrawStageCard(0);
  if (FadeLevel == 255) {
    // This sets NewTopRecord, which fixes the staff roll's length; RunFrame tests the staff roll
    // after the ending, so the staff roll's first frame runs in this same tick.
    EnterRunIntoRecords();
    CurrentScene = kSceneStaffRoll;
    ResetScene();
    DrawStageCard(StageIndex);
    LoadSceneSounds();
    LoadSceneGraphs();
  }
}

void DrawEnding() {
  DrawSprite(0, 0, 640, 480, EdGraph, 1, 0);
  if (FadeLevel > 0) DrawFadeOverlay(EdGraph, 1);
}

void LoadEndingGraphs() {
  EdGraph = LoadInvertedGraph("awp\\se\\ed.awp");
  LoadStageCardGraphs();
}

void ResetEnding() { FadeLevel = 0; }

void LoadEndingSounds() {}

// ---- staff roll ------------------------------------------------------------------------
void StaffRollFrame() {
  // The extra picture (the seventh) shows only after a run that took place 0.
  const int limit = NewTopRecord == 1 ? 839 : 719;
  // At 120 frames a picture, a count stopped at 719 shows picture 5 and one stopped at 839 reaches
  // picture 6, the seventh; the fade starts only once the count has stopped.
  if (StaffRollFrames < limit) ++StaffRollFrames;
  if (StaffRollFrames == limit && FadeLevel == 0) FadeLevel = 1;
  if (FadeLevel > 0 && FadeLevel < 255) ++FadeLevel;
  DrawStaffRoll();
  if (FadeLevel == 255) {
    CurrentScene = kSceneGame;
    // The next run starts at stage 0 with the record flag and boss rush step cleared.
    NewTopRecord = 0;
    BossRushStep = 0;
    StageIndex = 0;
    ResetScene();
    DrawStageCard(StageIndex);
    LoadSceneSounds();
    LoadSceneGraphs();
  }
}

void DrawStaffRoll() {
  int picture = StaffRollFrames / 120;
  if (picture < 0) picture = 0;
  if (picture > 6) picture = 6;
  DrawSprite(0, 0, 640, 480, StaffRollGraphs[picture], 1, 0);
  if (FadeLevel > 0) DrawFadeOverlay(StaffRollGraphs[0], 1);
}

void LoadStaffRollGraphs() {
  static const char* const kPictures[7] = {"awp\\roru\\1.awp", "awp\\roru\\2.awp", "awp\\roru\\3.awp",
                                           "awp\\roru\\4.awp", "awp\\roru\\6.awp", "awp\\roru\\7.awp",
                                           "awp\\se\\cg.awp"};
  for (int i = 0; i < 7; ++i) StaffRollGraphs[i] = LoadInvertedGraph(kPictures[i]);
  LoadStageCardGraphs();
}

void ResetStaffRoll() {
  FadeLevel = 0;
  StaffRollFrames = 0;
}

void LoadStaffRollSounds() {}

// ---- intro movie -----------------------------------------------------------------------
void PlayIntroMovie() {
  PlayMovieFullScreen("op.mpg", 1, 0);
  // Notes whether Esc is still held from the movie, so CheckSystemKeys does not take that press as
  // a quit.
  KeepEscapeForTheMovie();
  SetMousePosition(320, 240);
  SetDrawScreen(-2);
  SetCursorVisible(0);
  CurrentScene = kSceneTitle;
  ResetScene();
  LoadSceneGraphs();
  LoadSceneSounds();
}
