// With GRALT_TEST_BASELINE_VECTORS set (the "baseline." copies of the
// table tests), the processor is reported without AVX2: the pixel loops
// run on the SSE2 baseline.
#include <cstdlib>

#include "platform/testing.h"

namespace {

struct BaselineVectors {
  BaselineVectors() {
    if (std::getenv("GRALT_TEST_BASELINE_VECTORS")) plat::test::HideAvx2(true);
  }
} g_baselineVectors;

}  // namespace
