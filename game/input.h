#pragma once
// The program's spine: entry, frame loop, the frame's input and the shared
// angle tables.
#include <cstdint>

// -1 left, 0 none, +1 right.
extern int InputX;
// +1 up, 0 none, -1 down.
extern int InputY;
// Entry k is 1 while button k is down this frame (0 confirms and attacks,
// 1 jumps).
extern int InputButtons[8];
// 1 when button 0 was down at the last edge test.
extern int Button0Latch;
// Set by Esc, never cleared: the loop ends after the frame that saw it.
extern uint8_t QuitRequested;
// The millisecond tick at which the last frame started; 0 before the first.
extern int LastFrameTime;
// Entry i: sine (cosine) of i degrees, with pi taken as 3.1415926.
extern double SineTable[360];
extern double CosineTable[360];

// The program entry; its arguments are not used. -1 when the library does
// not start, else 0.
int WinMain(void* instance, void* previousInstance, char* commandLine, int showCommand);

// WinMain in its three steps, for tests that drive the frames themselves:
// start-up through the first scene's loading (-1 when the library does not
// start), the loop, and the orderly end (records file, graphics, library).
int StartGame();
void RunGameLoop();
void EndGame();

// One tick: runs one frame when more than 16 ms have passed since the last,
// and the first frame at once.
void RunFrame();
void ReadPad();
// Sets QuitRequested while Esc is down, except while the press that was held
// when the intro movie last ended goes on.
void CheckSystemKeys();
// Called as a showing of the intro movie ends: an Esc held then skipped it.
void KeepEscapeForTheMovie();
void DrawFpsCounter();

// Every global of the game back to its program-start value (zero; scene 6),
// for tests that run the program more than once in one process.
void ResetGameState();
