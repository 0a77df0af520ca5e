// The IME display: the composition, its clauses and cursor and the candidate
// list drawn at the input cursor with the library's own drawing; the shared
// look of text input (colours, blinking cursor); text and boxes that wrap at
// the right edge of the draw area; the IME mode name; two Shift-JIS helpers.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/system_data.h"
#include "core/text_input.h"
#include "platform/ime.h"

ImeData Ime;
InputLookData InputLook;

namespace {

constexpr int kCandidateHeaderBytes = 24;  // size, style, count, selection, page start, page size

int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Moves a start right of the area to the left edge, a line lower per wrap.
void WrapStart(int* x, int* y, const RECT& area, int lineHeight) {
  const int64_t width = int64_t(area.right) - area.left;
  if (*x <= area.right || width <= 0) return;
  const int64_t wraps = (int64_t(*x) - area.right + width - 1) / width;
  *x = ClampToInt(*x - wraps * width);
  *y = ClampToInt(*y + wraps * lineHeight);
}

// Width of the part of (x .. x + width) that lies inside the area.
int ShownWidth(int x, int y, int width, int lineHeight, const RECT& area) {
  RECT r{x, y, ClampToInt(int64_t(x) + width), ClampToInt(int64_t(y) + lineHeight)};
  ClipRect(&r, &area);
  return r.right - r.left;
}

void RestartBlink() {
  InputLook.BlinkBase = GetMilliCount(0);
  InputLook.CursorVisible = 1;
}

int ColourOr(int colour, int kept) { return colour == -1 ? kept : colour; }

// A Shift-JIS character's size at p: two bytes for a lead byte with a
// follower, one otherwise (a lead byte before the terminator stands alone).
int CharBytes(const char* p) { return IsSjisLeadByte(p) && p[1] != '\0' ? 2 : 1; }

// Byte offset of character `chars` of the composition (its end at most).
int CompositionCursorBytes() {
  return GetStringBytesForChars(Ime.Composition, Ime.CompositionCursor);
}

// Candidate i of the copied list, or an empty string for an entry whose
// offset lies outside the copy (the copy ends with a zero byte).
const char* Candidate(uint32_t index) {
  uint32_t offset = 0;
  std::memcpy(&offset, Ime.CandidateList + kCandidateHeaderBytes + index * 4, 4);
  if (offset >= Ime.CandidateListSize) offset = Ime.CandidateListSize;
  return reinterpret_cast<const char*>(Ime.CandidateList) + offset;
}

uint32_t CandidateField(int index) {
  uint32_t v = 0;
  std::memcpy(&v, Ime.CandidateList + index * 4, 4);
  return v;
}

void DrawCandidates(int cx, int y, int s, int perPage, const RECT& area) {
  if (Ime.CandidateListSize < kCandidateHeaderBytes) return;
  // Only as many entries as the copy has offsets for.
  const uint32_t count = std::min<uint32_t>(CandidateField(2),
                                            (Ime.CandidateListSize - kCandidateHeaderBytes) / 4);
  const uint32_t selection = CandidateField(3);
  const uint32_t page = perPage * (selection / perPage);
  int n = 0, widest = 0;
  for (uint32_t i = page; i < count && n < perPage; ++i, ++n) {
    const char* c = Candidate(i);
    widest = std::max(widest, InputStringWidth(c, int(std::strlen(c))));
  }
  // The box is worked out in 64 bits: the cursor may stand near the int limits.
  const int64_t third = s / 3;
  int64_t left = cx, top = int64_t(y) + s + s / 2;
  int64_t right = left + widest + 2 * third;
  int64_t bottom = int64_t(y) + int64_t(n + 1) * s + s / 2 + 2 * third;
  if (bottom > area.bottom) {
    int64_t up;
    if (y - 2 * third - int64_t(n) * s - s / 2 < area.top) {
      up = bottom - area.bottom;  // no room above the line: just enough
    } else {
      up = int64_t(n) * s + s / 2 + 2 * third + (top - y);  // above the composition line
    }
    top -= up;
    bottom -= up;
  }
  if (right > area.right) {
    left -= right - area.right;
    right = area.right;
  }
  const int l = ClampToInt(left), t = ClampToInt(top), r = ClampToInt(right), b = ClampToInt(bottom);
  DrawBox(l, t, r, b, 0, 1);
  DrawBox(l, t, r, b, InputLook.CompositionBackColour, 0);
  for (int k = 0; k < n; ++k) {
    const uint32_t i = page + uint32_t(k);
    const int colour = i == selection ? InputLook.SelectedColour : InputLook.CursorColour;
    DrawString(ClampToInt(left + third), ClampToInt(top + third + int64_t(k) * s), Candidate(i), colour, 0);
  }
}

// The name of the conversion mode, or null while the IME is closed.
const char* ImeModeName() {
  if (Ime.OpenStatus == 0) return nullptr;
  const uint32_t mode = plat::GetImeConversionMode(WinData.MainWindow);
  auto all = [mode](uint32_t bits) { return (mode & bits) == bits; };
  if (all(0xB)) return "全角カタカナ";
  if (all(0x3)) return "半角カタカナ";
  if (all(0x9)) return "全角ひらがな";
  if (all(0x8)) return "全角英数";
  return "半角英数";
}

}  // namespace

DirectDrawOnly::DirectDrawOnly() : Direct3DWasActive(IsD3DDrawingActive()) {
  SetCreate3DGraphFlag(0);
}

DirectDrawOnly::~DirectDrawOnly() { SetCreate3DGraphFlag(Direct3DWasActive); }

int InputStringWidth(const char* string, int bytes) {
  if (string == nullptr || bytes <= 0) return 0;
  return std::max(GetDrawStringWidth(string, bytes, 0), 0);
}

void ResetImeState() {
  std::free(Ime.CandidateList);
  Ime = ImeData{};
  InputLook = InputLookData{};
  InputLook.TextColour = RgbToScreenColor(255, 255, 255);
  InputLook.CursorColour = RgbToScreenColor(255, 255, 255);
  InputLook.CompositionBackColour = RgbToScreenColor(255, 255, 0);
  InputLook.ImeCursorColour = RgbToScreenColor(0, 255, 255);
  InputLook.ClauseLineColour = RgbToScreenColor(255, 255, 255);
  InputLook.SelectedColour = RgbToScreenColor(255, 50, 50);
  InputLook.ModeNameColour = RgbToScreenColor(255, 255, 20);
  InputLook.Blinking = 0;
  InputLook.BlinkBase = 0;
  InputLook.BlinkPeriod = 500;
  InputLook.CursorVisible = 1;
}

void AdvanceInputCursorBlink() {
  if (InputLook.Blinking != 1) {
    InputLook.CursorVisible = 1;
    return;
  }
  const uint32_t now = GetMilliCount(0);
  if (int64_t(now - InputLook.BlinkBase) > InputLook.BlinkPeriod) {
    InputLook.CursorVisible = InputLook.CursorVisible == 1 ? 0 : 1;
    InputLook.BlinkBase = now;
  }
}

int GetImeUse() { return Ime.Use; }

int SetImeUse(int flag) {
  if (flag == Ime.Use) return 0;
  plat::EnableIme(WinData.MainWindow, flag != 0);
  Ime.Use = flag;
  if (flag == 0) {
    std::free(Ime.CandidateList);
    Ime.CandidateList = nullptr;
    Ime.CandidateListSize = 0;
    std::memset(Ime.Composition, 0, sizeof Ime.Composition);
  }
  return 0;
}

int TakeImeMessageFlag() {
  const int flag = Ime.MessageFlag;
  Ime.MessageFlag = 0;
  return flag;
}

int DrawWrappedText(int x, int y, int lineHeight, const char* string, int colour) {
  if (string == nullptr) return 0;
  DirectDrawOnly directDraw;
  RECT area{};
  GetDrawArea(&area);
  const int total = InputStringWidth(string, int(std::strlen(string)));
  x = std::max(x, int(area.left));
  y = std::max(y, int(area.top));
  if (area.right <= area.left) {
    // No width to wrap into: the line stands where it starts.
    DrawString(x, y, string, colour, 0);
    return 0;
  }
  WrapStart(&x, &y, area, lineHeight);
  int remaining = total;
  for (;;) {
    DrawString(x, y, string, colour, 0);
    remaining -= ShownWidth(x, y, total, lineHeight, area);
    if (remaining <= 0) break;
    // The next line shows the rest: what was shown falls left of the area.
    y = ClampToInt(int64_t(y) + lineHeight);
    x = remaining + area.left - total;
  }
  return 0;
}

int DrawWrappedBox(int x1, int y1, int x2, int y2, int lineHeight, int colour, int fillFlag) {
  DirectDrawOnly directDraw;
  RECT area{};
  GetDrawArea(&area);
  const int width = ClampToInt(int64_t(x2) - x1);
  int x = std::max(x1, int(area.left));
  int y = std::max(y1, int(area.top));
  const bool wraps = area.right > area.left && width > 0;
  if (wraps) WrapStart(&x, &y, area, lineHeight);
  int remaining = width;
  for (;;) {
    DrawBox(x, y, ClampToInt(int64_t(x) + width), ClampToInt(int64_t(y2) + y - y1), colour, fillFlag);
    if (!wraps) break;
    remaining -= ShownWidth(x, y, width, lineHeight, area);
    if (remaining <= 0) break;
    y = ClampToInt(int64_t(y) + lineHeight);
    // A box of a line below the area shows nothing, nor do those after it:
    // a width across the whole int range would otherwise take millions of lines.
    if (lineHeight >= 0 && std::min<int64_t>(y, int64_t(y2) + y - y1) >= area.bottom) break;
    x = ClampToInt(int64_t(remaining) + area.left - width);
  }
  return 0;
}

int DrawImeComposition(int x, int y, int perPage) {
  if (Ime.Use == 0 || Ime.OpenStatus == 0) return -1;
  if (Ime.Composition[0] == '\0') return 0;
  if (perPage < 1) perPage = 1;
  DirectDrawOnly directDraw;
  RECT area{};
  GetDrawArea(&area);
  const char* text = Ime.Composition;
  const int length = int(std::strlen(text));
  const int s = GetFontSize();
  const int s10 = s / 10;
  const int lineHeight = s + 3 * s10;
  const int width = InputStringWidth(text, length);
  x = std::max(x, int(area.left));
  y = std::max(y, int(area.top));
  // Places right of or below the start may lie past the int range: they are
  // worked out in 64 bits and held at its ends, where nothing shows.
  auto at = [](int from, int64_t offset) { return ClampToInt(from + offset); };

  DrawWrappedBox(x, y, at(x, width), at(y, s), lineHeight, InputLook.CompositionBackColour, 1);

  // Offsets beyond the text are taken as its end.
  const int count = std::clamp(Ime.ClauseCount, 0, kImeClauseMax);
  auto offset = [&](int k) { return int(std::min<uint32_t>(Ime.ClauseOffsets[k], uint32_t(length))); };
  const int cursorBytes = CompositionCursorBytes();
  if (count != 2) {
    int i = count - 1;
    for (int k = 0; k <= count - 2; ++k) {
      if (offset(k) == cursorBytes) {
        i = k;
        break;
      }
    }
    if (i + 1 != count && i >= 0) {
      const int x1 = InputStringWidth(text, cursorBytes);
      const int w1 = InputStringWidth(text + offset(i), offset(i + 1) - offset(i));
      DrawWrappedBox(at(x, x1), y, at(x, int64_t(x1) + w1), at(y, s), lineHeight, InputLook.SelectedColour, 1);
    }
  }

  DrawWrappedText(x, y, lineHeight, text, 0);

  const int cx = at(x, InputStringWidth(text, cursorBytes));
  if (Ime.CandidateList == nullptr && InputLook.CursorVisible) {
    DrawWrappedBox(cx, y, at(cx, 2), at(y, s), lineHeight, InputLook.ImeCursorColour, 1);
  }

  int p = 0;
  int64_t lineX = x;
  for (int k = 0; k < count; ++k) {
    const int w = InputStringWidth(text + p, offset(k) - p);
    DrawWrappedBox(ClampToInt(lineX + 2 * s10), at(y, s + s10), ClampToInt(lineX + w - 2 * s10), at(y, s + 2 * s10),
                   lineHeight, InputLook.ClauseLineColour, 1);
    p = offset(k);
    lineX += w;
  }

  if (Ime.CandidateList != nullptr) DrawCandidates(cx, y, s, perPage, area);
  return 0;
}

int GetImeModeName(char* buffer) {
  const char* name = ImeModeName();
  if (name == nullptr || buffer == nullptr) return -1;
  std::strcpy(buffer, name);
  return 0;
}

int DrawImeModeName(int x, int y) {
  const char* name = ImeModeName();
  if (name == nullptr) return 0;
  DirectDrawOnly directDraw;
  RECT area{};
  GetDrawArea(&area);
  const int s = GetFontSize();
  const int w = InputStringWidth(name, int(std::strlen(name)));
  if (int64_t(x) + w > area.right) x = area.right - w;
  if (int64_t(y) + s > area.bottom) y = area.bottom - s;
  x = std::max(x, int(area.left));
  y = std::max(y, int(area.top));
  DrawString(x, y, name, InputLook.ModeNameColour, 0);
  return 0;
}

int SetInputColors(int text, int cursor, int compositionBack, int imeCursor, int clauseLine,
                   int selected, int modeName) {
  InputLook.TextColour = ColourOr(text, InputLook.TextColour);
  InputLook.CursorColour = ColourOr(cursor, InputLook.CursorColour);
  InputLook.CompositionBackColour = ColourOr(compositionBack, InputLook.CompositionBackColour);
  InputLook.ImeCursorColour = ColourOr(imeCursor, InputLook.ImeCursorColour);
  InputLook.ClauseLineColour = ColourOr(clauseLine, InputLook.ClauseLineColour);
  InputLook.SelectedColour = ColourOr(selected, InputLook.SelectedColour);
  InputLook.ModeNameColour = ColourOr(modeName, InputLook.ModeNameColour);
  return 0;
}

int SetInputCursorBlinkTime(int milliseconds) {
  InputLook.BlinkPeriod = milliseconds;
  RestartBlink();
  return 0;
}

int SetInputCursorBlinkFlag(int flag) {
  InputLook.Blinking = flag;
  RestartBlink();
  return 0;
}

int ResetInputCursorBlink() {
  RestartBlink();
  return 0;
}

int GetStringBytesForChars(const char* string, int chars) {
  if (string == nullptr) return 0;
  int bytes = 0;
  for (int n = 0; n < chars && string[bytes] != '\0'; ++n) bytes += CharBytes(string + bytes);
  return bytes;
}

int GetStringCharsInBytes(const char* string, int bytes) {
  if (string == nullptr) return 0;
  int walked = 0, chars = 0;
  while (walked < bytes && string[walked] != '\0') {
    walked += CharBytes(string + walked);
    ++chars;
  }
  return chars;
}

int StoreRequestedDrawArea(const RECT* rect) {
  if (rect != nullptr) WinData.RequestedDrawArea = *rect;
  return 0;
}
