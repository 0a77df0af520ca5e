#pragma once
// System services the library asks about the machine and the process:
// processor facts, memory, the OS, the current directory and paths, the
// double-start lock, the COM count, the DirectX feature probe and a message
// box. Every point where a real system could refuse asks plat::ShouldFail.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace plat {

// ---- processor --------------------------------------------------------------
struct CpuFacts {
  bool hasCpuid;
  bool hasTsc;
  bool hasMmx;
  bool hasAvx2;      // the instructions and the OS saving their registers
  bool hasAvx512;    // AVX-512 F, BW and VL, and the OS saving their registers (only with AVX2)
  char vendor[13];   // 12 characters, zero-terminated
  char name[49];     // 48 characters, zero-terminated; empty when unknown
};
// Fault::CpuCpuid makes the processor report no CPUID; Fault::CpuAvx2
// makes it report no AVX2 (and so no AVX-512); Fault::CpuAvx512 makes it
// report no AVX-512.
void ReadCpuFacts(CpuFacts* out);

// ---- memory and OS ----------------------------------------------------------
struct MemoryStatus {
  uint64_t totalPhysical;
  uint64_t availablePhysical;
};
void ReadMemoryStatus(MemoryStatus* out);

enum class OsPlatform { Win32s, Windows95, WindowsNT, Other };
struct OsVersionInfo {
  OsPlatform platform;
  int major, minor;
  int build;
  char servicePack[128];  // the free-form text after the build number
};
void ReadOsVersion(OsVersionInfo* out);

// Whether a debugger (a tracer) watches the process: only then has it a
// debug output to write to. Asked once; the answer holds for the process.
bool DebuggerAttached();

// Desktop size and depth of the screen the windows appear on.
void ReadDesktopMode(int* width, int* height, int* bits);

// ---- directories and paths --------------------------------------------------
// Writes the current directory (zero-terminated, cut to size); false on failure.
bool GetCurrentDir(char* out, size_t size);
// Takes a Windows-style path, found as platform/file.h finds files.
bool SetCurrentDir(const char* path);
// Windows-style path to ours: every '\' becomes '/'. Cut to size. Files
// and folders are found through platform/file.h, which also matches case.
void TranslatePath(const char* path, char* out, size_t size);

// ---- files -----------------------------------------------------------------
// Named files are opened through platform/file.h. This replaces a file's
// contents in one step: a new file is written beside the one the name
// resolves to, flushed to the disk and renamed over it, so that a failure (a
// full disk, a crash) leaves the old file whole. The new file takes the old
// one's mode. What an earlier replacement of the same file left when it was
// killed before its rename is removed first. False on failure, with the old
// file untouched. Fault::FileReplace makes it fail.
bool ReplaceFile(const char* path, const void* data, size_t size);

// ---- runtime library ---------------------------------------------------------
// time(): seconds of calendar time (a test can fix it).
int64_t CalendarTime();
// srand() / rand() of the runtime library programs were written against:
// results 0 to 32767, the same sequence for the same seed on every machine.
void SeedRuntimeRandom(uint32_t seed);
int RuntimeRandom();

// ---- double start -------------------------------------------------------------
// Takes the per-user lock that marks a running instance ("gralt.lock" in
// $XDG_RUNTIME_DIR when only this user can change that folder, else in
// /tmp/gralt-<user id>/, made for this user alone). False when another
// process holds it. True without a lock (and a line on stderr) where the
// folder or the file is not this user's alone.
// Taking it again in the same process succeeds.
bool AcquireInstanceLock();
void ReleaseInstanceLock();
// The lock file's path (for tests that play the other instance).
void GetInstanceLockPath(char* out, size_t size);
// Tells the user on stderr, naming the lock, that another program on this
// library runs: a second start that ends at once would otherwise end unexplained.
void ReportInstanceRunning();

// ---- COM ------------------------------------------------------------------------
// Counted like the real thing; Fault::ComInit makes initialisation fail.
bool CoInitialize();
void CoUninitialize();
int ComInitCount();

// ---- DirectX feature probe -----------------------------------------------------
// The steps by which a program finds out which DirectX generation the machine
// offers. Our stand-ins provide everything up to DirectDraw 7; the Dx faults
// make the first step of a generation fail.
enum class DxProbeStep {
  DDrawLibrary,       // Fault::DxDdrawDll
  DirectDrawCreate,
  DirectDraw2,        // Fault::DxDdraw2
  DInputLibrary,      // Fault::DxDinputDll
  CooperativeLevel,   // Fault::DxCoopLevel
  PrimarySurface,
  Surface3,
  Surface4,           // Fault::DxSurface4
  DirectMusic,        // Fault::DxDmusic
  DirectDrawCreateEx, // Fault::DxDdrawCreateEx
  D3D8Library,        // never offered
  DPNHPastLibrary,    // never offered
};
bool ProbeDirectX(DxProbeStep step);

// ---- busy waits and messages to the user ---------------------------------------
// One step of a busy wait on the clock (lets the processor breathe).
void SpinPause();
// A modal message box with an OK button; headless it goes to stderr.
void ShowMessageBox(const char* title, const char* text);

}  // namespace plat
