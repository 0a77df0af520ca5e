// Graphic handles and the graphics manager: the table of 3,000 graphic
// records, the back-end choice for new graphics, start and end of the
// graphics layer, restore of lost graphics and the activation wait.
#include <cstdlib>
#include <cstring>

#include "core/core_api.h"
#include "d3d/d3d.h"
#include "graphics/graph_manage.h"

GraphManageData GraphManage;

namespace {

GraphData* LiveGraph(int handle) {
  if ((handle & 0xFFFF0000) != kGraphHandleKind || (handle & 0xFFFF) >= kMaxGraphs) return nullptr;
  return GraphManage.Graph[handle & 0xFFFF];
}

// Takes the graphic apart, under a lock too: the library's end lets every
// graphic go.
int ReleaseGraph(int handle, int logFlag) {
  GraphData* g = LiveGraph(handle);
  if (!g) return -1;
  // Drawing must not go on into surfaces that are about to be released.
  if (GraphManage.DrawState.DrawScreen == handle) SetDrawScreen(-2);
  if (g->MovieHandle != -1) CloseMovieOfGraph(g->MovieHandle);
  BackEndOf(g).DeleteGraphSurfaces(g);
  if (logFlag) WriteLogFmt("グラフィック %s の削除", g->FileName);

  const int index = handle & 0xFFFF;
  --GraphManage.GraphCount;
  GraphManage.Graph[index] = nullptr;
  if (index + 1 == GraphManage.HighWater) {
    while (GraphManage.HighWater > 0 && !GraphManage.Graph[GraphManage.HighWater - 1])
      --GraphManage.HighWater;
  }
  std::free(g);
  return 0;
}

void RestoreEveryGraph() {
  RestoreLostMainSurfaces();
  for (int i = 0; i < GraphManage.HighWater; ++i)
    if (GraphManage.Graph[i]) RestoreGraph(i | kGraphHandleKind);
}

}  // namespace

int ChooseBackEnd(int use3D) {
  return use3D && Row1TakesNewDrawing() ? 1 : 0;
}

int InitGraphicsManager() {
  if (GraphManage.Running) return 0;
  WriteLog("グラフィック管理系の初期化を行います\n");
  LogIndentUp();

  int (*callback)() = GraphManage.RestoreCallback;
  std::memset(&GraphManage, 0, sizeof GraphManage);
  GraphManage.RestoreCallback = callback;
  GraphManage.HighWater = 0;
  GraphManage.GraphCount = 0;
  GraphManage.DrawState.DrawMode = 0;
  GraphManage.DrawState.BlendMode = 0;
  GraphManage.DrawState.Bright = 0xFFFFFFFFu;
  GraphManage.Running = 1;

  GraphBackEndTable[0].InitGraphics(&GraphManage.DrawState);
  GraphManage.D3DUsable = GraphBackEndTable[1].InitGraphics(&GraphManage.DrawState) != -1;

  if (GraphManage.D3DUsable) {
    WriteLog("３Ｄグラフィック描画機能を使用します\n");
  } else {
    WriteLog("３Ｄグラフィック描画機能は使用しません\n");
    if (GetNo3DSurfacesFlag() != 1 && GetNo3DFlag() != 1) {
      // Redoes the screen mode without 3D surfaces; that restarts this
      // manager once, nested inside this call.
      SetUse3DSurfaces(0);
      SetCoarseBlendFlag(1);
    }
  }
  SetTextureColorDepth(GetScreenColorDepth());

  GraphManage.DrawState.MaskUse = 1;
  GraphManage.DrawState.DrawScreen = -2;
  SetDrawScreen(-4);
  int width = 0, height = 0;
  const int screen = GraphManage.DrawState.DrawScreen;
  if (screen == -4 || screen == -2) {
    GetScreenSize(&width, &height);
  } else if (GraphData* g = LiveGraph(screen)) {
    width = g->Width;
    height = g->Height;
  }
  SetDrawArea(0, 0, width, height);

  GraphManage.DrawState.GraphicsDisabled = 0;
  InitFont();

  LogIndentDown();
  WriteLog("グラフィック管理系の初期化は正常に終了しました\n");
  return 0;
}

int TermGraphicsManager() {
  if (!GraphManage.Running) return 0;
  WaitActiveAndRestore();
  ReleaseMaskScreenAndMasks();
  if (GraphManage.Running && !GraphicsDisabled()) {
    for (int i = 0; i < GraphManage.HighWater; ++i)
      if (GraphManage.Graph[i]) ReleaseGraph(i | kGraphHandleKind, 0);
  }
  InitFont();
  DeleteFontHandle(GraphManage.DefaultFontHandle);
  GraphManage.Running = 0;
  WriteLog("グラフィック管理系の終了処理は正常に終了しました\n");
  return 0;
}

int AddGraphData(int width, int height, int use3D, int divSetFlag, GraphData** out,
                 int alphaFlag) {
  // Nothing is made while a surface is locked.
  if (GraphicsDisabled()) return -1;
  if (GraphManage.GraphCount == kMaxGraphs)
    ExitWithError("グラフィックの数が許容量を越えました終了します");

  int index = 0;
  while (index < GraphManage.HighWater && GraphManage.Graph[index]) ++index;
  GraphData* g = static_cast<GraphData*>(std::calloc(1, sizeof(GraphData)));
  if (!g) ExitWithError("メモリの確保に失敗しました");

  g->Width = uint16_t(width);
  g->Height = uint16_t(height);
  g->MovieHandle = -1;
  g->DivSetFlag = uint8_t(divSetFlag);
  GraphManage.Graph[index] = g;
  ++GraphManage.GraphCount;
  if (index == GraphManage.HighWater) ++GraphManage.HighWater;

  g->BackEnd = uint8_t(ChooseBackEnd(use3D));
  g->AlphaFlag = uint8_t(alphaFlag);
  GraphBackEndTable[g->BackEnd].GetGraphColorFormat(&g->ColorFormat, alphaFlag);
  if (out) *out = g;
  return index | kGraphHandleKind;
}

int CreateBlankGraph(int width, int height, int use3D, int alphaFlag) {
  GraphData* g = nullptr;
  int handle = AddGraphData(width, height, use3D, 0, &g, alphaFlag);
  if (handle == -1) return -1;
  if (BackEndOf(g).CreateGraphSurfaces(g) == -1)
    ExitWithError("グラフィックの作成に失敗しました終了します");
  return handle;
}

int CreateBlankGraph3D(int width, int height) {
  return CreateBlankGraph(width, height, 1, GraphManage.DrawState.CreateGraphAlpha);
}

int CreateBlankGraphNo3D(int width, int height, int notUse3D) {
  return CreateBlankGraph(width, height, notUse3D == 0, GraphManage.DrawState.CreateGraphAlpha);
}

int DeleteGraphData(int handle, int logFlag) {
  // Surfaces are not released while one is locked: the graphic stays. A
  // Direct3D graphic's lock hands out a block the graphic owns, which must
  // outlive the lock.
  if (GraphicsDisabled()) return -1;
  const GraphData* g = LiveGraph(handle);
  if (!g) return -1;
  if (g->BackEnd == 1 && IsGraphLocked(g)) return -1;
  return ReleaseGraph(handle, logFlag);
}

int DeleteGraph(int handle) { return DeleteGraphData(handle, 0); }

int DeleteAllGraphs(int logFlag) {
  if (!GraphManage.Running) return 0;
  if (GraphicsDisabled() || IsAnyGraphLocked()) return -1;
  for (int i = 0; i < GraphManage.HighWater; ++i)
    if (GraphManage.Graph[i]) DeleteGraphData(i | kGraphHandleKind, logFlag);
  return 0;
}

int RestoreGraph(int handle) {
  // Surfaces are not restored while one is locked.
  if (GraphicsDisabled()) return -1;
  GraphData* g = LiveGraph(handle);
  if (!g) return -1;
  BackEndOf(g).RestoreGraph(g);
  if (g->MovieHandle != -1) RestoreMovieSurfacesOfGraph(g->MovieHandle);
  return 0;
}

int RestoreAllGraphs() {
  if (!GraphManage.Running) return 0;
  if (GraphicsDisabled()) return -1;
  RestoreEveryGraph();
  return 0;
}

void WaitActiveAndRestore() {
  if (IsAppActive() || IsShutdownRunning()) return;
  if (IsAlwaysRun() && (IsWindowMode() || GetGdiPresentMode())) return;
  while (ServiceMessages() == 0 && !IsAppActive()) {
  }
  if (GraphManage.Running && !GraphicsDisabled()) RestoreEveryGraph();
}
