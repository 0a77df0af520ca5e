#pragma once
// A small RGB + coverage canvas with the shapes and the built-in pixel font
// the generated pictures are drawn with.
#include <cstdint>
#include <string>
#include <vector>

namespace datagen {

struct Rgb {
  uint8_t r, g, b;
};

struct Canvas {
  int width = 0, height = 0;
  std::vector<Rgb> color;
  std::vector<uint8_t> alpha;  // coverage: becomes the mask
  // Drawing stays inside this rectangle while clipW > 0 (one cell of a sheet).
  int clipX = 0, clipY = 0, clipW = 0, clipH = 0;
  void ClipTo(int x, int y, int w, int h) { clipX = x, clipY = y, clipW = w, clipH = h; }

  Canvas(int w, int h, Rgb background, uint8_t coverage);
  void Plot(int x, int y, Rgb c, uint8_t a = 255);
  void FillRect(int x, int y, int w, int h, Rgb c, uint8_t a = 255);
  void FrameRect(int x, int y, int w, int h, int thickness, Rgb c, uint8_t a = 255);
  void FillEllipse(double cx, double cy, double rx, double ry, Rgb c, uint8_t a = 255);
  void Ring(double cx, double cy, double r, double thickness, Rgb c, uint8_t a = 255);
  void Line(double x0, double y0, double x1, double y1, double thickness, Rgb c, uint8_t a = 255);
  void VerticalGradient(int y0, int y1, Rgb top, Rgb bottom);
  // Text in the 5 x 7 font, each font pixel scale x scale; returns the width.
  int Text(int x, int y, int scale, const std::string& text, Rgb c, uint8_t a = 255);
  // The largest scale that fits the box, centred in it.
  void TextInBox(int x, int y, int w, int h, const std::string& text, Rgb c, uint8_t a = 255);
  // Digits in the 3 x 5 font for the smallest cells.
  void TinyDigits(int x, int y, const std::string& digits, Rgb c, uint8_t a = 255);
};

int TextWidth(const std::string& text, int scale);

}  // namespace datagen
