// The inverted asset files, their four loaders, and the game scene's image
// and sound lists.
#include "assets.h"

#include <gralt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "stage.h"
#include "platform/file.h"
#include "platform/system.h"

// Graphic handles filled by LoadFrameRateGraphs and LoadGameGraphs and set to 0 by
// ResetAssetSlots. Each array must hold at least the cell count its Cells call passes, because a
// failed load writes -1 into that many entries; every array loaded here has exactly that length.
int FpsGraphs[10];
int FpsmGraph;
int TitoruGraph;
int SutaGraphs[6];
int OpGraph;
int EdGraph;
int StaffRollGraphs[7];
int SuteusiroGraph;
int SutemojiGraphs[6];
int SenrekiGraph;
int HusiroGraph;
int SukoakazuGraphs[10];
int StageBackGraph;
int TreeGraph;
int AsaGraphs[56];
int MapTileGraphs[9];
int HpgGraph;
int GhpGraph;
int GspGraph;
int BgejiGraph;
int BgejinakaGraph;
int SsiroGraph;
int HitGraphs[6];
int DamekazuGraphs[10];
int Hit2Graphs[2];
int DamekazumasuGraphs[10];
int BakuGraphs[7];
int SiroGraph;
int MaruGraph;
int Hit3Graphs[5];
int KuriamojiGraphs[5];
int KuriakazuGraphs[10];
int OraGraph;
int GetsetGraph;
int ContiGraph;
int GeamoverGraph;
int TimeGraph;
int ComboGraph;
int HitgeijiGraph;
int ContkazuGraphs[11];
int KureGraphs[11];
int TimejikanGraphs[10];
int HitkazuGraphs[10];
int Gobu1Graphs[24];
int GoburidaGraphs[17];
int KoboGraphs[54];
int FamiGraphs[5];
int KoboriGraphs[19];
int KobokemuriGraphs[6];
int ZvelkoGraphs[14];
int DorubonGraphs[8];
int DoruhiGraphs[2];
int ZenoGraphs[6];
int SutiGraphs[2];
int OkusukeGraphs[24];
int OkusukeefeGraphs[15];
int OkutamaGraphs[2];
int VelkoGraphs[14];
int PopoGraphs[7];
int Pelt1Graphs[4];
int AseGraphs[6];
int BimuGraph;
int BimutameGraphs[5];
int Pelt2Graphs[3];
int Bimutame2Graphs[2];
int Bimu2Graphs[2];
int IwaGraphs[3];
int Pelt3Graphs[3];

// Sound handles filled by LoadGameSounds, -1 where a file could not be read; most of the voices
// are loaded only for the stages that use them.
int StageMusicSound;
int Hit1Sound;
int Swing1Sound;
int BosuSound;
int BomSound;
int Hit2Sound;
int Bom2Sound;
int Swing2Sound;
int Bosu1Sound;
int PowerSound;
int Swing3Sound;
int Hit3Sound;
int Bom3Sound;
int DonSound;
int SiSound;
int StageClearSound;
int BossMusicSound;
int Pyoro35bSound;
int Gun09Sound;
int Gun11rSound;
int Asa01Sound;
int Asa02Sound;
int Asa03Sound;
int Goblin01Sound;
int Goblin02Sound;
int Goblinr01Sound;
int Goblinr02Sound;
int Kobo01Sound;
int Kobo02Sound;
int Kobo03Sound;
int Kobor01Sound;
int Kobor02Sound;
int Velko01Sound;
int Dorvan01Sound;
int Dorvan02Sound;
int Dorvan03Sound;
int Dorvan04Sound;
int ZenokeSound;
int Popo01Sounds[4];
int Popo02Sounds[4];
int Pelt01Sound;
int Pelt02Sound;
int Pelt03Sound;
int Pelt04Sound;
int Pelt05Sound;
int Pelt06Sound;
int Pelt07Sound;

namespace {

// No asset of the game comes near this; a larger file is not one of ours
// and is not read into memory.
constexpr long kMaxAssetBytes = 64L * 1024 * 1024;

using Buffer = std::vector<unsigned char>;

// Reads the whole file and inverts every byte back. False when the file
// cannot be opened, sized or read whole.
bool ReadInvertedFile(const char* fileName, Buffer* out) {
  // A null file means the asset is missing or cannot be opened, and the caller gets false without
  // any buffer change.
  FILE* file = plat::OpenFile(fileName, "rb");
  if (file == nullptr) return false;
  // The size comes from seeking to the end; ftell gives -1 on failure, and the size >= 0 test
  // catches that before the cap is checked.
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  // The 64 MiB cap also keeps SizeOf's conversion to int in range, since 67108864 is far below
  // INT_MAX.
  ok = size >= 0 && size <= kMaxAssetBytes && std::fseek(file, 0, SEEK_SET) == 0;
  if (ok) {
    // An empty file gives an empty buffer, and the read of zero bytes counts as whole, so the
    // function returns true.
    out->resize(static_cast<size_t>(size));
    ok = std::fread(out->data(), 1, out->size(), file) == out->size();
  }
  // The file is closed on every path once it has been opened, including after a short read.
  std::fclose(file);
  if (!ok) return false;
  // Each byte is flipped bit for bit, so a stored 0xB6 comes back as 0x49; flipping twice restores
  // the original, so the same step also makes these files.
  for (unsigned char& b : *out) b = static_cast<unsigned char>(~b);
  return true;
}

// The int conversion fits only because ReadInvertedFile refuses anything over kMaxAssetBytes.
int SizeOf(const Buffer& b) { return static_cast<int>(b.size()); }

}  // namespace

// Returns -1 when the file cannot be read, otherwise whatever CreateGraphFromMemImage returns; the
// decoded bytes are freed when the function returns.
int LoadInvertedGraph(const char* fileName) {
  Buffer image;
  if (!ReadInvertedFile(fileName, &image)) return -1;
  return CreateGraphFromMemImage(image.data(), SizeOf(image), nullptr, 0, 1, 0);
}

// The alpha flag is turned on for this creation only and reset to 0 on both return paths, not to
// any earlier value. When the image cannot be read, the mask is never opened.
int LoadInvertedMaskGraph(const char* fileName, const char* maskFileName) {
  SetCreateGraphAlphaFlag(1);
  Buffer image, mask;
  if (!ReadInvertedFile(fileName, &image) || !ReadInvertedFile(maskFileName, &mask)) {
    SetCreateGraphAlphaFlag(0);
    return -1;
  }
  const int handle = CreateGraphFromMemImage(image.data(), SizeOf(image), mask.data(), SizeOf(mask), 1, 0);
  SetCreateGraphAlphaFlag(0);
  return handle;
}

// handles must have room for allNum entries. Returns -1 after filling them with -1 when either
// file cannot be read, and 1 once both were read, with handles as the cell creation left them.
int LoadInvertedDivGraph(const char* fileName, const char* maskFileName, int allNum, int xNum,
                         int yNum, int width, int height, int* handles) {
  SetCreateGraphAlphaFlag(1);
  Buffer image, mask;
  if (!ReadInvertedFile(fileName, &image) || !ReadInvertedFile(maskFileName, &mask)) {
    SetCreateGraphAlphaFlag(0);
    // Handles left from the last scene could name graphics made since.
    for (int i = 0; i < allNum; ++i) handles[i] = -1;
    return -1;
  }
  CreateDivGraphFromMemImage(image.data(), SizeOf(image), allNum, xNum, yNum, width, height, handles, 1,
                             0, mask.data(), SizeOf(mask));
  SetCreateGraphAlphaFlag(0);
  return 1;
}

// Returns -1 for an unreadable file; otherwise the handle comes from LoadSoundImage working on the
// inverted copy.
int LoadInvertedSound(const char* fileName) {
  Buffer sound;
  if (!ReadInvertedFile(fileName, &sound)) return -1;
  return LoadSoundImage(sound.data(), SizeOf(sound));
}

// Ten digit cells of 8 by 6 in one row; FpsmGraph goes through LoadGraph, not the inverting
// reader.
void LoadFrameRateGraphs() {
  LoadInvertedDivGraph("awp\\se\\fps.awp", "awp\\se\\fpsmasu.awp", 10, 10, 1, 8, 6, FpsGraphs);
  FpsmGraph = LoadGraph("awp\\se\\fpsm.awp");
}

namespace {

// Shorthands that keep the lists below short; Cells drops the result, so a failed sheet shows only
// as -1 in its handles.
int Masked(const char* image, const char* mask) { return LoadInvertedMaskGraph(image, mask); }
void Cells(const char* image, const char* mask, int allNum, int xNum, int yNum, int width,
           int height, int* handles) {
  LoadInvertedDivGraph(image, mask, allNum, xNum, yNum, width, height, handles);
}

// Groups here are shared between stages: goblin riders in stages 0 and 5, fliers in 1, 2 and 4,
// the kobold leader in 1 and 5, and Dorubon in 2 and 5.
void LoadStage0Enemies() {
  Cells("awp\\gobu\\gobu1.awp", "awp\\gobu\\gobu1masu.awp", 24, 8, 3, 48, 48, Gobu1Graphs);
  Cells("awp\\gobu\\goburida.awp", "awp\\gobu\\goburidamasu.awp", 17, 10, 2, 128, 96, GoburidaGraphs);
}
void LoadFliers() {
  Cells("awp\\fami\\fami.awp", "awp\\fami\\famimasu.awp", 5, 5, 1, 32, 32, FamiGraphs);
}
void LoadKoboLeader() {
  Cells("awp\\kobo\\kobori.awp", "awp\\kobo\\koborimasu.awp", 19, 10, 2, 96, 96, KoboriGraphs);
  Cells("awp\\kobo\\kobokemuri.awp", "awp\\kobo\\kobokemurimasu.awp", 6, 6, 1, 96, 96, KobokemuriGraphs);
}
void LoadDorubon() {
  Cells("awp\\dorubon\\dorubon.awp", "awp\\dorubon\\dorubonmasuku.awp", 8, 8, 1, 96, 96, DorubonGraphs);
  Cells("awp\\dorubon\\doruhi.awp", "awp\\dorubon\\doruhimasu.awp", 2, 2, 1, 24, 24, DoruhiGraphs);
}

// A stage outside 0 to 5 loads no enemy graphics and leaves their handles as they were.
void LoadStageEnemies(int stage) {
  switch (stage) {
    case 0:
      LoadStage0Enemies();
      break;
    case 1:
      // The 54 cells come from a 10 by 6 grid, which has 60 places; allNum, not xNum * yNum, sets
      // how many handles are written.
      Cells("awp\\kobo\\kobo.awp", "awp\\kobo\\kobomasu.awp", 54, 10, 6, 54, 54, KoboGraphs);
      LoadFliers();
      LoadKoboLeader();
      break;
    case 2:
      LoadFliers();
      Cells("awp\\velko\\zvelko.awp", "awp\\velko\\zvelkomasu.awp", 14, 10, 2, 96, 96, ZvelkoGraphs);
      LoadDorubon();
      break;
    case 3:
      Cells("awp\\zeno\\zeno.awp", "awp\\zeno\\zenomasu.awp", 6, 6, 1, 80, 80, ZenoGraphs);
      Cells("awp\\suti\\suti.awp", "awp\\suti\\sutimasu.awp", 2, 2, 1, 48, 48, SutiGraphs);
      Cells("awp\\okusuke\\okusuke.awp", "awp\\okusuke\\okusukemasu.awp", 24, 10, 3, 128, 128, OkusukeGraphs);
      Cells("awp\\okusuke\\okusukeefe.awp", "awp\\okusuke\\okusukeefemasu.awp", 15, 10, 2, 128, 128,
            OkusukeefeGraphs);
      Cells("awp\\okusuke\\okutama.awp", "awp\\okusuke\\okutamamasu.awp", 2, 2, 1, 64, 64, OkutamaGraphs);
      break;
    case 4:
      // Stage 4 sends fliers at the highest difficulty: their images too.
      LoadFliers();
      Cells("awp\\velko\\velko.awp", "awp\\velko\\velkomasu.awp", 14, 10, 2, 96, 96, VelkoGraphs);
      Cells("awp\\popo\\popo.awp", "awp\\popo\\popomasu.awp", 7, 4, 2, 32, 32, PopoGraphs);
      break;
    case 5:
      Cells("awp\\gobu\\goburida.awp", "awp\\gobu\\goburidamasu.awp", 17, 10, 2, 128, 96, GoburidaGraphs);
      LoadKoboLeader();
      LoadDorubon();
      Cells("awp\\pelt\\pelt1.awp", "awp\\pelt\\pelt1masu.awp", 4, 4, 1, 128, 128, Pelt1Graphs);
      Cells("awp\\pelt\\ase.awp", "awp\\pelt\\asemasu.awp", 6, 3, 2, 32, 32, AseGraphs);
      BimuGraph = Masked("awp\\pelt\\bimu.awp", "awp\\pelt\\bimumasu.awp");
      Cells("awp\\pelt\\bimutame.awp", "awp\\pelt\\bimutamemasu.awp", 5, 5, 1, 32, 32, BimutameGraphs);
      // One column of three 320 by 240 cells.
      Cells("awp\\pelt\\pelt2.awp", "awp\\pelt\\pelt2masu.awp", 3, 1, 3, 320, 240, Pelt2Graphs);
      Cells("awp\\pelt\\bimutame2.awp", "awp\\pelt\\bimutame2masu.awp", 2, 2, 1, 128, 128, Bimutame2Graphs);
      Cells("awp\\pelt\\bimu2.awp", "awp\\pelt\\bimu2masu.awp", 2, 1, 2, 400, 128, Bimu2Graphs);
      // The rocks' image and mask names are the other way round.
      Cells("awp\\pelt\\iwamasu.awp", "awp\\pelt\\iwa.awp", 3, 3, 1, 24, 24, IwaGraphs);
      Cells("awp\\pelt\\pelt3.awp", "awp\\pelt\\pelt3masu.awp", 3, 1, 3, 165, 240, Pelt3Graphs);
      break;
    default:
      break;
  }
}

}  // namespace

// Loads the scene's graphics for StageIndex. The tree is loaded only for stages 0, 4 and 5, so in
// other stages TreeGraph keeps its earlier value. A stage outside 0 to 5 gets no backdrop and no
// map tiles, but still gets the shared sheets.
void LoadGameGraphs() {
  // Six entries, one per stage; stages 4 and 5 share the same backdrop file.
  static const char* const kBackdrops[6] = {"awp\\se\\husiro.awp",  "awp\\se\\husiro2.awp",
                                            "awp\\se\\husiro3.awp", "awp\\se\\husiro4.awp",
                                            "awp\\se\\husiro5.awp", "awp\\se\\husiro5.awp"};
  const int stage = StageIndex;
  // The range test keeps the index inside kBackdrops.
  if (stage >= 0 && stage < 6) StageBackGraph = LoadInvertedGraph(kBackdrops[stage]);
  if (stage == 0) TreeGraph = Masked("awp\\se\\ki.awp", "awp\\se\\kimasu.awp");
  if (stage == 4 || stage == 5) TreeGraph = Masked("awp\\se\\ki2.awp", "awp\\se\\ki2masu.awp");
  // The player's 56-cell sheet is loaded for every stage.
  Cells("awp\\asa\\asa.awp", "awp\\asa\\asamasu.awp", 56, 10, 6, 128, 128, AsaGraphs);
  if (stage == 0 || stage == 1) {
    Cells("awp\\se\\map.awp", "awp\\se\\mapmasu.awp", 9, 9, 1, 32, 32, MapTileGraphs);
  } else if (stage == 2 || stage == 3) {
    Cells("awp\\se\\iwa.awp", "awp\\se\\iwamasu.awp", 9, 9, 1, 32, 32, MapTileGraphs);
  } else if (stage == 4 || stage == 5) {
    Cells("awp\\se\\mpa2.awp", "awp\\se\\map2masu.awp", 9, 9, 1, 32, 32, MapTileGraphs);
  }
  HpgGraph = Masked("awp\\asa\\hpg.awp", "awp\\asa\\hpgmasu.awp");
  GhpGraph = Masked("awp\\asa\\ghp.awp", "awp\\asa\\ghpmasu.awp");
  GspGraph = Masked("awp\\asa\\gsp.awp", "awp\\asa\\gspmasu.awp");
  BgejiGraph = Masked("awp\\se\\bgeji.awp", "awp\\se\\bgeji.awp");
  BgejinakaGraph = LoadInvertedGraph("awp\\se\\bgejinaka.awp");
  SsiroGraph = Masked("awp\\se\\ssiro.awp", "awp\\se\\ssiro.awp");
  Cells("awp\\se\\hit.awp", "awp\\se\\hitmasu.awp", 6, 6, 1, 64, 64, HitGraphs);
  Cells("awp\\se\\damekazu.awp", "awp\\se\\damekazumasu.awp", 10, 10, 1, 16, 16, DamekazuGraphs);
  Cells("awp\\se\\hit2.awp", "awp\\se\\hit2masu.awp", 2, 2, 1, 64, 64, Hit2Graphs);
  Cells("awp\\se\\damekazumasu.awp", "awp\\se\\damekazumasu.awp", 10, 10, 1, 16, 16, DamekazumasuGraphs);
  Cells("awp\\se\\baku.awp", "awp\\se\\bakumasu.awp", 7, 7, 1, 128, 128, BakuGraphs);
  SiroGraph = LoadInvertedGraph("awp\\se\\siro.awp");
  MaruGraph = Masked("awp\\se\\maru.awp", "awp\\se\\marumasu.awp");
  Cells("awp\\se\\hit3.awp", "awp\\se\\hitmasu.awp", 5, 5, 1, 64, 64, Hit3Graphs);
  Cells("awp\\se\\kuriamoji.awp", "awp\\se\\kuriamojimasu.awp", 5, 1, 5, 150, 15, KuriamojiGraphs);
  Cells("awp\\se\\sukoakazu.awp", "awp\\se\\sukoakazumasu.awp", 10, 10, 1, 10, 12, SukoakazuGraphs);
  Cells("awp\\se\\kuriakazu.awp", "awp\\se\\kuriakazumasu.awp", 10, 10, 1, 15, 15, KuriakazuGraphs);
  OraGraph = Masked("awp\\asa\\o-ra.awp", "awp\\asa\\o-ramasu.awp");
  GetsetGraph = Masked("awp\\se\\getset.awp", "awp\\se\\getset.awp");
  ContiGraph = Masked("awp\\se\\conti.awp", "awp\\se\\contimasu.awp");
  GeamoverGraph = Masked("awp\\se\\geamover.awp", "awp\\se\\geamovemasur.awp");
  TimeGraph = Masked("awp\\se\\time.awp", "awp\\se\\time.awp");
  SuteusiroGraph = LoadInvertedGraph("awp\\se\\suteusiro.awp");
  ComboGraph = Masked("awp\\se\\combo.awp", "awp\\se\\combo.awp");
  HitgeijiGraph = Masked("awp\\se\\hitgeiji.awp", "awp\\se\\hitgeijimasu.awp");
  Cells("awp\\se\\contkazu.awp", "awp\\se\\contkazumasu.awp", 11, 11, 1, 56, 56, ContkazuGraphs);
  Cells("awp\\se\\kure.awp", "awp\\se\\kuremasu.awp", 11, 11, 1, 24, 24, KureGraphs);
  Cells("awp\\se\\timejikan.awp", "awp\\se\\timejikan.awp", 10, 10, 1, 17, 14, TimejikanGraphs);
  Cells("awp\\se\\sutemoji.awp", "awp\\se\\sutemoji.awp", 6, 1, 6, 307, 64, SutemojiGraphs);
  Cells("awp\\se\\hitkazu.awp", "awp\\se\\hitkazumasu.awp", 10, 10, 1, 24, 27, HitkazuGraphs);
  // Enemy sheets come last, after the graphics every stage shares.
  LoadStageEnemies(stage);
}

namespace {

// Builds the path in a 64-byte buffer; snprintf cuts a longer name short instead of writing past
// it. For "hit1.wav" the path is ogg\se\hit1.wav, 15 characters.
int Effect(const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "ogg\\se\\%s", name);
  return LoadInvertedSound(path);
}

// Same as Effect, but for the voice folder ogg\koe.
int Voice(const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "ogg\\koe\\%s", name);
  return LoadInvertedSound(path);
}

// Voice groups loaded both for their own stage and again in stage 5.
void LoadGoblinRiderVoices() {
  Goblinr01Sound = Voice("goblinr01.wav");
  Goblinr02Sound = Voice("goblinr02.wav");
}
void LoadKoboLeaderVoices() {
  Kobor01Sound = Voice("kobor01.wav");
  Kobor02Sound = Voice("kobor02.wav");
}
void LoadDorubonVoices() {
  Dorvan01Sound = Voice("dorvan01.wav");
  Dorvan02Sound = Voice("dorvan02.wav");
  Dorvan03Sound = Voice("dorvan03.wav");
  Dorvan04Sound = Voice("dorvan04.wav");
}

}  // namespace

// Music by stage: 0 and 1 (and any lower value) use 03, 2 and 3 use 01, anything higher uses 02;
// stage 4, for example, gets 02. Only stage 5 gets boss music 06, and the stage music starts once
// every sound has been loaded.
void LoadGameSounds() {
  const int stage = StageIndex;
  const char* music = stage <= 1 ? "ogg\\music\\03.mp3" : stage <= 3 ? "ogg\\music\\01.mp3" : "ogg\\music\\02.mp3";
  StageMusicSound = LoadInvertedSound(music);
  Hit1Sound = Effect("hit1.wav");
  Swing1Sound = Effect("swing1.wav");
  BosuSound = Effect("bosu.wav");
  BomSound = Effect("bom.wav");
  Hit2Sound = Effect("hit2.wav");
  Bom2Sound = Effect("bom2.wav");
  Swing2Sound = Effect("swing2.wav");
  Bosu1Sound = Effect("bosu1.wav");
  PowerSound = Effect("power.wav");
  Swing3Sound = Effect("swing3.wav");
  Hit3Sound = Effect("hit3.wav");
  Bom3Sound = Effect("bom3.wav");
  DonSound = Effect("don.wav");
  SiSound = Effect("si.wav");
  StageClearSound = LoadInvertedSound("ogg\\music\\04.mp3");
  BossMusicSound = LoadInvertedSound(stage == 5 ? "ogg\\music\\06.mp3" : "ogg\\music\\05.mp3");
  Pyoro35bSound = Effect("pyoro35_b.wav");
  Gun09Sound = Effect("gun09.wav");
  Gun11rSound = Effect("gun11_r.wav");
  Asa01Sound = Voice("asa01.wav");
  Asa02Sound = Voice("asa02.wav");
  Asa03Sound = Voice("asa03.wav");
  switch (stage) {
    case 0:
      Goblin01Sound = Voice("goblin01.wav");
      Goblin02Sound = Voice("goblin02.wav");
      LoadGoblinRiderVoices();
      break;
    case 1:
      Kobo01Sound = Voice("kobo01.wav");
      Kobo02Sound = Voice("kobo02.wav");
      Kobo03Sound = Voice("kobo03.wav");
      LoadKoboLeaderVoices();
      break;
    case 2:
      Velko01Sound = Voice("velko01.wav");
      LoadDorubonVoices();
      break;
    case 3:
      ZenokeSound = Voice("zenoke.wav");
      break;
    case 4:
      // Four handles of each file, so that four hoppers can cry at once.
      for (int& s : Popo01Sounds) s = Voice("popo01.wav");
      for (int& s : Popo02Sounds) s = Voice("popo02.wav");
      break;
    case 5: {
      LoadGoblinRiderVoices();
      LoadKoboLeaderVoices();
      LoadDorubonVoices();
      // Pointers to the seven named globals let one loop fill them all: i from 0 to 6 gives
      // pelt01.wav to pelt07.wav, 10 characters plus the terminator, well within name.
      int* const pelt[7] = {&Pelt01Sound, &Pelt02Sound, &Pelt03Sound, &Pelt04Sound,
                            &Pelt05Sound, &Pelt06Sound, &Pelt07Sound};
      for (int i = 0; i < 7; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "pelt%02d.wav", i + 1);
        *pelt[i] = Voice(name);
      }
      break;
    }
    default:
      break;
  }
  PlaySoundData(StageMusicSound, 3, 1);
}

// Sets every graphic and sound handle stored here back to 0; it only overwrites the stored values.
void ResetAssetSlots() {
  int* singles[] = {
      &FpsmGraph, &TitoruGraph, &OpGraph, &EdGraph, &SuteusiroGraph, &SenrekiGraph, &HusiroGraph,
      &StageBackGraph, &TreeGraph, &HpgGraph, &GhpGraph, &GspGraph, &BgejiGraph, &BgejinakaGraph,
      &SsiroGraph, &SiroGraph, &MaruGraph, &OraGraph, &GetsetGraph, &ContiGraph, &GeamoverGraph,
      &TimeGraph, &ComboGraph, &HitgeijiGraph, &BimuGraph, &StageMusicSound, &Hit1Sound,
      &Swing1Sound, &BosuSound, &BomSound, &Hit2Sound, &Bom2Sound, &Swing2Sound, &Bosu1Sound,
      &PowerSound, &Swing3Sound, &Hit3Sound, &Bom3Sound, &DonSound, &SiSound, &StageClearSound,
      &BossMusicSound, &Pyoro35bSound, &Gun09Sound, &Gun11rSound, &Asa01Sound, &Asa02Sound,
      &Asa03Sound, &Goblin01Sound, &Goblin02Sound, &Goblinr01Sound, &Goblinr02Sound, &Kobo01Sound,
      &Kobo02Sound, &Kobo03Sound, &Kobor01Sound, &Kobor02Sound, &Velko01Sound, &Dorvan01Sound,
      &Dorvan02Sound, &Dorvan03Sound, &Dorvan04Sound, &ZenokeSound, &Pelt01Sound, &Pelt02Sound,
      &Pelt03Sound, &Pelt04Sound, &Pelt05Sound, &Pelt06Sound, &Pelt07Sound,
  };
  // A new single handle is reset only if it is added to this list.
  for (int* slot : singles) *slot = 0;
  struct Set {
    int* handles;
    size_t count;
  };
// The count is taken from the array's declared size, so each entry follows a change in array
// length; this works only on true arrays, not on pointers.
#define GAME_SLOT_SET(a) Set{a, sizeof a / sizeof a[0]}
  const Set sets[] = {
      GAME_SLOT_SET(FpsGraphs), GAME_SLOT_SET(SutaGraphs), GAME_SLOT_SET(StaffRollGraphs),
      GAME_SLOT_SET(SutemojiGraphs), GAME_SLOT_SET(SukoakazuGraphs), GAME_SLOT_SET(AsaGraphs),
      GAME_SLOT_SET(MapTileGraphs), GAME_SLOT_SET(HitGraphs), GAME_SLOT_SET(DamekazuGraphs),
      GAME_SLOT_SET(Hit2Graphs), GAME_SLOT_SET(DamekazumasuGraphs), GAME_SLOT_SET(BakuGraphs),
      GAME_SLOT_SET(Hit3Graphs), GAME_SLOT_SET(KuriamojiGraphs), GAME_SLOT_SET(KuriakazuGraphs),
      GAME_SLOT_SET(ContkazuGraphs), GAME_SLOT_SET(KureGraphs), GAME_SLOT_SET(TimejikanGraphs),
      GAME_SLOT_SET(HitkazuGraphs), GAME_SLOT_SET(Gobu1Graphs), GAME_SLOT_SET(GoburidaGraphs),
      GAME_SLOT_SET(KoboGraphs), GAME_SLOT_SET(FamiGraphs), GAME_SLOT_SET(KoboriGraphs),
      GAME_SLOT_SET(KobokemuriGraphs), GAME_SLOT_SET(ZvelkoGraphs), GAME_SLOT_SET(DorubonGraphs),
      GAME_SLOT_SET(DoruhiGraphs), GAME_SLOT_SET(ZenoGraphs), GAME_SLOT_SET(SutiGraphs),
      GAME_SLOT_SET(OkusukeGraphs), GAME_SLOT_SET(OkusukeefeGraphs), GAME_SLOT_SET(OkutamaGraphs),
      GAME_SLOT_SET(VelkoGraphs), GAME_SLOT_SET(PopoGraphs), GAME_SLOT_SET(Pelt1Graphs),
      GAME_SLOT_SET(AseGraphs), GAME_SLOT_SET(BimutameGraphs), GAME_SLOT_SET(Pelt2Graphs),
      GAME_SLOT_SET(Bimutame2Graphs), GAME_SLOT_SET(Bimu2Graphs), GAME_SLOT_SET(IwaGraphs),
      GAME_SLOT_SET(Pelt3Graphs), GAME_SLOT_SET(Popo01Sounds), GAME_SLOT_SET(Popo02Sounds),
  };
#undef GAME_SLOT_SET
  // Zero bytes across each array give 0 in every int handle.
  for (const Set& s : sets) std::memset(s.handles, 0, s.count * sizeof(int));
}
