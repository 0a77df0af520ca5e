#pragma once
// The player: the frame's input turned into intentions, movement, the attack
// timeline, the camera, walls and floors, and the animation cell drawn.

// 1 while button 1 (jump) was down at the last test: the second jump needs
// a fresh press.
extern int Button1Latch;

// Only while the player is alive, not knocked back, not in the stage-start
// pause and not in the rain cut-scene.
void ReadPlayerInput();
void UpdatePlayer();
void PushPlayerFromWalls();
void LandPlayerOnFloor();
void DrawPlayer();
// The cell of AsaGraphs that DrawPlayer draws this frame (the dash's aura
// aside).
int PlayerCell();
