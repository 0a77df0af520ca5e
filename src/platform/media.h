#pragma once
// Movie files read as streams of pictures (FFmpeg). A stream is opened from
// a file, keeps its own time (100 ns units) that runs on the platform clock
// while it is set running and stands while it is stopped or paused, and
// hands the picture for its present time to one sample surface of the
// display device, converted to that surface's pixel format. Movie files are
// outside input: anything that is not a readable video fails at open.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstdint>
#include <vector>

#include "gralt.h"

namespace plat {

struct DdDevice;
struct DdSurface;
struct SoundDevice;
struct MediaStream;  // opaque

// Largest picture a stream accepts (either side).
constexpr int kMediaMaxFrameSide = 4096;

// Opens a movie file (the library's path form) for reading (Fault::MediaOpen);
// null when the file cannot be read as a video. Still images are not movies.
// With a sound device, the file's sound track plays in step with the time.
MediaStream* OpenMediaStream(const char* path, SoundDevice* sound);
void CloseMediaStream(MediaStream* stream);

void GetMediaFrameSize(MediaStream* stream, int* width, int* height);
// Duration of one picture and the end of the stream, 100 ns units.
int64_t GetMediaTimePerFrame(MediaStream* stream);
int64_t GetMediaStopPosition(MediaStream* stream);

// State: 0 stopped, 1 running. Setting it running also ends a pause; a
// stream that reached its end stops there by itself.
void SetMediaState(MediaStream* stream, int state);
int GetMediaState(MediaStream* stream);
// The graph's pause: the time stands, the state is kept.
void PauseMedia(MediaStream* stream);
// Present stream time (100 ns), never past the stop position.
int64_t GetMediaTime(MediaStream* stream);
void SeekMedia(MediaStream* stream, int64_t time);
// Volume of the sound track in hundredths of a decibel, -10000 to 0.
void SetMediaVolume(MediaStream* stream, int32_t volume);

// Binds the sample surface: the given one, or, when surface is null, a
// system-memory surface of the stream's own making in the display's format
// (24-bit RGB where the display's is not one the stream can write). Gives
// the surface (owned by the caller; the stream only writes into it) and the
// picture rectangle, or fails (Fault::MediaCreateSample); a surface of a
// format the stream cannot write is refused.
bool CreateMediaSample(MediaStream* stream, DdDevice* device, DdSurface* surface, DdSurface** outSurface,
                       RECT* outRect);
// Writes the picture for the present time into the sample surface: true
// while the stream goes on, false at its end or on a failure (no sample,
// lost surface); the library stops the movie either way.
bool UpdateMediaSample(MediaStream* stream);

// A file's sound track decoded to 16-bit stereo at the mixer's rate, at
// most one sound buffer's worth. With videoStartUs (microseconds, or
// INT64_MIN for none) the track is lined up with the picture: silence before
// a track that starts later, a head cut off one that starts earlier.
// False when the file has no readable sound.
bool DecodeSoundTrack(const char* path, int64_t videoStartUs, std::vector<int16_t>* pcm);

}  // namespace plat
