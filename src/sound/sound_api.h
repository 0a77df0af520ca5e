#pragma once
// What the core calls of the sound subsystem beyond the public API
// (include/gralt.h, which holds the device's start and end, InitSoundDevice
// and TermSoundDevice, and StopMidi): the stream refill of message servicing
// and the music steps that the main window procedure and shut-down run.
// Everything else is private to src/sound/ (sound/sound.h).

int RefillAllStreamSounds();

// MIDI and music files: the sequencer's end notice, the media graph's
// events, pausing while the program is inactive, and the stop at exit.
int OnMidiNotify();
int HandleMusicFileEvent();
int PauseMusicFile();
int ResumeMusicFile();
int StopMusicFileAtExit();
