#pragma once
// X files written for the tests, the example, the benchmark and the fuzz
// seeds: a writer of the binary form, and whole models in the text form.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// The binary form, token by token, after a 16-byte header.
class XBinaryWriter {
 public:
  explicit XBinaryWriter(bool float64 = false);
  XBinaryWriter& Name(const std::string& name);
  XBinaryWriter& String(const std::string& text, uint16_t terminator = 20);  // 20: semicolon
  XBinaryWriter& Integer(uint32_t value);
  XBinaryWriter& Guid();
  XBinaryWriter& Integers(std::initializer_list<uint32_t> values);
  XBinaryWriter& Integers(const std::vector<uint32_t>& values);
  XBinaryWriter& Floats(std::initializer_list<double> values);
  XBinaryWriter& Floats(const std::vector<double>& values);
  XBinaryWriter& Open();
  XBinaryWriter& Close();
  XBinaryWriter& Token(uint16_t id);
  // Raw bytes, for broken files.
  XBinaryWriter& Bytes(const std::string& bytes);
  const std::string& Data() const { return data_; }

 private:
  void U16(uint16_t v);
  void U32(uint32_t v);
  std::string data_;
  bool float64_;
};

// The text header: "xof 0303txt 0032".
std::string XTextFile(const std::string& body);

// A textured cube of 24 vertices under a frame "Body", with an arm frame
// ("Arm", a box) that swings, a material naming texture, and the animation
// set "Walk": Body turns round y over 0..100 and Arm swings about x.
std::string AnimatedModelText(const std::string& texture = "checker.bmp");

// A binary model: a material with a texture, a frame "Bone" holding a mesh
// of a triangle and a quad (normals, coordinates, a skin on Bone, the
// material by reference), and the animation set "Go" turning Bone.
std::string BinaryModel(bool float64);

// One mesh of `triangles` triangles (a grid of quads split in two, each
// vertex with a normal and a texture coordinate) and its material.
std::string LargeMeshText(int triangles);

// Files whose cost once grew with the square of their size (the fuzz seeds
// keep them): `count` closing braces as one text token; `count` pairs "}{"
// as one text token, each an empty reference that does not resolve; and
// `count` binary Mesh objects whose vertex count, about the bytes left, is
// followed by no list.
std::string CloseBraceRunText(int count);
std::string BracePairRunText(int count);
std::string CountsWithoutListsBinary(int count);

// A 24-bit BMP checkerboard of two colours, cells of `cell` pixels.
std::vector<unsigned char> CheckerBmp(int width, int height, int cell, uint32_t rgbA, uint32_t rgbB);

// Writes AnimatedModelText and its checker texture into the folder
// ("robot.x", "checker.bmp").
bool WriteAnimatedModel(const std::string& folder);
