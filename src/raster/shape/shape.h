#pragma once
// The software shapes of row 0 of the back-end table: one colour, the
// current bright and blend mode, drawn into the locked draw target (or the
// mask screen while masking is on). Coordinates are draw-area coordinates.
#include "graphics/graphics.h"

int G_DDraw_DestPixel(int x, int y, int colour);
// Right and bottom exclusive.
int G_DDraw_DrawFillBox(int x1, int y1, int x2, int y2, int colour);
// The end point is never drawn.
int G_DDraw_DrawLine(int x1, int y1, int x2, int y2, int colour);
// The outline of x1..x2-1 by y1..y2-1.
int G_DDraw_DrawLineBox(int x1, int y1, int x2, int y2, int colour);
int G_DDraw_DrawCircle(int x, int y, int radius, int colour, int fillFlag);
int G_DDraw_DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag);
