#pragma once
// Named files, as a Windows program names them. The library and the game
// open every named file through here and nowhere else, so that one rule
// holds for all of them:
//   - '\' separates folders ("ogg\se\hit1.wav" is "ogg/se/hit1.wav");
//   - where the exact name is missing, each folder and the file itself are
//     looked up without regard to ASCII case, component by component, the
//     way a Windows file system finds "Map\MAP.DAT" as "map/map.dat";
//   - otherwise names are used as given (bytes, relative to the current
//     directory unless they start with '/').
// Results: OpenFile gives a FILE* or null (errno set), the others true on
// success.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstddef>
#include <cstdio>

namespace plat {

// The real path of `name` (zero-terminated into out). A name none of whose
// spellings exists comes out translated but otherwise unchanged, so that a
// file can be created under it. False when the result does not fit or the
// name is null.
bool ResolvePath(const char* name, char* out, size_t size);

// fopen of the resolved name, with fopen's modes. A file written to a name
// that exists in another case replaces that file, as it would on Windows.
std::FILE* OpenFile(const char* name, const char* mode);

// Removes the file the name resolves to.
bool RemoveFile(const char* name);

}  // namespace plat
