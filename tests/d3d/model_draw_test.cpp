// Posing and drawing models: rest poses, key interpolation, looping, skins,
// and the triangle lists handed to the device.
#include <cmath>

#include "model_fixture.h"

namespace {

// Parent (at x 10) holds Child (5 up), whose mesh is two quads and a
// triangle without texture coordinates. "Move" slides Parent by position
// keys from (0, 0, 0) at 0 to (100, 200, 300) at 100.
const char kPosedModel[] =
    "Frame Parent {\n"
    " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
    " Frame Child {\n"
    "  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1;; }\n"
    "  Mesh Shape { 5; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;, 2;2;0;;\n"
    "   3; 4;0,1,2,3;, 4;3,2,1,0;, 3;0,4,1;;\n"
    "   MeshNormals { 1; 0;0;-1;; 3; 4;0,0,0,0;, 4;0,0,0,0;, 3;0,0,0;; }\n"
    "  }\n"
    " }\n"
    "}\n"
    "AnimationSet Move { Animation { { Parent }\n"
    "  AnimationKey { 2; 2; 0;3;0,0,0;;, 100;3;100,200,300;;; }\n"
    "} }\n";

Vector3 Translation(const XFrame* frame) {
  return {frame->World.m[3][0], frame->World.m[3][1], frame->World.m[3][2]};
}

void ExpectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-3f);
  EXPECT_NEAR(v.y, y, 1e-3f);
  EXPECT_NEAR(v.z, z, 1e-3f);
}

}  // namespace

TEST_F(ModelDeviceTest, RestPoseKeysOutsideTheirRangeAndStopping) {
  Start();
  const int h = Parse(XTextFile(kPosedModel));
  ASSERT_EQ(SetupModelObjects(h), 0);
  auto* parent = RecordOf<XFrame>(Find(h, "Parent"));
  auto* child = RecordOf<XFrame>(Find(h, "Child"));
  auto* mesh = Nth<XMesh>(h, kXMesh);

  // Rest pose: each frame's transform times its parent's world.
  ASSERT_EQ(DrawModel(h), 0);
  ExpectVector(Translation(parent), 10, 0, 0);
  ExpectVector(Translation(child), 10, 5, 0);
  ASSERT_EQ(mesh->TriangleVertexCount, 15u);
  EXPECT_FLOAT_EQ(mesh->Triangles[1].x, 11);  // corner 1 of the first quad
  EXPECT_FLOAT_EQ(mesh->Triangles[1].y, 5);
  for (uint32_t i = 0; i < 15; ++i) {
    EXPECT_EQ(mesh->Triangles[i].u, 0.0f);
    EXPECT_EQ(mesh->Triangles[i].v, 0.0f);
    EXPECT_EQ(mesh->Triangles[i].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(mesh->Triangles[i].nz, -1.0f);
  }
  // The quad 0 1 2 3 is drawn as 0 1 2 and 0 2 3.
  EXPECT_FLOAT_EQ(mesh->Triangles[3].x, mesh->Triangles[0].x);
  EXPECT_FLOAT_EQ(mesh->Triangles[5].y, 6);

  ASSERT_EQ(SetModelAnimation(h, "Move", 0), 0);
  struct Step {
    float advance;
    float x, y, z;  // Parent's position from its keys
  } steps[] = {{0, 0, 0, 0}, {50, 50, 100, 150}, {100, 100, 200, 300}, {-200, -50, -100, -150}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.advance);
    AdvanceModelAnimation(h, s.advance);
    ASSERT_EQ(DrawModel(h), 0);
    ExpectVector(Translation(parent), s.x, s.y, s.z);
    ExpectVector(Translation(child), s.x, s.y + 5, s.z);
  }
  EXPECT_FLOAT_EQ(GetModelData(h)->Time, -50);
  StopModelAnimation(h);
  DrawModel(h);
  ExpectVector(Translation(parent), 10, 0, 0);

  EXPECT_EQ(SetModelAnimation(h, "move", 0), -1);  // names compare exactly
  EXPECT_EQ(LogCount("指定のアニメーションデータ move がありませんでした"), 1);
  for (int bad : {-1, 999, 1000}) {
    EXPECT_EQ(SetModelAnimation(bad, "Move", 0), -1);
    EXPECT_EQ(StopModelAnimation(bad), -1);
    EXPECT_EQ(AdvanceModelAnimation(bad, 1), -1);
    EXPECT_EQ(DrawModel(bad), -1);
  }
}

TEST_F(ModelDeviceTest, RotationMatrixKeysAndLooping) {
  Start();
  const int h = Parse(XTextFile(
      "Frame Spin { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 7,8,9,1;; } }\n"
      "Frame Jump { }\n"
      "AnimationSet Set {\n"
      " Animation { { Spin } AnimationKey { 0; 2; 0;4;1,0,0,0;;, 100;4;2,0,0,0;;; } }\n"
      " Animation { { Jump } AnimationKey { 4; 3;\n"
      "  0;16;1,0,0,0,0,1,0,0,0,0,1,0,1,0,0,1;;,\n"
      "  10;16;1,0,0,0,0,1,0,0,0,0,1,0,2,0,0,1;;,\n"
      "  20;16;1,0,0,0,0,1,0,0,0,0,1,0,3,0,0,1;;; } }\n"
      "}\n"));
  ASSERT_EQ(SetupModelObjects(h), 0);
  EXPECT_EQ(Nth<XAnimationSet>(h, kXAnimationSet)->Length, 100);
  ASSERT_EQ(SetModelAnimation(h, "Set", 3), 0);
  auto* spin = RecordOf<XFrame>(Find(h, "Spin"));
  auto* jump = RecordOf<XFrame>(Find(h, "Jump"));

  // Equal unit rotations half way: the clamped angle scales q by 1.0027896.
  AdvanceModelAnimation(h, 50);
  DrawModel(h);
  const float factor = 1.0027896f;
  EXPECT_NEAR(spin->World.m[3][3], factor * factor, 1e-5f);
  EXPECT_NEAR(spin->World.m[0][0], factor * factor, 1e-5f);
  EXPECT_NEAR(spin->World.m[0][1], 0, 1e-6f);
  // The rest pose's translation stays under rotation keys alone.
  EXPECT_NEAR(spin->World.m[3][0], 7 * factor * factor, 1e-3f);

  // Matrix keys past the last time: the second-to-last key.
  EXPECT_FLOAT_EQ(jump->World.m[3][0], 2);

  // Play mode 3 over a length of 100: 30, 60, 90, then 0.
  ASSERT_EQ(SetModelAnimation(h, "Set", 3), 0);
  for (float expected : {30.0f, 60.0f, 90.0f, 0.0f}) {
    AdvanceModelAnimation(h, 30);
    EXPECT_EQ(GetModelData(h)->Time, expected);
  }
  AdvanceModelAnimation(h, 100);
  EXPECT_EQ(GetModelData(h)->Time, 100.0f);  // equal to the length stays
  // Matrix keys at T = 25 give the key at 10.
  SetModelAnimation(h, "Set", 0);
  AdvanceModelAnimation(h, 25);
  DrawModel(h);
  EXPECT_FLOAT_EQ(jump->World.m[3][0], 2);
  AdvanceModelAnimation(h, -20);
  DrawModel(h);
  EXPECT_FLOAT_EQ(jump->World.m[3][0], 1);
}

TEST_F(ModelDeviceTest, SkinnedVerticesBlendTheirFrames) {
  Start();
  const int h = Parse(XTextFile(
      "Frame B1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; } }\n"
      "Frame B2 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,20,0,1;; } }\n"
      "Mesh Skin { 3; 1;1;1;, 2;1;1;, 1;2;1;; 1; 3;0,1,2;;\n"
      " MeshNormals { 3; 0;0;-1;, 0;0;-1;, 0;0;-1;; 1; 3;0,1,2;; }\n"
      " SkinWeights { \"B1\"; 1; 0; 0.25; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
      " SkinWeights { \"B2\"; 1; 0; 0.75; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
      "}\n"));
  ASSERT_EQ(SetupModelObjects(h), 0);
  auto* mesh = Nth<XMesh>(h, kXMesh);
  ASSERT_EQ(mesh->SkinCount, 2u);
  ASSERT_EQ(mesh->Drawable, 1);
  ASSERT_EQ(DrawModel(h), 0);
  ExpectVector(mesh->Transformed[0], 1 + 2.5f, 1 + 15, 1);
  ExpectVector(mesh->Transformed[1], 0, 0, 0);  // no weight names it
  ExpectVector(mesh->Normals->Transformed[0], 0, 0, -1);
  EXPECT_NEAR(mesh->Triangles[0].y, 16, 1e-4f);
}

// Broken models draw what is sound and nothing else: out-of-range indices,
// missing parts, counts that disagree, frames that reference each other.
TEST_F(ModelDeviceTest, BrokenModelsNeverDrawThroughBadIndices) {
  Start();
  const std::string normals = " MeshNormals { 1; 0;0;-1;; 1; 3;0,0,0;; }\n";
  struct Case {
    const char* name;
    std::string body;
    int drawable;
    int draw;
    const char* logged;
  } cases[] = {
      {"sound", "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n" + normals + "}", 1, 0, nullptr},
      {"vertex index", "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,3;;\n" + normals + "}", 0, 0, nullptr},
      {"wrapped index", "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,-1;;\n" + normals + "}", 0, 0, nullptr},
      {"normal index",
       "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshNormals { 1; 0;0;-1;; 1; 3;0,0,1;; } }", 0, 0, nullptr},
      {"coordinate index",
       "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n" + normals + " MeshTextureCoords { 2; 0;0;, 1;1;; } }", 0,
       0, nullptr},
      {"skin index",
       "Frame B { }\nMesh M { 1; 0;0;0;; 0;;\n MeshNormals { 1; 0;0;-1;; 0;; }\n"
       " SkinWeights { \"B\"; 1; 5; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }",
       0, 0, nullptr},
      {"skin frame missing",
       "Mesh M { 1; 0;0;0;; 0;;\n MeshNormals { 1; 0;0;-1;; 0;; }\n"
       " SkinWeights { \"Nobody\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }",
       0, 0, nullptr},
      {"no normals", "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }", 0, 0, nullptr},
      {"face counts differ",
       "Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshNormals { 1; 0;0;-1;; 0;; } }", 1, -1,
       "Error -a89uvipb"},
      {"skinned counts differ",
       "Frame B { }\nMesh M { 2; 0;0;0;, 1;1;1;; 0;;\n MeshNormals { 1; 0;0;-1;; 0;; }\n"
       " SkinWeights { \"B\"; 1; 0; 1.0; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; } }",
       1, -1, "Error fpiaudpoajbbb"},
      {"frame cycle", "Frame A { { B } }\nFrame B { { A } Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n" + normals +
                          "} }", 1, 0, nullptr},
      {"mesh in a mesh", "Mesh Outer { 0;; 0;;\n Mesh Inner { 0;; 0;;\n MeshNormals { 0;; 0;; } } }", 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int h = Parse(XTextFile(c.body));
    SetupModelObjects(h);
    ModelObject* last = nullptr;
    for (ModelObject* o = GetModelData(h)->FirstObject; o; o = o->Next)
      if (o->Type == kXMesh) last = o;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(RecordOf<XMesh>(last)->Drawable, c.drawable);
    const int before = c.logged ? LogCount(c.logged) : 0;
    EXPECT_EQ(DrawModel(h), c.draw);
    if (c.logged) {
      EXPECT_EQ(LogCount(c.logged), before + 1);
    }
    DeleteModel(h);
  }
}

// A reference links two frames both ways, yet each is posed under its own
// parent: B, which refers to A, stays where its own transform puts it, and
// so does its mesh.
TEST_F(ModelDeviceTest, FramesLinkedByReferencesKeepTheirOwnParents) {
  Start();
  const int h = Parse(XTextFile(
      "Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; } }\n"
      "Frame B {\n"
      " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,10,0,1;; }\n"
      " { A }\n"
      " Mesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
      "  MeshNormals { 1; 0;0;-1;; 1; 3;0,0,0;; } }\n"
      "}\n"));
  ASSERT_EQ(SetupModelObjects(h), 0);
  ASSERT_EQ(DrawModel(h), 0);
  ExpectVector(Translation(RecordOf<XFrame>(Find(h, "A"))), 1, 0, 0);
  ExpectVector(Translation(RecordOf<XFrame>(Find(h, "B"))), 0, 10, 0);
  auto* mesh = Nth<XMesh>(h, kXMesh);
  ASSERT_EQ(mesh->TriangleVertexCount, 3u);
  EXPECT_FLOAT_EQ(mesh->Triangles[1].x, 1);
  EXPECT_FLOAT_EQ(mesh->Triangles[1].y, 10);
}

TEST_F(ModelDeviceTest, TheGeneratedRobotAnimates) {
  Start();
  const int h = Parse(AnimatedModelText("none.bmp"));
  SetupModelObjects(h);
  ASSERT_EQ(SetModelAnimation(h, "Walk", 3), 0);
  auto* arm = RecordOf<XFrame>(Find(h, "Arm"));
  auto* body = RecordOf<XFrame>(Find(h, "Body"));
  // A quarter turn of the body (q = (cos 45, 0, sin 45, 0)) carries the
  // arm from +x to +z.
  AdvanceModelAnimation(h, 25);
  ASSERT_EQ(DrawModel(h), 0);
  EXPECT_NEAR(body->World.m[0][2], 1, 1e-4f);
  ExpectVector(Translation(arm), 0, 20, 80);
  EXPECT_EQ(Nth<XMesh>(h, kXMesh, 1)->TriangleVertexCount, 36u);
}

TEST_F(ModelDeviceTest, BinaryModelsParseSetUpAndDrawInBothFloatWidths) {
  Start();
  for (bool float64 : {false, true}) {
    SCOPED_TRACE(float64);
    int result = -2;
    const int h = Parse(BinaryModel(float64), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Outline(h),
              "Frame , Material Mat<root, TextureFilename <Mat, Frame Bone<root, FrameTransformMatrix <Bone, "
              "Mesh M<Bone, MeshNormals <M, MeshTextureCoords <M, MeshMaterialList <M, SkinWeights <M, "
              "AnimationSet Go<root, Animation <Go, AnimationKey <");
    EXPECT_EQ(Find(h, "Mat")->ReferenceCount, 1);
    ASSERT_EQ(SetupModelObjects(h), 0);
    auto* mesh = Nth<XMesh>(h, kXMesh);
    ASSERT_EQ(mesh->Drawable, 1);
    EXPECT_EQ(mesh->MaterialList->Materials[0]->Power, 5.0f);
    EXPECT_STREQ(mesh->MaterialList->Materials[0]->Texture->FileName, "t.bmp");
    ASSERT_EQ(DrawModel(h), 0);
    ASSERT_EQ(mesh->TriangleVertexCount, 9u);
    // Skinned on Bone (at 1, 2, 3): vertex 0 at half weight, vertex 3 whole.
    ExpectVector(mesh->Transformed[0], 0.5f, 1, 1.5f);
    ExpectVector(mesh->Transformed[3], 1, 3, 3);
    EXPECT_EQ(mesh->Triangles[8].u, 0.0f);  // corner 3 of the quad
    EXPECT_EQ(mesh->Triangles[8].v, 1.0f);
    // Half way to a half turn about x.
    ASSERT_EQ(SetModelAnimation(h, "Go", 0), 0);
    AdvanceModelAnimation(h, 5);
    DrawModel(h);
    auto* bone = RecordOf<XFrame>(Find(h, "Bone"));
    EXPECT_NEAR(bone->World.m[1][2], -1, 1e-3f);  // R(1,2) = 2(yz - wx)
    DeleteModel(h);
  }
}
