#pragma once
// Test controls of the input method (see platform/ime.h): what SDL cannot
// deliver (clauses, long compositions, candidate lists, conversion modes) is
// set here and announced to the window with the message the system would
// send. Nothing is posted while the input method is disabled.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::test {

// An editing event through SDL and the window layer's translation (UTF-8;
// the cursor in characters). Empty text ends a composition.
void InjectTextEditing(const char* utf8, int cursorChars);
// A composition as the system would keep it: Shift-JIS bytes of any length,
// the cursor in bytes and the clause information as raw offsets (malformed
// ones included); a start is posted first when no composition runs.
void InjectComposition(const std::string& sjis, int cursorBytes,
                       const std::vector<uint32_t>& clauseOffsets);
// A result string (Shift-JIS) that ends the composition.
void InjectResult(const std::string& sjis);
// Candidate list 0 as raw bytes, announced with `notification`
// (kImeOpenCandidate, kImeChangeCandidate or kImeSetCandidatePosition).
void InjectCandidateList(const std::vector<uint8_t>& bytes, uint32_t notification);
void InjectCloseCandidates();
// A well-formed candidate list of Shift-JIS strings.
std::vector<uint8_t> BuildCandidateList(const std::vector<std::string>& sjis, uint32_t selection,
                                        uint32_t pageSize);
void SetImeConversionMode(uint32_t mode);

}  // namespace plat::test
