#pragma once
// Models parsed from X files written by the tests. ModelTest keeps a log
// without starting the library; ModelDeviceTest starts it (textures load,
// models draw).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

#include "../graphics/ddraw_fixture.h"
#include "core/system_data.h"
#include "d3d/d3d.h"
#include "d3d/model/model.h"
#include "d3d/model/xfile.h"
#include "test_support.h"
#include "xfile_fixtures.h"

inline const char* TemplateName(int type) {
  static const char* const names[] = {"?",         "?",          "Coords2d",     "Matrix4x4",  "ColorRGBA",
                                      "ColorRGB",  "Material",   "TextureFilename", "MeshFace", "MeshTextureCoords",
                                      "MeshNormals", "MeshMaterialList", "Mesh", "FrameTransformMatrix", "Frame",
                                      "FloatKeys", "TimedFloatKeys", "AnimationKey", "AnimationOption", "Animation",
                                      "AnimationSet", "XSkinMeshHeader", "SkinWeights"};
  return type >= 0 && type < 23 ? names[type] : "?";
}

// Parsing and inspecting models.
struct ModelFiles {
  // A new model with the file parsed into it; the parse result in *result.
  static int Parse(const std::string& file, int* result = nullptr) {
    const int handle = CreateModelData();
    EXPECT_GE(handle, 0);
    std::string copy = file;  // the loader's zero byte comes with the string
    const int r = ParseXFile(copy.c_str(), static_cast<int32_t>(copy.size()), handle);
    if (result) *result = r;
    return handle;
  }
  // The objects in creation order: "Type Name<Parent" ("Type Name" for the
  // root, whose own children show "<root").
  static std::string Outline(int handle) {
    std::string out;
    for (ModelObject* o = GetModelData(handle)->FirstObject; o; o = o->Next) {
      if (!out.empty()) out += ", ";
      out += std::string(TemplateName(o->Type)) + " " + o->Name;
      if (o->Parent) out += std::string("<") + (o->Parent->Parent ? o->Parent->Name : "root");
    }
    return out;
  }
  static ModelObject* Find(int handle, const char* name, int type = -1) {
    for (ModelObject* o = GetModelData(handle)->FirstObject; o; o = o->Next)
      if (std::strcmp(o->Name, name) == 0 && (type < 0 || o->Type == type)) return o;
    return nullptr;
  }
  // The n-th object of a type in creation order.
  static ModelObject* Nth(int handle, int type, int n = 0) {
    for (ModelObject* o = GetModelData(handle)->FirstObject; o; o = o->Next)
      if (o->Type == type && n-- == 0) return o;
    return nullptr;
  }
  template <typename Record>
  static Record* Nth(int handle, int type, int n = 0) {
    ModelObject* o = Nth(handle, type, n);
    return o ? RecordOf<Record>(o) : nullptr;
  }
};

class ModelTest : public ::testing::Test, public ModelFiles {
 protected:
  void SetUp() override {
    TerminateModels();
    plat::test::UseVirtualClock(true, 0);
    WinData.ResetAll();
    std::strcpy(WinData.StartDirectory, TestProcessDir().c_str());
    unlink((TestProcessDir() + "/AppLog.txt").c_str());
    ResetLog();
  }
  void TearDown() override {
    TerminateModels();
    WinData.ResetAll();
    plat::test::UseVirtualClock(false);
  }
  static std::string Log() {
    auto bytes = ReadFileBytes(TestProcessDir() + "/AppLog.txt");
    return std::string(bytes.begin(), bytes.end());
  }
  static int LogCount(const std::string& text) {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

class ModelDeviceTest : public DeviceTest, public ModelFiles {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    TerminateModels();
  }
  void TearDown() override {
    TerminateModels();
    DeviceTest::TearDown();
  }
  static int LogCount(const std::string& text) {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};
