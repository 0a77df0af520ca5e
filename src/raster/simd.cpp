// The choice of vector unit for the pixel loops.
#include "raster/simd.h"

#include "platform/system.h"

namespace raster {
namespace {

struct VectorUnitState {
  bool avx2 = false;
};
VectorUnitState g_unit;

}  // namespace

bool UseAvx2() { return g_unit.avx2; }

void SelectVectorUnit() {
  plat::CpuFacts cpu;
  plat::ReadCpuFacts(&cpu);
  g_unit.avx2 = cpu.hasAvx2;
}

}  // namespace raster
