#pragma once
// What the rest of the library uses of the Direct3D back end: its start,
// end, release and rebuild around the DirectDraw device, the scene flush,
// the texture-format queries and the movie frame transfer.
#include "gralt.h"

namespace plat {
struct D3dDevice;
}
struct MovieData;
struct GraphData;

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
