#pragma once
// The game's image and sound files (every byte stored inverted, one image
// plain), the four loaders that read them, and every handle slot they fill.
// A slot holds a graphic or sound handle, or -1 when its file failed; it
// names nothing after the next scene change unless that scene loads it again.

// ---- loaders ---------------------------------------------------------------------
// Paths are Windows paths relative to the current directory.
int LoadInvertedGraph(const char* fileName);
int LoadInvertedMaskGraph(const char* fileName, const char* maskFileName);
// 1 once both files were read (the library writes allNum handles), -1 when
// a file cannot be read; the array then keeps its values.
int LoadInvertedDivGraph(const char* fileName, const char* maskFileName, int allNum, int xNum,
                         int yNum, int width, int height, int* handles);
int LoadInvertedSound(const char* fileName);
// The frame-rate label that every scene loads first.
void LoadFrameRateGraphs();

// ---- every scene -------------------------------------------------------------------
extern int FpsGraphs[10];
extern int FpsmGraph;

// ---- picture scenes ----------------------------------------------------------------
extern int TitoruGraph;
extern int SutaGraphs[6];
extern int OpGraph;
extern int EdGraph;
extern int StaffRollGraphs[7];
extern int SuteusiroGraph;
extern int SutemojiGraphs[6];
extern int SenrekiGraph;
extern int HusiroGraph;
extern int SukoakazuGraphs[10];

// ---- game scene: stage pictures, player, HUD, effects ---------------------------------
extern int StageBackGraph;
extern int TreeGraph;
extern int AsaGraphs[56];
extern int MapTileGraphs[9];
extern int HpgGraph;
extern int GhpGraph;
extern int GspGraph;
extern int BgejiGraph;
extern int BgejinakaGraph;
extern int SsiroGraph;
extern int HitGraphs[6];
extern int DamekazuGraphs[10];
extern int Hit2Graphs[2];
extern int DamekazumasuGraphs[10];
extern int BakuGraphs[7];
extern int SiroGraph;
extern int MaruGraph;
extern int Hit3Graphs[5];
extern int KuriamojiGraphs[5];
extern int KuriakazuGraphs[10];
extern int OraGraph;
extern int GetsetGraph;
extern int ContiGraph;
extern int GeamoverGraph;
extern int TimeGraph;
extern int ComboGraph;
extern int HitgeijiGraph;
extern int ContkazuGraphs[11];
extern int KureGraphs[11];
extern int TimejikanGraphs[10];
extern int HitkazuGraphs[10];

// ---- game scene: enemies (loaded by stage) ----------------------------------------------
extern int Gobu1Graphs[24];
extern int GoburidaGraphs[17];
extern int KoboGraphs[54];
extern int FamiGraphs[5];
extern int KoboriGraphs[19];
extern int KobokemuriGraphs[6];
extern int ZvelkoGraphs[14];
extern int DorubonGraphs[8];
extern int DoruhiGraphs[2];
extern int ZenoGraphs[6];
extern int SutiGraphs[2];
extern int OkusukeGraphs[24];
extern int OkusukeefeGraphs[15];
extern int OkutamaGraphs[2];
extern int VelkoGraphs[14];
extern int PopoGraphs[7];
extern int Pelt1Graphs[4];
extern int AseGraphs[6];
extern int BimuGraph;
extern int BimutameGraphs[5];
extern int Pelt2Graphs[3];
extern int Bimutame2Graphs[2];
extern int Bimu2Graphs[2];
extern int IwaGraphs[3];
extern int Pelt3Graphs[3];

// ---- game scene sounds ---------------------------------------------------------------------
extern int StageMusicSound;
extern int Hit1Sound;
extern int Swing1Sound;
extern int BosuSound;
extern int BomSound;
extern int Hit2Sound;
extern int Bom2Sound;
extern int Swing2Sound;
extern int Bosu1Sound;
extern int PowerSound;
extern int Swing3Sound;
extern int Hit3Sound;
extern int Bom3Sound;
extern int DonSound;
extern int SiSound;
extern int StageClearSound;
extern int BossMusicSound;
extern int Pyoro35bSound;
extern int Gun09Sound;
extern int Gun11rSound;
extern int Asa01Sound;
extern int Asa02Sound;
extern int Asa03Sound;
extern int Goblin01Sound;
extern int Goblin02Sound;
extern int Goblinr01Sound;
extern int Goblinr02Sound;
extern int Kobo01Sound;
extern int Kobo02Sound;
extern int Kobo03Sound;
extern int Kobor01Sound;
extern int Kobor02Sound;
extern int Velko01Sound;
extern int Dorvan01Sound;
extern int Dorvan02Sound;
extern int Dorvan03Sound;
extern int Dorvan04Sound;
extern int ZenokeSound;
extern int Popo01Sounds[4];
extern int Popo02Sounds[4];
extern int Pelt01Sound;
extern int Pelt02Sound;
extern int Pelt03Sound;
extern int Pelt04Sound;
extern int Pelt05Sound;
extern int Pelt06Sound;
extern int Pelt07Sound;

// Every slot back to 0 (program start).
void ResetAssetSlots();
