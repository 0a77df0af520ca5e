#pragma once
// The slot call every drawing front end makes: inside the mask screen's
// before and after steps, and, for subtraction on Direct3D (which has no
// such blend), between two white boxes that invert the destination around
// an additive draw.
#include "d3d/d3d.h"
#include "graphics/graph_manage.h"

// A draw that a lock keeps from happening: any draw while a surface is
// locked through the DirectDraw row (nothing is drawn then), and a draw into
// a Direct3D draw screen whose pixels a lock shows (the unlock would write
// over it). Such a draw answers -1 and changes nothing.
inline bool DrawBlockedByLock() {
  const GraphDrawState& s = GraphManage.DrawState;
  if (s.GraphicsDisabled) return true;
  const GraphData* screen = GetGraphData(s.DrawScreen);
  return screen && screen->BackEnd == 1 && IsGraphUnderALock(screen);
}

// A drawing front end that stops before drawing answers -1 for a draw a lock
// keeps from happening and 0 for an empty draw area (nothing to draw).
inline bool DrawRefused() { return DrawBlockedByLock() || GraphManage.DrawState.AreaEmpty; }
inline int DrawRefusedAnswer() { return DrawBlockedByLock() ? -1 : 0; }

template <class Slot>
int DispatchInMaskSteps(const GraphBackEndRow& row, const RECT& rect, Slot&& slot) {
  GraphDrawState& s = GraphManage.DrawState;
  // The mask steps do nothing until a mask screen exists.
  if (s.MaskUse && GraphManage.MaskSurface) GraphBackEndTable[0].BeforeDrawRect(rect);
  int result;
  // A target only DirectDraw can draw on subtracts in software itself.
  if (s.BlendMode == 3 && &row == &GraphBackEndTable[1] && !GetDDrawOnlyTargetFlag()) {
    const uint32_t saved = s.Bright;
    const int param = s.BlendParam;
    const int white = RgbToScreenColor(255, 255, 255);
    // The boxes cover every pixel the draw may touch (a level line's own
    // rectangle is empty); one it leaves alone is inverted twice, as it was.
    // They are opaque: a render target's alpha is inverted with the colour,
    // and only a whole inversion comes back to what it was.
    const RECT box = TouchedRect(rect);
    s.Bright = 0xFFFFFFFF;
    s.BlendParam = 255;
    G_D3D_DrawFillBox(box.left, box.top, box.right, box.bottom, white);
    s.BlendParam = param;
    SetDrawBlendMode(4, param);
    s.Bright = saved;
    SetSubtractionMiddlePass(1);
    result = slot(row);
    SetSubtractionMiddlePass(0);
    s.Bright = 0xFFFFFFFF;
    SetDrawBlendMode(3, param);
    s.BlendParam = 255;
    G_D3D_DrawFillBox(box.left, box.top, box.right, box.bottom, white);
    s.BlendParam = param;
    s.Bright = saved;
  } else {
    result = slot(row);
  }
  if (s.MaskUse && GraphManage.MaskSurface) GraphBackEndTable[0].AfterDrawRect(rect);
  return result;
}
