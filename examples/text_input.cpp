// Takes typed text into an on-screen field: each line entered with Enter
// joins the list above the field. Japanese can be composed with the input
// method where the desktop has one; the composition is drawn at the cursor.
// Esc (or closing the window, or SIGINT) ends the program.
#include <gralt.h>

#include <time.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
constexpr int kMaxLength = 40;
constexpr size_t kShownLines = 12;

void OnInterrupt(int) { g_interrupted = 1; }

void SleepOneMillisecond() {
  timespec ts{0, 1000000L};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main() {
  std::signal(SIGINT, OnInterrupt);

  PresetWindowMode(1);
  SetMainWindowCaption("text_input");
  if (StartLibrary() == -1) return 1;
  SetDrawScreen(-2);

  // Esc cancels the field: the key arrives as a typed byte, so a tap too
  // short for any frame to see the key held still ends the program.
  const int field = CreateInputField(kMaxLength, 1, 0, 0);
  ActivateInputField(field);
  SetInputCursorBlinkFlag(1);

  const int white = RgbToScreenColor(255, 255, 255);
  const int grey = RgbToScreenColor(150, 150, 170);
  const int frame = RgbToScreenColor(90, 140, 255);
  std::deque<std::string> lines;

  uint32_t lastFrame = GetMilliCount(0);
  while (!g_interrupted) {
    if (ServiceMessages() != 0) break;
    if (GetInputFieldState(field) == 2) break;

    if (GetInputFieldState(field) == 1) {
      char text[kMaxLength + 1];
      GetInputFieldText(text, field);
      lines.emplace_back(text);
      if (lines.size() > kShownLines) lines.pop_front();
      SetInputFieldText("", field);
      ActivateInputField(field);
      std::printf("entered: %zu bytes\n", std::strlen(text));
      std::fflush(stdout);
    }

    ClearDrawScreen();
    DrawString(40, 30, "Type a line and press Enter (Esc ends):", white, 0);
    int y = 70;
    for (const std::string& line : lines) {
      DrawString(60, y, line.c_str(), grey, 0);
      y += 20;
    }
    DrawBox(36, 396, 604, 424, frame, 0);
    DrawInputField(40, 402, field);
    DrawImeModeName(640, 480);
    FlipScreen();

    // One frame whenever more than 16 ms have passed.
    while (!g_interrupted && GetMilliCount(0) - lastFrame <= 16) SleepOneMillisecond();
    lastFrame = GetMilliCount(0);
  }

  DeleteInputField(field);
  EndLibrary();
  return 0;
}
