// Placeholders for steps of subsystems that are not built yet. Each does
// nothing and succeeds (or reports "nothing there"); whoever builds the real
// function deletes its placeholder here.
#include "core/core.h"

// ---- 2D device, screen, drawing state, masks, movies --------------------------------

// ---- sound and music -----------------------------------------------------------------
