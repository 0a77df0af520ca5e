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
int SetScreenAreaRect(const RECT*) { return 0; }
int ResetGraphicsAfterDeviceLoss() { return 0; }
int ReleaseAllMovies() { return 0; }
int ReopenAllMovies() { return 0; }
int PauseAllMovies() { return 0; }
int ResumeAllMovies() { return 0; }
// The console overlay is built later; FlipScreen calls it.
int IsConsoleVisible() { return 0; }
int DrawConsole() { return 0; }

// ---- sound and music -----------------------------------------------------------------
int RefillAllStreamSounds() { return -1; }
// Stream-like sounds: none can be made yet, so every add fails and nothing plays.
int AddSreamSound(StreamSource*, int, int, int, int*, const void*, int, const WAVEFORMATEX*, int) {
  return -1;
}
int AddStreamSoundFile(const char*, int, int, int) { return -1; }
int AddStreamSoundImage(const void*, int, int, int, int) { return -1; }
int PlayStreamSound(int, int, int) { return -1; }
int StopStreamSound(int) { return -1; }
int IsStreamSoundPlaying(int) { return 0; }
int SetStreamSoundPosition(int, int) { return -1; }
int GetStreamSoundPosition(int) { return -1; }
int SetStreamSoundTime(int, int) { return -1; }
int GetStreamSoundTime(int) { return -1; }
int StopMidi() { return 0; }
int StopMusicFileAtExit() { return 1; }
int OnMidiNotify() { return 0; }
int HandleMusicFileEvent() { return 0; }
int PauseMusicFile() { return 0; }
int ResumeMusicFile() { return 0; }
