// Code-page conversion through iconv.
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

// How many bytes of `p` (left bytes remain) make the one character iconv
// could not convert: a whole UTF-8 sequence, or a Shift-JIS lead byte with
// its second byte; a byte that starts nothing well-formed stands alone.
size_t BadCharLength(bool utf8, const unsigned char* p, size_t left) {
  if (utf8) {
    const size_t want = p[0] >= 0xF0 && p[0] <= 0xF4   ? 4
                        : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                        : p[0] >= 0xC2 && p[0] <= 0xDF ? 2
                                                       : 1;
    size_t n = 1;
    while (n < want && n < left && (p[n] & 0xC0) == 0x80) ++n;
    return n;
  }
  const bool lead = (p[0] >= 0x81 && p[0] <= 0x9F) || (p[0] >= 0xE0 && p[0] <= 0xFC);
  const bool second = left > 1 && p[1] >= 0x40 && p[1] <= 0xFC && p[1] != 0x7F;
  return lead && second ? 2 : 1;
}

size_t Convert(const char* to, const char* from, const char* in, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  if (in == nullptr) return 0;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  const bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
  char* src = const_cast<char*>(in);
  size_t srcLeft = std::strlen(in);
  char* dst = out;
  size_t dstLeft = size - 1;  // the terminating zero
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // iconv stops before a character that does not fit
    // A character that is malformed or has no place in the other code page:
    // one '?' stands in for it.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    const size_t bad = BadCharLength(fromUtf8, reinterpret_cast<unsigned char*>(src), srcLeft);
    src += bad;
    srcLeft -= bad;
  }
  iconv_close(cd);
  *dst = '\0';
  return static_cast<size_t>(dst - out);
}

}  // namespace

namespace plat {

size_t SjisToUtf8(const char* sjis, char* out, size_t size) {
  return Convert("UTF-8", "CP932", sjis, out, size);
}

size_t Utf8ToSjis(const char* utf8, char* out, size_t size) {
  return Convert("CP932", "UTF-8", utf8, out, size);
}

}  // namespace plat
