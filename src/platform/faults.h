#pragma once
// Failure injection for the stand-ins: the stand-in asks ShouldFail at the
// point where the real platform could refuse, and tests arm the point with
// plat::test::FailNext. The points are listed in platform/testing.h.
#include "platform/testing.h"

namespace plat {

bool ShouldFail(Fault point);

}  // namespace plat
