// One band's share of the deblocking filters, in steps that make the result
// independent of how the picture is cut into bands: between two steps every
// band waits for all the others (sync), so a step reads only what the
// earlier steps of every band have finished, whichever band wrote it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "filters/deblock/deblock_kernels.h"

namespace TalZorvex {

// FilterFlags bits of the table path.
enum : uint32_t {
  DEBLOCK_FLAG_EDGES = 0x3,
  DEBLOCK_FLAG_DERING = 0x10,
};

// Fixed-filter start offsets.
constexpr uint32_t kFixedOffsetTable = 4;   // METHOD_DEBLOCK without a table
constexpr uint32_t kFixedOffsetStrong = 8;  // METHOD_DEBLOCK_STRONG

struct DeblockBand {
  uint8_t* Plane;    // picture row 0
  ptrdiff_t Pitch;
  int Width;
  uint32_t Top8;     // the band's rows Top8 .. Bottom8 - 1, multiples of 8
  uint32_t Bottom8;
  uint32_t Height8;  // the picture's rows that are filtered: its height rounded down to 8
};

// Bytes of dering scratch the band needs, rows at scratchPitch.
inline size_t DeringScratchBytes(const DeblockBand& band, ptrdiff_t scratchPitch) {
  return size_t(band.Bottom8 - band.Top8) * size_t(scratchPitch);
}

// The table path. The vertical edges touch only the band's rows; the
// horizontal edges then read the five rows on each side, the band's top edge
// reaching into the band above, so they wait for every band's vertical
// edges. Edges 16 apart never share a row, so the edges at rows 0 mod 16 go
// first and those at 8 mod 16 after another wait: each edge sees the same
// neighbours whatever the bands. Deringing reads the finished edges, one
// sample around each block, into scratch, and writes back after a last wait,
// so no block reads a neighbour's deringed samples. sync() returns false
// when the strategy stops; the band's remaining steps are then left. Every
// band calls sync() the same number of times.
template <typename Sync>
void DeblockSlice(const DeblockKernels& k, const DeblockBand& b, const QpLookup& qp,
                  uint32_t flags, uint8_t* scratch, ptrdiff_t scratchPitch, Sync&& sync) {
  if (flags & DEBLOCK_FLAG_EDGES) {
    for (uint32_t y = b.Top8; y + 4 <= b.Bottom8; y += 4) {
      k.VerticalEdges(b.Plane + y * b.Pitch, b.Width, b.Pitch, qp, y);
    }
    for (uint32_t parity = 0; parity < 16; parity += 8) {
      if (!sync()) return;
      // The edge at picture row 0 is the picture's border, not a block edge.
      uint32_t e = std::max<uint32_t>(b.Top8, 8);
      if ((e & 15) != parity) e += 8;
      for (; e < b.Bottom8; e += 16) {
        k.HorizontalEdge(b.Plane + e * b.Pitch, b.Width, b.Pitch, qp, e);
      }
    }
    if ((flags & DEBLOCK_FLAG_DERING) && !sync()) return;
  }
  if (!(flags & DEBLOCK_FLAG_DERING)) return;
  // The picture's first and last block rows and columns are not deringed.
  const uint32_t begin = std::max<uint32_t>(b.Top8, 8);
  const uint32_t end = b.Height8 >= 8 ? std::min(b.Bottom8, b.Height8 - 8) : 0;
  const int blocks = b.Width > 16 ? (b.Width - 16 + 7) / 8 : 0;
  const bool work = scratch && begin < end && blocks > 0;
  if (work) k.Dering(b.Plane, b.Pitch, scratch, scratchPitch, b.Width, begin, end, qp);
  if (!sync() || !work) return;
  for (uint32_t y = begin; y < end; ++y) {
    std::memcpy(b.Plane + y * b.Pitch + 8, scratch + (y - begin) * scratchPitch + 8,
                size_t(blocks) * 8);
  }
}

// The fixed filter: the band starts 8 rows above its first row, so that it
// filters the block edge at its own top, and the edges across the rows come
// before those across the columns. With offset 4 the rows of one band's
// column pass and the next band's row pass are apart; with offset 8 they
// share four rows, and the row passes of all bands go first.
template <typename Sync>
void DeblockFixed(const DeblockKernels& k, const DeblockBand& b, uint32_t offset, Sync&& sync) {
  const uint32_t start = b.Top8 >= 8 ? b.Top8 - 8 : b.Top8;
  const int rows = b.Bottom8 > start ? int(b.Bottom8 - start) : 0;
  uint8_t* p = b.Plane + start * b.Pitch;
  k.FixedRows(p, b.Width, rows, b.Pitch, offset);
  if (offset > kFixedOffsetTable && !sync()) return;
  k.FixedCols(p, b.Width, rows, b.Pitch, offset);
}

}  // namespace TalZorvex
