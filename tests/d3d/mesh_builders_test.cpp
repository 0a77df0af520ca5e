// The mesh builders' sizes, exact corners and face winding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "gralt.h"

namespace {

// Owns the buffers a builder hands back; the destructor releases them with std::free, which also
// makes an unbuilt or refused mesh, whose pointers stay null, harmless to destroy.
struct Mesh {
  WorldVertex* v = nullptr;
  int vertexCount = 0;
  uint16_t* index = nullptr;
  int indexCount = 0;
  ~Mesh() {
    std::free(v);
    std::free(index);
  }
};

// The 1e-5 tolerance absorbs the rounding of corners worked out from sines and cosines.
void ExpectPosition(const WorldVertex& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

// Passed to each builder as the diffuse colour so that every vertex can be checked to carry it
// unchanged.
const uint32_t kColour = 0xFF102030;

}  // namespace

// Each count follows from the divisions: a cube with divisions n has two faces of n by n quads per
// axis, (n + 1)² vertices and 6n² indices each, so 2, 3, 4 gives 2 × (9 + 16 + 25) vertices. A
// ball of n divisions gives n(n + 1) vertices and 6n² indices, a paper (n + 1)² and 6n², and a
// circle of 4 gets a centre and five rim points but no index buffer.
TEST(MeshBuilders, CountsFollowTheDivisions) {
  struct Case {
    const char* name;
    std::function<int(Mesh&)> build;
    int vertices, indices;
  } cases[] = {
      {"cube 1,1,1", [](Mesh& m) { return CreateCubeMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 2, 2, 2, 1, 1, 1, kColour); }, 24, 36},
      {"cube 2,3,4", [](Mesh& m) { return CreateCubeMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 2, 2, 2, 2, 3, 4, kColour); }, 2 * (9 + 16 + 25), 12 * (4 + 9 + 16)},
      {"ball 2", [](Mesh& m) { return CreateBallMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 2, kColour); }, 6, 24},
      {"ball 16", [](Mesh& m) { return CreateBallMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 16, kColour); }, 16 * 17, 6 * 256},
      {"paper 3", [](Mesh& m) { return CreatePaperMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 4, 2, 3, kColour); }, 16, 54},
      {"pyramid 2,5", [](Mesh& m) { return CreateTriangularpyramidMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 2, 5, kColour); }, 16, 5 * 15},
      {"circle 4", [](Mesh& m) { return CreateCircleMesh(&m.v, &m.vertexCount, 0, 0, 0, 1, 1, 4, kColour); }, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    ASSERT_EQ(c.build(m), 0);
    EXPECT_EQ(m.vertexCount, c.vertices);
    EXPECT_EQ(m.indexCount, c.indices);
    for (int i = 0; i < m.vertexCount; ++i) EXPECT_EQ(m.v[i].diffuse, kColour);
    // Any index at or past the vertex count would read outside the vertex buffer when drawn.
    for (int i = 0; i < m.indexCount; ++i) EXPECT_LT(m.index[i], m.vertexCount);
  }
}

TEST(MeshBuilders, CountsBelowOneOrBeyondSixteenBitIndicesAreRefused) {
  Mesh m;
  // Preset to a non-zero count so that a refusal is seen to reset it to 0.
  m.vertexCount = 99;
  EXPECT_EQ(CreateBallMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 0, 0), -1);
  EXPECT_EQ(m.v, nullptr);
  EXPECT_EQ(m.vertexCount, 0);
  EXPECT_EQ(CreatePaperMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, -3, 0), -1);
  EXPECT_EQ(CreateCubeMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 1, 1, 0, 1, 0), -1);
  EXPECT_EQ(CreateTriangularpyramidMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 1, 0, 0), -1);
  EXPECT_EQ(CreateCircleMesh(&m.v, &m.vertexCount, 0, 0, 0, 1, 1, 0, 0), -1);
  // 256 divisions would need 65,792 vertices.
  EXPECT_EQ(CreateBallMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 256, 0), -1);
  // 257² = 66,049 vertices is past the 65,536 a 16-bit index can reach.
  EXPECT_EQ(CreatePaperMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 256, 0), -1);
  // 256² = 65,536 fits exactly, the last index being 65,535; this mesh is the one the destructor
  // frees.
  ASSERT_EQ(CreatePaperMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 255, 0), 0);
  EXPECT_EQ(m.vertexCount, 65536);
}

TEST(MeshBuilders, ExactCornersOfTheSmallestMeshes) {
  {
    Mesh m;
    // Centred on (10, 20, 30), 4 wide and 2 high: x runs from 8 to 12, and the first row sits at y
    // 21, so rows go downwards in y while v goes from 0 to 1.
    CreatePaperMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 10, 20, 30, 4, 2, 1, kColour);
    ExpectPosition(m.v[0], 8, 21, 30);
    ExpectPosition(m.v[1], 12, 21, 30);
    ExpectPosition(m.v[2], 8, 19, 30);
    ExpectPosition(m.v[3], 12, 19, 30);
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(m.v[i].u, uv[i][0]);
      EXPECT_EQ(m.v[i].v, uv[i][1]);
      EXPECT_EQ(m.v[i].nz, -1.0f);
    }
    EXPECT_EQ(std::vector<uint16_t>(m.index, m.index + 6), (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
  }
  {
    Mesh m;
    // Centred on (1, 2, 3) with extents 2, 4, 6, so the box spans 0 to 2, 0 to 4 and 0 to 6; the
    // first face lies at z = 6 and runs from x 2 to x 0.
    CreateCubeMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 1, 2, 3, 2, 4, 6, 1, 1, 1, kColour);
    ExpectPosition(m.v[0], 2, 4, 6);
    ExpectPosition(m.v[1], 0, 4, 6);
    ExpectPosition(m.v[2], 2, 0, 6);
    ExpectPosition(m.v[3], 0, 0, 6);
    ExpectPosition(m.v[4], 0, 4, 0);  // the front face follows
    EXPECT_EQ(m.v[4].nz, -1.0f);
  }
  {
    Mesh m;
    // With 2 divisions, vertices 0 to 2 run from the top pole through +x to the bottom pole, and
    // vertex 4 lies on the equator at -x.
    CreateBallMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 1, 2, 3, 5, 2, kColour);
    ExpectPosition(m.v[0], 1, 7, 3);
    ExpectPosition(m.v[1], 6, 2, 3);
    ExpectPosition(m.v[2], 1, -3, 3);
    ExpectPosition(m.v[4], -4, 2, 3);
  }
  {
    Mesh m;
    CreateTriangularpyramidMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 1, 3, kColour);
    ASSERT_EQ(m.vertexCount, 7);
    // Indices 18 to 26 fan the base from its centre, vertex 6, across rim vertices 1, 3 and 5; the
    // height of 1 puts the base at y = -0.5.
    EXPECT_EQ(std::vector<uint16_t>(m.index + 18, m.index + 27), (std::vector<uint16_t>{6, 1, 3, 6, 3, 5, 6, 5, 1}));
    ExpectPosition(m.v[6], 0, -0.5f, 0);
  }
  {
    Mesh m;
    // The radii 4 and 5 go along x and z in the plane y = 2; vertex 5 repeats vertex 1 with u = 1,
    // closing the rim.
    CreateCircleMesh(&m.v, &m.vertexCount, 1, 2, 3, 4, 5, 4, kColour);
    ExpectPosition(m.v[0], 1, 2, 3);
    ExpectPosition(m.v[1], 5, 2, 3);
    ExpectPosition(m.v[2], 1, 2, 8);
    ExpectPosition(m.v[3], -3, 2, 3);
    ExpectPosition(m.v[4], 1, 2, -2);
    ExpectPosition(m.v[5], 5, 2, 3);
    EXPECT_EQ(m.v[5].u, 1.0f);
  }
}

// Seen from the side their normals face, triangles run clockwise: in the
// left-handed frame their edge cross product points along the normal.
TEST(MeshBuilders, TrianglesAreClockwiseSeenFromTheirNormals) {
  struct Case {
    const char* name;
    std::function<int(Mesh&)> build;
  } cases[] = {
      {"cube", [](Mesh& m) { return CreateCubeMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 2, 3, 4, 2, 3, 1, 0); }},
      {"ball", [](Mesh& m) { return CreateBallMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 2, 12, 0); }},
      {"paper", [](Mesh& m) { return CreatePaperMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 4, 2, 3, 0); }},
      {"pyramid", [](Mesh& m) { return CreateTriangularpyramidMesh(&m.v, &m.vertexCount, &m.index, &m.indexCount, 0, 0, 0, 1, 1, 2, 6, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh m;
    ASSERT_EQ(c.build(m), 0);
    int facing = 0;
    for (int t = 0; t < m.indexCount; t += 3) {
      const WorldVertex &a = m.v[m.index[t]], &b = m.v[m.index[t + 1]], &d = m.v[m.index[t + 2]];
      // The edge cross product e1 × e2 points along the normal for a triangle that runs clockwise
      // in the left-handed frame.
      const float e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {d.x - a.x, d.y - a.y, d.z - a.z};
      const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
      // The first corner's normal: the base centre's for a pyramid's base,
      // whose rim corners carry the sides' normals.
      const float normal[3] = {a.nx, a.ny, a.nz};
      const float dot = n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2];
      // The small negative allowance lets triangles with no area, such as those at a pole, pass.
      EXPECT_GE(dot, -1e-4f) << "triangle " << t / 3;
      if (dot > 1e-4f) ++facing;
    }
    // Only the triangles that meet at a pole have no area.
    EXPECT_GT(facing, m.indexCount / 3 * 3 / 4);
  }
  // A negative radius mirrors the points through the centre; the normals
  // follow the profile's sign, so they still lie along each point.
  Mesh mirrored;
  // Radius -2 with 4 divisions puts vertex 1 at 45 degrees from the pole, mirrored below the
  // centre: y = -2 cos 45 ≈ -1.414.
  CreateBallMesh(&mirrored.v, &mirrored.vertexCount, &mirrored.index, &mirrored.indexCount, 0, 0, 0, -2, 4, 0);
  const WorldVertex& p = mirrored.v[1];
  // A unit normal along a point 2 from the centre gives a dot product of 2.
  EXPECT_NEAR(p.x * p.nx + p.y * p.ny + p.z * p.nz, 2, 1e-5f);
  EXPECT_GT(p.y, -1.5f);
  EXPECT_LT(p.y, 0.0f);
}
