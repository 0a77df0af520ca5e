// The frame shared by the software rotation, quadrilateral and triangle
// drawing.
#include "raster/polygon/poly_frame.h"

namespace poly {

BmpData* FirstPiece(const GraphData* graph) {
  if (!graph) return nullptr;
  const int index = graph->Piece[0];
  if (index < 0 || index >= kMaxBmpData) return nullptr;
  return BmpDataTable.Data[index];
}

bool CopyAndLockForImage(raster::DrawFrame* f, plat::DdSurface* dest, const RECT& box, int ox, int oy,
                         bool copyDest, const BmpData& piece, const char* const texts[3]) {
  f->dest = dest;
  if (copyDest && InsideWorkSurface(box)) {
    const RECT from{box.left + ox, box.top + oy, box.right + ox, box.bottom + oy};
    TransferSurfaceRect(DDrawData.Work1, dest, box.left, box.top, &from);
    f->work = DDrawData.Work1;
  }
  int sw = 0, sh = 0;
  GetScreenSize(&sw, &sh);
  const bool srcCopy = piece.InVideoMemory && piece.Width <= sw && piece.Height <= sh;
  if (srcCopy) {
    const RECT r{piece.SrcX, piece.SrcY, piece.SrcX + piece.Width, piece.SrcY + piece.Height};
    TransferSurfaceRect(DDrawData.Work2, piece.Surface, 0, 0, &r);
    f->source = DDrawData.Work2;
  } else {
    f->source = piece.Surface;
  }
  LockFrame(f, plat::kLockReadOnly, texts);
  return srcCopy;
}

}  // namespace poly
