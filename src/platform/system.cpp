// System services over Linux: cpuid, sysinfo, uname, getcwd/chdir, flock.
#include "platform/system.h"

#include <SDL.h>
#include <cpuid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <x86intrin.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/faults.h"
#include "platform/file.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace {

// What the program holds of the system for its whole run. Never reset: the
// COM count and the instance lock follow the program's own calls, the
// runtime's generator only its seeds, and a debugger is looked for once.
struct SystemState {
  int comCount = 0;
  int lockFd = -1;
  uint32_t runtimeRandom = 1;  // the runtime's generator starts as if seeded with 1
  int debuggerAttached = -1;   // -1 until asked
};

// The tests' stand-ins for the machine; each stays as a test sets it until
// the test sets it back.
struct SystemControls {
  bool hideAvx2 = false;
  uint32_t spinAdvanceMs = 0;
  int64_t fixedCalendarTime = -1;  // negative: the real calendar
  std::string sharedTempDir = "/tmp";
};

SystemState g_system;
SystemControls g_systemControls;

void CopyBounded(char* out, size_t size, const char* text) {
  if (size == 0) return;
  std::snprintf(out, size, "%s", text);
}

// A replacement writes its new file under the target's name with this mark
// and six letters or digits (mkstemp's). The mark keeps a user's own file
// beside the target ("kiroku.dat.backup") out of what a clean-up removes.
constexpr char kReplacementMark[] = ".new-";
constexpr size_t kMarkLength = sizeof kReplacementMark - 1;

// A replacement killed before its rename leaves its new file behind. Those
// (our own regular files), and nothing else beside the target, go.
void RemoveInterruptedReplacements(const char* target) {
  const char* slash = std::strrchr(target, '/');
  const std::string folder = slash == nullptr ? "." : slash == target ? "/" : std::string(target, slash);
  const char* base = slash == nullptr ? target : slash + 1;
  const size_t baseLength = std::strlen(base);
  if (baseLength == 0) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strlen(name) != baseLength + kMarkLength + 6 || std::strncmp(name, base, baseLength) != 0 ||
        std::strncmp(name + baseLength, kReplacementMark, kMarkLength) != 0) {
      continue;
    }
    bool mkstempName = true;
    for (size_t k = baseLength + kMarkLength; k < baseLength + kMarkLength + 6; ++k) {
      const char c = name[k];
      mkstempName = mkstempName && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
    }
    struct stat st;
    if (mkstempName && fstatat(dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid()) {
      unlinkat(dirfd(dir), name, 0);
    }
  }
  closedir(dir);
}

}  // namespace

namespace plat {

void ReadCpuFacts(CpuFacts* out) {
  std::memset(out, 0, sizeof *out);
  unsigned a, b, c, d;
  if (ShouldFail(Fault::CpuCpuid) || __get_cpuid_max(0, nullptr) == 0) return;
  out->hasCpuid = true;
  __cpuid(0, a, b, c, d);
  std::memcpy(out->vendor + 0, &b, 4);
  std::memcpy(out->vendor + 4, &d, 4);
  std::memcpy(out->vendor + 8, &c, 4);
  out->vendor[12] = '\0';
  const unsigned maxLeaf = a;
  if (maxLeaf >= 1) {
    __cpuid(1, a, b, c, d);
    out->hasTsc = (d >> 4) & 1;
    out->hasMmx = (d >> 23) & 1;
    // AVX2 needs the OS to save the wide registers (OSXSAVE, XCR0 bits 1-2).
    bool osSaves = ((c >> 27) & 1) && ((c >> 28) & 1);
    unsigned xcr0 = 0;
    if (osSaves) {
      unsigned hi;
      __asm__("xgetbv" : "=a"(xcr0), "=d"(hi) : "c"(0));
      osSaves = (xcr0 & 6) == 6;
    }
    if (osSaves && maxLeaf >= 7 && !g_systemControls.hideAvx2 && !ShouldFail(Fault::CpuAvx2)) {
      __cpuid_count(7, 0, a, b, c, d);
      out->hasAvx2 = (b >> 5) & 1;
      // F (bit 16), BW (30) and VL (31), with the mask and upper register
      // state saved (XCR0 bits 5-7).
      const unsigned avx512 = (1u << 16) | (1u << 30) | (1u << 31);
      out->hasAvx512 = out->hasAvx2 && (b & avx512) == avx512 && (xcr0 & 0xE0) == 0xE0 &&
                       !ShouldFail(Fault::CpuAvx512);
    }
  }
  if (__get_cpuid_max(0x80000000u, nullptr) >= 0x80000004u) {
    unsigned regs[12];
    for (unsigned leaf = 0; leaf < 3; ++leaf) {
      __cpuid(0x80000002u + leaf, regs[leaf * 4 + 0], regs[leaf * 4 + 1], regs[leaf * 4 + 2],
              regs[leaf * 4 + 3]);
    }
    std::memcpy(out->name, regs, 48);
    out->name[48] = '\0';
  }
}

void ReadMemoryStatus(MemoryStatus* out) {
  out->totalPhysical = 0;
  out->availablePhysical = 0;
  struct sysinfo info;
  if (sysinfo(&info) == 0) {
    out->totalPhysical = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    out->availablePhysical = static_cast<uint64_t>(info.freeram) * info.mem_unit;
  }
  // The kernel's own estimate of what programs can still get is the better
  // "available" figure when it exists.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        out->availablePhysical = kb * 1024ull;
        break;
      }
    }
    std::fclose(f);
  }
}

bool DebuggerAttached() {
  int& attached = g_system.debuggerAttached;
  if (attached < 0) {
    attached = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
          attached = std::atoi(line + 10) != 0;
          break;
        }
      }
      std::fclose(f);
    }
  }
  return attached == 1;
}

void ReadOsVersion(OsVersionInfo* out) {
  std::memset(out, 0, sizeof *out);
  out->platform = OsPlatform::Other;
  struct utsname u;
  if (uname(&u) != 0) return;
  std::sscanf(u.release, "%d.%d", &out->major, &out->minor);
  // The kernel's build count is the "#N" at the start of its version text.
  if (u.version[0] == '#') out->build = std::atoi(u.version + 1);
  std::snprintf(out->servicePack, sizeof out->servicePack, "%.60s %.60s", u.sysname, u.release);
}

void ReadDesktopMode(int* width, int* height, int* bits) {
  int w = 640, h = 480, b = 32;
  bool started = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // the signals stay the program's
  if (started || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
      w = mode.w;
      h = mode.h;
      int bpp = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
      // Desktops report 24 bits of colour in a 32-bit pixel.
      b = bpp == 24 && SDL_BYTESPERPIXEL(mode.format) == 4 ? 32 : (bpp ? bpp : 32);
    }
    if (!started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  if (width) *width = w;
  if (height) *height = h;
  if (bits) *bits = b;
}

bool GetCurrentDir(char* out, size_t size) {
  if (size == 0) return false;
  char buffer[4096];
  if (getcwd(buffer, sizeof buffer) == nullptr) {
    out[0] = '\0';
    return false;
  }
  CopyBounded(out, size, buffer);
  return true;
}

bool SetCurrentDir(const char* path) {
  char resolved[4096];
  return ResolvePath(path, resolved, sizeof resolved) && chdir(resolved) == 0;
}

void TranslatePath(const char* path, char* out, size_t size) {
  if (size == 0) return;
  size_t i = 0;
  for (; path[i] != '\0' && i + 1 < size; ++i) out[i] = path[i] == '\\' ? '/' : path[i];
  out[i] = '\0';
}

bool ReplaceFile(const char* path, const void* data, size_t size) {
  if (ShouldFail(Fault::FileReplace) || path == nullptr) return false;
  char target[4096], temporary[4096 + 16];
  if (!ResolvePath(path, target, sizeof target)) return false;
  RemoveInterruptedReplacements(target);
  std::snprintf(temporary, sizeof temporary, "%s%sXXXXXX", target, kReplacementMark);
  const int fd = mkstemp(temporary);
  if (fd < 0) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // mkstemp makes the file private: it takes the old file's mode, or the
  // usual one for a new file.
  mode_t mode;
  struct stat old;
  if (stat(target, &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const bool written = done == size && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  if (close(fd) != 0 || !written || std::rename(temporary, target) != 0) {
    unlink(temporary);
    return false;
  }
  return true;
}

int64_t CalendarTime() {
  if (g_systemControls.fixedCalendarTime >= 0) return g_systemControls.fixedCalendarTime;
  return static_cast<int64_t>(std::time(nullptr));
}

void SeedRuntimeRandom(uint32_t seed) { g_system.runtimeRandom = seed; }

int RuntimeRandom() {
  g_system.runtimeRandom = g_system.runtimeRandom * 214013u + 2531011u;
  return static_cast<int>((g_system.runtimeRandom >> 16) & 0x7FFF);
}

namespace {

// Only a folder or file this user alone can change may hold the lock:
// another user who could plant or open it could hold it, and every start of
// this user's programs would end as a second instance.
bool OursAlone(const struct stat& st, mode_t others) {
  return st.st_uid == geteuid() && (st.st_mode & others) == 0;
}

bool PrivateRuntimeDir(const char* dir) {
  struct stat st;
  // A relative one would move with the current folder.
  return dir != nullptr && dir[0] == '/' && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) &&
         OursAlone(st, S_IWGRP | S_IWOTH);
}

void SayLockIsOff(const char* path, const char* why) {
  std::fprintf(stderr, "gralt: the double-start check is off for this run: %s %s\n", path, why);
}

}  // namespace

// scripts/run looks for the same file to tell the player why a start ends.
void GetInstanceLockPath(char* out, size_t size) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  if (PrivateRuntimeDir(dir)) {
    std::snprintf(out, size, "%s/gralt.lock", dir);
  } else {
    // /tmp is shared: one folder per user, or another user's game would count.
    std::snprintf(out, size, "%s/gralt-%u/gralt.lock", g_systemControls.sharedTempDir.c_str(),
                  static_cast<unsigned>(geteuid()));
  }
}

// Where no trusted lock can be kept, the program starts without one (and says
// so): a second start goes unnoticed, but nobody else can keep it from starting.
bool AcquireInstanceLock() {
  if (g_system.lockFd >= 0) return true;
  char path[4096];
  GetInstanceLockPath(path, sizeof path);
  const std::string folder(path, std::strrchr(path, '/'));
  const bool shared = !PrivateRuntimeDir(std::getenv("XDG_RUNTIME_DIR"));
  if (shared) mkdir(folder.c_str(), 0700);
  // The folder is judged as opened, so that nothing can be swapped in after.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (shared ? O_NOFOLLOW : 0));
  struct stat st;
  if (folderFd < 0 || fstat(folderFd, &st) != 0 || !OursAlone(st, S_IWGRP | S_IWOTH)) {
    if (folderFd >= 0) close(folderFd);
    SayLockIsOff(folder.c_str(), "is not a folder only this user can change");
    return true;
  }
  const int fd = openat(folderFd, "gralt.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(folderFd);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OursAlone(st, 077)) {
    if (fd >= 0) close(fd);
    SayLockIsOff(path, "is not a file only this user can open");
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(fd);
    if (held) return false;
    SayLockIsOff(path, "cannot be locked");
    return true;
  }
  g_system.lockFd = fd;
  return true;
}

void ReportInstanceRunning() {
  char path[4096];
  GetInstanceLockPath(path, sizeof path);
  std::fprintf(stderr, "gralt: another program on this library is already running (it holds %s); "
               "not starting a second one\n", path);
}

void ReleaseInstanceLock() {
  if (g_system.lockFd < 0) return;
  flock(g_system.lockFd, LOCK_UN);
  close(g_system.lockFd);
  g_system.lockFd = -1;
}

bool CoInitialize() {
  if (ShouldFail(Fault::ComInit)) return false;
  ++g_system.comCount;
  return true;
}

void CoUninitialize() {
  if (g_system.comCount > 0) --g_system.comCount;
}

int ComInitCount() { return g_system.comCount; }

bool ProbeDirectX(DxProbeStep step) {
  // One step per generation can be made to fail; the others of a generation
  // would give the same answer.
  Fault point = Fault::Count;
  switch (step) {
    case DxProbeStep::DDrawLibrary: point = Fault::DxDdrawDll; break;
    case DxProbeStep::DirectDraw2: point = Fault::DxDdraw2; break;
    case DxProbeStep::DInputLibrary: point = Fault::DxDinputDll; break;
    case DxProbeStep::CooperativeLevel: point = Fault::DxCoopLevel; break;
    case DxProbeStep::Surface4: point = Fault::DxSurface4; break;
    case DxProbeStep::DirectMusic: point = Fault::DxDmusic; break;
    case DxProbeStep::DirectDrawCreateEx: point = Fault::DxDdrawCreateEx; break;
    default: break;
  }
  if (point != Fault::Count && ShouldFail(point)) return false;
  // No Direct3D 8 and no DirectPlay helper stand behind our layer.
  return step < DxProbeStep::D3D8Library;
}

void SpinPause() {
  if (g_systemControls.spinAdvanceMs) {
    test::AdvanceClock(g_systemControls.spinAdvanceMs);
    return;
  }
  _mm_pause();
}

void ShowMessageBox(const char* title, const char* text) {
  char utf8Title[512], utf8Text[2048];
  SjisToUtf8(title, utf8Title, sizeof utf8Title);
  SjisToUtf8(text, utf8Text, sizeof utf8Text);
  std::fprintf(stderr, "%s: %s\n", utf8Title, utf8Text);
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver == nullptr || std::strcmp(driver, "dummy") != 0) {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, utf8Title, utf8Text, nullptr);
  }
}

}  // namespace plat

namespace plat::test {

void SetSpinAdvance(uint32_t ms) { g_systemControls.spinAdvanceMs = ms; }

void SetCalendarTime(int64_t seconds) { g_systemControls.fixedCalendarTime = seconds < 0 ? -1 : seconds; }

void HideAvx2(bool hidden) { g_systemControls.hideAvx2 = hidden; }

void SetSharedTempDir(const char* dir) { g_systemControls.sharedTempDir = dir != nullptr ? dir : "/tmp"; }

}  // namespace plat::test
