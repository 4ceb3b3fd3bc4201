// The byte permutations between the packed 4:2:2 orders and the picture walk
// of the reorders, shared by every tier. A tier passes in how it reorders one
// row from a row fetch (plain, or the 1-2-1 blend of three rows); the walk
// decides which fetch each row gets.
#pragma once

#include "pixconv/row_ops.h"

namespace pixconv {
namespace {

// Destination byte j of each 4-byte pixel-pair group comes from source byte
// kFrom[j] of the same group.
//
// Seen as one little-endian 32-bit lane per group, every permutation between
// the four orders is at most three moves: the bytes that stay, the bytes that
// move down by kRight bits and the bytes that move up by kLeft bits. The
// vector tiers run these moves on whole registers of lanes.
template <int kFrom0, int kFrom1, int kFrom2, int kFrom3>
struct Reorder422 {
  static constexpr int kFrom[4] = {kFrom0, kFrom1, kFrom2, kFrom3};

  struct LaneMoves {
    uint32_t keep = 0, rightMask = 0, leftMask = 0;
    int right = 0, left = 0;
    bool valid = true;
  };
  static constexpr LaneMoves Moves() {
    LaneMoves m;
    for (int j = 0; j < 4; ++j) {
      const int bits = 8 * (j - kFrom[j]);
      const uint32_t byte = 0xFFu << (8 * j);
      if (bits == 0) {
        m.keep |= byte;
      } else if (bits < 0) {
        if (m.right != 0 && m.right != -bits) m.valid = false;
        m.right = -bits;
        m.rightMask |= byte;
      } else {
        if (m.left != 0 && m.left != bits) m.valid = false;
        m.left = bits;
        m.leftMask |= byte;
      }
    }
    return m;
  }
  static constexpr LaneMoves kMoves = Moves();
  static_assert(kMoves.valid, "a permutation the lane moves cannot express");
};

// The five permutations that serve all twelve cells between two orders.
using ReorderSwapChromaOfLumaFirst = Reorder422<0, 3, 2, 1>;    // YUY2 <-> YVYU
using ReorderSwapBytePairs = Reorder422<1, 0, 3, 2>;            // YUY2 <-> UYVY, YVYU <-> VYUY
using ReorderRotateRight = Reorder422<3, 0, 1, 2>;              // YUY2 -> VYUY, YVYU -> UYVY
using ReorderRotateLeft = Reorder422<1, 2, 3, 0>;               // UYVY -> YVYU, VYUY -> YUY2
using ReorderSwapChromaOfChromaFirst = Reorder422<2, 1, 0, 3>;  // UYVY <-> VYUY

// Pixel pair q of one row, each byte fetched exactly.
template <typename Perm, typename Row>
inline void ReorderPair(uint8_t* dst, const Row& row, uint32_t q) {
  const size_t g = 4 * static_cast<size_t>(q);
  for (int j = 0; j < 4; ++j) dst[g + j] = row.At(g + Perm::kFrom[j]);
}

template <typename Perm, typename Row>
inline void ReorderRowScalar(uint8_t* dst, const Row& row, uint32_t pairs) {
  for (uint32_t q = 0; q < pairs; ++q) ReorderPair<Perm>(dst, row, q);
}

// reorderRow(dstRow, fetch, pairs) for each of |height| rows; a negative
// height reads the source bottom-up. With `blend`, every row but the first
// and last is fetched as the 1-2-1 blend of the source rows around it; with
// fewer than three rows there is nothing to blend.
template <typename ReorderRow>
inline void WalkReorder(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height, bool blend, ReorderRow reorderRow) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const RowWalk<uint8_t> d = Walk(dst, dstStride, s.n, false);
  const uint32_t pairs = width / 2;
  if (pairs == 0) return;
  for (uint32_t r = 0; r < s.n; ++r) {
    if (blend && r > 0 && r + 1 < s.n)
      reorderRow(d.Row(r), RowBlend{s.Row(r - 1), s.Row(r), s.Row(r + 1)}, pairs);
    else
      reorderRow(d.Row(r), RowPlain{s.Row(r)}, pairs);
  }
}

}  // namespace
}  // namespace pixconv
