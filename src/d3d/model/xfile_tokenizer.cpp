// The X-file scanner: text tokens cut at delimiter characters with "//"
// comments, brace blocks, and the tokens of the binary form; and the text
// number conversions.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "d3d/model/xfile.h"

// Blank, carriage return, line feed, tab, comma and semicolon.
const char kXDefaultDelimiters[] = " \r\n\t,;";

// A global tally; every scan adds the bytes it stepped over to BytesScanned.
XFileWorkData XFileWork;

namespace {

// A 256-bit set of byte values in four 64-bit words: byte c is bit c & 63 of word c >> 6, so ';'
// (59) is bit 59 of word 0.
struct ByteSet {
  uint64_t bits[4] = {};
  explicit ByteSet(const char* set) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(set); *p; ++p) bits[*p >> 6] |= 1ull << (*p & 63);
  }
  bool Has(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};

// The reader's map has the same layout as ByteSet and is rebuilt whenever the delimiter string is
// set.
bool IsDelimiter(const XFileReader* r, unsigned char c) { return (r->DelimiterMap[c >> 6] >> (c & 63)) & 1; }

// The caller must keep pos below the size; only the second slash is bounds-checked here.
bool CommentAt(const XFileReader* r, int32_t pos) {
  return r->Data[pos] == '/' && pos + 1 < r->Size && r->Data[pos + 1] == '/';
}

// From the "//" at the position to the line feed that ends it (stopping on
// it); false when the data ends first (the position is then the size).
bool SkipComment(XFileReader* r) {
  // Starts after the two slashes and stops on the line feed, so the caller handles the line feed
  // itself, usually as a delimiter.
  int32_t pos = r->Position + 2;
  const void* lf = pos < r->Size ? std::memchr(r->Data + pos, '\n', static_cast<size_t>(r->Size - pos)) : nullptr;
  if (!lf) {
    r->Position = r->Size;
    return false;
  }
  r->Position = static_cast<int32_t>(static_cast<const char*>(lf) - r->Data);
  return true;
}

// Little-endian, byte by byte, so the result does not depend on the host's byte order or
// alignment.
uint32_t ReadLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Appends extra characters to the reader's set, for one scan.
struct ExtraDelimiters {
  // Saves the delimiter string and map on construction and puts both back on destruction, so added
  // delimiters last for one scan, whatever path the scan returns by.
  XFileReader* reader;
  char saved[40];
  uint64_t savedMap[4];
  ExtraDelimiters(XFileReader* r, const char* extra) : reader(r) {
    std::memcpy(saved, r->Delimiters, sizeof saved);
    std::memcpy(savedMap, r->DelimiterMap, sizeof savedMap);
    if (extra && *extra) {
      char joined[40];
      const size_t have = std::strlen(saved);
      std::memcpy(joined, saved, have);
      size_t n = have;
      // The added characters are appended up to 39 in all; any beyond that are dropped.
      for (const char* p = extra; *p && n < sizeof joined - 1; ++p) joined[n++] = *p;
      joined[n] = 0;
      SetXDelimiters(r, joined);
    }
  }
  ~ExtraDelimiters() {
    std::memcpy(reader->Delimiters, saved, sizeof saved);
    std::memcpy(reader->DelimiterMap, savedMap, sizeof savedMap);
  }
};

}  // namespace

int SetXDelimiters(XFileReader* reader, const char* delimiters) {
  // Cut to the reader's string size less one; the map is then built from the stored string, so the
  // two always agree.
  const size_t n = strnlen(delimiters, sizeof reader->Delimiters - 1);
  std::memcpy(reader->Delimiters, delimiters, n);
  reader->Delimiters[n] = 0;
  const ByteSet set(reader->Delimiters);
  std::memcpy(reader->DelimiterMap, set.bits, sizeof set.bits);
  return 0;
}

int InitXFileReader(XFileReader* reader, const char* data, int32_t position, const char* delimiters, int32_t size,
                    int binary, int float64) {
  reader->Binary = binary ? 1 : 0;
  reader->Float64 = float64 ? 1 : 0;
  // With null data the old data, position and size stay; the binary flags and delimiters are still
  // set.
  if (data) {
    reader->Data = data;
    reader->Position = position;
    // A size of -1 means the length of the text; binary data needs a real size, and -1 then clamps
    // to 0.
    if (size == -1 && !binary) {
      const size_t length = std::strlen(data);
      size = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    }
    reader->Size = size < 0 ? 0 : size;
  }
  if (delimiters) SetXDelimiters(reader, delimiters);
  return 0;
}

namespace {

// Step 2 of a scan: over delimiters and comments to where a token starts;
// false when the data ends first.
bool SkipToToken(XFileReader* r) {
  const int32_t from = r->Position;
  while (r->Position < r->Size) {
    // Comments are checked before delimiters; a comment that runs to the end of the data leaves
    // the position at the size.
    if (CommentAt(r, r->Position) && !SkipComment(r)) break;
    if (!IsDelimiter(r, static_cast<unsigned char>(r->Data[r->Position]))) break;
    ++r->Position;
  }
  XFileWork.BytesScanned += static_cast<uint64_t>(r->Position - from);
  return r->Position < r->Size;
}

// The token from start to its first delimiter, or to its first stop byte
// when stop is not 0.
int32_t TokenEnd(const XFileReader* r, int32_t start, char stop) {
  int32_t end = start;
  // A stop byte ends the token even when it is not a delimiter.
  while (end < r->Size && !IsDelimiter(r, static_cast<unsigned char>(r->Data[end])) && (!stop || r->Data[end] != stop))
    ++end;
  XFileWork.BytesScanned += static_cast<uint64_t>(end - start);
  return end;
}

void CopyToken(const XFileReader* r, int32_t start, int32_t end, char* out, size_t outSize) {
  size_t n = static_cast<size_t>(end - start);
  // The caller must pass outSize above 0; ScanXToken and PeekXTokenTo refuse 0 first.
  if (n > outSize - 1) n = outSize - 1;
  std::memcpy(out, r->Data + start, n);
  out[n] = 0;
}

}  // namespace

int ScanXToken(XFileReader* r, char* out, size_t outSize) {
  if (r->Position >= r->Size || outSize == 0) return -1;
  if (!SkipToToken(r)) return -1;
  // The whole token is consumed; what does not fit the buffer is dropped.
  const int32_t start = r->Position;
  const int32_t end = TokenEnd(r, start, 0);
  CopyToken(r, start, end, out, outSize);
  r->Position = end;
  return 0;
}

int PeekXTokenTo(XFileReader* r, char* out, size_t outSize, char stop, XTokenPart* part) {
  if (r->Position >= r->Size || outSize == 0) return -1;
  const int32_t at = r->Position;
  const bool found = SkipToToken(r);
  const int32_t start = r->Position;
  // The position is restored, but the bytes stepped over are still added to BytesScanned.
  r->Position = at;
  if (!found) return -1;
  const int32_t end = TokenEnd(r, start, stop);
  CopyToken(r, start, end, out, outSize);
  part->Begin = start;
  part->End = end;
  // Tells the caller whether the token ended on the stop byte rather than on a delimiter or the
  // end of the data.
  part->Stopped = end < r->Size && r->Data[end] == stop && stop != 0;
  return 0;
}

int ScanXTokenWith(XFileReader* r, char* out, size_t outSize, const char* extraDelimiters) {
  // The added delimiters apply only until this call returns.
  ExtraDelimiters extra(r, extraDelimiters);
  return ScanXToken(r, out, outSize);
}

int PeekXTokenWith(XFileReader* r, char* out, size_t outSize, const char* extraDelimiters) {
  const int32_t at = r->Position;
  const int result = ScanXTokenWith(r, out, outSize, extraDelimiters);
  r->Position = at;
  return result;
}

int SkipXBlock(XFileReader* r) {
  // The search for the opening brace knows no comments.
  const void* open = r->Position < r->Size
                         ? std::memchr(r->Data + r->Position, '{', static_cast<size_t>(r->Size - r->Position))
                         : nullptr;
  if (!open) {
    r->Position = r->Size;
    return -1;
  }
  // Braces inside comments are not counted. Ending the block on the data's last byte still returns
  // -1, since the position is then the size.
  const int32_t from = r->Position;
  r->Position = static_cast<int32_t>(static_cast<const char*>(open) - r->Data) + 1;
  int depth = 1;
  while (r->Position < r->Size && depth > 0) {
    if (CommentAt(r, r->Position) && !SkipComment(r)) break;
    const char c = r->Data[r->Position];
    if (c == '{') ++depth;
    if (c == '}') --depth;
    ++r->Position;
  }
  XFileWork.BytesScanned += static_cast<uint64_t>(r->Position - from);
  return r->Position < r->Size ? 0 : -1;
}

int SkipToXDelimiter(XFileReader* r, const char* set) {
  // Comments are passed over; the reader stops on the wanted byte and does not step past it.
  const ByteSet wanted(set);
  const int32_t from = r->Position;
  int result = -1;
  while (r->Position < r->Size) {
    if (CommentAt(r, r->Position) && !SkipComment(r)) break;
    if (wanted.Has(static_cast<unsigned char>(r->Data[r->Position]))) {
      result = 0;
      break;
    }
    ++r->Position;
  }
  XFileWork.BytesScanned += static_cast<uint64_t>(r->Position - from);
  return result;
}

int SkipPastXDelimiter(XFileReader* r, const char* set) {
  if (SkipToXDelimiter(r, set) != 0) return -1;
  // Steps over exactly the one separator byte found.
  ++r->Position;
  return 0;
}

bool ReadXBinaryToken(const XFileReader* r, XBinaryToken* t) {
  const int64_t pos = r->Position;
  // Done in 64 bits, so a position near INT32_MAX cannot wrap when 2 is added.
  if (pos < 0 || pos + 2 > r->Size) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(r->Data) + pos;
  t->Id = p[0] | (p[1] << 8);
  t->Count = 0;
  t->Payload = p + 2;
  const int64_t left = r->Size - pos;
  int64_t perItem = 0, fixed = 2;
  // Lengths include the 2-byte id: a count-prefixed token adds 4 count bytes and perItem bytes per
  // item, an integer adds 4, a GUID 16, and any other id is 2 bytes alone.
  switch (t->Id) {
    case kXTokenName: perItem = 1, fixed = 6; break;
    case kXTokenString: perItem = 1, fixed = 8; break;
    case kXTokenInteger: fixed = 6; break;
    case kXTokenGuid: fixed = 18; break;
    case kXTokenIntegerList: perItem = 4, fixed = 6; break;
    case kXTokenFloatList: perItem = r->Float64 ? 8 : 4, fixed = 6; break;
    default: break;
  }
  if (perItem) {
    if (left < 6) {
      // The count itself is cut off.
      t->Length = left + 1;
      t->Complete = false;
      return true;
    }
    t->Count = ReadLe32(p + 2);
    t->Payload = p + 6;
  }
  // In 64 bits, so a count of 2^32 - 1 times 8 cannot overflow; an integer list of Count 3 is 6 +
  // 12 = 18 bytes.
  t->Length = fixed + perItem * static_cast<int64_t>(t->Count);
  t->Complete = t->Length <= left;
  return true;
}

bool ReadXBinaryList(const XFileReader* r, int id, XBinaryToken* out) {
  return ReadXBinaryToken(r, out) && out->Id == id && out->Complete;
}

// The index must be below the list's Count; it is not checked here.
uint32_t XListInteger(const XBinaryToken& list, uint32_t index) { return ReadLe32(list.Payload + 4 * size_t(index)); }

float XListFloat(const XFileReader* r, const XBinaryToken& list, uint32_t index) {
  if (r->Float64) {
    double d;
    std::memcpy(&d, list.Payload + 8 * size_t(index), sizeof d);
    // With 64-bit floats each value is read as a double and narrowed to float.
    return static_cast<float>(d);
  }
  float f;
  std::memcpy(&f, list.Payload + 4 * size_t(index), sizeof f);
  return f;
}

int SkipXBinaryToken(XFileReader* r) {
  if (r->Position >= r->Size) return -1;
  XBinaryToken t;
  // A token that does not fit (or whose id is cut off) ends the data.
  if (!ReadXBinaryToken(r, &t) || !t.Complete)
    r->Position = r->Size;
  else
    r->Position += static_cast<int32_t>(t.Length);
  return 0;
}

int PeekXBinaryName(XFileReader* r, char* out, size_t outSize) {
  XBinaryToken t;
  // The name token is read in place; the reader does not move.
  if (!ReadXBinaryList(r, kXTokenName, &t) || outSize == 0) return -1;
  size_t n = 0;
  while (n < t.Count && n < outSize - 1 && t.Payload[n] != 0) {
    out[n] = static_cast<char>(t.Payload[n]);
    ++n;
  }
  out[n] = 0;
  return 0;
}

int ScanXBinaryName(XFileReader* r, char* out, size_t outSize) {
  if (PeekXBinaryName(r, out, outSize) != 0) return -1;
  SkipXBinaryToken(r);
  return 0;
}

int SkipToXBinaryToken(XFileReader* r, int id) {
  while (r->Position < r->Size) {
    XBinaryToken t;
    // Stops on the wanted token without passing it; an incomplete token on the way ends the data.
    if (ReadXBinaryToken(r, &t) && t.Id == id) return 0;
    SkipXBinaryToken(r);
  }
  return -1;
}

int SkipPastXBinaryToken(XFileReader* r, int id) {
  SkipToXBinaryToken(r, id);
  SkipXBinaryToken(r);
  return 0;
}

int SkipXBinaryBlock(XFileReader* r) {
  SkipPastXBinaryToken(r, kXTokenOpenBrace);
  if (r->Position >= r->Size) return -1;
  int depth = 1;
  while (depth > 0 && r->Position < r->Size) {
    XBinaryToken t;
    // A token that cannot be read is skipped, which moves the position to the end.
    const int id = ReadXBinaryToken(r, &t) ? t.Id : 0;
    SkipXBinaryToken(r);
    if (id == kXTokenOpenBrace) ++depth;
    if (id == kXTokenCloseBrace) --depth;
  }
  return r->Position < r->Size ? 0 : -1;
}

// text points at the last character; the walk goes backwards past blanks, past one word, past more
// blanks, and copies the word before that in reading order. For example, with "A Frame Box" and
// text at the 'x', it gives "Frame"; a line feed or the limit on the way gives -1.
int ScanXWordBackward(const char* text, int limit, char* out, size_t outSize) {
  if (limit <= 0 || outSize == 0) return -1;
  int i = 0;  // characters looked at, going backwards from text[0]
  auto at = [&](int k) { return text[-k]; };
  auto stopped = [&] { return i >= limit || at(i) == '\n'; };
  while (i < limit && at(i) == ' ') ++i;
  if (stopped()) return -1;
  while (i < limit && at(i) != ' ' && at(i) != '\n') ++i;
  if (stopped()) return -1;
  while (i < limit && at(i) == ' ') ++i;
  if (stopped()) return -1;
  int first = i;  // the word's last character
  while (first + 1 < limit && at(first + 1) != ' ' && at(first + 1) != '\n') ++first;
  size_t n = 0;
  for (int k = first; k >= i && n < outSize - 1; --k) out[n++] = at(k);
  out[n] = 0;
  return 0;
}

char* TokenizeXString(char* text, const char* delimiters, char** cursor) {
  if (text) *cursor = text;
  char* saved = *cursor;
  if (!saved) return nullptr;
  // Like strtok_r: the text is written to, with a zero after each token, and the cursor is kept
  // between calls.
  char* p = saved + std::strspn(saved, delimiters);
  if (*p == 0) {
    *cursor = nullptr;
    return nullptr;
  }
  char* end = p + std::strcspn(p, delimiters);
  if (*end) {
    *end = 0;
    *cursor = end + 1;
  } else {
    *cursor = nullptr;
  }
  return p;
}

const char* LocateXBlockEnd(const char* bytes, size_t size) {
  size_t i = 0;
  while (i < size && bytes[i] != '{') {
    // A 0xFF byte before the first brace ends the search with null.
    if (static_cast<unsigned char>(bytes[i]) == 0xFF) return nullptr;
    ++i;
  }
  if (i == size) return nullptr;
  int depth = 0;
  for (; i < size; ++i) {
    if (bytes[i] == '{') ++depth;
    // Returns one past the brace that closes the first one; braces are counted with no regard to
    // comments or strings.
    if (bytes[i] == '}' && --depth == 0) return bytes + i + 1;
  }
  return nullptr;
}

int32_t XTextToInteger(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // As strtol: saturated at the range of a long, then cut to 32 bits.
  uint64_t value = 0;
  const uint64_t limit = negative ? uint64_t(LONG_MAX) + 1 : uint64_t(LONG_MAX);
  bool overflow = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    // value * 10 + digit ≤ limit holds exactly when value ≤ (limit - digit) / 10, so the test
    // itself cannot overflow.
    if (!overflow && value > (limit - digit) / 10) overflow = true;
    if (!overflow) value = value * 10 + digit;
  }
  if (overflow) value = limit;
  // Unsigned negation, then the low 32 bits are kept; digits stop at the first non-digit, so
  // "12abc" gives 12.
  const uint64_t bits = negative ? 0 - value : value;
  return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

float XTextToFloat(const char* text) {
  // Decimals of up to 19 significant digits whose mantissa and power of ten
  // are exact doubles are exactly rounded by one multiplication or division;
  // everything else goes to strtod. Either way the result is strtod's.
  static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const char* start = p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return static_cast<float>(std::strtod(start, nullptr));
  uint64_t mantissa = 0;
  int digits = 0, exponent = 0;
  bool any = false, inexact = false;
  for (; *p >= '0' && *p <= '9'; ++p) {
    any = true;
    // Leading zeros are neither stored nor counted as digits.
    if (mantissa == 0 && *p == '0') continue;
    if (digits < 19) {
      mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
      ++digits;
    } else {
      inexact = true;
    }
  }
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      any = true;
      if (mantissa == 0 && *p == '0') {
        // Zeros right after the point still lower the exponent; "0.0025" gives mantissa 25 and
        // exponent -4, then 25 / 1e4.
        --exponent;
        continue;
      }
      if (digits < 19) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        ++digits;
        --exponent;
      } else {
        inexact = true;
      }
    }
  }
  // With no digits, or more than 19 significant digits (trailing zeros included), strtod decides.
  if (!any || inexact) return static_cast<float>(std::strtod(start, nullptr));
  if ((*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool expNegative = false;
    if (*q == '+' || *q == '-') expNegative = *q++ == '-';
    if (*q >= '0' && *q <= '9') {
      int value = 0;
      for (; *q >= '0' && *q <= '9'; ++q)
        if (value < 100000) value = value * 10 + (*q - '0');
      exponent += expNegative ? -value : value;
    }
  }
  // A zero mantissa keeps its sign, as strtod does.
  if (mantissa == 0) return negative ? -0.0f : 0.0f;
  // Mantissas above 2^53 or powers of ten outside 1e-22 to 1e22 are not exact doubles, so strtod
  // handles them.
  if (mantissa > (1ull << 53) || exponent < -22 || exponent > 22) return static_cast<float>(std::strtod(start, nullptr));
  double value = static_cast<double>(mantissa);
  value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
  return static_cast<float>(negative ? -value : value);
}
