// The drawing state: draw screen, draw area, blend and brightness settings,
// the graphics-disabled flag, the transparent colour for new graphics, and
// the small queries and locks that sit beside them.
#include <algorithm>

#include "graphics/graph_manage.h"

namespace {

// Every function here reads and writes the one shared GraphManage.DrawState through this accessor.
GraphDrawState& St() { return GraphManage.DrawState; }

// Calls a state slot on row 1 while Direct3D is usable, then on row 0.
template <typename Fn>
void BothRows(Fn fn) {
  // Row 1 is called first, and only while D3DUsable is set. Row 0 is always called, so a state
  // change reaches row 0 even without Direct3D.
  if (GraphManage.D3DUsable) fn(GraphBackEndTable[1]);
  fn(GraphBackEndTable[0]);
}

bool MaskBufferExists() { return GraphManage.MaskBuffer != nullptr; }

void CallMaskUse(int flag) {
  // Unlike BothRows, both rows are told the mask use whatever D3DUsable holds.
  GraphBackEndTable[0].SetMaskScreenUse(flag);
  GraphBackEndTable[1].SetMaskScreenUse(flag);
}

// The size of a draw-screen value; false when it names nothing sized.
bool ScreenSizeOf(int screen, int* w, int* h) {
  // The values -4 and -2 take the screen's size, and any other value must be a graph handle that
  // GetGraphData resolves. On false, w and h are left untouched, so callers keep whatever they
  // preset.
  if (screen == -4 || screen == -2) {
    GetScreenSize(w, h);
    return true;
  }
  GraphData* g = GetGraphData(screen);
  if (!g) return false;
  *w = g->Width;
  *h = g->Height;
  return true;
}

}  // namespace

void ApplyScreenAreaRule() {
  GraphDrawState& s = St();
  // With the window's primary surface as target and no mask in use, the screen area follows the
  // client rectangle. Otherwise it is the whole draw screen from (0,0). If GetGraphSize finds no
  // size, w and h stay 0 and the area is empty.
  if (IsDrawTargetWindowPrimary() && s.MaskUse == 0) {
    GetClientScreenRect(&s.ScreenArea);
  } else {
    int w = 0, h = 0;
    GetGraphSize(s.DrawScreen, &w, &h);
    s.ScreenArea = RECT{0, 0, w, h};
  }
}

// A window's move carries the front surface's screen area with it.
int SetScreenAreaRect(const RECT* area) {
  // A null area leaves the stored area as it was and still reports success.
  if (area != nullptr) St().ScreenArea = *area;
  return 0;
}

GraphDrawState* GetDrawStateData() { return &GraphManage.DrawState; }
int GetD3DUsableFlag() { return GraphManage.D3DUsable; }
bool Row1TakesNewDrawing() {
  // New drawing goes to row 1 only when 3D graphs are not kept off, Direct3D is usable and the
  // no-3D-surfaces flag is clear. If any one of these fails, it stays with row 0.
  return !GraphManage.KeepOff3D && GraphManage.D3DUsable && GetNo3DSurfacesFlag() == 0;
}

// The setters take effect while a surface is locked: they touch no pixels,
// and the lock leaves nothing batched for the rows to draw when they change.
int SetDrawMode(int mode) {
  // Repeating the current mode returns at once, so the rows are not called again.
  if (mode == St().DrawMode) return 0;
  St().DrawMode = mode;
  BothRows([mode](const GraphBackEndRow& r) { r.SetFilterMode(mode); });
  return 0;
}

int SetDrawBlendMode(int mode, int param) {
  if (mode == St().BlendMode && param == St().BlendParam) return 0;
  WaitActiveAndRestore();
  // Mode 6 goes to the rows with its param unclamped but is not stored, so GetDrawBlendMode keeps
  // reporting the previous mode. For other modes param is held to 0..255, so 300 becomes 255.
  if (mode != 6) {
    param = std::clamp(param, 0, 255);
    St().BlendMode = mode;
    St().BlendParam = param;
  }
  BothRows([mode, param](const GraphBackEndRow& r) { r.SetBlendMode(mode, param); });
  return 0;
}

int SetDrawBright(int red, int green, int blue) {
  GraphDrawState& s = St();
  // Bright keeps red in bits 8–15, green in 16–23 and blue in 24–31, and a call matching all three
  // returns early. Values outside 0..255 never match and are clamped below.
  if (static_cast<int>((s.Bright >> 8) & 0xFF) == red && static_cast<int>((s.Bright >> 16) & 0xFF) == green &&
      static_cast<int>((s.Bright >> 24) & 0xFF) == blue) {
    return 0;
  }
  red = std::clamp(red, 0, 255);
  green = std::clamp(green, 0, 255);
  blue = std::clamp(blue, 0, 255);
  // The low byte is preserved. Red 255, green 128 and blue 0 over a low byte of 0x12 give
  // 0x0080FF12.
  s.Bright = (s.Bright & 0xFFu) | (static_cast<uint32_t>(red) << 8) | (static_cast<uint32_t>(green) << 16) |
             (static_cast<uint32_t>(blue) << 24);
  BothRows([red, green, blue](const GraphBackEndRow& r) { r.SetDrawBright(red, green, blue); });
  return 0;
}

namespace {

// Steps of a draw-screen change after the mask has been set aside. A screen
// that no row takes falls back to the previous one once, and from there to
// the back buffer.
void SelectDrawScreen(int screen, int fallbackDepth) {
  GraphDrawState& s = St();
  // previous is read before DrawScreen is overwritten, because both the fallback and the size
  // comparison need it.
  const int previous = s.DrawScreen;
  s.DrawScreen = screen;
  if (IsWindowMode() && screen == -4) {
    GetClientScreenRect(&s.ScreenArea);
  } else {
    s.ScreenArea = RECT{0, 0, 0, 0};
  }
  int r1 = -1;
  if (GraphManage.D3DUsable) r1 = GraphBackEndTable[1].SetDrawScreen(screen);
  int r0 = GraphBackEndTable[0].SetDrawScreen(screen);
  // If depth 0 fails, previous is retried at depth 1; if that fails, -2 is retried at depth 2. At
  // depth 2 a failure is kept and the code below runs for -2. r1 stays -1 without Direct3D, so row
  // 0 alone decides then.
  if (r0 == -1 && r1 == -1 && fallbackDepth < 2) {
    SelectDrawScreen(fallbackDepth == 0 ? previous : -2, fallbackDepth + 1);
    return;
  }
  // The sizes are preset from the stored size, so a screen that ScreenSizeOf cannot size counts as
  // unchanged.
  int w = s.DrawScreenWidth, h = s.DrawScreenHeight;
  ScreenSizeOf(screen, &w, &h);
  int pw = s.DrawScreenWidth, ph = s.DrawScreenHeight;
  ScreenSizeOf(previous, &pw, &ph);
  s.DrawScreenWidth = w;
  s.DrawScreenHeight = h;
  // If the size is unchanged, the current draw area is reapplied, which re-clips it and resends it
  // to the rows. A new size resets the area to the whole screen.
  if (w == pw && h == ph) {
    RECT a = s.DrawArea;
    SetDrawArea(a.left, a.top, a.right, a.bottom);
  } else {
    SetDrawArea(0, 0, w, h);
  }
}

}  // namespace

int SetDrawScreen(int screen) {
  GraphDrawState& s = St();
  if (!GraphManage.Running) return -1;
  WaitActiveAndRestore();
  // The mask is switched off around the change, so the screen area and the rows see no mask during
  // the switch. Afterwards MaskUse is restored and reapplied against the new screen.
  const bool masked = MaskBufferExists();
  const int maskUse = s.MaskUse;
  if (masked) {
    s.MaskUse = 0;
    ApplyScreenAreaRule();
    CallMaskUse(0);
  }
  int result = 0;
  // A raw index inside the table whose slot is empty is refused with -1. Negative values and
  // kind-tagged handles become large unsigned numbers, fail the first test and go on to
  // SelectDrawScreen.
  if (static_cast<unsigned>(screen) < static_cast<unsigned>(kMaxGraphs) && !GraphManage.Graph[screen]) {
    result = -1;
  } else {
    SelectDrawScreen(screen, 0);
  }
  if (masked) {
    s.MaskUse = maskUse;
    ApplyScreenAreaRule();
    CallMaskUse(maskUse);
  }
  return result;
}

int SetDrawArea(int x1, int y1, int x2, int y2) {
  GraphDrawState& s = St();
  WaitActiveAndRestore();
  const RECT requested{x1, y1, x2, y2};
  // The requested rectangle is stored before clipping and before any early return.
  StoreRequestedDrawArea(&requested);
  int w = 0, h = 0;
  // For -4 the area is also kept on the desktop. With the client rect's left at -50, x1 becomes at
  // least 50. With its left at 1800, a width of 640 and a 1920-wide desktop, w becomes 120.
  if (s.DrawScreen == -4) {
    GetScreenSize(&w, &h);
    int dw = 0, dh = 0;
    GetDesktopInfo(&dw, &dh, nullptr);
    RECT c{};
    GetClientScreenRect(&c);
    if (c.left < 0) x1 = std::max(x1, -c.left);
    if (c.top < 0) y1 = std::max(y1, -c.top);
    if (c.left + w >= dw) w = dw - c.left;
    if (c.top + h >= dh) h = dh - c.top;
  } else if (s.DrawScreen == -2) {
    GetScreenSize(&w, &h);
  } else {
    GraphData* g = GetGraphData(s.DrawScreen);
    // An unknown draw screen returns 0 and leaves DrawArea as it was.
    if (!g) return 0;
    w = g->Width;
    h = g->Height;
  }
  // The corners are ordered, then each coordinate is clamped to 0..w or 0..h, with a negative size
  // counting as 0. For example, (700,10,-5,90) on 640×480 becomes (0,10,640,90).
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::clamp(x1, 0, std::max(w, 0));
  x2 = std::clamp(x2, 0, std::max(w, 0));
  y1 = std::clamp(y1, 0, std::max(h, 0));
  y2 = std::clamp(y2, 0, std::max(h, 0));
  s.DrawArea = RECT{x1, y1, x2, y2};
  // A zero-width or zero-height area is only flagged in AreaEmpty. The rows are not told, so they
  // keep the previous area.
  if (x1 == x2 || y1 == y2) {
    s.AreaEmpty = 1;
    return 0;
  }
  s.AreaEmpty = 0;
  const RECT* area = &s.DrawArea;
  BothRows([area](const GraphBackEndRow& r) { r.SetDrawArea(area); });
  return 0;
}

int SetCreate3DGraphFlag(int flag) {
  // Before DirectDraw exists, the flag also sets the no-3D flag. Afterwards it only sets
  // KeepOff3D, which Row1TakesNewDrawing reads.
  if (!GetDirectDraw()) SetNo3DFlag(flag == 0);
  GraphManage.KeepOff3D = flag == 0;
  return 0;
}

int SetGraphicsDisabled(int flag) {
  St().GraphicsDisabled = flag;
  return 0;
}

int SetTransColor(int red, int green, int blue) {
  if (GetScreenColorDepth() == 8) return 0;
  // Red goes in bits 16–23, green in 8–15 and blue in 0–7, each masked to 8 bits. So (255,0,255)
  // gives 0xFF00FF, and 256 becomes 0. At 8-bit depth the call changes nothing.
  St().TransColor = (static_cast<uint32_t>(red & 0xFF) << 16) | (static_cast<uint32_t>(green & 0xFF) << 8) |
                    static_cast<uint32_t>(blue & 0xFF);
  return 0;
}

int SetRestoreGraphCallback(int (*callback)()) {
  // A null callback installs RestoreGraphFromFiles, so after any call IsRestoreGraphCallbackSet
  // reports 1.
  GraphManage.RestoreCallback = callback ? callback : RestoreGraphFromFiles;
  return 0;
}

int SetCreateGraphAlphaFlag(int flag) {
  St().CreateGraphAlpha = flag;
  RefreshTextureFormat(0);
  return 0;
}

int SetTopLeftTransColorFlag(int flag) {
  GraphManage.TopLeftTransColor = flag;
  return 0;
}

int SetDibUse16BitFlag(int flag) {
  // Only 1 turns the 24-bit flag off; every other value, 0 included, turns it on.
  GraphManage.DibUse24Bit = flag != 1;
  return 0;
}

int GetDrawBlendMode(int* mode, int* param) {
  if (mode) *mode = St().BlendMode;
  if (param) *param = St().BlendParam;
  return 0;
}

int GetDrawBright(int* red, int* green, int* blue) {
  if (red) *red = static_cast<int>((St().Bright >> 8) & 0xFF);
  if (green) *green = static_cast<int>((St().Bright >> 16) & 0xFF);
  if (blue) *blue = static_cast<int>((St().Bright >> 24) & 0xFF);
  return 0;
}

int GetTransColor(int* red, int* green, int* blue) {
  // At 8-bit depth the outputs are left unwritten and -1 is returned.
  if (GetScreenColorDepth() == 8) return -1;
  *red = static_cast<int>((St().TransColor >> 16) & 0xFF);
  *green = static_cast<int>((St().TransColor >> 8) & 0xFF);
  *blue = static_cast<int>(St().TransColor & 0xFF);
  return 0;
}

int GetGraphHandleFromData(const GraphData* graph) {
  for (int i = 0; i < GraphManage.HighWater && i < kMaxGraphs; ++i) {
    // This is a linear search over the slots below HighWater. A null graph never matches, so it
    // gives -1.
    if (GraphManage.Graph[i] == graph && graph) return i | kGraphHandleKind;
  }
  return -1;
}

GraphData* GetGraphData(int handle) {
  // A handle carries kGraphHandleKind in its upper 16 bits and the slot index in the lower 16. A
  // wrong kind, an index beyond the table or an empty slot all give null.
  if ((handle & 0xFFFF0000) != kGraphHandleKind) return nullptr;
  int index = handle & 0xFFFF;
  if (index >= kMaxGraphs) return nullptr;
  return GraphManage.Graph[index];
}

int CopyScreenToGraph(int x1, int y1, int x2, int y2, int handle, int drawScreenCoords) {
  // Nothing is written while a surface is locked: the copy is refused.
  if (St().GraphicsDisabled) return -1;
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  WaitActiveAndRestore();
  // The Direct3D scene is ended before the copy is made.
  EndD3DScene();
  return BackEndOf(g).CopyScreenToGraph(x1, y1, x2, y2, g, drawScreenCoords);
}

int LockGraph(int handle, int* pitch, void** pixels) {
  // The screen values -4, -3 and -2 go to row 0 as they are. A graph goes to its own back end,
  // identified by its record's address.
  if (handle == -4 || handle == -3 || handle == -2) return GraphBackEndTable[0].LockGraph(handle, pitch, pixels);
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  return BackEndOf(g).LockGraph(reinterpret_cast<intptr_t>(g), pitch, pixels);
}

int UnlockGraph(int handle) {
  if (handle == -4 || handle == -3 || handle == -2) return GraphBackEndTable[0].UnlockGraph(handle);
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  return BackEndOf(g).UnlockGraph(reinterpret_cast<intptr_t>(g));
}

int GetGraphSize(int handle, int* width, int* height) {
  if (handle == -4 || handle == -2) return GetScreenSize(width, height);
  GraphData* g = GetGraphData(handle);
  if (!g) return -1;
  if (width) *width = g->Width;
  if (height) *height = g->Height;
  return 0;
}

int GetDrawScreen() { return St().DrawScreen; }

int GetDrawArea(RECT* out) {
  *out = St().DrawArea;
  return 0;
}

int GetScreenState(int* width, int* height, int* bits) {
  GetScreenSize(width, height);
  if (bits) *bits = GetScreenColorDepth();
  return 0;
}

int IsRestoreGraphCallbackSet() { return GraphManage.RestoreCallback ? 1 : 0; }

// Takes the low 16 bits, the same slot index GetGraphData uses, without checking the kind bits.
int GetHandleIndex(int handle) { return handle & 0xFFFF; }
