// The screen console: formatted text kept in a fixed grid of lines, wrapped
// at the right edge of the screen, scrolled when the screen is full, and
// drawn from the top-left corner by the flip while visible.
#include "core/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gralt.h"
#include "graphics/graphics_api.h"

ScreenConsoleData ScreenConsole;

namespace {

ScreenConsoleData& C() { return ScreenConsole; }

// Lines that fit on the screen, at most the grid's.
int ShownLines() {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  const int n = C().LineHeight > 0 ? h / C().LineHeight : 0;
  return n < kConsoleLineMax ? n : kConsoleLineMax;
}

int ScreenWidth() {
  int w = 0, h = 0;
  GetScreenSize(&w, &h);
  return w;
}

void ClearText() {
  std::memset(C().Text, 0, sizeof C().Text);
  C().Line = 0;
  C().Column = 0;
  C().X = 0;
}

// Start-up sets the screen mode (which resets the console) and then resets
// it once more: the font made the first time is still ours and is kept
// rather than leaking a font slot. After a mode change every font but the
// default is gone, so a new one is made.
const FontManageData* OwnFont = nullptr;

bool OwnFontIsLive() {
  const FontSlotInfo f = GetFontSlotInfo(C().FontHandle);
  if (OwnFont == nullptr || f.Record != OwnFont) return false;
  return f.FaceName[0] == '\0' && f.Size == 16 && f.Thickness == 4 && f.FontType == 1;
}

}  // namespace

int InitScreenConsole() {
  C().LineHeight = 16;
  if (!OwnFontIsLive()) {
    C().FontHandle = CFont(nullptr, 16, 4, 1, 1, -1);
    OwnFont = GetFontSlotInfo(C().FontHandle).Record;
  }
  C().Visible = 0;
  C().TabWidth = 4;
  ClearText();
  return 0;
}

int ConsoleNewLine() {
  const int n = ShownLines();
  if (C().Line + 1 < n) {
    ++C().Line;
  } else if (C().Line > 0) {
    // Full screen: everything moves up one line and the top line is lost.
    std::memmove(C().Text[0], C().Text[1], size_t(C().Line) * kConsoleLineBytes);
  }
  std::memset(C().Text[C().Line], 0, kConsoleLineBytes);
  C().Column = 0;
  C().X = 0;
  return 0;
}

int ConsolePutChar(const char* p) {
  const int bytes = IsSjisLeadByte(p) ? 2 : 1;
  const int w = GetDrawStringWidthToHandle(p, bytes, C().FontHandle, 0);
  if (C().Column + bytes < kConsoleLineBytes) {
    if (C().X + w >= ScreenWidth()) ConsoleNewLine();
  } else {
    ConsoleNewLine();
  }
  C().X += w;
  char* line = C().Text[C().Line];
  std::memcpy(line + C().Column, p, size_t(bytes));
  line[C().Column + bytes] = '\0';
  C().Column += bytes;
  return bytes;
}

namespace {

int PutText(const char* s) {
  const size_t length = std::strlen(s);
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case 7: case 8: case 11: case 12: case 13: case 0x3F:
        break;
      case 9:
        for (int t = 0; t < C().TabWidth; ++t) ConsolePutChar(" ");
        break;
      case 10:
        ConsoleNewLine();
        break;
      default:
        if (ConsolePutChar(s + i) == 2) ++i;
        break;
    }
  }
  return 0;
}

}  // namespace

int ConsolePutString(const char* s) { return PutText(s); }

int ConsolePrintf(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  // A longer text is cut to the buffer.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  C().Visible = 1;
  return PutText(text);
}

int ClearConsoleText() {
  ClearText();
  return 0;
}

int ClearConsole() {
  ClearText();
  C().Visible = 0;
  return 0;
}

int SetConsoleVisible(int flag) {
  C().Visible = flag;
  return 0;
}

int IsConsoleVisible() { return C().Visible; }

int DrawConsole() {
  const int n = ShownLines();
  const int white = RgbToScreenColor(255, 255, 255), black = RgbToScreenColor(0, 0, 0);
  for (int i = 0; i < n; ++i)
    DrawStringToHandle(0, i * C().LineHeight, C().Text[i], white, C().FontHandle, black, 0);
  return 0;
}
