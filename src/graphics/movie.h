#pragma once
// Movies: the record of an open movie and the table of movie slots, shared
// by the movie layer and row 0's frame transfer.
#include <cstdint>

#include "graphics/graphics.h"
#include "platform/media.h"

constexpr int kMaxMovies = 100;
constexpr int kMovieHandleKind = 0x30000;

struct MovieData {
  RECT SampleRect;                  // the picture within the sample surface
  plat::MediaStream* Stream;        // the stream: state, time, seek, volume
  plat::DdSurface* SampleSurface;   // receives the pictures; null while released
  int64_t TimePerFrame;             // 100 ns units
  int64_t LastFrameTime;            // stream time of the last picture taken; -1 none
  int64_t OpenTime;                 // GetMicroCount at the open
  ColorInfo FrameFormat;            // of the sample surface
  int64_t StopPosition;             // 100 ns units
  int SystemMemory;                 // the sample surface lies in system memory
  int Width, Height;
  int Playing;
  int SurfaceKind;                  // 0 the stream's own surface, 1 overlay, 2 24-bit RGB
  int64_t KeptTime;                 // stream time when the streams were released
  char FileName[260];
};

extern MovieData* MovieTable[kMaxMovies];

// The record a movie handle names, or null.
MovieData* GetMovieData(int movieHandle);
