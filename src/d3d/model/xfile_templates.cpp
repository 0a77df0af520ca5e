// The template readers: each fills one object's record from the text or the
// binary form, from just after the object's opening brace to its last
// member. Arrays live in the model's memory chain.
//
// Every count from the file is checked before it sizes anything: no count
// may exceed the bytes left, a binary one must also be held by the list that
// follows it, and a loop over values stops at the end of the data. A count
// that fails the check reserves nothing and is reported as a reservation
// that failed.
#include <cstring>

#include "d3d/model/model.h"
#include "d3d/model/xfile.h"

namespace {

// Writes the reader's own message and gives the -1 that every reader here returns on failure.
int Fail(const char* text) {
  WriteModelLog(text);
  return -1;
}

// A count the data cannot hold: the chain's line, then the reader's.
int Refuse(const char* text) {
  WriteModelLog(kModelMemoryFailed);
  return Fail(text);
}

// A position at or past the size counts as the end, so a position pushed beyond the data still
// reads as ended.
bool AtEnd(const XFileReader* r) { return r->Position >= r->Size; }

// Never negative, so the result can be widened and compared with a count without going wrong.
int32_t BytesLeft(const XFileReader* r) { return AtEnd(r) ? 0 : r->Size - r->Position; }

// Separators are stepped over only in text.
void Past(XFileReader* r, const char* set) {
  // Binary tokens are stepped by their own lengths through SkipXBinaryToken, so in binary there
  // are no separators to step over.
  if (!r->Binary) SkipPastXDelimiter(r, set);
}
void To(XFileReader* r, const char* set) {
  if (!r->Binary) SkipToXDelimiter(r, set);
}

// Whether the rest of the data could hold count items: each takes a byte at
// least (the last one may be cut by the end).
bool Holds(const XFileReader* r, uint64_t count) { return count <= static_cast<uint64_t>(BytesLeft(r)) + 1; }

// An array of count items for a reader; null (after the chain's line) when
// it is not reserved or the count cannot be right.
void* AllocItems(XFileReader* r, int handle, uint64_t count, size_t size) {
  // Writes the chain's line here, so a caller that then calls Fail leaves the same pair of lines
  // that Refuse does.
  if (!Holds(r, count)) {
    WriteModelLog(kModelMemoryFailed);
    return nullptr;
  }
  // Holds has bounded count by the bytes left plus one, which is at most INT32_MAX + 1, so the
  // narrowing to size_t keeps the value.
  return AllocModelArray(static_cast<size_t>(count), size, handle);
}

// One text number into its buffer; false when the data has ended.
bool ScanNumber(XFileReader* r, char (&buffer)[kXNumberBuffer]) {
  // The buffer is emptied first, so a caller that ignores a failed scan converts an empty string,
  // which XTextToInteger and XTextToFloat turn into 0.
  buffer[0] = 0;
  // The list token is read in place and the reader does not move, so the caller must skip the list
  // itself when it is done with it.
  return ScanXToken(r, buffer, sizeof buffer) == 0;
}

// The first count values of a complete integer list at the position.
bool IntegerListAt(const XFileReader* r, uint32_t atLeast, XBinaryToken* list) {
  return ReadXBinaryList(r, kXTokenIntegerList, list) && list->Count >= atLeast;
}

// The first four fields of a Mesh and a MeshNormals record.
struct VectorsAndFaces {
  uint32_t Count;
  Vector3* Vectors;
  uint32_t FaceCount;
  XFace* Faces;
};
// These checks let one reader fill both record types through this view; only the two pointer
// fields are compared here.
static_assert(offsetof(XMesh, Positions) == offsetof(VectorsAndFaces, Vectors));
static_assert(offsetof(XMesh, Faces) == offsetof(VectorsAndFaces, Faces));
static_assert(offsetof(XMeshNormals, Normals) == offsetof(VectorsAndFaces, Vectors));
static_assert(offsetof(XMeshNormals, Faces) == offsetof(VectorsAndFaces, Faces));

// The messages each failure logs, one set per template, so Mesh and MeshNormals each report with
// their own texts.
struct VectorReaderTexts {
  const char* notAllocated;
  const char* notFloatList;
  const char* wrongCount;
  const char* facesNotAllocated;
};

// One face read from a binary integer list from value `at` on; false when
// the list ends inside it.
bool FaceFromList(const XBinaryToken& list, uint32_t* at, XFace* face) {
  // The first value is the face's index count. For example, with a list of Count 5 and at 0
  // holding 3, at moves to 1, 3 ≤ 4 passes, the indices come from values 1 to 3, and at ends at 4.
  if (*at >= list.Count) return false;
  const uint32_t count = XListInteger(list, (*at)++);
  // Written as a subtraction from the remaining values, so a huge count cannot wrap around; at is
  // at most Count here.
  if (count > list.Count - *at) return false;
  face->Count = count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t index = XListInteger(list, *at + i);
    // Only the first kXFaceIndices indices are stored; later ones are walked over so that at still
    // lands on the next face.
    if (i < kXFaceIndices) face->Index[i] = index;
  }
  *at += count;
  return true;
}

// Whether the list holds count whole faces from value `at` on.
bool FacesFollow(const XBinaryToken& list, uint32_t at, uint32_t count) {
  // A trial run with a copy of at and a scratch face, so nothing is written to the record before
  // every face is known to be whole.
  XFace face;
  for (uint32_t f = 0; f < count; ++f)
    if (!FaceFromList(list, &at, &face)) return false;
  return true;
}

// Fills the count and vectors, then the face count and faces. Each array is reserved only after
// its count has passed Holds (and, in binary, the list checks), and the record's fields are set as
// soon as each array exists.
int ReadVectorsAndFaces(XFileReader* r, int handle, VectorsAndFaces* record, const VectorReaderTexts& texts) {
  uint32_t n = 0;
  // A failed count is let through while data remains; n then stays 0 and the vector part reserves
  // nothing.
  if (ParseXInteger(r, handle, &n) != 0 && AtEnd(r)) return -1;
  Past(r, ";,");
  if (!Holds(r, n)) return Refuse(texts.notAllocated);
  XBinaryToken list;
  if (r->Binary) {
    if (!ReadXBinaryList(r, kXTokenFloatList, &list)) return Fail(texts.notFloatList);
    // The float list must hold exactly three values per vector; the multiplication is done in 64
    // bits, so a count near 2^32 cannot wrap.
    if (list.Count != 3ull * n) return Fail(texts.wrongCount);
  }
  auto* vectors = static_cast<Vector3*>(AllocItems(r, handle, n, sizeof(Vector3)));
  if (!vectors) return Fail(texts.notAllocated);
  record->Count = n;
  record->Vectors = vectors;
  if (r->Binary) {
    for (uint32_t i = 0; i < n; ++i)
      vectors[i] = {XListFloat(r, list, 3 * i), XListFloat(r, list, 3 * i + 1), XListFloat(r, list, 3 * i + 2)};
    SkipXBinaryToken(r);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      float v[3];
      for (float& c : v) {
        ParseXFloat(r, handle, &c);
        // Each component steps past its own separator; the separator after the vector is stepped
        // over next.
        Past(r, ";,");
      }
      vectors[i] = {v[0], v[1], v[2]};
      // Between vectors only a comma is looked for; after the last one either separator ends the
      // list.
      Past(r, i + 1 < n ? "," : ";,");
      // Ending inside the list returns -1 with the record already holding the count and array.
      if (AtEnd(r)) return -1;
    }
  }

  uint32_t faceCount = 0;
  XBinaryToken faceList = {};
  bool haveList = false;
  uint32_t at = 0;  // the first face value in faceList
  if (r->Binary) {
    XBinaryToken t;
    if (!ReadXBinaryToken(r, &t) || !t.Complete) return -1;
    // The face count comes either as a lone integer followed by a list of the faces, or as the
    // first value of a list that holds the faces after it (so at starts at 1).
    if (t.Id == kXTokenInteger) {
      faceCount = XListInteger(t, 0);
      SkipXBinaryToken(r);
      haveList = ReadXBinaryList(r, kXTokenIntegerList, &faceList);
      // With no list after the count, a count of 0 Count makes FacesFollow refuse any face count
      // above 0.
      if (!haveList) faceList.Count = 0;
    } else if (t.Id == kXTokenIntegerList && t.Count >= 1) {
      faceCount = XListInteger(t, 0);
      faceList = t;
      haveList = true;
      at = 1;
    } else {
      return -1;
    }
  } else {
    ParseXInteger(r, handle, &faceCount);
    Past(r, ";,");
  }
  // In binary the faces are walked before anything is reserved; a face count of 0 passes with no
  // list at all.
  if (!Holds(r, faceCount) || (r->Binary && !FacesFollow(faceList, at, faceCount)))
    return Refuse(texts.facesNotAllocated);
  auto* faces = static_cast<XFace*>(AllocItems(r, handle, faceCount, sizeof(XFace)));
  if (!faces) return Fail(texts.facesNotAllocated);
  record->FaceCount = faceCount;
  record->Faces = faces;
  if (r->Binary) {
    for (uint32_t f = 0; f < faceCount; ++f)
      if (!FaceFromList(faceList, &at, &faces[f])) return -1;
    // In both forms the token at the position is now the face list, so one skip passes it.
    if (haveList) SkipXBinaryToken(r);
  } else {
    for (uint32_t f = 0; f < faceCount; ++f) {
      ParseXMeshFace(r, handle, &faces[f]);
      Past(r, f + 1 < faceCount ? "," : ";,");
      if (AtEnd(r)) return -1;
    }
  }
  return 0;
}

// A value count and its floats: the body of FloatKeys, and the values of a
// timed key.
int ReadFloatKeys(XFileReader* r, int handle, uint32_t* count, float** values) {
  // Binary and text differ after the count: binary needs a float list with at least n values, text
  // scans n numbers.
  uint32_t n = 0;
  if (ParseXInteger(r, handle, &n) != 0 && AtEnd(r)) return -1;
  Past(r, ";,");
  XBinaryToken list;
  // The binary list may hold more than n floats; only the first n are kept.
  if (!Holds(r, n) || (r->Binary && (!ReadXBinaryList(r, kXTokenFloatList, &list) || list.Count < n)))
    return Refuse("Error 1134eoioo");
  auto* v = static_cast<float*>(AllocItems(r, handle, n, sizeof(float)));
  if (!v) return Fail("Error 1134eoioo");
  *count = n;
  *values = v;
  if (r->Binary) {
    for (uint32_t i = 0; i < n; ++i) v[i] = XListFloat(r, list, i);
    SkipXBinaryToken(r);
    return 0;
  }
  char buffer[kXNumberBuffer];
  for (uint32_t i = 0; i < n; ++i) {
    if (!ScanNumber(r, buffer)) return -1;
    v[i] = XTextToFloat(buffer);
    // To stops on the separator rather than past it; the next scan steps over it only when it is
    // among the reader's delimiters.
    To(r, i + 1 < n ? "," : ";,");
  }
  return 0;
}

// In binary: the float list after an integer list that gave a key's time and
// value count.
int ReadBinaryKeyValues(XFileReader* r, int handle, XTimedKey* key, uint32_t time, uint32_t valueCount) {
  // Skips the integer list the caller read in place, which gave the time and value count.
  SkipXBinaryToken(r);
  XBinaryToken list;
  if (!ReadXBinaryList(r, kXTokenFloatList, &list) || list.Count < valueCount) return Refuse("Error 1134eoioo");
  auto* values = static_cast<float*>(AllocItems(r, handle, valueCount, sizeof(float)));
  if (!values) return Fail("Error 1134eoioo");
  // The key's fields are written only once the values have an array.
  key->Time = time;
  key->ValueCount = valueCount;
  key->Values = values;
  for (uint32_t i = 0; i < valueCount; ++i) values[i] = XListFloat(r, list, i);
  SkipXBinaryToken(r);
  return 0;
}

// Whether count binary keys follow: the first key's time and value count
// come after the type and count in the same list, every later key has a list
// of its own, and each list is followed by a float list of its values.
bool KeysFollow(const XFileReader* r, const XBinaryToken& first, uint32_t count) {
  // The first list needs type, count, time and value count, four values at least.
  if (first.Count < 4) return false;
  // A copy of the reader walks ahead, so the real position stays on the first list. For example,
  // with count 2 it passes the list [type, 2, t0, v0], a float list of at least v0 values, a list
  // [t1, v1] and a float list of at least v1 values, and returns true.
  XFileReader probe = *r;
  uint32_t valueCount = XListInteger(first, 3);
  for (uint32_t i = 0;;) {
    SkipXBinaryToken(&probe);
    XBinaryToken values;
    if (!ReadXBinaryList(&probe, kXTokenFloatList, &values) || values.Count < valueCount) return false;
    SkipXBinaryToken(&probe);
    if (++i == count) return true;
    XBinaryToken list;
    if (!IntegerListAt(&probe, 2, &list)) return false;
    valueCount = XListInteger(list, 1);
  }
}

// A key's time, then its values as in FloatKeys; a failed time is let through while data remains.
int ReadTextTimedKey(XFileReader* r, int handle, XTimedKey* key) {
  if (ParseXInteger(r, handle, &key->Time) != 0 && AtEnd(r)) return -1;
  Past(r, ";,");
  const int result = ReadFloatKeys(r, handle, &key->ValueCount, &key->Values);
  Past(r, ";,");
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Value readers
// ---------------------------------------------------------------------------
int ParseXInteger(XFileReader* r, int, uint32_t* out) {
  // Text numbers go through XTextToInteger, whose 32-bit result is kept bit for bit, so "-1" gives
  // 0xFFFFFFFF.
  if (!r->Binary) {
    char buffer[kXNumberBuffer];
    if (!ScanNumber(r, buffer)) {
      *out = 0;
      return -1;
    }
    *out = static_cast<uint32_t>(XTextToInteger(buffer));
    return 0;
  }
  XBinaryToken t;
  if (AtEnd(r) || !ReadXBinaryToken(r, &t)) return -1;
  // Only an integer or a list of one integer sets out; a token of any other id is stepped over and
  // 0 returned with out as it was.
  if (t.Id == kXTokenInteger || t.Id == kXTokenIntegerList) {
    if (!t.Complete) {
      SkipXBinaryToken(r);
      return -1;
    }
    if (t.Id == kXTokenIntegerList && t.Count != 1) return -1;
    *out = XListInteger(t, 0);
  }
  SkipXBinaryToken(r);
  return 0;
}

// Text only; the binary readers take their floats from float lists themselves.
int ParseXFloat(XFileReader* r, int, float* out) {
  char buffer[kXNumberBuffer];
  if (!ScanNumber(r, buffer)) {
    *out = 0.0f;
    return -1;
  }
  *out = XTextToFloat(buffer);
  return 0;
}

// Each value steps past one separator; a number that is not found leaves 0.0 and the call still
// returns 0.
int ParseXFloat4(XFileReader* r, int handle, float* out) {
  for (int i = 0; i < 4; ++i) {
    ParseXFloat(r, handle, &out[i]);
    SkipPastXDelimiter(r, ";,");
  }
  return 0;
}

int ParseXFloat3(XFileReader* r, int handle, float* out) {
  for (int i = 0; i < 3; ++i) {
    ParseXFloat(r, handle, &out[i]);
    SkipPastXDelimiter(r, ";,");
  }
  return 0;
}

// The first fifteen values look for a comma; the last looks for either separator.
int ParseXFloats16(XFileReader* r, int handle, float* out) {
  for (int i = 0; i < 16; ++i) {
    ParseXFloat(r, handle, &out[i]);
    SkipPastXDelimiter(r, i < 15 ? "," : ";,");
  }
  return 0;
}

// Copies the string into a fixed buffer, cut to its size, then into model memory for the caller.
int ParseXString(XFileReader* r, int handle, char** out) {
  char buffer[kXTemplateBuffer];
  if (r->Binary) {
    // In binary, tokens of other ids are stepped over until a string token is reached.
    if (SkipToXBinaryToken(r, kXTokenString) != 0) return -1;
    XBinaryToken t;
    ReadXBinaryToken(r, &t);
    if (!t.Complete) {
      SkipXBinaryToken(r);
      return -1;
    }
    size_t n = 0;
    // Stops at the token's count, at a zero byte or at the buffer's last place, whichever comes
    // first.
    while (n < t.Count && n < sizeof buffer - 1 && t.Payload[n] != 0) {
      buffer[n] = static_cast<char>(t.Payload[n]);
      ++n;
    }
    buffer[n] = 0;
    SkipXBinaryToken(r);
  } else {
    // Everything up to the closing quote, blanks and line feeds included.
    if (SkipPastXDelimiter(r, "\"") != 0) return -1;
    const char* start = r->Data + r->Position;
    const void* quote = std::memchr(start, '"', static_cast<size_t>(BytesLeft(r)));
    if (!quote) {
      r->Position = r->Size;
      return -1;
    }
    size_t n = static_cast<size_t>(static_cast<const char*>(quote) - start);
    // The position goes past the closing quote even when the string is cut to the buffer below.
    r->Position += static_cast<int32_t>(n) + 1;
    if (n > sizeof buffer - 1) n = sizeof buffer - 1;
    std::memcpy(buffer, start, n);
    buffer[n] = 0;
  }
  const size_t length = std::strlen(buffer) + 1;
  // out is set even when the reservation fails, so the caller then sees null.
  auto* copy = static_cast<char*>(AllocModelMemory(length, handle));
  *out = copy;
  if (!copy) return Fail("Error akjdapwouie");
  std::memcpy(copy, buffer, length);
  return 0;
}

// In binary each face is one integer list; the list is skipped whether or not it held a whole
// face.
int ParseXMeshFace(XFileReader* r, int handle, XFace* out) {
  if (r->Binary) {
    XBinaryToken list;
    if (!ReadXBinaryList(r, kXTokenIntegerList, &list)) return -1;
    uint32_t at = 0;
    const bool whole = FaceFromList(list, &at, out);
    SkipXBinaryToken(r);
    return whole ? 0 : -1;
  }
  uint32_t count = 0;
  // In text the index count comes first, then that many indices.
  if (ParseXInteger(r, handle, &count) != 0) return -1;
  Past(r, ";,");
  out->Count = count;
  // A face keeps four indices; the rest of a longer one is read and dropped.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = 0;
    if (ParseXInteger(r, handle, &index) != 0) return -1;
    if (i < kXFaceIndices) out->Index[i] = index;
    Past(r, i + 1 < count ? "," : ";,");
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Template readers
// ---------------------------------------------------------------------------
int ParseXMeshTextureCoords(XFileReader* r, int handle, void* record) {
  // Reads n pairs of texture coordinates into one array of 2n floats.
  auto* coords = static_cast<XMeshTextureCoords*>(record);
  uint32_t n = 0;
  if (ParseXInteger(r, handle, &n) != 0 && AtEnd(r)) return -1;
  Past(r, ";,");
  if (!Holds(r, n)) return Refuse("Error 032uaopdifjl;asf");
  XBinaryToken list;
  if (r->Binary) {
    if (!ReadXBinaryList(r, kXTokenFloatList, &list)) return Fail("Error dfqadgga;bbwwz");
    // The float list must hold exactly two values per pair; the product is taken in 64 bits.
    if (list.Count != 2ull * n) return Fail("Error adgkjhhb;fgnbnffgagn");
  }
  auto* pairs = static_cast<float*>(AllocItems(r, handle, n, 2 * sizeof(float)));
  if (!pairs) return Fail("Error 032uaopdifjl;asf");
  coords->Count = n;
  coords->Coords = pairs;
  if (r->Binary) {
    for (uint32_t i = 0; i < 2 * n; ++i) pairs[i] = XListFloat(r, list, i);
    SkipXBinaryToken(r);
    return 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    ParseXFloat(r, handle, &pairs[2 * i]);
    Past(r, ";,");
    ParseXFloat(r, handle, &pairs[2 * i + 1]);
    Past(r, ";,");
    // After the second value's own separator, a comma between pairs, or either separator after the
    // last.
    Past(r, i + 1 < n ? "," : ";,");
    if (AtEnd(r)) return -1;
  }
  return 0;
}

int ParseXMeshNormals(XFileReader* r, int handle, void* record) {
  static const VectorReaderTexts texts = {"Error 0l;asf", "Error dfa;bbwwz", "Error a;fgnbnffgagn", "Error 0l;sf"};
  return ReadVectorsAndFaces(r, handle, static_cast<VectorsAndFaces*>(record), texts);
}

int ParseXMesh(XFileReader* r, int handle, void* record) {
  static const VectorReaderTexts texts = {"Error wwww0l;asf", "Error dfa;bb", "Error a;fgnbnn", "Error 0kkkl;sf"};
  return ReadVectorsAndFaces(r, handle, static_cast<VectorsAndFaces*>(record), texts);
}

int ParseXFrameTransformMatrix(XFileReader* r, int handle, void* record) {
  // The matrix's sixteen floats are filled in storage order from its first element.
  float* m = &static_cast<XFrameTransformMatrix*>(record)->Matrix.m[0][0];
  if (r->Binary) {
    XBinaryToken list;
    if (!ReadXBinaryList(r, kXTokenFloatList, &list)) return Fail("Error abbnb");
    if (list.Count != 16) return Fail("Error y@us@ann");
    for (uint32_t i = 0; i < 16; ++i) m[i] = XListFloat(r, list, i);
    SkipXBinaryToken(r);
    return 0;
  }
  ParseXFloats16(r, handle, m);
  Past(r, ";,");
  return 0;
}

int ParseXFloatKeys(XFileReader* r, int handle, void* record) {
  auto* keys = static_cast<XFloatKeys*>(record);
  return ReadFloatKeys(r, handle, &keys->Count, &keys->Values);
}

// In binary the key's time and value count come in an integer list, followed by a float list of
// the values.
int ParseXTimedFloatKeys(XFileReader* r, int handle, void* record) {
  XTimedKey* key = &static_cast<XTimedFloatKeys*>(record)->Key;
  if (!r->Binary) return ReadTextTimedKey(r, handle, key);
  XBinaryToken list;
  if (!IntegerListAt(r, 2, &list)) return -1;
  return ReadBinaryKeyValues(r, handle, key, XListInteger(list, 0), XListInteger(list, 1));
}

// Reads the key type and key count, then each timed key. In binary, the first list also carries
// the first key's time and value count in its third and fourth values.
int ParseXAnimationKey(XFileReader* r, int handle, void* record) {
  auto* animationKey = static_cast<XAnimationKey*>(record);
  uint32_t type = 0, count = 0;
  XBinaryToken list = {};
  if (r->Binary) {
    if (!IntegerListAt(r, 2, &list)) return -1;
    type = XListInteger(list, 0);
    count = XListInteger(list, 1);
  } else {
    if (ParseXInteger(r, handle, &type) != 0) return -1;
    To(r, ";,");
    ParseXInteger(r, handle, &count);
    To(r, ";,");
  }
  // The key type is stored before the count is checked.
  animationKey->KeyType = type;
  // KeysFollow walks every key's lists before anything is reserved; with no keys there is nothing
  // to walk.
  if (!Holds(r, count) || (r->Binary && count > 0 && !KeysFollow(r, list, count))) return Refuse("Error 11ecc,v,v,");
  auto* keys = static_cast<XTimedKey*>(AllocItems(r, handle, count, sizeof(XTimedKey)));
  if (!keys) return Fail("Error 11ecc,v,v,");
  animationKey->KeyCount = count;
  animationKey->Keys = keys;
  if (!r->Binary) {
    for (uint32_t i = 0; i < count; ++i) {
      // A key that fails is let through while data remains, and the next key is read.
      if (ReadTextTimedKey(r, handle, &keys[i]) != 0 && AtEnd(r)) return -1;
      To(r, i + 1 < count ? "," : ";,");
    }
    return 0;
  }
  if (count == 0) {
    // With no keys, only the list that gave type and count is left to skip.
    SkipXBinaryToken(r);
    return 0;
  }
  // ReadBinaryKeyValues skips this list itself before reading the float list that follows it.
  if (ReadBinaryKeyValues(r, handle, &keys[0], XListInteger(list, 2), XListInteger(list, 3)) != 0) return -1;
  for (uint32_t i = 1; i < count; ++i) {
    if (!IntegerListAt(r, 2, &list)) return -1;
    if (ReadBinaryKeyValues(r, handle, &keys[i], XListInteger(list, 0), XListInteger(list, 1)) != 0) return -1;
  }
  return 0;
}

int ParseXAnimationOption(XFileReader* r, int handle, void* record) {
  uint32_t* values = static_cast<XAnimationOption*>(record)->Values;
  if (r->Binary) {
    XBinaryToken list;
    if (!IntegerListAt(r, 2, &list)) return -1;
    values[0] = XListInteger(list, 0);
    values[1] = XListInteger(list, 1);
    SkipXBinaryToken(r);
    return 0;
  }
  ParseXInteger(r, handle, &values[0]);
  To(r, ";,");
  ParseXInteger(r, handle, &values[1]);
  To(r, ";,");
  return 0;
}

int ParseXSkinMeshHeader(XFileReader* r, int handle, void* record) {
  // Three values, each cut to its low 16 bits, so 70000 is stored as 4464.
  uint16_t* values = static_cast<XSkinMeshHeader*>(record)->Values;
  if (r->Binary) {
    XBinaryToken list;
    if (!ReadXBinaryList(r, kXTokenIntegerList, &list)) return Fail("Error a5d4f6gfadg");
    if (list.Count != 3) return Fail("Error a5d4f6gfadg1");
    for (uint32_t i = 0; i < 3; ++i) values[i] = static_cast<uint16_t>(XListInteger(list, i));
    SkipXBinaryToken(r);
    return 0;
  }
  char buffer[kXNumberBuffer];
  for (int i = 0; i < 3; ++i) {
    // A failed scan leaves an empty buffer, which converts to 0.
    ScanNumber(r, buffer);
    values[i] = static_cast<uint16_t>(XTextToInteger(buffer));
    Past(r, ";,");
  }
  (void)handle;
  return 0;
}

// Reads the frame name, the count n, n indices, n weights and a 16-float offset matrix. In binary,
// one integer list holds n and the indices (Count n + 1) and one float list holds the weights and
// the matrix (Count n + 16); with n 2, those are 3 and 18.
int ParseXSkinWeights(XFileReader* r, int handle, void* record) {
  auto* skin = static_cast<XSkinWeights*>(record);
  if (ParseXString(r, handle, &skin->FrameName) != 0 && AtEnd(r)) return -1;
  uint32_t n = 0;
  XBinaryToken list;
  if (r->Binary) {
    if (!IntegerListAt(r, 1, &list)) return Fail("Error daf;akhjbnn");
    n = XListInteger(list, 0);
  } else {
    Past(r, ";,");
    ParseXInteger(r, handle, &n);
    Past(r, ";,");
  }
  if (!Holds(r, n)) return Refuse("Error 1213--ckjsalkfdj");
  XBinaryToken floats;
  if (r->Binary) {
    // Counts compare in their low 16 bits; equal, the lists hold them all.
    if ((list.Count & 0xFFFF) != n + 1ull) return Fail("Error sa12qw4p98574-");
    // A copy of the reader steps past the integer list to look at the float list without moving.
    XFileReader probe = *r;
    SkipXBinaryToken(&probe);
    const bool isFloats = ReadXBinaryList(&probe, kXTokenFloatList, &floats);
    if (!isFloats || (floats.Count & 0xFFFF) != n + 16ull) {
      // The integer list is skipped before failing, so the reader stands on the token after it.
      SkipXBinaryToken(r);
      return Fail(isFloats ? "Error sa12qw4p98574-3" : "Error daf;akhjbnn2");
    }
  }
  auto* indices = static_cast<uint32_t*>(AllocItems(r, handle, n, sizeof(uint32_t)));
  if (!indices) return Fail("Error 1213--ckjsalkfdj");
  auto* weights = static_cast<float*>(AllocItems(r, handle, n, sizeof(float)));
  if (!weights) return Fail("Error 1213ckjsalkfdj");
  float* offset = &skin->Offset.m[0][0];
  if (r->Binary) {
    for (uint32_t i = 0; i < n; ++i) indices[i] = XListInteger(list, i + 1);
    SkipXBinaryToken(r);
    // The float values are read through the token found by the probe; the token's payload points
    // into the same data.
    for (uint32_t i = 0; i < n; ++i) weights[i] = XListFloat(r, floats, i);
    for (uint32_t i = 0; i < 16; ++i) offset[i] = XListFloat(r, floats, n + i);
    SkipXBinaryToken(r);
  } else {
    for (uint32_t i = 0; i < n; ++i) {
      if (ParseXInteger(r, handle, &indices[i]) != 0) return -1;
      Past(r, i + 1 < n ? "," : ";,");
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (ParseXFloat(r, handle, &weights[i]) != 0) return -1;
      Past(r, i + 1 < n ? "," : ";,");
    }
    ParseXFloats16(r, handle, offset);
    Past(r, ";,");
  }
  // Unlike the other readers, the record's count and arrays are set only once all values are read.
  skin->WeightCount = n;
  skin->Indices = indices;
  skin->Weights = weights;
  return 0;
}

int ParseXMaterial(XFileReader* r, int handle, void* record) {
  auto* material = static_cast<XMaterial*>(record);
  if (r->Binary) {
    XBinaryToken list;
    if (!ReadXBinaryList(r, kXTokenFloatList, &list)) return Fail("Error ad;kfjw2q233");
    if (list.Count != 11) return Fail("Error dfa;dhnnn");
    float v[11];
    // Eleven floats in order: face color (4), power (1), specular (3), emissive (3).
    for (uint32_t i = 0; i < 11; ++i) v[i] = XListFloat(r, list, i);
    std::memcpy(material->FaceColor, v, 4 * sizeof(float));
    material->Power = v[4];
    std::memcpy(material->Specular, v + 5, 3 * sizeof(float));
    std::memcpy(material->Emissive, v + 8, 3 * sizeof(float));
    SkipXBinaryToken(r);
    return 0;
  }
  ParseXFloat4(r, handle, material->FaceColor);
  Past(r, ";,");
  ParseXFloat(r, handle, &material->Power);
  Past(r, ";,");
  ParseXFloat3(r, handle, material->Specular);
  Past(r, ";,");
  ParseXFloat3(r, handle, material->Emissive);
  Past(r, ";,");
  return 0;
}

// Reads the material count, the face index count k and k indexes; in binary all of these come in
// one integer list.
int ParseXMeshMaterialList(XFileReader* r, int handle, void* record) {
  auto* materials = static_cast<XMeshMaterialList*>(record);
  uint32_t m = 0, k = 0;
  XBinaryToken list = {};
  if (r->Binary) {
    if (!IntegerListAt(r, 2, &list)) return Fail("Error bbbmmzmzz");
    m = XListInteger(list, 0);
    k = XListInteger(list, 1);
  } else {
    ParseXInteger(r, handle, &m);
    Past(r, ";,");
    ParseXInteger(r, handle, &k);
    Past(r, ";,");
  }
  // The material count is stored before k is checked.
  materials->MaterialCount = m;
  // IntegerListAt has proved at least two values, so Count - 2 cannot wrap; for example, a list of
  // Count 5 holds m, k and 3 indexes, allowing k up to 3.
  if (!Holds(r, k) || (r->Binary && list.Count - 2 < k)) return Refuse("Error 0ladas322;asf");
  auto* indexes = static_cast<uint32_t*>(AllocItems(r, handle, k, sizeof(uint32_t)));
  if (!indexes) return Fail("Error 0ladas322;asf");
  materials->FaceIndexCount = k;
  materials->FaceIndexes = indexes;
  if (r->Binary) {
    for (uint32_t i = 0; i < k; ++i) indexes[i] = XListInteger(list, i + 2);
    SkipXBinaryToken(r);
    return 0;
  }
  for (uint32_t i = 0; i < k; ++i) {
    if (ParseXInteger(r, handle, &indexes[i]) != 0) return -1;
    Past(r, i + 1 < k ? "," : ";,");
  }
  return 0;
}

int ParseXTextureFilename(XFileReader* r, int handle, void* record) {
  const int result = ParseXString(r, handle, &static_cast<XTextureFilename*>(record)->FileName);
  // The separator is stepped over even when the string failed.
  Past(r, ";,");
  return result;
}
