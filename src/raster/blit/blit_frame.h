#pragma once
// What the plain and the stretched software blits share: the destination
// choice, the system-memory work copies, the locks with their fatal texts,
// the colour key and the drawing state they read, and the per-texel
// source terms that their pixel loops pass around.
#include <cstdint>

#include "graphics/graphics.h"
#include "raster/blit/blend.h"

namespace blit {

// The drawing state handed to row 0 when it started.
GraphDrawState& DrawState();

// The surface drawn into: the mask surface while masking is on and one
// exists, else the current draw target. *inVideo tells whether reading it
// would read video memory.
plat::DdSurface* ChooseDestination(const GraphDrawState& s, bool* inVideo);

// The three locks of one draw: destination, source, and work surface 1 when
// the destination was copied there.
struct BlitLocks {
  plat::DdSurface* dest = nullptr;
  plat::DdSurface* source = nullptr;
  plat::DdSurface* work = nullptr;  // null: destination pixels are read in place
  uint8_t* destBits = nullptr;
  uint8_t* sourceBits = nullptr;
  uint8_t* workBits = nullptr;
  int destPitch = 0, sourcePitch = 0, workPitch = 0;
};
// Locks in that order; a failure unlocks what is held and ends the program
// with texts[0], [1] or [2]. readFlags are added to the source and work locks.
void LockForBlit(BlitLocks* locks, uint32_t readFlags, const char* const texts[3]);
void UnlockForBlit(const BlitLocks& locks);

// Does a w x h block fit the screen-sized work surfaces?
bool FitsWorkSurface(int64_t w, int64_t h);

// The piece's colour key as a screen pixel value.
uint32_t ScreenKeyOf(const BmpData& piece);

// The blend settings of one draw, read once.
struct BlendSettings {
  int mode;
  uint32_t p;
  bool bright;
  uint32_t factor[3];  // red, green, blue brightness factors
  bool coarse;         // CoarseBlendFlag
  bool mmx;
  uint32_t n;  // the parameter in sixteenths
};
BlendSettings ReadBlendSettings(const GraphDrawState& s);

// Source terms of one texel: x the value carried to the combine step, k a
// factor, form which of the op's formulas applies to it.
struct Terms {
  uint32_t x;
  uint32_t k;
  int form;
};

// Pointers of one draw, at the first visible pixel of each surface.
struct BlitRows {
  uint8_t* dst;
  int dstPitch;
  const uint8_t* read;
  int readPitch;
  const uint8_t* src;
  int srcPitch;
  const uint8_t* plane;  // null without an alpha plane
  int planePitch;
  int width, height;
};

}  // namespace blit
