// X files: parsing, set-up, posing and the triangle lists must never read or
// write outside their data, loop for ever or trust a count, whatever the
// file holds. Graphics are off, so textures are never opened and nothing is
// handed to a device.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d/d3d.h"
#include "d3d/model/model.h"
#include "graphics/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > INT32_MAX) return 0;
  GetDrawStateData()->GraphicsDisabled = 1;
  // A copy of exactly the input's size, so any overread shows.
  std::vector<char> bytes(data, data + size);
  const int handle = CreateModelData();
  if (handle < 0) return 0;
  if (ParseXFile(bytes.data(), static_cast<int32_t>(size), handle) == 0) {
    SetupModelObjects(handle);
    DrawModel(handle);
    for (ModelObject* o = GetModelData(handle)->FirstObject; o; o = o->Next) {
      if (o->Type != kXAnimationSet) continue;
      SetModelAnimation(handle, o->Name, 3);
      AdvanceModelAnimation(handle, 37.5f);
      DrawModel(handle);
      AdvanceModelAnimation(handle, -1e9f);
      DrawModel(handle);
      break;
    }
  }
  DeleteModel(handle);
  return 0;
}
