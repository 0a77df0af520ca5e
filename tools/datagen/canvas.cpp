/*
 * Rasterizes shapes and pixel-font text into a Canvas's colour and coverage arrays. Every drawing
 * call ends in Plot, either directly or through FillRect. Plot enforces the canvas bounds and the
 * optional clip rectangle, replaces the colour and raises coverage by maximum. Text and TextInBox
 * share TextWidth for sizing, so a width they report matches what Text draws. TinyDigits uses a
 * separate 3 x 5 table and its own fixed advance.
 */
#include "canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace datagen {

namespace {

// 5 x 7 glyphs, one byte per row, the high bit of five the left pixel.
struct Glyph {
  char c;
  // Rows run top to bottom; bit 0x10 is the leftmost of the five columns and 0x01 the rightmost.
  uint8_t rows[7];
};
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}}, {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// Lowercase letters are folded to uppercase and the table is searched linearly. A character not in
// the table falls back to the last entry, the space, so it draws nothing but still advances the
// pen.
const Glyph* FindGlyph(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont) {
    if (g.c == c) return &g;
  }
  return &kFont[sizeof kFont / sizeof kFont[0] - 1];
}

// 3 x 5 digits, three bits per row.
constexpr uint8_t kTiny[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

// Each character takes 5 font pixels plus a 1-pixel gap, all times scale, and the trailing gap is
// dropped. For example, "AB" at scale 2 is 2*12-2 = 22.
int TextWidth(const std::string& text, int scale) {
  return text.empty() ? 0 : static_cast<int>(text.size()) * 6 * scale - scale;
}

// Sizes are multiplied as size_t so large canvases do not overflow int; every pixel starts with
// the background colour and the given coverage.
Canvas::Canvas(int w, int h, Rgb background, uint8_t coverage)
    : width(w), height(h), color(static_cast<size_t>(w) * h, background),
      alpha(static_cast<size_t>(w) * h, coverage) {}

// Colour is overwritten, but coverage only grows, so where shapes overlap the mask keeps the
// strongest coverage drawn there.
void Canvas::Plot(int x, int y, Rgb c, uint8_t a) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  // The clip applies only while clipW > 0; with the default zero width, only the canvas bounds
  // limit drawing.
  if (clipW > 0 && (x < clipX || y < clipY || x >= clipX + clipW || y >= clipY + clipH)) return;
  const size_t i = static_cast<size_t>(y) * width + x;
  color[i] = c;
  alpha[i] = std::max(alpha[i], a);
}

// The loops are clamped to the canvas, so off-canvas parts cost nothing, and a zero or negative w
// or h draws nothing.
void Canvas::FillRect(int x, int y, int w, int h, Rgb c, uint8_t a) {
  for (int yy = std::max(0, y); yy < std::min(height, y + h); ++yy)
    for (int xx = std::max(0, x); xx < std::min(width, x + w); ++xx) Plot(xx, yy, c, a);
}

// The four strips lie inside the rectangle and overlap at the corners, which is harmless because
// Plot is idempotent for one colour.
void Canvas::FrameRect(int x, int y, int w, int h, int t, Rgb c, uint8_t a) {
  FillRect(x, y, w, t, c, a);
  FillRect(x, y + h - t, w, t, c, a);
  FillRect(x, y, t, h, c, a);
  FillRect(x + w - t, y, t, h, c, a);
}

// Pixels are tested at their centres (x + 0.5). The +1 on the upper bounds catches pixels that the
// int truncation would drop. A zero or negative radius draws nothing.
void Canvas::FillEllipse(double cx, double cy, double rx, double ry, Rgb c, uint8_t a) {
  if (rx <= 0 || ry <= 0) return;
  for (int y = std::max(0, int(cy - ry)); y <= std::min(height - 1, int(cy + ry) + 1); ++y) {
    for (int x = std::max(0, int(cx - rx)); x <= std::min(width - 1, int(cx + rx) + 1); ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      if (dx * dx + dy * dy <= 1.0) Plot(x, y, c, a);
    }
  }
}

// Fills the pixels whose centres lie in the band from r - t to r, so the ring's thickness grows
// inward from radius r.
void Canvas::Ring(double cx, double cy, double r, double t, Rgb c, uint8_t a) {
  for (int y = std::max(0, int(cy - r - 1)); y <= std::min(height - 1, int(cy + r + 1)); ++y) {
    for (int x = std::max(0, int(cx - r - 1)); x <= std::min(width - 1, int(cx + r + 1)); ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      if (d <= r && d >= r - t) Plot(x, y, c, a);
    }
  }
}

// Stamps discs of diameter t, two per pixel of length. The length floor of 1 keeps steps at 2 or
// more for a zero-length line, so the division by steps never sees zero.
void Canvas::Line(double x0, double y0, double x1, double y1, double t, Rgb c, uint8_t a) {
  const double len = std::max(1.0, std::hypot(x1 - x0, y1 - y0));
  const int steps = static_cast<int>(len * 2);
  for (int i = 0; i <= steps; ++i) {
    const double f = double(i) / steps;
    FillEllipse(x0 + (x1 - x0) * f, y0 + (y1 - y0) * f, t / 2, t / 2, c, a);
  }
}

// f runs from 0 at row y0 to 1 at row y1-1: with y0=0 and y1=5 the rows get 0, .25, .5, .75 and 1.
// A one-row span gets the top colour. Rows are painted at full coverage.
void Canvas::VerticalGradient(int y0, int y1, Rgb top, Rgb bottom) {
  for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
    const double f = y1 > y0 + 1 ? double(y - y0) / (y1 - y0 - 1) : 0.0;
    const Rgb c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * f),
                static_cast<uint8_t>(top.g + (bottom.g - top.g) * f),
                static_cast<uint8_t>(top.b + (bottom.b - top.b) * f)};
    FillRect(0, y, width, 1, c, 255);
  }
}

// The pen advances 6*scale per character; the return value comes from TextWidth, not from the pen.
int Canvas::Text(int x, int y, int scale, const std::string& text, Rgb c, uint8_t a) {
  int pen = x;
  for (char ch : text) {
    const Glyph* g = FindGlyph(ch);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (g->rows[row] & (0x10 >> col)) FillRect(pen + col * scale, y + row * scale, scale, scale, c, a);
    pen += 6 * scale;
  }
  return TextWidth(text, scale);
}

// Scale starts at 1 and grows while the next scale still fits both width and height. Text too
// large even at scale 1 is still drawn, with negative centring offsets, and is cut by the canvas
// or clip.
void Canvas::TextInBox(int x, int y, int w, int h, const std::string& text, Rgb c, uint8_t a) {
  int scale = 1;
  while (TextWidth(text, scale + 1) <= w && 7 * (scale + 1) <= h) ++scale;
  const int tw = TextWidth(text, scale);
  Text(x + (w - tw) / 2, y + (h - 7 * scale) / 2, scale, text, c, a);
}

// Each digit is 3 pixels wide with a 1-pixel gap. A non-digit leaves a blank 4-pixel gap.
void Canvas::TinyDigits(int x, int y, const std::string& digits, Rgb c, uint8_t a) {
  int pen = x;
  for (char ch : digits) {
    if (ch >= '0' && ch <= '9') {
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if (kTiny[ch - '0'][row] & (4 >> col)) Plot(pen + col, y + row, c, a);
    }
    pen += 4;
  }
}

}  // namespace datagen
