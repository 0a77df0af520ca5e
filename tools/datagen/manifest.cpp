/*
 * Defines the data set as static tables: every image loader call with its file, mask and cell
 * grid, every image file with its pixel size, stored format and inversion flag, every sound with
 * its kind, and the six stage map files with their grid dimensions. A load names its files by the
 * same Windows path text that keys kImageFiles, and FindImageFile joins the two by exact string
 * match. Each count is taken from its array with sizeof, so rows can be added or removed without
 * touching a number. ToHostPath turns a table path into its forward-slash form.
 */
#include "manifest.h"

#include <cstring>

namespace datagen {

namespace {
// Short aliases keep each table row to one line. Being constexpr and in an unnamed namespace, they
// are local to this file, yet later code in namespace datagen still sees them unqualified.
constexpr LoadKind G = LoadKind::Graph;
// An M row names a mask, and in several rows the mask is the same path as the file, the
// self-masked case the header describes: BgejiGraph, SsiroGraph, GetsetGraph, TimeGraph and
// ComboGraph.
constexpr LoadKind M = LoadKind::Masked;
// A D row fills allNum, xNum, yNum, cellWidth and cellHeight; the G, M and P rows leave all five
// at zero, since the header reserves them for Divided.
constexpr LoadKind D = LoadKind::Divided;
// Only one row uses P, FpsmGraph, and its file is the single entry in kImageFiles with inverted
// set to false.
constexpr LoadKind P = LoadKind::Plain;
// Png and Bmp record how each file is stored; only the three fps files are Bmp.
constexpr ImageFormat Png = ImageFormat::Png;
constexpr ImageFormat Bmp = ImageFormat::Bmp;
}  // namespace

// Every loader call of every scene, in the order the scenes load them.
const ImageLoad kImageLoads[] = {
    // every scene: the frame-rate label
    {"FpsGraphs", "awp\\se\\fps.awp", "awp\\se\\fpsmasu.awp", D, 10, 10, 1, 8, 6},
    {"FpsmGraph", "awp\\se\\fpsm.awp", nullptr, P, 0, 0, 0, 0, 0},
    // title
    {"TitoruGraph", "awp\\se\\titoru.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"SutaGraphs", "awp\\se\\suta.awp", "awp\\se\\sutamasu.awp", D, 6, 1, 6, 256, 40},
    // opening, ending, staff roll
    {"OpGraph", "awp\\se\\op.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"EdGraph", "awp\\se\\ed.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[0]", "awp\\roru\\1.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[1]", "awp\\roru\\2.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[2]", "awp\\roru\\3.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[3]", "awp\\roru\\4.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[4]", "awp\\roru\\6.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[5]", "awp\\roru\\7.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StaffRollGraphs[6]", "awp\\se\\cg.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"SuteusiroGraph", "awp\\se\\suteusiro.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"SutemojiGraphs", "awp\\se\\sutemoji.awp", "awp\\se\\sutemoji.awp", D, 6, 1, 6, 307, 64},
    // records
    {"SenrekiGraph", "awp\\se\\senreki.awp", "awp\\se\\senrekimasu.awp", M, 0, 0, 0, 0, 0},
    {"HusiroGraph", "awp\\se\\husiro.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"SukoakazuGraphs", "awp\\se\\sukoakazu.awp", "awp\\se\\sukoakazumasu.awp", D, 10, 10, 1, 10, 12},
    // game scene, shared by the stages
    {"StageBackGraph(1)", "awp\\se\\husiro2.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StageBackGraph(2)", "awp\\se\\husiro3.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StageBackGraph(3)", "awp\\se\\husiro4.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"StageBackGraph(4,5)", "awp\\se\\husiro5.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"TreeGraph(0)", "awp\\se\\ki.awp", "awp\\se\\kimasu.awp", M, 0, 0, 0, 0, 0},
    {"TreeGraph(4,5)", "awp\\se\\ki2.awp", "awp\\se\\ki2masu.awp", M, 0, 0, 0, 0, 0},
    {"AsaGraphs", "awp\\asa\\asa.awp", "awp\\asa\\asamasu.awp", D, 56, 10, 6, 128, 128},
    {"MapTileGraphs(0,1)", "awp\\se\\map.awp", "awp\\se\\mapmasu.awp", D, 9, 9, 1, 32, 32},
    {"MapTileGraphs(2,3)", "awp\\se\\iwa.awp", "awp\\se\\iwamasu.awp", D, 9, 9, 1, 32, 32},
    {"MapTileGraphs(4,5)", "awp\\se\\mpa2.awp", "awp\\se\\map2masu.awp", D, 9, 9, 1, 32, 32},
    {"HpgGraph", "awp\\asa\\hpg.awp", "awp\\asa\\hpgmasu.awp", M, 0, 0, 0, 0, 0},
    {"GhpGraph", "awp\\asa\\ghp.awp", "awp\\asa\\ghpmasu.awp", M, 0, 0, 0, 0, 0},
    {"GspGraph", "awp\\asa\\gsp.awp", "awp\\asa\\gspmasu.awp", M, 0, 0, 0, 0, 0},
    {"BgejiGraph", "awp\\se\\bgeji.awp", "awp\\se\\bgeji.awp", M, 0, 0, 0, 0, 0},
    {"BgejinakaGraph", "awp\\se\\bgejinaka.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"SsiroGraph", "awp\\se\\ssiro.awp", "awp\\se\\ssiro.awp", M, 0, 0, 0, 0, 0},
    {"HitGraphs", "awp\\se\\hit.awp", "awp\\se\\hitmasu.awp", D, 6, 6, 1, 64, 64},
    {"DamekazuGraphs", "awp\\se\\damekazu.awp", "awp\\se\\damekazumasu.awp", D, 10, 10, 1, 16, 16},
    {"Hit2Graphs", "awp\\se\\hit2.awp", "awp\\se\\hit2masu.awp", D, 2, 2, 1, 64, 64},
    {"DamekazumasuGraphs", "awp\\se\\damekazumasu.awp", "awp\\se\\damekazumasu.awp", D, 10, 10, 1, 16, 16},
    {"BakuGraphs", "awp\\se\\baku.awp", "awp\\se\\bakumasu.awp", D, 7, 7, 1, 128, 128},
    {"SiroGraph", "awp\\se\\siro.awp", nullptr, G, 0, 0, 0, 0, 0},
    {"MaruGraph", "awp\\se\\maru.awp", "awp\\se\\marumasu.awp", M, 0, 0, 0, 0, 0},
    {"Hit3Graphs", "awp\\se\\hit3.awp", "awp\\se\\hitmasu.awp", D, 5, 5, 1, 64, 64},
    {"KuriamojiGraphs", "awp\\se\\kuriamoji.awp", "awp\\se\\kuriamojimasu.awp", D, 5, 1, 5, 150, 15},
    {"KuriakazuGraphs", "awp\\se\\kuriakazu.awp", "awp\\se\\kuriakazumasu.awp", D, 10, 10, 1, 15, 15},
    {"OraGraph", "awp\\asa\\o-ra.awp", "awp\\asa\\o-ramasu.awp", M, 0, 0, 0, 0, 0},
    {"GetsetGraph", "awp\\se\\getset.awp", "awp\\se\\getset.awp", M, 0, 0, 0, 0, 0},
    {"ContiGraph", "awp\\se\\conti.awp", "awp\\se\\contimasu.awp", M, 0, 0, 0, 0, 0},
    {"GeamoverGraph", "awp\\se\\geamover.awp", "awp\\se\\geamovemasur.awp", M, 0, 0, 0, 0, 0},
    {"TimeGraph", "awp\\se\\time.awp", "awp\\se\\time.awp", M, 0, 0, 0, 0, 0},
    {"ComboGraph", "awp\\se\\combo.awp", "awp\\se\\combo.awp", M, 0, 0, 0, 0, 0},
    {"HitgeijiGraph", "awp\\se\\hitgeiji.awp", "awp\\se\\hitgeijimasu.awp", M, 0, 0, 0, 0, 0},
    {"ContkazuGraphs", "awp\\se\\contkazu.awp", "awp\\se\\contkazumasu.awp", D, 11, 11, 1, 56, 56},
    {"KureGraphs", "awp\\se\\kure.awp", "awp\\se\\kuremasu.awp", D, 11, 11, 1, 24, 24},
    {"TimejikanGraphs", "awp\\se\\timejikan.awp", "awp\\se\\timejikan.awp", D, 10, 10, 1, 17, 14},
    {"HitkazuGraphs", "awp\\se\\hitkazu.awp", "awp\\se\\hitkazumasu.awp", D, 10, 10, 1, 24, 27},
    // game scene, enemies by stage
    {"Gobu1Graphs", "awp\\gobu\\gobu1.awp", "awp\\gobu\\gobu1masu.awp", D, 24, 8, 3, 48, 48},
    {"GoburidaGraphs", "awp\\gobu\\goburida.awp", "awp\\gobu\\goburidamasu.awp", D, 17, 10, 2, 128, 96},
    {"KoboGraphs", "awp\\kobo\\kobo.awp", "awp\\kobo\\kobomasu.awp", D, 54, 10, 6, 54, 54},
    {"FamiGraphs", "awp\\fami\\fami.awp", "awp\\fami\\famimasu.awp", D, 5, 5, 1, 32, 32},
    {"KoboriGraphs", "awp\\kobo\\kobori.awp", "awp\\kobo\\koborimasu.awp", D, 19, 10, 2, 96, 96},
    {"KobokemuriGraphs", "awp\\kobo\\kobokemuri.awp", "awp\\kobo\\kobokemurimasu.awp", D, 6, 6, 1, 96, 96},
    {"ZvelkoGraphs", "awp\\velko\\zvelko.awp", "awp\\velko\\zvelkomasu.awp", D, 14, 10, 2, 96, 96},
    {"DorubonGraphs", "awp\\dorubon\\dorubon.awp", "awp\\dorubon\\dorubonmasuku.awp", D, 8, 8, 1, 96, 96},
    {"DoruhiGraphs", "awp\\dorubon\\doruhi.awp", "awp\\dorubon\\doruhimasu.awp", D, 2, 2, 1, 24, 24},
    {"ZenoGraphs", "awp\\zeno\\zeno.awp", "awp\\zeno\\zenomasu.awp", D, 6, 6, 1, 80, 80},
    {"SutiGraphs", "awp\\suti\\suti.awp", "awp\\suti\\sutimasu.awp", D, 2, 2, 1, 48, 48},
    {"OkusukeGraphs", "awp\\okusuke\\okusuke.awp", "awp\\okusuke\\okusukemasu.awp", D, 24, 10, 3, 128, 128},
    {"OkusukeefeGraphs", "awp\\okusuke\\okusukeefe.awp", "awp\\okusuke\\okusukeefemasu.awp", D, 15, 10, 2, 128, 128},
    {"OkutamaGraphs", "awp\\okusuke\\okutama.awp", "awp\\okusuke\\okutamamasu.awp", D, 2, 2, 1, 64, 64},
    {"VelkoGraphs", "awp\\velko\\velko.awp", "awp\\velko\\velkomasu.awp", D, 14, 10, 2, 96, 96},
    {"PopoGraphs", "awp\\popo\\popo.awp", "awp\\popo\\popomasu.awp", D, 7, 4, 2, 32, 32},
    {"Pelt1Graphs", "awp\\pelt\\pelt1.awp", "awp\\pelt\\pelt1masu.awp", D, 4, 4, 1, 128, 128},
    {"AseGraphs", "awp\\pelt\\ase.awp", "awp\\pelt\\asemasu.awp", D, 6, 3, 2, 32, 32},
    {"BimuGraph", "awp\\pelt\\bimu.awp", "awp\\pelt\\bimumasu.awp", M, 0, 0, 0, 0, 0},
    {"BimutameGraphs", "awp\\pelt\\bimutame.awp", "awp\\pelt\\bimutamemasu.awp", D, 5, 5, 1, 32, 32},
    {"Pelt2Graphs", "awp\\pelt\\pelt2.awp", "awp\\pelt\\pelt2masu.awp", D, 3, 1, 3, 320, 240},
    {"Bimutame2Graphs", "awp\\pelt\\bimutame2.awp", "awp\\pelt\\bimutame2masu.awp", D, 2, 2, 1, 128, 128},
    {"Bimu2Graphs", "awp\\pelt\\bimu2.awp", "awp\\pelt\\bimu2masu.awp", D, 2, 1, 2, 400, 128},
    // image and mask names swapped for the rocks, as the game loads them
    {"IwaGraphs", "awp\\pelt\\iwamasu.awp", "awp\\pelt\\iwa.awp", D, 3, 3, 1, 24, 24},
    {"Pelt3Graphs", "awp\\pelt\\pelt3.awp", "awp\\pelt\\pelt3masu.awp", D, 3, 1, 3, 165, 240},
};
// Counted with sizeof, so the count follows the table. In a D row the grid is xNum by yNum cells
// and allNum may be fewer: GoburidaGraphs takes 17 cells from a 10 by 2 grid, so three of its 20
// are never cut, and KoboGraphs takes 54 of 10 by 6.
const size_t kImageLoadCount = sizeof kImageLoads / sizeof kImageLoads[0];

// Sizes: a divided image is its grid (hit3 shares hitmasu with hit and so
// takes hit's width); a single picture is the rectangle the game draws it
// into (full-screen pictures 640 x 480; the climbing stage's backdrop is
// drawn 960 high).
const ImageFile kImageFiles[] = {
    {"awp\\se\\fps.awp", 80, 6, Bmp, true},
    {"awp\\se\\fpsmasu.awp", 80, 6, Bmp, true},
    {"awp\\se\\fpsm.awp", 24, 12, Bmp, false},
    {"awp\\se\\titoru.awp", 640, 480, Png, true},
    {"awp\\se\\suta.awp", 256, 240, Png, true},
    {"awp\\se\\sutamasu.awp", 256, 240, Png, true},
    {"awp\\se\\op.awp", 640, 480, Png, true},
    {"awp\\se\\ed.awp", 640, 480, Png, true},
    {"awp\\roru\\1.awp", 640, 480, Png, true},
    {"awp\\roru\\2.awp", 640, 480, Png, true},
    {"awp\\roru\\3.awp", 640, 480, Png, true},
    {"awp\\roru\\4.awp", 640, 480, Png, true},
    {"awp\\roru\\6.awp", 640, 480, Png, true},
    {"awp\\roru\\7.awp", 640, 480, Png, true},
    {"awp\\se\\cg.awp", 640, 480, Png, true},
    {"awp\\se\\suteusiro.awp", 640, 480, Png, true},
    {"awp\\se\\sutemoji.awp", 307, 384, Png, true},
    {"awp\\se\\senreki.awp", 640, 480, Png, true},
    {"awp\\se\\senrekimasu.awp", 640, 480, Png, true},
    {"awp\\se\\husiro.awp", 640, 480, Png, true},
    {"awp\\se\\sukoakazu.awp", 100, 12, Png, true},
    {"awp\\se\\sukoakazumasu.awp", 100, 12, Png, true},
    {"awp\\se\\husiro2.awp", 640, 480, Png, true},
    {"awp\\se\\husiro3.awp", 640, 480, Png, true},
    {"awp\\se\\husiro4.awp", 640, 960, Png, true},
    {"awp\\se\\husiro5.awp", 640, 480, Png, true},
    {"awp\\se\\ki.awp", 202, 430, Png, true},
    {"awp\\se\\kimasu.awp", 202, 430, Png, true},
    {"awp\\se\\ki2.awp", 202, 430, Png, true},
    {"awp\\se\\ki2masu.awp", 202, 430, Png, true},
    {"awp\\asa\\asa.awp", 1280, 768, Png, true},
    {"awp\\asa\\asamasu.awp", 1280, 768, Png, true},
    {"awp\\se\\map.awp", 288, 32, Png, true},
    {"awp\\se\\mapmasu.awp", 288, 32, Png, true},
    {"awp\\se\\iwa.awp", 288, 32, Png, true},
    {"awp\\se\\iwamasu.awp", 288, 32, Png, true},
    {"awp\\se\\mpa2.awp", 288, 32, Png, true},
    {"awp\\se\\map2masu.awp", 288, 32, Png, true},
    {"awp\\asa\\hpg.awp", 184, 72, Png, true},
    {"awp\\asa\\hpgmasu.awp", 184, 72, Png, true},
    {"awp\\asa\\ghp.awp", 100, 8, Png, true},
    {"awp\\asa\\ghpmasu.awp", 100, 8, Png, true},
    {"awp\\asa\\gsp.awp", 100, 8, Png, true},
    {"awp\\asa\\gspmasu.awp", 100, 8, Png, true},
    {"awp\\se\\bgeji.awp", 302, 18, Png, true},
    {"awp\\se\\bgejinaka.awp", 300, 16, Png, true},
    {"awp\\se\\ssiro.awp", 100, 8, Png, true},
    {"awp\\se\\hit.awp", 384, 64, Png, true},
    {"awp\\se\\hitmasu.awp", 384, 64, Png, true},
    {"awp\\se\\damekazu.awp", 160, 16, Png, true},
    {"awp\\se\\damekazumasu.awp", 160, 16, Png, true},
    {"awp\\se\\hit2.awp", 128, 64, Png, true},
    {"awp\\se\\hit2masu.awp", 128, 64, Png, true},
    {"awp\\se\\baku.awp", 896, 128, Png, true},
    {"awp\\se\\bakumasu.awp", 896, 128, Png, true},
    {"awp\\se\\siro.awp", 640, 480, Png, true},
    {"awp\\se\\maru.awp", 128, 128, Png, true},
    {"awp\\se\\marumasu.awp", 128, 128, Png, true},
    {"awp\\se\\hit3.awp", 384, 64, Png, true},
    {"awp\\se\\kuriamoji.awp", 150, 75, Png, true},
    {"awp\\se\\kuriamojimasu.awp", 150, 75, Png, true},
    {"awp\\se\\kuriakazu.awp", 150, 15, Png, true},
    {"awp\\se\\kuriakazumasu.awp", 150, 15, Png, true},
    {"awp\\asa\\o-ra.awp", 251, 106, Png, true},
    {"awp\\asa\\o-ramasu.awp", 251, 106, Png, true},
    {"awp\\se\\getset.awp", 256, 64, Png, true},
    {"awp\\se\\conti.awp", 230, 45, Png, true},
    {"awp\\se\\contimasu.awp", 230, 45, Png, true},
    {"awp\\se\\geamover.awp", 640, 480, Png, true},
    {"awp\\se\\geamovemasur.awp", 640, 480, Png, true},
    {"awp\\se\\time.awp", 107, 16, Png, true},
    {"awp\\se\\combo.awp", 160, 54, Png, true},
    {"awp\\se\\hitgeiji.awp", 100, 14, Png, true},
    {"awp\\se\\hitgeijimasu.awp", 100, 14, Png, true},
    {"awp\\se\\contkazu.awp", 616, 56, Png, true},
    {"awp\\se\\contkazumasu.awp", 616, 56, Png, true},
    {"awp\\se\\kure.awp", 264, 24, Png, true},
    {"awp\\se\\kuremasu.awp", 264, 24, Png, true},
    {"awp\\se\\timejikan.awp", 170, 14, Png, true},
    {"awp\\se\\hitkazu.awp", 240, 27, Png, true},
    {"awp\\se\\hitkazumasu.awp", 240, 27, Png, true},
    {"awp\\gobu\\gobu1.awp", 384, 144, Png, true},
    {"awp\\gobu\\gobu1masu.awp", 384, 144, Png, true},
    {"awp\\gobu\\goburida.awp", 1280, 192, Png, true},
    {"awp\\gobu\\goburidamasu.awp", 1280, 192, Png, true},
    {"awp\\kobo\\kobo.awp", 540, 324, Png, true},
    {"awp\\kobo\\kobomasu.awp", 540, 324, Png, true},
    {"awp\\fami\\fami.awp", 160, 32, Png, true},
    {"awp\\fami\\famimasu.awp", 160, 32, Png, true},
    {"awp\\kobo\\kobori.awp", 960, 192, Png, true},
    {"awp\\kobo\\koborimasu.awp", 960, 192, Png, true},
    {"awp\\kobo\\kobokemuri.awp", 576, 96, Png, true},
    {"awp\\kobo\\kobokemurimasu.awp", 576, 96, Png, true},
    {"awp\\velko\\zvelko.awp", 960, 192, Png, true},
    {"awp\\velko\\zvelkomasu.awp", 960, 192, Png, true},
    {"awp\\dorubon\\dorubon.awp", 768, 96, Png, true},
    {"awp\\dorubon\\dorubonmasuku.awp", 768, 96, Png, true},
    {"awp\\dorubon\\doruhi.awp", 48, 24, Png, true},
    {"awp\\dorubon\\doruhimasu.awp", 48, 24, Png, true},
    {"awp\\zeno\\zeno.awp", 480, 80, Png, true},
    {"awp\\zeno\\zenomasu.awp", 480, 80, Png, true},
    {"awp\\suti\\suti.awp", 96, 48, Png, true},
    {"awp\\suti\\sutimasu.awp", 96, 48, Png, true},
    {"awp\\okusuke\\okusuke.awp", 1280, 384, Png, true},
    {"awp\\okusuke\\okusukemasu.awp", 1280, 384, Png, true},
    {"awp\\okusuke\\okusukeefe.awp", 1280, 256, Png, true},
    {"awp\\okusuke\\okusukeefemasu.awp", 1280, 256, Png, true},
    {"awp\\okusuke\\okutama.awp", 128, 64, Png, true},
    {"awp\\okusuke\\okutamamasu.awp", 128, 64, Png, true},
    {"awp\\velko\\velko.awp", 960, 192, Png, true},
    {"awp\\velko\\velkomasu.awp", 960, 192, Png, true},
    {"awp\\popo\\popo.awp", 128, 64, Png, true},
    {"awp\\popo\\popomasu.awp", 128, 64, Png, true},
    {"awp\\pelt\\pelt1.awp", 512, 128, Png, true},
    {"awp\\pelt\\pelt1masu.awp", 512, 128, Png, true},
    {"awp\\pelt\\ase.awp", 96, 64, Png, true},
    {"awp\\pelt\\asemasu.awp", 96, 64, Png, true},
    {"awp\\pelt\\bimu.awp", 210, 128, Png, true},
    {"awp\\pelt\\bimumasu.awp", 210, 128, Png, true},
    {"awp\\pelt\\bimutame.awp", 160, 32, Png, true},
    {"awp\\pelt\\bimutamemasu.awp", 160, 32, Png, true},
    {"awp\\pelt\\pelt2.awp", 320, 720, Png, true},
    {"awp\\pelt\\pelt2masu.awp", 320, 720, Png, true},
    {"awp\\pelt\\bimutame2.awp", 256, 128, Png, true},
    {"awp\\pelt\\bimutame2masu.awp", 256, 128, Png, true},
    {"awp\\pelt\\bimu2.awp", 400, 256, Png, true},
    {"awp\\pelt\\bimu2masu.awp", 400, 256, Png, true},
    {"awp\\pelt\\iwamasu.awp", 72, 24, Png, true},
    {"awp\\pelt\\iwa.awp", 72, 24, Png, true},
    {"awp\\pelt\\pelt3.awp", 165, 720, Png, true},
    {"awp\\pelt\\pelt3masu.awp", 165, 720, Png, true},
};
// Counted with sizeof. For a divided image the entry's size is xNum*cellWidth by yNum*cellHeight
// of its load: AsaGraphs gives 10*128 = 1280 by 6*128 = 768, and SutemojiGraphs, one column of
// six, gives 307 by 6*64 = 384. A mask shared by several loads, such as hitmasu, has a single
// entry here.
const size_t kImageFileCount = sizeof kImageFiles / sizeof kImageFiles[0];

// Mu rather than M, since M already names LoadKind::Masked from the unnamed namespace above and a
// second M in datagen would make every unqualified use ambiguous. A constexpr variable at
// namespace scope has internal linkage, so these also stay local to this file.
constexpr SoundKind E = SoundKind::Effect;
constexpr SoundKind V = SoundKind::Voice;
constexpr SoundKind Mu = SoundKind::Music;

// Fifty sounds, in order six music tracks, seventeen effects and twenty-seven voices. Only the
// path and the kind are recorded per sound, so nothing else about a sound is available from this
// table.
const SoundFile kSoundFiles[] = {
    {"ogg\\music\\01.mp3", Mu}, {"ogg\\music\\02.mp3", Mu}, {"ogg\\music\\03.mp3", Mu},
    {"ogg\\music\\04.mp3", Mu}, {"ogg\\music\\05.mp3", Mu}, {"ogg\\music\\06.mp3", Mu},
    {"ogg\\se\\hit1.wav", E},   {"ogg\\se\\swing1.wav", E}, {"ogg\\se\\bosu.wav", E},
    {"ogg\\se\\bom.wav", E},    {"ogg\\se\\hit2.wav", E},   {"ogg\\se\\bom2.wav", E},
    {"ogg\\se\\swing2.wav", E}, {"ogg\\se\\bosu1.wav", E},  {"ogg\\se\\power.wav", E},
    {"ogg\\se\\swing3.wav", E}, {"ogg\\se\\hit3.wav", E},   {"ogg\\se\\bom3.wav", E},
    {"ogg\\se\\don.wav", E},    {"ogg\\se\\si.wav", E},     {"ogg\\se\\pyoro35_b.wav", E},
    {"ogg\\se\\gun09.wav", E},  {"ogg\\se\\gun11_r.wav", E},
    {"ogg\\koe\\asa01.wav", V}, {"ogg\\koe\\asa02.wav", V}, {"ogg\\koe\\asa03.wav", V},
    {"ogg\\koe\\goblin01.wav", V}, {"ogg\\koe\\goblin02.wav", V},
    {"ogg\\koe\\goblinr01.wav", V}, {"ogg\\koe\\goblinr02.wav", V},
    {"ogg\\koe\\kobo01.wav", V}, {"ogg\\koe\\kobo02.wav", V}, {"ogg\\koe\\kobo03.wav", V},
    {"ogg\\koe\\kobor01.wav", V}, {"ogg\\koe\\kobor02.wav", V},
    {"ogg\\koe\\velko01.wav", V},
    {"ogg\\koe\\dorvan01.wav", V}, {"ogg\\koe\\dorvan02.wav", V},
    {"ogg\\koe\\dorvan03.wav", V}, {"ogg\\koe\\dorvan04.wav", V},
    {"ogg\\koe\\zenoke.wav", V},
    {"ogg\\koe\\popo01.wav", V}, {"ogg\\koe\\popo02.wav", V},
    {"ogg\\koe\\pelt01.wav", V}, {"ogg\\koe\\pelt02.wav", V}, {"ogg\\koe\\pelt03.wav", V},
    {"ogg\\koe\\pelt04.wav", V}, {"ogg\\koe\\pelt05.wav", V}, {"ogg\\koe\\pelt06.wav", V},
    {"ogg\\koe\\pelt07.wav", V},
};
// Counted with sizeof, giving 50 for the rows above.
const size_t kSoundFileCount = sizeof kSoundFiles / sizeof kSoundFiles[0];

// Indexed by stage, with each row's stage field equal to its index. Rows and columns match the
// grids BuildStageMap returns: 30 by 10,000 int32 cells, 300,000 in all, for a flat stage, and
// 1000 by 20, 20,000 cells, for the climbing stage 3. The bound is written out, so a seventh
// initializer would not compile and a missing sixth would be zero-filled with a null file.
const MapFile kMapFiles[6] = {
    {"map\\map.dat", 0, 30, 10000},  {"map\\map2.dat", 1, 30, 10000},
    {"map\\map3.dat", 2, 30, 10000}, {"map\\map4.dat", 3, 1000, 20},
    {"map\\map5.dat", 4, 30, 10000}, {"map\\map6.dat", 5, 30, 10000},
};

// Walks kImageFiles in order and returns the first entry whose path equals file exactly, byte for
// byte and case-sensitive, so the argument must be in the table's backslash form: a path already
// passed through ToHostPath finds nothing. file must not be null. The search is linear, one strcmp
// per entry.
const ImageFile* FindImageFile(const char* file) {
  for (size_t i = 0; i < kImageFileCount; ++i) {
    if (std::strcmp(kImageFiles[i].file, file) == 0) return &kImageFiles[i];
  }
  // Returned for any path the table does not list, such as a sound or map file.
  return nullptr;
}

// Copies the path, turning each backslash into a slash and leaving every other byte as it is, and
// truncates to fit: with outSize 4, "awp\\se" becomes "awp", because the loop stops when i + 1
// reaches 4 and the terminator goes into out[3]. windowsPath must be null-terminated.
void ToHostPath(const char* windowsPath, char* out, size_t outSize) {
  // With outSize 0 there is no room even for the terminator, and the write at the end would land
  // outside the buffer.
  if (outSize == 0) return;
  size_t i = 0;
  // Stopping while i + 1 < outSize keeps one byte free for the terminator.
  for (; windowsPath[i] != '\0' && i + 1 < outSize; ++i) {
    out[i] = windowsPath[i] == '\\' ? '/' : windowsPath[i];
  }
  // Written whether the loop ended at the source's end or at the buffer's limit, so out is
  // terminated whenever outSize is at least 1.
  out[i] = '\0';
}

}  // namespace datagen
