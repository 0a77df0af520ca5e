// Direct3D as a machine without it offers it: it never starts, so every
// drawing goes through the DirectDraw row. The software device replaces
// this file.
#include "d3d/d3d.h"

namespace {

int g_imageConvertFlag = 0;
int g_colorKeyAsAlpha = 0;

// The formats a 16- and a 32-bit texture would get: plain, with alpha, and
// with the colour key as a one-bit alpha.
const ColorInfo kTextureFormats[2][3] = {
    {
        {16, 2, 5, 6, 5, 0, 11, 5, 0, 0, 0xF800, 0x07E0, 0x001F, 0},
        {16, 2, 4, 4, 4, 4, 8, 4, 0, 12, 0x0F00, 0x00F0, 0x000F, 0xF000},
        {16, 2, 5, 5, 5, 1, 10, 5, 0, 15, 0x7C00, 0x03E0, 0x001F, 0x8000},
    },
    {
        {32, 4, 8, 8, 8, 0, 16, 8, 0, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0},
        {32, 4, 8, 8, 8, 8, 16, 8, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u},
        {32, 4, 8, 8, 8, 8, 16, 8, 0, 24, 0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u},
    },
};

}  // namespace

// The DirectDraw object offers no Direct3D interface: the start fails at
// its first step, as on a machine without Direct3D.
int InitDirect3D() {
  WriteLog("Direct3D 関連の初期化を行います\n");
  WriteLog("Direct3Dオブジェクトの作成に失敗しました\n");
  return -1;
}
int TermDirect3D() { return -1; }
int ReleaseDirect3D() { return -1; }
int RestoreDirect3D() { return -1; }
int TerminateModels() { return 0; }
void EndD3DScene() {}

int IsD3DDrawingActive() { return 0; }
void* GetD3DDevice() { return nullptr; }
int GetImageConvertFlag() { return g_imageConvertFlag; }
int SetImageConvertFlag(int flag) {
  g_imageConvertFlag = flag;
  return 0;
}
int SetTextureColorDepth(int) { return -1; }
int RefreshTextureFormat(int) { return -1; }
int GetTextureColorDepth() { return 16; }
const ColorInfo* GetTextureColorFormat(int alpha, int colorKeyAsAlpha, int depthIndex) {
  int depth = depthIndex == 1 ? 1 : 0;
  int kind = alpha ? 1 : (colorKeyAsAlpha ? 2 : 0);
  return &kTextureFormats[depth][kind];
}
int GetColorKeyAsAlpha() { return g_colorKeyAsAlpha; }
int SetColorKeyAsAlpha(int flag) {
  g_colorKeyAsAlpha = flag;
  return 0;
}
int GetTextureAlphaFlag() { return 0; }
