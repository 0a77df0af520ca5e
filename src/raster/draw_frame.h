#pragma once
// The per-draw record every software draw of the DirectDraw back end goes
// through: the drawing state it reads, the surface it draws into (the mask
// surface while masking), the source and the work copy it reads, their
// locks in one order with their fatal texts, and the screen's layout.
#include <cstdint>
#include <vector>

#include "graphics/graphics_backend.h"
#include "raster/pixel.h"

namespace raster {

// The drawing state handed to row 0 when it started.
GraphDrawState& DrawState();

// The mask surface while masking is on and one exists, else the current
// draw target. *inVideo: reading it would read video memory.
plat::DdSurface* ChooseDestination(const GraphDrawState& s, bool* inVideo);

// The opening every software draw shares: false (the draw answers -1) while
// the target is a Direct3D one or there is no device; else a Direct3D scene
// is ended first when the settings ask it, and *dest is the surface to draw
// into as ChooseDestination gives it (null: nothing to draw on).
bool BeginSoftwareDraw(const GraphDrawState& s, plat::DdSurface** dest, bool* inVideo);

// The draw area cut to what the surface holds at the draw origin, so that a
// target smaller than the area is never written outside.
RECT WritableArea(plat::DdSurface* surface, const GraphDrawState& s);

// Does a w x h block fit the screen-sized work surfaces?
bool FitsWorkSurface(int64_t w, int64_t h);
// Does the rectangle lie inside them?
bool InsideWorkSurface(const RECT& r);

// A piece's colour key as a screen pixel value.
uint32_t ScreenKeyOf(const BmpData& piece);

// The blend settings of the state, read once.
BlendState ReadBlendState(const GraphDrawState& s);

// The surfaces of one draw and, once locked, their pixels. Locks are taken
// destination first, then the source (when there is one, on a surface of
// its own), then the work copy (when one was made), and released together.
struct DrawFrame {
  plat::DdSurface* dest = nullptr;
  plat::DdSurface* source = nullptr;  // null: the draw reads no texels
  plat::DdSurface* work = nullptr;    // null: the destination is read in place
  uint8_t* destBits = nullptr;
  uint8_t* sourceBits = nullptr;
  uint8_t* workBits = nullptr;
  int destPitch = 0, sourcePitch = 0, workPitch = 0;
  // A block of the destination's own surface too large for the second work
  // surface, read from a copy taken under the destination's lock.
  bool copiesOwnBlock = false;
  RECT ownBlock{};
  std::vector<uint8_t> ownCopy;

  // Where the destination is read from: the work copy, or the destination.
  uint8_t* ReadBits() const { return work ? workBits : destBits; }
  int ReadPitch() const { return work ? workPitch : destPitch; }
};
// The work copies a draw reads from instead of video memory: the
// destination's rectangle `from` copied to (x, y) of the first work surface
// (f->dest set), or the source's rectangle `from` copied to the corner of the
// second.
void ReadDestFromWork(DrawFrame* f, const RECT& from, int x, int y);
void ReadSourceFromWork(DrawFrame* f, plat::DdSurface* source, const RECT& from);

// Where a draw (whose f->dest is set) reads the source block `from`: true
// when from a copy, its corner at sourceBits once locked; false in place.
// copyWanted asks for the work-surface copy where the block fits it (a
// source in video memory). A block on the destination's own surface (a
// graphic drawn onto itself, or onto one that shares its surface) is always
// read from a copy made before the draw writes: the surface takes one lock,
// and the draw must not read pixels it has already written. Inside what
// HoldOwnBlockCopy holds, that is the held copy, read in place.
bool PlaceSource(DrawFrame* f, plat::DdSurface* source, const RECT& from, bool copyWanted);

// Where a draw into dest reads rectangle r of `source` that is not read
// through PlaceSource: the copy HoldOwnBlockCopy holds where r lies in it,
// at the same place, else the source itself.
plat::DdSurface* HeldSource(plat::DdSurface* dest, plat::DdSurface* source, const RECT& r);

// Would copying rectangle r of `from` to (x, y) of `to` copy all of it
// (neither surface lost, the same pixel size, r inside both)? Only then may
// a draw read the pixels in place of such a copy, or make it on the way.
bool CopiesWhole(plat::DdSurface* to, int x, int y, plat::DdSurface* from, const RECT& r);
// May a source block be read in place of its copy in the second work
// surface, with the same texels? The copy must be whole, and the source's
// lock as sure as the work surface's: the copy ignores a lock held on the
// source, and a source that is the destination itself, locked first, could
// not be locked again.
bool SourceReadableInPlace(plat::DdSurface* source, const RECT& block, plat::DdSurface* dest);

// Locks with wait; readFlags are added to the source and work locks. A
// failure unlocks what is held and ends the program with texts[0] (the
// destination), [1] (the source) or [2] (the work copy).
void LockFrame(DrawFrame* f, uint32_t readFlags, const char* const texts[3]);
void UnlockFrame(const DrawFrame& f);

// Calls fn(traits) with the traits of the screen's layout at 16 or 32 bits
// (generalFill is the fill shift a general 16-bit layout gets); false when
// the depth has no layout or a general one cannot be drawn.
template <class Fn>
bool WithScreenLayout(int depth, int generalFill, Fn&& fn) {
  if (depth == 32) return WithOpaqueLayout(Layout::kXrgb8888, fn);
  if (depth != 16) return false;
  if (WithOpaqueLayout(Layout16Of(ScreenColorInfo), fn)) return true;
  General16Info info;
  if (!MakeGeneral16(ScreenColorInfo, generalFill, &info)) return false;
  fn(Traits<Layout::kGeneral16>(info));
  return true;
}

}  // namespace raster
