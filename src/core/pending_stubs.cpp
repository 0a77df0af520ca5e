// Placeholders for steps of subsystems that are not built yet. Each does
// nothing and succeeds (or reports "nothing there"); whoever builds the real
// function deletes its placeholder here.
#include "core/core.h"

// ---- text input, IME, console ------------------------------------------------------
int DeleteInputField(int) { return -1; }
int UpdateInputFields() { return 0; }
int GetImeUse() { return 0; }
int OnImeMessage(void*, uint32_t, uintptr_t, intptr_t) { return 0; }

// ---- 2D device, screen, drawing state, masks, movies --------------------------------

// ---- sound and music -----------------------------------------------------------------
