#pragma once
// Windows and the message queue, over SDL2 video and events.
//
// A window belongs to a registered class whose procedure receives its
// messages. The procedure runs synchronously inside CreateWindow (Create),
// DestroyWindow (Destroy), MoveWindow / SetWindowPos (Move and Size, each only
// when the client position or size really changed) and SendMessage; everything
// else arrives through the posted-message queue, which also receives the SDL
// events translated into messages (activation, close, paint, move, size,
// mouse, wheel, keys, characters as Shift-JIS bytes). A window that leaves
// the display (destroyed by another program, or the display lost) is sent
// kMsgClose through the queue.
//
// Geometry follows the classic model: a window has an outer rectangle in
// desktop coordinates and a frame that depends on its style; the SDL window
// stands for the client area. Full screen is a desktop-fullscreen SDL window
// whose client keeps the requested size: the picture is shown at the largest
// size that keeps its shape in the window as it really is (FitPicture),
// centred on black, and the mouse maps back through the same placement.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; windows come back as a
// handle (null on failure), a procedure's answer and counts as values.
#include <cstdint>

namespace plat {

using WindowHandle = void*;
using WindowProc = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

struct Rect {
  int left, top, right, bottom;
};

struct Message {
  WindowHandle window;  // null for a thread message
  uint32_t message;
  uintptr_t wParam;
  intptr_t lParam;
};

// Message numbers (the numbering programs and other processes share).
enum : uint32_t {
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgMove = 0x0003,
  kMsgSize = 0x0005,
  kMsgActivate = 0x0006,
  kMsgPaint = 0x000F,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgActivateApp = 0x001C,
  kMsgSetCursor = 0x0020,
  kMsgDisplayChange = 0x007E,
  kMsgKeyDown = 0x0100,
  kMsgKeyUp = 0x0101,
  kMsgChar = 0x0102,
  kMsgSysKeyDown = 0x0104,
  kMsgSysKeyUp = 0x0105,
  kMsgSysChar = 0x0106,
  kMsgImeStartComposition = 0x010D,
  kMsgImeEndComposition = 0x010E,
  kMsgImeComposition = 0x010F,
  kMsgCommand = 0x0111,
  kMsgSysCommand = 0x0112,
  kMsgMouseMove = 0x0200,
  kMsgLButtonDown = 0x0201,
  kMsgLButtonUp = 0x0202,
  kMsgRButtonDown = 0x0204,
  kMsgRButtonUp = 0x0205,
  kMsgMButtonDown = 0x0207,
  kMsgMButtonUp = 0x0208,
  kMsgMouseWheel = 0x020A,
  kMsgMoving = 0x0216,
  kMsgImeSetContext = 0x0281,
  kMsgImeNotify = 0x0282,
  kMsgMciNotify = 0x03B9,
};

// Size kinds (wParam of kMsgSize), activation states, system commands.
enum : uint32_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum : uint32_t { kInactive = 0, kActive = 1 };
enum : uint32_t { kCmdClose = 0xF060, kCmdScreenSave = 0xF140 };

// Window styles.
enum : uint32_t {
  kStylePopup = 0x80000000u,
  kStyleVisible = 0x10000000u,
  kStyleCaption = 0x00C00000u,
  kStyleBorder = 0x00800000u,
  kStyleDialogFrame = 0x00400000u,
  kStyleSysMenu = 0x00080000u,
  kStyleThickFrame = 0x00040000u,
  kStyleMinimizeBox = 0x00020000u,
  kStyleMaximizeBox = 0x00010000u,
  kExStyleTopmost = 0x00000008u,
  kExStyleToolWindow = 0x00000080u,
  kExStyleWindowEdge = 0x00000100u,
  kExStyleClientEdge = 0x00000200u,
};

// Virtual key codes of the keys the translation knows.
enum : uint32_t {
  kKeyBack = 0x08,
  kKeyTab = 0x09,
  kKeyReturn = 0x0D,
  kKeyShift = 0x10,
  kKeyControl = 0x11,
  kKeyAlt = 0x12,
  kKeyEscape = 0x1B,
  kKeySpace = 0x20,
  kKeyLeft = 0x25,
  kKeyUp = 0x26,
  kKeyRight = 0x27,
  kKeyDown = 0x28,
  kKeyDelete = 0x2E,
  kKeyF1 = 0x70,  // F1 to F12 follow in order
};

// A filter for PeekMessage: only messages posted without a window.
inline WindowHandle const kThreadMessages = reinterpret_cast<WindowHandle>(intptr_t{-1});

// ---- classes and windows --------------------------------------------------------
// Fault::WindowRegisterClass. Fails when the name is registered already.
bool RegisterWindowClass(const char* name, WindowProc proc, int iconId, bool nullBackground);
// Fails while windows of the class exist or when it is not registered.
bool UnregisterWindowClass(const char* name);
bool SetWindowClassIcon(const char* name, int iconId);

// Fault::WindowCreate. Calls the procedure with kMsgCreate before it returns.
// The title is Shift-JIS. `menu` only says whether the frame holds a menu bar.
WindowHandle CreateWindow(const char* className, const char* title, uint32_t style,
                          uint32_t exStyle, int x, int y, int width, int height, void* menu);
// Calls the procedure with kMsgDestroy, then removes the window and its
// queued messages. False for a handle that names no window.
bool DestroyWindow(WindowHandle window);
bool IsWindow(WindowHandle window);

// ---- messages -------------------------------------------------------------------
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// window null posts a thread message. False for a window that does not exist.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void PostQuitMessage(int exitCode);
// filter: null any message of the thread; kThreadMessages only thread
// messages; else only that window's. Translates pending SDL events first,
// unless the filter is a window not shown (SDL has none for it).
bool PeekMessage(Message* out, WindowHandle filter, bool remove);
intptr_t DispatchMessage(const Message& message);
// Waits until a message or an event is there for the thread, or until the
// millisecond tick reads `tick`, whichever comes first; true when one is
// there (it stays queued). Under the virtual clock it does not wait: when
// nothing is there the clock moves on to the tick, as SleepUntil moves it.
bool WaitForMessageUntil(uint32_t tick);
// Messages that exist only when asked for (socket events): a removing
// PeekMessage for one window asks the source when the queue holds nothing for
// that window, so such a message never waits in the queue. The source fills
// `out` and returns true to hand one over. Null removes it.
using MessageSource = bool (*)(WindowHandle window, Message* out);
void SetMessageSource(MessageSource source);
// What a window does with a message its procedure leaves alone: a close
// destroys it, a close command closes it; everything else yields 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// ---- geometry and appearance ----------------------------------------------------
bool SetWindowTitle(WindowHandle window, const char* sjisTitle);
bool GetWindowRect(WindowHandle window, Rect* out);   // desktop coordinates
bool GetClientRect(WindowHandle window, Rect* out);   // (0, 0, width, height)
bool ClientToScreen(WindowHandle window, int* x, int* y);
// Enlarges a client rectangle to the outer rectangle of a window of that style.
void AdjustWindowRect(Rect* rect, uint32_t style, bool menu, uint32_t exStyle);
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
bool SetWindowStyle(WindowHandle window, uint32_t style, uint32_t exStyle);
// Position and outer size; topmost raises the window above the others.
bool SetWindowPos(WindowHandle window, int x, int y, int width, int height, bool topmost);
// Desktop-fullscreen presentation of the client area (true) or a plain window.
bool SetWindowFullScreen(WindowHandle window, bool fullScreen);
bool BringWindowToFront(WindowHandle window);
// Where a picture of pictureW x pictureH lands in an area of areaW x areaH:
// the largest size that keeps its shape, centred. Empty when either is.
Rect FitPicture(int areaW, int areaH, int pictureW, int pictureH);
// The picture pixel that a picture of pictureLength pixels, shown
// shownLength pixels long, shows at `offset` (0 .. shownLength - 1) along
// that side: the one under the shown pixel's centre. Presentation draws by
// it and the mouse maps back by it, so the two always agree.
int ShownPicturePixel(int offset, int shownLength, int pictureLength);
// The SDL window behind a window (for presentation), or null (also once the
// window has left the display).
void* GetSdlWindow(WindowHandle window);

// ---- cursor and mouse -----------------------------------------------------------
// Counted like the classic cursor: shown while the count is 0 or more.
int ShowCursor(bool show);
void GetCursorPos(int* x, int* y);  // desktop coordinates
void SetCursorPos(int x, int y);
int GetMouseButtonState();  // bit 1 left, 2 right, 4 middle

// ---- termination signals -------------------------------------------------------
// From now on SIGINT, SIGTERM and SIGHUP close the first window as its close
// button does (the message arrives with the next events), so that a program
// ended from a terminal shuts down in order. A second signal of the same
// kind ends the process at once.
void CloseWindowsOnTerminationSignals();

}  // namespace plat
