// The deblocker's kernels: the per-macroblock edge filter driven by the
// decoder's quantiser table, the fixed edge filter and the deringing. Each
// portable kernel (_C) defines the result; its SSE2 twin gives the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace TalZorvex {

// The quantiser of a macroblock, from the host's table: one byte per 16x16
// macroblock, mbWidth per row. A lookup outside the table gives 0, which
// leaves the block unfiltered.
struct QpLookup {
  const uint8_t* Table = nullptr;
  uint32_t Size = 0;     // bytes of Table that may be read
  uint32_t MbWidth = 0;  // entries per macroblock row
  bool Range51 = false;  // entries on the 0..51 scale, taken as 31/51 of their value
  uint32_t X0 = 0;       // picture column of the plane pointer's column 0

  int Qp(uint32_t pictureRow, uint32_t x) const {
    const uint64_t index = uint64_t(pictureRow / 16) * MbWidth + (X0 + x) / 16;
    if (!Table || index >= Size) return 0;
    const int entry = Table[index];
    return Range51 ? entry * 31 / 51 : entry;
  }
};

// Edge modes of one segment.
enum EdgeMode : int { EDGE_NONE = 0, EDGE_DEFAULT = 1, EDGE_DC = 2 };

// --- The per-macroblock filter, one segment at a time. s0 points at the
// first of the ten samples s0..s9 that cross the edge: across a vertical
// edge the segment is 4 rows (samples along the row), across a horizontal
// edge 8 columns (samples down the column, s0 in row E - 5).
int ClassifyEdgeV_C(const uint8_t* s0, ptrdiff_t pitch);
int DcModeCheckV_C(const uint8_t* s0, ptrdiff_t pitch, int qp);
void DcModeFilterV_C(uint8_t* s0, ptrdiff_t pitch, int qp);
void DefaultModeV_C(uint8_t* s0, ptrdiff_t pitch, int qp);

int ClassifyEdgeH_C(const uint8_t* s0, ptrdiff_t pitch);
int DcModeCheckH_C(const uint8_t* s0, ptrdiff_t pitch, int qp);
// The outer samples O0 (outer[0][c]) and O9 (outer[1][c]) of the 8 columns.
void DcModePadH_C(const uint8_t* s0, ptrdiff_t pitch, int qp, int16_t outer[2][8]);
// lines[k - 1][c] holds s_k of column c (k = 1..8).
void DcModeFilterH_C(const int16_t lines[8][8], const int16_t outer[2][8], uint8_t* s0,
                     ptrdiff_t pitch);
void DefaultModeH_C(uint8_t* s0, ptrdiff_t pitch, int qp);

// The vertical edges x = 8, 16, ... of the 4 rows from row0 (picture row
// pictureRow). An edge whose samples would pass the row's width is left.
using VerticalEdgesFn = void (*)(uint8_t* row0, int width, ptrdiff_t pitch, const QpLookup& qp,
                                 uint32_t pictureRow);
void DeblockVerticalEdges_C(uint8_t* row0, int width, ptrdiff_t pitch, const QpLookup& qp,
                            uint32_t pictureRow);
void DeblockVerticalEdges_SSE2(uint8_t* row0, int width, ptrdiff_t pitch, const QpLookup& qp,
                               uint32_t pictureRow);

// The horizontal edge above rowE (picture row pictureRow), 8 columns per
// segment; a last segment narrower than 8 columns is left.
using HorizontalEdgeFn = void (*)(uint8_t* rowE, int width, ptrdiff_t pitch, const QpLookup& qp,
                                  uint32_t pictureRow);
void DeblockHorizontalEdge_C(uint8_t* rowE, int width, ptrdiff_t pitch, const QpLookup& qp,
                             uint32_t pictureRow);
void DeblockHorizontalEdge_SSE2(uint8_t* rowE, int width, ptrdiff_t pitch, const QpLookup& qp,
                                uint32_t pictureRow);

// --- The fixed filter on one line of eight samples u0..u7 (step apart).
void FixedFilterLine_C(uint8_t* u0, ptrdiff_t step);

// Across the horizontal edges 8, 16, ..., 8 x (rows / 8 - 1) below p, on
// columns offset .. offset + 8 x (width / 8 - 1) - 1.
using FixedPassFn = void (*)(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset);
void DeblockFixedRows_C(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset);
void DeblockFixedRows_SSE2(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset);
// Across the vertical edges 8, 16, ..., 8 x (width / 8 - 1), on rows
// offset .. offset + 8 x (rows / 8 - 1) - 1 below p.
void DeblockFixedCols_C(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset);
void DeblockFixedCols_SSE2(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset);

// --- Deringing of the 8x8 blocks whose top-left sample is (x, y) for
// x = 8, 16, ... while x < width - 8 and y in [yBegin, yEnd) (multiples of
// 8, picture rows). Every block reads src (the picture as the edge filters
// left it, one sample around the block included) and writes its 64 results
// into dst, whose first row is picture row yBegin, so the blocks do not
// depend on each other.
using DeringFn = void (*)(const uint8_t* src, ptrdiff_t srcPitch, uint8_t* dst,
                          ptrdiff_t dstPitch, int width, uint32_t yBegin, uint32_t yEnd,
                          const QpLookup& qp);
void DeringBlocks_C(const uint8_t* src, ptrdiff_t srcPitch, uint8_t* dst, ptrdiff_t dstPitch,
                    int width, uint32_t yBegin, uint32_t yEnd, const QpLookup& qp);
void DeringBlocks_SSE2(const uint8_t* src, ptrdiff_t srcPitch, uint8_t* dst, ptrdiff_t dstPitch,
                       int width, uint32_t yBegin, uint32_t yEnd, const QpLookup& qp);

// The segment walks that both tiers share: segment(s0, qp) runs on every
// segment whose quantiser is not 0 (neither mode changes anything at QP 0).
// Vertical edges x = 8, 16, ... of a row group; s9 of the edge at x is
// column x + 4, and an edge that would reach past the row is left.
template <typename Segment>
inline void ForEachVerticalSegment(uint8_t* row0, int width, const QpLookup& qp,
                                   uint32_t pictureRow, Segment&& segment) {
  for (int x = 8; x + 5 <= width; x += 8) {
    const int q = qp.Qp(pictureRow, x);
    if (q != 0) segment(row0 + x - 5, q);
  }
}
// The 8-column segments of the horizontal edge above rowE.
template <typename Segment>
inline void ForEachHorizontalSegment(uint8_t* rowE, int width, ptrdiff_t pitch, const QpLookup& qp,
                                     uint32_t pictureRow, Segment&& segment) {
  uint8_t* s0row = rowE - 5 * pitch;
  for (int x = 0; x + 8 <= width; x += 8) {
    const int q = qp.Qp(pictureRow, x);
    if (q != 0) segment(s0row + x, q);
  }
}

// One tier's kernels, as the band driver calls them.
struct DeblockKernels {
  VerticalEdgesFn VerticalEdges;
  HorizontalEdgeFn HorizontalEdge;
  FixedPassFn FixedRows;
  FixedPassFn FixedCols;
  DeringFn Dering;
};
extern const DeblockKernels kDeblockKernels_C;
extern const DeblockKernels kDeblockKernels_SSE2;

}  // namespace TalZorvex
