// Named files: separator translation and the case-blind lookup that names
// written for a Windows file system need (see file.h).
#include "platform/file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace plat {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool SameIgnoringAsciiCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return *a == *b;
}

// The entry of `dir` that matches `component` but for case; of several, the
// first in byte order, so the choice never depends on the directory's order.
bool FindIgnoringCase(const std::string& dir, const std::string& component, std::string* found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  bool any = false;
  while (dirent* e = readdir(d)) {
    if (!SameIgnoringAsciiCase(e->d_name, component.c_str())) continue;
    if (!any || std::strcmp(e->d_name, found->c_str()) < 0) *found = e->d_name;
    any = true;
  }
  closedir(d);
  return any;
}

// Walks the translated path one component at a time, keeping each that
// exists as spelt and looking up the others without regard to case. From
// the first component found in no spelling on, the rest stays as given.
std::string LookUp(const std::string& path) {
  std::string done = path[0] == '/' ? "/" : "";
  size_t at = done.size();
  while (at < path.size()) {
    size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(at, end - at);
    const bool last = end == path.size();
    if (!component.empty()) {
      if (!Exists(done + component)) {
        std::string match;
        if (!FindIgnoringCase(done, component, &match)) return done + path.substr(at);
        component = match;
      }
      done += component;
    }
    if (!last) done += '/';
    at = end + 1;
  }
  return done;
}

}  // namespace

bool ResolvePath(const char* name, char* out, size_t size) {
  if (name == nullptr || size == 0) return false;
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && !Exists(path)) path = LookUp(path);
  if (path.size() + 1 > size) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

std::FILE* OpenFile(const char* name, const char* mode) {
  char path[4096];
  if (mode == nullptr || !ResolvePath(name, path, sizeof path)) {
    errno = name == nullptr || mode == nullptr ? EINVAL : ENAMETOOLONG;
    return nullptr;
  }
  return std::fopen(path, mode);
}

bool RemoveFile(const char* name) {
  char path[4096];
  return ResolvePath(name, path, sizeof path) && std::remove(path) == 0;
}

}  // namespace plat
