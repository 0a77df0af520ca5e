#pragma once
// The drawing of every image of the set, keyed by the loader entry.
#include "canvas.h"
#include "manifest.h"

namespace datagen {

// Draws the image of one loader entry at the file's full size. Coverage
// (alpha) is what the entry's mask, or a self-masked image, is made of.
Canvas DrawImage(const ImageLoad& load, const ImageFile& file);

}  // namespace datagen
