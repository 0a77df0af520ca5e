// The choice of vector unit for the pixel loops.
#include "raster/simd.h"

#include "platform/system.h"

namespace raster {
namespace {

struct VectorUnitState {
  bool avx2 = false;
  bool avx512 = false;
};
VectorUnitState VectorUnit;

}  // namespace

bool UseAvx2() { return VectorUnit.avx2; }
bool UseAvx512() { return VectorUnit.avx512; }

void SelectVectorUnit() {
  plat::CpuFacts cpu;
  plat::ReadCpuFacts(&cpu);
  VectorUnit.avx2 = cpu.hasAvx2;
  VectorUnit.avx512 = cpu.hasAvx512;
}

}  // namespace raster
