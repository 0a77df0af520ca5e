// The drawing back-end table: row 0 DirectDraw, row 1 Direct3D, one flat
// static array of 2 x 53 slots, and the rules by which callers pick a row.
#include "graphics/graphics.h"

#include "d3d/d3d.h"
#include "graphics/ddraw_drawing.h"
#include "graphics/font.h"
#include "raster/raster_api.h"

namespace {

// Row 0's state setters and 3D entries: the software path reads the drawing
// state directly and has no 3D pipeline.
int NoFilter(int) { return 0; }
// Every stub here ignores its arguments and returns 0, so a row 0 call to a state setter is
// accepted and has no effect.
int NoBlend(int, int) { return 0; }
int NoBright(int, int, int) { return 0; }
int NoArea(const RECT*) { return 0; }
// The software row draws no indexed 2D primitives and nothing in 3D, so this stub and the two
// below it return 0 without touching the target.
int NoIndexed(const ScreenVertex*, int, const uint16_t*, int, int, GraphData*, int) { return 0; }
int NoPrimitive3D(const WorldVertex*, int, int, GraphData*, int) { return 0; }
int NoIndexed3D(const WorldVertex*, int, const uint16_t*, int, int, GraphData*, int) { return 0; }
int NoMaskUse(int) { return 0; }
// One stub fills the world, view and projection slots alike, since row 0 keeps no transforms.
int NoMatrix(const TransformMatrix*) { return 0; }
// Lights, materials, culling and ambient colour have no effect on row 0; callers that need them
// must be on row 1.
int NoLight(int, const void*) { return 0; }
int NoEnableLight(int, int) { return 0; }
int NoMaterial(const void*) { return 0; }
int NoCull(int) { return 0; }
int NoAmbient(int) { return 0; }

}  // namespace

// Entries are positional, so each row must follow the field order of GraphBackEndRow, and a new
// slot has to be added at the same place in both rows.
const GraphBackEndRow GraphBackEndTable[2] = {
    {
        G_DDraw_InitGraphics, G_DDraw_CreateGraphSurfaces, G_DDraw_CreateDivGraphSurfaces,
        G_DDraw_CreateDerivedGraph, G_DDraw_DeleteGraphSurfaces, G_DDraw_TransferImageToGraph,
        G_DDraw_TransferImageToGraphRect, G_DDraw_TransferImageToDivGraph, G_DDraw_RestoreGraph,
        G_DDraw_ReloadLostGraphs, NoFilter, NoBlend, NoBright, NoArea, G_DDraw_DrawGraphData,
        G_DDraw_DrawExtendGraph, G_DDraw_DrawRotaGraph, G_DDraw_DrawModiGraph, G_DDraw_DrawModiGraphFloat,
        G_DDraw_DrawChipMap, G_DDraw_DrawTiledGraph, G_DDraw_DrawPrimitive, NoIndexed, NoPrimitive3D, NoIndexed3D,
        G_DDraw_CopyScreenToGraph, G_DDraw_LockGraph, G_DDraw_UnlockGraph, G_DDraw_SetDrawScreen,
        G_DDraw_SetGraphTransColor, G_DDraw_GetGraphColorFormat, G_DDraw_ClearDrawScreen, G_DDraw_DrawFillBox,
        G_DDraw_DrawLine, G_DDraw_DrawLineBox, G_DDraw_DrawCircle, G_DDraw_DrawOval, G_DDraw_DrawTriangle,
        G_DDraw_DestPixel, G_DDraw_DrawPixel, G_DDraw_DrawLineSet, G_DDraw_DrawString, NoMaskUse,
        G_DDraw_BeforeDrawRect, G_DDraw_AfterDrawRect, NoMatrix, NoMatrix, NoMatrix, NoLight, NoEnableLight,
        NoMaterial, NoCull, NoAmbient,
    },
    {
        G_D3D_InitGraphics, G_D3D_CreateGraphSurfaces, G_D3D_CreateDivGraphSurfaces, G_D3D_CreateDerivedGraph,
        G_D3D_DeleteGraphSurfaces, G_D3D_TransferImageToGraph, G_D3D_TransferImageToGraphRect,
        G_D3D_TransferImageToDivGraph, G_D3D_RestoreGraph, G_D3D_ReloadLostGraphs, G_D3D_SetFilterMode,
        G_D3D_SetBlendMode, G_D3D_SetDrawBright, G_D3D_SetDrawArea, G_D3D_DrawGraphData, G_D3D_DrawExtendGraph,
        G_D3D_DrawRotaGraph, G_D3D_DrawModiGraph, G_D3D_DrawModiGraphFloat, G_D3D_DrawChipMap,
        G_D3D_DrawTiledGraph, G_D3D_DrawPrimitive, G_D3D_DrawIndexedPrimitive, G_D3D_DrawPrimitive3D,
        G_D3D_DrawIndexedPrimitive3D, G_D3D_CopyScreenToGraph, G_D3D_LockGraph, G_D3D_UnlockGraph,
        G_D3D_SetDrawScreen, G_D3D_SetGraphTransColor, G_D3D_GetGraphColorFormat, G_D3D_ClearDrawScreen,
        G_D3D_DrawFillBox, G_D3D_DrawLine, G_D3D_DrawLineBox, G_D3D_DrawCircle, G_D3D_DrawOval,
        G_D3D_DrawTriangle, G_D3D_DestPixel, G_D3D_DrawPixel, G_D3D_DrawLineSet, G_D3D_DrawString,
        G_D3D_SetMaskScreenUse, G_D3D_BeforeDrawRect, G_D3D_AfterDrawRect, G_D3D_SetWorldTransform,
        G_D3D_SetViewTransform, G_D3D_SetProjectionTransform, G_D3D_SetLight, G_D3D_EnableLight,
        G_D3D_SetMaterial, G_D3D_SetCullMode, G_D3D_SetAmbient,
    },
};

const GraphBackEndRow& BackEndOf(const GraphData* graph) {
  // BackEnd is read as a signed byte, and only exactly 1 picks Direct3D; any other value, such as
  // 0, 2 or 0xFF (read as -1), falls back to the DirectDraw row.
  return GraphBackEndTable[static_cast<int8_t>(graph->BackEnd) == 1 ? 1 : 0];
}

const GraphBackEndRow& BackEndForShapes() {
  // The row for shapes does not depend on any graph: row 1 whenever Row1TakesNewDrawing reports
  // true, otherwise row 0.
  return GraphBackEndTable[Row1TakesNewDrawing() ? 1 : 0];
}

const GraphBackEndRow& BackEndForSets() {
  // Both conditions must hold for row 1: 3D not kept off and Direct3D usable. If either fails,
  // state setters go to row 0's stubs and do nothing.
  bool d3d = !GraphManage.KeepOff3D && GraphManage.D3DUsable;
  return GraphBackEndTable[d3d ? 1 : 0];
}
