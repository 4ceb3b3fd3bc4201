// Per-pixel pieces of the conversions from the four RGB layouts: decoding a
// source pixel and the integer RGB-to-YUV equations. The portable kernels
// are built from them, and the vector kernels use them for the pixels their
// vector steps leave over, so both give the same bytes.
//
// Unnamed namespace for the reason row_ops.h gives: this header is compiled
// with every tier's flags.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixconv/row_ops.h"
#include "pixconv/yuv_to_rgb_pixel.h"

namespace pixconv {
namespace {

struct Rgb {
  int r, g, b;
};

inline unsigned LoadLE16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Source decoders. The 5- and 6-bit fields are widened by the shift alone,
// so their low bits stay 0; bit 15 of RGB555 and byte 3 of RGB32 are unread.
struct SrcRGB32 {
  static constexpr int kBytes = 4;
  static Rgb Load(const uint8_t* p) { return {p[2], p[1], p[0]}; }
};
struct SrcRGB24 {
  static constexpr int kBytes = 3;
  static Rgb Load(const uint8_t* p) { return {p[2], p[1], p[0]}; }
};
struct SrcRGB565 {
  static constexpr int kBytes = 2;
  static Rgb Load(const uint8_t* s) {
    const int p = static_cast<int>(LoadLE16(s));
    return {(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p & 0x1F) << 3};
  }
};
struct SrcRGB555 {
  static constexpr int kBytes = 2;
  static Rgb Load(const uint8_t* s) {
    const int p = static_cast<int>(LoadLE16(s));
    return {(p >> 7) & 0xF8, (p >> 2) & 0xF8, (p & 0x1F) << 3};
  }
};

// The RGB destinations are written by the RGB writers (Pack*) of
// yuv_to_rgb_pixel.h, from the decoded channels.
inline Bgr ToBgr(Rgb c) {
  return {static_cast<uint8_t>(c.b), static_cast<uint8_t>(c.g), static_cast<uint8_t>(c.r)};
}

// Limited-range BT.601 in 1/256 units, every shift flooring. The results
// always lie in 16..235 (Y) and 16..239 (U, V), so nothing is clamped.
inline uint8_t RgbToY(Rgb c) {
  return static_cast<uint8_t>(((66 * c.r + 129 * c.g + 25 * c.b) >> 8) + 16);
}
// Chroma from the channel sums of a block of 2^(shift - 8) pixels: the mean
// of the per-pixel expressions, rounded down once.
inline uint8_t SumsToU(Rgb s, int shift) {
  return static_cast<uint8_t>(((112 * s.b - 74 * s.g - 38 * s.r) >> shift) + 128);
}
inline uint8_t SumsToV(Rgb s, int shift) {
  return static_cast<uint8_t>(((112 * s.r - 94 * s.g - 18 * s.b) >> shift) + 128);
}
inline Rgb Sum(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }

// Pixel pairs [first, last) of one row pair to Planar420: four luma values
// and the U and V of each 2 x 2 block.
template <class Src>
inline void RgbPairsToPlanar420(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0,
                                const uint8_t* s1, uint32_t first, uint32_t last) {
  for (uint32_t k = first; k < last; ++k) {
    const uint32_t x = 2 * k;
    const Rgb a = Src::Load(s0 + x * Src::kBytes);
    const Rgb b = Src::Load(s0 + (x + 1) * Src::kBytes);
    const Rgb c = Src::Load(s1 + x * Src::kBytes);
    const Rgb d = Src::Load(s1 + (x + 1) * Src::kBytes);
    y0[x] = RgbToY(a);
    y0[x + 1] = RgbToY(b);
    y1[x] = RgbToY(c);
    y1[x + 1] = RgbToY(d);
    const Rgb sum = Sum(Sum(a, b), Sum(c, d));
    u[k] = SumsToU(sum, 10);
    v[k] = SumsToV(sum, 10);
  }
}

// The row-pair walk of every conversion to Planar420. vector(y0, y1, u, v,
// s0, s1, pairs) converts a leading run of the row pair's pixel pairs and
// returns how many; the rest are converted here by the portable rule.
template <class Src, class Vector>
inline void RgbToPlanar420Rows(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                               int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                               uint32_t width, int32_t height, Vector vector) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const uint32_t pairs = width / 2;
  for (uint32_t r = 0; r < s.n / 2; ++r) {
    const uint8_t* s0 = s.Row(2 * r);
    const uint8_t* s1 = s.Row(2 * r + 1);
    uint8_t* y0 = dstY + static_cast<ptrdiff_t>(2 * r) * dstYStride;
    uint8_t* y1 = y0 + dstYStride;
    uint8_t* u = dstU + static_cast<ptrdiff_t>(r) * dstUVStride;
    uint8_t* v = dstV + static_cast<ptrdiff_t>(r) * dstUVStride;
    const uint32_t done = vector(y0, y1, u, v, s0, s1, pairs);
    RgbPairsToPlanar420<Src>(y0, y1, u, v, s0, s1, done, pairs);
  }
}

}  // namespace
}  // namespace pixconv
