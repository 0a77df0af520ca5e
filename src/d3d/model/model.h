#pragma once
// The model store and the records of X-file objects: what the X-file
// reader, the set-up, the animation and the drawing share.
#include <cstddef>
#include <cstdint>

#include "gralt.h"

// Template types: the index of the template's name in the parser's table.
enum XTemplateType : int32_t {
  kXCoords2d = 2,
  kXMatrix4x4 = 3,
  kXColorRGBA = 4,
  kXColorRGB = 5,
  kXMaterial = 6,
  kXTextureFilename = 7,
  kXMeshFace = 8,
  kXMeshTextureCoords = 9,
  kXMeshNormals = 10,
  kXMeshMaterialList = 11,
  kXMesh = 12,
  kXFrameTransformMatrix = 13,
  kXFrame = 14,
  kXFloatKeys = 15,
  kXTimedFloatKeys = 16,
  kXAnimationKey = 17,
  kXAnimationOption = 18,
  kXAnimation = 19,
  kXAnimationSet = 20,
  kXSkinMeshHeader = 21,
  kXSkinWeights = 22,
  kXTemplateTypes = 26,
};

// ---------------------------------------------------------------------------
// Records: one per object, behind its header; zeroed at creation. Pointers
// lead into the model's memory chain or to records of the same model.
// ---------------------------------------------------------------------------
// A face keeps at most four indices; Count is the file's count.
constexpr int kXFaceIndices = 4;
struct XFace {
  uint32_t Count;
  uint32_t Index[kXFaceIndices];
};

struct XTimedKey {
  uint32_t Time;
  uint32_t ValueCount;
  float* Values;
};

struct XFrame;
struct XAnimation;
struct XSkinWeights;

struct XCoords2d {
  float u, v;
};
struct XMatrix4x4 {
  float m[16];
};
struct XColorRGBA {
  float r, g, b, a;
};
struct XColorRGB {
  float r, g, b;
};
struct XTextureFilename {
  char* FileName;
  int32_t Graph;  // the loaded graphic, -5 when it did not load
};
struct XMaterial {
  float FaceColor[4];
  float Power;
  float Specular[3];
  float Emissive[3];
  XTextureFilename* Texture;
};
struct XMeshFace {
  XFace Face;
};
struct XMeshTextureCoords {
  uint32_t Count;
  float* Coords;  // Count pairs u, v
};
struct XMeshNormals {
  uint32_t Count;
  Vector3* Normals;
  uint32_t FaceCount;
  XFace* Faces;
  Vector3* Transformed;
};
struct XMaterial;
struct XMeshMaterialList {
  uint32_t MaterialCount;
  uint32_t FaceIndexCount;
  uint32_t* FaceIndexes;
  XMaterial** Materials;  // the materials found, Found of them
  uint32_t Found;
};
struct XMesh {
  uint32_t VertexCount;
  Vector3* Positions;
  uint32_t FaceCount;
  XFace* Faces;
  XMeshTextureCoords* TextureCoords;
  XMeshNormals* Normals;
  XMeshMaterialList* MaterialList;
  uint32_t SkinCount;
  XSkinWeights** Skins;
  XFrame* Frame;
  Vector3* Transformed;
  uint32_t TriangleVertexCount;
  WorldVertex* Triangles;
  // Set by the set-up once every index the drawing follows was checked.
  int32_t Drawable;
};
struct XFrameTransformMatrix {
  TransformMatrix Matrix;
};
struct XFrame {
  XAnimation* BoundAnimation;
  XFrameTransformMatrix* Transform;
  TransformMatrix World;
  uint32_t WalkMark;  // the draw that last gave World
};
struct XFloatKeys {
  uint32_t Count;
  float* Values;
};
struct XTimedFloatKeys {
  XTimedKey Key;
};
struct XAnimationKey {
  uint32_t KeyType;  // 0 rotation, 1 scale, 2 position, 4 matrix
  uint32_t KeyCount;
  XTimedKey* Keys;
};
struct XAnimationOption {
  uint32_t Values[2];
};
struct XAnimation {
  uint32_t KeyCount;
  XAnimationKey** Keys;
  XFrame* Frame;
  uint32_t Length;
};
struct XAnimationSet {
  int32_t Length;
  uint32_t AnimationCount;
  XAnimation** Animations;
};
struct XSkinMeshHeader {
  uint16_t Values[3];
};
struct XSkinWeights {
  char* FrameName;
  uint32_t WeightCount;
  uint32_t* Indices;
  float* Weights;
  TransformMatrix Offset;
  XFrame* Frame;
};

// ---------------------------------------------------------------------------
// Objects and models
// ---------------------------------------------------------------------------
constexpr int kMaxModels = 1000;
constexpr int kMaxModelReferences = 10;

// One allocation: this header, the record of its type, then the name.
struct alignas(16) ModelObject {
  int32_t Type;
  char* Name;
  uint32_t RecordEnd;  // header and record: where the name begins
  ModelObject* Parent;
  ModelObject* FirstChild;
  ModelObject* LastChild;
  ModelObject* NextSibling;
  int32_t ReferenceCount;
  ModelObject* References[kMaxModelReferences];
  ModelObject* Next;  // the model's object list
};

inline void* ModelObjectRecord(ModelObject* object) { return reinterpret_cast<char*>(object) + sizeof(ModelObject); }
template <typename Record>
Record* RecordOf(ModelObject* object) {
  return static_cast<Record*>(ModelObjectRecord(object));
}

// A block of the memory chain: the link, then the data.
struct alignas(16) ModelMemoryBlock {
  ModelMemoryBlock* Next;
};

struct ModelData {
  int32_t State;  // 1 while an animation plays
  XAnimationSet* AnimationSet;
  float Time;
  int32_t PlayMode;  // 3 loops
  ModelObject* FirstObject;  // the root Frame
  ModelObject* LastObject;
  ModelMemoryBlock* FirstBlock;
  ModelMemoryBlock* LastBlock;
};

struct ModelTableData {
  ModelData* Model[kMaxModels];
  int Count;
  uint32_t DrawCount;  // marks the frames each DrawModel poses
};
extern ModelTableData ModelTable;

// The memory chain's line when a block is not reserved.
extern const char kModelMemoryFailed[];

// A log line of the model code. While a file is parsed (a ModelLogOnce
// lives), each distinct line is written once, so that a file repeating one
// failure thousands of times costs one line; otherwise as WriteLog. -1.
int WriteModelLog(const char* text);
struct ModelLogOnce {
  ModelLogOnce();
  ~ModelLogOnce();
  ModelLogOnce(const ModelLogOnce&) = delete;
  ModelLogOnce& operator=(const ModelLogOnce&) = delete;
};

// Null for a handle that names no model.
ModelData* GetModelData(int handle);
int CreateModelData();
ModelObject* AddModelObject(int type, const char* name, ModelObject* parent, int handle);
// Zeroed data of that length in the model's chain, or null.
void* AllocModelMemory(size_t bytes, int handle);
// count x size with an overflow check; null (and the chain's log line) on failure.
void* AllocModelArray(size_t count, size_t size, int handle);
int FreeModelMemory(int handle);
// Children of the object in order, then its references: every object of the
// type is counted and its record appended to list (room for all).
int CollectModelObjects(int type, uint32_t* count, void** list, ModelObject* object);

// Whether the texture's graphic is still the one its set-up loaded.
bool ModelTextureLoaded(const XTextureFilename* texture);

int SetupModelObjects(int handle);
int ParseXFile(const char* data, int32_t size, int handle);
