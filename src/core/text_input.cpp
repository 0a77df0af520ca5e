// Text-input fields: single-line text buffers edited from the typed-character
// ring by the editing step of message servicing, drawn with a cursor and the
// IME composition, and the blocking entries that show a field on the front
// screen until Enter or Esc.
#include "core/text_input.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/input.h"

TextInputData TextInput;

namespace {

constexpr unsigned char kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27;
constexpr unsigned char kDelete = 0x10, kRight = 0x1C, kLeft = 0x1D, kUp = 0x1E, kDown = 0x1F;

InputField* FieldOf(int handle) {
  const int index = handle & 0xFFFF;
  if (index >= kInputFieldCount) return nullptr;
  InputField* f = &TextInput.Fields[index];
  return f->Used ? f : nullptr;
}

// Size of the character that ends at byte p (p > 0). The text is walked from
// its start: a trail byte may look like a lead byte, so looking back from p
// alone can take half of a character.
int CharBefore(const InputField& f, int p) {
  int i = 0;
  for (;;) {
    const int size = IsSjisLeadByte(f.Text + i) && i + 1 < f.Length ? 2 : 1;
    if (i + size >= p) return p - i;
    i += size;
  }
}

// Size of the character at byte p (p < length).
int CharAt(const InputField& f, int p) {
  return IsSjisLeadByte(f.Text + p) && p + 1 < f.Length ? 2 : 1;
}

// Removes n bytes at p; the rest moves left with its terminating zero.
void RemoveBytes(InputField& f, int p, int n) {
  std::memmove(f.Text + p, f.Text + p + n, size_t(f.Length - p - n) + 1);
  f.Length -= n;
  if (f.Cursor > p) f.Cursor = std::max(p, f.Cursor - n);
}

void Insert(InputField& f, const char* c, int n) {
  const unsigned char first = static_cast<unsigned char>(c[0]);
  if (f.DigitsOnly && !(first >= '0' && first <= '9') && f.Cursor != 0) return;
  if (f.SingleByteOnly && n == 2) return;
  // A full field makes room by dropping what stands before the cursor; when
  // even that is not enough the character is refused and nothing is lost.
  if (f.Length - f.Cursor + n > f.MaxLength) return;
  while (f.Length + n > f.MaxLength) {
    const int before = CharBefore(f, f.Cursor);
    RemoveBytes(f, f.Cursor - before, before);
  }
  std::memmove(f.Text + f.Cursor + n, f.Text + f.Cursor, size_t(f.Length - f.Cursor) + 1);
  std::memcpy(f.Text + f.Cursor, c, size_t(n));
  f.Cursor += n;
  f.Length += n;
}

void Edit(InputField& f, const char* c, int n) {
  switch (static_cast<unsigned char>(c[0])) {
    case kBackspace:
      if (f.Cursor > 0) {
        const int before = CharBefore(f, f.Cursor);
        RemoveBytes(f, f.Cursor - before, before);
      }
      break;
    case kTab:
    case kUp:
    case kDown:
      break;
    case kEnter:
      f.Done = 1;
      break;
    case kDelete:
      if (f.Cursor < f.Length) RemoveBytes(f, f.Cursor, CharAt(f, f.Cursor));
      break;
    case kEsc:
      if (f.CancelAllowed) {
        f.Cancelled = 1;
        f.Done = 1;
      }
      break;
    case kRight:
      if (f.Cursor < f.Length) f.Cursor += CharAt(f, f.Cursor);
      break;
    case kLeft:
      if (f.Cursor > 0) f.Cursor -= CharBefore(f, f.Cursor);
      break;
    default:
      Insert(f, c, n);
      break;
  }
}

void FreeField(InputField& f) {
  std::free(f.Text);
  f = InputField{};
}

// The record part of field creation: the first free record with its text.
int NewField(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly) {
  if (maxLength < 0) return -1;
  for (int h = 0; h < kInputFieldCount; ++h) {
    InputField& f = TextInput.Fields[h];
    if (f.Used) continue;
    f = InputField{};
    f.Text = static_cast<char*>(std::calloc(size_t(maxLength) + 1, 1));
    if (f.Text == nullptr) return -1;
    f.MaxLength = maxLength;
    f.CancelAllowed = cancelAllowed;
    f.SingleByteOnly = singleByteOnly;
    f.DigitsOnly = digitsOnly;
    f.Used = 1;
    return h;
  }
  return -1;
}

bool AnyFieldUsed() {
  for (const InputField& f : TextInput.Fields)
    if (f.Used) return true;
  return false;
}

// What a blocking entry changes and gives back when it ends.
struct SavedDrawing {
  int Direct3DActive;
  int VideoMemory;
  int DrawScreen;
  int ImeUse;
  int TransRed, TransGreen, TransBlue;
  bool TransKnown;
  int ScreenWidth, ScreenHeight;
  RECT Area;
};

SavedDrawing SaveDrawing() {
  SavedDrawing s{};
  s.Direct3DActive = IsD3DDrawingActive();
  s.VideoMemory = IsGraphVideoMemoryAllowed();
  s.DrawScreen = GetDrawScreen();
  s.ImeUse = GetImeUse();
  s.TransKnown = GetTransColor(&s.TransRed, &s.TransGreen, &s.TransBlue) == 0;
  GetScreenSize(&s.ScreenWidth, &s.ScreenHeight);
  GetDrawArea(&s.Area);
  return s;
}

void RestoreDrawing(const SavedDrawing& s) {
  SetDrawScreen(s.DrawScreen);
  SetCreate3DGraphFlag(s.Direct3DActive);
  SetGraphVideoMemoryFlag(s.VideoMemory);
  SetImeUse(s.ImeUse);
  if (s.TransKnown) SetTransColor(s.TransRed, s.TransGreen, s.TransBlue);
  SetDrawArea(s.Area.left, s.Area.top, s.Area.right, s.Area.bottom);
}

void SelectFront(const SavedDrawing& s) {
  SetDrawScreen(-4);
  SetDrawArea(0, 0, s.ScreenWidth, s.ScreenHeight);
}

}  // namespace

void ResetTextInput() {
  for (InputField& f : TextInput.Fields) FreeField(f);
  TextInput.ActiveField = -1;
}

int CreateInputField(int maxLength, int cancelAllowed, int singleByteOnly, int digitsOnly) {
  const int handle = NewField(maxLength, cancelAllowed, singleByteOnly, digitsOnly);
  if (handle == -1) return -1;
  if (GetImeUse() == 0) SetImeUse(1);
  ClearCharBuffer();
  return handle;
}

int DeleteInputField(int handle) {
  InputField* f = FieldOf(handle);
  if (f == nullptr) return -1;
  FreeField(*f);
  if (TextInput.ActiveField == (handle & 0xFFFF)) TextInput.ActiveField = -1;
  if (!AnyFieldUsed() && GetImeUse() != 0) SetImeUse(0);
  return 0;
}

int DeleteAllInputFields() {
  for (int h = 0; h < kInputFieldCount; ++h) DeleteInputField(h);
  TextInput.ActiveField = -1;
  return 0;
}

int ActivateInputField(int handle) {
  InputField* f = FieldOf(handle);
  if (f == nullptr) return -1;
  TextInput.ActiveField = handle & 0xFFFF;
  f->Done = 0;
  f->Cancelled = 0;
  ResetInputCursorBlink();
  return 0;
}

int GetInputFieldState(int handle) {
  const InputField* f = FieldOf(handle);
  if (f == nullptr) return -1;
  if (f->Cancelled) return 2;
  return f->Done ? 1 : 0;
}

int SetInputFieldText(const char* string, int handle) {
  InputField* f = FieldOf(handle);
  if (f == nullptr || string == nullptr) return -1;
  const size_t length = std::strlen(string);
  if (length > size_t(f->MaxLength)) return -1;
  std::memset(f->Text, 0, size_t(f->MaxLength) + 1);
  std::memcpy(f->Text, string, length);
  f->Length = int(length);
  f->Cursor = int(length);
  ResetInputCursorBlink();
  return 0;
}

int SetInputFieldNumber(int number, int handle) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  return SetInputFieldText(text, handle);
}

int GetInputFieldText(char* buffer, int handle) {
  const InputField* f = FieldOf(handle);
  if (f == nullptr || buffer == nullptr) return -1;
  std::memcpy(buffer, f->Text, size_t(f->Length) + 1);
  return 0;
}

int GetInputFieldNumber(int handle) {
  const InputField* f = FieldOf(handle);
  if (f == nullptr) return -1;
  return std::atoi(f->Text);
}

int UpdateInputFields() {
  const int active = TextInput.ActiveField;
  if (active < 0 || active >= kInputFieldCount) return 0;
  InputField& f = TextInput.Fields[active];
  if (!f.Used) return 0;
  while (!f.Done) {
    char c[2];
    const int n = ReadInputChar(c, 1);
    if (n == 0) break;
    ResetInputCursorBlink();
    Edit(f, c, n);
  }
  return 0;
}

int DrawInputField(int x, int y, int handle) {
  const InputField* f = FieldOf(handle);
  if (f == nullptr || f->Done) return -1;
  DirectDrawOnly directDraw;
  AdvanceInputCursorBlink();
  const int s = GetFontSize();
  const int lineHeight = s + 3 * (s / 10);
  // Near the int limits the cursor's box is held at them, where nothing shows.
  auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); };
  const int cursorX = clamp(int64_t(x) + InputStringWidth(f->Text, f->Cursor));
  if (InputLook.CursorVisible) {
    DrawWrappedBox(cursorX, y, clamp(int64_t(cursorX) + 2), clamp(int64_t(y) + s), lineHeight,
                   InputLook.CursorColour, 1);
  }
  DrawWrappedText(x, y, lineHeight, f->Text, InputLook.TextColour);
  if (TextInput.ActiveField == (handle & 0xFFFF)) DrawImeComposition(cursorX, y, 5);
  return 0;
}

int InputStringBlocking(int x, int y, int maxLength, char* buffer, int cancelAllowed,
                        int singleByteOnly, int digitsOnly) {
  const SavedDrawing saved = SaveDrawing();
  const RECT area = saved.Area;
  const int w = area.right - area.left, h = area.bottom - area.top;

  SelectFront(saved);
  SetGraphVideoMemoryFlag(0);
  SetCreate3DGraphFlag(0);
  SetTransColor(0, 0, 0);
  if (GetImeUse() == 0) SetImeUse(1);

  int result = -1;
  int handle = -1;
  const int background = w > 0 && h > 0 ? CreateBlankGraph3D(w, h) : -1;
  const int work = w > 0 && h > 0 ? CreateBlankGraph3D(w, h) : -1;
  if (background > 0 && work > 0) {
    CopyScreenToGraph(area.left, area.top, area.right, area.bottom, background, 1);
    handle = NewField(maxLength, cancelAllowed, singleByteOnly, digitsOnly);
  }
  if (handle != -1) {
    // What was typed before the entry began is not part of it.
    while (ReadInputByte(1) != 0) {
      if (ServiceMessages() != 0) break;
    }
    CharCodeBuffer.ReadIndex = 0;
    CharCodeBuffer.WriteIndex = 0;

    ActivateInputField(handle);
    // Where the loop below shows it: the field's own place on the screen,
    // held inside the area that is put back at the end.
    SetDrawArea(area.left, area.top, area.right, area.bottom);
    DrawInputField(x, y, handle);
    SelectFront(saved);
    if (ServiceMessages() != 0) {
      result = 0;
    } else {
      for (;;) {
        const InputField* f = FieldOf(handle);
        if (f == nullptr) {
          result = -1;
          break;
        }
        if (f->Cancelled) {
          result = 2;
          break;
        }
        if (f->Done) {
          result = 1;
          break;
        }
        SetDrawScreen(work);
        SetDrawArea(0, 0, w, h);
        DrawGraph(0, 0, background, 0);
        DrawImeModeName(area.right, area.bottom);
        DrawInputField(int(std::clamp<int64_t>(int64_t(x) - area.left, INT_MIN, INT_MAX)),
                       int(std::clamp<int64_t>(int64_t(y) - area.top, INT_MIN, INT_MAX)), handle);
        SelectFront(saved);
        DrawGraph(area.left, area.top, work, 0);
        if (ServiceMessages() != 0) {
          result = 0;
          break;
        }
      }
    }
  }

  const InputField* f = handle != -1 ? FieldOf(handle) : nullptr;
  if (result == 1 && f != nullptr && buffer != nullptr) {
    std::memcpy(buffer, f->Text, size_t(f->Length) + 1);
  }
  SelectFront(saved);
  if (background > 0) DrawGraph(area.left, area.top, background, 0);
  if (f != nullptr) DeleteInputField(handle);
  if (background > 0) DeleteGraphData(background, 0);
  if (work > 0) DeleteGraphData(work, 0);
  RestoreDrawing(saved);
  return result;
}

int InputText(int x, int y, int maxLength, char* buffer, int cancelAllowed) {
  return InputStringBlocking(x, y, maxLength, buffer, cancelAllowed, 0, 0);
}

int InputSingleByteText(int x, int y, int maxLength, char* buffer, int cancelAllowed) {
  return InputStringBlocking(x, y, maxLength, buffer, cancelAllowed, 1, 0);
}

int InputNumber(int x, int y, int max, int min, int cancelAllowed) {
  char maxText[16], minText[16];
  const int maxLength = std::max(std::snprintf(maxText, sizeof maxText, "%d", max),
                                 std::snprintf(minText, sizeof minText, "%d", min));
  char buffer[16];
  std::memcpy(buffer, minText, sizeof buffer);
  const int belowMin = int(int64_t(min) - 1), aboveMax = int(int64_t(max) + 1);
  for (;;) {
    const int result = InputStringBlocking(x, y, maxLength, buffer, cancelAllowed, 1, 1);
    // The program ending during the entry gives no number.
    if (result == -1 || result == 0) return belowMin;
    if (result == 2) return aboveMax;
    // Read as atoi does, but wide enough that no entry overflows: a number
    // beyond the int range is out of range like any other.
    const long long number = std::strtoll(buffer, nullptr, 10);
    if (number >= min && number <= max) return int(number);
  }
}
