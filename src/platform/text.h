#pragma once
// Shift-JIS (CP932) to and from UTF-8, for the edges where text leaves or
// enters the program (captions, typed text, message boxes).
//
// Results: no call here fails; a conversion returns its output length.
#include <cstddef>

namespace plat {

// Convert a zero-terminated text; the output is always zero-terminated and
// cut at a whole character when it does not fit. A character that does not
// convert (or is malformed) becomes one '?'. Returns the output length in
// bytes.
size_t SjisToUtf8(const char* sjis, char* out, size_t size);
size_t Utf8ToSjis(const char* utf8, char* out, size_t size);

}  // namespace plat
