#pragma once
// The screen console's one record: a grid of text lines drawn over every
// flip while visible. Tests read it directly.
#include <cstdint>

constexpr int kConsoleLineMax = 80;
constexpr int kConsoleLineBytes = 255;  // 254 bytes of text and the terminator

struct ScreenConsoleData {
  int32_t FontHandle;
  char Text[kConsoleLineMax][kConsoleLineBytes];
  int32_t Line;
  int32_t Column;
  int32_t X;
  int32_t Visible;
  int32_t LineHeight;
  int32_t TabWidth;
};

extern ScreenConsoleData ScreenConsole;
