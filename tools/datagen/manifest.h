#pragma once
// The game's data set: every file the game's loaders read, with the sizes and
// cell grids they cut them by. The generator writes from these tables and the
// tests check every loader call against what was written.
#include <cstddef>

namespace datagen {

// How the game hands an image to the library.
enum class LoadKind {
  Graph,    // one graphic, no mask
  Masked,   // one graphic with a mask image as its alpha
  Divided,  // equal cells cut row by row, with a mask
  Plain,    // one graphic read by name from a file stored without inversion
};

// One loader call (duplicates across scenes are listed once).
struct ImageLoad {
  const char* slot;
  const char* file;  // Windows path as the game writes it
  const char* mask;  // nullptr without a mask; equal to file when self-masked
  LoadKind kind;
  int allNum, xNum, yNum, cellWidth, cellHeight;  // Divided only
};

enum class ImageFormat { Png, Bmp };

// One image file: its pixel size and stored form.
struct ImageFile {
  const char* file;
  int width, height;
  ImageFormat format;
  bool inverted;  // every byte complemented on disk
};

enum class SoundKind { Effect, Voice, Music };
struct SoundFile {
  const char* file;
  SoundKind kind;
};

extern const ImageLoad kImageLoads[];
extern const size_t kImageLoadCount;
extern const ImageFile kImageFiles[];
extern const size_t kImageFileCount;
extern const SoundFile kSoundFiles[];
extern const size_t kSoundFileCount;

// Stage maps: stage index -> file and byte size.
struct MapFile {
  const char* file;
  int stage;
  int rows, columns;
};
extern const MapFile kMapFiles[6];

inline constexpr const char* kRecordsFile = "map\\kiroku.dat";
inline constexpr int kRecordsSize = 240;
inline constexpr const char* kMovieFile = "op.mpg";

// The image file entry of a path, or nullptr.
const ImageFile* FindImageFile(const char* file);
// "awp\\se\\x.awp" -> "awp/se/x.awp".
void ToHostPath(const char* windowsPath, char* out, size_t outSize);

}  // namespace datagen
