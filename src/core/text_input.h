#pragma once
// Text-input fields and the input-method (IME) display: their records, which
// the window procedure, start-up and the tests reach directly.
#include <cstdint>

#include "gralt.h"

// ---- text-input fields -----------------------------------------------------------
constexpr int kInputFieldCount = 20;

struct InputField {
  int32_t Used;
  int32_t Done;
  int32_t Cancelled;
  int32_t Length;
  int32_t MaxLength;
  int32_t Cursor;
  char* Text;  // MaxLength + 1 bytes, always zero-terminated
  int32_t CancelAllowed;
  int32_t SingleByteOnly;
  int32_t DigitsOnly;
};

struct TextInputData {
  InputField Fields[kInputFieldCount];
  int32_t ActiveField;  // -1 for none
};
extern TextInputData TextInput;

// Frees every field's text and clears the records; no field is active.
void ResetTextInput();

// ---- IME state and the shared look of text input ------------------------------
constexpr int kImeCompositionBytes = 1024;
constexpr int kImeClauseMax = 256;

struct ImeData {
  int32_t Use;
  int32_t OpenStatus;
  int32_t CompositionCursor;  // in characters
  char Composition[kImeCompositionBytes];
  uint32_t ClauseOffsets[kImeClauseMax];
  int32_t ClauseCount;
  // A copy of candidate list 0 (the system's layout), one zero byte past
  // its end so that no string read from it runs beyond the copy.
  uint8_t* CandidateList;
  uint32_t CandidateListSize;
  int32_t MessageFlag;
};
extern ImeData Ime;

struct InputLookData {
  int32_t TextColour;
  int32_t CursorColour;
  int32_t CompositionBackColour;
  int32_t ImeCursorColour;
  int32_t ClauseLineColour;
  int32_t SelectedColour;
  int32_t ModeNameColour;
  // Cursor blink.
  int32_t Blinking;
  uint32_t BlinkBase;
  int32_t BlinkPeriod;
  int32_t CursorVisible;
};
extern InputLookData InputLook;

// Clears the IME state (freeing the candidate list), sets the default
// colours and restarts the blink: blinking off, 500 ms, cursor shown.
void ResetImeState();
// Toggles the cursor once its period has passed (always shown while blinking
// is off).
void AdvanceInputCursorBlink();

// Text input draws with the DirectDraw back end: the create-3D flag is off
// while a drawing runs and gets back whether Direct3D drew before.
class DirectDrawOnly {
 public:
  DirectDrawOnly();
  ~DirectDrawOnly();
  DirectDrawOnly(const DirectDrawOnly&) = delete;
  DirectDrawOnly& operator=(const DirectDrawOnly&) = delete;

 private:
  int Direct3DWasActive;
};

// Width of the first `bytes` bytes of a string with the default font; 0 for
// no bytes (never "the whole string").
int InputStringWidth(const char* string, int bytes);
