// Placeholders for graphics parts built by later steps: the row-0 drawing
// entries (software blitters, rasterisers, string drawing), the font table's
// queries and the reload of graphics from their files. Each does nothing and
// succeeds; whoever builds the real function deletes its placeholder here.
#include "graphics/ddraw_drawing.h"

// The rotation and quadrilateral rasteriser: nothing is drawn yet.
int G_DDraw_DrawRotaGraph(int, int, double, double, GraphData*, int, int) { return -1; }
int G_DDraw_DrawModiGraph(int, int, int, int, int, int, int, int, GraphData*, int) { return -1; }
int G_DDraw_DrawModiGraphFloat(float, float, float, float, float, float, float, float, GraphData*, int) { return -1; }
int G_DDraw_RasterizeTriangle(const TriangleVertex*, GraphData*, int, uint8_t*, int, const uint8_t*, int,
                              const uint8_t*, int, int) {
  return -1;
}
int G_DDraw_DrawFillBox(int, int, int, int, int) { return 0; }
int G_DDraw_DrawLine(int, int, int, int, int) { return 0; }
int G_DDraw_DrawLineBox(int, int, int, int, int) { return 0; }
int G_DDraw_DrawCircle(int, int, int, int, int) { return 0; }
int G_DDraw_DrawOval(int, int, int, int, int, int) { return 0; }
int G_DDraw_DrawTriangle(int, int, int, int, int, int, int, int) { return 0; }
int G_DDraw_DestPixel(int, int, int) { return 0; }

// Reload of graphics from their files after a device loss.
int RestoreGraphFromFiles() { return 0; }
