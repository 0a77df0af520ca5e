// The main window's IME messages (handled while the IME is in use): the
// composition, its cursor and clauses, result strings into the typed-character
// ring, the candidate list and the open status.
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "core/input.h"
#include "core/system_data.h"
#include "core/text_input.h"
#include "platform/ime.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

// 1 while the open-status wait runs: it must not nest.
int ImeStatusGuard = 0;

// Reads a composition part into the composition string, cut to leave its
// terminating zero and never ending on half a character.
void ReadIntoComposition(void* window, uint32_t part) {
  std::memset(Ime.Composition, 0, sizeof Ime.Composition);
  int n = plat::GetImeComposition(window, part, Ime.Composition, kImeCompositionBytes - 1);
  if (n <= 0) return;
  int walked = 0;
  while (walked < n) {
    const int size = IsSjisLeadByte(Ime.Composition + walked) ? 2 : 1;
    if (walked + size > n) break;
    walked += size;
  }
  std::memset(Ime.Composition + walked, 0, size_t(kImeCompositionBytes - walked));
}

void OnComposition(void* window, intptr_t parts) {
  if (parts & plat::kImeCompositionString) ReadIntoComposition(window, plat::kImeCompositionString);
  if (parts & plat::kImeResultString) {
    ReadIntoComposition(window, plat::kImeResultString);
    for (const char* p = Ime.Composition; *p != '\0'; ++p) PushInputChar(static_cast<unsigned char>(*p));
    ReadIntoComposition(window, plat::kImeCompositionString);
  }
  if (parts & plat::kImeCursorPosition) {
    const int bytes = plat::GetImeComposition(window, plat::kImeCursorPosition, nullptr, 0);
    Ime.CompositionCursor = bytes > 0 ? GetStringCharsInBytes(Ime.Composition, bytes) : 0;
  }
  if (parts & plat::kImeClauses) {
    std::memset(Ime.ClauseOffsets, 0, sizeof Ime.ClauseOffsets);
    const int bytes =
        plat::GetImeComposition(window, plat::kImeClauses, Ime.ClauseOffsets, sizeof Ime.ClauseOffsets);
    Ime.ClauseCount = bytes > 0 ? bytes / 4 : 0;
  }
}

void FreeCandidateList() {
  std::free(Ime.CandidateList);
  Ime.CandidateList = nullptr;
  Ime.CandidateListSize = 0;
}

void CopyCandidateList(void* window) {
  FreeCandidateList();
  const int size = plat::GetImeCandidateList(window, 0, nullptr, 0);
  if (size <= 0) return;
  // One zero byte past the copy ends every string read from it.
  auto* copy = static_cast<uint8_t*>(std::calloc(size_t(size) + 1, 1));
  if (copy == nullptr) ExitWithError("漢字変換候補を保存するメモリがありません");
  const int copied = plat::GetImeCandidateList(window, 0, copy, size);
  Ime.CandidateList = copy;
  Ime.CandidateListSize = uint32_t(copied > 0 ? copied : 0);
}

void OnOpenStatus(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (ImeStatusGuard) return;
  ImeStatusGuard = 1;
  plat::DefWindowProc(window, message, wParam, lParam);
  // Messages the change brings are taken before the status is read.
  const int64_t start = GetMicroCount(0);
  do {
    if (ServiceMessages() != 0) break;
    plat::SpinPause();
  } while (GetMicroCount(0) - start < 2000);
  ImeStatusGuard = 0;
  Ime.OpenStatus = plat::GetImeOpenStatus(window) ? 1 : 0;
}

}  // namespace

int OnImeMessage(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Ime.MessageFlag = 1;
  InputLook.BlinkBase = GetMilliCount(0);
  InputLook.CursorVisible = 1;
  switch (message) {
    case plat::kMsgImeStartComposition:
      Ime.CompositionCursor = 0;
      break;
    case plat::kMsgImeEndComposition:
      std::memset(Ime.Composition, 0, sizeof Ime.Composition);
      break;
    case plat::kMsgImeComposition:
      OnComposition(window, lParam);
      break;
    case plat::kMsgImeNotify:
      switch (wParam) {
        case plat::kImeOpenCandidate:
        case plat::kImeChangeCandidate:
        case plat::kImeSetCandidatePosition:
          CopyCandidateList(window);
          break;
        case plat::kImeCloseCandidate:
          FreeCandidateList();
          break;
        case plat::kImeSetOpenStatus:
          OnOpenStatus(window, message, wParam, lParam);
          break;
        default:
          break;
      }
      break;
    default:  // the context change needs nothing more
      break;
  }
  return 0;
}
