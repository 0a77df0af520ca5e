// Row 1 of the back-end table while Direct3D does not exist: every entry
// answers as for a machine without Direct3D (nothing started, nothing drawn).
#include "graphics/d3d_row.h"

// Startup and surface creation return -1, so callers treat Direct3D as failed to start.
int G_D3D_InitGraphics(GraphDrawState*) { return -1; }
int G_D3D_CreateGraphSurfaces(GraphData*) { return -1; }
int G_D3D_CreateDivGraphSurfaces(GraphData**, int, int, int, int, int) { return -1; }
int G_D3D_CreateDerivedGraph(GraphData*, int, int, int, int, GraphData*) { return -1; }
// Deleting surfaces returns 0 because nothing was created and nothing needs releasing.
int G_D3D_DeleteGraphSurfaces(GraphData*) { return 0; }
// Image transfers into graphs fail with -1, since there are no surfaces to receive them.
int G_D3D_TransferImageToGraph(const ColorInfo*, BitmapHandle, BitmapHandle, int, int, GraphData*, int,
                               const GraphImage*, const GraphImage*) {
  return -1;
}
int G_D3D_TransferImageToGraphRect(const ColorInfo*, BitmapHandle, BitmapHandle, const RECT*, int, int, GraphData*, int,
                                   const GraphImage*, const GraphImage*) {
  return -1;
}
int G_D3D_TransferImageToDivGraph(const ColorInfo*, BitmapHandle, BitmapHandle, GraphData**, int, int,
                                  const GraphImage*, const GraphImage*) {
  return -1;
}
// Restoring and reloading lost graphs succeed trivially; nothing can have been lost.
int G_D3D_RestoreGraph(GraphData*) { return 0; }
int G_D3D_ReloadLostGraphs() { return 0; }
// State setters for filter, blend, brightness and draw area report success and change nothing.
int G_D3D_SetFilterMode(int) { return 0; }
int G_D3D_SetBlendMode(int, int) { return 0; }
int G_D3D_SetDrawBright(int, int, int) { return 0; }
int G_D3D_SetDrawArea(const RECT*) { return 0; }
// Every image drawing entry returns -1 without touching its arguments.
int G_D3D_DrawGraphData(int, int, GraphData*, int) { return -1; }
int G_D3D_DrawExtendGraph(int, int, int, int, GraphData*, int) { return -1; }
int G_D3D_DrawRotaGraph(int, int, double, double, GraphData*, int, int) { return -1; }
int G_D3D_DrawModiGraph(int, int, int, int, int, int, int, int, GraphData*, int) { return -1; }
int G_D3D_DrawModiGraphFloat(float, float, float, float, float, float, float, float, GraphData*, int) { return -1; }
int G_D3D_DrawChipMap(int, int, int, int, const int*, int, int, GraphData**, int) { return -1; }
int G_D3D_DrawTiledGraph(int, int, int, int, int, int, double, double, GraphData*, int) { return -1; }
int G_D3D_DrawPrimitive(const ScreenVertex*, int, int, GraphData*, int) { return -1; }
// The indexed and 3D primitive entries report 0 without drawing, while the plain screen primitive
// returns -1.
int G_D3D_DrawIndexedPrimitive(const ScreenVertex*, int, const uint16_t*, int, int, GraphData*, int) { return 0; }
int G_D3D_DrawPrimitive3D(const WorldVertex*, int, int, GraphData*, int) { return 0; }
int G_D3D_DrawIndexedPrimitive3D(const WorldVertex*, int, const uint16_t*, int, int, GraphData*, int) { return 0; }
// Screen copies and graph locks fail with -1; unlocking returns 0 since no lock can be held.
int G_D3D_CopyScreenToGraph(int, int, int, int, GraphData*, int) { return -1; }
int G_D3D_LockGraph(intptr_t, int*, void**) { return -1; }
int G_D3D_UnlockGraph(intptr_t) { return 0; }
// These succeed without effect; GetGraphColorFormat leaves the ColorInfo it is given unwritten.
int G_D3D_SetDrawScreen(int) { return 0; }
int G_D3D_SetGraphTransColor(GraphData*, int, int, int) { return 0; }
int G_D3D_GetGraphColorFormat(ColorInfo*, int) { return 0; }
int G_D3D_ClearDrawScreen() { return 0; }
// Shape, pixel, line-set and string drawing return -1.
int G_D3D_DrawFillBox(int, int, int, int, int) { return -1; }
int G_D3D_DrawLine(int, int, int, int, int) { return -1; }
int G_D3D_DrawLineBox(int, int, int, int, int) { return -1; }
int G_D3D_DrawCircle(int, int, int, int, int) { return -1; }
int G_D3D_DrawOval(int, int, int, int, int, int) { return -1; }
int G_D3D_DrawTriangle(int, int, int, int, int, int, int, int) { return -1; }
int G_D3D_DestPixel(int, int, int) { return -1; }
int G_D3D_DrawPixel(const void*, int) { return -1; }
int G_D3D_DrawLineSet(const void*, int) { return -1; }
int G_D3D_DrawString(int, int, const char*, int, int, int, int) { return -1; }
// The mask and draw-rect hooks return 0 and do nothing.
int G_D3D_SetMaskScreenUse(int) { return 0; }
int G_D3D_BeforeDrawRect(RECT) { return 0; }
int G_D3D_AfterDrawRect(RECT) { return 0; }
// The transform, light, material, cull and ambient setters return 0 here, whereas the live
// versions return -1 when no usable device exists.
int G_D3D_SetWorldTransform(const TransformMatrix*) { return 0; }
int G_D3D_SetViewTransform(const TransformMatrix*) { return 0; }
int G_D3D_SetProjectionTransform(const TransformMatrix*) { return 0; }
int G_D3D_SetLight(int, const void*) { return 0; }
int G_D3D_EnableLight(int, int) { return 0; }
int G_D3D_SetMaterial(const void*) { return 0; }
int G_D3D_SetCullMode(int) { return 0; }
int G_D3D_SetAmbient(int) { return 0; }
