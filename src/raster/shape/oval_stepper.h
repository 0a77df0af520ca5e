#pragma once
// The stepping of an ellipse, shared by the software ellipse and the 3D
// device's: from (rx, 0) towards (0, j), one axis moving freely and the
// other only when an accumulator reaches a threshold (the wide stepping
// when rx >= ry, else the tall one).
#include <cstdint>

namespace shape {

// All in 64 bits: the threshold is a square of a radius.
struct OvalStepper {
  bool wide;
  int64_t rx, ry;
  int64_t i, j, d1, d2, acc, t;

  OvalStepper(int64_t radiusX, int64_t radiusY)
      : wide(radiusX >= radiusY),
        rx(radiusX),
        ry(radiusY),
        i(radiusX),
        j(0),
        d1(3 - 2 * radiusX),
        d2(3 - 4 * radiusX),
        acc(0),
        t(wide ? radiusX * radiusX / radiusY : radiusY * radiusY / radiusX) {}

  // One step; tells whether the column and the row moved.
  void Step(bool* movedColumn, bool* movedRow) {
    const int64_t i0 = i, j0 = j;
    if (wide) {
      if (d1 < 0) {
        acc += ry;
        if (acc >= t) ++j, acc -= t;
        d1 += 4 * j + 2;
        d2 += 4 * j;
      } else {
        --i;
        if (d2 >= 0) {
          d1 -= 4 * i;
          d2 += 2 - 4 * i;
        } else {
          acc += ry;
          if (acc >= t) ++j, acc -= t;
          d1 += 4 * (j - i) + 2;
          d2 += 4 * (j - i) + 2;
        }
      }
    } else {
      if (d1 < 0) {
        ++j;
        d1 += 4 * j + 2;
        d2 += 4 * j;
      } else {
        acc += rx;
        if (acc >= t) acc -= t, --i;
        if (d2 >= 0) {
          d1 -= 4 * i;
          d2 += 2 - 4 * i;
        } else {
          ++j;
          d1 += 4 * (j - i) + 2;
          d2 += 4 * (j - i) + 2;
        }
      }
    }
    *movedColumn = i != i0;
    *movedRow = j != j0;
  }
};

}  // namespace shape
