// Loading a model from an X file, and the set-up that links its objects to
// each other, loads its textures and allocates what the drawing fills.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "d3d/model/model.h"
#include "d3d/model/xfile.h"
#include "platform/file.h"
#include "platform/system.h"

namespace {

// An object's part of a type: its first child of that type, else its first
// reference of that type.
void* FindPart(ModelObject* object, int type) {
  // Children are searched before references, so a part written inside the object's block wins over
  // one linked by name. The pointer returned is the found object's data record, not the object
  // itself.
  for (ModelObject* child = object->FirstChild; child; child = child->NextSibling)
    if (child->Type == type) return ModelObjectRecord(child);
  for (int i = 0; i < object->ReferenceCount; ++i)
    if (object->References[i]->Type == type) return ModelObjectRecord(object->References[i]);
  return nullptr;
}

// Logs the text and returns -1, so that a set-up step can report its failure and fail in a single
// return statement.
int Fail(const char* text) {
  WriteLog(text);
  return -1;
}

// A name from the file as the log may show it: control characters as \xNN.
std::string Printable(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    // A tab (0x09), for example, comes out as the four characters \x09. Bytes from 0x80 up pass
    // through unchanged, so multibyte names still print as they were written.
    if (*p < 0x20 || *p == 0x7F) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", *p);
      out += escaped;
    } else {
      out += static_cast<char>(*p);
    }
  }
  return out;
}

// Texture names come from the file: they may name files beside the model
// and below it, nothing else.
bool TextureNameAllowed(char* name) {
  // Backslashes become slashes in place. The caller's name is changed even when it is then
  // refused, and LoadGraph receives the slash form.
  for (char* p = name; *p; ++p)
    if (*p == '\\') *p = '/';
  if (name[0] == 0 || name[0] == '/') return false;
  // A drive prefix such as "C:" or "c:" is refused; OR-ing with 0x20 folds an upper-case letter to
  // lower case for the range test.
  if (((name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z') && name[1] == ':') return false;
  // Only a part that is exactly ".." is refused. "tex/../a.png" fails at its second part, while
  // "a..b/x.png" passes.
  for (const char* part = name; *part;) {
    const char* end = std::strchr(part, '/');
    const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (!end) break;
    part = end + 1;
  }
  return true;
}

void LoadTexture(XTextureFilename* texture) {
  // A Graph of -5 marks "nothing loaded"; ModelTextureLoaded treats both -5 and 0 as not loaded.
  if (ModelTextureLoaded(texture)) return;  // a second set-up keeps it
  texture->Graph = -5;
  if (!texture->FileName) return;
  // A refused name is logged like a failed load, with its control bytes escaped.
  const int graph = TextureNameAllowed(texture->FileName) ? LoadGraph(texture->FileName) : -1;
  if (graph == -1) {
    WriteLogFmt("テクスチャー %s のロードに失敗しました", Printable(texture->FileName).c_str());
    return;
  }
  texture->Graph = graph;
}

int SetupMaterialList(ModelObject* object, int handle) {
  auto* list = RecordOf<XMeshMaterialList>(object);
  // Counted before it is filled: the file's count sizes nothing.
  uint32_t found = 0;
  // This first pass, with a null list, only counts matching children and references. The second
  // pass writes them into an array sized by this count, so both passes must see the same links.
  CollectModelObjects(kXMaterial, &found, nullptr, object);
  auto** materials = static_cast<XMaterial**>(AllocModelArray(found, sizeof(XMaterial*), handle));
  if (!materials) return Fail("Error 1adfasdfasdfadfgs   vvvv\n");
  CollectModelObjects(kXMaterial, nullptr, reinterpret_cast<void**>(materials), object);
  list->Materials = materials;
  list->Found = found;
  // Materials and Found are stored before this check, so the list keeps the collected array and
  // its true count even when the file's count differs.
  if (found != list->MaterialCount) return Fail("Error da;dupoiwau3");
  return 0;
}

int SetupMesh(ModelObject* object, int handle) {
  auto* mesh = RecordOf<XMesh>(object);
  // Any of these parts may be null. MeshDrawable later refuses a mesh that has no normals.
  mesh->TextureCoords = static_cast<XMeshTextureCoords*>(FindPart(object, kXMeshTextureCoords));
  mesh->Normals = static_cast<XMeshNormals*>(FindPart(object, kXMeshNormals));
  mesh->MaterialList = static_cast<XMeshMaterialList*>(FindPart(object, kXMeshMaterialList));
  uint32_t skins = 0;
  CollectModelObjects(kXSkinWeights, &skins, nullptr, object);
  auto** skinList = static_cast<XSkinWeights**>(AllocModelArray(skins, sizeof(XSkinWeights*), handle));
  if (!skinList) return Fail("Error axccsb32332");
  CollectModelObjects(kXSkinWeights, nullptr, reinterpret_cast<void**>(skinList), object);
  mesh->Skins = skinList;
  mesh->SkinCount = skins;
  // One slot per vertex, for the positions the drawing transforms.
  auto* transformed = static_cast<Vector3*>(AllocModelArray(mesh->VertexCount, sizeof(Vector3), handle));
  if (!transformed) return Fail("Error agadasdfhbmbnbnbn");
  mesh->Transformed = transformed;
  uint64_t corners = 0;
  // A three-corner face gives 3 vertices and a four-corner face two triangles, so 6. Faces of
  // other sizes add nothing. Two triangles and one quad give 12.
  for (uint32_t f = 0; f < mesh->FaceCount; ++f) {
    if (mesh->Faces[f].Count == 3) corners += 3;
    if (mesh->Faces[f].Count == 4) corners += 6;
  }
  // A count of zero still allocates a block header, so the pointer is not null and an empty mesh
  // passes this step.
  auto* triangles = corners <= INT_MAX
                        ? static_cast<WorldVertex*>(AllocModelArray(corners, sizeof(WorldVertex), handle))
                        : nullptr;
  if (!triangles) return Fail("Error 11298u09uvs;,.v.m");
  mesh->Triangles = triangles;
  mesh->TriangleVertexCount = static_cast<uint32_t>(corners);
  return 0;
}

int SetupAnimation(ModelObject* object, int handle) {
  auto* animation = RecordOf<XAnimation>(object);
  uint32_t count = 0;
  CollectModelObjects(kXAnimationKey, &count, nullptr, object);
  auto** keys = static_cast<XAnimationKey**>(AllocModelArray(count, sizeof(XAnimationKey*), handle));
  if (!keys) return Fail("Error davmb,d;n.54");
  CollectModelObjects(kXAnimationKey, nullptr, reinterpret_cast<void**>(keys), object);
  animation->Keys = keys;
  animation->KeyCount = count;
  uint32_t length = 0;
  // The length is the latest last-entry time over all keys; keys with no entries are skipped. Last
  // times of 40 and 120 give 120.
  for (uint32_t i = 0; i < count; ++i)
    if (keys[i]->KeyCount > 0 && keys[i]->Keys[keys[i]->KeyCount - 1].Time > length)
      length = keys[i]->Keys[keys[i]->KeyCount - 1].Time;
  animation->Length = length;
  // The Frame the animation drives, either nested in its block or linked by a name reference.
  animation->Frame = static_cast<XFrame*>(FindPart(object, kXFrame));
  return 0;
}

int SetupAnimationSet(ModelObject* object, int handle) {
  auto* set = RecordOf<XAnimationSet>(object);
  uint32_t count = 0;
  CollectModelObjects(kXAnimation, &count, nullptr, object);
  auto** animations = static_cast<XAnimation**>(AllocModelArray(count, sizeof(XAnimation*), handle));
  if (!animations) return Fail("Error davmb,d;n.4\n");
  CollectModelObjects(kXAnimation, nullptr, reinterpret_cast<void**>(animations), object);
  set->Animations = animations;
  set->AnimationCount = count;
  // Starting at 0 gives a set with no animations a length of 0.
  int32_t length = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (static_cast<int32_t>(animations[i]->Length) > length) length = static_cast<int32_t>(animations[i]->Length);
  set->Length = length;
  return 0;
}

// Objects are visited in creation order, where a child always comes after its parent.
// AnimationSets therefore wait for a second pass, because they read each Animation's Length, which
// only the first pass fills.
int SetupObjects(ModelData* model, int handle) {
  // The first Frame of each name, made when the first skin asks: a skin
  // finds its frame by one look-up, not by a walk of every object.
  std::unordered_map<std::string_view, XFrame*> frames;
  // The frame index is built at most once, and only when some skin names a frame. emplace keeps
  // the first frame of each name and ignores later ones with the same name.
  bool framesIndexed = false;
  for (ModelObject* o = model->FirstObject; o; o = o->Next) {
    switch (o->Type) {
      case kXMaterial:
        RecordOf<XMaterial>(o)->Texture = static_cast<XTextureFilename*>(FindPart(o, kXTextureFilename));
        break;
      case kXTextureFilename:
        LoadTexture(RecordOf<XTextureFilename>(o));
        break;
      case kXMeshNormals: {
        auto* normals = RecordOf<XMeshNormals>(o);
        // One transformed slot per normal, filled by the drawing.
        auto* transformed = static_cast<Vector3*>(AllocModelArray(normals->Count, sizeof(Vector3), handle));
        if (!transformed) return Fail("Error 1adfgs   vvvv\n");
        normals->Transformed = transformed;
        break;
      }
      case kXMeshMaterialList:
        // A failure returns at once and leaves later objects unset; SetupModelObjects still judges
        // every mesh afterwards.
        if (SetupMaterialList(o, handle) != 0) return -1;
        break;
      case kXMesh:
        if (SetupMesh(o, handle) != 0) return -1;
        break;
      case kXFrame: {
        auto* frame = RecordOf<XFrame>(o);
        frame->Transform = static_cast<XFrameTransformMatrix*>(FindPart(o, kXFrameTransformMatrix));
        // Only a mesh nested directly in a Frame's block gets a frame here. Any other mesh keeps a
        // null Frame and is not drawable.
        for (ModelObject* child = o->FirstChild; child; child = child->NextSibling)
          if (child->Type == kXMesh) RecordOf<XMesh>(child)->Frame = frame;
        break;
      }
      case kXAnimation:
        if (SetupAnimation(o, handle) != 0) return -1;
        break;
      case kXSkinWeights: {
        auto* skin = RecordOf<XSkinWeights>(o);
        // Cleared first, so a skin with no name or no matching frame ends up null, which makes its
        // mesh undrawable.
        skin->Frame = nullptr;
        if (!skin->FrameName) break;
        if (!framesIndexed)
          for (ModelObject* f = model->FirstObject; f; f = f->Next)
            if (f->Type == kXFrame) frames.emplace(f->Name, RecordOf<XFrame>(f));
        framesIndexed = true;
        // One look-up counted for the work measure.
        ++XFileWork.NamesCompared;
        const auto named = frames.find(skin->FrameName);
        if (named != frames.end()) skin->Frame = named->second;
        break;
      }
      default:
        break;
    }
  }
  for (ModelObject* o = model->FirstObject; o; o = o->Next)
    if (o->Type == kXAnimationSet && SetupAnimationSet(o, handle) != 0) return -1;
  return 0;
}

bool FaceIndicesBelow(const XFace& face, uint32_t corners, uint32_t limit) {
  // Only the first `corners` indices are checked; the rest of Index is ignored.
  for (uint32_t i = 0; i < corners; ++i)
    if (face.Index[i] >= limit) return false;
  return true;
}

// Whether every index the drawing follows leads inside its array: checked
// once here, so that the drawing need not.
bool MeshDrawable(const XMesh& mesh) {
  // Both a frame and normals are required, because the drawing reads through both.
  if (!mesh.Frame || !mesh.Normals) return false;
  if (mesh.VertexCount && (!mesh.Positions || !mesh.Transformed)) return false;
  if (mesh.FaceCount && !mesh.Faces) return false;
  if (mesh.TriangleVertexCount && !mesh.Triangles) return false;
  const XMeshNormals& normals = *mesh.Normals;
  if (normals.Count && (!normals.Normals || !normals.Transformed)) return false;
  if (normals.FaceCount && !normals.Faces) return false;
  uint64_t corners = 0;
  for (uint32_t f = 0; f < mesh.FaceCount; ++f) {
    const XFace& face = mesh.Faces[f];
    if (face.Count != 3 && face.Count != 4) continue;
    corners += face.Count == 3 ? 3 : 6;
    if (!FaceIndicesBelow(face, face.Count, mesh.VertexCount)) return false;
    if (mesh.TextureCoords && !FaceIndicesBelow(face, face.Count, mesh.TextureCoords->Count)) return false;
    // Faces beyond the normals' face count have no normal face to check.
    if (f < normals.FaceCount && !FaceIndicesBelow(normals.Faces[f], face.Count, normals.Count)) return false;
  }
  // A mismatch means Triangles was not sized for these faces, for instance when SetupMesh never
  // ran for this mesh.
  if (corners != mesh.TriangleVertexCount) return false;
  for (uint32_t s = 0; s < mesh.SkinCount; ++s) {
    const XSkinWeights* skin = mesh.Skins[s];
    // Every skin needs a resolved frame, and every weighted vertex index must fall within
    // VertexCount.
    if (!skin->Frame) return false;
    for (uint32_t i = 0; i < skin->WeightCount; ++i)
      if (skin->Indices[i] >= mesh.VertexCount) return false;
  }
  return true;
}

}  // namespace

int SetupModelObjects(int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return -1;
  const int result = SetupObjects(model, handle);
  // Even after a failure: whatever is complete may be drawn, nothing else.
  for (ModelObject* o = model->FirstObject; o; o = o->Next)
    if (o->Type == kXMesh) {
      XMesh* mesh = RecordOf<XMesh>(o);
      // Every mesh is judged afresh, so the flag always reflects the current state of its data.
      mesh->Drawable = MeshDrawable(*mesh) ? 1 : 0;
    }
  return result;
}

int LoadModelXFile(const char* path) {
  if (!path) return -1;
  // The model's folder is the working folder while its textures load.
  const std::string whole = path;
  // Backslash, colon and slash all end the folder part; "C:model.x" gives the folder "C:" and the
  // name "model.x".
  const size_t separator = whole.find_last_of("\\:/");
  std::string fileName = whole;
  char saved[4096];
  bool changed = false;
  if (separator != std::string::npos) {
    const std::string folder = whole.substr(0, separator + 1);
    // The current folder is saved so it can be restored. A failure to read it or to change it is
    // logged as an open failure.
    if (!plat::GetCurrentDir(saved, sizeof saved) || !plat::SetCurrentDir(folder.c_str())) {
      WriteLogFmt("モデルファイル %s が開けませんでした", path);
      return -1;
    }
    changed = true;
    fileName = whole.substr(separator + 1);
  }
  // Called on every exit after the change, including the failure paths.
  auto restore = [&] {
    if (changed) plat::SetCurrentDir(saved);
  };

  FILE* file = plat::OpenFile(fileName.c_str(), "rb");
  if (!file) {
    WriteLogFmt("モデルファイル %s が開けませんでした", path);
    restore();
    return -1;
  }
  long length = -1;
  // When seeking or ftell fails, length stays -1, no buffer is allocated, and the failure is
  // logged as a memory failure.
  if (std::fseek(file, 0, SEEK_END) == 0) length = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // The reader counts in 32 bits.
  char* data = length >= 0 && length < INT32_MAX ? static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1))
                                                : nullptr;
  if (!data) {
    WriteLog("モデルファイルのデータを格納するメモリ領域の確保に失敗しました\n");
    std::fclose(file);
    restore();
    return -1;
  }
  const size_t got = std::fread(data, 1, static_cast<size_t>(length), file);
  // The parse uses the byte count actually read, not the measured length.
  data[got] = 0;
  std::fclose(file);

  const int handle = CreateModelData();
  if (handle == -1) {
    WriteLog("モデルデータの作成に失敗しました\n");
    std::free(data);
    restore();
    return -1;
  }
  // On a parse failure the model is deleted, so its slot is free again.
  if (ParseXFile(data, static_cast<int32_t>(got), handle) == -1) {
    DeleteModel(handle);
    WriteLogFmt("Ｘファイル %s の読み込みに失敗しました", path);
    std::free(data);
    restore();
    return -1;
  }
  // The result of set-up is ignored: the handle is returned even when set-up failed, and each
  // mesh's Drawable flag records whether it may be drawn.
  SetupModelObjects(handle);
  std::free(data);
  restore();
  return handle;
}
