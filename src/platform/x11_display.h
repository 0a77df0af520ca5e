#pragma once
// The X display under SDL's video, watched for what Xlib would otherwise end
// the process over: a window of ours that another client destroys (an
// outside `windowclose`, a desktop that removes it) and a connection the
// server drops (a killed client). Both become "this window is gone", which
// the window layer turns into a close, so that the program ends in order.
//
// Everything here does nothing unless SDL's video driver is X11.
//
// Results: nothing to fail; WindowGone answers a question.
struct SDL_Window;
union SDL_Event;

namespace plat::x11 {

// Starts watching the window's X window (and, with the first window, the
// display's errors). BeforeDestroy right before SDL destroys it, and
// ForgetWindow after.
void WatchWindow(SDL_Window* window);
void BeforeDestroy(SDL_Window* window);
void ForgetWindow(SDL_Window* window);
// X's own events that SDL hands on as system events: a window's destruction.
void TakeSystemEvent(const SDL_Event& e);
// True once the window's X window no longer exists, or the display is lost.
bool WindowGone(SDL_Window* window);
// Takes in the errors still on their way, then gives the display's error
// handling back; called before SDL video stops.
void StopWatching();

}  // namespace plat::x11
