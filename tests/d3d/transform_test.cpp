// The 3D front end's state and its matrix, vector and quaternion maths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../graphics/ddraw_fixture.h"
#include "gralt.h"
#include "graphics/graphics.h"

namespace {

// Reads the matrix as sixteen values row by row, so index 14 is m[3][2] and index 11 is m[2][3].
float At(const TransformMatrix& m, int i) { return m.m[i / 4][i % 4]; }

// Checks the values in that same row-by-row order; a list shorter than sixteen checks only the
// leading elements, and each failure names its index.
void ExpectMatrixNear(const TransformMatrix& m, std::initializer_list<float> expected, float tolerance = 1e-5f) {
  int i = 0;
  for (float e : expected) {
    EXPECT_NEAR(At(m, i), e, tolerance) << "element " << i;
    ++i;
  }
}

// A point through view and projection to normalised device coordinates.
Vector3 Project(const Vector3& p, const TransformMatrix& view, const TransformMatrix& projection) {
  // Applies only the view and projection matrices, never the world matrix, then divides by the w
  // that TransformPointW returns from a starting w of 1.
  Vector3 v, out;
  TransformPoint(&v, &p, &view);
  float w = 1.0f, outW;
  TransformPointW(&out, &outW, &v, &w, &projection);
  return {out.x / outW, out.y / outW, out.z / outW};
}

// Saves the whole draw state before each test and writes it back afterwards, so a screen size set
// through Use cannot leak into later tests.
class DrawScreenSize : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = *GetDrawStateData(); }
  void TearDown() override { *GetDrawStateData() = saved_; }
  void Use(int w, int h) {
    GetDrawStateData()->DrawScreenWidth = w;
    GetDrawStateData()->DrawScreenHeight = h;
  }
  GraphDrawState saved_;
};

}  // namespace

TEST(PerspectiveMatrix, ProbeAndRefusals) {
  TransformMatrix m;
  ASSERT_EQ(CreatePerspectiveMatrix(&m, static_cast<float>(M_PI / 2), 1.0f, 101.0f), 0);
  // With near 1 and far 101 the z terms are far / (far - near) = 1.01 and minus that times near,
  // -1.01; element 11 is 1 so w takes z, and x is scaled by 0.75 against y's 1.
  ExpectMatrixNear(m, {0.75f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0});

  TransformMatrix untouched;
  // Filling with 0x5A and comparing bytes afterwards shows that a refused call writes nothing to
  // its output.
  std::memset(&untouched, 0x5A, sizeof untouched);
  TransformMatrix copy = untouched;
  // A near-to-far gap of 0.005 and a zero field of view each return -1.
  EXPECT_EQ(CreatePerspectiveMatrix(&untouched, 1.0f, 10.0f, 10.005f), -1);
  EXPECT_EQ(CreatePerspectiveMatrix(&untouched, 0.0f, 1.0f, 100.0f), -1);
  EXPECT_EQ(std::memcmp(&untouched, &copy, sizeof copy), 0);
}

TEST_F(DrawScreenSize, DefaultCameraShowsThePlaneZeroPixelForPixel) {
  Use(640, 480);
  ASSERT_EQ(SetDefaultCamera(), 0);
  TransformMatrix world, view, projection, identity;
  GetWorldMatrix(&world);
  GetViewMatrix(&view);
  GetProjectionMatrix(&projection);
  CreateIdentityMatrix(&identity);
  EXPECT_EQ(std::memcmp(&world, &identity, sizeof world), 0);

  // d is the distance at which a half-height of 240 pixels spans 30 degrees: 240 / tan(pi/6) = 240
  // x 1.732 = 415.692, a vertical field of view of 60 degrees.
  const float d = 240.0f / std::tan(static_cast<float>(M_PI) / 6);
  EXPECT_NEAR(d, 415.692f, 1e-3f);
  // The eye (320, 240, -d) maps to the view's origin.
  Vector3 eye = {320, 240, -d}, atEye;
  TransformPoint(&atEye, &eye, &view);
  EXPECT_NEAR(atEye.x, 0, 1e-3f);
  EXPECT_NEAR(atEye.y, 0, 1e-3f);
  EXPECT_NEAR(atEye.z, 0, 1e-3f);
  // near = d / 10 and far = d + 1000 from the projection's z terms.
  const float q = At(projection, 10);
  const float nearZ = -At(projection, 14) / q;
  EXPECT_NEAR(nearZ, 41.569f, 1e-2f);
  EXPECT_NEAR(q * nearZ / (q - 1), 1415.692f, 0.1f);

  // The centre of the screen, and a pixel's worth of world along each axis,
  // with world y growing upwards.
  const Vector3 centre = Project({320, 240, 0}, view, projection);
  EXPECT_NEAR(centre.x, 0, 1e-5f);
  EXPECT_NEAR(centre.y, 0, 1e-5f);
  // Points on z = 0 lie d in front of the eye, so the screen's far corner (640, 480) lands on 1 in
  // both device axes.
  const Vector3 corner = Project({640, 480, 0}, view, projection);
  EXPECT_NEAR(corner.x, 1, 1e-4f);
  EXPECT_NEAR(corner.y, 1, 1e-4f);
}

TEST_F(DrawScreenSize, DefaultCameraOnAnOddHeightUsesTheIntegerHalf) {
  // With height 481 the eye sits at the exact half, 240.5, while the distance still comes from the
  // integer half 240, as the z check confirms.
  Use(640, 481);
  SetDefaultCamera();
  TransformMatrix view;
  GetViewMatrix(&view);
  const float d = 240.0f / std::tan(static_cast<float>(M_PI) / 6);
  Vector3 eye = {320, 240.5f, -d}, atEye;
  TransformPoint(&atEye, &eye, &view);
  EXPECT_NEAR(atEye.y, 0, 1e-4f);
  EXPECT_NEAR(atEye.z, 0, 1e-3f);
}

TEST(VectorMaths, LookAtRotationsAndTransforms) {
  TransformMatrix m;
  const Vector3 eye = {0, 0, 0}, target = {0, 0, 1}, up = {0, 1, 0};
  CreateLookAtMatrix(&m, &eye, &target, &up);
  // A tolerance of zero: looking from the origin along +z with +y up must give the identity
  // exactly.
  ExpectMatrixNear(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 0.0f);

  // Yaw pi/2 looks along +z: the same view as the look-at above.
  CreateAngleViewMatrix(&m, &eye, M_PI / 2, 0.0);
  ExpectMatrixNear(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

  Vector3 v = {0, 1, 0};
  // Output and input are the same vector here, and +y turns to -z at pi/2.
  RotateVectorYZ(&v, &v, M_PI / 2);
  EXPECT_NEAR(v.x, 0, 1e-6f);
  EXPECT_NEAR(v.y, 0, 1e-6f);
  EXPECT_NEAR(v.z, -1, 1e-6f);
  const Vector3 x = {1, 0, 0};
  Vector3 out = {7, 7, 7};
  // Only x and z are written, so y keeps the 7 already in out.
  RotateVectorXZ(&out, &x, M_PI / 2);
  EXPECT_NEAR(out.x, 0, 1e-6f);
  EXPECT_EQ(out.y, 7);  // the unchanged component keeps what out held
  EXPECT_NEAR(out.z, 1, 1e-6f);
  out = {7, 7, 7};
  RotateVectorXY(&out, &x, M_PI / 2);
  EXPECT_NEAR(out.y, 1, 1e-6f);
  EXPECT_EQ(out.z, 7);

  // The elementary matrices turn +y to +z, +z to +x and +x to +y.
  struct Case {
    int (*make)(TransformMatrix*, float);
    Vector3 from, to;
  } cases[] = {{CreateRotationXMatrix, {0, 1, 0}, {0, 0, 1}},
               {CreateRotationYMatrix, {0, 0, 1}, {1, 0, 0}},
               {CreateRotationZMatrix, {1, 0, 0}, {0, 1, 0}}};
  for (const Case& c : cases) {
    c.make(&m, static_cast<float>(M_PI / 2));
    TransformDirection(&out, &c.from, &m);
    EXPECT_NEAR(out.x, c.to.x, 1e-6f);
    EXPECT_NEAR(out.y, c.to.y, 1e-6f);
    EXPECT_NEAR(out.z, c.to.z, 1e-6f);
  }

  // Element 15 = 2 halves every component, translation included.
  CreateTranslationMatrix(&m, 4, 6, 8);
  // Translation sits in row 3 and w in element 15: (2,2,2) + (4,6,8) = (6,8,10), and dividing by w
  // = 2 gives (3,4,5).
  m.m[3][3] = 2;
  const Vector3 p = {2, 2, 2};
  TransformPoint(&out, &p, &m);
  EXPECT_FLOAT_EQ(out.x, 3);
  EXPECT_FLOAT_EQ(out.y, 4);
  EXPECT_FLOAT_EQ(out.z, 5);
}

TEST(VectorMaths, MultiplyIntoAnOperandMatchesASeparateResult) {
  TransformMatrix a, b, separate;
  CreateRotationYMatrix(&a, 0.7f);
  CreateTranslationMatrix(&b, 1, 2, 3);
  a.m[0][3] = 0.25f;  // a last column that is not (0, 0, 0, 1)
  MultiplyMatrix(&separate, &a, &b);
  // The product written over its own first operand must match the separate result byte for byte,
  // so the multiply may not read back elements it has already overwritten.
  MultiplyMatrix(&a, &a, &b);
  EXPECT_EQ(std::memcmp(&a, &separate, sizeof a), 0);
  // A x B applies A first: scale then translate.
  CreateScaleMatrix(&a, 2, 2, 2);
  MultiplyMatrix(&separate, &a, &b);
  Vector3 p = {1, 1, 1}, out;
  TransformPoint(&out, &p, &separate);
  EXPECT_FLOAT_EQ(out.x, 3);
  EXPECT_FLOAT_EQ(out.z, 5);
}

TEST(VectorMaths, AxisQuaternionTurnsByATenthOfTheAngle) {
  Vector3 axis = {0, 0, 2};
  Quaternion q;
  // The axis (0,0,2) is normalised in place to (0,0,1); the angle 10 becomes 1, whose half, 0.5,
  // gives w = cos 0.5 and z = sin 0.5.
  CreateAxisQuaternion(&q, 10.0f, &axis);
  EXPECT_FLOAT_EQ(axis.z, 1.0f);
  EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);
  EXPECT_NEAR(q.z, std::sin(0.5f), 1e-6f);
  EXPECT_EQ(q.x, 0.0f);

  // q v q* with an angle of 5 pi turns +x by pi/2 about z.
  axis = {0, 0, 1};
  // 5 pi becomes pi/2 after the tenth; the conjugate is built by the caller and passed in.
  CreateAxisQuaternion(&q, static_cast<float>(5 * M_PI), &axis);
  const Quaternion conjugate = {q.w, -q.x, -q.y, -q.z};
  const Vector3 x = {1, 0, 0};
  Vector3 out;
  RotateVectorByQuaternion(&out, &q, &x, &conjugate);
  EXPECT_NEAR(out.x, 0, 1e-6f);
  EXPECT_NEAR(out.y, 1, 1e-6f);

  const Vector3 a = {1, 2, 3}, b = {4, 5, 6};
  Vector3 c;
  // (2x6 - 3x5, 3x4 - 1x6, 1x5 - 2x4) = (-3, 6, -3), and the dot product is 4 + 10 + 18 = 32.
  CrossVector(&c, &a, &b);
  EXPECT_FLOAT_EQ(c.x, -3);
  EXPECT_FLOAT_EQ(c.y, 6);
  EXPECT_FLOAT_EQ(c.z, -3);
  EXPECT_FLOAT_EQ(DotVector(&a, &b), 32);
}

TEST(ScreenVertexFill, ColourValuesAreShiftedUnmasked) {
  ScreenVertex v;
  // The four colour values land in bits 16, 8, 0 and 24, so 256 in the first slot spills into the
  // top byte as 0x01000000; the call returns the vertex it filled.
  EXPECT_EQ(SetScreenVertex(&v, 1, 2, 0.5f, 1, 256, 0, 0, 0, 0.25f, 0.75f), &v);
  EXPECT_EQ(v.diffuse, 0x01000000u);
  SetScreenVertex(&v, 0, 0, 0, 1, 0x12, 0x34, 0x56, 0x78, 0, 0);
  EXPECT_EQ(v.diffuse, 0x78123456u);
  EXPECT_EQ(v.u, 0.0f);
}

class TransformStateTest : public DeviceTest {};

TEST_F(TransformStateTest, MatricesAreZeroUntilSetAndAgainAfterAModeChange) {
  Start();
  // Before any set, the world matrix reads back as all zeros, not as the identity.
  TransformMatrix m, zero = {};
  GetWorldMatrix(&m);
  EXPECT_EQ(std::memcmp(&m, &zero, sizeof m), 0);
  CreateTranslationMatrix(&m, 1, 2, 3);
  SetWorldMatrix(&m);
  SetViewMatrix(&m);
  TransformMatrix back;
  GetWorldMatrix(&back);
  EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
  // A mode change resets both world and view to zero, discarding the translation set above.
  ASSERT_EQ(SetScreenMode(320, 240, 16, -1), 0);
  GetWorldMatrix(&back);
  EXPECT_EQ(std::memcmp(&back, &zero, sizeof back), 0);
  GetViewMatrix(&back);
  EXPECT_EQ(std::memcmp(&back, &zero, sizeof back), 0);
}
