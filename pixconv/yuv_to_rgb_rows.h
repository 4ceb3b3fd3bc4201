// The picture walks and row loops of the YUV-to-RGB kernels, written once for
// every tier. A row loop runs a tier's block (kBlockPairs pixel pairs by the
// vector computation) as often as it fits and converts the pixel pairs left
// over by the portable computation; a portable kernel is the same loop with a
// block of one pair converted the portable way.
//
// Blocks have the form
//   4:2:0 (planar or NV12): block(const RowPair420& rp, uint32_t j)
//   packed 4:2:2:           block(uint8_t* dstRow, const uint8_t* srcRow, uint32_t j)
// and convert pixel pairs j to j + kBlockPairs - 1.
//
// Internal linkage throughout, for the reason given in yuv_to_rgb_pixel.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixconv/row_ops.h"
#include "pixconv/yuv_to_rgb_pixel.h"

namespace pixconv {
namespace {

// ---- Picture walks ----------------------------------------------------------

// Planar420: fn(rowPair, k, rowPairs) for each row pair k from the top of
// the source. A negative height stores the destination bottom-up; an odd
// last row is neither read nor written.
template <class Fn>
inline void ForEachRowPairPlanar420(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                    int32_t srcUVStride, int32_t height, const Fn& fn) {
  const uint32_t rows = RowCount(height);
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, height < 0);
  const uint32_t pairs = rows / 2;
  for (uint32_t k = 0; k < pairs; ++k) {
    const ptrdiff_t y = static_cast<ptrdiff_t>(2 * k) * srcYStride;
    const ptrdiff_t c = static_cast<ptrdiff_t>(k) * srcUVStride;
    fn(RowPair420{out.Row(2 * k), out.Row(2 * k + 1), srcY + y, srcY + y + srcYStride, srcU + c,
                  srcV + c},
       k, pairs);
  }
}

// The rows of a chroma row that holds U, V byte pairs, as a RowPair420
// with a chroma step of 2.
inline RowPair420 InterleavedRowPair(uint8_t* dst0, uint8_t* dst1, const uint8_t* y0,
                                     const uint8_t* y1, const uint8_t* chroma) {
  return {dst0, dst1, y0, y1, chroma, chroma + 1};
}

// NV12: luma rows from src, the chroma plane from source row |height|. A
// negative height stores the destination bottom-up.
template <class Fn>
inline void ForEachRowPairNV12(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                               int32_t srcStride, int32_t height, const Fn& fn) {
  const uint32_t rows = RowCount(height);
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, height < 0);
  const RowWalk<const uint8_t> in = Walk(src, srcStride, rows + rows / 2, false);
  for (uint32_t k = 0; k < rows / 2; ++k) {
    fn(InterleavedRowPair(out.Row(2 * k), out.Row(2 * k + 1), in.Row(2 * k), in.Row(2 * k + 1),
                          in.Row(rows + k)));
  }
}

// NV12Fields: two fields stored apart (H = |height| rounded up to 32):
// field 1 luma from row 0, field 2 luma from row H / 2, field 1 chroma from
// row H, field 2 chroma from row H + (H / 2 rounded up to 32) / 2. Lines 2m
// and 2m + 1 of field f share chroma row m of the field and become output
// rows 4m + f and 4m + 2 + f; rows from 4 (|height| / 4) on stay unwritten.
template <class Fn>
inline void ForEachRowPairNV12Fields(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                     int32_t srcStride, int32_t height, const Fn& fn) {
  const uint32_t rows = RowCount(height);
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, height < 0);
  const uint32_t h32 = (rows + 31) & ~31u;
  const uint32_t lumaStart[2] = {0, h32 / 2};
  const uint32_t chromaStart[2] = {h32, h32 + ((h32 / 2 + 31) & ~31u) / 2};
  const RowWalk<const uint8_t> in{src, srcStride, 0};
  const uint32_t linePairs = rows / 4;
  for (uint32_t f = 0; f < 2; ++f) {
    for (uint32_t m = 0; m < linePairs; ++m) {
      fn(InterleavedRowPair(out.Row(4 * m + f), out.Row(4 * m + 2 + f),
                            in.Row(lumaStart[f] + 2 * m), in.Row(lumaStart[f] + 2 * m + 1),
                            in.Row(chromaStart[f] + m)));
    }
  }
}

// Packed 4:2:2: fn(dstRow, srcRow) for each row; a negative height reads the
// source bottom-up.
template <class Fn>
inline void ForEachRowPacked(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                             int32_t height, const Fn& fn) {
  const uint32_t rows = RowCount(height);
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, false);
  const RowWalk<const uint8_t> in = Walk(src, srcStride, rows, height < 0);
  for (uint32_t r = 0; r < rows; ++r) fn(out.Row(r), in.Row(r));
}

// ---- Row loops ----------------------------------------------------------------

// One 4:2:0 row pair: blocks, then the pairs left over the portable way.
template <uint32_t kBlockPairs, uint32_t kChromaStep, class Pack, class Block>
inline void ConvertRowPair420(const RowPair420& rp, uint32_t width, const Pack& pack,
                              const Block& block) {
  StepsThenTail<kBlockPairs>(
      width / 2, [&](uint32_t j) { block(rp, j); },
      [&](uint32_t j) { ConvertPair420<kChromaStep>(rp, j, pack); });
}

// One packed 4:2:2 row: blocks, then the pairs left over the portable way.
template <uint32_t kBlockPairs, class Order, class Pack, class Block>
inline void ConvertRow422(uint8_t* dst, const uint8_t* src, uint32_t width, const Pack& pack,
                          const Block& block) {
  StepsThenTail<kBlockPairs>(
      width / 2, [&](uint32_t j) { block(dst, src, j); },
      [&](uint32_t j) { ConvertPair422<Order>(dst, src, j, pack); });
}

// The portable kernels' blocks: one pixel pair.
template <uint32_t kChromaStep, class Pack>
struct PortableBlock420 {
  Pack pack;
  void operator()(const RowPair420& rp, uint32_t j) const {
    ConvertPair420<kChromaStep>(rp, j, pack);
  }
};
template <class Order, class Pack>
struct PortableBlock422 {
  Pack pack;
  void operator()(uint8_t* dst, const uint8_t* src, uint32_t j) const {
    ConvertPair422<Order>(dst, src, j, pack);
  }
};

// ---- Whole pictures ---------------------------------------------------------

template <uint32_t kBlockPairs, class Pack, class Block>
inline void Planar420ToRgb(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height, const Pack& pack,
                           const Block& block) {
  ForEachRowPairPlanar420(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, height,
                          [&](const RowPair420& rp, uint32_t, uint32_t) {
                            ConvertRowPair420<kBlockPairs, 1>(rp, width, pack, block);
                          });
}

template <uint32_t kBlockPairs, class Order, class Pack, class Block>
inline void Packed422ToRgb(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height, const Pack& pack, const Block& block) {
  ForEachRowPacked(dst, dstStride, src, srcStride, height, [&](uint8_t* d, const uint8_t* s) {
    ConvertRow422<kBlockPairs, Order>(d, s, width, pack, block);
  });
}

template <uint32_t kBlockPairs, class Block>
inline void NV12ToRgb24(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height, const Block& block) {
  ForEachRowPairNV12(dst, dstStride, src, srcStride, height, [&](const RowPair420& rp) {
    ConvertRowPair420<kBlockPairs, 2>(rp, width, PackRGB24{}, block);
  });
}

template <uint32_t kBlockPairs, class Block>
inline void NV12FieldsToRgb24(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                              int32_t srcStride, uint32_t width, int32_t height,
                              const Block& block) {
  ForEachRowPairNV12Fields(dst, dstStride, src, srcStride, height, [&](const RowPair420& rp) {
    ConvertRowPair420<kBlockPairs, 2>(rp, width, PackRGB24{}, block);
  });
}

}  // namespace
}  // namespace pixconv
