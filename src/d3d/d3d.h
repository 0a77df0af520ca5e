#pragma once
// What the rest of the library uses of the Direct3D back end: its start,
// end, release and rebuild around the DirectDraw device, the scene flush,
// the texture-format queries, the movie frame transfer, and row 1 of the
// graphics back-end table (graphics fills the table with these entries and
// its front ends call some of them by name).
#include "gralt.h"

namespace plat {
struct D3dDevice;
struct DdSurface;
}
struct MovieData;
struct GraphData;
struct GraphDrawState;

int InitDirect3D();
int TermDirect3D();
int ReleaseDirect3D();
int RestoreDirect3D();
int TerminateModels();
void EndD3DScene();

int IsD3DDrawingActive();
plat::D3dDevice* GetD3DDevice();
int RefreshTextureFormat(int unused);
const ColorInfo* GetTextureColorFormat(int alpha, int colorKeyAsAlpha, int depthIndex);
int GetTextureAlphaFlag();
int TransferMovieFrameToTextures(MovieData* movie, GraphData* graph);
// 1 while the draw screen is one only the DirectDraw row can draw on.
int GetDDrawOnlyTargetFlag();
// The tile texture a one-piece render-target graphic draws into, or null
// for any other screen: the mask steps copy to and from it while that
// graphic is the draw screen.
plat::DdSurface* RenderTargetOf(int screen);
// The drawing front ends mark the adding middle pass of a subtraction (blend
// mode 4 between two inverting white boxes), which strings drawn in software
// must add too, though a string asked for in mode 4 draws nothing.
void SetSubtractionMiddlePass(int flag);
// The image front ends around a draw of a Direct3D graphic: when the
// graphic lies on the texture the device draws into (a render-target
// graphic drawn onto itself, or onto one sharing its texture), the draw
// reads a copy of that texture taken here, before its first write, however
// often it writes and whenever its batched quads are drawn. True when a
// copy was taken; ReleaseOwnTextureCopy then draws what is batched and lets
// it go.
bool HoldOwnTextureCopy(const GraphData* graph);
void ReleaseOwnTextureCopy();
// Whether a lock the program holds shows pixels of the graphic's textures
// (its own lock, or one of a graphic on the same texels): what is drawn
// there would be written over at the unlock.
bool IsGraphUnderALock(const GraphData* graph);
// Whether the program holds a lock of any Direct3D graphic, or of this one:
// the pixels it was handed live as long as the graphic does.
bool IsAnyGraphLocked();
bool IsGraphLocked(const GraphData* graph);

// ---- row 1 of the back-end table: the Direct3D entries ---------------------
int G_D3D_InitGraphics(GraphDrawState* state);
int G_D3D_CreateGraphSurfaces(GraphData* graph);
int G_D3D_CreateDivGraphSurfaces(GraphData** list, int count, int xNum, int yNum, int width, int height);
int G_D3D_CreateDerivedGraph(GraphData* graph, int srcX, int srcY, int width, int height, GraphData* parent);
int G_D3D_DeleteGraphSurfaces(GraphData* graph);
int G_D3D_TransferImageToGraph(const ColorInfo* bitmapFormat, HBITMAP bitmap, HBITMAP alphaBitmap, int srcX,
                               int srcY, GraphData* graph, int isBitmap, const GraphImage* image,
                               const GraphImage* alphaImage);
int G_D3D_TransferImageToGraphRect(const ColorInfo* bitmapFormat, HBITMAP bitmap, HBITMAP alphaBitmap,
                                   const RECT* srcRect, int destX, int destY, GraphData* graph, int isBitmap,
                                   const GraphImage* image, const GraphImage* alphaImage);
int G_D3D_TransferImageToDivGraph(const ColorInfo* bitmapFormat, HBITMAP bitmap, HBITMAP alphaBitmap,
                                  GraphData** list, int count, int isBitmap, const GraphImage* image,
                                  const GraphImage* alphaImage);
int G_D3D_RestoreGraph(GraphData* graph);
int G_D3D_ReloadLostGraphs();
int G_D3D_SetFilterMode(int drawMode);
int G_D3D_SetBlendMode(int mode, int param);
int G_D3D_SetDrawBright(int red, int green, int blue);
int G_D3D_SetDrawArea(const RECT* area);
int G_D3D_DrawGraphData(int x, int y, GraphData* graph, int transFlag);
int G_D3D_DrawExtendGraph(int x1, int y1, int x2, int y2, GraphData* graph, int transFlag);
int G_D3D_DrawRotaGraph(int x, int y, double scale, double angle, GraphData* graph, int transFlag, int turnFlag);
int G_D3D_DrawModiGraph(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, GraphData* graph,
                        int transFlag);
int G_D3D_DrawModiGraphFloat(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                             GraphData* graph, int transFlag);
int G_D3D_DrawChipMap(int x, int y, int cellsX, int cellsY, const int* map, int mapPitch, int chipCount,
                      GraphData** chips, int transFlag);
int G_D3D_DrawTiledGraph(int x1, int y1, int x2, int y2, int offsetX, int offsetY, double scale, double angle,
                         GraphData* graph, int transFlag);
int G_D3D_DrawPrimitive(const ScreenVertex* vertices, int count, int primitiveType, GraphData* texture, int transFlag);
int G_D3D_DrawIndexedPrimitive(const ScreenVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                               int primitiveType, GraphData* texture, int transFlag);
int G_D3D_DrawPrimitive3D(const WorldVertex* vertices, int count, int primitiveType, GraphData* texture, int transFlag);
int G_D3D_DrawIndexedPrimitive3D(const WorldVertex* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                                 int primitiveType, GraphData* texture, int transFlag);
int G_D3D_CopyScreenToGraph(int x1, int y1, int x2, int y2, GraphData* graph, int drawScreenCoords);
int G_D3D_LockGraph(intptr_t graphOrScreen, int* pitch, void** pixels);
int G_D3D_UnlockGraph(intptr_t graphOrScreen);
int G_D3D_SetDrawScreen(int screen);
int G_D3D_SetGraphTransColor(GraphData* graph, int red, int green, int blue);
int G_D3D_GetGraphColorFormat(ColorInfo* out, int alphaFlag);
int G_D3D_ClearDrawScreen();
int G_D3D_DrawFillBox(int x1, int y1, int x2, int y2, int colour);
int G_D3D_DrawLine(int x1, int y1, int x2, int y2, int colour);
int G_D3D_DrawLineBox(int x1, int y1, int x2, int y2, int colour);
int G_D3D_DrawCircle(int x, int y, int radius, int colour, int fillFlag);
int G_D3D_DrawOval(int x, int y, int radiusX, int radiusY, int colour, int fillFlag);
int G_D3D_DrawTriangle(int x1, int y1, int x2, int y2, int x3, int y3, int colour, int fillFlag);
int G_D3D_DestPixel(int x, int y, int colour);
int G_D3D_DrawPixel(const void* points16, int count);
int G_D3D_DrawLineSet(const void* lines24, int count);
int G_D3D_DrawString(int x, int y, const char* string, int colour, int fontHandle, int edgeColour, int verticalFlag);
int G_D3D_SetMaskScreenUse(int useFlag);
int G_D3D_BeforeDrawRect(RECT rect);
int G_D3D_AfterDrawRect(RECT rect);
int G_D3D_SetWorldTransform(const TransformMatrix* matrix);
int G_D3D_SetViewTransform(const TransformMatrix* matrix);
int G_D3D_SetProjectionTransform(const TransformMatrix* matrix);
int G_D3D_SetLight(int index, const void* light);
int G_D3D_EnableLight(int index, int enable);
int G_D3D_SetMaterial(const void* material);
int G_D3D_SetCullMode(int cullFlag);
int G_D3D_SetAmbient(int colour);
