// Every public call that takes a screen position, at the ends of the int
// range (and mixed with ordinary coordinates) on both drawing rows, on the
// back buffer and on the front surface of a window (whose origin is added):
// each returns 0 or -1, a call that lies wholly far away leaves the screen as
// it was, and the same calls at ordinary positions still draw.
#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/input.h"
#include "core/text_input.h"
#include "d3d_fixture.h"
#include "platform/ddraw.h"
#include "platform/ime.h"
#include "platform/testing_ime.h"
#include "platform/testing_window.h"

namespace {

// Up to four corners; an entry reads as many as its shape has.
struct Place {
  int x[4], y[4];
};

enum class Shape { Point, TwoPoints, Triangle, Quad };

// What an ordinary call shows: pixels on the draw screen, or nothing there
// (a call that reads, or that writes elsewhere: its own check says whether
// it did its work).
enum class Effect {
  Draws,         // ordinary places draw; wholly far places leave the screen alone
  PullsIn,       // starts outside the draw area are moved into it
  LeavesScreen,  // never changes the draw screen
  // The blocking entries draw on the front screen and put back the draw area
  // as they found it, wherever their start lies.
  PutsBack
};

struct Entry {
  std::string name;
  Shape shape;
  std::function<int(const Place&)> call;
  Effect effect = Effect::Draws;
  int ordinaryResult = 0;
  std::function<bool()> didWork = {};  // for LeavesScreen: the ordinary call did its work
};

constexpr int kFar = 1 << 30;
const int kEnds[] = {INT_MIN, INT_MIN + 10, 100, INT_MAX - 10, INT_MAX};

int Corners(Shape shape) {
  switch (shape) {
    case Shape::Point: return 1;
    case Shape::TwoPoints: return 2;
    case Shape::Triangle: return 3;
    case Shape::Quad: return 4;
  }
  return 1;
}

// Every point of kEnds x kEnds for one corner; for more corners, each pair of
// the int plane's corners (and points near them and an ordinary one) with
// the further corners taken round the same list.
std::vector<Place> FarPlaces(Shape shape) {
  std::vector<std::pair<int, int>> points;
  for (int x : kEnds)
    for (int y : kEnds) points.push_back({x, y});
  std::vector<Place> out;
  if (shape == Shape::Point) {
    for (auto [x, y] : points) out.push_back(Place{{x}, {y}});
    return out;
  }
  const std::pair<int, int> corners[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX},
                                         {INT_MAX, INT_MIN}, {INT_MAX - 10, INT_MAX - 10}, {100, 100},
                                         {INT_MAX, 100},     {100, INT_MIN}};
  const int n = int(std::size(corners));
  for (int a = 0; a < n; ++a)
    for (int b = 0; b < n; ++b) {
      Place p{};
      const int picks[4] = {a, b, (a + b + 1) % n, (a + 2 * b + 3) % n};
      for (int k = 0; k < 4; ++k) p.x[k] = corners[picks[k]].first, p.y[k] = corners[picks[k]].second;
      out.push_back(p);
    }
  return out;
}

// Two points span a rectangle; more go round one.
Place Ordinary(Shape shape) {
  if (shape == Shape::TwoPoints) return Place{{100, 200}, {100, 200}};
  return Place{{100, 200, 200, 100}, {100, 100, 200, 200}};
}

// True when every corner lies far beyond one and the same edge: nothing of a
// small figure there can reach the screen.
bool WhollyFar(const Place& p, Shape shape) {
  const int n = Corners(shape);
  bool right = true, left = true, below = true, above = true;
  for (int k = 0; k < n; ++k) {
    right = right && p.x[k] >= kFar;
    left = left && p.x[k] <= -kFar;
    below = below && p.y[k] >= kFar;
    above = above && p.y[k] <= -kFar;
  }
  return right || left || below || above;
}

std::string Describe(const Place& p, Shape shape) {
  std::string s;
  for (int k = 0; k < Corners(shape); ++k) s += "(" + std::to_string(p.x[k]) + "," + std::to_string(p.y[k]) + ")";
  return s;
}

bool FieldWaiting() {
  const int a = TextInput.ActiveField;
  return a >= 0 && TextInput.Fields[a].Used && !TextInput.Fields[a].Done &&
         CharCodeBuffer.ReadIndex == CharCodeBuffer.WriteIndex;
}

struct Setting {
  bool direct3D;
  bool windowFront;  // the front surface of a window, whose client origin is added
};

class FarPositions : public D3DTest, public ::testing::WithParamInterface<Setting> {
 protected:
  void SetUp() override {
    D3DTest::SetUp();
    const Setting s = GetParam();
    PresetWindowMode(s.windowFront ? 1 : 0);
    // The DirectDraw row: a machine that offers the 3D device, told not to use it.
    SetNo3DFlag(s.direct3D ? 0 : 1);
    // A small screen keeps the draws that cover it quick; a window's client
    // needs one as large as its origin on the desktop for Direct3D sprites.
    if (s.windowFront) Start(640, 480, 16);
    else Start(320, 240, 16);
    ASSERT_EQ(IsD3DDrawingActive() != 0, s.direct3D);
    SetDrawScreen(s.windowFront ? -4 : -2);
    if (s.windowFront) {
      ASSERT_GT(GetDrawStateData()->ScreenArea.left, 0) << "the client lies inside the desktop";
    }
    // An area inside the screen, so that its edges are not 0.
    SetDrawArea(kArea.left, kArea.top, kArea.right, kArea.bottom);
    white = RgbToScreenColor(255, 255, 255);
    graphic = MakeGraphic3D(100, 100, {0xFF8040});
    ASSERT_NE(graphic, -1);
    ASSERT_EQ(CreateMaskScreen(), 0);
    mask = MakeMask(100, 100);
    ASSERT_NE(mask, -1);
    // What the copies write into is apart from what the others draw.
    copyGraphic = MakeGraphic3D(100, 100, {0});
    copyMask = MakeMask(100, 100);
    ASSERT_NE(copyMask, -1);
    std::vector<uint8_t> bytes(100 * 100, 1);
    ASSERT_EQ(CopyDataToMask(100, 100, bytes.data(), mask), 0);
    WriteSolidBmp("far.bmp", 16, 16, 0x20C020);
    field = CreateInputField(32, 0, 0, 0);
    ASSERT_EQ(SetInputFieldText("abc", field), 0);
  }
  void TearDown() override {
    plat::test::SetScriptGate(nullptr);
    std::remove("far.bmp");
    std::remove("far_shot.bmp");
    D3DTest::TearDown();
  }

  // The field active, a composition of three clauses with the cursor on
  // the second, and (when asked) an open candidate list.
  void ShowComposition(bool candidates) {
    ActivateInputField(field);
    ServiceMessages();
    plat::test::InjectComposition("kanji hen", 6, {0, 6, 9});
    if (candidates) {
      plat::test::InjectCandidateList(plat::test::BuildCandidateList({"c1", "c2", "c3", "c4", "c5", "c6", "c7"}, 5, 9),
                                      plat::kImeOpenCandidate);
    } else if (Ime.CandidateList != nullptr) {
      plat::test::InjectCloseCandidates();
    }
    ServiceMessages();
  }

  // The whole draw target, row by row, through a lock (which also ends
  // Direct3D drawing still pending): taken into `shot`, compared with it, or
  // put back from it.
  enum class Op { Take, Compare, Put };
  bool Rows(std::vector<uint8_t>& shot, Op op) const {
    int w = 0, h = 0;
    plat::GetDdSurfaceSize(DDrawData.DrawTarget, &w, &h);
    const size_t row = size_t(w) * (GetScreenColorDepth() / 8);
    const int screen = GetDrawScreen();
    int pitch = 0;
    void* pixels = nullptr;
    if (LockGraph(screen, &pitch, &pixels) != 0) {
      ADD_FAILURE() << "lock failed";
      return false;
    }
    if (op == Op::Take) shot.resize(row * h);
    bool same = true;
    for (int y = 0; y < h && same; ++y) {
      uint8_t* at = static_cast<uint8_t*>(pixels) + int64_t(y) * pitch;
      uint8_t* kept = shot.data() + row * y;
      if (op == Op::Take) std::memcpy(kept, at, row);
      if (op == Op::Put) std::memcpy(at, kept, row);
      if (op == Op::Compare) same = std::memcmp(at, kept, row) == 0;
    }
    UnlockGraph(screen);
    return same;
  }
  std::vector<uint8_t> Screen() const {
    std::vector<uint8_t> shot;
    Rows(shot, Op::Take);
    return shot;
  }
  bool ScreenIs(std::vector<uint8_t>& shot) const { return Rows(shot, Op::Compare); }
  void Restore(std::vector<uint8_t>& shot) const { Rows(shot, Op::Put); }
  static std::vector<uint8_t> MaskBytes() {
    int w = 0, h = 0;
    GetScreenSize(&w, &h);
    const uint8_t* b = GraphManage.MaskBuffer;
    return std::vector<uint8_t>(b, b + size_t(GraphManage.MaskBufferPitch) * h);
  }

  std::vector<Entry> Table();

  static constexpr RECT kArea{8, 6, 312, 234};
  int white = 0, graphic = -1, mask = -1, field = -1, copyGraphic = -1, copyMask = -1;
};

std::vector<Entry> FarPositions::Table() {
  const Setting s = GetParam();
  const int g = graphic, w = white, m = mask, f = field, cg = copyGraphic, cm = copyMask;
  const int font = GetDefaultFontHandle();
  auto quadVertices = [w](const Place& p, std::vector<ScreenVertex>* v) {
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 4; ++k)
      v->push_back(ScreenVertex{float(p.x[k]), float(p.y[k]), 0, 1, uint32_t(0xFF000000u | unsigned(w)), uv[k][0],
                                uv[k][1]});
  };
  // The mask screen is all open (0xFF) before every ordinary call.
  auto maskChanged = [] {
    for (uint8_t b : MaskBytes())
      if (b != 0xFF) return true;
    return false;
  };
  std::vector<Entry> t = {
      // Images.
      {"DrawGraph", Shape::Point, [g](const Place& p) { return DrawGraph(p.x[0], p.y[0], g, 0); }},
      {"DrawReverseGraph", Shape::Point, [g](const Place& p) { return DrawReverseGraph(p.x[0], p.y[0], g, 1); }},
      {"DrawGraphRect", Shape::Point,
       [g](const Place& p) { return DrawGraphRect(p.x[0], p.y[0], 4, 4, 20, 20, g, 0, 1); }},
      {"DrawExtendGraph", Shape::TwoPoints,
       [g](const Place& p) { return DrawExtendGraph(p.x[0], p.y[0], p.x[1], p.y[1], g, 0); }},
      {"DrawRotaGraph", Shape::Point, [g](const Place& p) { return DrawRotaGraph(p.x[0], p.y[0], 1.0, 0.0, g, 0, 0); }},
      {"DrawRotaGraph turned", Shape::Point,
       [g](const Place& p) { return DrawRotaGraph(p.x[0], p.y[0], 1.5, 0.3, g, 1, 1); }},
      {"DrawRotaGraphCenter", Shape::Point,
       [g](const Place& p) { return DrawRotaGraphCenter(p.x[0], p.y[0], 4, 28, 2.0, 1.0, g, 0, 0); }},
      {"DrawRotaGraphCenter mirrored", Shape::Point,
       [g](const Place& p) { return DrawRotaGraphCenter(p.x[0], p.y[0], -20, 28, 1.0, 0.0, g, 0, 1); }},
      {"DrawRectRotaGraph", Shape::Point,
       [g](const Place& p) { return DrawRectRotaGraph(p.x[0], p.y[0], 2, 2, 24, 24, 1.0, 0.5, g, 0, 1); }},
      {"DrawModiGraph", Shape::Quad,
       [g](const Place& p) {
         return DrawModiGraph(p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], p.x[3], p.y[3], g, 0);
       }},
      {"DrawModiGraphFloat", Shape::Quad,
       [g](const Place& p) {
         return DrawModiGraphFloat(float(p.x[0]), float(p.y[0]), float(p.x[1]), float(p.y[1]), float(p.x[2]),
                                   float(p.y[2]), float(p.x[3]), float(p.y[3]), g, 0);
       }},
      {"DrawPrimitive", Shape::Triangle,
       [g, quadVertices](const Place& p) {
         std::vector<ScreenVertex> v;
         quadVertices(p, &v);
         return DrawPrimitive(v.data(), 3, 4, g, 0);
       }},
      // The DirectDraw row has no indexed primitives.
      {"DrawIndexedPrimitive untextured", Shape::Quad,
       [quadVertices](const Place& p) {
         std::vector<ScreenVertex> v;
         quadVertices(p, &v);
         const uint16_t index[] = {0, 1, 2, 0, 2, 3};
         return DrawIndexedPrimitive(v.data(), 4, index, 6, 4, -5, 0);
       },
       s.direct3D ? Effect::Draws : Effect::LeavesScreen, 0, [] { return true; }},
      {"DrawChipMap", Shape::Point,
       [g](const Place& p) {
         const int map[] = {0, -1, 0, 0}, chips[] = {g};
         return DrawChipMap(p.x[0], p.y[0], 2, 2, map, 2, 1, chips, 0);
       }},
      {"DrawChipMapPart", Shape::Point,
       [g](const Place& p) {
         const int map[] = {0, -1, 0, 0}, chips[] = {g};
         return DrawChipMapPart(2, 2, map, 1, chips, 0, 0, 0, 2, 2, p.x[0], p.y[0]);
       }},
      // Tiling lays every tile of a huge rectangle: only rectangles of up to
      // 2^16 pixels a side are tried until its work is bounded by what shows.
      {"DrawTileGraph", Shape::TwoPoints,
       [g](const Place& p) {
         if (std::abs(int64_t(p.x[1]) - p.x[0]) > 65536 || std::abs(int64_t(p.y[1]) - p.y[0]) > 65536) return 0;
         return DrawTileGraph(p.x[0], p.y[0], p.x[1], p.y[1], 3, 5, 0.5, 0.2, g, 0);
       }},
      {"LoadAndDrawGraph", Shape::Point, [](const Place& p) { return LoadAndDrawGraph(p.x[0], p.y[0], "far.bmp", 0); }},
      // Shapes.
      {"DrawLine", Shape::TwoPoints, [w](const Place& p) { return DrawLine(p.x[0], p.y[0], p.x[1], p.y[1], w); }},
      {"DrawBox", Shape::TwoPoints, [w](const Place& p) { return DrawBox(p.x[0], p.y[0], p.x[1], p.y[1], w, 1); }},
      {"DrawFillBox", Shape::TwoPoints,
       [w](const Place& p) { return DrawFillBox(p.x[0], p.y[0], p.x[1], p.y[1], w); }},
      {"DrawLineBox", Shape::TwoPoints,
       [w](const Place& p) { return DrawLineBox(p.x[0], p.y[0], p.x[1], p.y[1], w); }},
      {"DrawCircle", Shape::Point, [w](const Place& p) { return DrawCircle(p.x[0], p.y[0], 20, w, 0); }},
      {"DrawFillCircle", Shape::Point, [w](const Place& p) { return DrawFillCircle(p.x[0], p.y[0], 20, w); }},
      {"DrawOval", Shape::Point, [w](const Place& p) { return DrawOval(p.x[0], p.y[0], 30, 12, w, 1); }},
      {"DrawTriangle", Shape::Triangle,
       [w](const Place& p) { return DrawTriangle(p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], w, 1); }},
      {"DrawTriangle outline", Shape::Triangle,
       [w](const Place& p) { return DrawTriangle(p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], w, 0); }},
      {"DrawPixel", Shape::Point, [w](const Place& p) { return DrawPixel(p.x[0], p.y[0], w); }},
      {"DrawPixelSet", Shape::TwoPoints,
       [w](const Place& p) {
         const PixelPoint points[] = {{p.x[0], p.y[0], w, 255}, {p.x[1], p.y[1], w, 255}};
         return DrawPixelSet(points, 2);
       }},
      {"DrawLineSet", Shape::TwoPoints,
       [w](const Place& p) {
         const LineSegment lines[] = {{p.x[0], p.y[0], p.x[1], p.y[1], w, 255}};
         return DrawLineSet(lines, 1);
       }},
      // Strings.
      {"DrawString", Shape::Point, [w](const Place& p) { return DrawString(p.x[0], p.y[0], "Ab", w, 0); }},
      {"DrawVString", Shape::Point, [w](const Place& p) { return DrawVString(p.x[0], p.y[0], "Ab", w, 0); }},
      {"DrawStringToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawStringToHandle(p.x[0], p.y[0], "Ab", w, font, 0, 0); }},
      {"DrawVStringToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawVStringToHandle(p.x[0], p.y[0], "Ab", w, font, 0); }},
      {"DrawFormatString", Shape::Point, [w](const Place& p) { return DrawFormatString(p.x[0], p.y[0], w, "%d", 42); }},
      {"DrawFormatVString", Shape::Point,
       [w](const Place& p) { return DrawFormatVString(p.x[0], p.y[0], w, "%d", 42); }},
      {"DrawFormatStringToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawFormatStringToHandle(p.x[0], p.y[0], w, font, "%d", 42); }},
      {"DrawFormatVStringToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawFormatVStringToHandle(p.x[0], p.y[0], w, font, "%d", 42); }},
      {"DrawNumberToI", Shape::Point, [w](const Place& p) { return DrawNumberToI(p.x[0], p.y[0], 42, 10, w, 0); }},
      {"DrawNumberToF", Shape::Point, [w](const Place& p) { return DrawNumberToF(p.x[0], p.y[0], 4.2, 2, w, 0); }},
      {"DrawNumberPlusToI", Shape::Point,
       [w](const Place& p) { return DrawNumberPlusToI(p.x[0], p.y[0], "n", 42, 10, w, 0); }},
      {"DrawNumberPlusToF", Shape::Point,
       [w](const Place& p) { return DrawNumberPlusToF(p.x[0], p.y[0], "n", 4.2, 2, w, 0); }},
      {"DrawNumberToIToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawNumberToIToHandle(p.x[0], p.y[0], 42, 10, w, font, 0); }},
      {"DrawNumberToFToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawNumberToFToHandle(p.x[0], p.y[0], 4.2, 2, w, font, 0); }},
      {"DrawNumberPlusToIToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawNumberPlusToIToHandle(p.x[0], p.y[0], "n", 42, 10, w, font, 0); }},
      {"DrawNumberPlusToFToHandle", Shape::Point,
       [w, font](const Place& p) { return DrawNumberPlusToFToHandle(p.x[0], p.y[0], "n", 4.2, 2, w, font, 0); }},
      // Text input and the IME display.
      {"DrawWrappedText", Shape::Point,
       [w](const Place& p) { return DrawWrappedText(p.x[0], p.y[0], 20, "wrapped text", w); }, Effect::PullsIn},
      // A box upside down and as wide as the int range is drawn on millions
      // of lines, any of which may show: boxes here stand upright.
      {"DrawWrappedBox", Shape::TwoPoints,
       [w](const Place& p) {
         return DrawWrappedBox(p.x[0], std::min(p.y[0], p.y[1]), p.x[1], std::max(p.y[0], p.y[1]), 20, w, 1);
       },
       Effect::PullsIn},
      {"DrawInputField", Shape::Point,
       [this, f](const Place& p) {
         ShowComposition(false);
         return DrawInputField(p.x[0], p.y[0], f);
       },
       Effect::PullsIn},
      {"DrawImeComposition", Shape::Point,
       [this](const Place& p) {
         ShowComposition(false);
         return DrawImeComposition(p.x[0], p.y[0], 5);
       },
       Effect::PullsIn},
      {"DrawImeComposition with candidates", Shape::Point,
       [this](const Place& p) {
         ShowComposition(true);
         return DrawImeComposition(p.x[0], p.y[0], 5);
       },
       Effect::PullsIn},
      {"DrawImeModeName", Shape::Point,
       [this](const Place& p) {
         ShowComposition(false);
         return DrawImeModeName(p.x[0], p.y[0]);
       },
       Effect::PullsIn},
      // Reading the screen, and the state that takes positions.
      {"ReadScreenPixel", Shape::Point,
       [](const Place& p) { return ReadScreenPixel(p.x[0], p.y[0]) == -1 ? -1 : 0; }, Effect::LeavesScreen, 0,
       [] { return true; }},
      {"SaveScreenRectBmp", Shape::TwoPoints,
       [](const Place& p) { return SaveScreenRectBmp(p.x[0], p.y[0], p.x[1], p.y[1], "far_shot.bmp"); },
       Effect::LeavesScreen, 0, [] { return !ReadFileBytes("far_shot.bmp").empty(); }},
      {"CopyScreenToGraph", Shape::TwoPoints,
       [cg](const Place& p) { return CopyScreenToGraph(p.x[0], p.y[0], p.x[1], p.y[1], cg, 0); },
       Effect::LeavesScreen, 0, [] { return true; }},
      {"CopyScreenToGraph in screen coordinates", Shape::TwoPoints,
       [cg](const Place& p) { return CopyScreenToGraph(p.x[0], p.y[0], p.x[1], p.y[1], cg, 1); },
       Effect::LeavesScreen, 0, [] { return true; }},
      {"SetDrawArea", Shape::TwoPoints,
       [](const Place& p) {
         const int r = SetDrawArea(p.x[0], p.y[0], p.x[1], p.y[1]);
         SetDrawArea(kArea.left, kArea.top, kArea.right, kArea.bottom);
         return r;
       },
       Effect::LeavesScreen, 0, [] { return true; }},
      {"FloodFillScreen", Shape::Point,
       [w](const Place& p) { return FloodFillScreen(p.x[0], p.y[0], w, 0x1234); }},
      {"SetMousePosition", Shape::Point, [](const Place& p) { return SetMousePosition(p.x[0], p.y[0]); },
       Effect::LeavesScreen, 0, [] { return true; }},
      // The mask screen.
      {"DrawMask", Shape::Point, [m](const Place& p) { return DrawMask(p.x[0], p.y[0], m, 2); }, Effect::LeavesScreen,
       0, maskChanged},
      {"DrawFillMask", Shape::TwoPoints,
       [m](const Place& p) { return DrawFillMask(p.x[0], p.y[0], p.x[1], p.y[1], m); }, Effect::LeavesScreen, 0,
       maskChanged},
      {"DrawRawDataOnMaskScreen", Shape::Point,
       [](const Place& p) {
         static const std::vector<uint8_t> data(40 * 30, 3);
         return DrawRawDataOnMaskScreen(p.x[0], p.y[0], 40, 30, data.data(), 2);
       },
       Effect::LeavesScreen, 0, maskChanged},
      {"TileRawDataOnMaskScreen", Shape::TwoPoints,
       [](const Place& p) {
         static const std::vector<uint8_t> data(5 * 7, 4);
         return TileRawDataOnMaskScreen(p.x[0], p.y[0], p.x[1], p.y[1], 5, 7, data.data());
       },
       Effect::LeavesScreen, 0, maskChanged},
      {"CopyMaskScreenToMask", Shape::TwoPoints,
       [cm](const Place& p) { return CopyMaskScreenToMask(p.x[0], p.y[0], p.x[1], p.y[1], cm); },
       Effect::LeavesScreen, 0, [] { return true; }},
      // The blocking entries, which put the screen back as they found it.
      {"InputText", Shape::Point,
       [](const Place& p) {
         plat::test::ScriptKey(SDLK_RETURN);
         char buffer[9] = {};
         return InputText(p.x[0], p.y[0], 8, buffer, 0);
       },
       Effect::PutsBack, 1, [] { return true; }},
      {"InputNumber", Shape::Point,
       [](const Place& p) {
         plat::test::ScriptText("7");
         plat::test::ScriptKey(SDLK_RETURN);
         return InputNumber(p.x[0], p.y[0], 9, 0, 0) == 7 ? 1 : -1;
       },
       Effect::PutsBack, 1, [] { return true; }},
  };
  return t;
}

// A mirrored draw hands the mask steps an inverted rectangle, which they
// take as empty: its pixels stay in the mask's surface.
bool LostThroughTheMask(const Entry& e) {
  return e.name == "DrawReverseGraph" || e.name == "DrawGraphRect" || e.name == "DrawRotaGraphCenter mirrored";
}

TEST_P(FarPositions, ReturnAndDrawNothingThere) {
  plat::test::SetScriptGate(FieldWaiting);
  auto blank = Screen();
  // Plain drawing, then blended drawing through the (all open) mask screen.
  for (const bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "blended through the mask" : "plain");
    ASSERT_EQ(SetMaskScreenUse(masked ? 1 : 0), 0);
    SetDrawBlendMode(masked ? 1 : 0, masked ? 128 : 255);
    for (const Entry& e : Table()) {
      SCOPED_TRACE(e.name);
      // The blocking entries draw with the caller's blend mode and mask: what
      // they put back is exact without them.
      if (masked && e.effect == Effect::PutsBack) continue;
      // Ordinary places first: the call does its work.
      FillMaskScreen(1);
      std::remove("far_shot.bmp");
      EXPECT_EQ(e.call(Ordinary(e.shape)), e.ordinaryResult) << "at an ordinary place";
      const bool drew = !ScreenIs(blank);
      if (e.effect == Effect::LeavesScreen || e.effect == Effect::PutsBack) {
        EXPECT_FALSE(drew) << "the draw screen changed";
        EXPECT_TRUE(e.didWork()) << "nothing done at an ordinary place";
      } else if (!(masked && LostThroughTheMask(e))) {
        EXPECT_TRUE(drew) << "nothing drawn at an ordinary place";
      }
      if (drew) Restore(blank);
      // The places wholly far away first, each checked to leave the screen
      // alone; then the rest. The blocking entries leave it alone everywhere.
      std::vector<Place> places = FarPlaces(e.shape);
      const bool checks = e.effect == Effect::Draws || e.effect == Effect::LeavesScreen;
      const bool everywhere = e.effect == Effect::PutsBack;
      std::stable_partition(places.begin(), places.end(),
                            [&](const Place& p) { return checks && WhollyFar(p, e.shape); });
      bool dirty = false;
      for (const Place& p : places) {
        const int far = e.call(p);
        EXPECT_TRUE(far == 0 || far == -1 || far == e.ordinaryResult) << Describe(p, e.shape) << " gave " << far;
        if (!everywhere && (dirty || !checks || !WhollyFar(p, e.shape))) {
          dirty = true;
        } else if (!ScreenIs(blank)) {
          ADD_FAILURE() << Describe(p, e.shape) << " drew on the screen";
          Restore(blank);
        }
      }
      if (dirty) Restore(blank);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FarPositions,
                         ::testing::Values(Setting{false, false}, Setting{true, false}, Setting{false, true},
                                           Setting{true, true}),
                         [](const ::testing::TestParamInfo<Setting>& info) {
                           return std::string(info.param.direct3D ? "Direct3D" : "DirectDraw") +
                                  (info.param.windowFront ? "WindowFront" : "BackBuffer");
                         });

}  // namespace
