#pragma once
// The slot call every drawing front end makes: inside the mask screen's
// before and after steps, and, for subtraction on Direct3D (which has no
// such blend), between two white boxes that invert the destination around
// an additive draw.
#include "d3d/d3d.h"
#include "graphics/graph_manage.h"

template <class Slot>
int DispatchInMaskSteps(const GraphBackEndRow& row, const RECT& rect, Slot&& slot) {
  GraphDrawState& s = GraphManage.DrawState;
  // The mask steps do nothing until a mask screen exists.
  if (s.MaskUse && GraphManage.MaskSurface) GraphBackEndTable[0].BeforeDrawRect(rect);
  int result;
  // A target only DirectDraw can draw on subtracts in software itself.
  if (s.BlendMode == 3 && &row == &GraphBackEndTable[1] && !GetDDrawOnlyTargetFlag()) {
    const uint32_t saved = s.Bright;
    const int white = RgbToScreenColor(255, 255, 255);
    s.Bright = 0xFFFFFFFF;
    G_D3D_DrawFillBox(rect.left, rect.top, rect.right, rect.bottom, white);
    SetDrawBlendMode(4, s.BlendParam);
    s.Bright = saved;
    result = slot(row);
    s.Bright = 0xFFFFFFFF;
    SetDrawBlendMode(3, s.BlendParam);
    G_D3D_DrawFillBox(rect.left, rect.top, rect.right, rect.bottom, white);
    s.Bright = saved;
  } else {
    result = slot(row);
  }
  if (s.MaskUse && GraphManage.MaskSurface) GraphBackEndTable[0].AfterDrawRect(rect);
  return result;
}
