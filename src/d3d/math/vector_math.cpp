// Matrix, vector and quaternion arithmetic in single precision, with the
// row-vector convention: p' = p x M, and A x B applies A first.
#include <cmath>
#include <cstring>

#include "gralt.h"

namespace {

// Maps a flat index 0 to 15 onto row i / 4 and column i % 4, so 14 is m[3][2], the z translation
// under the row-vector convention.
float& At(TransformMatrix* m, int i) { return m->m[i / 4][i % 4]; }

void Clear(TransformMatrix* m) { std::memset(m, 0, sizeof *m); }

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero-length vector divides 0 by 0 and yields NaN components; callers such as
// CreateLookAtMatrix pass on whatever this returns.
Vector3 Normalised(const Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / length, v.y / length, v.z / length};
}

// Quaternion product with w as the scalar part: the scalar is wa*wb minus the dot of the vector
// parts, and the vector is wa*vb + wb*va plus va cross vb.
Quaternion Hamilton(const Quaternion& a, const Quaternion& b) {
  Quaternion r;
  r.w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
  r.x = a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y);
  r.y = a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z);
  r.z = a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x);
  return r;
}

}  // namespace

int CreateIdentityMatrix(TransformMatrix* out) {
  Clear(out);
  out->m[0][0] = out->m[1][1] = out->m[2][2] = out->m[3][3] = 1.0f;
  return 0;
}

// Builds a left-handed view: right = up x forward and true up = forward x right; the three unit
// axes fill the columns, and row 3 moves the eye to the origin. With eye (0,0,0), target (0,0,1)
// and up (0,1,0), right is (1,0,0) and the result is the identity. An up parallel to the view
// direction makes right zero.
int CreateLookAtMatrix(TransformMatrix* out, const Vector3* eye, const Vector3* target, const Vector3* up) {
  const Vector3 f = Sub(*target, *eye);
  const Vector3 r = Cross(*up, f);
  const Vector3 u = Cross(f, r);
  const Vector3 fn = Normalised(f), rn = Normalised(r), un = Normalised(u);
  const Vector3 e = *eye;
  Clear(out);
  out->m[0][0] = rn.x, out->m[0][1] = un.x, out->m[0][2] = fn.x;
  out->m[1][0] = rn.y, out->m[1][1] = un.y, out->m[1][2] = fn.y;
  out->m[2][0] = rn.z, out->m[2][1] = un.z, out->m[2][2] = fn.z;
  out->m[3][0] = -Dot(rn, e), out->m[3][1] = -Dot(un, e), out->m[3][2] = -Dot(fn, e);
  out->m[3][3] = 1.0f;
  return 0;
}

// Yaw turns in the x-z plane and pitch lifts toward +y; yaw 0 and pitch 0 give direction (1,0,0)
// and up (0,1,0). The up vector stays perpendicular to the direction for any pitch.
int CreateAngleViewMatrix(TransformMatrix* out, const Vector3* eye, double yaw, double pitch) {
  const Vector3 direction = {static_cast<float>(std::cos(yaw) * std::cos(pitch)), static_cast<float>(std::sin(pitch)),
                             static_cast<float>(std::sin(yaw) * std::cos(pitch))};
  const Vector3 up = {static_cast<float>(-std::cos(yaw) * std::sin(pitch)), static_cast<float>(std::cos(pitch)),
                      static_cast<float>(-std::sin(yaw) * std::sin(pitch))};
  const Vector3 target = {eye->x + direction.x, eye->y + direction.y, eye->z + direction.z};
  return CreateLookAtMatrix(out, eye, &target, &up);
}

// Returns -1 when near and far nearly coincide or the half angle's sine is near zero. For fovY
// pi/3, cot(pi/6) is about 1.732, and on a 640x480 screen m[0][0] is 0.75 * 1.732, about 1.299.
// Element 11 copies view z into w, and elements 10 and 14 give depth z*q - q*near, so z = near
// ends at depth 0 and z = far at depth 1 after the divide by w.
int CreatePerspectiveMatrix(TransformMatrix* out, float fovY, float nearZ, float farZ) {
  if (std::fabs(farZ - nearZ) < 0.01f) return -1;
  const float half = fovY * 0.5f;
  const float s = std::sin(half);
  if (std::fabs(s) < 0.01f) return -1;
  int width = 640, height = 480;
  GetScreenSize(&width, &height);
  const float q = farZ / (farZ - nearZ);
  const float c = std::cos(half);
  Clear(out);
  At(out, 0) = (static_cast<float>(height) / static_cast<float>(width)) * (c / s);
  At(out, 5) = c / s;
  At(out, 10) = q;
  At(out, 11) = 1.0f;
  At(out, 14) = -(q * nearZ);
  At(out, 15) = 0.0f;
  return 0;
}

int CreateScaleMatrix(TransformMatrix* out, float sx, float sy, float sz) {
  Clear(out);
  At(out, 0) = sx, At(out, 5) = sy, At(out, 10) = sz, At(out, 15) = 1.0f;
  return 0;
}

// With p' = p x M, angle pi/2 takes (0,1,0) to (0,0,1).
int CreateRotationXMatrix(TransformMatrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Clear(out);
  At(out, 0) = 1.0f, At(out, 5) = c, At(out, 6) = s, At(out, 9) = -s, At(out, 10) = c, At(out, 15) = 1.0f;
  return 0;
}

// Here x' = x*c + z*s, so pi/2 takes (1,0,0) to (0,0,-1).
int CreateRotationYMatrix(TransformMatrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Clear(out);
  At(out, 0) = c, At(out, 2) = -s, At(out, 5) = 1.0f, At(out, 8) = s, At(out, 10) = c, At(out, 15) = 1.0f;
  return 0;
}

int CreateRotationZMatrix(TransformMatrix* out, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  Clear(out);
  At(out, 0) = c, At(out, 1) = s, At(out, 4) = -s, At(out, 5) = c, At(out, 10) = 1.0f, At(out, 15) = 1.0f;
  return 0;
}

int CreateTranslationMatrix(TransformMatrix* out, float tx, float ty, float tz) {
  CreateIdentityMatrix(out);
  At(out, 12) = tx, At(out, 13) = ty, At(out, 14) = tz;
  return 0;
}

// Both inputs are copied before writing, so out may be a or b; model_animation relies on this when
// it multiplies into &local.
int MultiplyMatrix(TransformMatrix* out, const TransformMatrix* a, const TransformMatrix* b) {
  const TransformMatrix x = *a, y = *b;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      out->m[i][j] = x.m[i][0] * y.m[0][j] + x.m[i][1] * y.m[1][j] + x.m[i][2] * y.m[2][j] + x.m[i][3] * y.m[3][j];
  return 0;
}

int MultiplyMatrixModel(TransformMatrix* out, const TransformMatrix* a, const TransformMatrix* b) {
  return MultiplyMatrix(out, a, b);
}

int NormalizeVector(Vector3* v) {
  *v = Normalised(*v);
  return 0;
}

int ScaleVector(Vector3* out, const Vector3* in, float s) {
  *out = {in->x * s, in->y * s, in->z * s};
  return 0;
}

int AddVector(Vector3* out, const Vector3* a, const Vector3* b) {
  *out = {a->x + b->x, a->y + b->y, a->z + b->z};
  return 0;
}

int SubVector(Vector3* out, const Vector3* a, const Vector3* b) {
  *out = Sub(*a, *b);
  return 0;
}

int CrossVector(Vector3* out, const Vector3* a, const Vector3* b) {
  *out = Cross(*a, *b);
  return 0;
}

float DotVector(const Vector3* a, const Vector3* b) { return Dot(*a, *b); }

// Only out->y and out->z are written; out->x keeps its old value unless out is in. Inputs are read
// first, so out may be in. The turn is opposite in sense to CreateRotationXMatrix with the same
// angle.
int RotateVectorYZ(Vector3* out, const Vector3* in, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double y = in->y, z = in->z;
  out->y = static_cast<float>(y * c + z * s);
  out->z = static_cast<float>(z * c - y * s);
  return 0;
}

// Only x and z are written. This turns opposite to CreateRotationYMatrix: pi/2 takes (1,0,0) to
// (0,0,1).
int RotateVectorXZ(Vector3* out, const Vector3* in, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = in->x, z = in->z;
  out->x = static_cast<float>(x * c - z * s);
  out->z = static_cast<float>(x * s + z * c);
  return 0;
}

int RotateVectorXY(Vector3* out, const Vector3* in, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double x = in->x, y = in->y;
  out->x = static_cast<float>(x * c - y * s);
  out->y = static_cast<float>(x * s + y * c);
  return 0;
}

// Divides by m[3][3] alone, not by the full homogeneous w, so a projection matrix, where m[3][3]
// is 0, gives non-finite results here; TransformPointW handles such matrices.
int TransformPoint(Vector3* out, const Vector3* in, const TransformMatrix* m) {
  const Vector3 p = *in;
  const float w = m->m[3][3];
  out->x = (p.x * m->m[0][0] + p.y * m->m[1][0] + p.z * m->m[2][0] + m->m[3][0]) / w;
  out->y = (p.x * m->m[0][1] + p.y * m->m[1][1] + p.z * m->m[2][1] + m->m[3][1]) / w;
  out->z = (p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2] + m->m[3][2]) / w;
  return 0;
}

// Uses only the upper 3x3, so translation has no effect and nothing is divided.
int TransformDirection(Vector3* out, const Vector3* in, const TransformMatrix* m) {
  const Vector3 p = *in;
  out->x = p.x * m->m[0][0] + p.y * m->m[1][0] + p.z * m->m[2][0];
  out->y = p.x * m->m[0][1] + p.y * m->m[1][1] + p.z * m->m[2][1];
  out->z = p.x * m->m[0][2] + p.y * m->m[1][2] + p.z * m->m[2][2];
  return 0;
}

// Full four-component product with no divide; the caller divides by *outW when needed.
int TransformPointW(Vector3* out, float* outW, const Vector3* in, const float* inW, const TransformMatrix* m) {
  const float x = in->x, y = in->y, z = in->z, w = *inW;
  out->x = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + w * m->m[3][0];
  out->y = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + w * m->m[3][1];
  out->z = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + w * m->m[3][2];
  *outW = x * m->m[0][3] + y * m->m[1][3] + z * m->m[2][3] + w * m->m[3][3];
  return 0;
}

// The axis is normalised in place, so the caller's vector is changed.
int CreateAxisQuaternion(Quaternion* out, float angle, Vector3* axis) {
  NormalizeVector(axis);
  const float half = angle * 0.05f;
  const float s = std::sin(half);
  out->w = std::cos(half);
  out->x = s * axis->x;
  out->y = s * axis->y;
  out->z = s * axis->z;
  return 0;
}

int MultiplyQuaternion(Quaternion* out, const Quaternion* a, const Quaternion* b) {
  *out = Hamilton(*a, *b);
  return 0;
}

// Computes q * (0, v) * qRight and drops the scalar part; with qRight the conjugate of a unit q
// this rotates v.
int RotateVectorByQuaternion(Vector3* out, const Quaternion* q, const Vector3* v, const Quaternion* qRight) {
  const Quaternion pure = {0.0f, v->x, v->y, v->z};
  const Quaternion r = Hamilton(Hamilton(*q, pure), *qRight);
  *out = {r.x, r.y, r.z};
  return 0;
}
