// Placeholders for graphics parts built by later steps: the row-0 drawing
// entries (software blitters, rasterisers, string drawing), the font table's
// queries and the reload of graphics from their files. Each does nothing and
// succeeds; whoever builds the real function deletes its placeholder here.
#include "graphics/ddraw_drawing.h"


// Reload of graphics from their files after a device loss.
int RestoreGraphFromFiles() { return 0; }
