#include "art.h"

#include <cmath>
#include <cstring>
#include <string>

namespace datagen {

namespace {

// kGreen fills fully transparent pixels of see-through images that are not self-masked. kBlack
// starts self-masked images and opaque pictures.
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Keeps the text after the last backslash and before the first dot, so "img\\asa.bmp" gives "asa"
// and "a.b.bmp" gives "a". Only backslashes count as separators.
std::string BaseName(const char* file) {
  std::string s = file;
  const size_t slash = s.find_last_of('\\');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  const size_t dot = s.find('.');
  return dot == std::string::npos ? s : s.substr(0, dot);
}

// A colour of its own for every sheet, from its name.
Rgb TintOf(const std::string& name) {
  // This is 32-bit FNV-1a, and unsigned multiplication wraps mod 2^32. Each channel is 80 plus a
  // slice of the hash mod 160, so it falls in 80..239, never near black or white.
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return Rgb{static_cast<uint8_t>(80 + h % 160), static_cast<uint8_t>(80 + (h >> 8) % 160),
             static_cast<uint8_t>(80 + (h >> 16) % 160)};
}

// Halves each channel, so {60,120,230} becomes {30,60,115}.
Rgb Darker(Rgb c) { return Rgb{uint8_t(c.r / 2), uint8_t(c.g / 2), uint8_t(c.b / 2)}; }

// What a fighter's cell shows: the game's drawing code picks cells by
// action, so each cell is drawn in that action's pose.
enum class Pose { Stand, Walk, Jump, Fall, Land, Crouch, Attack, CrouchAttack, AirAttack, Dash, Hurt, Down, Sleep, Cast, Shoot };

struct CellPose {
  Pose pose;
  double phase;  // 0 to 1 through the action
};

// Phase runs linearly from first to last, so Range(Walk, 7, 5, 10) gives 2/5 = 0.4. A single-cell
// range (last <= first) gets phase 0 rather than a division by zero.
CellPose Range(Pose pose, int index, int first, int last) {
  return {pose, last > first ? double(index - first) / double(last - first) : 0.0};
}

// The pose of each cell of the fighter sheets, by the cells the game draws
// for each action.
CellPose PoseOfCell(const std::string& sheet, int i) {
  // Cells 16 and 43 to 46 match no rule and fall to the Stand pose at phase 0. In the Fall rule, i
  // % 2 gives phase 0 to cells 14 and 22 and phase 1 to cells 15 and 23.
  if (sheet == "asa") {
    if (i <= 4) return Range(Pose::Stand, i, 0, 4);
    if (i <= 10) return Range(Pose::Walk, i, 5, 10);
    if (i == 11) return {Pose::Land, 0};
    if (i == 12 || i == 17) return {Pose::Jump, 0};
    if (i == 13 || (i >= 18 && i <= 21)) return {Pose::Jump, 1};
    if (i == 14 || i == 15 || i == 22 || i == 23) return Range(Pose::Fall, i % 2, 0, 1);
    if (i >= 24 && i <= 31) return Range(Pose::Attack, i, 24, 31);
    if (i == 32) return {Pose::Hurt, 0};
    if (i == 33) return {Pose::Hurt, 1};
    if (i == 34) return {Pose::Down, 0};
    if (i >= 35 && i <= 42) return Range(Pose::AirAttack, i, 35, 42);
    if (i == 47 || i == 48) return Range(Pose::Crouch, i, 47, 48);
    if (i >= 49 && i <= 53) return Range(Pose::CrouchAttack, i, 49, 53);
    if (i >= 54) return Range(Pose::Dash, i, 54, 55);
    return {Pose::Stand, 0};
  }
  // The sheet repeats in bands of eight: cells 0–2 walk, 3–6 attack and 7 is hurt. PoseSheet
  // colours each band differently.
  if (sheet == "gobu1") {
    const int k = i % 8;
    if (k <= 2) return Range(Pose::Walk, k, 0, 2);
    if (k <= 6) return Range(Pose::Attack, k, 3, 6);
    return {Pose::Hurt, 0};
  }
  // Any cell outside walk (6–11) and cast (13–16) alternates between Stand phase 0 and 1 by
  // parity.
  if (sheet == "goburida") {
    if (i >= 6 && i <= 11) return Range(Pose::Walk, i, 6, 11);
    if (i >= 13 && i <= 16) return Range(Pose::Cast, i, 13, 16);
    return Range(Pose::Stand, i % 2, 0, 1);
  }
  // Below cell 51 the sheet repeats in bands of 17: the first cell sleeps, 1–8 stand, 9–12 walk,
  // and 13–16 stand at phase 0.
  if (sheet == "kobo") {
    if (i >= 51) return {Pose::Hurt, 0};
    const int k = i % 17;
    if (k == 0) return {Pose::Sleep, 0};
    if (k <= 8) return Range(Pose::Stand, k, 1, 8);
    if (k <= 12) return Range(Pose::Walk, k, 9, 12);
    return {Pose::Stand, 0};
  }
  if (sheet == "kobori") {
    if (i <= 8) return Range(Pose::Stand, i, 0, 8);
    if (i <= 11) return Range(Pose::Walk, i, 9, 11);
    if (i <= 17) return Range(Pose::Attack, i, 12, 17);
    return {Pose::Hurt, 0};
  }
  // Both names share one layout: 0–5 stand, 6–9 walk, and everything after attacks.
  if (sheet == "zvelko" || sheet == "velko") {
    if (i <= 5) return Range(Pose::Stand, i, 0, 5);
    if (i <= 9) return Range(Pose::Walk, i, 6, 9);
    return Range(Pose::Attack, i, 10, 13);
  }
  if (sheet == "zeno") {
    if (i <= 2) return Range(Pose::Stand, i, 0, 2);
    return Range(Pose::Walk, i, 3, 5);
  }
  // Shoot phase runs across cells 4 to 23, and PoseFigure grows the muzzle flash with it.
  if (sheet == "okusuke") {
    if (i <= 3) return Range(Pose::Stand, i, 0, 3);
    return Range(Pose::Shoot, i, 4, 23);
  }
  if (sheet == "pelt1") {
    if (i == 0) return {Pose::Stand, 0};
    if (i <= 2) return Range(Pose::Walk, i, 1, 2);
    return {Pose::Shoot, 1};
  }
  if (sheet == "pelt2") {
    if (i == 0) return {Pose::Stand, 0};
    return {Pose::Shoot, i == 1 ? 0.0 : 1.0};
  }
  // Every cell gets the same pose. The Jump case in PoseFigure ignores phase, so 0.5 changes
  // nothing.
  if (sheet == "pelt3") return {Pose::Jump, 0.5};
  // Any sheet not listed above gets Stand at phase 0.
  return {Pose::Stand, 0};
}

// One figure facing right (the way images are stored) in a pose; the same
// figure on every cell of a sheet, so that only the pose changes.
void PoseFigure(Canvas& cv, int x, int y, int w, int h, CellPose cp, Rgb tint, bool weapon) {
  // t is the stroke width: 7% of the cell width, but never under 2 px. Feet sit at 96% of the cell
  // height, and cx is the cell's horizontal centre.
  const Rgb dark = Darker(tint);
  const Rgb steel{220, 220, 230};
  const double t = std::max(2.0, w * 0.07);
  const double feet = y + h * 0.96, cx = x + w * 0.5;
  const double ph = cp.phase;
  // Height of the hips above the feet, the body's lean (radians, + forward)
  // and where the limbs point.
  double hip = h * 0.32, lean = 0.0;
  // These are the defaults for any pose that does not override them. Angles use sin for x and cos
  // for y, with y growing down, so 0 points down, positive angles point forward (+x) and about
  // 3.14 points up.
  double legA = 0.15, legB = -0.15, knee = 0.0;  // leg angles from straight down
  double arm = 0.6, arm2 = -0.4;                   // arm angles from straight down, + forward
  // sin(ph * 6.28) completes one cycle over the action, so Stand and Walk look nearly the same at
  // phase 0 and 1. At Walk phase 0.25, legA is 0.5, legB is -0.5, arm is -0.2 and arm2 is 0.5.
  // Attack swings arm from -2.4 at phase 0 to 1.6 at phase 1.
  switch (cp.pose) {
    case Pose::Stand: legA = 0.12; legB = -0.12; arm = 0.3 + 0.15 * std::sin(ph * 6.28); break;
    case Pose::Walk: legA = 0.5 * std::sin(ph * 6.28); legB = -legA; arm = -legA + 0.3; arm2 = legA; break;
    case Pose::Jump: hip = h * 0.36; legA = 0.9; legB = 0.2; knee = 1.4; arm = 2.6; arm2 = 2.2; break;
    case Pose::Fall: hip = h * 0.38; legA = 0.35; legB = -0.35; arm = 2.2; arm2 = -2.0; break;
    case Pose::Land: hip = h * 0.2; legA = 0.7; legB = -0.5; knee = 1.2; arm = 1.0; break;
    case Pose::Crouch: hip = h * 0.16 - ph * h * 0.03; legA = 0.9; legB = -0.6; knee = 1.5; arm = 0.8; break;
    case Pose::Attack: lean = 0.15; legA = 0.45; legB = -0.3; arm = -2.4 + ph * 4.0; arm2 = -0.6; break;
    case Pose::CrouchAttack: hip = h * 0.16; lean = 0.25; legA = 0.9; legB = -0.6; knee = 1.5; arm = 0.6 + ph * 1.2; break;
    case Pose::AirAttack: hip = h * 0.36; legA = 0.9; legB = 0.3; knee = 1.3; arm = -2.0 + ph * 4.2; arm2 = -1.2; break;
    case Pose::Dash: hip = h * 0.3; lean = 1.0; legA = -0.9; legB = -1.3; arm = 1.6; arm2 = -1.5; break;
    case Pose::Hurt: lean = -0.5 - 0.3 * ph; legA = 0.35; legB = -0.1; arm = -2.0; arm2 = -2.6; break;
    case Pose::Down: break;
    case Pose::Sleep: hip = h * 0.14; lean = 0.6; legA = 1.3; legB = 1.1; knee = 1.6; arm = 1.2; break;
    case Pose::Cast: legA = 0.25; legB = -0.25; arm = 2.8 - ph * 0.5; arm2 = -2.8 + ph * 0.5; break;
    case Pose::Shoot: legA = 0.3; legB = -0.3; arm = 1.57; arm2 = -0.3; break;
  }
  // The Down pose draws its own lying figure and returns before the upright limbs, torso and
  // effects.
  if (cp.pose == Pose::Down) {
    // Lying on the ground, head to the back.
    const double gy = feet - h * 0.08;
    cv.Line(cx + w * 0.3, gy, cx - w * 0.1, gy, t * 1.6, tint);
    cv.Line(cx + w * 0.3, gy, cx + w * 0.45, gy - h * 0.04, t, dark);
    cv.FillEllipse(cx - w * 0.22, gy - h * 0.03, w * 0.11, h * 0.07, tint);
    cv.Line(cx, gy, cx + w * 0.05, gy - h * 0.12, t * 0.8, dark);
    return;
  }
  const double hx = cx, hy = feet - hip;
  // Draws two half-length segments. The second segment's direction is angle - bend, so a negative
  // bend turns it further forward.
  auto limb = [&](double ax, double ay, double angle, double bend, double len, double th, Rgb c) {
    // Two segments: the second turns by `bend`; angles from straight down, + toward +x.
    const double mx = ax + std::sin(angle) * len / 2, my = ay + std::cos(angle) * len / 2;
    const double a2 = angle - bend;
    cv.Line(ax, ay, mx, my, th, c);
    cv.Line(mx, my, mx + std::sin(a2) * len / 2, my + std::cos(a2) * len / 2, th, c);
  };
  // The length never drops below 0.315h, even for low hips. Crouch at hip 0.16h still gets legs of
  // normal length, folded by the knee bend.
  const double legLen = std::max(hip, h * 0.3) * 1.05;
  // The front leg's lower half turns forward by 0.8 knee and the back leg's turns back by 0.6
  // knee. For Jump (legA 0.9, knee 1.4), the front shin points at 2.02 rad, forward and up.
  limb(hx, hy, legA, -knee * 0.8, legLen, t, dark);
  limb(hx, hy, legB, knee * 0.6, legLen, t, dark);
  // The torso from the hips up along the lean.
  const double torso = h * 0.3;
  // sx,sy is the shoulder point, 0.3h from the hips along the lean. A lean of 0 is straight up
  // because cos is subtracted.
  const double sx = hx + std::sin(lean) * torso, sy = hy - std::cos(lean) * torso;
  cv.Line(hx, hy, sx, sy, t * 2.2, tint);
  // The head sits 0.1h beyond the shoulders along the lean. The eye is pushed toward +x so the
  // figure faces right, and the +1 keeps its radii above zero on small cells.
  cv.FillEllipse(sx + std::sin(lean) * h * 0.1, sy - std::cos(lean) * h * 0.1, w * 0.12, h * 0.11, tint);
  cv.FillEllipse(sx + std::sin(lean) * h * 0.1 + w * 0.06, sy - std::cos(lean) * h * 0.1 - h * 0.02,
                 w * 0.025 + 1, h * 0.025 + 1, kWhite);
  // The back arm is drawn before the front arm so that the front arm covers it where they cross.
  // Its zero bend makes it straight.
  limb(sx, sy, arm2, 0.0, h * 0.26, t * 0.8, dark);
  const double armLen = h * 0.26;
  const double ex = sx + std::sin(arm) * armLen, ey = sy + std::cos(arm) * armLen;
  cv.Line(sx, sy, ex, ey, t * 0.8, dark);
  const bool swinging = cp.pose == Pose::Attack || cp.pose == Pose::CrouchAttack || cp.pose == Pose::AirAttack;
  if (weapon) {
    // The blade starts at the hand, ex,ey. x is scaled by w and y by h, so on non-square cells it
    // does not lie exactly along the arm.
    cv.Line(ex, ey, ex + std::sin(arm) * w * 0.3, ey + std::cos(arm) * h * 0.3, t * 0.7, steel);
  }
  if (swinging) {
    // The arc the blow has swept so far.
    for (double a = -2.4; a < arm; a += 0.25) {
      cv.FillEllipse(sx + std::sin(a) * armLen * 1.9, sy + std::cos(a) * armLen * 1.9, t * 0.5, t * 0.5,
                     Rgb{255, 255, 180});
    }
  }
  if (cp.pose == Pose::Shoot) {
    // The flash radius grows from 0.04w at phase 0 to 0.10w at phase 1.
    cv.FillEllipse(ex + w * 0.06, ey, w * (0.04 + 0.06 * ph), h * (0.04 + 0.06 * ph), Rgb{255, 240, 120});
  }
  if (cp.pose == Pose::Dash) {
    // Three 2-px speed lines run from near the cell's left edge to 0.2w behind the hips. They sit
    // at hip height and 0.1h and 0.2h above it.
    for (int k = 0; k < 3; ++k) cv.Line(x + w * 0.05, hy - h * 0.1 * k, hx - w * 0.2, hy - h * 0.1 * k, 2, kWhite);
  }
  if (cp.pose == Pose::Hurt) {
    cv.FillEllipse(sx + w * 0.2, sy - h * 0.2, w * 0.05, h * 0.05, Rgb{255, 80, 80});
  }
  if (cp.pose == Pose::Sleep) cv.Text(int(cx + w * 0.2), int(y + h * 0.2), 1, "Z", kWhite);
}

// Cell i sits at column i % xNum and row i / xNum. With xNum 8, cell 10 is column 2, row 1. The
// clip is set to each cell's rectangle before its figure is drawn.
void PoseSheet(Canvas& cv, const ImageLoad& l, const std::string& sheet, Rgb tint, bool weapon) {
  for (int i = 0; i < l.allNum; ++i) {
    const int x = (i % l.xNum) * l.cellWidth, y = (i / l.xNum) * l.cellHeight;
    const CellPose cp = PoseOfCell(sheet, i);
    cv.ClipTo(x, y, l.cellWidth, l.cellHeight);
    // Sheets that hold three enemy types give each its own colour.
    int band = 0;
    if (sheet == "gobu1") band = i / 8;
    // Each kobo hurt cell takes band i - 51, so cell 51 matches band 0's colour and 52 matches
    // band 1's.
    if (sheet == "kobo") band = i >= 51 ? i - 51 : i / 17;
    // Each band shifts the channels by 70, 150 and 40, wrapping at 256. Tint {100,100,100} becomes
    // {170,250,140} in band 1 and {240,144,180} in band 2. Band 0 keeps the plain tint.
    const Rgb bandTint{uint8_t((tint.r + 70 * band) % 256), uint8_t((tint.g + 150 * band) % 256),
                       uint8_t((tint.b + 40 * band) % 256)};
    PoseFigure(cv, x, y, l.cellWidth, l.cellHeight, cp, band ? bandTint : tint, weapon);
  }
  cv.ClipTo(0, 0, 0, 0);
}

// A round creature (hoppers, floaters, fliers): wings when asked.
void Creature(Canvas& cv, int x, int y, int w, int h, int index, Rgb tint, bool wings) {
  // The body's centre bobs by up to 5% of h with the cell index. The wings are drawn first so the
  // body covers their roots.
  const double cx = x + w * 0.5, cy = y + h * (0.55 + 0.05 * std::sin(index * 1.3));
  if (wings) {
    const double flap = std::sin(index * 1.6) * h * 0.25;
    cv.Line(cx, cy, x + w * 0.06, cy - flap, std::max(2.0, h * 0.1), Darker(tint));
    cv.Line(cx, cy, x + w * 0.94, cy - flap, std::max(2.0, h * 0.1), Darker(tint));
  }
  cv.FillEllipse(cx, cy, w * 0.3, h * 0.3, tint);
  cv.FillEllipse(cx + w * 0.12, cy - h * 0.08, w * 0.06 + 1, h * 0.06 + 1, kWhite);
}

// Flashes, rings and glows: the cell index sets the size.
void Burst(Canvas& cv, int x, int y, int w, int h, int index, int count, Rgb tint) {
  // f runs from 1/(count+1) to count/(count+1). With count 6, cell 0 has f = 1/7 and its radius is
  // 0.48 × min(w,h) × about 0.44. The eight spokes sit 45° apart and rotate 0.3 rad per cell.
  const double f = (index + 1.0) / (count + 1.0);
  const double cx = x + w * 0.5, cy = y + h * 0.5, r = std::min(w, h) * 0.48 * (0.35 + 0.65 * f);
  for (int k = 0; k < 8; ++k) {
    const double a = k * 3.14159265 / 4 + index * 0.3;
    cv.Line(cx, cy, cx + std::cos(a) * r, cy + std::sin(a) * r, std::max(2.0, r * 0.12), tint);
  }
  cv.FillEllipse(cx, cy, r * 0.45, r * 0.45, kWhite);
}

// Calls draw once per cell in the same row-major layout as PoseSheet, passing the cell index.
// Unlike PoseSheet, it sets no clip.
void Sheet(Canvas& cv, const ImageLoad& l, void (*draw)(Canvas&, int, int, int, int, int, Rgb),
           Rgb tint) {
  for (int i = 0; i < l.allNum; ++i) {
    const int x = (i % l.xNum) * l.cellWidth, y = (i / l.xNum) * l.cellHeight;
    draw(cv, x, y, l.cellWidth, l.cellHeight, i, tint);
  }
}

// Text cells: one string per cell, centred.
void TextCells(Canvas& cv, const ImageLoad& l, const char* const* texts, Rgb c) {
  // texts must hold at least allNum entries, since one is read for each cell. Each box is inset by
  // 1 px on every side.
  for (int i = 0; i < l.allNum; ++i) {
    const int x = (i % l.xNum) * l.cellWidth, y = (i / l.xNum) * l.cellHeight;
    cv.TextInBox(x + 1, y + 1, l.cellWidth - 2, l.cellHeight - 2, texts[i], c);
  }
}

// Cell i shows offset + step × i. Cells shorter than 7 px use TinyDigits, placed (cellWidth - 3) /
// 2 from the cell's left edge, and taller cells use TextInBox.
void DigitCells(Canvas& cv, const ImageLoad& l, Rgb c, int offset = 0, int step = 1) {
  for (int i = 0; i < l.allNum; ++i) {
    const int x = (i % l.xNum) * l.cellWidth, y = (i / l.xNum) * l.cellHeight;
    const std::string text = std::to_string(offset + step * i);
    if (l.cellHeight < 7) {
      cv.TinyDigits(x + (l.cellWidth - 3) / 2, y, text, c);
    } else {
      cv.TextInBox(x, y, l.cellWidth, l.cellHeight, text, c);
    }
  }
}

// A full-screen picture with a caption.
Canvas Picture(const ImageFile& f, Rgb top, Rgb bottom, const std::string& caption,
               const std::string& sub) {
  // The canvas is fully opaque. The caption box spans y 60 to 190 and the subtitle box y 210 to
  // 250.
  Canvas cv(f.width, f.height, top, 255);
  cv.VerticalGradient(0, f.height, top, bottom);
  // Kept above the title menu, which is drawn from y 311 down.
  cv.TextInBox(40, 60, f.width - 80, 130, caption, kWhite);
  if (!sub.empty()) cv.TextInBox(80, 210, f.width - 160, 40, sub, Rgb{255, 240, 160});
  return cv;
}

// A stage backdrop: sky and far hills. It carries no text: the game tiles
// it across the view, where a caption would scroll by in the sky.
Canvas Backdrop(const ImageFile& f, Rgb sky, Rgb ground) {
  Canvas cv(f.width, f.height, sky, 255);
  // The gradient runs toward sky / 3 + 150, which is lighter. Each channel stays at most 235, so
  // it cannot overflow.
  cv.VerticalGradient(0, f.height, sky, Rgb{uint8_t(sky.r / 3 + 150), uint8_t(sky.g / 3 + 150),
                                            uint8_t(sky.b / 3 + 150)});
  for (int k = 0; k < 5; ++k) {
    // Five hills, 140 px apart from x = 64, centred at 78% of the height.
    cv.FillEllipse(64 + 140 * k, f.height * 0.78, 120, f.height * 0.22, ground);
  }
  // A climbing backdrop gets rungs so the climb shows.
  for (int yy = 60; f.height > 480 && yy < f.height; yy += 120) {
    cv.FillRect(0, yy, f.width, 2, Darker(sky));
  }
  return cv;
}

// Tiles are laid in one row at x = 32 × i, using neither xNum nor cellWidth. Tile 0 is a greener
// grass tile with a 6-px green top, and each later tile darkens by 6 per index (4 for blue).
void Tiles(Canvas& cv, const ImageLoad& l, Rgb base) {
  for (int i = 0; i < l.allNum; ++i) {
    const int x = i * 32;
    const Rgb c = i == 0 ? Rgb{uint8_t(base.r / 2 + 40), uint8_t(std::min(255, base.g + 60)), uint8_t(base.b / 2)}
                         : Rgb{uint8_t(base.r - i * 6), uint8_t(base.g - i * 6), uint8_t(base.b - i * 4)};
    cv.FillRect(x, 0, 32, 32, c);
    cv.FrameRect(x, 0, 32, 32, 1, Darker(c));
    if (i == 0) cv.FillRect(x, 0, 32, 6, Rgb{60, 200, 60});
  }
}

void Bar(Canvas& cv, Rgb c) {
  // The top third, at least one row, is lightened by 60 per channel and capped at 255.
  cv.FillRect(0, 0, cv.width, cv.height, c);
  cv.FillRect(0, 0, cv.width, std::max(1, cv.height / 3), Rgb{uint8_t(std::min(255, c.r + 60)),
                                                               uint8_t(std::min(255, c.g + 60)),
                                                               uint8_t(std::min(255, c.b + 60))});
}

// These adapters match Sheet's function-pointer signature, fixing the wings flag or the burst
// count.
void Blob(Canvas& cv, int x, int y, int w, int h, int i, Rgb t) { Creature(cv, x, y, w, h, i, t, false); }
void Winged(Canvas& cv, int x, int y, int w, int h, int i, Rgb t) { Creature(cv, x, y, w, h, i, t, true); }
void Burst6(Canvas& cv, int x, int y, int w, int h, int i, Rgb t) { Burst(cv, x, y, w, h, i, 6, t); }
void Explosion(Canvas& cv, int x, int y, int w, int h, int i, Rgb) {
  // The radius grows by 4% of the smaller side per cell, and the outer colour's green drops by 20
  // per cell.
  const double r = std::min(w, h) * (0.2 + 0.04 * i);
  cv.FillEllipse(x + w / 2.0, y + h / 2.0, r, r, Rgb{255, uint8_t(200 - i * 20), 40});
  cv.FillEllipse(x + w / 2.0, y + h / 2.0, r * 0.6, r * 0.6, Rgb{255, 255, 200});
}
void Smoke(Canvas& cv, int x, int y, int w, int h, int i, Rgb) {
  // The column's top rises by 0.15h per cell, and puffs are drawn every 10 px up from 0.95h. With
  // h of 64, cell 0 gets one puff and cell 5 gets six.
  const double top = h * (0.9 - 0.15 * i);
  for (double yy = h * 0.95; yy > top; yy -= 10) {
    cv.FillEllipse(x + w / 2.0 + std::sin(yy * 0.1) * 6, y + yy, w * 0.22, 12, Rgb{170, 160, 150});
  }
}
void Orb(Canvas& cv, int x, int y, int w, int h, int i, Rgb t) {
  // Odd cells are 5% larger, so alternating cells pulse.
  cv.FillEllipse(x + w / 2.0, y + h / 2.0, w * (0.3 + 0.05 * (i % 2)), h * (0.3 + 0.05 * (i % 2)), t);
  cv.FillEllipse(x + w / 2.0, y + h / 2.0, w * 0.15, h * 0.15, kWhite);
}
void Drop(Canvas& cv, int x, int y, int w, int h, int i, Rgb) {
  // Cells 0–2 shift left and 3–5 shift right, and i % 3 picks up, level or down. The streak runs
  // from the centre toward the opposite side, twice that offset.
  const double dx = (i < 3 ? -1 : 1) * w * 0.15, dy = ((i % 3) - 1) * h * 0.15;
  cv.FillEllipse(x + w / 2.0, y + h / 2.0, w * 0.18, h * 0.18, Rgb{150, 200, 255});
  cv.Line(x + w / 2.0, y + h / 2.0, x + w / 2.0 - dx * 2, y + h / 2.0 - dy * 2, 3, Rgb{200, 230, 255});
}
void Rock(Canvas& cv, int x, int y, int w, int h, int i, Rgb) {
  cv.FillEllipse(x + w / 2.0, y + h / 2.0, w * (0.3 + 0.05 * i), h * 0.35, Rgb{130, 110, 90});
}
void BeamCell(Canvas& cv, int x, int y, int w, int h, int i, Rgb t) {
  // The band thickens by 0.1h per cell and is centred vertically. A white core one third as thick
  // runs through its middle.
  const double th = h * (0.35 + 0.1 * i);
  cv.FillRect(x, int(y + (h - th) / 2), w, int(th), t);
  cv.FillRect(x, int(y + h / 2.0 - th / 6), w, int(th / 3), kWhite);
}

}  // namespace

Canvas DrawImage(const ImageLoad& l, const ImageFile& f) {
  const std::string name = BaseName(l.file);
  const Rgb tint = TintOf(name);
  // An image is self-masked when its mask names the same file as the image itself.
  const bool self = l.mask != nullptr && std::strcmp(l.mask, l.file) == 0;
  // Self-masked images and sprites start see-through; pictures start opaque.
  const bool clear = self || l.kind != LoadKind::Graph;
  // Self-masked canvases start black and other see-through ones start green, both at alpha 0.
  // Graph images start opaque black.
  Canvas cv(f.width, f.height, clear ? (self ? kBlack : kGreen) : kBlack, clear ? 0 : 255);

  if (name == "fps") {
    DigitCells(cv, l, Rgb{255, 255, 0});
  } else if (name == "fpsm") {
    cv.Text(3, 3, 1, "FPS", Rgb{255, 255, 0});
  } else if (name == "titoru") {
    cv = Picture(f, Rgb{20, 30, 90}, Rgb{200, 80, 40}, "GRALT", "PRESS Z");
  } else if (name == "suta") {
    static const char* const kTexts[] = {"LEVEL", "EASY", "NORMAL", "HARD", "START", "RECORDS"};
    TextCells(cv, l, kTexts, Rgb{255, 255, 255});
  } else if (name == "op") {
    cv = Picture(f, Rgb{10, 10, 40}, Rgb{60, 40, 90}, "OPENING", "PRESS Z TO START");
  } else if (name == "ed") {
    cv = Picture(f, Rgb{80, 60, 20}, Rgb{250, 200, 120}, "ENDING", "THANK YOU FOR PLAYING");
  } else if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') {
    cv = Picture(f, Rgb{0, 0, 0}, Rgb{30, 30, 60}, std::string("STAFF ") + name, "GRALT TEAM");
  } else if (name == "cg") {
    cv = Picture(f, Rgb{60, 0, 60}, Rgb{255, 180, 220}, "NEW RECORD!", "CONGRATULATIONS");
  } else if (name == "suteusiro") {
    // The stage card hides the whole screen, the stage starting under it.
    cv = Canvas(f.width, f.height, kBlack, 255);
    cv.VerticalGradient(0, f.height, Rgb{5, 5, 20}, Rgb{30, 30, 60});
    cv.FillRect(0, 190, f.width, 100, Rgb{10, 10, 30});
    cv.FillRect(0, 190, f.width, 4, kWhite);
    cv.FillRect(0, 286, f.width, 4, kWhite);
  } else if (name == "sutemoji") {
    static const char* const kTexts[] = {"STAGE 1", "STAGE 2", "STAGE 3", "STAGE 4", "STAGE 5", "FINAL"};
    TextCells(cv, l, kTexts, kWhite);
  } else if (name == "senreki") {
    cv = Canvas(f.width, f.height, Rgb{20, 20, 50}, 255);
    cv.VerticalGradient(0, f.height, Rgb{20, 20, 60}, Rgb{60, 20, 40});
    cv.TextInBox(120, 10, 400, 50, "RECORDS", kWhite);
    // Ten record slots in two columns of five, at x 180 and 468 and 80 px apart from y 81. The
    // labels sit 40 px left of each slot.
    for (int j = 0; j < 10; ++j) {
      const int x0 = j < 5 ? 180 : 468, y0 = 81 + 80 * (j % 5);
      cv.Text(x0 - 40, y0 + 2, 1, std::to_string(j + 1) + ".", Rgb{255, 220, 120});
      cv.Text(x0 - 40, y0 + 18, 1, "T", Rgb{160, 160, 200});
      cv.Text(x0 - 40, y0 + 34, 1, "C", Rgb{160, 160, 200});
    }
  } else if (name == "husiro") {
    cv = Backdrop(f, Rgb{90, 150, 230}, Rgb{60, 140, 60});
  } else if (name == "husiro2") {
    cv = Backdrop(f, Rgb{40, 60, 120}, Rgb{40, 90, 60});
  } else if (name == "husiro3") {
    cv = Backdrop(f, Rgb{90, 70, 60}, Rgb{110, 90, 70});
  } else if (name == "husiro4") {
    cv = Backdrop(f, Rgb{30, 30, 70}, Rgb{70, 70, 100});
  } else if (name == "husiro5") {
    cv = Backdrop(f, Rgb{150, 80, 60}, Rgb{90, 50, 40});
  } else if (name == "sukoakazu" || name == "kuriakazu" || name == "hitkazu") {
    DigitCells(cv, l, name == "hitkazu" ? Rgb{255, 200, 60} : kWhite);
  } else if (name == "damekazu") {
    DigitCells(cv, l, Rgb{255, 120, 60});
  } else if (name == "damekazumasu" || name == "timejikan") {
    DigitCells(cv, l, kWhite);
  } else if (name == "contkazu") {
    // Entry e is shown with e counted from ten down: 10, 9, ... 0.
    DigitCells(cv, l, Rgb{255, 255, 120}, 10, -1);
  } else if (name == "kure") {
    static const char* const kTexts[] = {"C", "N", "T", "0", "1", "2", "3", "4", "5", "6", "7"};
    TextCells(cv, l, kTexts, Rgb{200, 255, 200});
  } else if (name == "ki" || name == "ki2") {
    const Rgb leaf = name == "ki" ? Rgb{40, 140, 50} : Rgb{150, 90, 40};
    cv.FillRect(86, 180, 30, 250, Rgb{100, 70, 40});
    cv.FillEllipse(101, 120, 95, 115, leaf);
    cv.FillEllipse(70, 170, 60, 60, Darker(leaf));
  } else if (name == "asa") {
    PoseSheet(cv, l, name, Rgb{60, 120, 230}, true);
  } else if (name == "map") {
    Tiles(cv, l, Rgb{150, 110, 70});
  } else if (name == "iwa" && l.cellWidth == 32) {
    Tiles(cv, l, Rgb{130, 130, 140});
  } else if (name == "mpa2") {
    Tiles(cv, l, Rgb{170, 90, 80});
  } else if (name == "hpg") {
    // Drawn over the score, whose digits fill the top 12 rows of its left
    // 120 columns: the panel leaves that strip clear.
    constexpr int kScoreRows = 14;
    // The panel is drawn with alpha 160.
    cv.FillRect(0, kScoreRows, f.width, f.height - kScoreRows, Rgb{20, 20, 40}, 160);
    cv.FrameRect(0, kScoreRows, f.width, f.height - kScoreRows, 2, kWhite);
    cv.Text(10, 32, 1, "HP", Rgb{255, 120, 120});
    cv.Text(10, 56, 1, "SP", Rgb{120, 160, 255});
  } else if (name == "ghp") {
    Bar(cv, Rgb{220, 40, 40});
  } else if (name == "gsp") {
    Bar(cv, Rgb{40, 90, 230});
  } else if (name == "bgeji") {
    cv.FrameRect(0, 0, f.width, f.height, 1, kWhite);
  } else if (name == "bgejinaka") {
    Bar(cv, Rgb{240, 140, 20});
  } else if (name == "ssiro") {
    cv.FillRect(0, 0, f.width, f.height, kWhite);
  } else if (name == "hitgeiji") {
    Bar(cv, Rgb{240, 220, 40});
  } else if (name == "hit" || name == "hit3") {
    // Both are cut by hit's mask: same shapes, their own colours.
    const Rgb c = name == "hit" ? Rgb{255, 230, 80} : Rgb{120, 220, 255};
    // The six 64-px cells are fixed here rather than taken from l. The last cell is a dark ellipse
    // instead of a burst.
    for (int i = 0; i < 6; ++i) {
      if (i == 5) {
        cv.FillEllipse(i * 64 + 32, 32, 26, 20, Darker(c));
      } else {
        Burst6(cv, i * 64, 0, 64, 64, i, c);
      }
    }
  } else if (name == "hit2") {
    Sheet(cv, l, Burst6, Rgb{255, 80, 80});
  } else if (name == "baku") {
    Sheet(cv, l, Explosion, tint);
  } else if (name == "siro") {
    cv = Canvas(f.width, f.height, kWhite, 255);
  } else if (name == "maru") {
    cv.Ring(64, 64, 60, 8, Rgb{255, 255, 160});
  } else if (name == "kuriamoji") {
    static const char* const kTexts[] = {"HP BONUS", "COMBO BONUS", "NO CHARGE", "TIME BONUS", "SCORE"};
    TextCells(cv, l, kTexts, Rgb{255, 230, 120});
  } else if (name == "o-ra") {
    cv.FillEllipse(125, 53, 124, 50, Rgb{255, 200, 60}, 255);
    cv.FillEllipse(150, 53, 90, 34, Rgb{255, 250, 200}, 255);
  } else if (name == "getset") {
    cv.TextInBox(0, 0, f.width, f.height, "GET SET", kWhite);
  } else if (name == "conti") {
    cv.TextInBox(0, 0, f.width, f.height, "CONTINUE?", kWhite);
  } else if (name == "geamover") {
    cv.FillRect(0, 0, f.width, f.height, kBlack, 200);
    cv.TextInBox(60, 180, 520, 120, "GAME OVER", Rgb{255, 60, 60});
  } else if (name == "time") {
    cv.TextInBox(0, 0, 80, f.height, "TIME", kWhite);
  } else if (name == "combo") {
    cv.TextInBox(40, 0, f.width - 40, 20, "COMBO", kWhite);
  } else if (name == "gobu1" || name == "goburida" || name == "kobo" || name == "kobori" ||
             name == "zvelko" || name == "velko" || name == "zeno" || name == "okusuke" ||
             name == "pelt1" || name == "pelt2" || name == "pelt3") {
    // Every fighter except kobo and zeno carries a weapon.
    PoseSheet(cv, l, name, tint, name != "kobo" && name != "zeno");
  } else if (name == "fami" || name == "dorubon") {
    Sheet(cv, l, Winged, tint);
  } else if (name == "popo" || name == "suti") {
    Sheet(cv, l, Blob, tint);
  } else if (name == "kobokemuri") {
    Sheet(cv, l, Smoke, tint);
  } else if (name == "doruhi" || name == "okutama" || name == "bimutame" || name == "bimutame2") {
    Sheet(cv, l, Orb, tint);
  } else if (name == "okusukeefe") {
    Sheet(cv, l, Burst6, Rgb{255, 120, 255});
  } else if (name == "ase") {
    Sheet(cv, l, Drop, tint);
  } else if (name == "bimu") {
    // A single cell covering the whole image, drawn at index 0.
    BeamCell(cv, 0, 0, f.width, f.height, 0, Rgb{255, 80, 200});
  } else if (name == "bimu2") {
    Sheet(cv, l, BeamCell, Rgb{255, 60, 60});
  } else if (name == "iwamasu") {
    Sheet(cv, l, Rock, tint);
  } else {
    // Any unknown name is written in its own tint across the image.
    cv.TextInBox(0, 0, f.width, f.height, name, tint);
  }

  if (self) {
    // Brightness is the opacity: white where drawn, black elsewhere.
    for (size_t i = 0; i < cv.color.size(); ++i) cv.color[i] = Rgb{cv.alpha[i], cv.alpha[i], cv.alpha[i]};
  } else if (clear) {
    // Only pixels with alpha exactly 0 become green; partly transparent pixels keep their colour.
    for (size_t i = 0; i < cv.color.size(); ++i)
      if (cv.alpha[i] == 0) cv.color[i] = kGreen;
  }
  return cv;
}

}  // namespace datagen
