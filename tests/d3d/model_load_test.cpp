// Loading models from files: the model's folder while its textures load,
// texture names kept inside it, set-up failures, and textures going with
// their model.
#include <sys/stat.h>

#include "model_fixture.h"

namespace {

// Returns the working directory, or an empty string if getcwd fails, so a test can check that a
// load leaves the directory where it found it.
std::string Cwd() {
  char buffer[4096];
  return getcwd(buffer, sizeof buffer) ? buffer : "";
}

void WriteText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A one-triangle model whose material names the texture.
std::string TexturedTriangle(const std::string& texture) {
  // One triangle with one face, one normal and one material whose only child names the texture, so
  // the first TextureFilename object found by Nth is this one.
  return XTextFile("Mesh T { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
                   " MeshNormals { 1; 0;0;-1;; 1; 3;0,0,0;; }\n"
                   " MeshMaterialList { 1; 1; 0;;\n"
                   "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" +
                   texture + "\"; } }\n } }\n");
}

}  // namespace

// Forward and back slashes must lead to the same folder: each load finds the texture there, reads
// it 64 wide and gives back the starting working directory.
TEST_F(ModelDeviceTest, TexturesLoadFromTheModelsFolderWhateverItsSeparators) {
  Start();
  mkdir("models", 0755);
  ASSERT_TRUE(WriteAnimatedModel("models"));
  const std::string before = Cwd();
  for (const char* path : {"models/robot.x", "models\\robot.x"}) {
    SCOPED_TRACE(path);
    const int h = LoadModelXFile(path);
    ASSERT_GE(h, 0);
    // Loading may work from the model's folder while textures load, but the starting directory
    // must be back afterwards, here and after each failed load below.
    EXPECT_EQ(Cwd(), before);
    auto* texture = Nth<XTextureFilename>(h, kXTextureFilename);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(GetGraphData(texture->Graph), nullptr);
    int w = 0, hh = 0;
    GetGraphSize(texture->Graph, &w, &hh);
    EXPECT_EQ(w, 64);
    // Both meshes passed their checks and may be drawn.
    EXPECT_EQ(Nth<XMesh>(h, kXMesh, 0)->Drawable, 1);
    EXPECT_EQ(Nth<XMesh>(h, kXMesh, 1)->Drawable, 1);
    EXPECT_EQ(Nth<XAnimationSet>(h, kXAnimationSet)->Length, 100);
  }
  // Two loads, two handles.
  EXPECT_NE(GetModelData(0), nullptr);
  // The store was emptied in SetUp and takes the lowest free slot, so the two loads of the loop
  // hold handles 0 and 1.
  EXPECT_NE(GetModelData(1), nullptr);

  // A missing file gives -1 and exactly one log line that quotes the path as it was passed.
  EXPECT_EQ(LoadModelXFile("models/absent.x"), -1);
  EXPECT_EQ(Cwd(), before);
  EXPECT_EQ(LogCount("モデルファイル models/absent.x が開けませんでした"), 1);
  EXPECT_EQ(LoadModelXFile("nowhere/robot.x"), -1);
  EXPECT_EQ(Cwd(), before);
}

TEST_F(ModelDeviceTest, TexturesThatDoNotLoadOrPointOutsideTheFolderDrawUntextured) {
  Start();
  mkdir("models", 0755);
  const auto bmp = CheckerBmp(8, 8, 4, 0xFF0000, 0x00FF00);
  // The file beside the folder does exist, so the "../" and absolute cases below fail because of
  // the name they give, not because the file is missing.
  WriteFileBytes("secret.bmp", bmp);  // beside the folder, not in it
  WriteFileBytes("models/inside.bmp", bmp);
  struct Case {
    std::string texture;
    bool loads;
    const char* logged;
  } cases[] = {
      {"inside.bmp", true, nullptr},
      {"missing.bmp", false, "テクスチャー missing.bmp のロードに失敗しました"},
      {"../secret.bmp", false, "テクスチャー ../secret.bmp のロードに失敗しました"},
      {"..\\secret.bmp", false, "テクスチャー ../secret.bmp のロードに失敗しました"},
      {TestProcessDir() + "/secret.bmp", false, "/secret.bmp のロードに失敗しました"},
      {"C:\\secret.bmp", false, "テクスチャー C:/secret.bmp のロードに失敗しました"},
      {"bad\x01name.bmp", false, "テクスチャー bad\\x01name.bmp のロードに失敗しました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.texture);
    WriteText("models/t.x", TexturedTriangle(c.texture));
    // The count is taken before the load because two cases log the same "../secret.bmp" line; for
    // the second of them the log already holds one, so the check expects 2, not 1.
    const int before = c.logged ? LogCount(c.logged) : 0;
    const int h = LoadModelXFile("models/t.x");
    ASSERT_GE(h, 0);
    auto* texture = Nth<XTextureFilename>(h, kXTextureFilename);
    if (c.loads) {
      EXPECT_NE(GetGraphData(texture->Graph), nullptr);
    } else {
      EXPECT_EQ(texture->Graph, -5);
      EXPECT_EQ(LogCount(c.logged), before + 1);
    }
    // An untextured mesh still passes its checks and draws, returning 0.
    EXPECT_EQ(Nth<XMesh>(h, kXMesh)->Drawable, 1);
    EXPECT_EQ(DrawModel(h), 0);
    // Each case deletes its model, so the next case's load does not add to the store.
    DeleteModel(h);
  }
}

TEST_F(ModelDeviceTest, SetUpFailuresStillGiveTheModel) {
  Start();
  WriteText("short.x", XTextFile("Material A { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                 "Material B { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                 "MeshMaterialList { 3; 0;; { A } { B } }\n"));
  // The material list declares three materials but references only two; the load still returns a
  // handle and logs the error line once.
  const int h = LoadModelXFile("short.x");
  EXPECT_GE(h, 0);
  EXPECT_EQ(LogCount("Error da;dupoiwau3"), 1);
  EXPECT_EQ(SetupModelObjects(h), -1);
  // 999 lies outside the store's slots and is refused.
  EXPECT_EQ(SetupModelObjects(999), -1);

  WriteText("not.x", "xog 0303txt 0032\nFrame { }");
  const int count = ModelTable.Count;
  EXPECT_EQ(LoadModelXFile("not.x"), -1);
  // A rejected header leaves the store's count as it was, so a failed parse does not keep the slot
  // it was given.
  EXPECT_EQ(ModelTable.Count, count);
  EXPECT_EQ(LogCount("Ｘファイル not.x の読み込みに失敗しました"), 1);
}

TEST_F(ModelDeviceTest, AFullStoreRefusesTheLoadWithTwoLines) {
  Start();
  WriteText("tiny.x", XTextFile("Frame A { }\n"));
  while (ModelTable.Count < kMaxModels) ASSERT_GE(CreateModelData(), 0);
  EXPECT_EQ(LoadModelXFile("tiny.x"), -1);
  EXPECT_TRUE(LogHasInOrder({"モデルデータの数がいっぱいです", "モデルデータの作成に失敗しました"}));
}

TEST_F(ModelDeviceTest, TexturesGoWithTheirModel) {
  Start();
  mkdir("models", 0755);
  ASSERT_TRUE(WriteAnimatedModel("models"));
  const int graphs = GraphManage.GraphCount;
  for (int i = 0; i < 50; ++i) {
    const int h = LoadModelXFile("models/robot.x");
    ASSERT_GE(h, 0);
    // Each load adds exactly one graphic, and deleting the model removes it; after 50 rounds the
    // count is back where it started.
    EXPECT_EQ(GraphManage.GraphCount, graphs + 1);
    if (i == 0) {
      SetupModelObjects(h);  // a second set-up keeps the texture it has
      EXPECT_EQ(GraphManage.GraphCount, graphs + 1);
    }
    ASSERT_EQ(DeleteModel(h), 0);
  }
  EXPECT_EQ(GraphManage.GraphCount, graphs);

  // A texture whose graphic was deleted behind the model's back, its slot
  // taken by another graphic, is left alone.
  const int h = LoadModelXFile("models/robot.x");
  const int texture = Nth<XTextureFilename>(h, kXTextureFilename)->Graph;
  DeleteGraph(texture);
  WriteFileBytes("other.bmp", CheckerBmp(8, 8, 4, 0, 0xFFFFFF));
  const int other = LoadGraph("other.bmp");
  // LoadGraph reuses the handle that was just freed, so the model's old handle now names a graphic
  // it does not own, and DeleteModel must leave that graphic in place.
  ASSERT_EQ(other, texture);
  DeleteModel(h);
  EXPECT_NE(GetGraphData(other), nullptr);
}

// Each skin finds its frame by one look-up, not by a walk of every object.
TEST_F(ModelTest, SkinFramesAreFoundInProportionToTheModel) {
  std::string body;
  for (int i = 0; i < 1500; ++i) body += "Frame F" + std::to_string(i) + " { }\n";
  body += "Frame Bone { }\n";
  for (int i = 0; i < 1500; ++i)
    body += "SkinWeights { \"" + std::string(i % 2 ? "Bone" : "Nobody") + "\"; 0;; 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1;; }\n";
  const int h = Parse(XTextFile(body));
  XFileWork.Reset();
  ASSERT_EQ(SetupModelObjects(h), 0);
  // 3000 is twice the 1500 skins; a walk over every object for each skin would compare about 1500
  // × 1502 names.
  EXPECT_LE(XFileWork.NamesCompared, 3000u);
  // Even skins name "Nobody", which no frame has, so skin 0 has no frame; the odd skin 1 names
  // "Bone".
  EXPECT_EQ(Nth<XSkinWeights>(h, kXSkinWeights, 0)->Frame, nullptr);
  EXPECT_EQ(Nth<XSkinWeights>(h, kXSkinWeights, 1)->Frame, RecordOf<XFrame>(Find(h, "Bone")));
}
