#pragma once
// The seven scenes: their numbers, the current one, the shared fade counter,
// the dispatchers that reset and load a scene, and every scene's frame,
// drawing, reset and loader functions.

using SceneId = int;
inline constexpr SceneId kSceneGame = 0;
inline constexpr SceneId kSceneTitle = 1;
inline constexpr SceneId kSceneOpening = 2;
inline constexpr SceneId kSceneEnding = 3;
inline constexpr SceneId kSceneStaffRoll = 4;
inline constexpr SceneId kSceneRecords = 5;
inline constexpr SceneId kSceneIntroMovie = 6;

// 6 at program start: the program begins with the intro movie.
extern SceneId CurrentScene;
// 0 no fade; 1 to 255 the fade to black that the picture scenes (and the
// game scene's continue prompt) count up one step per frame.
extern int FadeLevel;

// Dispatchers: they act on CurrentScene as it is when called.
void ResetScene();       // the scene's reset (scenes 0 to 4)
void LoadSceneGraphs();  // deletes every graphic, loads the frame-rate label, then the scene's images
void LoadSceneSounds();  // deletes every sound, then the scene's sounds

// The fresh-press rule every waiting scene follows: true when button 0 is
// down and was up at the last test; keeps Button0Latch.
bool FreshPressOfButton0();
// Drawn last while FadeLevel > 0: the picture in black over the whole
// screen with FadeLevel as its opacity.
void DrawFadeOverlay(int graph, int transparent);
// The stage card: the backdrop band and one stage-name cell.
void DrawStageCard(int cell);
// A new run: score, play time and best combo of the player, the boss-rush
// step and the continues (StageIndex and Difficulty are kept).
void StartNewRun();

// ---- game (0) ----------------------------------------------------------------
void GameFrame();
void LoadGameGraphs();
void LoadGameSounds();
// The game scene's reset is InitStage (stage.h).

// ---- title (1) ---------------------------------------------------------------
// 0 choosing start or records, 1 choosing the difficulty, 2 leaving.
extern int TitleMenuState;
extern int TitleMenuChoice;  // 0 start, 1 records
extern int TitleIdleFrames;  // frames since the last press that counted
extern int LastInputX;       // InputX when the difficulty choice was last live
void TitleFrame();
void DrawTitle();
void LoadTitleGraphs();
void ResetTitle();
void LoadTitleSounds();

// ---- opening (2), ending (3), staff roll (4) ---------------------------------
extern int StaffRollFrames;
void OpeningFrame();
void DrawOpening();
void LoadOpeningGraphs();
void ResetOpening();
void LoadOpeningSounds();

void EndingFrame();
void DrawEnding();
void LoadEndingGraphs();
void ResetEnding();
void LoadEndingSounds();

void StaffRollFrame();
void DrawStaffRoll();
void LoadStaffRollGraphs();
void ResetStaffRoll();
void LoadStaffRollSounds();

// ---- records (5) ----------------------------------------------------------------
void RecordsFrame();
void DrawRecords();
void LoadRecordsGraphs();

// ---- intro movie (6) --------------------------------------------------------------
void PlayIntroMovie();
