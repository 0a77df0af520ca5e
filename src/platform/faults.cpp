#include "platform/faults.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/testing.h"

namespace {

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct Counters {
  int pending;  // remaining failures; < 0 means always
  int calls;
};

// Entries are never removed, so that pointers to them stay good.
using NameMap = std::unordered_map<std::string, Counters, NameHash, std::equal_to<>>;

struct FaultState {
  NameMap entries;
  // The socket layer asks on every send and receive, from a few places: the
  // names seen last, by address, skip the hash. The text is compared all
  // the same, since a caller may build its names in one buffer.
  struct Recent {
    const char* name;
    const std::string* key;
    Counters* counters;
  } recent[16];
  int next;  // the entry replaced next
};

FaultState& State() {
  static FaultState state;
  return state;
}

Counters& Lookup(const char* name) {
  FaultState& s = State();
  for (const auto& r : s.recent) {
    if (r.name == name && std::strcmp(name, r.key->c_str()) == 0) return *r.counters;
  }
  auto it = s.entries.find(std::string_view(name));
  if (it == s.entries.end()) it = s.entries.emplace(name, Counters{}).first;
  s.recent[s.next] = {name, &it->first, &it->second};
  s.next = (s.next + 1) % 16;
  return it->second;
}

}  // namespace

namespace plat {

bool ShouldFail(const char* operation) {
  Counters& c = Lookup(operation);
  ++c.calls;
  if (c.pending == 0) return false;
  if (c.pending > 0) --c.pending;
  return true;
}

}  // namespace plat

namespace plat::test {

void FailNext(const char* operation, int count) { Lookup(operation).pending = count; }

void ClearFailures() {
  for (auto& [name, counters] : State().entries) counters = {};
}

int CallCount(const char* operation) {
  auto& entries = State().entries;
  auto it = entries.find(std::string_view(operation));
  return it == entries.end() ? 0 : it->second.calls;
}

}  // namespace plat::test
