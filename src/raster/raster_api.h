#pragma once
// What the rest of the library calls of the software rasterisers: the choice
// of vector unit when the DirectDraw device starts, and row 0's shape and
// triangle slots of the drawing back-end table. The blit and polygon entries
// that take a graphic are declared with the other drawing entries in
// graphics/ddraw_drawing.h. Everything else is private to src/raster/.

namespace raster {
// Chooses the vector unit of the pixel loops from what the processor
// reports (AVX2 when it has it); until then SSE2.
void SelectVectorUnit();
}  // namespace raster

// Row 0's shapes: one colour, the current bright and blend mode, drawn into
// the locked draw target (or the mask screen while masking is on), in
// draw-area coordinates.
int G_DDraw_DestPixel(int x, int y, int colour);
// Right and bottom exclusive.
int G_DDraw_DrawFillBox(int x1, int y1, int x2, int y2, int colour);
// The end point is never drawn.
int G_DDraw_DrawLine(int x1, int y1, int x2, int y2, int colour);
// The outline of x1..x2-1 by y1..y2-1.
int G_DDraw_DrawLineBox(int x1, int y1, int x2, int y2, int colour);
int G_DDraw_DrawCircle(int x, int y, int radius, int colour, int fillFlag);
int G_DDraw_DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag);
int G_DDraw_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag);
