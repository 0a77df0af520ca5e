// The log file "AppLog.txt" and the fatal-error exit.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/system_data.h"
#include "gralt.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/system.h"

namespace {

constexpr const char* kLogFileName = "AppLog.txt";
// Set once the fatal-error exit runs; nothing clears it, the process ends.
struct ErrorExitData {
  bool Running;
} ErrorExit;

// Stands in for the debugger output: only a process under a debugger has one.
void OutputDebugText(const char* text) {
  if (plat::DebuggerAttached()) std::fputs(text, stderr);
}

// The runtime's text mode stores each newline as CR LF.
void WriteTextMode(FILE* f, const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') std::fputc('\r', f);
    std::fputc(*p, f);
  }
}

void FormatBounded(char (&buffer)[1024], const char* format, va_list args) {
  // Room is kept for the newline that WriteLogFmt appends.
  int n = std::vsnprintf(buffer, sizeof buffer - 1, format, args);
  if (n < 0) buffer[0] = '\0';
}

}  // namespace

int WriteLog(const char* text) {
  if (WinData.LogDisabled) return -1;
  if (WinData.StartDirectory[0] == '\0') return -1;
  if (text == nullptr) return -1;

  // The whole path, however deep: a cut one could not be made current again
  // and the program would be left in the start directory.
  char previous[PATH_MAX];
  if (!plat::GetCurrentDir(previous, sizeof previous)) previous[0] = '\0';
  if (!plat::SetCurrentDir(WinData.StartDirectory)) {
    WinData.LogFileOpened = 0;
    return -1;
  }

  FILE* f = plat::OpenFile(kLogFileName, "ab");
  WinData.LogFileOpened = f != nullptr;
  if (f == nullptr) {
    if (previous[0]) plat::SetCurrentDir(previous);
    return -1;
  }

  if (!WinData.LogMidLine) {
    int32_t elapsed = static_cast<int32_t>(plat::TimeGetTime() - WinData.LogStartTime);
    std::fprintf(f, "%d:", elapsed);
    for (int i = 0; i < WinData.LogIndent; ++i) {
      std::fputc('\t', f);
      OutputDebugText("\t");
    }
  }
  WriteTextMode(f, text);
  OutputDebugText(text);

  size_t len = std::strlen(text);
  if (len > 0) WinData.LogMidLine = text[len - 1] != '\n';

  std::fclose(f);
  if (previous[0]) plat::SetCurrentDir(previous);
  return -1;
}

int WriteLogFmt(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  FormatBounded(buffer, format, args);
  va_end(args);
  std::strcat(buffer, "\n");
  return WriteLog(buffer);
}

int LogIndentUp() {
  if (WinData.LogFileOpened == 1) ++WinData.LogIndent;
  return 0;
}

int LogIndentDown() {
  if (WinData.LogFileOpened == 1 && WinData.LogIndent > 0) --WinData.LogIndent;
  return 0;
}

int ResetLog() {
  if (!WinData.LogDisabled) {
    FILE* f = plat::OpenFile(kLogFileName, "wb");
    WinData.LogFileOpened = f != nullptr;
    if (f) std::fclose(f);
    WinData.LogIndent = 0;
    WinData.LogMidLine = 0;
    WinData.LogStartTime = plat::TimeGetTime();
  }
  return 0;
}

int LogNoOp() { return 0; }

void ExitWithError(const char* text) {
  if (ErrorExit.Running) {
    // A fatal error raised by the shut-down itself: shutting down again
    // would recurse, so only record it and leave.
    WriteLog(text);
    WriteLog("\n");
    WriteLog("ソフトをエラー終了します");
    std::exit(-1);
  }
  ErrorExit.Running = true;
  WriteLog(text);
  WriteLog("\n");
  EndLibrary();
  if (!WinData.QuitFlag && WinData.MainWindow != nullptr) {
    while (ServiceMessages() == 0 && !WinData.QuitFlag) {
    }
  }
  WriteLog("ソフトをエラー終了します");
  std::exit(-1);
}

void ExitWithErrorFmt(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  FormatBounded(buffer, format, args);
  va_end(args);
  ExitWithError(buffer);
}
