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

// One sound's samples (mono 16-bit at the returned rate), its loudest
// sample at this share of full scale by kind: the game plays them all at
// full volume and mixes them by adding.
inline constexpr double kMusicPeak = 0.25, kEffectPeak = 0.25, kVoicePeak = 0.22;
std::vector<int16_t> SynthesizeSound(const SoundFile& sound, int* rate);
// A stage map as the game reads it: rows x columns little-endian int32.
std::vector<int32_t> BuildStageMap(int stage);
// The intro movie: MPEG-1 video with MPEG audio in a program stream.
bool EncodeMovie(const std::string& path, std::string* error);

// Everything; false with a message when a file cannot be written. With
// onlyMissing, files already there are left as they are. The records file is
// the game's own and is never written here.
bool GenerateAll(const std::string& outDir, std::string* error, bool onlyMissing = false);
bool GenerateImages(const std::string& outDir, std::string* error, bool onlyMissing = false);
bool GenerateSounds(const std::string& outDir, std::string* error, bool onlyMissing = false);
bool GenerateMaps(const std::string& outDir, std::string* error, bool onlyMissing = false);

// Brings a data folder up to date with a generator whose build is named by
// `fingerprint`: everything is written again when the folder was made by
// another build (or by none), else only missing files. The fingerprint is
// stored in the folder last, so an interrupted run starts over.
bool UpdateDataSet(const std::string& outDir, const std::string& fingerprint, std::string* error);
inline constexpr const char* kStampFile = ".datagen-stamp";

// outDir + the host form of a game path.
std::string HostFile(const std::string& outDir, const char* gamePath);
bool WriteFile(const std::string& path, const Bytes& bytes, std::string* error);

}  // namespace datagen
