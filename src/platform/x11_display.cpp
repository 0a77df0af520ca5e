// SDL's X display watched for windows destroyed from outside and for the
// loss of the connection.
#include "platform/x11_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace plat::x11 {
namespace {

constexpr int kMaxWatched = 16;
constexpr int kGlxErrorCount = 14;  // the GLX extension's error codes

struct WatchedWindow {
  SDL_Window* sdl;
  Window id;  // SDL makes the X window anew when a renderer needs another kind
  bool gone;
};

// The display SDL video talks to and the error handlers ours stand in front
// of. Reset by StopWatching, once the display's errors are handed back.
struct DisplayWatch {
  Display* display = nullptr;
  XErrorHandler previousError = nullptr;
  int glxFirstError = -1;  // none without the GLX extension
  WatchedWindow windows[kMaxWatched] = {};
  // Every X window our SDL windows have had: SDL's last requests on one it
  // has replaced or let go of may still draw errors.
  Window ours[4 * kMaxWatched] = {};
  int nextOurs = 0;
  // A window of ours vanished: SDL goes on with what its failed requests on
  // it left behind, and may name windows that never existed.
  bool vanished = false;
  bool lost = false;  // the server dropped the connection

  // Survive a reset: the connection handler is the process's, set once, and
  // a lost connection may be reported again while SDL closes it.
  bool ioHandlerSet = false;
  XIOErrorHandler previousIo = nullptr;
  Display* lostDisplay = nullptr;

  void Reset() {
    display = nullptr;
    previousError = nullptr;
    glxFirstError = -1;
    for (auto& w : windows) w = {};
    for (auto& id : ours) id = 0;
    nextOurs = 0;
    vanished = lost = false;
  }
};

DisplayWatch g_watch;

WatchedWindow* Find(SDL_Window* sdl) {
  for (auto& w : g_watch.windows) {
    if (w.sdl != nullptr && w.sdl == sdl) return &w;
  }
  return nullptr;
}

bool IsOurs(Window id) {
  for (Window known : g_watch.ours) {
    if (known != 0 && known == id) return true;
  }
  return false;
}

void NoteOurs(Window id) {
  if (IsOurs(id)) return;
  g_watch.ours[g_watch.nextOurs] = id;
  g_watch.nextOurs = (g_watch.nextOurs + 1) % (4 * kMaxWatched);
}

// The X window behind an SDL window as it is now.
bool ReadWindow(SDL_Window* sdl, Display** display, Window* id) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *id = info.info.x11.window;
  return true;
}

void Refresh(WatchedWindow& w) {
  Display* display = nullptr;
  Window id = 0;
  if (!w.gone && ReadWindow(w.sdl, &display, &id) && id != w.id) {
    w.id = id;
    NoteOurs(id);
  }
}

// The errors a request on a window that does not exist draws, from the core
// protocol or from GL's drawing into it.
bool NoSuchWindowError(const XErrorEvent& e) {
  return e.error_code == BadWindow || e.error_code == BadDrawable ||
         (g_watch.glxFirstError >= 0 && e.error_code >= g_watch.glxFirstError &&
          e.error_code < g_watch.glxFirstError + kGlxErrorCount);
}

// An error about a window of ours that no longer exists is that window's
// end, not the program's. Any other error is a fault: it goes on to the
// handlers before ours (SDL's, then Xlib's, which ends the process).
int OnError(Display* display, XErrorEvent* e) {
  if (display == g_watch.display && NoSuchWindowError(*e)) {
    // SDL may have made the window anew since it was last looked at (asking
    // SDL makes no request of the server).
    if (!IsOurs(e->resourceid)) {
      for (auto& w : g_watch.windows) {
        if (w.sdl != nullptr) Refresh(w);
      }
    }
    for (auto& w : g_watch.windows) {
      if (w.sdl != nullptr && w.id == e->resourceid) w.gone = g_watch.vanished = true;
    }
    if (IsOurs(e->resourceid) || g_watch.vanished) return 0;
  }
  return g_watch.previousError ? g_watch.previousError(display, e) : 0;
}

// A lost connection cannot be used again, but the program can still end in
// order without it: Xlib leaves every later request on it undone.
int OnIoError(Display* display) {
  if (display == g_watch.display && !g_watch.lost) {
    std::fputs("gralt: the connection to the display was lost; the program ends\n", stderr);
    g_watch.lost = true;
    g_watch.lostDisplay = display;
  }
  if (display == g_watch.display || display == g_watch.lostDisplay) return 0;
  return g_watch.previousIo ? g_watch.previousIo(display) : 0;
}

void StayAfterIoError(Display*, void*) {}

void StartWatching(Display* display) {
  g_watch.display = display;
  int opcode = 0, firstEvent = 0, firstError = 0;
  if (XQueryExtension(display, "GLX", &opcode, &firstEvent, &firstError)) {
    g_watch.glxFirstError = firstError;
  }
  g_watch.previousError = XSetErrorHandler(OnError);
  if (!g_watch.ioHandlerSet) {
    g_watch.previousIo = XSetIOErrorHandler(OnIoError);
    g_watch.ioHandlerSet = true;
  }
  XSetIOErrorExitHandler(display, StayAfterIoError, nullptr);
  // X's destruction notices reach us only as system events.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

}  // namespace

void WatchWindow(SDL_Window* window) {
  Display* display = nullptr;
  Window id = 0;
  if (window == nullptr || !ReadWindow(window, &display, &id)) return;
  if (g_watch.display == nullptr) StartWatching(display);
  if (display != g_watch.display) return;
  for (auto& w : g_watch.windows) {
    if (w.sdl == nullptr) {
      w = {window, id, false};
      NoteOurs(id);
      return;
    }
  }
}

void BeforeDestroy(SDL_Window* window) {
  WatchedWindow* w = Find(window);
  if (w == nullptr) return;
  Refresh(*w);
  if (!w->gone && !g_watch.lost) return;
  // SDL hides a window before destroying it and waits for the server to
  // report it unmapped, which never comes for a window that is not there:
  // the report is given here instead.
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = g_watch.display;
  unmapped.xunmap.event = w->id;
  unmapped.xunmap.window = w->id;
  XPutBackEvent(g_watch.display, &unmapped);
}

void ForgetWindow(SDL_Window* window) {
  if (WatchedWindow* w = Find(window)) *w = {};
}

void TakeSystemEvent(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || e.syswm.msg == nullptr ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11) {
    return;
  }
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify) return;
  // The notice of a window SDL replaced names the old one.
  for (auto& w : g_watch.windows) {
    if (w.sdl == nullptr) continue;
    Refresh(w);
    if (w.id == x.xdestroywindow.window) w.gone = g_watch.vanished = true;
  }
}

bool WindowGone(SDL_Window* window) {
  if (g_watch.display == nullptr) return false;
  if (g_watch.lost) return true;
  WatchedWindow* w = Find(window);
  if (w == nullptr) return false;
  Refresh(*w);
  return w->gone;
}

void StopWatching() {
  if (g_watch.display == nullptr) return;
  if (!g_watch.lost) XSync(g_watch.display, False);
  XSetErrorHandler(g_watch.previousError);
  SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
  g_watch.Reset();
}

}  // namespace plat::x11
