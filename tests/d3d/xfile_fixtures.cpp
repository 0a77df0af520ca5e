/*
 * Builds X-format model data in memory and on disk for the tests. XBinaryWriter appends
 * little-endian tokens after a 16-byte header whose float width also decides how every later float
 * list is written; each token method returns the writer so that calls chain, and Data hands back
 * the bytes gathered so far. The text builders assemble whole models with streams and snprintf,
 * including a textured animated box, a grid of any triangle count and runs of braces or counts
 * that stress the parser. CheckerBmp writes an uncompressed 24-bit bitmap, and WriteAnimatedModel
 * saves a model beside the texture that it names.
 */
#include "xfile_fixtures.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

// The header is 16 bytes either way; float64_ then makes Floats write 8 or 4 bytes per value, so
// the header and the lists always agree.
XBinaryWriter::XBinaryWriter(bool float64) : float64_(float64) {
  data_ = float64 ? "xof 0303bin 0064" : "xof 0303bin 0032";
}

// Low byte first: 0x1234 is written as 34 then 12.
void XBinaryWriter::U16(uint16_t v) {
  data_ += static_cast<char>(v & 0xFF);
  data_ += static_cast<char>(v >> 8);
}

// Low byte first: 0x01020304 is written as 04 03 02 01.
void XBinaryWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) data_ += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Tag 1, a 32-bit length and the bytes with no terminator; "Mesh" adds 2 + 4 + 4 = 10 bytes.
XBinaryWriter& XBinaryWriter::Name(const std::string& name) {
  U16(1);
  U32(static_cast<uint32_t>(name.size()));
  data_ += name;
  return *this;
}

// Tag 2, the length, the text, then a 16-bit terminator token that is not counted in the length.
XBinaryWriter& XBinaryWriter::String(const std::string& text, uint16_t terminator) {
  U16(2);
  U32(static_cast<uint32_t>(text.size()));
  data_ += text;
  U16(terminator);
  return *this;
}

// Tag 3 and one 32-bit value, 6 bytes in all.
XBinaryWriter& XBinaryWriter::Integer(uint32_t value) {
  U16(3);
  U32(value);
  return *this;
}

// Tag 5 and the same sixteen bytes, 0x10 to 0x1F, on every call.
XBinaryWriter& XBinaryWriter::Guid() {
  U16(5);
  for (int i = 0; i < 16; ++i) data_ += static_cast<char>(0x10 + i);
  return *this;
}

XBinaryWriter& XBinaryWriter::Integers(std::initializer_list<uint32_t> values) {
  return Integers(std::vector<uint32_t>(values));
}

// Tag 6, a count, then every value in 4 bytes, so n values take 6 + 4n bytes; the count is the
// list's real length.
XBinaryWriter& XBinaryWriter::Integers(const std::vector<uint32_t>& values) {
  U16(6);
  U32(static_cast<uint32_t>(values.size()));
  for (uint32_t v : values) U32(v);
  return *this;
}

XBinaryWriter& XBinaryWriter::Floats(std::initializer_list<double> values) {
  return Floats(std::vector<double>(values));
}

// Tag 7 and the real count; doubles are written as their 64-bit pattern, low word first, and
// otherwise each value is narrowed to float and its 32-bit pattern written.
XBinaryWriter& XBinaryWriter::Floats(const std::vector<double>& values) {
  U16(7);
  U32(static_cast<uint32_t>(values.size()));
  for (double v : values) {
    if (float64_) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      U32(static_cast<uint32_t>(bits));
      U32(static_cast<uint32_t>(bits >> 32));
    } else {
      const float f = static_cast<float>(v);
      uint32_t bits;
      std::memcpy(&bits, &f, 4);
      U32(bits);
    }
  }
  return *this;
}

XBinaryWriter& XBinaryWriter::Open() { return Token(10); }
XBinaryWriter& XBinaryWriter::Close() { return Token(11); }
XBinaryWriter& XBinaryWriter::Token(uint16_t id) {
  U16(id);
  return *this;
}
// No tag and no length, so any bytes at all can be placed in the stream.
XBinaryWriter& XBinaryWriter::Bytes(const std::string& bytes) {
  data_ += bytes;
  return *this;
}

std::string XTextFile(const std::string& body) { return "xof 0303txt 0032\n" + body; }

namespace {

// A box mesh of 24 vertices (four per side, each side its own normal and
// texture corners), centred at (cx, cy, cz).
std::string BoxMesh(const std::string& name, float cx, float cy, float cz, float sx, float sy, float sz,
                    const std::string& material) {
  // n is the side's outward normal; u and v span its plane.
  struct Side {
    float n[3];
    float u[3];
    float v[3];
  };
  // Each side: its normal and two in-plane axes, corners going round so
  // that the quads are clockwise seen from outside.
  const Side sides[6] = {
      {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, 1}, {-1, 0, 0}, {0, 1, 0}},
      {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{-1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
  };
  // Each corner is n + a x u + b x v, so for the first side corner (-1, 1) is (0,0,-1) + (-1,0,0)
  // + (0,1,0) = (-1, 1, -1), a corner of the box from -1 to 1 before scaling by sx, sy and sz.
  const float corner[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
  // Texture corners follow the same corner order and repeat on every side.
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::ostringstream s;
  s << "Mesh " << name << " {\n 24;\n";
  for (int f = 0; f < 6; ++f)
    for (int c = 0; c < 4; ++c) {
      float p[3];
      for (int k = 0; k < 3; ++k)
        p[k] = sides[f].n[k] + corner[c][0] * sides[f].u[k] + corner[c][1] * sides[f].v[k];
      // Every vertex ends ";,", except the 24th, which ends ";;" to close the list.
      s << " " << cx + p[0] * sx << ";" << cy + p[1] * sy << ";" << cz + p[2] * sz << ";"
        << (f == 5 && c == 3 ? ";\n" : ",\n");
    }
  s << " 6;\n";
  for (int f = 0; f < 6; ++f)
    s << " 4;" << 4 * f << "," << 4 * f + 1 << "," << 4 * f + 2 << "," << 4 * f + 3 << (f == 5 ? ";;\n" : ";,\n");
  s << " MeshNormals {\n  6;\n";
  for (int f = 0; f < 6; ++f)
    s << "  " << sides[f].n[0] << ";" << sides[f].n[1] << ";" << sides[f].n[2] << (f == 5 ? ";;\n" : ";,\n");
  s << "  6;\n";
  // Each corner of side f takes normal f, one normal per side.
  for (int f = 0; f < 6; ++f) s << "  4;" << f << "," << f << "," << f << "," << f << (f == 5 ? ";;\n" : ";,\n");
  s << " }\n MeshTextureCoords {\n  24;\n";
  for (int f = 0; f < 6; ++f)
    for (int c = 0; c < 4; ++c) s << "  " << uv[c][0] << ";" << uv[c][1] << (f == 5 && c == 3 ? ";;\n" : ";,\n");
  // One material, six face indexes all 0, then the caller's reference text such as "{ Skin }".
  s << " }\n MeshMaterialList {\n  1;\n  6;\n  0,0,0,0,0,0;;\n  " << material << "\n }\n}\n";
  return s.str();
}

// Rotation keys about an axis at times 0, 25, 50, 75, 100 for five angles
// in degrees.
std::string RotationKeys(float ax, float ay, float az, const float (&degrees)[5]) {
  std::ostringstream s;
  // Type 0 with five keys, each written as time;4;w,x,y,z with w first.
  s << "  AnimationKey {\n   0;\n   5;\n";
  for (int i = 0; i < 5; ++i) {
    // Half the angle in radians: 90 degrees gives 45, so w = 0.7071 and the axis is scaled by
    // 0.7071.
    const double half = degrees[i] * (M_PI / 180.0) / 2;
    s << "   " << i * 25 << ";4;" << std::cos(half) << "," << ax * std::sin(half) << "," << ay * std::sin(half)
      << "," << az * std::sin(half) << (i == 4 ? ";;;\n" : ";;,\n");
  }
  s << "  }\n";
  return s.str();
}

}  // namespace

std::string AnimatedModelText(const std::string& texture) {
  std::ostringstream s;
  // Arm is nested inside Body, and its box is centred 40 below the arm frame's origin at (80, 20,
  // 0), so it hangs from that point; Body turns a full 360 degrees about y, Arm swings from 0 to
  // 40 and back through -40 about x, and a type 2 key holds Arm at (80, 20, 0) at times 0 and 100,
  // the same place as its frame matrix.
  s << "xof 0303txt 0032\n"
       "// A box robot: a textured body and a swinging arm.\n"
       "template Header {\n <3D82AB43-62DA-11cf-AB39-0020AF71E433>\n WORD major;\n WORD minor;\n DWORD flags;\n}\n"
       "Header {\n 1;\n 0;\n 1;\n}\n"
       "Material Skin {\n 1.000000;1.000000;1.000000;1.000000;;\n 8.000000;\n 0.300000;0.300000;0.300000;;\n"
       " 0.000000;0.000000;0.000000;;\n TextureFilename {\n  \""
    << texture
    << "\";\n }\n}\n"
       "Material Metal {\n 0.600000;0.700000;0.900000;1.000000;;\n 20.000000;\n 0.500000;0.500000;0.500000;;\n"
       " 0.000000;0.000000;0.000000;;\n}\n"
       "Frame Body {\n FrameTransformMatrix {\n  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;\n }\n"
    << BoxMesh("BodyMesh", 0, 0, 0, 60, 60, 60, "{ Skin }")
    << " Frame Arm {\n  FrameTransformMatrix {\n"
       "   1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,80.0,20.0,0.0,1.0;;\n  }\n"
    << BoxMesh("ArmMesh", 0, -40, 0, 15, 50, 15, "{ Metal }")
    << " }\n}\n"
       "AnimationSet Walk {\n Animation {\n  { Body }\n"
    << RotationKeys(0, 1, 0, {0, 90, 180, 270, 360}) << " }\n Animation {\n  { Arm }\n"
    << RotationKeys(1, 0, 0, {0, 40, 0, -40, 0})
    << "  AnimationKey {\n   2;\n   2;\n   0;3;80.0,20.0,0.0;;,\n   100;3;80.0,20.0,0.0;;;\n  }\n }\n}\n";
  return s.str();
}

std::string BinaryModel(bool float64) {
  XBinaryWriter w(float64);
  // Token 31 opens the template block for Header, which the parser test shows is skipped with
  // everything up to its close.
  w.Token(31).Name("Header").Open().Guid().Name("WORD").Name("major").Token(20).Close();
  // Eleven floats: face colour 4, power 5, specular 3 and emissive 3.
  w.Name("Material").Name("Mat").Open().Floats({1, 1, 1, 1, 5, 0, 0, 0, 0, 0, 0});
  w.Name("TextureFilename").Open().String("t.bmp").Close().Close();
  w.Name("Frame").Name("Bone").Open().Name("FrameTransformMatrix").Open();
  w.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}).Close();
  // Four vertices as twelve floats, with a GUID between the mesh's name and its block.
  w.Name("Mesh").Name("M").Guid().Open().Integers({4}).Floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  // A face count of 2 as a lone integer, then a triangle (3; 0,1,2) and a quad (4; 0,1,2,3) in one
  // list.
  w.Integer(2).Integers({3, 0, 1, 2, 4, 0, 1, 2, 3});
  // A skinned mesh has a normal per vertex.
  w.Name("MeshNormals").Open().Integers({4}).Floats({0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1});
  // Here the normals' face count opens the list instead of standing alone.
  w.Integers({2, 3, 0, 1, 2, 4, 0, 1, 2, 3}).Close();
  w.Name("MeshTextureCoords").Open().Integers({4}).Floats({0, 0, 1, 0, 1, 1, 0, 1}).Close();
  // One material and two face indexes, both 0, then a reference to Mat by name.
  w.Name("MeshMaterialList").Open().Integers({1, 2, 0, 0}).Open().Name("Mat").Close().Close();
  // Two weights, on vertices 0 and 3; the 18 floats that follow are the two weights and a 16-value
  // offset matrix.
  w.Name("SkinWeights").Open().String("Bone").Integers({2, 0, 3});
  w.Floats({0.5, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Close();
  // Closes the mesh, then the frame Bone.
  w.Close().Close();
  w.Name("AnimationSet").Name("Go").Open().Name("Animation").Open().Open().Name("Bone").Close();
  // Two rotation keys with w first: the identity at time 0 and (0,1,0,0), a half turn about x, at
  // time 10.
  w.Name("AnimationKey").Open().Integers({0, 2, 0, 4}).Floats({1, 0, 0, 0}).Integers({10, 4}).Floats({0, 1, 0, 0});
  w.Close().Close().Close();
  return w.Data();
}

std::string LargeMeshText(int triangles) {
  // A grid of cells: two triangles per cell, (columns + 1) x (rows + 1) vertices.
  const int cells = (triangles + 1) / 2;
  int columns = static_cast<int>(std::sqrt(static_cast<double>(cells)));
  if (columns < 1) columns = 1;
  const int rows = (cells + columns - 1) / columns;
  const int vertices = (columns + 1) * (rows + 1);
  char line[160];
  std::string faces;
  std::snprintf(line, sizeof line, "  %d;\n", triangles);
  faces += line;
  int written = 0;
  // Both loops stop once the count is reached, so an odd count writes only the first half of the
  // last cell.
  for (int r = 0; r < rows && written < triangles; ++r)
    for (int c = 0; c < columns && written < triangles; ++c) {
      // Rows hold columns + 1 vertices; with 2 columns the first cell's corners are 0, 1, 3 and 4.
      const int k00 = r * (columns + 1) + c, k10 = k00 + 1, k01 = k00 + columns + 1, k11 = k01 + 1;
      for (int half = 0; half < 2 && written < triangles; ++half) {
        ++written;
        // Only the final face ends ";;", closing the face list.
        const char* end = written == triangles ? ";;" : ";,";
        if (half == 0)
          std::snprintf(line, sizeof line, "  3;%d,%d,%d%s\n", k00, k10, k01, end);
        else
          std::snprintf(line, sizeof line, "  3;%d,%d,%d%s\n", k01, k10, k11, end);
        faces += line;
      }
    }

  std::string s;
  s.reserve(static_cast<size_t>(triangles) * 120);
  s += "xof 0303txt 0032\n";
  s += "Material Grey {\n 0.800000;0.800000;0.800000;1.000000;;\n 10.000000;\n 0.200000;0.200000;0.200000;;\n"
       " 0.000000;0.000000;0.000000;;\n}\n";
  s += "Frame Ground {\n FrameTransformMatrix {\n  1.000000,0.000000,0.000000,0.000000,0.000000,1.000000,0.000000,"
       "0.000000,0.000000,0.000000,1.000000,0.000000,0.000000,0.000000,0.000000,1.000000;;\n }\n";
  std::snprintf(line, sizeof line, " Mesh Grid {\n  %d;\n", vertices);
  s += line;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const bool last = r == rows && c == columns;
      // x and z are centred on zero in steps of 1.5, and y is a gentle sine-by-cosine height.
      std::snprintf(line, sizeof line, "  %f;%f;%f;%s\n", c * 1.5 - columns * 0.75,
                    std::sin(c * 0.3) * std::cos(r * 0.2), r * 1.5 - rows * 0.75, last ? ";" : ",");
      s += line;
    }
  s += faces;
  std::snprintf(line, sizeof line, "  MeshNormals {\n   %d;\n", vertices);
  s += line;
  for (int i = 0; i < vertices; ++i) {
    // Every normal points up the y axis.
    std::snprintf(line, sizeof line, "   %f;%f;%f;%s\n", 0.0, 1.0, 0.0, i + 1 == vertices ? ";" : ",");
    s += line;
  }
  s += faces;  // the normals' faces repeat the mesh's
  s += "  }\n";
  std::snprintf(line, sizeof line, "  MeshTextureCoords {\n   %d;\n", vertices);
  s += line;
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const bool last = r == rows && c == columns;
      // Texture coordinates go from 0 to 1 across the columns and the rows.
      std::snprintf(line, sizeof line, "   %f;%f;%s\n", static_cast<double>(c) / columns,
                    static_cast<double>(r) / rows, last ? ";" : ",");
      s += line;
    }
  s += "  }\n  MeshMaterialList {\n   1;\n   1;\n   0;;\n   { Grey }\n  }\n }\n}\n";
  return s;
}

// No spaces, so the count braces form a single text token.
std::string CloseBraceRunText(int count) { return XTextFile(std::string(static_cast<size_t>(count), '}')); }

std::string BracePairRunText(int count) {
  std::string body;
  // Each pair closes and then opens again, with no name between.
  for (int i = 0; i < count; ++i) body += "}{";
  return XTextFile(body);
}

std::string CountsWithoutListsBinary(int count) {
  XBinaryWriter w;
  // Each object is 20 bytes; its count is the bytes left after it.
  for (int i = 0; i < count; ++i) w.Name("Mesh").Open().Integer(static_cast<uint32_t>(20 * (count - i - 1) + 2)).Close();
  return w.Data();
}

std::vector<unsigned char> CheckerBmp(int width, int height, int cell, uint32_t rgbA, uint32_t rgbB) {
  // Rows are padded to a multiple of 4 bytes: width 10 gives 30 bytes, padded to 32.
  const int rowBytes = (width * 3 + 3) & ~3;
  const uint32_t imageSize = static_cast<uint32_t>(rowBytes * height);
  // A 14-byte file header and a 40-byte info header, then the pixels; the zero fill leaves
  // compression and the remaining fields at 0.
  std::vector<unsigned char> b(54 + imageSize, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, 54 + imageSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  // One plane and 24 bits per pixel.
  b[26] = 1;
  b[28] = 24;
  put32(34, imageSize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Cell parity picks the colour, so the top-left cell takes rgbA.
      const uint32_t rgb = ((x / cell + y / cell) % 2) ? rgbB : rgbA;
      // Bitmap rows run bottom-up, so image row y is stored at row height - 1 - y.
      unsigned char* p = &b[54 + static_cast<size_t>(height - 1 - y) * rowBytes + static_cast<size_t>(x) * 3];
      // Stored blue, green, red: the low byte of rgb goes first.
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
    }
  return b;
}

bool WriteAnimatedModel(const std::string& folder) {
  const std::string model = AnimatedModelText();
  // 64 by 64 pixels in 16-pixel cells, a four-by-four board, saved under the name the model's
  // default texture refers to.
  const std::vector<unsigned char> texture = CheckerBmp(64, 64, 16, 0xE04030, 0xF0E0C0);
  FILE* f = std::fopen((folder + "/robot.x").c_str(), "wb");
  if (!f) return false;
  // A failed write is remembered but the file is still closed, and a failed close also turns the
  // result false.
  bool ok = std::fwrite(model.data(), 1, model.size(), f) == model.size();
  ok = std::fclose(f) == 0 && ok;
  f = std::fopen((folder + "/checker.bmp").c_str(), "wb");
  // Returns false if the texture cannot be opened, even after the model was written.
  if (!f) return false;
  ok = std::fwrite(texture.data(), 1, texture.size(), f) == texture.size() && ok;
  return std::fclose(f) == 0 && ok;
}
