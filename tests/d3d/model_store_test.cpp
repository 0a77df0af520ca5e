// The model store: slots, objects, parts by type.
#include "model_fixture.h"

TEST_F(ModelTest, SlotsAreTakenLowestFirstUpToAThousand) {
  EXPECT_EQ(CreateModelData(), 0);
  EXPECT_EQ(CreateModelData(), 1);
  for (int i = 2; i < kMaxModels; ++i) ASSERT_EQ(CreateModelData(), i);
  EXPECT_EQ(ModelTable.Count, kMaxModels);
  EXPECT_EQ(CreateModelData(), -1);
  EXPECT_EQ(LogCount("モデルデータの数がいっぱいです"), 1);
  // After slot 417 is freed from a full store, the next creation takes it, since the lowest free
  // slot is used first.
  EXPECT_EQ(DeleteModel(417), 0);
  EXPECT_EQ(CreateModelData(), 417);

  EXPECT_EQ(DeleteModel(1000), -1);
  EXPECT_EQ(DeleteModel(-1), -1);
  // Once DeleteModelData empties slot 5, every call that takes handle 5 refuses it.
  EXPECT_EQ(DeleteModelData(5), 0);
  EXPECT_EQ(DeleteModel(5), -1);
  EXPECT_EQ(AddModelObject(kXFrame, "x", nullptr, 5), nullptr);
  EXPECT_EQ(AllocModelMemory(16, 5), nullptr);

  // Every model and its memory go at shut-down.
  TerminateModels();
  EXPECT_EQ(ModelTable.Count, 0);
  EXPECT_EQ(GetModelData(0), nullptr);
}

// Parsed objects hang under an unnamed root Frame that has no parent; collecting from the list
// finds its child B before the referenced A.
TEST_F(ModelTest, ObjectsHangUnderTheRootAndPartsAreCollectedChildrenFirst) {
  const int h = Parse(XTextFile("Material A { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                "MeshMaterialList L { 2; 0;;\n"
                                "  { A }\n"
                                "  Material B { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; }\n"
                                "}\n"));
  ModelData* model = GetModelData(h);
  ModelObject* root = model->FirstObject;
  EXPECT_EQ(root->Type, kXFrame);
  EXPECT_STREQ(root->Name, "");
  EXPECT_EQ(root->Parent, nullptr);
  ModelObject* list = Find(h, "L");
  EXPECT_EQ(list->Parent, root);
  EXPECT_EQ(root->FirstChild, Find(h, "A"));
  EXPECT_EQ(root->LastChild, list);

  uint32_t count = 0;
  void* found[2] = {};
  CollectModelObjects(kXMaterial, &count, found, list);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(found[0], ModelObjectRecord(Find(h, "B")));  // the child before the reference
  EXPECT_EQ(found[1], ModelObjectRecord(Find(h, "A")));
  // A type with no matches sets count to 0, and found may be null.
  CollectModelObjects(kXMesh, &count, nullptr, list);
  EXPECT_EQ(count, 0u);
}
