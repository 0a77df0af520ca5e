#pragma once
// The stepping of a circle, shared by the software circle and the 3D
// device's: one octant of integer midpoint stepping from (0, r), mirrored by
// the caller into points or rows.
#include <cstdint>

namespace shape {

struct CircleStepper {
  int64_t X = 0, Y, d;  // d: the decision; d >= 0 after a step that moved Y

  explicit CircleStepper(int64_t r) : Y(r), d(3 - 2 * r) {}

  // One step (the decision uses the X and Y of the step); false once the
  // octant is done.
  bool Step() {
    if (d < 0) {
      d += 4 * X + 6;
    } else {
      d += 4 * (X - Y) + 10;
      --Y;
    }
    ++X;
    return X <= Y;
  }
};

}  // namespace shape
