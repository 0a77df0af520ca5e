#pragma once
// The input method of the main window, over SDL2 text input and text-editing
// events.
//
// While enabled, SDL's editing events (the text being composed and its
// cursor) become the window's composition messages through the message
// queue: a start, a composition message per change (composition string,
// cursor and clauses changed), and an end when the composition is gone. Text
// committed while a composition runs becomes a composition message with a
// result string instead of characters. The open status follows enabling (it
// is reported to the window once enabling has started text input); SDL gives
// no candidate list (size 0), one clause spanning the composition, and
// conversion mode 0. While disabled no composition message is made and
// committed text arrives as characters, as does typing without an input
// method: disabling never stops typed characters.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; amounts as values: counts
// in bytes, 0 for "none", -1 for a composition part not known. Texts are
// Shift-JIS and what is copied is cut to the caller's size (never
// terminated by the layer).
#include <cstdint>

#include "platform/window.h"

namespace plat {

// Parts of the composition (lParam bits of kMsgImeComposition, and the
// `part` of GetImeComposition).
enum : uint32_t {
  kImeCompositionString = 0x0008,
  kImeClauses = 0x0020,
  kImeCursorPosition = 0x0080,
  kImeResultString = 0x0800,
};

// Notifications (wParam of kMsgImeNotify).
enum : uint32_t {
  kImeChangeCandidate = 3,
  kImeCloseCandidate = 4,
  kImeOpenCandidate = 5,
  kImeSetOpenStatus = 8,
  kImeSetCandidatePosition = 9,
};

// Conversion-mode bits.
enum : uint32_t { kImeModeNative = 1, kImeModeKatakana = 2, kImeModeFullShape = 8 };

// A candidate list as the system lays it out: this header, `count` 32-bit
// offsets from the start of the list, then zero-terminated strings.
struct CandidateListHeader {
  uint32_t size;
  uint32_t style;
  uint32_t count;
  uint32_t selection;
  uint32_t pageStart;
  uint32_t pageSize;
};

// Enables or disables the input method for the window. Enabling starts text
// input and posts kImeSetOpenStatus to the window; disabling cancels a
// running composition. False when the window does not exist (the state
// still changes).
bool EnableIme(WindowHandle window, bool on);
bool IsImeEnabled();
// Whether the input method is open (enabled).
bool GetImeOpenStatus(WindowHandle window);
// Copies a part of the composition into `buffer` (at most `size` bytes) and
// returns the bytes copied; with `size` 0 only the bytes there are. The
// cursor position is returned (in bytes) and never copied. -1 for a part it
// does not know.
int GetImeComposition(WindowHandle window, uint32_t part, void* buffer, int size);
// Candidate list `index` copied into `buffer`; returns the bytes copied,
// with `size` 0 the bytes there are; 0 when there is no list.
int GetImeCandidateList(WindowHandle window, int index, void* buffer, int size);
uint32_t GetImeConversionMode(WindowHandle window);

// For the window layer's event translation.
// An editing event: the composition (UTF-8) with its cursor in characters.
void TranslateImeEditing(WindowHandle window, const char* utf8, int cursorChars);
// Committed text: true when it ends a composition and became a result
// message (no characters are to be made of it then).
bool TranslateImeCommit(WindowHandle window, const char* utf8);
// Back to disabled with nothing composed (the window layer's reset).
void ResetIme();

}  // namespace plat
