// Playing and drawing a model: the animation time, the pose of every frame
// from its keys or its rest transform, and each mesh transformed on the
// processor (rigidly with its frame, or blended by skin weights) and drawn
// as one triangle list.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "d3d/model/model.h"

namespace {

// The frame walk has this many frames on its path at most.
constexpr int kWalkDepth = 40;

TransformMatrix Identity() {
  TransformMatrix m;
  CreateIdentityMatrix(&m);
  return m;
}

TransformMatrix WithoutTranslation(TransformMatrix m) {
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
  return m;
}

TransformMatrix RotationOf(float w, float x, float y, float z) {
  TransformMatrix r = {};
  r.m[0][0] = w * w + x * x - y * y - z * z;
  r.m[0][1] = 2 * (x * y - w * z);
  r.m[0][2] = 2 * (x * z + w * y);
  r.m[1][0] = 2 * (x * y + w * z);
  r.m[1][1] = w * w - x * x + y * y - z * z;
  r.m[1][2] = 2 * (y * z - w * x);
  r.m[2][0] = 2 * (x * z - w * y);
  r.m[2][1] = 2 * (y * z + w * x);
  r.m[2][2] = w * w - x * x - y * y + z * z;
  r.m[3][3] = w * w + x * x + y * y + z * z;
  return r;
}

// Spherical interpolation of two key quaternions, each first brought to unit
// length; the angle is kept away from 0 and pi, so sin never vanishes.
TransformMatrix InterpolateRotation(const float* from, const float* to, float t) {
  float a[4], b[4];
  const float la = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2] + from[3] * from[3]);
  const float lb = std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2] + to[3] * to[3]);
  for (int i = 0; i < 4; ++i) {
    a[i] = from[i] / la;
    b[i] = to[i] / lb;
  }
  float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  if (d > 0.988888f) d = 0.988888f;
  if (d < -0.988888f) d = -0.988888f;
  const float theta = std::acos(d);
  const float sa = std::sin((1 - t) * theta), sb = std::sin(t * theta), s = std::sin(theta);
  float q[4];
  for (int i = 0; i < 4; ++i) q[i] = (a[i] * sa + b[i] * sb) / s;
  return RotationOf(q[0], q[1], q[2], q[3]);
}

// The frame's local matrix from the keys of its animation at time T.
TransformMatrix LocalFromKeys(const XAnimation& animation, const XFrame& frame, float T) {
  bool haveMatrix = false, havePosition = false;
  TransformMatrix K = {}, S = Identity(), R = Identity(), P = Identity();
  for (uint32_t i = 0; i < animation.KeyCount; ++i) {
    const XAnimationKey& key = *animation.Keys[i];
    const uint32_t n = key.KeyCount;
    if (n == 0) continue;
    uint32_t need;
    switch (key.KeyType) {
      case 0: need = 4; break;
      case 1:
      case 2: need = 3; break;
      case 4: need = 16; break;
      default: continue;
    }
    const XTimedKey *from, *to;
    float t;
    if (n == 1) {
      from = to = &key.Keys[0];
      t = 0.0f;
    } else {
      uint32_t j = 0;
      while (j < n - 1 && static_cast<double>(key.Keys[j + 1].Time) < static_cast<double>(T)) ++j;
      if (j == n - 1) {
        from = &key.Keys[n - 2];
        to = &key.Keys[n - 1];
        t = 1.0f;
      } else {
        from = &key.Keys[j];
        to = &key.Keys[j + 1];
        const float span = static_cast<float>(to->Time) - static_cast<float>(from->Time);
        // Two keys at one time: the first one holds.
        t = span == 0.0f ? 0.0f : (T - static_cast<float>(from->Time)) / span;
      }
    }
    // A key with fewer values than its type needs is passed over.
    if (from->ValueCount < need || to->ValueCount < need) continue;
    const float* a = from->Values;
    const float* b = to->Values;
    switch (key.KeyType) {
      case 0:
        R = InterpolateRotation(a, b, t);
        break;
      case 1:
        S = Identity();
        for (int c = 0; c < 3; ++c) S.m[c][c] = a[c] + (b[c] - a[c]) * t;
        break;
      case 2:
        P = Identity();
        for (int c = 0; c < 3; ++c) P.m[3][c] = a[c] + (b[c] - a[c]) * t;
        havePosition = true;
        break;
      case 4:
        std::memcpy(&K, a, sizeof K);
        haveMatrix = true;
        break;
    }
  }
  if (haveMatrix) return K;
  // Without a position key the rest pose's translation stays.
  if (!havePosition) {
    P = Identity();
    if (frame.Transform)
      for (int c = 0; c < 3; ++c) P.m[3][c] = frame.Transform->Matrix.m[3][c];
  }
  TransformMatrix local;
  MultiplyMatrix(&local, &S, &R);
  MultiplyMatrix(&local, &local, &P);
  return local;
}

void PoseFrame(const ModelData& model, XFrame* frame, const XFrame& parent) {
  if (model.State == 1 && frame->BoundAnimation) {
    const TransformMatrix local = LocalFromKeys(*frame->BoundAnimation, *frame, model.Time);
    MultiplyMatrix(&frame->World, &local, &parent.World);
  } else if (frame->Transform) {
    MultiplyMatrix(&frame->World, &frame->Transform->Matrix, &parent.World);
  } else {
    frame->World = parent.World;
  }
}

// One frame on the walk's path and the next of its child frames.
struct WalkEntry {
  ModelObject* object;
  ModelObject* nextChild;

  void Start(ModelObject* o) {
    object = o;
    nextChild = o->FirstChild;
  }
  ModelObject* NextFrame() {
    while (nextChild && nextChild->Type != kXFrame) nextChild = nextChild->NextSibling;
    ModelObject* found = nextChild;
    if (nextChild) nextChild = nextChild->NextSibling;
    return found;
  }
};

// Every frame's world matrix, parents first, each under its own parent. The
// walk follows the tree alone: a frame linked by a reference is a child of
// its own parent all the same and is posed there, and entered through the
// link it would be posed under the frame that refers to it, or before its
// parent. Frames beyond the path's depth are not posed, and their meshes not
// drawn.
void PoseFrames(const ModelData& model, uint32_t mark) {
  ModelObject* root = model.FirstObject;
  XFrame* rootFrame = RecordOf<XFrame>(root);
  rootFrame->World = Identity();
  rootFrame->WalkMark = mark;
  WalkEntry path[kWalkDepth];
  int depth = 1;
  path[0].Start(root);
  while (depth > 0) {
    WalkEntry& top = path[depth - 1];
    ModelObject* next = top.NextFrame();
    if (!next) {
      --depth;
      continue;
    }
    XFrame* frame = RecordOf<XFrame>(next);
    PoseFrame(model, frame, *RecordOf<XFrame>(top.object));
    frame->WalkMark = mark;
    if (depth < kWalkDepth) path[depth++].Start(next);
  }
}

void Accumulate(Vector3* sum, const Vector3& v, float w) {
  sum->x += w * v.x;
  sum->y += w * v.y;
  sum->z += w * v.z;
}

void TransformSkinned(XMesh* mesh, uint32_t mark) {
  XMeshNormals* normals = mesh->Normals;
  std::memset(mesh->Transformed, 0, sizeof(Vector3) * mesh->VertexCount);
  std::memset(normals->Transformed, 0, sizeof(Vector3) * normals->Count);
  for (uint32_t s = 0; s < mesh->SkinCount; ++s) {
    const XSkinWeights& skin = *mesh->Skins[s];
    if (skin.Frame->WalkMark != mark) continue;
    TransformMatrix M;
    MultiplyMatrix(&M, &skin.Offset, &skin.Frame->World);
    const TransformMatrix N = WithoutTranslation(M);
    for (uint32_t i = 0; i < skin.WeightCount; ++i) {
      const uint32_t v = skin.Indices[i];
      const float w = skin.Weights[i];
      Vector3 p, n;
      TransformPoint(&p, &mesh->Positions[v], &M);
      TransformDirection(&n, &normals->Normals[v], &N);
      Accumulate(&mesh->Transformed[v], p, w);
      Accumulate(&normals->Transformed[v], n, w);
    }
  }
}

void TransformRigid(XMesh* mesh) {
  XMeshNormals* normals = mesh->Normals;
  const TransformMatrix& W = mesh->Frame->World;
  for (uint32_t i = 0; i < mesh->VertexCount; ++i) TransformPoint(&mesh->Transformed[i], &mesh->Positions[i], &W);
  // Still divided by the 16th element, as points are.
  const TransformMatrix W0 = WithoutTranslation(W);
  for (uint32_t i = 0; i < normals->Count; ++i) TransformPoint(&normals->Transformed[i], &normals->Normals[i], &W0);
}

void BuildTriangles(XMesh* mesh) {
  const XMeshNormals& normals = *mesh->Normals;
  const XMeshTextureCoords* coords = mesh->TextureCoords;
  WorldVertex* out = mesh->Triangles;
  auto corner = [&](const XFace& face, const XFace& normalFace, int c) {
    const Vector3& p = mesh->Transformed[face.Index[c]];
    const Vector3& n = normals.Transformed[normalFace.Index[c]];
    float u = 0.0f, v = 0.0f;
    if (coords) {
      u = coords->Coords[2 * face.Index[c]];
      v = coords->Coords[2 * face.Index[c] + 1];
    }
    *out++ = WorldVertex{p.x, p.y, p.z, n.x, n.y, n.z, 0xFFFFFFFFu, u, v};
  };
  for (uint32_t f = 0; f < mesh->FaceCount; ++f) {
    const XFace& face = mesh->Faces[f];
    const XFace& normalFace = normals.Faces[f];
    if (face.Count == 3) {
      for (int c : {0, 1, 2}) corner(face, normalFace, c);
    } else if (face.Count == 4) {
      for (int c : {0, 1, 2, 0, 2, 3}) corner(face, normalFace, c);
    }
  }
}

// The mesh's first material; white when it has none.
void ApplyMaterial(const XMaterial* material) {
  Material3D m = {};
  m.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  if (material) {
    m.Ambient = {material->FaceColor[0], material->FaceColor[1], material->FaceColor[2], material->FaceColor[3]};
    m.Specular = {material->Specular[0], material->Specular[1], material->Specular[2], 1.0f};
    m.Emissive = {material->Emissive[0], material->Emissive[1], material->Emissive[2], 1.0f};
    m.Power = material->Power;
  } else {
    m.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    m.Specular = {0.0f, 0.0f, 0.0f, 1.0f};
    m.Emissive = {0.0f, 0.0f, 0.0f, 1.0f};
  }
  SetMaterial(&m);
}

}  // namespace

int SetModelAnimation(int handle, const char* animationSetName, int playMode) {
  ModelData* model = GetModelData(handle);
  if (!model) return -1;
  const char* name = animationSetName ? animationSetName : "";
  XAnimationSet* set = nullptr;
  for (ModelObject* o = model->FirstObject; o && !set; o = o->Next)
    if (o->Type == kXAnimationSet && std::strcmp(o->Name, name) == 0) set = RecordOf<XAnimationSet>(o);
  if (!set) {
    WriteLogFmt("指定のアニメーションデータ %s がありませんでした", name);
    return -1;
  }
  model->AnimationSet = set;
  model->PlayMode = playMode;
  model->Time = 0.0f;
  for (ModelObject* o = model->FirstObject; o; o = o->Next)
    if (o->Type == kXFrame) RecordOf<XFrame>(o)->BoundAnimation = nullptr;
  for (uint32_t i = 0; i < set->AnimationCount; ++i) {
    XAnimation* animation = set->Animations[i];
    if (animation->Frame) animation->Frame->BoundAnimation = animation;
  }
  model->State = 1;
  return 0;
}

int StopModelAnimation(int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return -1;
  model->State = 0;
  return 0;
}

int AdvanceModelAnimation(int handle, float step) {
  ModelData* model = GetModelData(handle);
  if (!model) return -1;
  model->Time += step;
  // Looping starts again from 0, not from the remainder.
  if (model->PlayMode == 3 && model->AnimationSet &&
      model->Time > static_cast<float>(model->AnimationSet->Length))
    model->Time = 0.0f;
  return 0;
}

int DrawModel(int handle) {
  ModelData* model = GetModelData(handle);
  if (!model) return -1;
  if (++ModelTable.DrawCount == 0) ++ModelTable.DrawCount;  // 0 marks a frame never posed
  const uint32_t mark = ModelTable.DrawCount;
  PoseFrames(*model, mark);
  for (ModelObject* o = model->FirstObject; o; o = o->Next) {
    if (o->Type != kXMesh) continue;
    XMesh* mesh = RecordOf<XMesh>(o);
    if (!mesh->Drawable || mesh->Frame->WalkMark != mark) continue;
    if (mesh->SkinCount > 0) {
      if (mesh->VertexCount != mesh->Normals->Count) {
        WriteLog("Error fpiaudpoajbbb");
        return -1;
      }
      TransformSkinned(mesh, mark);
    } else {
      TransformRigid(mesh);
    }
    if (mesh->FaceCount != mesh->Normals->FaceCount) {
      WriteLog("Error -a89uvipb");
      return -1;
    }
    BuildTriangles(mesh);
    const XMeshMaterialList* list = mesh->MaterialList;
    const XMaterial* material = list && list->Found > 0 ? list->Materials[0] : nullptr;
    ApplyMaterial(material);
    int texture = material && material->Texture ? material->Texture->Graph : -5;
    if (texture == 0) texture = -5;  // a texture the set-up never reached
    DrawPrimitive3D(mesh->Triangles, static_cast<int>(mesh->TriangleVertexCount), 4, texture, 0);
  }
  return 0;
}
