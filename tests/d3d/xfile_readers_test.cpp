// The template readers: records filled from text and binary data, and the
// checks that keep file counts from sizing anything on their own.
#include "model_fixture.h"

namespace {

// A binary file: one Mesh named M with a triangle, its face count either as
// a lone integer or opening the faces' list.
std::string BinaryTriangle(bool loneFaceCount, bool float64 = false) {
  XBinaryWriter w(float64);
  // Three vertices as nine floats.
  w.Name("Mesh").Name("M").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
  // The face count is either a lone integer token before the list or the first element of the list
  // itself.
  if (loneFaceCount)
    w.Integer(1).Integers({3, 0, 1, 2});
  else
    w.Integers({1, 3, 0, 1, 2});
  w.Close();
  return w.Data();
}

}  // namespace

TEST_F(ModelTest, TextMeshWithNormalsCoordsMaterialsAndAMatrix) {
  const int h = Parse(XTextFile(
      "Material Red { 1.0;0.0;0.0;1.0;; 5.0; 0.1;0.2;0.3;; 0.4;0.5;0.6;;\n"
      "  TextureFilename { \"my texture.bmp\"; } }\n"
      "Frame F {\n"
      " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,30,1;; }\n"
      " Mesh M { 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n"
      "  2; 3;0,1,2;, 5;0,2,3,1,0;;\n"
      "  MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
      "  MeshTextureCoords { 4; 0.0;1.0;, 1.0;1.0;, 1.0;0.0;, 0.25;0.5;; }\n"
      "  MeshMaterialList { 1; 2; 0, 0;; { Red } }\n"
      " }\n"
      "}\n"));
  // Nth appears to fetch the first record of the given kind.
  auto* mesh = Nth<XMesh>(h, kXMesh);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->VertexCount, 4u);
  EXPECT_EQ(mesh->Positions[2].x, 1.0f);
  EXPECT_EQ(mesh->Positions[3].y, 1.0f);
  ASSERT_EQ(mesh->FaceCount, 2u);
  EXPECT_EQ(mesh->Faces[0].Count, 3u);
  EXPECT_EQ(mesh->Faces[0].Index[2], 2u);
  // A face of five keeps its count and its first four indices; reading
  // goes on in step after it.
  EXPECT_EQ(mesh->Faces[1].Count, 5u);
  EXPECT_EQ(mesh->Faces[1].Index[3], 1u);

  auto* normals = Nth<XMeshNormals>(h, kXMeshNormals);
  ASSERT_EQ(normals->Count, 1u);
  EXPECT_EQ(normals->Normals[0].z, -1.0f);
  EXPECT_EQ(normals->FaceCount, 2u);
  auto* coords = Nth<XMeshTextureCoords>(h, kXMeshTextureCoords);
  ASSERT_EQ(coords->Count, 4u);
  // Coordinates are stored flat as u, v pairs, so elements 6 and 7 are the fourth pair.
  EXPECT_EQ(coords->Coords[1], 1.0f);
  EXPECT_EQ(coords->Coords[6], 0.25f);
  EXPECT_EQ(coords->Coords[7], 0.5f);
  auto* list = Nth<XMeshMaterialList>(h, kXMeshMaterialList);
  EXPECT_EQ(list->MaterialCount, 1u);
  ASSERT_EQ(list->FaceIndexCount, 2u);
  auto* matrix = Nth<XFrameTransformMatrix>(h, kXFrameTransformMatrix);
  // The thirteenth to sixteenth values form row 3, so the translation's z, 30, is m[3][2].
  EXPECT_EQ(matrix->Matrix.m[3][2], 30.0f);
  EXPECT_EQ(matrix->Matrix.m[3][3], 1.0f);

  auto* red = Nth<XMaterial>(h, kXMaterial);
  // The values fill face colour 4, power 1, specular 3 and emissive 3 in order, so Specular[2] is
  // 0.3.
  EXPECT_EQ(red->FaceColor[0], 1.0f);
  EXPECT_EQ(red->Power, 5.0f);
  EXPECT_EQ(red->Specular[2], 0.3f);
  EXPECT_EQ(red->Emissive[0], 0.4f);
  EXPECT_STREQ(Nth<XTextureFilename>(h, kXTextureFilename)->FileName, "my texture.bmp");
}

TEST_F(ModelTest, TextAnimationKeysSkinWeightsAndZeroCounts) {
  const int h = Parse(XTextFile(
      "Frame Bone { }\n"
      "Mesh Empty { 0;; 0;; }\n"
      "AnimationSet Go { Animation { { Bone }\n"
      "  AnimationKey { 2; 2; 0;3;1.0,2.0,3.0;;, 100;3;4.0,5.0,6.0;;; }\n"
      "  AnimationOption { 1; 0; }\n"
      "} }\n"
      "SkinWeights { \"Bone\"; 2; 0, 1; 0.25, 0.75;\n"
      "  1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }\n"
      "XSkinMeshHeader { 2; 4; 1; }\n"));
  auto* key = Nth<XAnimationKey>(h, kXAnimationKey);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->KeyType, 2u);
  ASSERT_EQ(key->KeyCount, 2u);
  EXPECT_EQ(key->Keys[1].Time, 100u);
  ASSERT_EQ(key->Keys[1].ValueCount, 3u);
  EXPECT_EQ(key->Keys[1].Values[2], 6.0f);
  EXPECT_EQ(Nth<XAnimationOption>(h, kXAnimationOption)->Values[0], 1u);
  auto* skin = Nth<XSkinWeights>(h, kXSkinWeights);
  EXPECT_STREQ(skin->FrameName, "Bone");
  ASSERT_EQ(skin->WeightCount, 2u);
  EXPECT_EQ(skin->Indices[1], 1u);
  EXPECT_EQ(skin->Weights[0], 0.25f);
  // The fourteenth offset value, 6, is row 3 column 1.
  EXPECT_EQ(skin->Offset.m[3][1], 6.0f);
  EXPECT_EQ(Nth<XSkinMeshHeader>(h, kXSkinMeshHeader)->Values[1], 4);
  auto* empty = Nth<XMesh>(h, kXMesh);
  EXPECT_EQ(empty->VertexCount, 0u);
  EXPECT_EQ(empty->FaceCount, 0u);
  EXPECT_NE(empty->Positions, nullptr);  // an empty array all the same
}

TEST_F(ModelTest, BinaryFaceCountsAloneOrOpeningTheListGiveTheSameFaces) {
  // Both forms of face count must give the same single triangle without an end-of-file log.
  for (bool lone : {true, false}) {
    const int h = Parse(BinaryTriangle(lone));
    auto* mesh = Nth<XMesh>(h, kXMesh);
    ASSERT_EQ(mesh->VertexCount, 3u);
    EXPECT_EQ(mesh->Positions[1].x, 1.0f);
    ASSERT_EQ(mesh->FaceCount, 1u);
    EXPECT_EQ(mesh->Faces[0].Count, 3u);
    EXPECT_EQ(mesh->Faces[0].Index[2], 2u);
    EXPECT_EQ(LogCount("予期しない EOF です"), 0);
  }
}

// A reader that refuses its list leaves it where it was, so each case is
// a file of its own.
TEST_F(ModelTest, BinaryListsOfTheWrongLengthAreRefusedWithTheirLogLines) {
  // Each file is one object whose list has the wrong length for its reader; the log string is
  // matched as it stands.
  struct Case {
    std::string file;
    const char* log;
    int type;
  } cases[] = {
      {XBinaryWriter().Name("FrameTransformMatrix").Open().Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).Close().Data(),
       "Error y@us@ann", kXFrameTransformMatrix},
      {XBinaryWriter().Name("Material").Open().Floats({1, 1, 1, 1, 1, 1, 1, 1, 1, 1}).Close().Data(), "Error dfa;dhnnn",
       kXMaterial},
      {XBinaryWriter().Name("XSkinMeshHeader").Open().Integers({1, 2}).Close().Data(), "Error a5d4f6gfadg1",
       kXSkinMeshHeader},
      {XBinaryWriter().Name("MeshTextureCoords").Open().Integers({2}).Floats({1, 2, 3}).Close().Data(),
       "Error adgkjhhb;fgnbnffgagn", kXMeshTextureCoords},
      {XBinaryWriter().Name("SkinWeights").Open().String("B").Integers({2, 0, 1}).Floats({1, 2}).Close().Data(),
       "Error sa12qw4p98574-3", kXSkinWeights},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    const int before = LogCount(c.log);
    const int h = Parse(c.file);
    // Each refusal logs its line exactly once.
    EXPECT_EQ(LogCount(c.log), before + 1);
    ModelObject* o = Nth(h, c.type);
    // The object is created even when its reader refuses the list.
    ASSERT_NE(o, nullptr);
    if (c.type == kXFrameTransformMatrix) {
      EXPECT_EQ(RecordOf<XFrameTransformMatrix>(o)->Matrix.m[0][0], 0.0f);
    }
    if (c.type == kXMaterial) {
      EXPECT_EQ(RecordOf<XMaterial>(o)->FaceColor[0], 0.0f);
    }
  }
  // Two weights: an integer list of 3 and a float list of 18, read whole.
  const int h = Parse(XBinaryWriter()
                          .Name("SkinWeights")
                          .Open()
                          .String("Bone")
                          .Integers({2, 0, 1})
                          .Floats(std::vector<double>(18, 0.5))
                          .Close()
                          .Data());
  auto* skin = Nth<XSkinWeights>(h, kXSkinWeights);
  ASSERT_EQ(skin->WeightCount, 2u);
  EXPECT_STREQ(skin->FrameName, "Bone");
  EXPECT_EQ(skin->Indices[1], 1u);
  EXPECT_EQ(skin->Offset.m[3][3], 0.5f);
}

TEST_F(ModelTest, BinaryIntegerListsOfTwoAreNoIntegerAndStayPut) {
  // substr(16) drops the header, so the reader starts at the integer-list tag.
  std::string data = XBinaryWriter().Integers({4, 5}).Data().substr(16);
  XFileReader r;
  std::memset(&r, 0, sizeof r);
  // The reader is zeroed first, then set over the data alone.
  InitXFileReader(&r, data.c_str(), 0, kXDefaultDelimiters, static_cast<int32_t>(data.size()), 1, 0);
  uint32_t value = 99;
  // An integer list of two values is not taken as one integer: -1 comes back, the value keeps 99
  // and the position stays at 0.
  EXPECT_EQ(ParseXInteger(&r, 0, &value), -1);
  EXPECT_EQ(value, 99u);
  EXPECT_EQ(r.Position, 0);
}

TEST_F(ModelTest, SixtyFourBitFloatsAreReadEverywhere) {
  XBinaryWriter w(true);
  // A 64-bit header, so every float list here holds 8-byte values.
  w.Name("Mesh").Open().Integers({3}).Floats({0.5, 0, 0, 1, 0, 0, 0, 1, 0}).Integers({1, 3, 0, 1, 2}).Close();
  // Type 2, one key at time 10 with three values.
  w.Name("AnimationKey").Open().Integers({2, 1, 10, 3}).Floats({1.25, 2, 3}).Close();
  w.Name("Material").Open().Floats({0.5, 0.5, 0.5, 1, 7, 0, 0, 0, 0, 0, 0}).Close();
  const int h = Parse(w.Data());
  // Each 64-bit value is read back narrowed to float: 0.5, 1.25 and 7.
  EXPECT_EQ(Nth<XMesh>(h, kXMesh)->Positions[0].x, 0.5f);
  auto* key = Nth<XAnimationKey>(h, kXAnimationKey);
  ASSERT_EQ(key->KeyCount, 1u);
  EXPECT_EQ(key->Keys[0].Time, 10u);
  ASSERT_EQ(key->Keys[0].ValueCount, 3u);
  EXPECT_EQ(key->Keys[0].Values[0], 1.25f);
  EXPECT_EQ(Nth<XMaterial>(h, kXMaterial)->Power, 7.0f);
}

// Counts that the data cannot hold: nothing is sized by them, nothing is read
// past a list, and the parse ends.
TEST_F(ModelTest, CountsBeyondTheDataSizeNothing) {
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"text vertex count", XTextFile("Mesh { 4294967295; 0;0;0;; 1; 3;0,0,0;; }")},
      {"text wrapped face count", XTextFile("Mesh { 1; 0;0;0;; -1; 3;0,0,0;; }")},
      {"text key count", XTextFile("AnimationKey { 0; 3000000000; 0;4;1,0,0,0;;; }")},
      {"text weight count", XTextFile("SkinWeights { \"B\"; 2000000000; 0; 1.0; }")},
      {"text index count", XTextFile("Mesh { 1; 0;0;0;; 1; 4000000000;0,0,0;; }")},
      {"binary vertex count", XBinaryWriter().Name("Mesh").Open().Integers({0x40000000}).Floats({1, 2, 3}).Close().Data()},
      {"binary faces past the list",
       XBinaryWriter().Name("Mesh").Open().Integers({1}).Floats({0, 0, 0}).Integers({5, 3, 0, 0}).Close().Data()},
      {"binary key values", XBinaryWriter().Name("AnimationKey").Open().Integers({0, 2, 0, 4}).Floats({1, 0}).Close().Data()},
      {"binary material list", XBinaryWriter().Name("MeshMaterialList").Open().Integers({1, 1000000}).Close().Data()},
      {"binary truncated list", XBinaryWriter().Name("Mesh").Open().Integers({3}).Data() + std::string("\x07\x00\xFF\xFF", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int result = -2;
    const int h = Parse(c.file, &result);
    // Every case still parses with a result of 0.
    EXPECT_EQ(result, 0);
    // Arrays are never longer than the file could fill.
    if (auto* mesh = Nth<XMesh>(h, kXMesh)) {
      // The file's size in bytes bounds both counts.
      EXPECT_LE(mesh->VertexCount, c.file.size());
      EXPECT_LE(mesh->FaceCount, c.file.size());
    }
    if (auto* key = Nth<XAnimationKey>(h, kXAnimationKey)) {
      // If keys were kept at all, the last one kept carries no values.
      EXPECT_EQ(key->KeyCount == 0 || key->Keys[key->KeyCount - 1].ValueCount == 0, true);
    }
    if (auto* list = Nth<XMeshMaterialList>(h, kXMeshMaterialList)) {
      // No face indexes are kept when their list is missing.
      EXPECT_EQ(list->FaceIndexCount, 0u);
    }
    DeleteModel(h);
  }
  // The text and binary vertex-count cases each log this line once.
  EXPECT_EQ(LogCount("Error wwww0l;asf"), 2);  // the two vertex counts
}

// A count is held against the list that must follow it before anything is
// reserved. A count the data cannot hold is refused as a reservation that
// failed: the memory chain's line, then the reader's.
TEST_F(ModelTest, CountsAreCheckedAgainstTheirListsBeforeAnythingIsReserved) {
  const char* const chain = "メモリアドレス保存データ＋実際のデータを保存するメモリ領域の確保に失敗しました";
  struct Case {
    const char* name;
    std::string file;
    // Counted along the model's FirstBlock chain.
    int blocks;  // reserved in the model's memory chain
    const char* log;
    // Whether the memory chain's line is logged as well as the reader's.
    bool refused;
  } cases[] = {
      {"many meshes without lists", CountsWithoutListsBinary(300), 0, "Error dfa;bb", false},
      {"normals with integers", XBinaryWriter().Name("MeshNormals").Open().Integer(4).Integers({0, 0, 0, 0}).Close().Data(),
       0, "Error dfa;bbwwz", false},
      {"coordinates with integers",
       XBinaryWriter().Name("MeshTextureCoords").Open().Integer(4).Integers({0, 0, 0, 0}).Close().Data(), 0,
       "Error dfqadgga;bbwwz", false},
      {"weights without their list", XBinaryWriter().Name("SkinWeights").Open().String("B").Integers({4, 0}).Close().Data(),
       1, "Error sa12qw4p98574-", false},
      {"faces past their list",
       XBinaryWriter().Name("Mesh").Open().Integers({1}).Floats({0, 0, 0}).Integer(4).Integers({3, 0, 0, 0}).Close().Data(),
       1, "Error 0kkkl;sf", true},
      {"float values past their list", XBinaryWriter().Name("FloatKeys").Open().Integer(4).Floats({1}).Close().Data(), 0,
       "Error 1134eoioo", true},
      {"timed values past their list",
       XBinaryWriter().Name("TimedFloatKeys").Open().Integers({0, 4}).Floats({1}).Close().Data(), 0, "Error 1134eoioo",
       true},
      {"keys past their lists",
       XBinaryWriter().Name("AnimationKey").Open().Integers({2, 4, 0, 3}).Floats({1, 2, 3}).Close().Data(), 0,
       "Error 11ecc,v,v,", true},
      {"material indexes past their list",
       XBinaryWriter().Name("MeshMaterialList").Open().Integers({1, 4, 0}).Close().Data(), 0, "Error 0ladas322;asf", true},
      {"text count past the data", XTextFile("Mesh { 4294967295; 0;0;0;; }"), 0, "Error wwww0l;asf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int logged = LogCount(c.log), chained = LogCount(chain);
    const int h = Parse(c.file);
    int blocks = 0;
    // Walks the chain to its null end, counting each block.
    for (ModelMemoryBlock* b = GetModelData(h)->FirstBlock; b; b = b->Next) ++blocks;
    EXPECT_EQ(blocks, c.blocks);
    // Once, however many objects repeat the failure.
    EXPECT_EQ(LogCount(c.log), logged + 1);
    // The chain's line is logged once when the count is refused as a failed reservation, and not
    // at all otherwise.
    EXPECT_EQ(LogCount(chain), chained + (c.refused ? 1 : 0));
    DeleteModel(h);
  }
}
