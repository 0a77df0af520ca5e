// Code-page conversion through iconv.
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace {

size_t Convert(const char* to, const char* from, const char* in, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  if (in == nullptr) return 0;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char* src = const_cast<char*>(in);
  size_t srcLeft = std::strlen(in);
  char* dst = out;
  size_t dstLeft = size - 1;  // the terminating zero
  while (srcLeft > 0) {
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;  // iconv stops before a character that does not fit
    // An invalid or incomplete sequence: stand one '?' in for one byte.
    if (dstLeft == 0) break;
    *dst++ = '?';
    --dstLeft;
    ++src;
    --srcLeft;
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
