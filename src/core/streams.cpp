// Stream sources: runtime-library files and memory streams behind one table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gralt.h"

namespace {

int32_t FileTell(void* f) { return static_cast<int32_t>(std::ftell(static_cast<FILE*>(f))); }
int FileSeek(void* f, int32_t offset, int origin) {
  return std::fseek(static_cast<FILE*>(f), offset, origin);
}
uint32_t FileRead(void* buffer, uint32_t size, uint32_t count, void* f) {
  return static_cast<uint32_t>(std::fread(buffer, size, count, static_cast<FILE*>(f)));
}
int FileEof(void* f) { return std::feof(static_cast<FILE*>(f)); }
int FileClose(void* f) { return std::fclose(static_cast<FILE*>(f)); }

MemStream* AsMem(void* stream) { return static_cast<MemStream*>(stream); }

// What a read or write of count elements of size moves from the position:
// *bytes, and the count it answers. Whole elements while they fit; a read
// that fits no whole element takes the part that is left, answered as one.
// At the end nothing moves and the end is flagged.
uint32_t PlanMemTransfer(MemStream* s, uint32_t size, uint32_t count, bool takePart, uint64_t* bytes) {
  *bytes = 0;
  if (s->position >= s->size) {
    s->eof = 1;
    return 0;
  }
  s->eof = 0;
  // 64-bit so that a large size times count cannot wrap into a small copy.
  const uint64_t remaining = static_cast<uint64_t>(s->size - s->position);
  const uint64_t want = static_cast<uint64_t>(size) * count;
  if (want <= remaining) {
    *bytes = want;
    return count;
  }
  const uint64_t whole = remaining / size;  // size > 0 here since want > remaining >= 1
  if (whole == 0 && takePart) {
    *bytes = remaining;
    return 1;
  }
  *bytes = whole * size;
  return static_cast<uint32_t>(whole);
}

}  // namespace

// Constant from program start, so they are ready before any loader runs.
const StreamAccess FileStreamAccess = {FileTell, FileSeek, FileRead, FileEof, FileClose};
const StreamAccess MemStreamAccess = {TellMemStream, SeekMemStream, ReadMemStream, IsMemStreamEof,
                                      CloseMemStream};

const StreamAccess* GetFileStreamAccess() { return &FileStreamAccess; }
const StreamAccess* GetMemStreamAccess() { return &MemStreamAccess; }

MemStream* OpenMemStream(void* data, int32_t size) {
  auto* s = static_cast<MemStream*>(std::malloc(sizeof(MemStream)));
  if (s == nullptr) return nullptr;
  s->data = static_cast<unsigned char*>(data);
  // A negative size would let reads run before the block; treat it as empty.
  s->size = size < 0 ? 0 : size;
  s->position = 0;
  s->eof = 0;
  return s;
}

int CloseMemStream(void* stream) {
  std::free(stream);
  return 0;
}

int32_t TellMemStream(void* stream) { return AsMem(stream)->position; }

int SeekMemStream(void* stream, int32_t offset, int origin) {
  MemStream* s = AsMem(stream);
  int64_t target;
  switch (origin) {
    case 1: target = static_cast<int64_t>(s->position) + offset; break;
    case 2: target = static_cast<int64_t>(s->size) + offset; break;
    default: target = offset; break;
  }
  if (target > s->size) target = s->size;
  if (target < 0) target = 0;
  s->position = static_cast<int32_t>(target);
  s->eof = 0;
  return 0;
}

uint32_t ReadMemStream(void* buffer, uint32_t size, uint32_t count, void* stream) {
  MemStream* s = AsMem(stream);
  uint64_t bytes = 0;
  const uint32_t done = PlanMemTransfer(s, size, count, true, &bytes);
  if (bytes) std::memcpy(buffer, s->data + s->position, bytes);
  s->position += static_cast<int32_t>(bytes);
  return done;
}

uint32_t WriteMemStream(const void* source, uint32_t size, uint32_t count, void* stream) {
  MemStream* s = AsMem(stream);
  uint64_t bytes = 0;
  const uint32_t done = PlanMemTransfer(s, size, count, false, &bytes);
  if (bytes) std::memcpy(s->data + s->position, source, bytes);
  s->position += static_cast<int32_t>(bytes);
  return done;
}

int IsMemStreamEof(void* stream) { return AsMem(stream)->eof; }
