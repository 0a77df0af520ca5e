// The frame of the software shapes: refusals, destination, colour,
// work copy, locks and the blend gate.
#include "raster/shape/shape_frame.h"

#include <algorithm>
#include <cstdlib>

#include "d3d/d3d.h"

namespace shape {

GraphDrawState& State() { return raster::DrawState(); }

int Begin(Frame* f) {
  GraphDrawState& s = State();
  f->s = &s;
  if (!raster::BeginSoftwareDraw(s, &f->surfaces.dest, &f->destInVideo)) return -1;
  f->bits = GetScreenColorDepth();
  f->bytes = f->bits / 8;
  f->ox = s.ScreenArea.left;
  f->oy = s.ScreenArea.top;
  // A draw area that outlived its screen never leads outside the memory.
  int w = 0, h = 0;
  if (f->surfaces.dest) plat::GetDdSurfaceSize(f->surfaces.dest, &w, &h);
  f->left = std::max<int64_t>(s.DrawArea.left, -int64_t(f->ox));
  f->top = std::max<int64_t>(s.DrawArea.top, -int64_t(f->oy));
  f->right = std::min<int64_t>(s.DrawArea.right, int64_t(w) - f->ox);
  f->bottom = std::min<int64_t>(s.DrawArea.bottom, int64_t(h) - f->oy);
  if (f->right < f->left) f->right = f->left;
  if (f->bottom < f->top) f->bottom = f->top;
  return 0;
}

uint32_t PrepareColour(int colour) {
  const uint32_t bright = State().Bright;
  // An 8-bit colour outside the palette has no channels: it is taken as black.
  int r = 0, g = 0, b = 0;
  ScreenColorToRgb(colour, &r, &g, &b);
  r = r * int((bright >> 8) & 0xFF) / 255;
  g = g * int((bright >> 16) & 0xFF) / 255;
  b = b * int((bright >> 24) & 0xFF) / 255;
  return uint32_t(RgbToScreenColor(r, g, b));
}

void MakeWorkCopy(Frame* f, RECT rect) {
  const GraphDrawState& s = *f->s;
  if (s.BlendMode == 0 || f->bits == 8 || !f->destInVideo) return;
  plat::DdSurface* work = DDrawData.Work1;
  if (!work || work == f->surfaces.dest) return;
  ClipRect(&rect, &s.DrawArea);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  // The copy is read at draw-area coordinates: a part beyond the work
  // surface is read from the destination itself.
  int ww = 0, wh = 0;
  plat::GetDdSurfaceSize(work, &ww, &wh);
  if (rect.left < 0 || rect.top < 0 || rect.right > ww || rect.bottom > wh) return;
  const RECT source{rect.left + f->ox, rect.top + f->oy, rect.right + f->ox, rect.bottom + f->oy};
  raster::ReadDestFromWork(&f->surfaces, source, rect.left, rect.top);
}

void Lock(Frame* f, const char* destText, const char* workText) {
  const char* const texts[3] = {destText, nullptr, workText};
  raster::LockFrame(&f->surfaces, 0, texts);
}

void Unlock(const Frame& f) { raster::UnlockFrame(f.surfaces); }

Gate GateOf(int mode, uint32_t p, bool coarse) {
  if (coarse) {
    const uint32_t q = (p + 1) & ~15u;
    if (q == 0) return Gate::kNothing;
    if (mode == 1 && q == 256) return Gate::kStore;
    return Gate::kBlend;
  }
  if (p == 0) return Gate::kNothing;
  if (mode == 1 && p == 255) return Gate::kStore;
  return Gate::kBlend;
}

uint8_t* AllocRowTable(int rows) {
  auto* table = static_cast<uint8_t*>(std::calloc(size_t(rows > 0 ? rows : 1), 1));
  if (!table) ExitWithError("メモリの確保に失敗しました in G_DDraw_DrawCircle");
  return table;
}

void FreeRowTable(uint8_t* table) { std::free(table); }

}  // namespace shape
