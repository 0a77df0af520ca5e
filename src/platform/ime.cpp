// The input method over SDL2 text input and text-editing events.
#include "platform/ime.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/testing_ime.h"
#include "platform/text.h"

namespace plat {
namespace {

// The input method: whether it is on, the window it serves and what it is
// composing. Reset by ResetIme; nothing survives.
struct ImeState {
  // Set on every enable; composition and notify messages are posted to this window.
  WindowHandle window = nullptr;  // the window the input method serves
  bool enabled = false;
  bool composing = false;
  std::string composition;        // Shift-JIS
  int cursorBytes = 0;
  // A composition set through TranslateImeEditing has a single clause, {0, length}.
  std::vector<uint32_t> clauses;  // byte offsets of the clause starts and the end
  // Results not yet taken by their composition message, oldest first: each
  // message takes its own, so quick typing never swaps two of them.
  std::deque<std::string> results;
  // A ready-made candidate list, returned byte for byte by GetImeCandidateList; empty when no list
  // is open.
  std::vector<uint8_t> candidates;
  // Only set by the test control SetImeConversionMode.
  uint32_t conversionMode = 0;

  void Reset() { *this = ImeState{}; }
};

ImeState g_ime;

std::string ToSjis(const char* utf8) {
  if (utf8 == nullptr) return {};
  // Shift-JIS never takes more bytes than UTF-8 for the same text.
  std::string out(std::strlen(utf8) + 1, '\0');
  out.resize(Utf8ToSjis(utf8, out.data(), out.size()));
  return out;
}

// Bytes of the first `chars` characters of a UTF-8 text once in Shift-JIS.
int SjisCursor(const char* utf8, int chars) {
  if (chars <= 0) return 0;
  size_t end = 0;
  // Counts characters by skipping UTF-8 continuation bytes, so a cursor after one three-byte
  // character converts that whole character and measures its Shift-JIS bytes.
  for (int n = 0; utf8[end] != '\0' && n < chars; ++n) {
    ++end;
    while ((static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  std::string prefix(utf8, end);
  return static_cast<int>(ToSjis(prefix.c_str()).size());
}

void Post(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // Messages for a null window are dropped.
  if (window != nullptr) PostMessage(window, message, wParam, lParam);
}

void ClearComposition() {
  g_ime.composing = false;
  g_ime.composition.clear();
  g_ime.cursorBytes = 0;
  g_ime.clauses.clear();
}

void SetComposition(WindowHandle window, std::string sjis, int cursorBytes,
                    std::vector<uint32_t> clauses) {
  // The start message is posted only on the first update of a composition; later updates post only
  // the composition message.
  if (!g_ime.composing) {
    g_ime.composing = true;
    Post(window, kMsgImeStartComposition, 0, 0);
  }
  g_ime.composition = std::move(sjis);
  g_ime.cursorBytes = cursorBytes;
  g_ime.clauses = std::move(clauses);
  Post(window, kMsgImeComposition, 0, kImeCompositionString | kImeCursorPosition | kImeClauses);
}

void EndWithResult(WindowHandle window, std::string sjis) {
  // The result is queued before the messages are posted, so the handler of this composition
  // message finds its own result at the front of the queue.
  g_ime.results.push_back(std::move(sjis));
  // Clearing before posting means the composition string reads as empty once the result arrives.
  ClearComposition();
  Post(window, kMsgImeComposition, 0, kImeResultString | kImeCompositionString);
  Post(window, kMsgImeEndComposition, 0, 0);
}

int CopyOut(const void* data, size_t bytes, void* buffer, int size) {
  // A null buffer or non-positive size is a query: the full size is returned and nothing is
  // copied; otherwise the copy is cut to `size`.
  if (size <= 0 || buffer == nullptr) return static_cast<int>(bytes);
  const size_t n = std::min(bytes, static_cast<size_t>(size));
  if (n > 0) std::memcpy(buffer, data, n);
  return static_cast<int>(n);
}

}  // namespace

bool EnableIme(WindowHandle window, bool on) {
  if (on) {
    g_ime.window = window;
    // The hint and text input are set up only on the first enable; enabling again just moves the
    // input method to the new window.
    if (!g_ime.enabled) {
      g_ime.enabled = true;
      // Long compositions arrive whole rather than cut to an event's size.
      SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
      if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput();
    }
    // True only when the open-status notification could be posted.
    return window != nullptr && PostMessage(window, kMsgImeNotify, kImeSetOpenStatus, 0);
  }
  if (g_ime.enabled && g_ime.composing && SDL_WasInit(SDL_INIT_VIDEO)) {
    // Stopping text input drops the system's composition; typing goes on.
    SDL_StopTextInput();
    SDL_StartTextInput();
  }
  g_ime.enabled = false;
  ClearComposition();
  // Results not yet taken and any candidate list are dropped with the composition, so nothing from
  // before disabling reaches a later message.
  g_ime.results.clear();
  g_ime.candidates.clear();
  return IsWindow(window);
}

bool IsImeEnabled() { return g_ime.enabled; }

bool GetImeOpenStatus(WindowHandle) { return g_ime.enabled; }

int GetImeComposition(WindowHandle, uint32_t part, void* buffer, int size) {
  switch (part) {
    case kImeCompositionString:
      return CopyOut(g_ime.composition.data(), g_ime.composition.size(), buffer, size);
    case kImeClauses:
      return CopyOut(g_ime.clauses.data(), g_ime.clauses.size() * sizeof(uint32_t), buffer, size);
    case kImeCursorPosition:
      // The cursor is returned as a value; the buffer is not used.
      return g_ime.cursorBytes;
    case kImeResultString: {
      if (g_ime.results.empty()) return 0;
      const std::string& r = g_ime.results.front();
      const int n = CopyOut(r.data(), r.size(), buffer, size);
      // Only a read with a positive size consumes the result; a size query leaves it for the
      // following read.
      if (size > 0) g_ime.results.pop_front();
      return n;
    }
    default:
      return -1;
  }
}

int GetImeCandidateList(WindowHandle, int index, void* buffer, int size) {
  // Only list 0 exists.
  if (index != 0 || g_ime.candidates.empty()) return 0;
  return CopyOut(g_ime.candidates.data(), g_ime.candidates.size(), buffer, size);
}

uint32_t GetImeConversionMode(WindowHandle) { return g_ime.conversionMode; }

void TranslateImeEditing(WindowHandle window, const char* utf8, int cursorChars) {
  if (!g_ime.enabled || window == nullptr) return;
  std::string sjis = ToSjis(utf8);
  // An empty editing text cancels: the composition ends without a result, and nothing is posted
  // when none was under way.
  if (sjis.empty()) {
    if (!g_ime.composing) return;
    ClearComposition();
    Post(window, kMsgImeEndComposition, 0, 0);
    return;
  }
  // The cursor is clamped so it never points past the converted text.
  const int cursor = std::min(SjisCursor(utf8, cursorChars), static_cast<int>(sjis.size()));
  const uint32_t end = static_cast<uint32_t>(sjis.size());
  SetComposition(window, std::move(sjis), cursor, {0, end});
}

bool TranslateImeCommit(WindowHandle window, const char* utf8) {
  // A commit with no composition under way is refused, so no result is queued without its start
  // message.
  if (!g_ime.enabled || !g_ime.composing || window == nullptr) return false;
  EndWithResult(window, ToSjis(utf8));
  return true;
}

void ResetIme() { g_ime.Reset(); }

}  // namespace plat

// ---- test controls ---------------------------------------------------------------
namespace plat::test {

void InjectTextEditing(const char* utf8, int cursorChars) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  SDL_Window* sdl = static_cast<SDL_Window*>(GetSdlWindow(g_ime.window));
  // With no SDL window the event carries window id 0.
  const uint32_t id = sdl ? SDL_GetWindowID(sdl) : 0;
  // Text that fills the event's fixed buffer, terminator included, is sent as the extended event
  // with its own copy.
  if (std::strlen(utf8) >= sizeof e.edit.text) {
    // Too long for the event: SDL hands such text over separately.
    e.type = SDL_TEXTEDITING_EXT;
    e.editExt.windowID = id;
    e.editExt.text = SDL_strdup(utf8);
    e.editExt.start = cursorChars;
  } else {
    e.edit.windowID = id;
    std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
    e.edit.start = cursorChars;
  }
  SDL_PushEvent(&e);
}

void InjectComposition(const std::string& sjis, int cursorBytes,
                       const std::vector<uint32_t>& clauseOffsets) {
  // Like the other injections, this does nothing while the input method is off.
  if (!g_ime.enabled) return;
  SetComposition(g_ime.window, sjis, cursorBytes, clauseOffsets);
}

void InjectResult(const std::string& sjis) {
  if (!g_ime.enabled) return;
  EndWithResult(g_ime.window, sjis);
}

void InjectCandidateList(const std::vector<uint8_t>& bytes, uint32_t notification) {
  if (!g_ime.enabled) return;
  g_ime.candidates = bytes;
  Post(g_ime.window, kMsgImeNotify, notification, 0);
}

void InjectCloseCandidates() {
  if (!g_ime.enabled) return;
  g_ime.candidates.clear();
  Post(g_ime.window, kMsgImeNotify, kImeCloseCandidate, 0);
}

std::vector<uint8_t> BuildCandidateList(const std::vector<std::string>& sjis, uint32_t selection,
                                        uint32_t pageSize) {
  const size_t count = sjis.size();
  // Layout: the header, one offset per candidate, then the candidates as NUL-terminated strings;
  // two candidates of 2 and 4 bytes get offsets header + 8 and header + 11, and a total of header
  // + 16.
  size_t size = sizeof(CandidateListHeader) + count * sizeof(uint32_t);
  std::vector<uint32_t> offsets;
  for (const std::string& s : sjis) {
    offsets.push_back(static_cast<uint32_t>(size));
    size += s.size() + 1;
  }
  std::vector<uint8_t> out(size, 0);
  // The first field holds the total size of the list, so a reader can copy it whole.
  CandidateListHeader h{static_cast<uint32_t>(size), 1, static_cast<uint32_t>(count), selection, 0,
                        pageSize};
  std::memcpy(out.data(), &h, sizeof h);
  if (count > 0) {
    std::memcpy(out.data() + sizeof h, offsets.data(), count * sizeof(uint32_t));
  }
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(out.data() + offsets[i], sjis[i].data(), sjis[i].size());
  }
  return out;
}

void SetImeConversionMode(uint32_t mode) { g_ime.conversionMode = mode; }

}  // namespace plat::test
