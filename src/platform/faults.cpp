#include "platform/faults.h"

#include <map>
#include <string>

#include "platform/testing.h"

namespace {

struct FaultState {
  std::map<std::string, int> pending;  // remaining failures; < 0 means always
  std::map<std::string, int> calls;
};

FaultState& State() {
  static FaultState state;
  return state;
}

}  // namespace

namespace plat {

bool ShouldFail(const char* operation) {
  FaultState& s = State();
  ++s.calls[operation];
  auto it = s.pending.find(operation);
  if (it == s.pending.end() || it->second == 0) return false;
  if (it->second > 0) --it->second;
  return true;
}

}  // namespace plat

namespace plat::test {

void FailNext(const char* operation, int count) { State().pending[operation] = count; }

void ClearFailures() {
  State().pending.clear();
  State().calls.clear();
}

int CallCount(const char* operation) {
  auto& calls = State().calls;
  auto it = calls.find(operation);
  return it == calls.end() ? 0 : it->second;
}

}  // namespace plat::test
