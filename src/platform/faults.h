#pragma once
// Failure injection for the stand-ins: tests name an operation ("com.init",
// "ddraw.create_surface" ...) and make its next calls fail. The stand-in asks
// ShouldFail at the point where the real platform could refuse.
namespace plat {

bool ShouldFail(const char* operation);

}  // namespace plat
