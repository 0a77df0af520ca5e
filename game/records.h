#pragma once
// The ten best results: the records file and the entry of a finished run.

// 24 bytes: three little-endian doubles.
struct ResultRecord {
  double score;
  double playTime;   // 0.01 per counted game frame
  double bestCombo;  // a whole number
};
static_assert(sizeof(ResultRecord) == 24);

// Best score first.
extern ResultRecord Records[10];
// 1 when the last entry of a run went to place 0; the staff roll reads it.
extern int NewTopRecord;

inline constexpr const char* kRecordsFile = "map\\kiroku.dat";
inline constexpr int kRecordsFileSize = 240;

// Zeroes Records, then reads the file over them. Of a file shorter than 240
// bytes only the whole records it holds are read; a value that is not finite
// or is negative reads as 0.
void ReadRecordsFile();
// Writes the 240 bytes: to a new file beside the old one, then renamed over
// it, so the old records survive any failure. False when it failed.
bool WriteRecordsFile();
// Enters the player's run: at the first place whose score it beats
// strictly, moving the rest down.
void EnterRunIntoRecords();
