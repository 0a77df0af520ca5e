// Row 0's movie transfer: the movie's present picture into the one piece of
// a DirectDraw graphic, converted to the screen's pixel format.
#include "d3d/d3d.h"
#include "graphics/movie.h"

int G_DDraw_TransferMovieFrame(MovieData* movie, GraphData* graph) {
  int srcPitch = 0;
  void* srcPixels = nullptr;
  if (!plat::LockDdSurface(movie->SampleSurface, plat::kLockWait | plat::kLockReadOnly, &srcPitch, &srcPixels))
    ExitWithError("ムービーグラフィックサーフェスのロックに失敗しました");
  const int piece = graph->PieceCount > 0 ? graph->Piece[0] : -1;
  BmpData* b = piece >= 0 && piece < kMaxBmpData ? BmpDataTable.Data[piece] : nullptr;
  int dstPitch = 0;
  void* dstPixels = nullptr;
  if (!b || !plat::LockDdSurface(b->Surface, plat::kLockWait | plat::kLockWriteOnly, &dstPitch, &dstPixels)) {
    plat::UnlockDdSurface(movie->SampleSurface);
    ExitWithError("ムービーグラフィック転送先サーフェスのロックに失敗しました");
  }
  movie->SurfaceKind = 2;
  // The graphic and the picture have one size; the movie's rectangle bounds
  // the read in case they ever differ.
  const int w = graph->Width < movie->Width ? graph->Width : movie->Width;
  const int h = graph->Height < movie->Height ? graph->Height : movie->Height;
  const RECT source{movie->SampleRect.left, movie->SampleRect.top, movie->SampleRect.left + w,
                    movie->SampleRect.top + h};
  ConvertImageToSurface(dstPixels, dstPitch, &ScreenColorInfo, srcPixels, srcPitch, &movie->FrameFormat, nullptr, 0,
                        nullptr, b->SrcX, b->SrcY, &source, 0, 0, 0, GetImageConvertFlag(), 0);
  plat::UnlockDdSurface(b->Surface);
  plat::UnlockDdSurface(movie->SampleSurface);
  return 0;
}
