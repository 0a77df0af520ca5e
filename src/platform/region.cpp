// Window regions as lists of rectangles, kept in a table that owns every
// region still alive.
#include "platform/region.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/faults.h"

namespace plat {

struct Region {
  std::vector<Rect> rects;
  WindowHandle owner = nullptr;  // the window that holds it, if any
};

namespace {

// Every region alive. Never reset: each goes when it is deleted or when
// the window that holds it is gone.
std::vector<std::unique_ptr<Region>>& Regions() {
  static std::vector<std::unique_ptr<Region>> regions;
  return regions;
}

void Release(Region* region) {
  auto& all = Regions();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [region](const std::unique_ptr<Region>& r) { return r.get() == region; }),
            all.end());
}

// Regions of windows that are gone are released with them.
void ReleaseRegionsOfDeadWindows() {
  auto& all = Regions();
  all.erase(std::remove_if(all.begin(), all.end(),
                           [](const std::unique_ptr<Region>& r) {
                             return r->owner != nullptr && !IsWindow(r->owner);
                           }),
            all.end());
}

}  // namespace

Region* CreateRegion() {
  ReleaseRegionsOfDeadWindows();
  Regions().push_back(std::make_unique<Region>());
  return Regions().back().get();
}

void AddRegionRect(Region* region, const Rect& rect) {
  if (region == nullptr || rect.right <= rect.left || rect.bottom <= rect.top) return;
  region->rects.push_back(rect);
}

void DeleteRegion(Region* region) {
  if (region == nullptr || region->owner != nullptr) return;
  Release(region);
}

bool RegionContains(const Region* region, int x, int y) {
  if (region == nullptr) return false;
  for (const Rect& r : region->rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

size_t RegionRectCount(const Region* region) { return region ? region->rects.size() : 0; }

Rect RegionBounds(const Region* region) {
  if (region == nullptr || region->rects.empty()) return {0, 0, 0, 0};
  Rect b = region->rects.front();
  for (const Rect& r : region->rects) {
    b.left = std::min(b.left, r.left);
    b.top = std::min(b.top, r.top);
    b.right = std::max(b.right, r.right);
    b.bottom = std::max(b.bottom, r.bottom);
  }
  return b;
}

bool SetWindowRegion(WindowHandle window, Region* region) {
  ReleaseRegionsOfDeadWindows();
  if (!IsWindow(window)) return false;
  for (auto& r : Regions()) {
    if (r->owner == window && r.get() != region) {
      r->owner = nullptr;
      Release(r.get());
      break;
    }
  }
  if (region != nullptr) region->owner = window;
  return true;
}

const Region* GetWindowRegion(WindowHandle window) {
  for (const auto& r : Regions())
    if (r->owner == window && IsWindow(window)) return r.get();
  return nullptr;
}

}  // namespace plat
