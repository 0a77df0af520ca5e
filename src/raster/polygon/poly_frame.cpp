// The frame shared by the software rotation, quadrilateral and triangle
// drawing.
#include "raster/polygon/poly_frame.h"

namespace poly {

// An index outside 0..kMaxBmpData-1 gives null instead of reading past the table.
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
    // The box shifted by (ox, oy) is its place on the destination surface; box.left and box.top
    // are its place on the work surface.
    ReadDestFromWork(f, RECT{box.left + ox, box.top + oy, box.right + ox, box.bottom + oy}, box.left, box.top);
  }
  const bool srcCopy = PlaceSource(
      f, piece.Surface, RECT{piece.SrcX, piece.SrcY, piece.SrcX + piece.Width, piece.SrcY + piece.Height},
      piece.InVideoMemory);
  // The lock comes after both copies so it takes the surfaces they chose.
  LockFrame(f, plat::kLockReadOnly, texts);
  return srcCopy;
}

}  // namespace poly
