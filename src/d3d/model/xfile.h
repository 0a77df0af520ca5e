#pragma once
// Reading DirectX .x files: the scanner over the file's bytes (text tokens
// with "//" comments, brace blocks, and the tokens of the binary form), and
// the template readers that fill the object records.
//
// The data is outside input: every copy is bounded by its buffer (the rest
// of a longer token is consumed), a binary token whose length runs past the
// data ends the data, and no operation reads past size.
#include <cstddef>
#include <cstdint>

struct XFace;

struct XFileReader {
  const char* Data;      // the byte after the file's 16-byte header
  char Delimiters[40];   // at most 39, zero-terminated
  int32_t Position;
  int32_t Size;
  uint8_t Binary;
  uint8_t Float64;       // binary float lists hold 8-byte values
  uint64_t DelimiterMap[4];  // Delimiters as a set of byte values
};

// Binary token ids.
enum : int {
  kXTokenName = 1,
  kXTokenString = 2,
  kXTokenInteger = 3,
  kXTokenGuid = 5,
  kXTokenIntegerList = 6,
  kXTokenFloatList = 7,
  kXTokenOpenBrace = 10,
  kXTokenCloseBrace = 11,
};

// The buffers the readers scan into.
constexpr size_t kXNumberBuffer = 80;
constexpr size_t kXNameBuffer = 128;
constexpr size_t kXTemplateBuffer = 256;

extern const char kXDefaultDelimiters[];  // " \r\n\t,;"

int InitXFileReader(XFileReader* reader, const char* data, int32_t position, const char* delimiters, int32_t size,
                    int binary, int float64);
int SetXDelimiters(XFileReader* reader, const char* delimiters);

// Text form.
int ScanXToken(XFileReader* reader, char* out, size_t outSize);
int ScanXTokenWith(XFileReader* reader, char* out, size_t outSize, const char* extraDelimiters);
int PeekXTokenWith(XFileReader* reader, char* out, size_t outSize, const char* extraDelimiters);
// The token at the position as ScanXToken cuts it, looked at only up to its
// first `stop` byte, so that a long token holding many braces costs only its
// part before the next one. What fits of that part goes to out; the
// position does not move. -1 when no token is left.
struct XTokenPart {
  int32_t Begin, End;  // the part looked at
  bool Stopped;        // End is on a stop byte inside the token
};
int PeekXTokenTo(XFileReader* reader, char* out, size_t outSize, char stop, XTokenPart* part);
int SkipXBlock(XFileReader* reader);
int SkipToXDelimiter(XFileReader* reader, const char* set);
int SkipPastXDelimiter(XFileReader* reader, const char* set);

// Binary form.
int SkipXBinaryToken(XFileReader* reader);
int PeekXBinaryName(XFileReader* reader, char* out, size_t outSize);
int ScanXBinaryName(XFileReader* reader, char* out, size_t outSize);
int SkipToXBinaryToken(XFileReader* reader, int id);
int SkipPastXBinaryToken(XFileReader* reader, int id);
int SkipXBinaryBlock(XFileReader* reader);

// The token at the position, when its id is readable. Complete is false
// when its length runs past the data; Count is the count of names,
// strings and lists, and Payload the bytes after the count (after the id for
// an integer and a GUID).
struct XBinaryToken {
  int Id;
  uint32_t Count;
  const unsigned char* Payload;
  int64_t Length;
  bool Complete;
};
bool ReadXBinaryToken(const XFileReader* reader, XBinaryToken* out);
// The token at the position when it is a complete list of that id.
bool ReadXBinaryList(const XFileReader* reader, int id, XBinaryToken* out);
uint32_t XListInteger(const XBinaryToken& list, uint32_t index);
float XListFloat(const XFileReader* reader, const XBinaryToken& list, uint32_t index);

// String helpers of the same family. limit and outSize bound every access.
int ScanXWordBackward(const char* text, int limit, char* out, size_t outSize);
// The next token of text (or, with text null, of the string the caller's
// cursor stands in); *cursor is where the following call goes on, null at
// the end.
char* TokenizeXString(char* text, const char* delimiters, char** cursor);
const char* LocateXBlockEnd(const char* bytes, size_t size);

// What the scanner and the parser have looked at since the last Reset: the
// measure by which the tests see that a file is scanned once, whatever it
// holds. Nothing else reads it.
struct XFileWorkData {
  uint64_t BytesScanned;   // text bytes that scans walked over
  uint64_t NamesCompared;  // objects looked at to resolve references
  void Reset() { *this = {}; }
};
extern XFileWorkData XFileWork;

// Text number conversions as the runtime's decimal conversions make them.
int32_t XTextToInteger(const char* text);
float XTextToFloat(const char* text);

// Template readers: after the object's opening brace; 0, or -1 after a log
// line (or at the end of the data).
int ParseXString(XFileReader* reader, int handle, char** out);
int ParseXInteger(XFileReader* reader, int handle, uint32_t* out);
int ParseXFloat(XFileReader* reader, int handle, float* out);
int ParseXFloat4(XFileReader* reader, int handle, float* out);
int ParseXFloat3(XFileReader* reader, int handle, float* out);
int ParseXFloats16(XFileReader* reader, int handle, float* out);
int ParseXMeshFace(XFileReader* reader, int handle, XFace* out);
int ParseXMeshTextureCoords(XFileReader* reader, int handle, void* record);
int ParseXMeshNormals(XFileReader* reader, int handle, void* record);
int ParseXMesh(XFileReader* reader, int handle, void* record);
int ParseXFrameTransformMatrix(XFileReader* reader, int handle, void* record);
int ParseXFloatKeys(XFileReader* reader, int handle, void* record);
int ParseXTimedFloatKeys(XFileReader* reader, int handle, void* record);
int ParseXAnimationKey(XFileReader* reader, int handle, void* record);
int ParseXAnimationOption(XFileReader* reader, int handle, void* record);
int ParseXSkinMeshHeader(XFileReader* reader, int handle, void* record);
int ParseXSkinWeights(XFileReader* reader, int handle, void* record);
int ParseXMaterial(XFileReader* reader, int handle, void* record);
int ParseXMeshMaterialList(XFileReader* reader, int handle, void* record);
int ParseXTextureFilename(XFileReader* reader, int handle, void* record);
