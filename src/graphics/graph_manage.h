#pragma once
// Private links between the graphics manager, the loaders, the presentation
// and the mask screen, and the movie functions they reach.
#include <algorithm>
#include <cstdint>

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

// Loaders and presentation do nothing while graphics are disabled.
inline bool GraphicsDisabled() { return GraphManage.DrawState.GraphicsDisabled != 0; }

// A divided set that a lock keeps from being made: every handle the caller
// gave room for says so, as the answer does, so that no old handle in the
// array is drawn as if it were the set's.
inline int RefuseDivGraph(int allNum, int* handles) {
  for (int i = 0; handles && i < allNum; ++i) handles[i] = -1;
  return -1;
}

// Borrows the transparent colour for new graphics for one call.
struct TransColourLoan {
  uint32_t saved;
  explicit TransColourLoan(const GraphImage& image) : saved(GraphManage.DrawState.TransColor) {
    if (GraphManage.TopLeftTransColor == 1)
      GraphManage.DrawState.TransColor = GetGraphImagePixel(&image, 0, 0) & 0xFFFFFF;
  }
  ~TransColourLoan() { GraphManage.DrawState.TransColor = saved; }
};

inline void ApplyTransColour(GraphData* g, uint32_t colour) {
  BackEndOf(g).SetGraphTransColor(g, int(colour >> 16 & 0xFF), int(colour >> 8 & 0xFF),
                                  int(colour & 0xFF));
}

// A graphic's place in its source image as its record holds it. A place
// past the int range lies past every image, as the limit does: neither
// reads a pixel, so the limit stands for it.
inline int32_t SourcePlace(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The row of GraphBackEndTable a new graphic gets.
int ChooseBackEnd(int use3D);

// A graphic's size fields hold 16 bits: an image of another size cannot
// become a graphic (it would get a cut size, or none at all).
inline bool SizeFitsGraph(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= 0xFFFF && height <= 0xFFFF;
}

// The screen area for the draw screen and mask use flag: the window's client
// area on screen while drawing to the window's front surface unmasked, else
// the draw screen's own size. Draw-screen changes and mask use both apply it.
void ApplyScreenAreaRule();

// Mask screen: the state the manager's shut-down clears.
int ReleaseMaskScreenAndMasks();

// Presentation.
int ClearAttachedSurfaceCallback(plat::DdSurface* surface, void* context);
