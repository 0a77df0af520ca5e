#pragma once
// Window regions: a set of rectangles in a window's client coordinates that
// gives the window its shape.
//
// A region given to a window belongs to the window from then on (it is
// released when the window gets another one); the caller must not delete it.
// SDL shapes only windows made as shaped windows, so the shape is kept as
// the window's state but the window on screen stays rectangular.
//
// Results: bool for success or failure, a result code (an enum) only where
// the library branches on which failure it was; objects come back as a
// pointer (null on failure), amounts as values.
#include <cstddef>

#include "platform/window.h"

namespace plat {

struct Region;

// An empty region.
Region* CreateRegion();
// Adds one rectangle (RGN_OR); an empty rectangle adds nothing.
void AddRegionRect(Region* region, const Rect& rect);
// Ignored for null and for a region that belongs to a window.
void DeleteRegion(Region* region);
bool RegionContains(const Region* region, int x, int y);
size_t RegionRectCount(const Region* region);
// The smallest rectangle holding the region ((0, 0, 0, 0) when empty).
Rect RegionBounds(const Region* region);

// Hands the region to the window (null: the window's rectangle again); the
// window's previous region is released. False for a handle that names no
// window (the region then stays the caller's).
bool SetWindowRegion(WindowHandle window, Region* region);
// The region the window holds, or null.
const Region* GetWindowRegion(WindowHandle window);

}  // namespace plat
