// Writes a few small valid images into the seed folders of the image fuzz
// targets: image_seeds <folder> (sub-folders per target are made by the caller).
#include <cstdio>
#include <string>

#include "image_fixtures.h"

namespace {
// A path that can't be opened is skipped silently, so one bad seed doesn't stop the rest.
void Write(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  std::vector<uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  for (int bits : {1, 4, 8}) {
    BmpSpec s;
    s.width = 7;
    s.height = 3;
    s.bitCount = bits;
    s.palette = palette;
    s.clrUsed = 4;
    // 21 values of index 1 fill the 7 by 3 pixels; a width of 7 leaves each row padded at 1, 4 and
    // 8 bits alike.
    s.bits = PackBmpRows(7, 3, bits, std::vector<uint32_t>(21, 1));
    Write(dir + "/bmp" + std::to_string(bits) + ".bmp", MakeBmp(s));
  }
  for (int bits : {16, 24, 32}) {
    BmpSpec s;
    s.width = 5;
    // A negative height makes a top-down bitmap of 2 rows; its 10 values fill 5 by 2 pixels.
    s.height = -2;
    s.bitCount = bits;
    s.bits = PackBmpRows(5, -2, bits, std::vector<uint32_t>(10, 0x1234));
    Write(dir + "/bmp" + std::to_string(bits) + ".bmp", MakeBmp(s));
  }
  BmpSpec rle;
  rle.width = 6;
  rle.height = 2;
  rle.bitCount = 8;
  rle.compression = 1;
  rle.palette = palette;
  rle.bits = {3, 1, 0, 3, 2, 3, 1, 0, 0, 0, 2, 2, 0, 2, 1, 0, 1};
  Write(dir + "/rle8.bmp", MakeBmp(rle));
  // 63 and 189 bytes are 9 by 7 pixels at one and three components; neither side is a multiple of
  // 8, so the edge blocks are partial.
  Write(dir + "/grey.jpg", MakeJpeg(9, 7, 1, Bytes(63, 0x77), 80));
  Write(dir + "/colour.jpg", MakeJpeg(9, 7, 3, Bytes(189, 0x99), 80));
  // 18 samples are 3 by 2 pixels of three samples each; below, 12 are two samples each and 16 are
  // four each at 2 by 2.
  Write(dir + "/rgb.png", MakePng(3, 2, 2, 8, std::vector<uint16_t>(18, 5)));
  Write(dir + "/palette.png", MakePng(3, 2, 3, 4, {0, 1, 2, 3, 0, 1}, palette, {0, 0x80}));
  Write(dir + "/greyalpha.png", MakePng(3, 2, 4, 8, std::vector<uint16_t>(12, 5)));
  Write(dir + "/rgb16.png", MakePng(2, 2, 6, 16, std::vector<uint16_t>(16, 0x1234)));
  // Once made every PNG reader allocate what its text chunk claimed (1.8 GB).
  Write(dir + "/long_text_chunk.png", PngWithLongTextChunk());
  Write(dir + "/image.bgra", MakeBgra(2, 2, false, std::vector<uint16_t>(16, 3)));
  Write(dir + "/image16.bgra", MakeBgra(2, 2, true, std::vector<uint16_t>(16, 0x1234)));
  return 0;
}
