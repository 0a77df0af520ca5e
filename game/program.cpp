// Program entry, start-up and shut-down, and the 16 ms frame.
#include <gralt.h>

#include <cmath>
#include <cstring>

#include "assets.h"
#include "fighters.h"
#include "input.h"
#include "records.h"
#include "runtime.h"
#include "scene.h"
#include "stage.h"
#include "platform/window.h"

int InputX;
int InputY;
int InputButtons[8];
int Button0Latch;
uint8_t QuitRequested;
int LastFrameTime;
double SineTable[360];
double CosineTable[360];

namespace {

constexpr int kPadAndKeyboard = 0x1001;  // the first joypad with the keyboard merged in

// Until the first frame LastFrameTime holds no tick to count from: the
// millisecond clock counts from boot, so it may read anything at start.
struct FrameGate {
  bool anyFrameRun = false;

  void Reset() { *this = FrameGate{}; }
};

FrameGate Gate;

// Esc skips the intro movie; the press that did so is the movie's and must not
// also end the game once the title is up. Held on past the movie, it counts
// again only after it was let go.
struct QuitKey {
  bool heldFromMovie = false;

  void Reset() { *this = QuitKey{}; }
};

QuitKey Quit;

// Until the next frame is due the loop has nothing to do: it waits for that
// time, or for a message that comes first, instead of asking the clock again
// and again.
void WaitForNextFrame() {
  if (!Gate.anyFrameRun || QuitRequested) return;
  const uint32_t last = static_cast<uint32_t>(LastFrameTime);
  if (GameTime() - last <= 16) WaitForMessageOrTick(last + 17);
}

}  // namespace

int StartGame() {
  // Ended from a terminal, even while it starts, the game closes as if its
  // window were closed.
  plat::CloseWindowsOnTerminationSignals();
  SetMainWindowCaption("鋼鉄楽園");
  SetScreenMode(640, 480, 16, -1);
  SetLogOutput(0);
  if (StartLibrary() == -1) return -1;
  SetTransColor(0, 255, 0);
  SetWindowIcon(101);
  GameSrand(static_cast<uint32_t>(CalendarSeconds()));
  for (int i = 0; i < 360; ++i) SineTable[i] = std::sin(i * 3.1415926 / 180);
  for (int i = 0; i < 360; ++i) CosineTable[i] = std::cos(i * 3.1415926 / 180);
  SetDrawScreen(-2);
  ReadGameFile(StageMapFiles[2], StageMap, static_cast<int>(sizeof StageMap));
  ReadRecordsFile();
  ResetScene();
  LoadSceneGraphs();
  LoadSceneSounds();
  return 0;
}

void RunGameLoop() {
  while (ServiceMessages() == 0 && QuitRequested == 0) {
    RunFrame();
    WaitForNextFrame();
  }
}

void EndGame() {
  WriteRecordsFile();
  DeleteAllGraphs(0);
  EndLibrary();
}

int WinMain(void*, void*, char*, int) {
  if (StartGame() == -1) return -1;
  RunGameLoop();
  EndGame();
  return 0;
}

void RunFrame() {
  const uint32_t now = GameTime();
  // The time passed, taken modulo 2^32, holds across the clock's wrap and
  // across any pause shorter than its 49.7-day range.
  if (Gate.anyFrameRun && now - static_cast<uint32_t>(LastFrameTime) <= 16) return;
  Gate.anyFrameRun = true;
  LastFrameTime = static_cast<int>(now);
  ReadPad();
  CheckSystemKeys();
  ClearDrawScreen();
  // Each test reads the scene afresh: a switch to a higher number runs the
  // new scene's first frame in this same tick.
  if (CurrentScene == kSceneGame) GameFrame();
  if (CurrentScene == kSceneTitle) TitleFrame();
  if (CurrentScene == kSceneOpening) OpeningFrame();
  if (CurrentScene == kSceneEnding) EndingFrame();
  if (CurrentScene == kSceneStaffRoll) StaffRollFrame();
  if (CurrentScene == kSceneRecords) RecordsFrame();
  if (CurrentScene == kSceneIntroMovie) PlayIntroMovie();
  DrawFpsCounter();
  FlipScreen();
}

void ReadPad() {
  InputX = 0;
  InputY = 0;
  for (int& b : InputButtons) b = 0;
  if (GetPadInputBits(kPadAndKeyboard) & 8) InputY = 1;
  if (GetPadInputBits(kPadAndKeyboard) & 1) InputY = -1;
  if (GetPadInputBits(kPadAndKeyboard) & 2) InputX = -1;
  if (GetPadInputBits(kPadAndKeyboard) & 4) InputX = 1;
  for (int k = 0; k < 8; ++k) {
    if (GetPadInputBits(kPadAndKeyboard) & (0x10 << k)) InputButtons[k] = 1;
  }
}

void CheckSystemKeys() {
  if (!IsEscapeHeld()) {
    Quit.heldFromMovie = false;
  } else if (!Quit.heldFromMovie) {
    QuitRequested = 1;
  }
}

void KeepEscapeForTheMovie() { Quit.heldFromMovie = IsEscapeHeld(); }

void DrawFpsCounter() { DrawExtendGraph(2, 468, 26, 480, FpsmGraph, 1); }

void ResetGameState() {
  InputX = InputY = 0;
  std::memset(InputButtons, 0, sizeof InputButtons);
  Button0Latch = 0;
  QuitRequested = 0;
  LastFrameTime = 0;
  Gate.Reset();
  Quit.Reset();
  std::memset(SineTable, 0, sizeof SineTable);
  std::memset(CosineTable, 0, sizeof CosineTable);
  CurrentScene = kSceneIntroMovie;
  FadeLevel = 0;
  TitleMenuState = TitleMenuChoice = TitleIdleFrames = LastInputX = 0;
  StaffRollFrames = 0;
  std::memset(StageMap, 0, sizeof StageMap);
  std::memset(VerticalStageMap, 0, sizeof VerticalStageMap);
  StageIndex = Difficulty = ScrollX = ScrollY = ChargeAttackUsed = 0;
  IntroTimer = StageTimeLeft = StageClearTimer = ContinueTimer = GameOverTimer = 0;
  ContinuesLeft = BossPhase = BossSpawned = BossRushStep = CameraEventPhase = 0;
  ShakeX = ShakeY = ShakeAmplitude = ShakePhase = 0;
  RainCounter = 0;
  std::memset(Records, 0, sizeof Records);
  NewTopRecord = 0;
  std::memset(&Player, 0, sizeof Player);
  std::memset(EnemyTable, 0, sizeof EnemyTable);
  ResetAssetSlots();
  GameSrand(1);
}
