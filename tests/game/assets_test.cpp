// The game's loaders: every scene's and every stage's lists against the
// generated data set, and the loaders' own failures.
#include <cstdio>
#include <set>
#include <filesystem>

#include "game_fixture.h"
#include "graphics/graph_manage.h"

namespace {

// Which loads fill a slot: bits 0 to 5 the game scene in stages 0 to 5,
// then the title, opening, ending, staff roll and records.
constexpr int kStage0 = 1, kStage1 = 2, kStage2 = 4, kStage3 = 8, kStage4 = 16, kStage5 = 32;
// kGame sets bits 0 to 5, every stage; kEvery sets all 11 bits, every load listed below.
constexpr int kGame = 63, kTitle = 64, kOpening = 128, kEnding = 256, kStaffRoll = 512, kRecords = 1024;
constexpr int kEvery = 2047;

// One checked slot: a label for failure messages, the first handle, how many handles follow, and
// the mask of loads expected to fill them.
struct Slots {
  const char* name;
  int* handles;
  int count;
  int loadedBy;
};
// SLOT wraps a single int handle with a count of 1; SLOTS takes the count from sizeof, so it works
// only on a true array, not on a pointer.
#define SLOT(s, by) Slots{#s, &s, 1, by}
#define SLOTS(s, by) Slots{#s, s, static_cast<int>(sizeof s / sizeof s[0]), by}

// For each load, a slot whose mask has that load's bit must be filled; a slot whose mask lacks it
// must still be 0 afterwards.
const Slots kGraphSlots[] = {
    SLOTS(FpsGraphs, kEvery), SLOT(FpsmGraph, kEvery),
    SLOT(TitoruGraph, kTitle), SLOTS(SutaGraphs, kTitle),
    SLOT(OpGraph, kOpening), SLOT(EdGraph, kEnding), SLOTS(StaffRollGraphs, kStaffRoll),
    SLOT(SuteusiroGraph, kOpening | kEnding | kStaffRoll | kGame),
    SLOTS(SutemojiGraphs, kOpening | kEnding | kStaffRoll | kGame),
    SLOT(SenrekiGraph, kRecords), SLOT(HusiroGraph, kRecords), SLOTS(SukoakazuGraphs, kRecords | kGame),
    SLOT(StageBackGraph, kGame), SLOT(TreeGraph, kStage0 | kStage4 | kStage5), SLOTS(AsaGraphs, kGame),
    SLOTS(MapTileGraphs, kGame), SLOT(HpgGraph, kGame), SLOT(GhpGraph, kGame), SLOT(GspGraph, kGame),
    SLOT(BgejiGraph, kGame), SLOT(BgejinakaGraph, kGame), SLOT(SsiroGraph, kGame), SLOTS(HitGraphs, kGame),
    SLOTS(DamekazuGraphs, kGame), SLOTS(Hit2Graphs, kGame), SLOTS(DamekazumasuGraphs, kGame),
    SLOTS(BakuGraphs, kGame), SLOT(SiroGraph, kGame), SLOT(MaruGraph, kGame), SLOTS(Hit3Graphs, kGame),
    SLOTS(KuriamojiGraphs, kGame), SLOTS(KuriakazuGraphs, kGame), SLOT(OraGraph, kGame),
    SLOT(GetsetGraph, kGame), SLOT(ContiGraph, kGame), SLOT(GeamoverGraph, kGame), SLOT(TimeGraph, kGame),
    SLOT(ComboGraph, kGame), SLOT(HitgeijiGraph, kGame), SLOTS(ContkazuGraphs, kGame),
    SLOTS(KureGraphs, kGame), SLOTS(TimejikanGraphs, kGame), SLOTS(HitkazuGraphs, kGame),
    SLOTS(Gobu1Graphs, kStage0), SLOTS(GoburidaGraphs, kStage0 | kStage5), SLOTS(KoboGraphs, kStage1),
    // The flier comes in stage 4 too, at the highest difficulty.
    SLOTS(FamiGraphs, kStage1 | kStage2 | kStage4), SLOTS(KoboriGraphs, kStage1 | kStage5),
    SLOTS(KobokemuriGraphs, kStage1 | kStage5), SLOTS(ZvelkoGraphs, kStage2),
    SLOTS(DorubonGraphs, kStage2 | kStage5), SLOTS(DoruhiGraphs, kStage2 | kStage5),
    SLOTS(ZenoGraphs, kStage3), SLOTS(SutiGraphs, kStage3), SLOTS(OkusukeGraphs, kStage3),
    SLOTS(OkusukeefeGraphs, kStage3), SLOTS(OkutamaGraphs, kStage3), SLOTS(VelkoGraphs, kStage4),
    SLOTS(PopoGraphs, kStage4), SLOTS(Pelt1Graphs, kStage5), SLOTS(AseGraphs, kStage5),
    SLOT(BimuGraph, kStage5), SLOTS(BimutameGraphs, kStage5), SLOTS(Pelt2Graphs, kStage5),
    SLOTS(Bimutame2Graphs, kStage5), SLOTS(Bimu2Graphs, kStage5), SLOTS(IwaGraphs, kStage5),
    SLOTS(Pelt3Graphs, kStage5),
};

// Sounds use the same masks; the two Popo entries are arrays, the rest single handles.
const Slots kSoundSlots[] = {
    SLOT(StageMusicSound, kGame), SLOT(Hit1Sound, kGame), SLOT(Swing1Sound, kGame), SLOT(BosuSound, kGame),
    SLOT(BomSound, kGame), SLOT(Hit2Sound, kGame), SLOT(Bom2Sound, kGame), SLOT(Swing2Sound, kGame),
    SLOT(Bosu1Sound, kGame), SLOT(PowerSound, kGame), SLOT(Swing3Sound, kGame), SLOT(Hit3Sound, kGame),
    SLOT(Bom3Sound, kGame), SLOT(DonSound, kGame), SLOT(SiSound, kGame), SLOT(StageClearSound, kGame),
    SLOT(BossMusicSound, kGame), SLOT(Pyoro35bSound, kGame), SLOT(Gun09Sound, kGame), SLOT(Gun11rSound, kGame),
    SLOT(Asa01Sound, kGame), SLOT(Asa02Sound, kGame), SLOT(Asa03Sound, kGame),
    SLOT(Goblin01Sound, kStage0), SLOT(Goblin02Sound, kStage0), SLOT(Goblinr01Sound, kStage0 | kStage5),
    SLOT(Goblinr02Sound, kStage0 | kStage5), SLOT(Kobo01Sound, kStage1), SLOT(Kobo02Sound, kStage1),
    SLOT(Kobo03Sound, kStage1), SLOT(Kobor01Sound, kStage1 | kStage5), SLOT(Kobor02Sound, kStage1 | kStage5),
    SLOT(Velko01Sound, kStage2), SLOT(Dorvan01Sound, kStage2 | kStage5), SLOT(Dorvan02Sound, kStage2 | kStage5),
    SLOT(Dorvan03Sound, kStage2 | kStage5), SLOT(Dorvan04Sound, kStage2 | kStage5), SLOT(ZenokeSound, kStage3),
    SLOTS(Popo01Sounds, kStage4), SLOTS(Popo02Sounds, kStage4), SLOT(Pelt01Sound, kStage5),
    SLOT(Pelt02Sound, kStage5), SLOT(Pelt03Sound, kStage5), SLOT(Pelt04Sound, kStage5),
    SLOT(Pelt05Sound, kStage5), SLOT(Pelt06Sound, kStage5), SLOT(Pelt07Sound, kStage5),
};

// -1 marks a failed load; any other handle counts as live only when GetGraphSize accepts it, and
// the size itself is discarded.
bool IsLiveGraph(int handle) {
  int w = 0, h = 0;
  return handle != -1 && GetGraphSize(handle, &w, &h) == 0;
}

}  // namespace

// Every scene and every stage loads all of its slots from the generated set,
// each into a handle of its own; the stage music starts with the stage.
TEST_F(GameTest, EveryLoaderFillsItsSlotsFromTheDataSet) {
  StartTheGame();
  // One entry per mask bit; scenes other than the game scene use stage 0.
  const struct {
    SceneId scene;
    int stage;
    int bit;
  } loads[] = {{kSceneGame, 0, kStage0}, {kSceneGame, 1, kStage1}, {kSceneGame, 2, kStage2},
               {kSceneGame, 3, kStage3}, {kSceneGame, 4, kStage4}, {kSceneGame, 5, kStage5},
               {kSceneTitle, 0, kTitle}, {kSceneOpening, 0, kOpening}, {kSceneEnding, 0, kEnding},
               {kSceneStaffRoll, 0, kStaffRoll}, {kSceneRecords, 0, kRecords}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.bit);
    // Clearing the slots first is what lets slots outside the current load be expected at 0
    // instead of holding handles from the previous iteration.
    ResetAssetSlots();
    // The stage and scene are set before the loaders run, so the loaders see the current load's
    // values.
    StageIndex = load.stage;
    CurrentScene = load.scene;
    LoadSceneGraphs();
    LoadSceneSounds();
    // One set covers both graphs and sounds, so a handle repeated anywhere in a single load, even
    // between a graph and a sound, fails the check.
    std::set<int> seen;
    for (const Slots& s : kGraphSlots) {
      for (int i = 0; i < s.count; ++i) {
        if (s.loadedBy & load.bit) {
          EXPECT_TRUE(IsLiveGraph(s.handles[i])) << s.name << " " << i;
          EXPECT_TRUE(seen.insert(s.handles[i]).second) << s.name << " " << i;
        } else {
          EXPECT_EQ(s.handles[i], 0) << s.name << " " << i << " is not this scene's";
        }
      }
    }
    for (const Slots& s : kSoundSlots) {
      for (int i = 0; i < s.count; ++i) {
        if (s.loadedBy & load.bit) {
          // Sound handles cannot be checked through GetGraphSize, so a filled sound slot only has
          // to be neither -1 nor 0.
          EXPECT_NE(s.handles[i], -1) << s.name << " " << i;
          EXPECT_NE(s.handles[i], 0) << s.name << " " << i;
          EXPECT_TRUE(seen.insert(s.handles[i]).second) << s.name << " " << i;
        } else {
          EXPECT_EQ(s.handles[i], 0) << s.name << " " << i;
        }
      }
    }
    if (load.scene == kSceneGame) {
      // After a game-scene load the stage music must be playing.
      EXPECT_EQ(IsSoundDataPlaying(StageMusicSound), 1);
    }
  }
}

// An inverted file loads as the same picture as its plain original.
TEST_F(GameTest, AnInvertedImageLoadsAsItsPlainOriginal) {
  StartTheGame();
  // A 2 x 2 BMP: red, green / blue, white (bottom-up rows).
  std::vector<unsigned char> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                    2,   0,   0,  0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0,
                                    0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0, 0,
                                    255, 0,   0,   255, 255, 255, 0, 0,  // blue, white
                                    0,   0,   255, 0,   255, 0,   0, 0}; // red, green
  WriteFileBytes("plain.bmp", bmp);
  // Every byte is inverted, the header too, so the stored file does not begin with "BM".
  for (auto& b : bmp) b = static_cast<unsigned char>(~b);
  WriteFileBytes("inverted.awp", bmp);
  const int plain = LoadGraph("plain.bmp");
  const int inverted = LoadInvertedGraph("inverted.awp");
  ASSERT_NE(plain, -1);
  ASSERT_NE(inverted, -1);
  ClearDrawScreen();
  // Both pictures are stretched to 20 x 20, 40 pixels apart, so each source pixel covers a 10 x 10
  // cell and points 5 and 15 fall at the centres of the four cells.
  DrawExtendGraph(0, 0, 20, 20, plain, 0);
  DrawExtendGraph(40, 0, 60, 20, inverted, 0);
  FlipScreen();
  for (int y : {5, 15})
    for (int x : {5, 15}) EXPECT_EQ(Pixel(x, y), Pixel(x + 40, y)) << x << "," << y;
  // The two top cells must differ, so a blank or single-colour result cannot pass the comparison.
  EXPECT_NE(Pixel(5, 5), Pixel(15, 5));
}

// A file that cannot be read leaves its slot at -1, a divided set's slots
// all at -1 (old handles would name graphics made since), and the alpha
// flag of graphic creation off; what loads after it loads as usual.
TEST_F(GameTest, UnreadableFilesLeaveSlotsAtMinusOne) {
  StartTheGame();
  // A missing file, a missing mask and a missing divided source each give -1, and the alpha
  // creation flag is 0 after each failed load.
  EXPECT_EQ(LoadInvertedGraph("awp\\se\\nothing.awp"), -1);
  EXPECT_EQ(LoadInvertedMaskGraph("awp\\se\\maru.awp", "awp\\se\\nothingmasu.awp"), -1);
  EXPECT_EQ(GraphManage.DrawState.CreateGraphAlpha, 0);
  // The cells start at values other than -1 so that the failed load is seen to overwrite every one
  // of them.
  int cells[3] = {7, 8, 9};
  EXPECT_EQ(LoadInvertedDivGraph("awp\\se\\nothing.awp", "awp\\se\\hitmasu.awp", 3, 3, 1, 64, 64, cells), -1);
  EXPECT_EQ(GraphManage.DrawState.CreateGraphAlpha, 0);
  for (int c : cells) EXPECT_EQ(c, -1);
  EXPECT_EQ(LoadInvertedSound("ogg\\se\\nothing.wav"), -1);
  // A folder in place of a file cannot be read either.
  std::filesystem::create_directories("folder.awp");
  // A directory with a file's name fails like a missing file.
  EXPECT_EQ(LoadInvertedGraph("folder.awp"), -1);
  // Loads made after the failures succeed, so those failures leave nothing behind that breaks
  // later loading.
  EXPECT_TRUE(IsLiveGraph(LoadInvertedMaskGraph("awp\\se\\maru.awp", "awp\\se\\marumasu.awp")));
  EXPECT_EQ(LoadInvertedDivGraph("awp\\se\\hit.awp", "awp\\se\\hitmasu.awp", 3, 3, 1, 64, 64, cells), 1);
  for (int c : cells) EXPECT_TRUE(IsLiveGraph(c));
}
