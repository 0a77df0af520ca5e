#pragma once
// What the rest of the library calls of the core beyond the public API
// (include/gralt.h, which already offers the main window, the window mode,
// message servicing, the log and the fatal-error exit). Everything else of
// the core is private to src/core/.

// True while the shut-down sequence runs: nothing may wait for the program
// to become active again then.
bool IsShutdownRunning();
