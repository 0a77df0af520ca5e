#pragma once
// Music files (FFmpeg): the file's sound decoded at open into one buffer of
// the software mixer and played from there. One graph is open at a time.
// Its end is noticed by PollMusicGraph (called from the message pump), which
// posts the notify message to the notify window and queues a completion
// event for TakeMusicGraphEvent. Music files are outside input: anything
// without a readable sound track fails at open.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstdint>

#include "platform/dsound.h"
#include "platform/window.h"

namespace plat {

struct MusicGraph;  // opaque

// The event a graph queues when its playback reaches the end.
constexpr int kMusicEventComplete = 1;

// Opens and decodes (the library's path form); null when nothing playable.
MusicGraph* OpenMusicGraph(const char* path, SoundDevice* device);  // Fault::MediaMusicOpen
bool RunMusicGraph(MusicGraph* graph);                               // Fault::MediaMusicRun
void SetMusicGraphNotify(MusicGraph* graph, WindowHandle window, uint32_t message);
// Takes the oldest queued event; false when none.
bool TakeMusicGraphEvent(MusicGraph* graph, int* code);
// Position in 100 ns units from the start, clamped to the end; a graph that
// ended runs again from there.
void SetMusicGraphPosition(MusicGraph* graph, int64_t time);
// Hundredths of a decibel, -10000 to 0.
void SetMusicGraphVolume(MusicGraph* graph, int32_t volume);
void CloseMusicGraph(MusicGraph* graph);
void PollMusicGraph();

}  // namespace plat
