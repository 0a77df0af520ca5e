// Windows, classes and the message queue over SDL2.
#include "platform/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/ime.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "platform/x11_display.h"

namespace plat {
namespace {

constexpr int kMaxClasses = 8;
constexpr int kMaxWindows = 16;
constexpr int kCaptionHeight = 19;
constexpr int kToolCaptionHeight = 15;
constexpr int kMenuHeight = 19;

struct WindowClassRecord {
  bool used;
  char name[64];
  WindowProc proc;
  int iconId;
  bool nullBackground;
};

struct WindowRecord {
  bool used;
  int classIndex;
  uint32_t style, exStyle;
  int x, y, width, height;  // outer rectangle, desktop coordinates
  bool menu;
  bool fullScreen;
  bool shown;  // its SDL window was shown (windows are never hidden again)
  bool goneClosed;  // its SDL window vanished from the display; the close is posted
  SDL_Window* sdl;
};

// The window layer: classes, windows, the message queue, cursor and mouse.
// Reset by ResetWindows (test teardown) once it has destroyed the SDL
// windows; the library itself unregisters what it registered.
struct WindowLayerState {
  WindowClassRecord classes[kMaxClasses];
  WindowRecord windows[kMaxWindows];
  std::deque<Message> queue;
  int cursorCount = 0;
  int mouseX = 0, mouseY = 0;  // client coordinates of the window under the mouse
  int mouseButtons = 0;

  // Survive a reset: SDL video runs until no class or window is left, and
  // the message source stays the library's.
  bool videoStarted = false;
  MessageSource messageSource = nullptr;

  void Reset() {
    for (auto& w : windows) w = {};
    for (auto& c : classes) c = {};
    queue.clear();
    cursorCount = 0;
    mouseX = mouseY = 0;
    mouseButtons = 0;
  }
};

WindowLayerState g_win;

// The window manager the tests stand in for SDL's (see testing_window.h);
// reset by ResetWindows.
struct FullScreenControls {
  test::FullScreenAnswer answer = test::FullScreenAnswer::Driver;
  int grantW = 0, grantH = 0;

  void Reset() { *this = FullScreenControls{}; }
};

FullScreenControls g_fullScreenControls;

// The pointer's desktop position the tests stand in for the display's (see
// testing_window.h); reset by ResetWindows.
struct PointerControls {
  bool placed = false;
  int x = 0, y = 0;

  void Reset() { *this = PointerControls{}; }
};

PointerControls g_pointerControls;

// How the first window first appeared (see testing_window.h); reset by
// ResetWindows.
struct AppearanceControls {
  bool keep = false;
  bool seen = false;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  void Reset() { *this = AppearanceControls{}; }
};

AppearanceControls g_appearance;

// Set from a signal handler, so an object of its own; never reset (a signal
// not yet delivered stays pending).
volatile std::sig_atomic_t g_terminationSignal = 0;

void OnTerminationSignal(int) { g_terminationSignal = 1; }

WindowRecord* Find(WindowHandle window) {
  auto* w = static_cast<WindowRecord*>(window);
  if (w < g_win.windows || w >= g_win.windows + kMaxWindows || !w->used) return nullptr;
  return w;
}

// SDL leaves a window's renderer, and the textures made on it, behind when
// the window goes.
void DestroySdlWindow(SDL_Window* sdl) {
  if (SDL_Renderer* renderer = SDL_GetRenderer(sdl)) SDL_DestroyRenderer(renderer);
  x11::BeforeDestroy(sdl);
  SDL_DestroyWindow(sdl);
  x11::ForgetWindow(sdl);
}

// For ReadFirstAppearance: the window's size and what its renderer is about
// to show as it appears.
void NoteAppearance(const WindowRecord& w, SDL_Renderer* renderer) {
  g_appearance.seen = true;
  SDL_GetWindowSizeInPixels(w.sdl, &g_appearance.width, &g_appearance.height);
  std::vector<uint32_t>& p = g_appearance.pixels;
  p.assign(static_cast<size_t>(g_appearance.width) * static_cast<size_t>(g_appearance.height), 0);
  if (renderer == nullptr ||
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, p.data(), g_appearance.width * 4) != 0) {
    p.clear();
  }
  for (uint32_t& v : p) v &= 0xFFFFFFu;
}

// A window first appears in its class's background: black, as the
// library's class asks, rather than whatever the desktop left there until
// the first frame. The renderer is made while the window is hidden, because
// making one can make the window anew.
void Show(WindowRecord& w) {
  SDL_Renderer* background = nullptr;
  if (!w.shown && !g_win.classes[w.classIndex].nullBackground) {
    background = SDL_GetRenderer(w.sdl);
    if (background == nullptr) background = SDL_CreateRenderer(w.sdl, -1, 0);
  }
  const bool first = !w.shown;
  SDL_ShowWindow(w.sdl);
  w.shown = true;
  if (background != nullptr) {
    SDL_SetRenderDrawColor(background, 0, 0, 0, 255);
    SDL_RenderClear(background);
  }
  if (first && g_appearance.keep && !g_appearance.seen) NoteAppearance(w, background);
  if (background != nullptr) SDL_RenderPresent(background);
}

int FindClass(const char* name) {
  for (int i = 0; i < kMaxClasses; ++i) {
    if (g_win.classes[i].used && std::strcmp(g_win.classes[i].name, name) == 0) return i;
  }
  return -1;
}

bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] != '\0';
}

// Without a display SDL falls back on a driver that shows nothing, and the
// program would run unseen until killed. Such a driver is taken only when
// it was asked for (the tests ask for the dummy one).
bool ShowsNothingUnasked() {
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool blind = driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                     std::strcmp(driver, "dummy") == 0;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  return blind && (asked == nullptr || asked[0] == '\0');
}

void ReportNoDisplay() {
  const bool x = IsSet("DISPLAY"), wayland = IsSet("WAYLAND_DISPLAY");
  char tried[256];
  if (!x && !wayland) {
    std::snprintf(tried, sizeof tried, "DISPLAY and WAYLAND_DISPLAY are unset");
  } else if (x && wayland) {
    std::snprintf(tried, sizeof tried, "neither DISPLAY=%.80s nor WAYLAND_DISPLAY=%.80s opens",
                  std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  } else {
    const char* name = x ? "DISPLAY" : "WAYLAND_DISPLAY";
    std::snprintf(tried, sizeof tried, "%s=%.80s does not open", name, std::getenv(name));
  }
  std::fprintf(stderr, "gralt: no display found (%s); set SDL_VIDEODRIVER to start without one\n",
               tried);
}

bool StartVideo() {
  if (g_win.videoStarted) return true;
  // The library must not take the process's signals for itself.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "gralt: video does not start: %s\n", SDL_GetError());
    return false;
  }
  if (ShowsNothingUnasked()) {
    ReportNoDisplay();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  g_win.videoStarted = true;
  return true;
}

void StopVideoWhenIdle() {
  if (!g_win.videoStarted) return;
  for (const auto& c : g_win.classes) {
    if (c.used) return;
  }
  for (const auto& w : g_win.windows) {
    if (w.used) return;
  }
  x11::StopWatching();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  g_win.videoStarted = false;
}

// The frame of a window of that style: left, top, right, bottom thickness.
Rect Frame(uint32_t style, bool menu, uint32_t exStyle) {
  int edge = 0;
  if (style & kStyleThickFrame) {
    edge = 4;
  } else if (style & kStyleDialogFrame) {
    edge = 3;
  } else if (style & kStyleBorder) {
    edge = 1;
  }
  if (exStyle & kExStyleClientEdge) edge += 2;
  int top = edge;
  if ((style & kStyleCaption) == kStyleCaption) {
    top += (exStyle & kExStyleToolWindow) ? kToolCaptionHeight : kCaptionHeight;
  }
  if (menu) top += kMenuHeight;
  return {edge, top, edge, edge};
}

Rect ClientOf(const WindowRecord& w) {
  Rect f = Frame(w.style, w.menu, w.exStyle);
  int cw = w.width - f.left - f.right;
  int ch = w.height - f.top - f.bottom;
  return {w.x + f.left, w.y + f.top, w.x + f.left + (cw > 0 ? cw : 0),
          w.y + f.top + (ch > 0 ? ch : 0)};
}

intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                               static_cast<uint16_t>(x));
}

void ApplyToSdl(WindowRecord& w) {
  if (w.sdl == nullptr || w.fullScreen) return;
  Rect c = ClientOf(w);
  int cw = c.right - c.left, ch = c.bottom - c.top;
  SDL_SetWindowSize(w.sdl, cw > 0 ? cw : 1, ch > 0 ? ch : 1);
  SDL_SetWindowPosition(w.sdl, c.left, c.top);
  if (w.style & kStyleVisible) Show(w);
}

// Moves and resizes, then tells the procedure what changed for the client.
void Reshape(WindowRecord& w, int x, int y, int width, int height) {
  Rect before = ClientOf(w);
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  ApplyToSdl(w);
  Rect after = ClientOf(w);
  WindowHandle h = &w;
  if (after.left != before.left || after.top != before.top) {
    SendMessage(h, kMsgMove, 0, PackPoint(after.left, after.top));
  }
  if (Find(h) && (after.right - after.left != before.right - before.left ||
                  after.bottom - after.top != before.bottom - before.top)) {
    SendMessage(h, kMsgSize, kSizeRestored,
                PackPoint(after.right - after.left, after.bottom - after.top));
  }
}

WindowRecord* FromSdlId(uint32_t id) {
  for (auto& w : g_win.windows) {
    if (w.used && w.sdl && SDL_GetWindowID(w.sdl) == id) return &w;
  }
  for (auto& w : g_win.windows) {
    if (w.used) return &w;
  }
  return nullptr;
}

// Where a full-screen client's picture lies in its SDL window, in the
// window's units; false when the window is not full screen.
bool ShownClient(const WindowRecord& w, Rect* shown, int* cw, int* ch) {
  if (!w.fullScreen || w.sdl == nullptr) return false;
  Rect c = ClientOf(w);
  *cw = c.right - c.left;
  *ch = c.bottom - c.top;
  int aw = 0, ah = 0;
  SDL_GetWindowSize(w.sdl, &aw, &ah);
  *shown = FitPicture(aw, ah, *cw, *ch);
  return shown->right > shown->left && shown->bottom > shown->top;
}

// Where the pointer is relative to a window's client area, also outside
// it, on displays that can tell. Mouse events stop at the window's edge,
// and SDL's desktop position of the pointer follows only the raw motion
// events, which some X servers never send for a pointer moved by another
// program: the X server is asked itself.
bool PointerInClient(const WindowRecord& w, int* x, int* y) {
  if (g_pointerControls.placed) {
    int sx = 0, sy = 0;
    SDL_GetWindowPosition(w.sdl, &sx, &sy);
    *x = g_pointerControls.x - sx;
    *y = g_pointerControls.y - sy;
    return true;
  }
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(w.sdl, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  // SDL has loaded the X library already; no link of our own to it.
  static const auto queryPointer = [] {
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    return x11 ? reinterpret_cast<decltype(&XQueryPointer)>(dlsym(x11, "XQueryPointer")) : nullptr;
  }();
  if (queryPointer == nullptr) return false;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0;
  unsigned int buttons = 0;
  // False when the pointer is on another screen of the display.
  return queryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &rootX, &rootY, x, y,
                      &buttons) != 0;
#else
  return false;
#endif
}

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }

// Mouse position in the client's own units: through the picture's placement
// in full screen, onto its nearest edge from the bars around it.
void ClientMouse(WindowRecord& w, int sx, int sy, int* x, int* y) {
  Rect p;
  int cw = 0, ch = 0;
  if (!ShownClient(w, &p, &cw, &ch)) {
    *x = sx;
    *y = sy;
    return;
  }
  const int pw = p.right - p.left, ph = p.bottom - p.top;
  *x = ShownPicturePixel(Clamp(sx - p.left, 0, pw - 1), pw, cw);
  *y = ShownPicturePixel(Clamp(sy - p.top, 0, ph - 1), ph, ch);
}

// The first shown pixel, along one side, that shows picture pixel c (or the
// first one after it, where a shrunken picture skips c).
int FirstShownOffset(int c, int shownLength, int pictureLength) {
  // ShownPicturePixel(i) >= c exactly when (2i + 1) * picture >= 2c * shown.
  const int64_t need = 2 * static_cast<int64_t>(c) * shownLength - pictureLength;
  const int64_t twice = 2 * static_cast<int64_t>(pictureLength);
  const int64_t i = need <= 0 ? 0 : (need + twice - 1) / twice;
  return static_cast<int>(std::min<int64_t>(i, shownLength - 1));
}

void Post(WindowRecord* w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (w) g_win.queue.push_back({w, message, wParam, lParam});
}

uint32_t VirtualKey(SDL_Keycode sym) {
  if (sym >= SDLK_a && sym <= SDLK_z) return 'A' + static_cast<uint32_t>(sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9) return '0' + static_cast<uint32_t>(sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return kKeyF1 + static_cast<uint32_t>(sym - SDLK_F1);
  switch (sym) {
    case SDLK_BACKSPACE: return kKeyBack;
    case SDLK_TAB: return kKeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kKeyReturn;
    case SDLK_ESCAPE: return kKeyEscape;
    case SDLK_SPACE: return kKeySpace;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_UP: return kKeyUp;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_DELETE: return kKeyDelete;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return kKeyShift;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return kKeyControl;
    case SDLK_LALT:
    case SDLK_RALT: return kKeyAlt;
    default: return 0;
  }
}

void TranslateKey(const SDL_KeyboardEvent& e) {
  WindowRecord* w = FromSdlId(e.windowID);
  uint32_t vk = VirtualKey(e.keysym.sym);
  if (w == nullptr || vk == 0) return;
  bool alt = (e.keysym.mod & KMOD_ALT) != 0 && vk != kKeyAlt;
  bool down = e.type == SDL_KEYDOWN;
  Post(w, down ? (alt ? kMsgSysKeyDown : kMsgKeyDown) : (alt ? kMsgSysKeyUp : kMsgKeyUp), vk,
       down ? 1 : static_cast<intptr_t>(0xC0000001u));
  // Keys that type a control code produce it as a character, as translation
  // of key messages does; printable text comes from text-input events.
  if (down && (vk == kKeyBack || vk == kKeyTab || vk == kKeyReturn || vk == kKeyEscape)) {
    Post(w, alt ? kMsgSysChar : kMsgChar, vk, 1);
  }
}

void TranslateText(const SDL_TextInputEvent& e) {
  WindowRecord* w = FromSdlId(e.windowID);
  if (w == nullptr || TranslateImeCommit(w, e.text)) return;
  char sjis[sizeof e.text * 2];
  size_t n = Utf8ToSjis(e.text, sjis, sizeof sjis);
  for (size_t i = 0; i < n; ++i) Post(w, kMsgChar, static_cast<unsigned char>(sjis[i]), 1);
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  WindowRecord* w = FromSdlId(e.windowID);
  if (w == nullptr) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Post(w, kMsgActivateApp, 1, 0);
      Post(w, kMsgActivate, kActive, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      Post(w, kMsgActivateApp, 0, 0);
      Post(w, kMsgActivate, kInactive, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Post(w, kMsgSysCommand, kCmdClose, 0);
      break;
    case SDL_WINDOWEVENT_EXPOSED:
      Post(w, kMsgPaint, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED: {
      if (w->fullScreen) break;
      Rect c = ClientOf(*w);
      if (c.left == e.data1 && c.top == e.data2) break;  // our own move
      w->x += e.data1 - c.left;
      w->y += e.data2 - c.top;
      Post(w, kMsgMove, 0, PackPoint(e.data1, e.data2));
      break;
    }
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      if (w->fullScreen) break;
      Rect c = ClientOf(*w);
      int dw = e.data1 - (c.right - c.left), dh = e.data2 - (c.bottom - c.top);
      if (dw == 0 && dh == 0) break;  // our own resize
      w->width += dw;
      w->height += dh;
      Post(w, kMsgSize, kSizeRestored, PackPoint(e.data1, e.data2));
      break;
    }
    case SDL_WINDOWEVENT_MAXIMIZED: {
      Rect c = ClientOf(*w);
      Post(w, kMsgSize, kSizeMaximized, PackPoint(c.right - c.left, c.bottom - c.top));
      break;
    }
    default:
      break;
  }
}

void TranslateMouse(const SDL_Event& e) {
  uint32_t id = e.type == SDL_MOUSEMOTION ? e.motion.windowID
                : e.type == SDL_MOUSEWHEEL ? e.wheel.windowID
                                           : e.button.windowID;
  WindowRecord* w = FromSdlId(id);
  if (w == nullptr) return;
  if (e.type == SDL_MOUSEWHEEL) {
    int delta = (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y) * 120;
    uintptr_t wParam = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(delta)))
                       << 16;
    Post(w, kMsgMouseWheel, wParam, PackPoint(g_win.mouseX, g_win.mouseY));
    return;
  }
  if (e.type == SDL_MOUSEMOTION) {
    ClientMouse(*w, e.motion.x, e.motion.y, &g_win.mouseX, &g_win.mouseY);
    Post(w, kMsgMouseMove, static_cast<uintptr_t>(g_win.mouseButtons), PackPoint(g_win.mouseX, g_win.mouseY));
    return;
  }
  ClientMouse(*w, e.button.x, e.button.y, &g_win.mouseX, &g_win.mouseY);
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  int bit;
  uint32_t message;
  switch (e.button.button) {
    case SDL_BUTTON_LEFT: bit = 1; message = down ? kMsgLButtonDown : kMsgLButtonUp; break;
    case SDL_BUTTON_RIGHT: bit = 2; message = down ? kMsgRButtonDown : kMsgRButtonUp; break;
    case SDL_BUTTON_MIDDLE: bit = 4; message = down ? kMsgMButtonDown : kMsgMButtonUp; break;
    default: return;
  }
  g_win.mouseButtons = down ? (g_win.mouseButtons | bit) : (g_win.mouseButtons & ~bit);
  Post(w, message, static_cast<uintptr_t>(g_win.mouseButtons), PackPoint(g_win.mouseX, g_win.mouseY));
}

// A termination signal closes the first window that is on screen, as its
// close button would; it waits while there is none.
void TranslateTerminationSignal() {
  if (!g_terminationSignal) return;
  for (auto& w : g_win.windows) {
    if (w.used && w.sdl) {
      g_terminationSignal = 0;
      Post(&w, kMsgSysCommand, kCmdClose, 0);
      return;
    }
  }
}

// A window that vanished from the display (destroyed by another program, or
// the display itself lost) is closed as the program would close it: the
// close reaches its procedure even where the system close command is
// refused, since no window is left to keep on running in.
void CloseVanishedWindows() {
  for (auto& w : g_win.windows) {
    if (w.used && w.sdl && !w.goneClosed && x11::WindowGone(w.sdl)) {
      w.goneClosed = true;
      Post(&w, kMsgClose, 0, 0);
    }
  }
}

// Scripted typing of the tests (see testing_window.h); reset by ResetWindows.
struct TypingScript {
  std::deque<std::vector<SDL_Event>> steps;
  bool (*gate)() = nullptr;

  void Reset() { *this = TypingScript{}; }
};

TypingScript g_script;

void ReleaseScriptStep() {
  if (g_script.steps.empty() || !g_win.queue.empty()) return;
  if (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return;
  if (g_script.gate != nullptr && !g_script.gate()) return;
  for (SDL_Event& e : g_script.steps.front()) SDL_PushEvent(&e);
  g_script.steps.pop_front();
}

void TranslateEvents() {
  if (!g_win.videoStarted) return;
  TranslateTerminationSignal();
  ReleaseScriptStep();
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
      case SDL_KEYDOWN:
      case SDL_KEYUP: TranslateKey(e.key); break;
      case SDL_TEXTINPUT: TranslateText(e.text); break;
      case SDL_TEXTEDITING:
        TranslateImeEditing(FromSdlId(e.edit.windowID), e.edit.text, e.edit.start);
        break;
      case SDL_TEXTEDITING_EXT:
        TranslateImeEditing(FromSdlId(e.editExt.windowID), e.editExt.text, e.editExt.start);
        SDL_free(e.editExt.text);
        break;
      case SDL_MOUSEMOTION:
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEWHEEL: TranslateMouse(e); break;
      case SDL_SYSWMEVENT: x11::TakeSystemEvent(e); break;
      default: break;  // SDL_QUIT included: each window is closed on its own
    }
  }
  CloseVanishedWindows();
}

bool Matches(const Message& m, WindowHandle filter) {
  if (filter == nullptr) return true;
  if (filter == kThreadMessages) return m.window == nullptr;
  return m.window == filter;
}

}  // namespace

bool RegisterWindowClass(const char* name, WindowProc proc, int iconId, bool nullBackground) {
  if (ShouldFail(Fault::WindowRegisterClass)) return false;
  if (name == nullptr || proc == nullptr || FindClass(name) >= 0) return false;
  for (auto& c : g_win.classes) {
    if (c.used) continue;
    if (!StartVideo()) return false;
    c.used = true;
    std::snprintf(c.name, sizeof c.name, "%s", name);
    c.proc = proc;
    c.iconId = iconId;
    c.nullBackground = nullBackground;
    return true;
  }
  return false;
}

bool UnregisterWindowClass(const char* name) {
  int index = FindClass(name);
  if (index < 0) return false;
  for (const auto& w : g_win.windows) {
    if (w.used && w.classIndex == index) return false;
  }
  g_win.classes[index] = {};
  StopVideoWhenIdle();
  return true;
}

bool SetWindowClassIcon(const char* name, int iconId) {
  int index = FindClass(name);
  if (index < 0) return false;
  g_win.classes[index].iconId = iconId;
  return true;
}

WindowHandle CreateWindow(const char* className, const char* title, uint32_t style,
                          uint32_t exStyle, int x, int y, int width, int height, void* menu) {
  int index = FindClass(className);
  if (index < 0 || ShouldFail(Fault::WindowCreate)) return nullptr;
  WindowRecord* w = nullptr;
  for (auto& slot : g_win.windows) {
    if (!slot.used) {
      w = &slot;
      break;
    }
  }
  if (w == nullptr) return nullptr;
  *w = {};
  w->classIndex = index;
  w->style = style;
  w->exStyle = exStyle;
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  w->menu = menu != nullptr;
  Rect c = ClientOf(*w);
  char utf8[1024];
  SjisToUtf8(title ? title : "", utf8, sizeof utf8);
  int cw = c.right - c.left, ch = c.bottom - c.top;
  w->sdl = SDL_CreateWindow(utf8, c.left, c.top, cw > 0 ? cw : 1, ch > 0 ? ch : 1,
                            SDL_WINDOW_HIDDEN);
  if (w->sdl == nullptr) return nullptr;
  x11::WatchWindow(w->sdl);
  w->used = true;
  if (style & kStyleVisible) Show(*w);
  SendMessage(w, kMsgCreate, 0, 0);
  return Find(w) ? w : nullptr;
}

bool DestroyWindow(WindowHandle window) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  SendMessage(window, kMsgDestroy, 0, 0);
  if (w->sdl) DestroySdlWindow(w->sdl);
  *w = {};
  for (auto it = g_win.queue.begin(); it != g_win.queue.end();) {
    it = it->window == window ? g_win.queue.erase(it) : it + 1;
  }
  StopVideoWhenIdle();
  return true;
}

bool IsWindow(WindowHandle window) { return Find(window) != nullptr; }

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return 0;
  return g_win.classes[w->classIndex].proc(window, message, wParam, lParam);
}

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (window != nullptr && Find(window) == nullptr) return false;
  g_win.queue.push_back({window, message, wParam, lParam});
  return true;
}

void PostQuitMessage(int exitCode) {
  g_win.queue.push_back({nullptr, kMsgQuit, static_cast<uintptr_t>(exitCode), 0});
}

void SetMessageSource(MessageSource source) { g_win.messageSource = source; }

bool PeekMessage(Message* out, WindowHandle filter, bool remove) {
  // SDL has nothing for a window that was never shown (the socket window is
  // peeked at in every network call), so only other peeks pump its events.
  WindowRecord* only = filter == kThreadMessages ? nullptr : Find(filter);
  if (only == nullptr || only->shown) {
    TranslateEvents();
  }
  for (auto it = g_win.queue.begin(); it != g_win.queue.end(); ++it) {
    if (!Matches(*it, filter)) continue;
    *out = *it;
    if (remove) g_win.queue.erase(it);
    return true;
  }
  if (remove && g_win.messageSource && filter != kThreadMessages && Find(filter)) {
    return g_win.messageSource(filter, out);
  }
  return false;
}

bool WaitForMessageUntil(uint32_t tick) {
  TranslateEvents();
  if (!g_win.queue.empty()) return true;
  const int32_t left = static_cast<int32_t>(tick - TimeGetTime());
  if (left <= 0) return false;
  // SDL blocks on the display connection, waking for input, window events
  // and signals, to within about a millisecond; the last one is slept to
  // the tick exactly.
  if (g_win.videoStarted && !ClockIsVirtual() && left > 1 && SDL_WaitEventTimeout(nullptr, left - 1) == 1) {
    return true;
  }
  SleepUntil(tick);
  return false;
}

intptr_t DispatchMessage(const Message& message) {
  if (message.window == nullptr) return 0;
  return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t) {
  switch (message) {
    case kMsgClose:
      DestroyWindow(window);
      break;
    case kMsgSysCommand:
      if ((wParam & 0xFFF0) == kCmdClose) SendMessage(window, kMsgClose, 0, 0);
      break;
    default:
      break;
  }
  return 0;
}

bool SetWindowTitle(WindowHandle window, const char* sjisTitle) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  char utf8[1024];
  SjisToUtf8(sjisTitle ? sjisTitle : "", utf8, sizeof utf8);
  SDL_SetWindowTitle(w->sdl, utf8);
  return true;
}

bool GetWindowRect(WindowHandle window, Rect* out) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  *out = {w->x, w->y, w->x + w->width, w->y + w->height};
  return true;
}

bool GetClientRect(WindowHandle window, Rect* out) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  Rect c = ClientOf(*w);
  *out = {0, 0, c.right - c.left, c.bottom - c.top};
  return true;
}

bool ClientToScreen(WindowHandle window, int* x, int* y) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  Rect c = ClientOf(*w);
  *x += c.left;
  *y += c.top;
  return true;
}

void AdjustWindowRect(Rect* rect, uint32_t style, bool menu, uint32_t exStyle) {
  Rect f = Frame(style, menu, exStyle);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
}

bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  Reshape(*w, x, y, width, height);
  return true;
}

bool SetWindowStyle(WindowHandle window, uint32_t style, uint32_t exStyle) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  w->style = style;
  w->exStyle = exStyle;
  if (w->sdl) {
    SDL_SetWindowBordered(w->sdl, (style & kStyleCaption) ? SDL_TRUE : SDL_FALSE);
    if (style & kStyleVisible) Show(*w);
  }
  return true;
}

bool SetWindowPos(WindowHandle window, int x, int y, int width, int height, bool topmost) {
  WindowRecord* w = Find(window);
  if (w == nullptr) return false;
  Reshape(*w, x, y, width, height);
  if (topmost && Find(window) && w->sdl) SDL_RaiseWindow(w->sdl);
  return true;
}

bool SetWindowFullScreen(WindowHandle window, bool fullScreen) {
  WindowRecord* w = Find(window);
  if (w == nullptr || w->sdl == nullptr) return false;
  if (w->fullScreen == fullScreen) return true;
  w->fullScreen = fullScreen;
  // Entering or leaving full screen is this platform's display-mode change.
  Rect c = ClientOf(*w);
  Post(w, kMsgDisplayChange, 32, PackPoint(c.right - c.left, c.bottom - c.top));
  if (fullScreen) {
    // The desktop's geometry is asked for as a plain window first: without a
    // window manager nothing acts on the full-screen request, and SDL would
    // still report the desktop's size for a window that kept its own. A
    // window not shown yet appears only once it has its final size.
    SDL_Rect desktop;
    if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w->sdl), &desktop) == 0) {
      SDL_SetWindowBordered(w->sdl, SDL_FALSE);
      SDL_SetWindowPosition(w->sdl, desktop.x, desktop.y);
      SDL_SetWindowSize(w->sdl, desktop.w, desktop.h);
    }
    switch (g_fullScreenControls.answer) {
      case test::FullScreenAnswer::Driver:
        SDL_SetWindowFullscreen(w->sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        break;
      case test::FullScreenAnswer::Granted:
        SDL_SetWindowSize(w->sdl, g_fullScreenControls.grantW, g_fullScreenControls.grantH);
        break;
      case test::FullScreenAnswer::Ignored:
        break;
    }
    Show(*w);
  } else {
    SDL_SetWindowFullscreen(w->sdl, 0);
    SDL_SetWindowBordered(w->sdl, (w->style & kStyleCaption) ? SDL_TRUE : SDL_FALSE);
    ApplyToSdl(*w);
  }
  return true;
}

bool BringWindowToFront(WindowHandle window) {
  WindowRecord* w = Find(window);
  if (w == nullptr || w->sdl == nullptr) return false;
  SDL_RaiseWindow(w->sdl);
  return true;
}

Rect FitPicture(int areaW, int areaH, int pictureW, int pictureH) {
  if (areaW <= 0 || areaH <= 0 || pictureW <= 0 || pictureH <= 0) return {0, 0, 0, 0};
  int64_t w = areaW, h = areaH;
  // The side that runs out first sets the scale; the other follows it.
  if (w * pictureH <= h * pictureW) {
    h = w * pictureH / pictureW;
  } else {
    w = h * pictureW / pictureH;
  }
  int left = static_cast<int>((areaW - w) / 2), top = static_cast<int>((areaH - h) / 2);
  return {left, top, left + static_cast<int>(w), top + static_cast<int>(h)};
}

int ShownPicturePixel(int offset, int shownLength, int pictureLength) {
  if (shownLength <= 0) return 0;
  return static_cast<int>((2 * static_cast<int64_t>(offset) + 1) * pictureLength /
                          (2 * static_cast<int64_t>(shownLength)));
}

void* GetSdlWindow(WindowHandle window) {
  WindowRecord* w = Find(window);
  // Nothing is shown any more on a window that left the display.
  return w && w->sdl && !x11::WindowGone(w->sdl) ? w->sdl : nullptr;
}

int ShowCursor(bool show) {
  g_win.cursorCount += show ? 1 : -1;
  if (g_win.videoStarted) SDL_ShowCursor(g_win.cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return g_win.cursorCount;
}

void GetCursorPos(int* x, int* y) {
  int cx = g_win.mouseX, cy = g_win.mouseY;
  for (auto& w : g_win.windows) {
    if (w.used) {
      Rect c = ClientOf(w);
      if (!w.fullScreen) {
        // Where the display tells, the pointer wherever it is, not the
        // last point of a mouse event (which stops at the window's edge).
        int px = 0, py = 0;
        if (w.sdl && PointerInClient(w, &px, &py)) {
          cx = px;
          cy = py;
        }
        cx += c.left;
        cy += c.top;
      }
      break;
    }
  }
  *x = cx;
  *y = cy;
}

void SetCursorPos(int x, int y) {
  for (auto& w : g_win.windows) {
    if (!w.used) continue;
    Rect c = ClientOf(w);
    g_win.mouseX = w.fullScreen ? x : x - c.left;
    g_win.mouseY = w.fullScreen ? y : y - c.top;
    if (w.sdl) {
      int sx = g_win.mouseX, sy = g_win.mouseY;
      Rect p;
      int cw = 0, ch = 0;
      if (ShownClient(w, &p, &cw, &ch)) {
        // The first window pixel that reads back as this client point.
        sx = p.left + FirstShownOffset(Clamp(sx, 0, cw - 1), p.right - p.left, cw);
        sy = p.top + FirstShownOffset(Clamp(sy, 0, ch - 1), p.bottom - p.top, ch);
      }
      SDL_WarpMouseInWindow(w.sdl, sx, sy);
    }
    return;
  }
  g_win.mouseX = x;
  g_win.mouseY = y;
}

int GetMouseButtonState() { return g_win.mouseButtons; }

void CloseWindowsOnTerminationSignals() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

}  // namespace plat

// ---- test controls ---------------------------------------------------------------
namespace plat::test {
namespace {

uint32_t FirstSdlWindowId() {
  for (auto& w : g_win.windows) {
    if (w.used && w.sdl) return SDL_GetWindowID(w.sdl);
  }
  return 0;
}

void PushWindowEvent(uint8_t kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = kind;
  e.window.windowID = FirstSdlWindowId();
  SDL_PushEvent(&e);
}

SDL_Event TextEvent(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = FirstSdlWindowId();
  std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
  return e;
}

SDL_Event KeyEvent(int sdlKeycode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.windowID = FirstSdlWindowId();
  e.key.keysym.sym = sdlKeycode;
  e.key.keysym.scancode = SDL_GetScancodeFromKey(sdlKeycode);
  return e;
}

}  // namespace

void InjectActivation(bool active) {
  PushWindowEvent(active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

void InjectClose() { PushWindowEvent(SDL_WINDOWEVENT_CLOSE); }

void InjectTerminationSignal() { g_terminationSignal = 1; }

void InjectDisplayChange(int bits, int width, int height) {
  for (auto& w : g_win.windows) {
    if (w.used) {
      g_win.queue.push_back({&w, kMsgDisplayChange, static_cast<uintptr_t>(bits),
                         PackPoint(width, height)});
      return;
    }
  }
}

void InjectKey(int sdlKeycode, bool down, bool alt) {
  SDL_Event e = KeyEvent(sdlKeycode, down);
  e.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
  SDL_PushEvent(&e);
}

void InjectText(const char* utf8) {
  SDL_Event e = TextEvent(utf8);
  SDL_PushEvent(&e);
}

void InjectMouseWheel(int steps) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.windowID = FirstSdlWindowId();
  e.wheel.y = steps;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  SDL_PushEvent(&e);
}

void InjectMouseMove(int x, int y) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = FirstSdlWindowId();
  e.motion.x = x;
  e.motion.y = y;
  SDL_PushEvent(&e);
}

void AnswerFullScreen(FullScreenAnswer answer, int width, int height) {
  g_fullScreenControls.answer = answer;
  g_fullScreenControls.grantW = width > 0 ? width : 1;
  g_fullScreenControls.grantH = height > 0 ? height : 1;
}

void KeepFirstAppearance(bool on) { g_appearance.keep = on; }

bool ReadFirstAppearance(int* width, int* height, std::vector<uint32_t>* pixels) {
  if (!g_appearance.seen) return false;
  *width = g_appearance.width;
  *height = g_appearance.height;
  *pixels = g_appearance.pixels;
  return true;
}

void PlacePointerOnDesktop(int x, int y) {
  g_pointerControls.placed = true;
  g_pointerControls.x = x;
  g_pointerControls.y = y;
}

int QueuedMessageCount() {
  TranslateEvents();
  return static_cast<int>(g_win.queue.size());
}

void ResetWindows() {
  for (auto& w : g_win.windows) {
    if (w.used && w.sdl) DestroySdlWindow(w.sdl);
  }
  g_win.Reset();
  g_script.Reset();
  g_fullScreenControls.Reset();
  g_pointerControls.Reset();
  g_appearance.Reset();
  ResetIme();
  StopVideoWhenIdle();
}

void ScriptText(const char* utf8) { g_script.steps.push_back({TextEvent(utf8)}); }

void ScriptKey(int sdlKeycode) {
  g_script.steps.push_back({KeyEvent(sdlKeycode, true), KeyEvent(sdlKeycode, false)});
}

void ScriptEditing(const char* utf8, int cursorChars) {
  SDL_Event e{};
  e.type = SDL_TEXTEDITING;
  e.edit.windowID = FirstSdlWindowId();
  std::snprintf(e.edit.text, sizeof e.edit.text, "%s", utf8);
  e.edit.start = cursorChars;
  g_script.steps.push_back({e});
}

void SetScriptGate(bool (*ready)()) { g_script.gate = ready; }

int ScriptStepsLeft() { return static_cast<int>(g_script.steps.size()); }

}  // namespace plat::test
