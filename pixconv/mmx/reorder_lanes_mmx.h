// The 4:2:2 reorder on 64-bit registers, shared by the MMX and SSE tiers:
// 8 pixel pairs (32 bytes) per step through the lane moves of the
// permutation, then the remaining pairs one at a time with exact bytes.
#pragma once

#include <mmintrin.h>

#include "pixconv/mmx/m64_ops.h"
#include "pixconv/reorder422_walk.h"

namespace pixconv {
namespace {

template <typename Perm>
inline __m64 MoveLanes(__m64 x) {
  constexpr auto m = Perm::kMoves;
  __m64 out = _mm_setzero_si64();
  if constexpr (m.keep != 0) out = _mm_and_si64(x, _mm_set1_pi32(static_cast<int>(m.keep)));
  if constexpr (m.right != 0) {
    __m64 moved = _mm_srli_pi32(x, m.right);
    if constexpr (m.rightMask != (0xFFFFFFFFu >> m.right))
      moved = _mm_and_si64(moved, _mm_set1_pi32(static_cast<int>(m.rightMask)));
    out = _mm_or_si64(out, moved);
  }
  if constexpr (m.left != 0) {
    __m64 moved = _mm_slli_pi32(x, m.left);
    if constexpr (m.leftMask != (0xFFFFFFFFu << m.left))
      moved = _mm_and_si64(moved, _mm_set1_pi32(static_cast<int>(m.leftMask)));
    out = _mm_or_si64(out, moved);
  }
  return out;
}

// load(row, x) gives the 8 fetched bytes from byte x of the row.
template <typename Perm, typename Row, typename Load>
inline void ReorderRow64(uint8_t* dst, const Row& row, uint32_t pairs, Load load) {
  StepsThenTail<8>(
      pairs,
      [&](uint32_t q) {
        const size_t x = 4 * static_cast<size_t>(q);
        const __m64 v0 = load(row, x), v1 = load(row, x + 8), v2 = load(row, x + 16),
                    v3 = load(row, x + 24);
        StoreU8(dst + x, MoveLanes<Perm>(v0));
        StoreU8(dst + x + 8, MoveLanes<Perm>(v1));
        StoreU8(dst + x + 16, MoveLanes<Perm>(v2));
        StoreU8(dst + x + 24, MoveLanes<Perm>(v3));
      },
      [&](uint32_t q) { ReorderPair<Perm>(dst, row, q); });
}

}  // namespace
}  // namespace pixconv
