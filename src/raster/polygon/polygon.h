#pragma once
// Row 0's triangle slot, drawn by the polygon rasteriser (the rotation,
// quadrilateral and scan-converter entries are declared with the other
// drawing entries in graphics/ddraw_drawing.h).

int G_DDraw_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag);
