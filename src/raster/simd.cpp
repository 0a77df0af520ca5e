// The choice of vector unit for the pixel loops.
#include "raster/simd.h"

#include "platform/system.h"

namespace raster {
namespace {

struct VectorUnitState {
  bool avx2 = false;
};
VectorUnitState VectorUnit;

}  // namespace

bool UseAvx2() { return VectorUnit.avx2; }

void SelectVectorUnit() {
  plat::CpuFacts cpu;
  plat::ReadCpuFacts(&cpu);
  VectorUnit.avx2 = cpu.hasAvx2;
}

}  // namespace raster
