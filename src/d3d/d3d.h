#pragma once
// What the rest of the library uses of the Direct3D back end: its start,
// end, release and rebuild around the DirectDraw device, the scene flush,
// and the texture-format queries.
#include "gralt.h"

int InitDirect3D();
int TermDirect3D();
int ReleaseDirect3D();
int RestoreDirect3D();
int TerminateModels();
void EndD3DScene();

int IsD3DDrawingActive();
void* GetD3DDevice();
int GetImageConvertFlag();
int SetImageConvertFlag(int flag);
int SetTextureColorDepth(int bits);
int RefreshTextureFormat(int unused);
int GetTextureColorDepth();
const ColorInfo* GetTextureColorFormat(int alpha, int colorKeyAsAlpha, int depthIndex);
int GetColorKeyAsAlpha();
int SetColorKeyAsAlpha(int flag);
int GetTextureAlphaFlag();
