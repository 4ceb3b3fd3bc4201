// The picture walks and row loops of the YUV-to-RGB blend kernels, written
// once for every tier. A walk hands each row pair (4:2:0) or row (4:2:2) to
// the tier as row fetches of pixconv/row_ops.h: RowPlain for a row taken as
// it is, RowMean for the edge chroma rows, RowBlend for the 1-2-1 blend. A
// tier's block reads the same fetches in vector steps; the pixel pairs left
// over go through the portable pair conversions below, which evaluate the
// fetches exactly.
//
// Blocks have the form
//   4:2:0:        block(const BlendRowPair420<...>& rp, uint32_t j)
//   packed 4:2:2: block(uint8_t* dstRow, const Row& srcRow, uint32_t j)
// and convert pixel pairs j to j + kPairs - 1.
//
// Internal linkage throughout, for the reason given in yuv_to_rgb_pixel.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixconv/row_ops.h"
#include "pixconv/yuv_to_rgb_pixel.h"

namespace pixconv {
namespace {

// One row pair of the blended 4:2:0 picture: the two destination rows, the
// fetches of their luma rows, and the chroma fetches that serve both.
template <class Luma0, class Luma1, class Chroma>
struct BlendRowPair420 {
  uint8_t* dst0;
  uint8_t* dst1;
  Luma0 y0;
  Luma1 y1;
  Chroma u;
  Chroma v;
};

template <class Luma0, class Luma1, class Chroma>
inline BlendRowPair420<Luma0, Luma1, Chroma> MakeBlendRowPair(uint8_t* dst0, uint8_t* dst1,
                                                              Luma0 y0, Luma1 y1, Chroma u,
                                                              Chroma v) {
  return {dst0, dst1, y0, y1, u, v};
}

// Planar420 with P row pairs: fn(rowPair, edge) from the top of the source,
// edge for the first and the last row pair. Luma rows 0 and 2P - 1 as they
// are, the others blended; chroma of the first and last row pairs the mean
// of chroma rows 0 and 1 (P - 2 and P - 1), the others blended. With P = 1
// nothing is blended. A negative height stores the destination bottom-up;
// an odd last row is neither read nor written.
template <class Fn>
inline void ForEachBlendRowPair420(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, int32_t height, const Fn& fn) {
  const uint32_t rows = RowCount(height);
  const uint32_t pairs = rows / 2;
  if (pairs == 0) return;
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, height < 0);
  const RowWalk<const uint8_t> y{srcY, srcYStride, rows};
  const RowWalk<const uint8_t> u{srcU, srcUVStride, pairs};
  const RowWalk<const uint8_t> v{srcV, srcUVStride, pairs};
  auto blend = [](const RowWalk<const uint8_t>& plane, uint32_t r) {
    return RowBlend{plane.Row(r - 1), plane.Row(r), plane.Row(r + 1)};
  };
  if (pairs == 1) {
    fn(MakeBlendRowPair(out.Row(0), out.Row(1), RowPlain{y.Row(0)}, RowPlain{y.Row(1)},
                        RowPlain{u.Row(0)}, RowPlain{v.Row(0)}),
       true);
    return;
  }
  const uint32_t last = pairs - 1;
  fn(MakeBlendRowPair(out.Row(0), out.Row(1), RowPlain{y.Row(0)}, blend(y, 1),
                      RowMean{u.Row(0), u.Row(1)}, RowMean{v.Row(0), v.Row(1)}),
     true);
  for (uint32_t j = 1; j < last; ++j) {
    fn(MakeBlendRowPair(out.Row(2 * j), out.Row(2 * j + 1), blend(y, 2 * j), blend(y, 2 * j + 1),
                        blend(u, j), blend(v, j)),
       false);
  }
  fn(MakeBlendRowPair(out.Row(2 * last), out.Row(2 * last + 1), blend(y, 2 * last),
                      RowPlain{y.Row(2 * last + 1)}, RowMean{u.Row(last - 1), u.Row(last)},
                      RowMean{v.Row(last - 1), v.Row(last)}),
     true);
}

// Packed 4:2:2: fn(dstRow, srcRow) for each row, rows 0 and n - 1 as they
// are, the others blended. A negative height reads the source bottom-up.
template <class Fn>
inline void ForEachBlendRow422(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                               int32_t srcStride, int32_t height, const Fn& fn) {
  const uint32_t rows = RowCount(height);
  if (rows == 0) return;
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, false);
  const RowWalk<const uint8_t> in = Walk(src, srcStride, rows, height < 0);
  fn(out.Row(0), RowPlain{in.Row(0)});
  for (uint32_t r = 1; r + 1 < rows; ++r)
    fn(out.Row(r), RowBlend{in.Row(r - 1), in.Row(r), in.Row(r + 1)});
  if (rows > 1) fn(out.Row(rows - 1), RowPlain{in.Row(rows - 1)});
}

// ---- Pixel pairs by the portable computation ---------------------------------

// Pixel pair j (pixels 2j and 2j + 1 of both rows) of a blended row pair.
template <class RowPair, class Pack>
inline void ConvertBlendPair420(const RowPair& rp, uint32_t j, const Pack& pack) {
  const ChromaTerms c = LookUpChroma(rp.u.At(j), rp.v.At(j));
  const size_t x = 2 * static_cast<size_t>(j);
  uint8_t* d0 = rp.dst0 + x * Pack::kBytes;
  uint8_t* d1 = rp.dst1 + x * Pack::kBytes;
  const uint8_t y00 = rp.y0.At(x), y01 = rp.y0.At(x + 1);
  const uint8_t y10 = rp.y1.At(x), y11 = rp.y1.At(x + 1);
  pack(d0, ConvertPixel(y00, c), y00);
  pack(d0 + Pack::kBytes, ConvertPixel(y01, c), y01);
  pack(d1, ConvertPixel(y10, c), y10);
  pack(d1 + Pack::kBytes, ConvertPixel(y11, c), y11);
}

// Pixel pair j of a fetched packed 4:2:2 row; Order gives the byte positions.
template <class Order, class Row, class Pack>
inline void ConvertBlendPair422(uint8_t* dst, const Row& src, uint32_t j, const Pack& pack) {
  const size_t g = 4 * static_cast<size_t>(j);
  const ChromaTerms c = LookUpChroma(src.At(g + Order::kU), src.At(g + Order::kV));
  const uint8_t y0 = src.At(g + Order::kY0), y1 = src.At(g + Order::kY1);
  uint8_t* d = dst + 2 * static_cast<size_t>(j) * Pack::kBytes;
  pack(d, ConvertPixel(y0, c), y0);
  pack(d + Pack::kBytes, ConvertPixel(y1, c), y1);
}

// ---- Row loops and whole pictures -----------------------------------------------

// The portable kernels' blocks: one pixel pair.
template <class Pack>
struct PortableBlendBlock420 {
  static constexpr uint32_t kPairs = 1;
  Pack pack;
  explicit PortableBlendBlock420(const Pack& p) : pack(p) {}
  template <class RowPair>
  void operator()(const RowPair& rp, uint32_t j) const {
    ConvertBlendPair420(rp, j, pack);
  }
};
template <class Order, class Pack>
struct PortableBlendBlock422 {
  static constexpr uint32_t kPairs = 1;
  Pack pack;
  explicit PortableBlendBlock422(const Pack& p) : pack(p) {}
  template <class Row>
  void operator()(uint8_t* dst, const Row& src, uint32_t j) const {
    ConvertBlendPair422<Order>(dst, src, j, pack);
  }
};

// One row pair: the tier's blocks, then the pairs left over the portable way.
template <class Block, class RowPair, class Pack>
inline void ConvertBlendRowPair420(const RowPair& rp, uint32_t width, const Pack& pack,
                                   const Block& block) {
  StepsThenTail<Block::kPairs>(
      width / 2, [&](uint32_t j) { block(rp, j); },
      [&](uint32_t j) { ConvertBlendPair420(rp, j, pack); });
}

// Every row pair through the tier's blocks. edgeBlock, when given a block
// type other than Block, converts the first and last row pairs instead.
template <class Block, class EdgeBlock = Block, class Pack>
inline void Planar420ToRgbBlend(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height,
                                const Pack& pack) {
  const Block block(pack);
  const EdgeBlock edgeBlock(pack);
  ForEachBlendRowPair420(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, height,
                         [&](const auto& rp, bool edge) {
                           if (edge)
                             ConvertBlendRowPair420(rp, width, pack, edgeBlock);
                           else
                             ConvertBlendRowPair420(rp, width, pack, block);
                         });
}

template <class Block, class Order, class Pack>
inline void Packed422ToRgbBlend(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                int32_t srcStride, uint32_t width, int32_t height,
                                const Pack& pack) {
  const Block block(pack);
  ForEachBlendRow422(dst, dstStride, src, srcStride, height, [&](uint8_t* d, const auto& row) {
    StepsThenTail<Block::kPairs>(
        width / 2, [&](uint32_t j) { block(d, row, j); },
        [&](uint32_t j) { ConvertBlendPair422<Order>(d, row, j, pack); });
  });
}

}  // namespace
}  // namespace pixconv
