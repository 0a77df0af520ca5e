// Placeholders for steps of subsystems that are not built yet. Each does
// nothing and succeeds (or reports "nothing there"); whoever builds the real
// function deletes its placeholder here.
#include "core/core.h"

// ---- text input, IME, console ------------------------------------------------------
int DeleteInputField(int) { return -1; }
int UpdateInputFields() { return 0; }
int GetImeUse() { return 0; }
int OnImeMessage(void*, uint32_t, uintptr_t, intptr_t) { return 0; }
int InitScreenConsole() { return 0; }

// ---- 2D device, screen, drawing state, masks, movies --------------------------------
// The console overlay is built later; FlipScreen calls it.
int IsConsoleVisible() { return 0; }
int DrawConsole() { return 0; }

// ---- sound and music -----------------------------------------------------------------
int StopMidi() { return 0; }
int StopMusicFileAtExit() { return 1; }
int OnMidiNotify() { return 0; }
int HandleMusicFileEvent() { return 0; }
int PauseMusicFile() { return 0; }
int ResumeMusicFile() { return 0; }
int SetMusicFileVolume(int) { return 0; }
