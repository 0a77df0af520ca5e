#pragma once
// Per-pixel arithmetic of the rotation and triangle rasterisers, written
// once over the pixel layout (5-6-5, 5-5-5, any other 16-bit layout, and
// 32-bit). Channel values stay in their own field width; BlendMultiplyTable
// rows are indexed with them directly. Each kernel is a small value type
// built once per call and applied to one pixel at a time:
//   bool operator()(s, a, d, &out)  -> false: leave the pixel alone.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "graphics/graphics.h"

namespace poly {

enum class Layout { k565, k555, kGeneric, k32 };

// Fields of the screen format as the generic 16-bit kernels read them.
struct GenericInfo {
  uint32_t mask[3];
  int shift[3];
  uint32_t guard, add, low;
  int fill;  // how far a guard bit is smeared down to saturate
};

template <Layout K>
struct Lay;

template <uint32_t RM, int RS, uint32_t GM, uint32_t M1, uint32_t M2, uint32_t M3, uint32_t M4, uint32_t AM,
          uint32_t GD, uint32_t LO>
struct Fixed16 {
  using Pixel = uint16_t;
  static constexpr bool kGeneric = false;
  static constexpr uint32_t kMask[3] = {RM, GM, 0x1F};
  static constexpr int kShift[3] = {RS, 5, 0};
  static constexpr uint32_t kM[5] = {0xFFFF, M1, M2, M3, M4};
  explicit Fixed16(const GenericInfo*) {}
  static constexpr uint32_t Mask(int c) { return kMask[c]; }
  static constexpr uint32_t Get(uint32_t p, int c) { return (p & kMask[c]) >> kShift[c]; }
  static constexpr uint32_t Put(uint32_t v, int c) { return v << kShift[c]; }
  static constexpr uint32_t M(int k) { return kM[k]; }
  static constexpr uint32_t A() { return AM; }
  static constexpr uint32_t G() { return GD; }
  static constexpr uint32_t L() { return LO; }
  static constexpr int Fill() { return 5; }
};
template <>
struct Lay<Layout::k565> : Fixed16<0xF800, 11, 0x07E0, 0x7BEF, 0x39E7, 0x18E3, 0x0861, 0xF7DF, 0x10820, 0x0820> {
  using Fixed16::Fixed16;
};
template <>
struct Lay<Layout::k555> : Fixed16<0x7C00, 10, 0x03E0, 0x3DEF, 0x1CE7, 0x0C63, 0x0421, 0x7BDF, 0x8420, 0x0420> {
  using Fixed16::Fixed16;
};
template <>
struct Lay<Layout::kGeneric> {
  using Pixel = uint16_t;
  static constexpr bool kGeneric = true;
  const GenericInfo* info;
  explicit Lay(const GenericInfo* i) : info(i) {}
  uint32_t Mask(int c) const { return info->mask[c]; }
  uint32_t Get(uint32_t p, int c) const { return (p & info->mask[c]) >> info->shift[c]; }
  uint32_t Put(uint32_t v, int c) const { return (v << info->shift[c]) & info->mask[c]; }
  uint32_t M(int) const { return 0; }  // never drawn in the coarse style
  uint32_t A() const { return info->add; }
  uint32_t G() const { return info->guard; }
  uint32_t L() const { return info->low; }
  int Fill() const { return info->fill; }
};
template <>
struct Lay<Layout::k32> {
  using Pixel = uint32_t;
  static constexpr bool kGeneric = false;
  static constexpr uint32_t kM[5] = {0xFFFFFF, 0x7F7F7F, 0x3F3F3F, 0x1F1F1F, 0x0F0F0F};
  explicit Lay(const GenericInfo*) {}
  static constexpr uint32_t Mask(int c) { return 0xFFu << (16 - 8 * c); }
  static constexpr uint32_t Get(uint32_t p, int c) { return (p >> (16 - 8 * c)) & 0xFF; }
  static constexpr uint32_t Put(uint32_t v, int c) { return v << (16 - 8 * c); }
  static constexpr uint32_t M(int k) { return kM[k]; }
  static constexpr uint32_t A() { return 0xFEFEFF; }
  static constexpr uint32_t G() { return 0x1010100; }
  static constexpr uint32_t L() { return 0x010100; }
  static constexpr int Fill() { return 8; }
};

// Which fixed layout a 16-bit screen format is.
Layout Layout16Of(const ColorInfo& f);
// Fills the generic layout's fields; false when a field is wider than a
// table row can index (such layouts are not drawn).
bool MakeGenericInfo(GenericInfo* info, int fill);

// The drawing state one call reads, once.
struct Blend {
  int mode;
  uint32_t p;       // 0..255
  uint32_t n;       // p in sixteenths, (p + 1) >> 4
  bool bright;      // brightness word not all ones
  uint32_t f[3];    // red, green, blue factors
  bool coarse;      // CoarseBlendFlag
};
Blend ReadBlend(const GraphDrawState& s);

// A private copy of one table row (the loop never reads the shared table
// through p).
struct Row {
  int32_t v[256];
  explicit Row(uint32_t a) { std::memcpy(v, BlendMultiplyTable[a & 0xFF], sizeof v); }
  uint32_t operator[](uint32_t i) const { return uint32_t(v[i & 0xFF]); }
};

// ---------------------------------------------------------------------------
// Brightness steps
// ---------------------------------------------------------------------------
struct NoBright {
  template <class L>
  uint32_t operator()(const L&, uint32_t s) const {
    return s;
  }
};
struct TableBright {
  const int32_t* row[3];
  explicit TableBright(const Blend& b) {
    for (int c = 0; c < 3; ++c) row[c] = BlendMultiplyTable[b.f[c] & 0xFF];
  }
  template <class L>
  uint32_t operator()(const L& l, uint32_t s) const {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) out |= l.Put(uint32_t(row[c][l.Get(s, c) & 0xFF]), c);
    return out;
  }
};
struct CoarseBright {
  uint32_t mask[5] = {};
  template <class L>
  CoarseBright(const L& l, const Blend& b) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t q = (b.f[c] + 1) >> 4;
      for (int k = 0; k < 5; ++k)
        if (q & (16u >> k)) mask[k] |= (l.Mask(c) >> k) & l.Mask(c);
    }
  }
  template <class L>
  uint32_t operator()(const L&, uint32_t s) const {
    uint32_t out = 0;
    for (int k = 0; k < 5; ++k) out += (s >> k) & mask[k];
    return out;
  }
};

// Sum over k of (v >> k) AND m_k for the bits 16 >> k of q.
template <class L>
inline uint32_t CoarseScale(const L& l, uint32_t v, uint32_t q) {
  uint32_t out = 0;
  for (int k = 0; k < 5; ++k)
    if (q & (16u >> k)) out += (v >> k) & l.M(k);
  return out;
}

// Per field: (d_c * 256 + (x_c - d_c) * k) >> 8.
template <class L>
inline uint32_t Lerp(const L& l, uint32_t x, uint32_t d, uint32_t k) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t dc = int32_t(l.Get(d, c)), xc = int32_t(l.Get(x, c));
    out |= l.Put(uint32_t((dc * 256 + (xc - dc) * int32_t(k)) >> 8), c);
  }
  return out;
}

// Per field: P[x_c] + Q[d_c].
template <class L>
inline uint32_t TableMix(const L& l, const Row& P, const Row& Q, uint32_t x, uint32_t d) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= l.Put(P[l.Get(x, c)] + Q[l.Get(d, c)], c);
  return out;
}
template <class L>
inline uint32_t TableScale(const L& l, const Row& P, uint32_t x) {
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) out |= l.Put(P[l.Get(x, c)], c);
  return out;
}

template <class L>
inline uint32_t Add(const L& l, uint32_t d, uint32_t s) {
  const uint32_t t = (d & l.A()) + (s & l.A());
  const uint32_t c = t & l.G();
  return t | ((d | s) & l.L()) | (c - (c >> l.Fill()));
}
template <class L>
inline uint32_t Sub(const L& l, uint32_t d, uint32_t s) {
  const uint32_t x = (d | l.G()) - (s & ~l.G());
  const uint32_t g = x & l.G();
  return x & (g - (g >> l.Fill()));
}

// The coarse blend of x over d: n sixteenths of x and 16 - n of d (n 1..15).
template <class L>
inline uint32_t Sixteenths(const L& l, uint32_t x, uint32_t d, uint32_t n) {
  const uint32_t m = 16 - n;
  uint32_t out = 0;
  for (int k = 1; k < 5; ++k) {
    if (n & (16u >> k)) out += (x >> k) & l.M(k);
    if (m & (16u >> k)) out += (d >> k) & l.M(k);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Kernels of textured drawing (s a texel, a its plane byte, d the
// destination as read)
// ---------------------------------------------------------------------------
template <class L, class B>
struct CopyK {
  static constexpr bool kDest = false, kPlane = false;
  L l;
  B b;
  bool operator()(uint32_t s, uint32_t, uint32_t, uint32_t& out) const {
    out = b(l, s);
    return true;
  }
};
template <class L, class B>
struct PlaneCopyK {
  static constexpr bool kDest = true, kPlane = true;
  L l;
  B b;
  bool operator()(uint32_t s, uint32_t a, uint32_t d, uint32_t& out) const {
    if (a == 0) return false;
    out = a == 255 ? b(l, s) : Lerp(l, b(l, s), d, a);
    return true;
  }
};
template <class L, class B>
struct AlphaK {
  static constexpr bool kDest = true, kPlane = false;
  L l;
  B b;
  const Row* P;
  const Row* Q;
  bool operator()(uint32_t s, uint32_t, uint32_t d, uint32_t& out) const {
    out = TableMix(l, *P, *Q, b(l, s), d);
    return true;
  }
};
template <class L>
struct HalfK {
  static constexpr bool kDest = true, kPlane = false;
  L l;
  bool operator()(uint32_t s, uint32_t, uint32_t d, uint32_t& out) const {
    out = (d & s) + (((d ^ s) >> 1) & l.M(1));
    return true;
  }
};
template <class L, class B>
struct SixteenthsK {
  static constexpr bool kDest = true, kPlane = false;
  L l;
  B b;
  uint32_t n;
  bool operator()(uint32_t s, uint32_t, uint32_t d, uint32_t& out) const {
    out = Sixteenths(l, b(l, s), d, n);
    return true;
  }
};
template <class L, class B>
struct PlaneAlphaK {
  static constexpr bool kDest = true, kPlane = true;
  L l;
  B b;
  const Row* P;
  const Row* Q;
  uint32_t p;
  bool operator()(uint32_t s, uint32_t a, uint32_t d, uint32_t& out) const {
    if (a == 0) return false;
    out = a == 255 ? TableMix(l, *P, *Q, b(l, s), d) : Lerp(l, b(l, s), d, (a * p) >> 8);
    return true;
  }
};

// Source scalings of add and subtract.
enum class Scaling { kTable, kUnscaled, kCoarse, kPlane };
template <class L, class B, Scaling S, bool Subtract>
struct AddSubK {
  static constexpr bool kDest = true, kPlane = S == Scaling::kPlane;
  L l;
  B b;
  const Row* P;
  uint32_t n;
  bool operator()(uint32_t s, uint32_t a, uint32_t d, uint32_t& out) const {
    const uint32_t x = b(l, s);
    uint32_t sc;
    if constexpr (S == Scaling::kTable) {
      sc = TableScale(l, *P, x);
    } else if constexpr (S == Scaling::kUnscaled) {
      sc = x;
    } else if constexpr (S == Scaling::kCoarse) {
      sc = CoarseScale(l, x, n);
    } else {
      if (a == 0) return false;
      if (a == 255) {
        sc = TableScale(l, *P, x);
      } else {
        sc = 0;
        for (int c = 0; c < 3; ++c) sc |= l.Put(((*P)[l.Get(x, c)] * a) >> 8, c);
      }
    }
    out = Subtract ? Sub(l, d, sc) : Add(l, d, sc);
    return true;
  }
};

// The rows and values the textured kernels share, made once per call.
struct KernelRows {
  Row P, Q;
  explicit KernelRows(uint32_t p) : P(p), Q(255 - p) {}
};

// Chooses the textured kernel for the drawing state and calls visit(kernel)
// with it. Returns false when the state draws nothing. Generic layouts
// always use the table style, and apply brightness only with an alpha plane.
template <Layout K, class V>
bool SelectTextured(const Lay<K>& l, const Blend& b, bool plane, const KernelRows& rows, V&& visit) {
  using L = Lay<K>;
  constexpr bool generic = L::kGeneric;
  int mode = b.mode;
  if (mode < 0 || mode > 3) return false;
  if (mode != 0) {
    if (plane || !b.coarse) {
      if (b.p == 0) return false;
      if (mode == 1 && b.p == 255) mode = 0;
    } else {
      if (b.n == 0) return false;
      if (mode == 1 && b.n == 16) mode = 0;
    }
  }
  const bool bright = b.bright;
  const NoBright nb;
  if (mode == 0) {
    if (plane) {
      if (bright) visit(PlaneCopyK<L, TableBright>{l, TableBright(b)});
      else visit(PlaneCopyK<L, NoBright>{l, nb});
    } else if (!bright || generic) {
      visit(CopyK<L, NoBright>{l, nb});
    } else if constexpr (!generic) {
      if (b.coarse) visit(CopyK<L, CoarseBright>{l, CoarseBright(l, b)});
      else visit(CopyK<L, TableBright>{l, TableBright(b)});
    }
    return true;
  }
  if (mode == 1) {
    if (plane) {
      if (bright) visit(PlaneAlphaK<L, TableBright>{l, TableBright(b), &rows.P, &rows.Q, b.p});
      else visit(PlaneAlphaK<L, NoBright>{l, nb, &rows.P, &rows.Q, b.p});
    } else if (generic) {
      visit(AlphaK<L, NoBright>{l, nb, &rows.P, &rows.Q});
    } else if constexpr (!generic) {
      if (!b.coarse) {
        if (bright) visit(AlphaK<L, TableBright>{l, TableBright(b), &rows.P, &rows.Q});
        else visit(AlphaK<L, NoBright>{l, nb, &rows.P, &rows.Q});
      } else if (bright) {
        visit(SixteenthsK<L, CoarseBright>{l, CoarseBright(l, b), b.n});
      } else if (b.n == 8) {
        visit(HalfK<L>{l});
      } else {
        visit(SixteenthsK<L, NoBright>{l, nb, b.n});
      }
    }
    return true;
  }
  auto addsub = [&](auto sub) {
    constexpr bool S = decltype(sub)::value;
    if (plane) {
      if (bright) visit(AddSubK<L, TableBright, Scaling::kPlane, S>{l, TableBright(b), &rows.P, b.n});
      else visit(AddSubK<L, NoBright, Scaling::kPlane, S>{l, nb, &rows.P, b.n});
    } else if (generic) {
      visit(AddSubK<L, NoBright, Scaling::kTable, S>{l, nb, &rows.P, b.n});
    } else if constexpr (!generic) {
      if (!b.coarse) {
        if (bright) visit(AddSubK<L, TableBright, Scaling::kTable, S>{l, TableBright(b), &rows.P, b.n});
        else visit(AddSubK<L, NoBright, Scaling::kTable, S>{l, nb, &rows.P, b.n});
      } else if (bright) {
        visit(AddSubK<L, CoarseBright, Scaling::kCoarse, S>{l, CoarseBright(l, b), &rows.P, b.n});
      } else if (b.n == 16) {
        visit(AddSubK<L, NoBright, Scaling::kUnscaled, S>{l, nb, &rows.P, b.n});
      } else {
        visit(AddSubK<L, NoBright, Scaling::kCoarse, S>{l, nb, &rows.P, b.n});
      }
    }
  };
  if (mode == 2) addsub(std::false_type{});
  else addsub(std::true_type{});
  return true;
}

}  // namespace poly
