// The title: start or records, the difficulty, and the idle return to the
// intro movie.
#include <gralt.h>

#include "assets.h"
#include "input.h"
#include "scene.h"
#include "stage.h"

int TitleMenuState;
int TitleMenuChoice;
int TitleIdleFrames;
int LastInputX;

namespace {

// Every way out of the title starts a new run and leaves the title as it
// begins: the menu, start chosen, no fade.
void LeaveTitle(SceneId next) {
  StartNewRun();
  TitleIdleFrames = 0;
  CurrentScene = next;
  FadeLevel = 0;
  TitleMenuState = 0;
  TitleMenuChoice = 0;
  ResetScene();
  LoadSceneSounds();
  LoadSceneGraphs();
}

}  // namespace

void TitleFrame() {
  if (InputButtons[0] == 1) {
    if (Button0Latch == 0) {
      TitleIdleFrames = 0;
      // One step per press: the press that leaves state 1 does not act in state 0.
      if (TitleMenuState == 1) {
        TitleMenuState = 2;
      } else if (TitleMenuState == 0) {
        TitleMenuState = TitleMenuChoice == 0 ? 1 : 2;
        FadeLevel = 1;
      }
    }
    Button0Latch = 1;
  } else {
    Button0Latch = 0;
  }
  if (TitleMenuState == 0) {
    if (InputY == 1) {
      TitleMenuChoice = 0;
      TitleIdleFrames = 0;
    } else if (InputY == -1) {
      TitleMenuChoice = 1;
      TitleIdleFrames = 0;
    }
  }
  if (TitleMenuState == 1 && FadeLevel == 128) {
    if (InputX == 1 && LastInputX != 1) Difficulty = Difficulty == 2 ? 0 : Difficulty + 1;
    if (InputX == -1 && LastInputX != -1) Difficulty = Difficulty == 0 ? 2 : Difficulty - 1;
    LastInputX = InputX;
  }
  ++TitleIdleFrames;
  if (TitleMenuState == 2 && FadeLevel > 0 && FadeLevel < 255) ++FadeLevel;
  if (TitleMenuState == 1 && FadeLevel > 0 && FadeLevel < 128) ++FadeLevel;
  DrawTitle();
  if (TitleIdleFrames > 1500) {
    LeaveTitle(kSceneIntroMovie);
  } else if (FadeLevel == 255) {
    LeaveTitle(TitleMenuChoice == 1 ? kSceneRecords : kSceneOpening);
  }
}

void DrawTitle() {
  DrawSprite(0, 0, 640, 480, TitoruGraph, 1, 0);
  if (TitleMenuState == 0) {
    if (TitleMenuChoice == 0) {
      DrawSprite(170, 311, 466, 391, SutaGraphs[4], 1, 0);
      DrawSprite(190, 391, 446, 431, SutaGraphs[5], 1, 0);
    } else {
      DrawSprite(190, 331, 446, 371, SutaGraphs[4], 1, 0);
      DrawSprite(170, 371, 466, 451, SutaGraphs[5], 1, 0);
    }
  }
  if (FadeLevel > 0) DrawFadeOverlay(TitoruGraph, 1);
  if (TitleMenuState == 1 && FadeLevel == 128) {
    DrawSprite(190, 331, 446, 371, SutaGraphs[0], 1, 0);
    // Difficulty is 0 to 2 unless a caller set something else; show nothing then.
    if (Difficulty >= 0 && Difficulty <= 2) DrawSprite(190, 391, 446, 431, SutaGraphs[1 + Difficulty], 1, 0);
  }
}

void LoadTitleGraphs() {
  TitoruGraph = LoadInvertedGraph("awp\\se\\titoru.awp");
  LoadInvertedDivGraph("awp\\se\\suta.awp", "awp\\se\\sutamasu.awp", 6, 1, 6, 256, 40, SutaGraphs);
}

void ResetTitle() { FadeLevel = 0; }

void LoadTitleSounds() {}
