// Run-time modules and the held-key query.
#include "platform/module.h"

#include <SDL.h>

namespace plat {

void* LoadModule(const char*) { return nullptr; }
void* FindModuleExport(void*, const char*) { return nullptr; }
void FreeModule(void*) {}

bool IsControlHeld() { return (SDL_GetModState() & KMOD_CTRL) != 0; }

}  // namespace plat
