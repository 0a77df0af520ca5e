// The model store: 1000 model slots, each model a list (and tree) of objects
// read from one X file, and a chain of memory blocks that holds every array
// its objects point to.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "d3d/d3d.h"
#include "d3d/model/model.h"
#include "graphics/graphics_backend.h"

ModelTableData ModelTable;

const char kModelMemoryFailed[] = "メモリアドレス保存データ＋実際のデータを保存するメモリ領域の確保に失敗しました\n";

namespace {

// The lines written during the parse under way, by a hash of their text.
// Kept only while a ModelLogOnce lives, which clears it on both ends.
struct ModelLogData {
  bool Once;
  int Count;
  uint64_t Written[64];
  void Reset() { *this = {}; }
};
ModelLogData ModelLog;

uint64_t TextHash(const char* text) {
  uint64_t h = 14695981039346656037ull;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * 1099511628211ull;
  return h;
}

// The data record of each template type.
size_t RecordSize(int type) {
  switch (type) {
    case kXCoords2d: return sizeof(XCoords2d);
    case kXMatrix4x4: return sizeof(XMatrix4x4);
    case kXColorRGBA: return sizeof(XColorRGBA);
    case kXColorRGB: return sizeof(XColorRGB);
    case kXMaterial: return sizeof(XMaterial);
    case kXTextureFilename: return sizeof(XTextureFilename);
    case kXMeshFace: return sizeof(XMeshFace);
    case kXMeshTextureCoords: return sizeof(XMeshTextureCoords);
    case kXMeshNormals: return sizeof(XMeshNormals);
    case kXMeshMaterialList: return sizeof(XMeshMaterialList);
    case kXMesh: return sizeof(XMesh);
    case kXFrameTransformMatrix: return sizeof(XFrameTransformMatrix);
    case kXFrame: return sizeof(XFrame);
    case kXFloatKeys: return sizeof(XFloatKeys);
    case kXTimedFloatKeys: return sizeof(XTimedFloatKeys);
    case kXAnimationKey: return sizeof(XAnimationKey);
    case kXAnimationOption: return sizeof(XAnimationOption);
    case kXAnimation: return sizeof(XAnimation);
    case kXAnimationSet: return sizeof(XAnimationSet);
    case kXSkinMeshHeader: return sizeof(XSkinMeshHeader);
    case kXSkinWeights: return sizeof(XSkinWeights);
    default: return 0;
  }
}

}  // namespace

// A handle has no check bits: after the graphics were deleted behind the
// model's back, its slot may hold another graphic of the program by now.
bool ModelTextureLoaded(const XTextureFilename* texture) {
  if (texture->Graph == -5 || texture->Graph == 0 || !texture->FileName) return false;
  const GraphData* graph = GetGraphData(texture->Graph);
  return graph && std::strcmp(graph->FileName, texture->FileName) == 0;
}

ModelLogOnce::ModelLogOnce() {
  ModelLog.Reset();
  ModelLog.Once = true;
}
ModelLogOnce::~ModelLogOnce() { ModelLog.Reset(); }

int WriteModelLog(const char* text) {
  if (ModelLog.Once) {
    const uint64_t h = TextHash(text);
    for (int i = 0; i < ModelLog.Count; ++i)
      if (ModelLog.Written[i] == h) return -1;
    // The model code has fewer distinct lines than the table holds.
    if (ModelLog.Count < static_cast<int>(std::size(ModelLog.Written))) ModelLog.Written[ModelLog.Count++] = h;
  }
  return WriteLog(text);
}

ModelData* GetModelData(int handle) {
  if (handle < 0 || handle >= kMaxModels) return nullptr;
  return ModelTable.Model[handle];
}

int CreateModelData() {
  if (ModelTable.Count >= kMaxModels) {
    WriteLog("モデルデータの数がいっぱいです\n");
    return -1;
  }
  int slot = 0;
  while (slot < kMaxModels && ModelTable.Model[slot]) ++slot;
  if (slot == kMaxModels) {
    WriteLog("モデルデータの数がいっぱいです\n");
    return -1;
  }
  auto* model = static_cast<ModelData*>(std::calloc(1, sizeof(ModelData)));
  if (!model) {
    WriteLog("モデルデータを保存するメモリ領域を確保できませんでした");
    return -1;
  }
  ModelTable.Model[slot] = model;
  if (!AddModelObject(kXFrame, "", nullptr, slot)) {
    // A model without its root could be handed to nothing: give the slot back.
    std::free(model);
    ModelTable.Model[slot] = nullptr;
    return -1;
  }
  ++ModelTable.Count;
  return slot;
}

ModelObject* AddModelObject(int type, const char* name, ModelObject* parent, int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return nullptr;
  if (!name) name = "";
  const size_t recordEnd = sizeof(ModelObject) + RecordSize(type);
  const size_t nameLength = std::strlen(name);
  auto* object = static_cast<ModelObject*>(std::calloc(1, recordEnd + nameLength + 1));
  if (!object) {
    WriteModelLog("モデルオブジェクトのメモリ領域の確保に失敗しました");
    return nullptr;
  }
  object->Type = type;
  object->RecordEnd = static_cast<uint32_t>(recordEnd);
  object->Name = reinterpret_cast<char*>(object) + recordEnd;
  std::memcpy(object->Name, name, nameLength + 1);
  object->Parent = parent;
  if (parent) {
    if (parent->LastChild)
      parent->LastChild->NextSibling = object;
    else
      parent->FirstChild = object;
    parent->LastChild = object;
  }
  if (model->LastObject)
    model->LastObject->Next = object;
  else
    model->FirstObject = object;
  model->LastObject = object;
  return object;
}

void* AllocModelMemory(size_t bytes, int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return nullptr;
  void* raw = nullptr;
  if (bytes <= SIZE_MAX - sizeof(ModelMemoryBlock)) raw = std::calloc(1, sizeof(ModelMemoryBlock) + bytes);
  if (!raw) {
    WriteModelLog(kModelMemoryFailed);
    return nullptr;
  }
  auto* block = static_cast<ModelMemoryBlock*>(raw);
  if (model->LastBlock)
    model->LastBlock->Next = block;
  else
    model->FirstBlock = block;
  model->LastBlock = block;
  return block + 1;
}

void* AllocModelArray(size_t count, size_t size, int handle) {
  if (size != 0 && count > SIZE_MAX / size) {
    WriteModelLog(kModelMemoryFailed);
    return nullptr;
  }
  return AllocModelMemory(count * size, handle);
}

int FreeModelMemory(int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return 0;
  for (ModelMemoryBlock* block = model->FirstBlock; block;) {
    ModelMemoryBlock* next = block->Next;
    std::free(block);
    block = next;
  }
  model->FirstBlock = model->LastBlock = nullptr;
  return 0;
}

int DeleteModel(int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return -1;
  // The model's textures go with it, so that loading models again and again
  // does not use up the graphic table.
  for (ModelObject* o = model->FirstObject; o; o = o->Next) {
    if (o->Type != kXTextureFilename) continue;
    auto* texture = RecordOf<XTextureFilename>(o);
    if (ModelTextureLoaded(texture)) DeleteGraph(texture->Graph);
  }
  FreeModelMemory(handle);
  for (ModelObject* o = model->FirstObject; o;) {
    ModelObject* next = o->Next;
    std::free(o);
    o = next;
  }
  std::free(model);
  ModelTable.Model[handle] = nullptr;
  --ModelTable.Count;
  return 0;
}

int DeleteModelData(int handle) { return DeleteModel(handle); }

// Models left at shut-down are deleted: their textures are about to go with
// the graphics, and a model kept past it would point at graphics that no
// longer exist.
int TerminateModels() {
  for (int i = 0; i < kMaxModels && ModelTable.Count > 0; ++i)
    if (ModelTable.Model[i]) DeleteModel(i);
  return 0;
}

int CollectModelObjects(int type, uint32_t* count, void** list, ModelObject* object) {
  uint32_t found = 0;
  for (ModelObject* child = object->FirstChild; child; child = child->NextSibling) {
    if (child->Type != type) continue;
    if (list) list[found] = ModelObjectRecord(child);
    ++found;
  }
  for (int i = 0; i < object->ReferenceCount; ++i) {
    ModelObject* ref = object->References[i];
    if (ref->Type != type) continue;
    if (list) list[found] = ModelObjectRecord(ref);
    ++found;
  }
  if (count) *count = found;
  return 0;
}
