#pragma once
// Private links between the graphics manager, the loaders, the presentation
// and the mask screen, and the movie functions they reach.
#include "graphics/graphics.h"

// Movies (the movie player is built later): a file that no image decoder
// reads is handed to OpenMovieToGraph; a graphic's movie is closed with it
// and its surfaces restored with it.
int OpenMovieToGraph(const char* fileName, int use3D, int surfaceKind);
int CloseMovieOfGraph(int movieHandle);
int RestoreMovieSurfacesOfGraph(int movieHandle);

// Fonts (the font table is built later).
int InitFont();
int DeleteFontHandle(int fontHandle);

// The row of GraphBackEndTable a new graphic gets.
int ChooseBackEnd(int use3D);

// A graphic's size fields hold 16 bits: an image of another size cannot
// become a graphic (it would get a cut size, or none at all).
inline bool SizeFitsGraph(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF;
}

// Mask screen: the state the manager's shut-down clears.
int ReleaseMaskScreenAndMasks();

// Mask screen queries of the drawing code.
plat::DdSurface* GetMaskSurface();

// Presentation.
int ClearAttachedSurfaceCallback(plat::DdSurface* surface, void* context);
