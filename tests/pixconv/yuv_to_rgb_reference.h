// Reference model of the YUV-to-RGB kernels, written plainly and apart from
// the kernels: the two colour computations straight from their coefficients,
// the RGB layouts, and, per kernel kind, which pixel takes which computation
// and which chroma.
//
//   TableForm   13-bit fixed point (the portable kernels, the SIMD tails)
//   VectorForm  6-bit coefficients (the SIMD blocks); exact, since the
//               saturating 16-bit lanes never change a packed result
//   Tiering     what a kernel converts by which form: the width of its
//               blocks (0 for the portable kernels), the SSE2 RGB24 kernel's
//               table-form first and last row pairs, the SSE2 RGB32 kernel's
//               interpolated rows
#pragma once

#include <algorithm>
#include <cstdint>

#include "pixconv/pixconv_check.h"

namespace yuv_rgb_ref {

using pixconv_check::Abs;
using pixconv_check::GuardedPlane;

struct Bgr {
  int b, g, r;
  bool operator==(const Bgr& o) const { return b == o.b && g == o.g && r == o.r; }
};

inline int Clamp255(int x) { return x < 0 ? 0 : x > 255 ? 255 : x; }

// Floor division by 2^s for negative sums too.
inline int FloorShift(int x, int s) { return x >= 0 ? x >> s : -((-x + (1 << s) - 1) >> s); }

inline Bgr TableForm(int y, int u, int v) {
  const int ty = 9535 * (y - 16);
  return {Clamp255(FloorShift(ty + 16531 * (u - 128), 13)),
          Clamp255(FloorShift(ty - (3203 * (u - 128) + 6660 * (v - 128)), 13)),
          Clamp255(FloorShift(ty + 13074 * (v - 128), 13))};
}

inline Bgr VectorForm(int y, int u, int v) {
  const int ty = 74 * (y - 16);
  return {Clamp255(FloorShift(ty + 129 * (u - 128), 6)),
          Clamp255(FloorShift(ty - 25 * (u - 128) - 52 * (v - 128), 6)),
          Clamp255(FloorShift(ty + 102 * (v - 128), 6))};
}

// ---- Layouts ------------------------------------------------------------------

enum class Layout { RGB32, RGB32LumaAlpha, RGB32KeyedAlpha, RGB24, RGB565, RGB555 };

inline uint32_t BytesPerPixel(Layout l) {
  switch (l) {
    case Layout::RGB24:
      return 3;
    case Layout::RGB565:
    case Layout::RGB555:
      return 2;
    default:
      return 4;
  }
}

// One pixel converted from luma y; key matters to the keyed layout only.
inline void PackPixel(Layout l, uint8_t* p, Bgr c, int y, uint32_t key = 0) {
  auto word = [p](int w) {
    p[0] = static_cast<uint8_t>(w);
    p[1] = static_cast<uint8_t>(w >> 8);
  };
  switch (l) {
    case Layout::RGB565:
      return word(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
    case Layout::RGB555:
      return word(((c.r >> 3) << 10) | ((c.g >> 3) << 5) | (c.b >> 3));
    default:
      break;
  }
  p[0] = static_cast<uint8_t>(c.b);
  p[1] = static_cast<uint8_t>(c.g);
  p[2] = static_cast<uint8_t>(c.r);
  if (l == Layout::RGB32) p[3] = 0;
  if (l == Layout::RGB32LumaAlpha) p[3] = static_cast<uint8_t>(y);
  if (l == Layout::RGB32KeyedAlpha) p[3] = key <= 255 && static_cast<uint32_t>(y) <= key ? 0 : 255;
}

// ---- Which pixel takes which computation ------------------------------------------

struct Tiering {
  uint32_t blockPixels = 0;        // 0: every pixel by the table form
  bool edgeRowPairsTable = false;  // first and last row pairs by the table form
  bool interpolatedRows = false;   // chroma interpolated in rows 1 .. 2K - 5
};

inline bool InBlock(const Tiering& t, uint32_t width, uint32_t column) {
  return t.blockPixels != 0 && column < width / t.blockPixels * t.blockPixels;
}

// ---- Sources ----------------------------------------------------------------------

enum class Source { Planar420, YUY2, YVYU, UYVY, VYUY, NV12, NV12Fields };

struct Order {
  int y0, u, y1, v;
};
inline Order OrderOf(Source s) {
  switch (s) {
    case Source::YVYU:
      return {0, 3, 2, 1};
    case Source::UYVY:
      return {1, 0, 3, 2};
    case Source::VYUY:
      return {1, 2, 3, 0};
    default:
      return {0, 1, 2, 3};
  }
}

// The chroma row of an interpolated row r (rows 1 .. 2K - 5): across first
// in the rows above (i) and below (i + 1), pixel 2j + 1 with 3:1 towards
// sample j and pixel 2j + 2 with 3:1 towards sample j + 1 (the last sample
// standing in past the row), then down, odd rows 3:1 towards the row above.
inline int InterpolatedSample(const GuardedPlane& plane, uint32_t r, uint32_t column,
                              uint32_t samples) {
  const uint32_t i = (r - 1) / 2, j = (column - 1) / 2;
  auto across = [&](uint32_t row) {
    const int a = plane.Row(row)[j], b = plane.Row(row)[std::min(j + 1, samples - 1)];
    return column % 2 ? (3 * a + b) >> 2 : (a + 3 * b) >> 2;
  };
  const int t = across(i), d = across(i + 1);
  return r % 2 ? (3 * t + d) >> 2 : (t + 3 * d) >> 2;
}

// Planar420 to `layout` as a kernel of tiering t converts it, into dst.
inline void ModelPlanar420(GuardedPlane& dst, const GuardedPlane& y, const GuardedPlane& u,
                           const GuardedPlane& v, uint32_t width, int32_t height, Layout layout,
                           const Tiering& t, uint32_t key = 0) {
  const uint32_t rows = Abs(height), rowPairs = rows / 2, pairs = width / 2;
  const uint32_t bpp = BytesPerPixel(layout);
  for (uint32_t r = 0; r < 2 * rowPairs; ++r) {
    uint8_t* d = dst.Row(height < 0 ? rows - 1 - r : r);
    const uint32_t k = r / 2;
    const bool interpolated =
        t.interpolatedRows && rowPairs >= 3 && r >= 1 && r + 5 <= 2 * rowPairs;
    for (uint32_t x = 0; x < 2 * pairs; ++x) {
      const int luma = y.Row(r)[x];
      Bgr c;
      if (interpolated) {
        const uint32_t i = (r - 1) / 2, j = x == 0 ? 0 : (x - 1) / 2;
        if (x != 0 && j < width / 16 * 8) {
          c = VectorForm(luma, InterpolatedSample(u, r, x, pairs),
                         InterpolatedSample(v, r, x, pairs));
        } else {
          c = TableForm(luma, u.Row(i)[j], v.Row(i)[j]);
        }
      } else {
        const bool tableRow = t.edgeRowPairsTable && (k == 0 || k + 1 == rowPairs);
        const int cu = u.Row(k)[x / 2], cv = v.Row(k)[x / 2];
        c = !tableRow && InBlock(t, width, x) ? VectorForm(luma, cu, cv) : TableForm(luma, cu, cv);
      }
      PackPixel(layout, d + x * bpp, c, luma, key);
    }
  }
}

// A packed 4:2:2 source; a negative height reads it bottom-up.
inline void ModelPacked422(GuardedPlane& dst, const GuardedPlane& src, Source order, uint32_t width,
                           int32_t height, Layout layout, const Tiering& t) {
  const uint32_t rows = Abs(height), bpp = BytesPerPixel(layout);
  const Order o = OrderOf(order);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* s = src.Row(height < 0 ? rows - 1 - r : r);
    uint8_t* d = dst.Row(r);
    for (uint32_t x = 0; x < width / 2 * 2; ++x) {
      const uint8_t* g = s + 4 * (x / 2);
      const int luma = g[x % 2 ? o.y1 : o.y0];
      const Bgr c =
          InBlock(t, width, x) ? VectorForm(luma, g[o.u], g[o.v]) : TableForm(luma, g[o.u], g[o.v]);
      PackPixel(layout, d + x * bpp, c, luma);
    }
  }
}

// Where the NV12Fields planes start, in rows of the source buffer.
struct FieldRows {
  uint32_t luma[2], chroma[2];
};
inline FieldRows NV12FieldRows(uint32_t rows) {
  const uint32_t h = (rows + 31) / 32 * 32;
  return {{0, h / 2}, {h, h + (h / 2 + 31) / 32 * 32 / 2}};
}

// NV12 or NV12Fields (one buffer) to RGB24; a negative height stores the
// destination bottom-up.
inline void ModelNV12(GuardedPlane& dst, const GuardedPlane& src, bool fields, uint32_t width,
                      int32_t height, const Tiering& t) {
  const uint32_t rows = Abs(height);
  const uint32_t written = fields ? rows / 4 * 4 : rows / 2 * 2;
  const FieldRows f = NV12FieldRows(rows);
  for (uint32_t r = 0; r < written; ++r) {
    // Output row r: its luma row and the chroma row that serves it.
    uint32_t lumaRow = r, chromaRow = rows + r / 2;
    if (fields) {
      const uint32_t field = r % 2, line = r / 2;
      lumaRow = f.luma[field] + line;
      chromaRow = f.chroma[field] + line / 2;
    }
    uint8_t* d = dst.Row(height < 0 ? rows - 1 - r : r);
    for (uint32_t x = 0; x < width / 2 * 2; ++x) {
      const int luma = src.Row(lumaRow)[x];
      const int cu = src.Row(chromaRow)[x / 2 * 2], cv = src.Row(chromaRow)[x / 2 * 2 + 1];
      const Bgr c = InBlock(t, width, x) ? VectorForm(luma, cu, cv) : TableForm(luma, cu, cv);
      PackPixel(Layout::RGB24, d + 3 * x, c, luma);
    }
  }
}

}  // namespace yuv_rgb_ref
