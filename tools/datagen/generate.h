#pragma once
// Writes the whole data set, or single parts of it, into a folder laid out as
// the game reads it (Windows paths become folders).
#include <cstdint>
#include <string>
#include <vector>

#include "manifest.h"

namespace datagen {

using Bytes = std::vector<uint8_t>;

// Encoders of the stored forms (before inversion).
Bytes EncodePng(int width, int height, const uint8_t* rgb);
Bytes EncodeBmp(int width, int height, const uint8_t* rgb);
Bytes EncodeWave(const std::vector<int16_t>& samples, int rate);
Bytes EncodeMp3(const std::vector<int16_t>& samples, int rate);
void InvertBytes(Bytes& bytes);

// One sound's samples (mono 16-bit at the returned rate).
std::vector<int16_t> SynthesizeSound(const SoundFile& sound, int* rate);
// A stage map as the game reads it: rows x columns little-endian int32.
std::vector<int32_t> BuildStageMap(int stage);
Bytes BuildRecords();
// The intro movie: MPEG-1 video with MPEG audio in a program stream.
bool EncodeMovie(const std::string& path, std::string* error);

// Everything; false with a message when a file cannot be written.
bool GenerateAll(const std::string& outDir, std::string* error);
bool GenerateImages(const std::string& outDir, std::string* error);
bool GenerateSounds(const std::string& outDir, std::string* error);
bool GenerateMaps(const std::string& outDir, std::string* error);

// outDir + the host form of a game path.
std::string HostFile(const std::string& outDir, const char* gamePath);
bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error);

}  // namespace datagen
