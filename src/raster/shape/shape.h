#pragma once
// The software shapes of row 0 of the back-end table (declared in
// raster/raster_api.h) over the graphics records they draw into.
#include "graphics/graphics_backend.h"
#include "raster/raster_api.h"
