#pragma once
// Device contexts over display surfaces and memory bitmaps, and BitBlt
// between them (the GDI copy path). DIB sections live in gdi_dib.h.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstdint>

#include "gralt.h"
#include "platform/ddraw.h"

namespace plat {

struct Dc;

// A context over a surface's memory.
Dc* GetSurfaceDc(DdSurface* surface);
// Releases a surface context; a primary is shown again.
bool ReleaseSurfaceDc(DdSurface* surface, Dc* dc);
// A memory context (CreateCompatibleDC) and the bitmap memory selected into it.
Dc* CreateMemoryDc();
bool SelectDcMemory(Dc* dc, void* pixels, int pitch, int width, int height, int bits);
// Selects a DIB section into a memory context (null: none).
bool SelectDcBitmap(Dc* dc, HBITMAP bitmap);
void DeleteMemoryDc(Dc* dc);
// SRCCOPY of a w x h block; both contexts must have the same pixel size.
// Clipped to both; true when something could be copied or nothing needed to.
bool BitBltDc(Dc* dst, int x, int y, int w, int h, Dc* src, int srcX, int srcY);
void GdiFlushDc();

}  // namespace plat
