// Mersenne Twister MT19937 with the 1998 reference seeding, 624 outputs a block.
#include "core/random.h"

#include <cstring>
#include <mmintrin.h>

#include "gralt.h"
#include "platform/system.h"

namespace {

constexpr int kN = 624;
constexpr int kM = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpper = 0x80000000u;
constexpr uint32_t kLower = 0x7FFFFFFFu;

// index counts the outputs already taken from the block. Starting at kN makes the first NextRandom
// fill a block. seeded stays 0 until InitRandomState runs. mmx picks the generator.
struct RandomState {
  uint32_t state[kN + 1];  // the last word holds a copy of word 0 while twisting
  uint32_t outputs[kN];
  int index = kN;
  int seeded = 0;
  int mmx = 0;
} Twister;

// Tempering step applied to each state word to produce an output.
inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// Joins the top bit of a with the low 31 bits of b, shifts right by one, and XORs in kMatrix when
// that joined value is odd, then XORs the word kM away.
inline uint32_t Twist(uint32_t a, uint32_t b, uint32_t far) {
  uint32_t y = (a & kUpper) | (b & kLower);
  return far ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}

// Two words at a time in one 64-bit MMX register.
inline __m64 Load2(const uint32_t* p) {
  __m64 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store2(uint32_t* p, __m64 v) { std::memcpy(p, &v, sizeof v); }

// Same as Twist for two adjacent words at once. Both w[k+1] and w[k+2] are loaded before the
// store, so each lane sees the untwisted next word.
inline __m64 Twist2(const uint32_t* w, const uint32_t* far) {
  const __m64 upper = _mm_set1_pi32(static_cast<int>(kUpper));
  const __m64 lower = _mm_set1_pi32(static_cast<int>(kLower));
  const __m64 one = _mm_set1_pi32(1);
  const __m64 matrix = _mm_set1_pi32(static_cast<int>(kMatrix));
  __m64 y = _mm_or_si64(_mm_and_si64(Load2(w), upper), _mm_and_si64(Load2(w + 1), lower));
  // The compare gives all ones in a lane whose low bit is set, so the AND below yields kMatrix or
  // 0 per lane.
  __m64 odd = _mm_cmpeq_pi32(_mm_and_si64(y, one), one);
  return _mm_xor_si64(_mm_xor_si64(Load2(far), _mm_srli_pi32(y, 1)), _mm_and_si64(odd, matrix));
}

inline __m64 Temper2(__m64 y) {
  y = _mm_xor_si64(y, _mm_srli_pi32(y, 11));
  y = _mm_xor_si64(y, _mm_and_si64(_mm_slli_pi32(y, 7), _mm_set1_pi32(static_cast<int>(0x9D2C5680u))));
  y = _mm_xor_si64(y, _mm_and_si64(_mm_slli_pi32(y, 15), _mm_set1_pi32(static_cast<int>(0xEFC60000u))));
  y = _mm_xor_si64(y, _mm_srli_pi32(y, 18));
  return y;
}

}  // namespace

int HasMmx() {
  plat::CpuFacts cpu;
  plat::ReadCpuFacts(&cpu);
  return cpu.hasMmx ? 1 : 0;
}

void GenerateRandomBlock() {
  if (Twister.mmx) {
    GenerateRandomBlockMmx();
    return;
  }
  uint32_t* w = Twister.state;
  int k = 0;
  for (; k < kN - kM; ++k) w[k] = Twist(w[k], w[k + 1], w[k + kM]);
  // Copied after the first loop, so the last word, 623, twists against the already-updated word 0.
  w[kN] = w[0];
  for (; k < kN; ++k) w[k] = Twist(w[k], w[k + 1], w[k - (kN - kM)]);
  for (int i = 0; i < kN; ++i) Twister.outputs[i] = Temper(w[i]);
  Twister.index = 0;
}

void GenerateRandomBlockMmx() {
  uint32_t* w = Twister.state;
  int k = 0;
  // Words 0..226: 227 words, so 113 pairs and one left alone.
  for (; k + 1 < kN - kM; k += 2) Store2(w + k, Twist2(w + k, w + k + kM));
  for (; k < kN - kM; ++k) w[k] = Twist(w[k], w[k + 1], w[k + kM]);
  w[kN] = w[0];
  // Words 227..623: each pair reads only words already twisted.
  for (; k + 1 < kN; k += 2) Store2(w + k, Twist2(w + k, w + k - (kN - kM)));
  for (; k < kN; ++k) w[k] = Twist(w[k], w[k + 1], w[k - (kN - kM)]);
  for (int i = 0; i < kN; i += 2) Store2(Twister.outputs + i, Temper2(Load2(w + i)));
  // Clears the MMX state so later x87 floating-point code works correctly.
  _mm_empty();
  Twister.index = 0;
}

void InitRandomState(uint32_t seed) {
  for (int i = 0; i < kN; ++i) {
    // Each state word takes its top 16 bits from the current seed and its low 16 from the next LCG
    // value, and the LCG advances twice per word. Seed 1 gives high 0, next 69070, so the word is
    // 1.
    uint32_t word = seed & 0xFFFF0000u;
    seed = 69069u * seed + 1u;
    word |= seed >> 16;
    seed = 69069u * seed + 1u;
    Twister.state[i] = word;
  }
  Twister.mmx = HasMmx();
  Twister.seeded = 1;
  GenerateRandomBlock();
}

uint32_t NextRandom() {
  // Serves outputs in order until all 624 are used.
  if (Twister.index < kN) return Twister.outputs[Twister.index++];
  // An unseeded first call seeds with a fixed value, so the sequence is the same every run until
  // SeedRandom is called.
  if (!Twister.seeded)
    InitRandomState(4357u);
  else
    GenerateRandomBlock();
  Twister.index = 1;
  return Twister.outputs[0];
}

int SeedRandom(uint32_t seed) {
  InitRandomState(seed);
  return 0;
}

int GetRandomValue(int n) {
  uint64_t r = NextRandom();
  int64_t range = static_cast<int64_t>(n) + 1;
  // Maps a 32-bit output onto 0..n by multiplying and keeping the top 32 bits. For n = 9, output
  // 0xFFFFFFFF gives 9 and 0 gives 0.
  return static_cast<int>((r * static_cast<uint64_t>(range)) >> 32);
}
