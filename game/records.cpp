// The records file, the entry of a finished run, and the records scene.
#include "records.h"

#include <gralt.h>

#include <cmath>
#include <cstring>

#include "assets.h"
#include "fighters.h"
#include "input.h"
#include "runtime.h"
#include "scene.h"
#include "stage.h"
#include "platform/system.h"

ResultRecord Records[10];
int NewTopRecord;

namespace {

double LoadDouble(const unsigned char* p) {
  uint64_t bits = 0;
  for (int k = 7; k >= 0; --k) bits = (bits << 8) | p[k];
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void StoreDouble(unsigned char* p, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int k = 0; k < 8; ++k) p[k] = static_cast<unsigned char>(bits >> (8 * k));
}

// What the file may hold: whole, non-negative numbers of this world. Anything
// else (a damaged or foreign file) reads as 0.
double Sane(double value) { return std::isfinite(value) && value >= 0.0 ? value : 0.0; }

// floor(value / 10^power) mod 10 for a non-negative value, without leaving
// the doubles (scores can exceed every integer type).
int DigitOf(double value, int power) {
  const double shifted = std::floor(value / std::pow(10.0, power));
  const double digit = std::fmod(shifted, 10.0);
  return digit >= 0.0 && digit < 10.0 ? static_cast<int>(digit) : 0;
}

// Truncation toward zero, held within int for values past its range.
int TruncToInt(double value) {
  if (!(value > -2147483648.0)) return value < 0.0 ? -2147483647 - 1 : 0;
  if (value >= 2147483647.0) return 2147483647;
  return static_cast<int>(value);
}

void DrawDigit(int x, int y, int digit) {
  DrawSprite(x, y, x + 10, y + 12, SukoakazuGraphs[digit], 1, 0);
}

void ColumnOrigin(int record, int* x0, int* y0) {
  *x0 = record < 5 ? 180 : 468;
  *y0 = 81 + 80 * (record % 5);
}

}  // namespace

void ReadRecordsFile() {
  std::memset(Records, 0, sizeof Records);
  unsigned char bytes[kRecordsFileSize];
  // A file cut short keeps the whole records it holds; a torn last record
  // stays zero with those after it.
  const int whole = ReadGameFile(kRecordsFile, bytes, kRecordsFileSize) / 24;
  for (int i = 0; i < whole; ++i) {
    const unsigned char* p = bytes + 24 * i;
    Records[i].score = Sane(LoadDouble(p));
    Records[i].playTime = Sane(LoadDouble(p + 8));
    Records[i].bestCombo = Sane(LoadDouble(p + 16));
  }
}

bool WriteRecordsFile() {
  unsigned char bytes[kRecordsFileSize];
  for (int i = 0; i < 10; ++i) {
    StoreDouble(bytes + 24 * i, Records[i].score);
    StoreDouble(bytes + 24 * i + 8, Records[i].playTime);
    StoreDouble(bytes + 24 * i + 16, Records[i].bestCombo);
  }
  return plat::ReplaceFile(kRecordsFile, bytes, sizeof bytes);
}

void EnterRunIntoRecords() {
  for (int i = 0; i < 10; ++i) {
    if (Player.score > Records[i].score) {
      for (int j = 8; j >= i; --j) Records[j + 1] = Records[j];
      NewTopRecord = i == 0 ? 1 : 0;
      Records[i].score = Player.score;
      Records[i].playTime = Player.playTime;
      Records[i].bestCombo = static_cast<double>(Player.bestCombo);
      return;
    }
  }
}

void RecordsFrame() {
  if (FreshPressOfButton0() && FadeLevel == 0) FadeLevel = 1;
  if (FadeLevel > 0 && FadeLevel < 255) ++FadeLevel;
  DrawRecords();
  if (FadeLevel == 255) {
    FadeLevel = 0;
    CurrentScene = kSceneTitle;
    ResetScene();
    LoadSceneSounds();
    LoadSceneGraphs();
  }
}

void DrawRecords() {
  DrawSprite(0, 0, 640, 480, SenrekiGraph, 1, 0);
  int x0, y0;
  for (int r = 0; r < 10; ++r) {
    ColumnOrigin(r, &x0, &y0);
    for (int k = 0; k < 10; ++k) DrawDigit(x0 + 10 * k, y0, DigitOf(Records[r].score, 11 - k));
  }
  for (int r = 0; r < 10; ++r) {
    ColumnOrigin(r, &x0, &y0);
    int f = TruncToInt(100.0 * Records[r].playTime);
    if (f < 0) f = 0;
    const int y = y0 + 16;
    DrawDigit(x0, y, (f / 36000) % 6);
    DrawDigit(x0 + 10, y, (f / 3600) % 10);
    DrawDigit(x0 + 30, y, (f / 600) % 6);
    DrawDigit(x0 + 40, y, (f / 60) % 10);
  }
  for (int r = 0; r < 10; ++r) {
    ColumnOrigin(r, &x0, &y0);
    const int y = y0 + 32;
    DrawDigit(x0, y, DigitOf(Records[r].bestCombo, 2));
    DrawDigit(x0 + 10, y, DigitOf(Records[r].bestCombo, 1));
    DrawDigit(x0 + 20, y, DigitOf(Records[r].bestCombo, 0));
  }
  if (FadeLevel > 0) DrawFadeOverlay(HusiroGraph, 0);
}

void LoadRecordsGraphs() {
  SenrekiGraph = LoadInvertedMaskGraph("awp\\se\\senreki.awp", "awp\\se\\senrekimasu.awp");
  HusiroGraph = LoadInvertedGraph("awp\\se\\husiro.awp");
  LoadInvertedDivGraph("awp\\se\\sukoakazu.awp", "awp\\se\\sukoakazumasu.awp", 10, 10, 1, 10, 12,
                       SukoakazuGraphs);
}
