// The game on the 3D device: its sprites are Direct3D graphics drawn with
// exact blending, and in a few scripted frames every triangle draw of the
// device gives the pixels of the device's reference model (the whole render
// target compared after each draw).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "../platform/d3d_reference.h"
#include "game_fixture.h"
#include "platform/d3d.h"

namespace {

// Enters a scene as a transition does.
void EnterScene(SceneId scene) {
  // The scene is set before the reset and the loaders run, so all three act on the new scene.
  CurrentScene = scene;
  ResetScene();
  LoadSceneGraphs();
  LoadSceneSounds();
}

// Bytes per pixel are the bit count divided by 8; the four masks give the channel layout.
d3dref::Format FormatOf(plat::DdSurface* s) {
  plat::DdPixelFormat f{};
  plat::GetDdSurfacePixelFormat(s, &f);
  return {int(f.BitCount / 8), {f.RedMask, f.GreenMask, f.BlueMask, f.AlphaMask}};
}

// Gives an empty Buffer when the surface memory cannot be obtained.
d3dref::Buffer Snapshot(plat::DdSurface* s) {
  void* p = nullptr;
  int pitch = 0, w = 0, h = 0;
  if (!plat::GetDdSurfaceMemory(s, &p, &pitch, &w, &h, nullptr)) return {};
  return d3dref::Buffer(w, h, pitch, FormatOf(s), static_cast<const uint8_t*>(p));
}

// Checks each draw of screen vertices in triangles against the model.
struct ModelCheck {
  d3dref::Buffer before;
  int compared = 0, skipped = 0;
  std::string mismatch;

  // Each vertex starts with four floats, of which the first two are used as x and y, then a 4-byte
  // diffuse colour; the textured format adds two texture floats, so its stride is 28 instead of
  // 20.
  static d3dref::V Read(const plat::test::D3dDrawView& v, uint32_t i) {
    const bool textured = v.fvf == plat::kFvfScreen;
    const uint8_t* p = static_cast<const uint8_t*>(v.vertices) + size_t(i) * (textured ? 28 : 20);
    float f[4];
    std::memcpy(f, p, 16);
    uint32_t diffuse;
    std::memcpy(&diffuse, p + 16, 4);
    float uv[2] = {0, 0};
    if (textured) std::memcpy(uv, p + 20, 8);
    return {f[0], f[1], f[2], f[3], diffuse, 0, uv[0], uv[1]};
  }

  void After(const plat::test::D3dDrawView& v) {
    const uint32_t* rs = v.renderState;
    // The range test requires the triangle types to be numbered consecutively from list to fan.
    const bool triangles = v.type >= plat::kTriangleList && v.type <= plat::kTriangleFan;
    const bool screen = v.fvf == plat::kFvfScreen || v.fvf == plat::kFvfScreenColor;
    // Draws outside what this check models, such as other primitive types, other vertex formats,
    // or depth or specular enabled, are only counted as skipped.
    if (!triangles || !screen || rs[plat::kRsZEnable] || rs[plat::kRsSpecularEnable]) {
      ++skipped;
      return;
    }
    const uint32_t count = v.indices ? v.indexCount : v.vertexCount;
    std::vector<d3dref::V> vs;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t i = v.indices ? v.indices[k] : k;
      // An index past the vertex count, a non-finite coordinate, or one beyond 16384 either way
      // makes the whole draw skipped, with nothing compared.
      if (i >= v.vertexCount) return void(++skipped);
      vs.push_back(Read(v, i));
      if (!std::isfinite(vs.back().x) || !std::isfinite(vs.back().y) || std::fabs(vs.back().x) > 16384 ||
          std::fabs(vs.back().y) > 16384)
        return void(++skipped);
    }
    // The model draws onto a copy of the target as it was before the draw, and the result is
    // compared with the real target afterwards.
    d3dref::Buffer want = before;
    d3dref::Tex tex;
    if (v.texture) {
      tex.image = Snapshot(v.texture);
      tex.keyed = plat::GetDdColorKey(v.texture, &tex.keyLow, &tex.keyHigh);
    }
    const uint32_t* ts = v.stageState;
    d3dref::States s;
    s.colorOp = ts[plat::kTssColorOp], s.colorArg1 = ts[plat::kTssColorArg1], s.colorArg2 = ts[plat::kTssColorArg2];
    s.alphaOp = ts[plat::kTssAlphaOp], s.alphaArg1 = ts[plat::kTssAlphaArg1], s.alphaArg2 = ts[plat::kTssAlphaArg2];
    s.tfactor = rs[plat::kRsTextureFactor];
    s.addressU = ts[plat::kTssAddressU], s.addressV = ts[plat::kTssAddressV];
    s.linearMag = ts[plat::kTssMagFilter] == plat::kFilterLinear;
    s.linearMin = ts[plat::kTssMinFilter] == plat::kFilterLinear;
    s.colorKey = rs[plat::kRsColorKeyEnable] != 0;
    s.blend = rs[plat::kRsAlphaBlendEnable] != 0;
    s.src = rs[plat::kRsSrcBlend], s.dst = rs[plat::kRsDestBlend];
    s.flat = rs[plat::kRsShadeMode] == plat::kShadeFlat;
    const plat::D3dViewport& vp = v.viewport;
    // The viewport is clamped to the target; the right and bottom edges are summed in 64 bits so X
    // + Width cannot wrap, and for example X 100 with Width 800 on a 640-wide target gives a right
    // edge of 640.
    d3dref::Scene scene{&want,
                        nullptr,
                        int(std::min<uint32_t>(vp.X, uint32_t(want.w))),
                        int(std::min<uint32_t>(vp.Y, uint32_t(want.h))),
                        int(std::min<int64_t>(int64_t(vp.X) + vp.Width, want.w)),
                        int(std::min<int64_t>(int64_t(vp.Y) + vp.Height, want.h)),
                        v.texture ? &tex : nullptr,
                        s};
    // The cross product of the snapped corners: its sign gives the orientation, and zero means a
    // degenerate triangle, which is never drawn.
    auto winding = [](const d3dref::V& a, const d3dref::V& b, const d3dref::V& c) {
      using d3dref::Snap;
      return (Snap(b.x) - Snap(a.x)) * (Snap(c.y) - Snap(a.y)) - (Snap(b.y) - Snap(a.y)) * (Snap(c.x) - Snap(a.x));
    };
    auto triangle = [&](const d3dref::V& a, const d3dref::V& b, const d3dref::V& c, const d3dref::V& flat) {
      const int64_t w = winding(a, b, c);
      const uint32_t cull = rs[plat::kRsCullMode];
      // Counter-clockwise culling drops negative windings, clockwise culling drops positive ones,
      // and any other mode keeps both.
      if (w == 0 || (cull == plat::kCullCcw && w < 0) || (cull == plat::kCullCw && w > 0)) return;
      d3dref::Triangle(scene, a, b, c, flat);
    };
    const size_t n = vs.size();
    if (v.type == plat::kTriangleList) {
      // Lists take vertices in groups of three, ignoring any leftover ones, with each group's
      // first vertex as the flat-shading colour source.
      for (size_t k = 0; k + 2 < n; k += 3) triangle(vs[k], vs[k + 1], vs[k + 2], vs[k]);
    } else if (v.type == plat::kTriangleStrip) {
      for (size_t k = 0; k + 2 < n; ++k) {
        // Odd strip triangles swap their first two vertices so that every triangle of the strip
        // keeps the same orientation; vs[k] stays the flat vertex either way.
        if (k & 1) triangle(vs[k + 1], vs[k], vs[k + 2], vs[k]);
        else triangle(vs[k], vs[k + 1], vs[k + 2], vs[k]);
      }
    } else {
      // Fans share vs[0]; the flat vertex is each triangle's second one, vs[k].
      for (size_t k = 1; k + 1 < n; ++k) triangle(vs[0], vs[k], vs[k + 1], vs[k]);
    }
    const d3dref::Buffer got = Snapshot(v.target);
    ++compared;
    // Only the first differing draw is described; later draws are still compared and counted.
    if (got.bytes != want.bytes && mismatch.empty()) {
      for (int y = 0; y < got.h && mismatch.empty(); ++y)
        for (int x = 0; x < got.w; ++x)
          if (got.Get(x, y) != want.Get(x, y)) {
            mismatch = "draw " + std::to_string(compared) + " pixel " + std::to_string(x) + "," + std::to_string(y);
            break;
          }
      // The bytes differ but every pixel matches, so the difference lies in the padding past each
      // row's width.
      if (mismatch.empty()) mismatch = "draw " + std::to_string(compared) + ": row padding";
    }
  }

  // Called before and after each draw with the ModelCheck as context; the call before the draw
  // only records the target.
  static void Observe(const plat::test::D3dDrawView& v, bool after, void* context) {
    auto* self = static_cast<ModelCheck*>(context);
    if (!after) self->before = Snapshot(v.target);
    else self->After(v);
  }
};

}  // namespace

TEST_F(GameTest, SpritesAreDirect3DGraphicsWithExactBlending) {
  StartTheGame();
  EXPECT_TRUE(GraphManage.D3DUsable);
  EXPECT_EQ(CoarseBlendFlag, 0);
  int direct3D = 0, graphs = 0;
  // Slots up to HighWater may be empty and are skipped; each graph present must use back end 1.
  for (int i = 0; i < GraphManage.HighWater; ++i) {
    if (!GraphManage.Graph[i]) continue;
    ++graphs;
    direct3D += GraphManage.Graph[i]->BackEnd == 1;
  }
  EXPECT_GT(graphs, 0);
  EXPECT_EQ(direct3D, graphs);
}

TEST_F(GameTest, ScriptedFramesMatchTheDeviceModel) {
  StartTheGame();
  ToTitle();
  ModelCheck check;
  // The observer is installed only for the watched ticks and removed afterwards, so the input tick
  // and the 253 ticks in between are not checked.
  auto watched = [&](int ticks, int bits) {
    plat::test::SetD3dDrawObserver(ModelCheck::Observe, &check);
    Ticks(ticks, bits);
    plat::test::SetD3dDrawObserver(nullptr, nullptr);
  };
  watched(2, 0);  // the title
  // Stage 3 is set before the opening, so the game scene reached after it is the climbing stage
  // watched below.
  StageIndex = 3;
  EnterScene(kSceneOpening);
  watched(1, 0);  // the opening
  Tick(kButton0);
  Ticks(253);
  ASSERT_EQ(CurrentScene, kSceneGame);
  watched(3, kRight);  // the climbing stage
  // One check object spans all three watched periods, so this reports the first mismatch from any
  // of them.
  EXPECT_EQ(check.mismatch, "");
  // Requires more than 20 compared draws, so a run in which nearly every draw was skipped cannot
  // pass.
  EXPECT_GT(check.compared, 20);
}
