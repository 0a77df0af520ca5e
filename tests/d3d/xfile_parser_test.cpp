// The X-file parser: objects, nesting, references and what it steps over,
// in the text and the binary form.
#include "model_fixture.h"

namespace {

const char kTemplates[] =
    "template Header {\n <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n WORD major;\n WORD minor;\n DWORD flags;\n}\n"
    "template Frame {\n <3D82AB46-62DA-11cf-AB39-0020AF71E433>\n [...]\n}\n";

}  // namespace

TEST_F(ModelTest, TextObjectsNestAndHeadersTemplatesAndUnknownsAreSkipped) {
  int result = -2;
  const int h = Parse(XTextFile(std::string(kTemplates) +
                                "Header { 1; 0; 1; }\n"
                                "frame Body {\n"
                                "  Frame Torso{ }\n"
                                "  Frame { }\n"
                                "  UnknownThing Name { Frame Inside { } }\n"
                                "  AnimationOptions { 1; 0; }\n"
                                "}\n"
                                "Frame Legs { }\n"),
                      &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Outline(h), "Frame , Frame Body<root, Frame Torso<Body, Frame <Body, Frame Legs<root");
  EXPECT_EQ(LogCount("予期しない EOF です"), 0);
}

TEST_F(ModelTest, TextReferencesResolveToTheFirstObjectOfTheName) {
  const int h = Parse(XTextFile("Frame Torso { }\n"
                                "Frame Torso { }\n"
                                "Frame Arm {\n  { Torso }\n  {Torso}\n  { Nobody }\n}\n"));
  ModelObject* first = Find(h, "Torso");
  ModelObject* arm = Find(h, "Arm");
  ASSERT_TRUE(first && arm);
  EXPECT_EQ(first->ReferenceCount, 2);
  EXPECT_EQ(first->References[0], arm);
  ASSERT_EQ(arm->ReferenceCount, 2);
  EXPECT_EQ(arm->References[0], first);
  EXPECT_EQ(arm->References[1], first);
  EXPECT_EQ(first->Next->ReferenceCount, 0);
  EXPECT_EQ(LogCount("間接参照が失敗しました"), 1);
  EXPECT_EQ(arm->FirstChild, nullptr);  // nothing is pushed for a reference
}

TEST_F(ModelTest, AnEleventhReferenceFailsTheParseAndKeepsWhatWasMade) {
  std::string body = "Frame Hub { }\n";
  for (int i = 0; i < 11; ++i) body += "Frame F" + std::to_string(i) + " { { Hub } }\n";
  int result = 0;
  const int h = Parse(XTextFile(body), &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LogCount("間接参照の数が多すぎます"), 1);
  EXPECT_EQ(Find(h, "Hub")->ReferenceCount, 10);
  EXPECT_NE(Find(h, "F10"), nullptr);
  EXPECT_EQ(Find(h, "F10")->ReferenceCount, 0);
}

TEST_F(ModelTest, UnbalancedBracesEndSafely) {
  int result = -2;
  // A missing last brace: logged, and still a parse.
  Parse(XTextFile("Frame A {\n Frame B {\n }\n"), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(LogCount("予期しない EOF です"), 1);
  // Closes without an open object never take the root off the stack.
  const int h = Parse(XTextFile("} } }\nFrame After { }\n"), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Outline(h), "Frame , Frame After<root");
  // Not an X file.
  Parse("xof", &result);
  EXPECT_EQ(result, -1);
  Parse("XOF 0303txt 0032 Frame A { }", &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(LogCount("Ｘファイルではありません"), 2);
}

TEST_F(ModelTest, NestingBeyondTheStackSkipsTheDeeperBlocks) {
  std::string body;
  for (int i = 0; i < 60; ++i) body += "Frame D" + std::to_string(i) + " {\n";
  for (int i = 0; i < 60; ++i) body += "}\n";
  body += "Frame Sibling { }\n";
  int result = -2;
  const int h = Parse(XTextFile(body), &result);
  EXPECT_EQ(result, 0);
  // The root and 39 open objects: D0 to D38 exist, deeper ones do not.
  EXPECT_NE(Find(h, "D38"), nullptr);
  EXPECT_EQ(Find(h, "D39"), nullptr);
  ModelObject* sibling = Find(h, "Sibling");
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(sibling->Parent, GetModelData(h)->FirstObject);
}

TEST_F(ModelTest, BinaryObjectsTemplatesGuidsAndReferences) {
  XBinaryWriter w;
  // template Header { <guid> ... } is skipped with its block.
  w.Token(31).Name("Header").Open().Guid().Name("WORD").Name("major").Token(20).Close();
  w.Name("Frame").Name("Torso").Guid().Open().Close();
  w.Name("frame").Open();                         // no name
  w.Name("Frame").Name("Arm").Open();
  w.Open().Name("Torso").Close();                  // by name
  w.Open().Guid().Close();                         // by GUID alone
  w.Close().Close();
  int result = -2;
  const int h = Parse(w.Data(), &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Outline(h), "Frame , Frame Torso<root, Frame <root, Frame Arm<");
  EXPECT_EQ(Find(h, "Arm")->ReferenceCount, 1);
  EXPECT_EQ(Find(h, "Torso")->ReferenceCount, 1);
  EXPECT_EQ(LogCount("間接参照が失敗しました"), 1);
  EXPECT_EQ(LogCount("予期しない EOF です"), 0);
}

// Long tokens of braces and many references that do not resolve: every byte
// and every name is looked at a bounded number of times, and a failure that
// repeats is logged once.
TEST_F(ModelTest, BracesAndReferencesCostInProportionToTheFile) {
  std::string frames, references;
  for (int i = 0; i < 2000; ++i) frames += "Frame F" + std::to_string(i) + " {}\n";
  for (int i = 0; i < 2000; ++i) references += "{ Missing }\n";
  struct Case {
    const char* name;
    std::string file;
    int failedReferences;
  } cases[] = {
      {"closing braces", CloseBraceRunText(20000), 0},
      {"close and open pairs", BracePairRunText(10000), 1},
      {"references to a missing name", XTextFile(frames + references), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int logged = LogCount("間接参照が失敗しました");
    XFileWork.Reset();
    int result = -2;
    const int h = Parse(c.file, &result);
    EXPECT_EQ(result, 0);
    EXPECT_LE(XFileWork.BytesScanned, 8 * c.file.size());
    EXPECT_LE(XFileWork.NamesCompared, c.file.size());
    EXPECT_EQ(LogCount("間接参照が失敗しました"), logged + c.failedReferences);
    DeleteModel(h);
  }
}
