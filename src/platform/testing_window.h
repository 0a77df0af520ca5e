#pragma once
// Test controls of the window layer and the system services.
#include <cstdint>
#include <vector>

namespace plat::test {

// Events as a person at the machine would cause them; they reach the first
// window through the same SDL event translation as real ones.
void InjectActivation(bool active);
void InjectClose();                     // the close button of the window
void InjectKey(int sdlKeycode, bool down, bool alt = false);
void InjectText(const char* utf8);      // typed text (at most 31 bytes)
void InjectMouseWheel(int steps);
// The mouse moved to (x, y) of the first window, in the window's own units.
void InjectMouseMove(int x, int y);
// The pointer stands at (x, y) of the desktop, also outside every window,
// as an X server tells where it stands (SDL's dummy driver tells only the
// window's last mouse event); until ResetWindows.
void PlacePointerOnDesktop(int x, int y);
// A change of the desktop's display mode (posted to the first window).
void InjectDisplayChange(int bits, int width, int height);

// How the window manager answers a full-screen request; SDL's dummy driver
// has none and always gives its own 1024 x 768 display. Granted: the window
// becomes width x height (the desktop of another shape, or less than asked
// when the window manager keeps it smaller). Ignored: the request changes
// nothing, as on a desktop without a window manager; plain moves and resizes
// still take effect. Driver (the default, back after ResetWindows): SDL's
// driver decides.
enum class FullScreenAnswer { Driver, Granted, Ignored };
void AnswerFullScreen(FullScreenAnswer answer, int width = 0, int height = 0);

// Scripted typing, for code that waits for input: one step is handed over
// whenever the queue (ours and SDL's) is empty and the gate, when set, says
// the program is ready, as if a person typed while the program waits. The
// script is cleared by ResetWindows.
void ScriptText(const char* utf8);           // at most 31 bytes
void ScriptKey(int sdlKeycode);              // a press and a release
void ScriptEditing(const char* utf8, int cursorChars);  // an input-method composition
void SetScriptGate(bool (*ready)());
int ScriptStepsLeft();

// How the first window shown appeared: its size in pixels and what it
// showed (0x00RRGGBB; empty when it painted nothing) at the moment it was
// shown. Kept only while asked for (reading the picture back takes time);
// false before a window was shown. Both until ResetWindows.
void KeepFirstAppearance(bool on);
bool ReadFirstAppearance(int* width, int* height, std::vector<uint32_t>* pixels);

// Messages waiting in the queue (after translating pending events).
int QueuedMessageCount();
// Destroys every window and class and empties the queue (test teardown).
void ResetWindows();

// Each step of a busy wait on the clock lets this many virtual
// milliseconds pass (0: a real pause). For tests on the virtual clock.
void SetSpinAdvance(uint32_t ms);

// Fixes the calendar time (seconds) that CalendarTime reports; negative
// returns to the real one.
void SetCalendarTime(int64_t seconds);

// The folder every user shares, where the double-start lock goes without a
// runtime folder (null: /tmp).
void SetSharedTempDir(const char* dir);

// Raises a termination signal's effect without a signal: as if SIGTERM had
// arrived after CloseWindowsOnTerminationSignals.
void InjectTerminationSignal();

}  // namespace plat::test
