#pragma once
// Small sound files made in memory: WAVE by hand, MP3 by LAME, Ogg Vorbis by
// the Vorbis encoder. Shared by the sound tests and the fuzzers' seed tool.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gralt.h"

using Bytes = std::vector<unsigned char>;

// A sine of `frames` frames (every channel the same), amplitude 12000.
std::vector<int16_t> Sine(int frames, int channels, int rate, double hertz);
WAVEFORMATEX PcmFormat(int channels, int rate, int bits);
// A RIFF WAVE file: "fmt " with the format (16-byte body) and "data".
Bytes MakeWave(const WAVEFORMATEX& format, const Bytes& data);
Bytes MakeWave16(int channels, int rate, const std::vector<int16_t>& samples);
Bytes Mp3Encode(const std::vector<int16_t>& samples, int channels, int rate, int kbps);
Bytes OggEncode(const std::vector<int16_t>& samples, int channels, int rate);

// Root mean square of 16-bit samples.
double Rms(const int16_t* samples, size_t count);
