// The 3D state front end: the matrices kept in the drawing state, and the
// setters that hand the 3D state to the back ends (the Direct3D row while
// Direct3D is in use, then the DirectDraw row, whose entries do nothing).
#include <cmath>
#include <cstddef>
#include <cstring>

#include "graphics/graphics_backend.h"
#include "platform/d3d.h"

// The Direct3D row hands the caller's light and material to the device as
// they are.
static_assert(sizeof(Light3D) == sizeof(plat::D3dLight));
static_assert(offsetof(Light3D, Ambient) == offsetof(plat::D3dLight, Ambient));
static_assert(offsetof(Light3D, Direction) == offsetof(plat::D3dLight, Direction));
static_assert(offsetof(Light3D, Phi) == offsetof(plat::D3dLight, Phi));
static_assert(sizeof(Material3D) == sizeof(plat::D3dMaterial));
static_assert(offsetof(Material3D, Emissive) == offsetof(plat::D3dMaterial, Emissive));
static_assert(offsetof(Material3D, Power) == offsetof(plat::D3dMaterial, Power));

namespace {

const GraphBackEndRow& Direct3DRow() { return GraphBackEndTable[1]; }
const GraphBackEndRow& DirectDrawRow() { return GraphBackEndTable[0]; }
bool Direct3DInUse() { return GetD3DUsableFlag() != 0; }

// Both rows of one slot, each with the caller's own arguments.
template <typename Call>
void CallBothRows(Call call) {
  if (Direct3DInUse()) call(Direct3DRow());
  call(DirectDrawRow());
}

}  // namespace

int SetWorldMatrix(const TransformMatrix* matrix) {
  GetDrawStateData()->World = *matrix;
  CallBothRows([&](const GraphBackEndRow& row) { row.SetWorldTransform(matrix); });
  return 0;
}

int SetViewMatrix(const TransformMatrix* matrix) {
  GetDrawStateData()->View = *matrix;
  CallBothRows([&](const GraphBackEndRow& row) { row.SetViewTransform(matrix); });
  return 0;
}

int SetProjectionMatrix(const TransformMatrix* matrix) {
  GetDrawStateData()->Projection = *matrix;
  CallBothRows([&](const GraphBackEndRow& row) { row.SetProjectionTransform(matrix); });
  return 0;
}

int SetLight(int index, const Light3D* light) {
  CallBothRows([&](const GraphBackEndRow& row) { row.SetLight(index, light); });
  return 0;
}

int EnableLight(int index, int enable) {
  CallBothRows([&](const GraphBackEndRow& row) { row.EnableLight(index, enable); });
  return 0;
}

int SetMaterial(const Material3D* material) {
  CallBothRows([&](const GraphBackEndRow& row) { row.SetMaterial(material); });
  return 0;
}

int SetBackFaceCulling(int flag) {
  CallBothRows([&](const GraphBackEndRow& row) { row.SetCullMode(flag); });
  return 0;
}

int SetAmbientColor(uint32_t colour) {
  CallBothRows([&](const GraphBackEndRow& row) { row.SetAmbient(static_cast<int>(colour)); });
  return 0;
}

int GetWorldMatrix(TransformMatrix* out) {
  *out = GetDrawStateData()->World;
  return 0;
}

int GetViewMatrix(TransformMatrix* out) {
  *out = GetDrawStateData()->View;
  return 0;
}

int GetProjectionMatrix(TransformMatrix* out) {
  *out = GetDrawStateData()->Projection;
  return 0;
}

int SetDefaultCamera() {
  const GraphDrawState* state = GetDrawStateData();
  const int w = state->DrawScreenWidth;
  const int h = state->DrawScreenHeight;

  TransformMatrix world;
  CreateIdentityMatrix(&world);
  SetWorldMatrix(&world);

  // The integer half of the height fixes the distance, so that z = 0 shows
  // whole pixels; the eye itself sits at the exact centre.
  const float d = static_cast<float>((h / 2) / std::tan(M_PI / 6));
  const float cx = static_cast<float>(w * 0.5);
  const float cy = static_cast<float>(h * 0.5);
  const Vector3 eye = {cx, cy, -d};
  const Vector3 target = {cx, cy, -d + 1.0f};
  const Vector3 up = {0.0f, 1.0f, 0.0f};
  TransformMatrix view;
  CreateLookAtMatrix(&view, &eye, &target, &up);
  SetViewMatrix(&view);

  TransformMatrix projection = {};
  CreatePerspectiveMatrix(&projection, static_cast<float>(M_PI / 3), d * 0.1f, d + 1000.0f);
  SetProjectionMatrix(&projection);

  Material3D material = {};
  material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
  material.Emissive = {0.0f, 0.0f, 0.0f, 0.0f};
  material.Power = 50.0f;
  SetMaterial(&material);
  SetAmbientColor(0x808080);
  // Both fail harmlessly without a device.
  SetNormalizeNormals(1);
  SetTextureAddressMode(1);  // wrap
  return 0;
}

ScreenVertex* SetScreenVertex(ScreenVertex* vertex, float x, float y, float z, float rhw, int r, int g, int b, int a,
                              float u, float v) {
  vertex->x = x;
  vertex->y = y;
  vertex->z = z;
  vertex->rhw = rhw;
  // Unmasked: a value above 255 spills into the byte above it.
  vertex->diffuse = (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
                    (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
  vertex->u = u;
  vertex->v = v;
  return vertex;
}
