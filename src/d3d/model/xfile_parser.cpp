// The X-file parser: checks the header, walks the data object by object,
// creates one model object per data object of a known template (nested
// under the object whose block holds it), hands its data to the template's
// reader, links references written as a name in braces, and steps over
// template definitions and unknown templates with their blocks.
#include <strings.h>

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "d3d/model/model.h"
#include "d3d/model/xfile.h"

namespace {

const char* const kTemplateNames[kXTemplateTypes] = {
    "",         "",         "Coords2d",   "Matrix4x4",      "ColorRGBA",           "ColorRGB", "Material",
    "TextureFilename",      "MeshFace",   "MeshTextureCoords", "MeshNormals",      "MeshMaterialList",
    "Mesh",     "FrameTransformMatrix",   "Frame",          "FloatKeys",           "TimedFloatKeys",
    "AnimationKey",         "AnimationOption", "Animation", "AnimationSet",        "XSkinMeshHeader",
    "SkinWeights", "",      "",           "",
};

int LookUpTemplate(const char* name) {
  for (int type = 0; type < kXTemplateTypes; ++type)
    if (kTemplateNames[type][0] && strcasecmp(kTemplateNames[type], name) == 0) return type;
  return -1;
}

using TemplateReader = int (*)(XFileReader*, int, void*);

TemplateReader ReaderOf(int type) {
  switch (type) {
    case kXMaterial: return ParseXMaterial;
    case kXTextureFilename: return ParseXTextureFilename;
    case kXMeshFace:
      return [](XFileReader* r, int handle, void* record) {
        return ParseXMeshFace(r, handle, &static_cast<XMeshFace*>(record)->Face);
      };
    case kXMeshTextureCoords: return ParseXMeshTextureCoords;
    case kXMeshNormals: return ParseXMeshNormals;
    case kXMeshMaterialList: return ParseXMeshMaterialList;
    case kXMesh: return ParseXMesh;
    case kXFrameTransformMatrix: return ParseXFrameTransformMatrix;
    case kXFloatKeys: return ParseXFloatKeys;
    case kXTimedFloatKeys: return ParseXTimedFloatKeys;
    case kXAnimationKey: return ParseXAnimationKey;
    case kXAnimationOption: return ParseXAnimationOption;
    case kXSkinMeshHeader: return ParseXSkinMeshHeader;
    case kXSkinWeights: return ParseXSkinWeights;
    default: return nullptr;
  }
}

// The root and at most 39 open objects.
constexpr int kNestingLimit = 40;

struct Parse {
  XFileReader r = {};
  int handle = -1;
  ModelData* model = nullptr;
  ModelObject* stack[kNestingLimit] = {};
  int depth = 0;
  // The first object of each name, in creation order: a reference is
  // resolved by one look-up, not by a walk of the object list.
  std::unordered_map<std::string_view, ModelObject*> names;

  void AddName(ModelObject* object) { names.emplace(object->Name, object); }

  ModelObject* Current() const { return stack[depth - 1]; }
  bool Binary() const { return r.Binary != 0; }

  void SkipBlock() {
    if (Binary())
      SkipXBinaryBlock(&r);
    else
      SkipXBlock(&r);
  }

  // The name written before the object's brace, looked at but not consumed.
  void PeekObjectName(char (&name)[kXNameBuffer]) {
    name[0] = 0;
    if (Binary()) {
      if (PeekXBinaryName(&r, name, sizeof name) != 0) name[0] = 0;
      return;
    }
    // Up to a brace written against the name, and no further.
    XTokenPart part;
    if (PeekXTokenTo(&r, name, sizeof name, '{', &part) != 0) name[0] = 0;
  }

  void CreateObject(int type) {
    char name[kXNameBuffer];
    PeekObjectName(name);
    // Deeper nesting than the stack holds, or no memory for the object:
    // the object is passed over with its block.
    if (depth == kNestingLimit) {
      SkipBlock();
      return;
    }
    ModelObject* object = AddModelObject(type, name, Current(), handle);
    if (!object) {
      SkipBlock();
      return;
    }
    AddName(object);
    stack[depth++] = object;
    // Also steps over the name and a GUID before the brace.
    if (Binary())
      SkipPastXBinaryToken(&r, kXTokenOpenBrace);
    else
      SkipPastXDelimiter(&r, "{");
    if (TemplateReader reader = ReaderOf(type)) reader(&r, handle, ModelObjectRecord(object));
  }

  void Close() {
    if (depth > 1) --depth;  // the root stays at the bottom
    if (Binary())
      SkipPastXBinaryToken(&r, kXTokenCloseBrace);
    else
      SkipPastXDelimiter(&r, "}");
  }

  // A block holding only a name: links that object and the current one.
  // -1 when either would get an eleventh link.
  int Reference() {
    char name[kXNameBuffer] = {};
    if (Binary()) {
      SkipXBinaryToken(&r);
      // A reference by GUID alone names nothing this parser keeps.
      if (ScanXBinaryName(&r, name, sizeof name) != 0) name[0] = 0;
      SkipPastXBinaryToken(&r, kXTokenCloseBrace);
    } else {
      SkipPastXDelimiter(&r, "{");
      // The name ends at the closing brace when it is written against it.
      XTokenPart part;
      if (PeekXTokenTo(&r, name, sizeof name, '}', &part) != 0) name[0] = 0;
      SkipPastXDelimiter(&r, "}");
    }
    ModelObject* found = nullptr;
    if (name[0]) {
      ++XFileWork.NamesCompared;
      const auto named = names.find(name);
      if (named != names.end()) found = named->second;
    }
    if (!found) {
      WriteModelLog("間接参照が失敗しました\n");
      return 0;
    }
    ModelObject* current = Current();
    if (found->ReferenceCount >= kMaxModelReferences) return WriteModelLog("間接参照の数が多すぎます\n");
    found->References[found->ReferenceCount++] = current;
    if (current->ReferenceCount >= kMaxModelReferences) return WriteModelLog("間接参照の数が多すぎます\n");
    current->References[current->ReferenceCount++] = found;
    return 0;
  }

  int RunText() {
    char token[kXTemplateBuffer];
    XTokenPart part;
    // Each look goes no further than the token's first '}': a close consumes
    // up to it, so a token of many braces is not read again for each.
    while (PeekXTokenTo(&r, token, sizeof token, '}', &part) == 0) {
      if (token[0] == '{') {
        if (Reference() != 0) return -1;
        continue;
      }
      if (part.Stopped) {
        Close();
        continue;
      }
      // A name written against its brace ("Frame{") ends at the brace.
      if (std::memchr(r.Data + part.Begin, '{', static_cast<size_t>(part.End - part.Begin)))
        ScanXTokenWith(&r, token, sizeof token, "{");
      else
        ScanXToken(&r, token, sizeof token);
      const int type = LookUpTemplate(token);
      if (type < 0)
        SkipXBlock(&r);
      else
        CreateObject(type);
    }
    return 0;
  }

  int RunBinary() {
    char token[kXTemplateBuffer];
    while (r.Position < r.Size) {
      XBinaryToken t;
      if (!ReadXBinaryToken(&r, &t)) break;
      if (t.Id == kXTokenOpenBrace) {
        if (Reference() != 0) return -1;
      } else if (t.Id == kXTokenCloseBrace) {
        Close();
      } else if (t.Id == kXTokenName) {
        if (ScanXBinaryName(&r, token, sizeof token) != 0) {
          SkipXBinaryToken(&r);
          continue;
        }
        const int type = LookUpTemplate(token);
        if (type < 0)
          SkipXBinaryBlock(&r);
        else
          CreateObject(type);
      } else {
        // The template keyword and anything else that names no template.
        SkipXBinaryBlock(&r);
      }
    }
    return 0;
  }
};

}  // namespace

int ParseXFile(const char* data, int32_t size, int handle) {
  if (size < 16 || std::memcmp(data, "xof ", 4) != 0) {
    WriteLog("Ｘファイルではありません\n");
    return -1;
  }
  // Each distinct failure is logged once for the file.
  ModelLogOnce logOnce;
  Parse p;
  InitXFileReader(&p.r, data + 16, 0, kXDefaultDelimiters, size - 16, std::memcmp(data + 8, "txt ", 4) != 0,
                  std::memcmp(data + 12, "0064", 4) == 0);
  p.handle = handle;
  p.model = GetModelData(handle);
  if (!p.model || !p.model->FirstObject) return -1;
  p.stack[0] = p.model->FirstObject;
  p.depth = 1;
  for (ModelObject* o = p.model->FirstObject; o; o = o->Next) p.AddName(o);
  if ((p.Binary() ? p.RunBinary() : p.RunText()) != 0) return -1;
  if (p.depth != 1) WriteModelLog("予期しない EOF です\n");
  return 0;
}
