// Placeholders for graphics parts built by later steps: the row-0 drawing
// entries (software blitters, rasterisers, string drawing), the font table's
// queries. Each does nothing and succeeds; whoever builds the real function
// deletes its placeholder here.
#include "graphics/ddraw_drawing.h"

