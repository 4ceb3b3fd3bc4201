// The row walks of the plane copies, shared by every tier: each tier passes
// in how it copies, blends or averages one row.
#pragma once

#include <cstring>

#include "pixconv/row_ops.h"

namespace pixconv {
namespace {

// copyRow(dstRow, srcRow, width) for each of |height| rows.
template <typename CopyRow>
inline void WalkPlaneCopy(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                          uint32_t width, int32_t height, CopyRow copyRow) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const RowWalk<uint8_t> d = Walk(dst, dstStride, s.n, false);
  for (uint32_t i = 0; i < s.n; ++i) copyRow(d.Row(i), s.Row(i), width);
}

// First and last rows copied, the rows between through blendRow(dstRow,
// RowBlend, width). Fewer than two rows: a plain copy.
template <typename BlendRow>
inline void WalkPlaneBlend(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height, BlendRow blendRow) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const RowWalk<uint8_t> d = Walk(dst, dstStride, s.n, false);
  if (s.n == 0) return;
  std::memcpy(d.Row(0), s.Row(0), width);
  if (s.n == 1) return;
  for (uint32_t r = 1; r + 1 < s.n; ++r)
    blendRow(d.Row(r), RowBlend{s.Row(r - 1), s.Row(r), s.Row(r + 1)}, width);
  std::memcpy(d.Row(s.n - 1), s.Row(s.n - 1), width);
}

// The bob line doubler: even source rows kept, odd rows rebuilt through
// meanRow(dstRow, RowMean, width); the source's odd rows are never read.
template <typename MeanRow>
inline void WalkPlaneBob(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height, MeanRow meanRow) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const RowWalk<uint8_t> d = Walk(dst, dstStride, s.n, false);
  if (s.n == 0) return;
  const uint32_t kept = (s.n - 1) / 2;
  for (uint32_t k = 0; k < kept; ++k) {
    std::memcpy(d.Row(2 * k), s.Row(2 * k), width);
    meanRow(d.Row(2 * k + 1), RowMean{s.Row(2 * k), s.Row(2 * k + 2)}, width);
  }
  if (s.n % 2 != 0) {
    std::memcpy(d.Row(s.n - 1), s.Row(s.n - 1), width);
  } else {
    std::memcpy(d.Row(s.n - 2), s.Row(s.n - 2), width);
    std::memcpy(d.Row(s.n - 1), s.Row(s.n - 2), width);
  }
}

}  // namespace
}  // namespace pixconv
