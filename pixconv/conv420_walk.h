// The picture walks of the conversions between planar 4:2:0 and packed 4:2:2,
// shared by every tier. A walk decides, row by row, which source rows feed an
// output row and how (plain, mean, blend, interpolation); the tier passes in
// how it converts one row from those fetches.
#pragma once

#include "pixconv/row_ops.h"

namespace pixconv {
namespace {

// ---- Planar 4:2:0 to packed 4:2:2 -------------------------------------------
// packRow(dstRow, luma, u, v, pairs) writes one packed row.

struct PlanarSource {
  const uint8_t* y;
  const uint8_t* u;
  const uint8_t* v;
  int32_t yStride;
  int32_t uvStride;

  const uint8_t* Y(uint32_t r) const { return y + static_cast<ptrdiff_t>(r) * yStride; }
  RowPlain U(uint32_t j) const { return {u + static_cast<ptrdiff_t>(j) * uvStride}; }
  RowPlain V(uint32_t j) const { return {v + static_cast<ptrdiff_t>(j) * uvStride}; }
};

// Chroma row j on output rows 2j and 2j+1.
template <typename PackRow>
inline void WalkPlanarToPackedRepeat(uint8_t* dst, int32_t dstStride, const PlanarSource& s,
                                     uint32_t width, int32_t height, PackRow packRow) {
  const uint32_t n = RowCount(height), pairRows = n / 2, pairs = width / 2;
  if (pairRows == 0 || pairs == 0) return;
  const RowWalk<uint8_t> d = Walk(dst, dstStride, n, height < 0);
  for (uint32_t r = 0; r < 2 * pairRows; ++r)
    packRow(d.Row(r), RowPlain{s.Y(r)}, s.U(r / 2), s.V(r / 2), pairs);
}

// Output rows 2j+1 and 2j+2 interpolate between chroma rows j and j+1, each
// nearer to one of them, and are written together by packInterpRows(dst1,
// dst2, luma1, luma2, u[j], u[j+1], v[j], v[j+1], pairs); the first and last
// rows take their own chroma row through packRow.
template <typename PackRow, typename PackInterpRows>
inline void WalkPlanarToPackedInterp(uint8_t* dst, int32_t dstStride, const PlanarSource& s,
                                     uint32_t width, int32_t height, PackRow packRow,
                                     PackInterpRows packInterpRows) {
  const uint32_t n = RowCount(height), pairRows = n / 2, pairs = width / 2;
  if (pairRows == 0 || pairs == 0) return;
  const RowWalk<uint8_t> d = Walk(dst, dstStride, n, height < 0);
  packRow(d.Row(0), RowPlain{s.Y(0)}, s.U(0), s.V(0), pairs);
  for (uint32_t j = 0; j + 1 < pairRows; ++j)
    packInterpRows(d.Row(2 * j + 1), d.Row(2 * j + 2), RowPlain{s.Y(2 * j + 1)},
                   RowPlain{s.Y(2 * j + 2)}, s.U(j), s.U(j + 1), s.V(j), s.V(j + 1), pairs);
  const uint32_t last = 2 * pairRows - 1;
  packRow(d.Row(last), RowPlain{s.Y(last)}, s.U(pairRows - 1), s.V(pairRows - 1), pairs);
}

// Luma rows blended 1-2-1 but the first and last; chroma rows blended 1-2-1
// but the first and last, which take the mean with their one neighbour;
// chroma repeated on both rows of its pair. Fewer than two row pairs leave
// nothing to blend: the repeating walk.
template <typename PackRow>
inline void WalkPlanarToPackedBlend(uint8_t* dst, int32_t dstStride, const PlanarSource& s,
                                    uint32_t width, int32_t height, PackRow packRow) {
  const uint32_t n = RowCount(height), pairRows = n / 2, pairs = width / 2;
  if (pairRows < 2) return WalkPlanarToPackedRepeat(dst, dstStride, s, width, height, packRow);
  if (pairs == 0) return;
  const RowWalk<uint8_t> d = Walk(dst, dstStride, n, height < 0);
  const uint32_t lastRow = 2 * pairRows - 1;
  auto lumaRow = [&](uint32_t r, const auto& u, const auto& v) {
    if (r == 0 || r == lastRow)
      packRow(d.Row(r), RowPlain{s.Y(r)}, u, v, pairs);
    else
      packRow(d.Row(r), RowBlend{s.Y(r - 1), s.Y(r), s.Y(r + 1)}, u, v, pairs);
  };
  for (uint32_t j = 0; j < pairRows; ++j) {
    if (j == 0 || j == pairRows - 1) {
      const uint32_t k = j == 0 ? 0 : pairRows - 2;
      const RowMean u{s.U(k).p, s.U(k + 1).p}, v{s.V(k).p, s.V(k + 1).p};
      lumaRow(2 * j, u, v);
      lumaRow(2 * j + 1, u, v);
    } else {
      const RowBlend u{s.U(j - 1).p, s.U(j).p, s.U(j + 1).p};
      const RowBlend v{s.V(j - 1).p, s.V(j).p, s.V(j + 1).p};
      lumaRow(2 * j, u, v);
      lumaRow(2 * j + 1, u, v);
    }
  }
}

// ---- Packed 4:2:2 to planar 4:2:0 -------------------------------------------
// unpackRows(y0, y1, u, v, upper, lower, pairs) converts one row pair.

struct PlanarDest {
  uint8_t* y;
  uint8_t* u;
  uint8_t* v;
  int32_t yStride;
  int32_t uvStride;

  uint8_t* Y(uint32_t r) const { return y + static_cast<ptrdiff_t>(r) * yStride; }
  uint8_t* U(uint32_t j) const { return u + static_cast<ptrdiff_t>(j) * uvStride; }
  uint8_t* V(uint32_t j) const { return v + static_cast<ptrdiff_t>(j) * uvStride; }
};

template <typename UnpackRows>
inline void WalkPackedToPlanar(const PlanarDest& d, const uint8_t* src, int32_t srcStride,
                               uint32_t width, int32_t height, UnpackRows unpackRows) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const uint32_t pairRows = s.n / 2, pairs = width / 2;
  if (pairs == 0) return;
  for (uint32_t j = 0; j < pairRows; ++j)
    unpackRows(d.Y(2 * j), d.Y(2 * j + 1), d.U(j), d.V(j), RowPlain{s.Row(2 * j)},
               RowPlain{s.Row(2 * j + 1)}, pairs);
}

// The source rows blended 1-2-1 on the fly (the first and last rows of the
// row pairs unchanged), then converted. Fewer than two row pairs leave nothing
// to blend: the plain walk.
template <typename UnpackRows>
inline void WalkPackedToPlanarBlend(const PlanarDest& d, const uint8_t* src, int32_t srcStride,
                                    uint32_t width, int32_t height, UnpackRows unpackRows) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const uint32_t pairRows = s.n / 2, pairs = width / 2;
  if (pairRows < 2) return WalkPackedToPlanar(d, src, srcStride, width, height, unpackRows);
  if (pairs == 0) return;
  auto blended = [&](uint32_t r) { return RowBlend{s.Row(r - 1), s.Row(r), s.Row(r + 1)}; };
  const uint32_t last = pairRows - 1;
  unpackRows(d.Y(0), d.Y(1), d.U(0), d.V(0), RowPlain{s.Row(0)}, blended(1), pairs);
  for (uint32_t j = 1; j < last; ++j)
    unpackRows(d.Y(2 * j), d.Y(2 * j + 1), d.U(j), d.V(j), blended(2 * j), blended(2 * j + 1),
               pairs);
  unpackRows(d.Y(2 * last), d.Y(2 * last + 1), d.U(last), d.V(last), blended(2 * last),
             RowPlain{s.Row(2 * last + 1)}, pairs);
}

// ---- Portable rows ----------------------------------------------------------

template <typename Order, typename Luma, typename ChromaU, typename ChromaV>
inline void PackRowScalar(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                          uint32_t pairs) {
  for (uint32_t q = 0; q < pairs; ++q) PackPair<Order>(dst, y, u, v, q);
}

template <typename Order, typename RowA, typename RowB>
inline void UnpackRowsScalar(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const RowA& a,
                             const RowB& b, uint32_t pairs) {
  for (uint32_t q = 0; q < pairs; ++q) UnpackPair<Order>(y0, y1, u, v, a, b, q);
}

}  // namespace
}  // namespace pixconv
