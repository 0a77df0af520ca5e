#include "platform/faults.h"

#include <ostream>

namespace {

struct FaultPoint {
  int pending;  // remaining failures; < 0 means always
  int calls;
};

// What tests armed at each point, and how often each was asked; asked on
// every lock and every socket call, so one array read.
struct FaultTable {
  FaultPoint points[plat::kFaultCount];
  void Reset() { *this = {}; }
};
FaultTable Faults;

FaultPoint& At(plat::Fault point) { return Faults.points[static_cast<int>(point)]; }

}  // namespace

namespace plat {

bool ShouldFail(Fault point) {
  FaultPoint& p = At(point);
  ++p.calls;
  if (p.pending == 0) return false;
  if (p.pending > 0) --p.pending;
  return true;
}

std::ostream& operator<<(std::ostream& out, Fault point) {
  return out << "fault " << static_cast<int>(point);
}

}  // namespace plat

namespace plat::test {

void FailNext(Fault point, int count) { At(point).pending = count; }

void ClearFailures() { Faults.Reset(); }

int CallCount(Fault point) { return At(point).calls; }

}  // namespace plat::test
