// Simple solids built in memory for the 3D primitive calls: sphere, disc,
// sheet, box and pyramid. The arrays are the caller's (malloc/free).
//
// Every indexed mesh is made of grids of cells; a cell's corners k00 (least
// u and v), k10 (next along u), k01 (next along v) and k11 give the
// triangles k00 k10 k01 and k01 k10 k11, clockwise seen from the side the
// normals face (Direct3D's front faces, left-handed).
#include <climits>
#include <cmath>
#include <cstdlib>

#include "gralt.h"

namespace {

// 16-bit indices address at most this many vertices.
constexpr long kMaxIndexedVertices = 65536;

// Holds the caller's output pointers so that a refused call can clear all of them in one place.
// The disc builder has no index list, so it passes null for indices and indexCount.
struct MeshOut {
  WorldVertex** vertices;
  int* vertexCount;
  uint16_t** indices;
  int* indexCount;

  // Outputs of a refused call: nothing allocated.
  int Refuse() const {
    *vertices = nullptr;
    *vertexCount = 0;
    // Only the index outputs may be null, which happens for the disc. vertices and vertexCount are
    // written without a check, so every caller must supply them.
    if (indices) *indices = nullptr;
    if (indexCount) *indexCount = 0;
    return -1;
  }
};

// A zero count asks malloc for one byte, so a null result can only mean failure. That result goes
// to ExitWithError with the given message.
void* Allocate(size_t count, size_t size, const char* failure) {
  void* p = std::malloc(count ? count * size : 1);
  if (!p) ExitWithError(failure);
  return p;
}

WorldVertex MakeVertex(float x, float y, float z, float nx, float ny, float nz, uint32_t diffuse, float u, float v) {
  return WorldVertex{x, y, z, nx, ny, nz, diffuse, u, v};
}

// Writes one cell as two triangles and advances the caller's write pointer by six. Each index is
// cut to 16 bits, which is why every indexed builder refuses vertex counts above
// kMaxIndexedVertices.
void PutCell(uint16_t*& out, int k00, int k10, int k01, int k11) {
  *out++ = static_cast<uint16_t>(k00);
  *out++ = static_cast<uint16_t>(k10);
  *out++ = static_cast<uint16_t>(k01);
  *out++ = static_cast<uint16_t>(k01);
  *out++ = static_cast<uint16_t>(k10);
  *out++ = static_cast<uint16_t>(k11);
}

// A profile swept around the y axis (sphere and pyramid).
struct Profile {
  float px, py;  // distance from the axis, height
  // RevolveProfile turns qx with the same cosine and sine as px. A unit (qx, qy) therefore gives a
  // unit normal at every turn.
  float qx, qy;  // normal in the profile's plane
};

// The n points of a profile turned about the vertical axis through
// (cx, cy, cz) in `turns` steps, turn i at v[i * n]; texture u is i / turns
// and v is j / rows.
void RevolveProfile(WorldVertex* v, const Profile* profile, int n, int turns, int rows, float cx, float cy, float cz,
                    uint32_t diffuse) {
  // Turn i sits at angle 2πi/turns, and no seam column repeats turn 0. With turns 4, the angles
  // are 0°, 90°, 180° and 270°, and u is 0, 0.25, 0.5 and 0.75. The index builders close the gap
  // with a modulo.
  for (int i = 0; i < turns; ++i) {
    const double theta = i * 2.0 * M_PI / turns;
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    for (int j = 0; j < n; ++j) {
      const Profile& p = profile[j];
      // At theta 0 the profile lies along +x, and as theta grows it swings toward +z.
      v[i * n + j] = MakeVertex(cx + c * p.px, cy + p.py, cz + s * p.px, c * p.qx, p.qy, s * p.qx, diffuse,
                                static_cast<float>(i) / turns, static_cast<float>(j) / rows);
    }
  }
}

}  // namespace

// Builds a sphere: `divisions` turns of a profile with divisions+1 points, running pole to pole.
// Each turn has its own copy of each pole vertex.
int CreateBallMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount, float cx, float cy,
                   float cz, float radius, int divisions, uint32_t diffuse) {
  const MeshOut out{vertices, vertexCount, indices, indexCount};
  const long d = divisions;
  // d·(d+1) is the vertex count, d turns of n points each. Divisions 255 gives 65280 and is
  // accepted; 256 gives 65792 and is refused.
  if (d < 1 || d * (d + 1) > kMaxIndexedVertices) return out.Refuse();
  const int n = divisions + 1;

  *vertexCount = static_cast<int>(d * n);
  auto* v = static_cast<WorldVertex*>(
      Allocate(static_cast<size_t>(*vertexCount), sizeof(WorldVertex), "メモリの確保に失敗しました1 in CreateBallMesh"));
  auto* profile = static_cast<Profile*>(
      Allocate(static_cast<size_t>(n), sizeof(Profile), "メモリの確保に失敗しました3 in CreateBallMesh"));
  for (int j = 0; j < n; ++j) {
    // The angle runs from 0 to -π. At j = 0, px is 0 and py is radius, the top pole. At j = d, py
    // is -radius, the bottom pole. In between, px = -sin(angle)·radius is positive.
    const double angle = -j * M_PI / d;
    Profile& p = profile[j];
    p.px = static_cast<float>(-std::sin(angle) * radius);
    p.py = static_cast<float>(std::cos(angle) * radius);
    // The profile point's distance from the centre is used, so q is the outward unit normal.
    const float length = std::sqrt(p.px * p.px + p.py * p.py);
    p.qx = p.px / length;
    p.qy = p.py / length;
  }
  // rows equals divisions, so texture v runs from 0 at the top pole to 1 at the bottom.
  RevolveProfile(v, profile, n, divisions, divisions, cx, cy, cz, diffuse);
  *vertices = v;

  *indexCount = static_cast<int>(6 * d * d);
  auto* idx = static_cast<uint16_t*>(
      Allocate(static_cast<size_t>(*indexCount), sizeof(uint16_t), "メモリの確保に失敗しました2 in CreateBallMesh"));
  uint16_t* w = idx;
  for (int j = 0; j < divisions; ++j)
    for (int i = 0; i < divisions; ++i) {
      // k10 wraps to turn 0 for the last column so the surface closes. With divisions 4 and n 5: i
      // = 3, j = 0 gives k00 15 and k10 0.
      const int k00 = i * n + j, k10 = ((i + 1) % divisions) * n + j;
      PutCell(w, k00, k10, k00 + 1, k10 + 1);
    }
  *indices = idx;
  // The profile is needed only by RevolveProfile. The three arrays handed out are now the caller's
  // to free.
  std::free(profile);
  return 0;
}

// Lays out a flat ellipse facing +y as a fan: the centre first, then divisions+1 rim points. No
// index list is made.
int CreateCircleMesh(WorldVertex** vertices, int* vertexCount, float cx, float cy, float cz, float radiusX,
                     float radiusZ, int divisions, uint32_t diffuse) {
  const MeshOut out{vertices, vertexCount, nullptr, nullptr};
  // The upper bound keeps divisions + 2 within int.
  if (divisions < 1 || divisions > INT_MAX - 2) return out.Refuse();
  *vertexCount = divisions + 2;
  auto* v = static_cast<WorldVertex*>(
      Allocate(static_cast<size_t>(*vertexCount), sizeof(WorldVertex), "メモリの確保に失敗しました1 in CreateCircleMesh"));
  v[0] = MakeVertex(cx, cy, cz, 0.0f, 1.0f, 0.0f, diffuse, 0.0f, 0.0f);
  // k runs to divisions inclusive, so the last rim point at 2π repeats the first point's position
  // and closes the fan.
  for (int k = 0; k <= divisions; ++k) {
    const double angle = 2.0 * M_PI * k / divisions;
    v[k + 1] = MakeVertex(cx + radiusX * static_cast<float>(std::cos(angle)), cy,
                          cz + radiusZ * static_cast<float>(std::sin(angle)), 0.0f, 1.0f, 0.0f, diffuse, 1.0f, 1.0f);
  }
  *vertices = v;
  return 0;
}

// Builds an (d+1)×(d+1) grid in the plane z = cz, facing -z. Row i steps down from the top edge
// and column j steps right. With width 2 and divisions 2, the x values are cx-1, cx and cx+1.
int CreatePaperMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount, float cx,
                    float cy, float cz, float width, float height, int divisions, uint32_t diffuse) {
  const MeshOut out{vertices, vertexCount, indices, indexCount};
  const long d = divisions;
  // (d+1)² ≤ 65536 allows divisions up to 255.
  if (d < 1 || (d + 1) * (d + 1) > kMaxIndexedVertices) return out.Refuse();
  const int n = divisions + 1;

  *vertexCount = n * n;
  auto* v = static_cast<WorldVertex*>(
      Allocate(static_cast<size_t>(*vertexCount), sizeof(WorldVertex), "メモリの確保に失敗しました1 in CreatePaperMesh"));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      v[i * n + j] = MakeVertex(cx - width / 2 + j * width / divisions, cy + height / 2 - i * height / divisions, cz,
                                0.0f, 0.0f, -1.0f, diffuse, static_cast<float>(j) / divisions,
                                static_cast<float>(i) / divisions);
  *vertices = v;

  *indexCount = static_cast<int>(6 * d * d);
  auto* idx = static_cast<uint16_t*>(
      Allocate(static_cast<size_t>(*indexCount), sizeof(uint16_t), "メモリの確保に失敗しました2 in CreatePaperMesh"));
  uint16_t* w = idx;
  for (int i = 0; i < divisions; ++i)
    for (int j = 0; j < divisions; ++j) {
      const int k00 = i * n + j;
      // k00+1 is the next column (along u) and k00+n the next row (along v).
      PutCell(w, k00, k00 + 1, k00 + n, k00 + n + 1);
    }
  *indices = idx;
  return 0;
}

// Six separate grids, one per face, each with its own vertices so that corners keep per-face
// normals and texture coordinates. divisionsA sets the ±z faces, divisionsB the ±y faces and
// divisionsC the ±x faces.
int CreateCubeMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount, float cx, float cy,
                   float cz, float width, float height, float depth, int divisionsA, int divisionsB, int divisionsC,
                   uint32_t diffuse) {
  const MeshOut out{vertices, vertexCount, indices, indexCount};
  const long a = divisionsA, b = divisionsB, c = divisionsC;
  // Each division count is bounded on its own before the sum of squares is tested.
  if (a < 1 || b < 1 || c < 1 || a >= kMaxIndexedVertices || b >= kMaxIndexedVertices || c >= kMaxIndexedVertices)
    return out.Refuse();
  // Two faces per count, (k+1)² vertices each. With a = b = c = 1, that gives 2·(4+4+4) = 24
  // vertices, and later 12·3 = 36 indices.
  const long count = 2 * ((a + 1) * (a + 1) + (b + 1) * (b + 1) + (c + 1) * (c + 1));
  if (count > kMaxIndexedVertices) return out.Refuse();
  const float W = width, H = height, D = depth;

  // One face: position of row i, column j for its division count k.
  struct Face {
    int k;
    float nx, ny, nz;
    // Maps row i and column j to a position relative to the box centre. k is a float so the steps
    // divide in floating point.
    Vector3 (*at)(int i, int j, float k, float W, float H, float D);
  };
  // The order is +z, -z, +y, -y, -x, +x. The index pass walks the same array, so both passes agree
  // on where each face's block starts.
  const Face faces[6] = {
      {divisionsA, 0, 0, 1,
       [](int i, int j, float k, float W, float H, float D) {
         return Vector3{W / 2 - j * W / k, H / 2 - i * H / k, D / 2};
       }},
      {divisionsA, 0, 0, -1,
       [](int i, int j, float k, float W, float H, float D) {
         return Vector3{-W / 2 + j * W / k, H / 2 - i * H / k, -D / 2};
       }},
      {divisionsB, 0, 1, 0,
       [](int i, int j, float k, float W, float H, float D) {
         return Vector3{W / 2 - j * W / k, H / 2, -D / 2 + i * D / k};
       }},
      {divisionsB, 0, -1, 0,
       [](int i, int j, float k, float W, float H, float D) {
         return Vector3{-W / 2 + j * W / k, -H / 2, -D / 2 + i * D / k};
       }},
      {divisionsC, -1, 0, 0,
       [](int i, int j, float k, float W, float H, float D) {
         return Vector3{-W / 2, H / 2 - i * H / k, D / 2 - j * D / k};
       }},
      {divisionsC, 1, 0, 0,
       [](int i, int j, float k, float W, float H, float D) {
         return Vector3{W / 2, H / 2 - i * H / k, -D / 2 + j * D / k};
       }},
  };

  *vertexCount = static_cast<int>(count);
  auto* v = static_cast<WorldVertex*>(
      Allocate(static_cast<size_t>(count), sizeof(WorldVertex), "メモリの確保に失敗しました1 in CreateCubeMesh"));
  int at = 0;
  for (const Face& f : faces) {
    // Each face's texture runs 0 to 1 across its own grid: u is j/k and v is i/k.
    const float k = static_cast<float>(f.k);
    for (int i = 0; i <= f.k; ++i)
      for (int j = 0; j <= f.k; ++j) {
        const Vector3 p = f.at(i, j, k, W, H, D);
        v[at++] = MakeVertex(cx + p.x, cy + p.y, cz + p.z, f.nx, f.ny, f.nz, diffuse, j / k, i / k);
      }
  }
  *vertices = v;

  *indexCount = static_cast<int>(12 * (a * a + b * b + c * c));
  auto* idx = static_cast<uint16_t*>(
      Allocate(static_cast<size_t>(*indexCount), sizeof(uint16_t), "メモリの確保に失敗しました2 in CreateCubeMesh"));
  uint16_t* w = idx;
  // start is the first vertex of the current face's block. It advances by (k+1)², matching the
  // vertex pass.
  int start = 0;
  for (const Face& f : faces) {
    const int n = f.k + 1;
    for (int i = 0; i < f.k; ++i)
      for (int j = 0; j < f.k; ++j) {
        const int k00 = start + i * n + j;
        PutCell(w, k00, k00 + 1, k00 + n, k00 + n + 1);
      }
    start += n * n;
  }
  *indices = idx;
  return 0;
}

// Revolves a slanted line into a cone with `sides` facets, so 3 sides gives a triangular pyramid.
// One base centre vertex closes the bottom.
int CreateTriangularpyramidMesh(WorldVertex** vertices, int* vertexCount, uint16_t** indices, int* indexCount,
                                float cx, float cy, float cz, float radius, float height, int rings, int sides,
                                uint32_t diffuse) {
  const MeshOut out{vertices, vertexCount, indices, indexCount};
  const long r = rings, s = sides;
  if (r < 1 || s < 1 || r >= kMaxIndexedVertices || s >= kMaxIndexedVertices || s * (r + 1) + 1 > kMaxIndexedVertices)
    return out.Refuse();
  const int n = rings + 1;

  *vertexCount = static_cast<int>(s * n + 1);
  auto* v = static_cast<WorldVertex*>(Allocate(static_cast<size_t>(*vertexCount), sizeof(WorldVertex),
                                               "メモリの確保に失敗しました1 in CreateTriangularpyramidMesh"));
  auto* profile = static_cast<Profile*>(
      Allocate(static_cast<size_t>(n), sizeof(Profile), "メモリの確保に失敗しました3 in CreateTriangularpyramidMesh"));
  // One normal for the whole side, (h, h) normalised: exact only when the
  // radius equals the height.
  const float length = std::sqrt(height * height + height * height);
  for (int j = 0; j < n; ++j) {
    Profile& p = profile[j];
    // j = 0 is the apex, on the axis at height/2. j = rings is the rim at `radius`, at height
    // -height/2.
    p.px = j * radius / rings;
    p.py = height / 2 - j * height / rings;
    p.qx = height / length;
    p.qy = height / length;
  }
  RevolveProfile(v, profile, n, sides, rings, cx, cy, cz, diffuse);
  // The base centre is stored one past the revolved vertices, at index sides·n.
  const int centre = sides * n;
  v[centre] = MakeVertex(cx, cy - height / 2, cz, 0.0f, -1.0f, 0.0f, diffuse, 0.0f, 0.0f);
  *vertices = v;

  *indexCount = static_cast<int>(s * (6 * r + 3));
  auto* idx = static_cast<uint16_t*>(Allocate(static_cast<size_t>(*indexCount), sizeof(uint16_t),
                                              "メモリの確保に失敗しました2 in CreateTriangularpyramidMesh"));
  uint16_t* w = idx;
  for (int j = 0; j < rings; ++j)
    for (int i = 0; i < sides; ++i) {
      const int k00 = i * n + j, k10 = ((i + 1) % sides) * n + j;
      PutCell(w, k00, k10, k00 + 1, k10 + 1);
    }
  // Fans the base from the centre to each rim vertex (j = rings). It reuses the rim vertices, so
  // those keep the side normal rather than -y.
  for (int i = 0; i < sides; ++i) {
    *w++ = static_cast<uint16_t>(centre);
    *w++ = static_cast<uint16_t>(i * n + rings);
    *w++ = static_cast<uint16_t>(((i + 1) % sides) * n + rings);
  }
  *indices = idx;
  // The profile is freed here; the vertex and index arrays go to the caller.
  std::free(profile);
  return 0;
}
