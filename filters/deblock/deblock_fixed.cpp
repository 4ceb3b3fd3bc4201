// The fixed edge filter, for pictures that come without a quantiser table,
// and the deringing of the table path.
#include <algorithm>
#include <cstdlib>

#include "filters/deblock/deblock_kernels.h"

namespace TalZorvex {

namespace {

// A line qualifies when it is flat apart from a small step at the edge.
constexpr int kFlatStep = 2;    // neighbours differ by at most this
// One of the 7 pairs may differ by more than kFlatStep, which leaves room for the step at the
// edge.
constexpr int kMinFlat = 6;     // of the 7 pairs
constexpr int kMaxSpread = 20;  // spread below this
constexpr int kFullWeight = 8;  // blend weight in eighths

// thr, the block's mid-level, and the limit maxDiff = QP / 2.
struct DeringBlock {
  int Threshold;
  int MaxDiff;
};

inline int Avg(int a, int b) { return (a + b + 1) >> 1; }

}  // namespace

// Filters in place, so all eight samples are copied to u first and no output feeds a later one.
void FixedFilterLine_C(uint8_t* u0, ptrdiff_t step) {
  int u[8];
  for (int k = 0; k < 8; ++k) u[k] = u0[k * step];
  int flat = 0;
  int lo = u[0], hi = u[0];
  for (int k = 0; k < 8; ++k) {
    if (k < 7) flat += std::abs(u[k + 1] - u[k]) <= kFlatStep;
    lo = std::min(lo, u[k]);
    hi = std::max(hi, u[k]);
  }
  const int spread = hi - lo;
  if (flat < kMinFlat || spread == 0 || spread >= kMaxSpread) return;
  // Variation beyond the step between u3 and u4 lowers the weight: spread 6 with step 6 gives 8,
  // spread 12 with step 6 gives 2, and an excess of 8 or more gives 0.
  const int w = std::max(0, kFullWeight - (spread - std::abs(u[3] - u[4])));
  auto q = [&](int m) { return u[std::clamp(m, 0, 7)]; };
  for (int k = 0; k < 8; ++k) {
    const int f = (q(k - 4) + q(k - 3) + 2 * q(k - 2) + 2 * q(k - 1) + 4 * q(k) +
                   2 * q(k + 1) + 2 * q(k + 2) + q(k + 3) + q(k + 4) + 8) >> 4;
    // At full weight this is f itself, so 10 10 10 10 | 16 16 16 16 turns into 12 | 14 at the
    // edge. The blend lies between u[k] and f, so it needs no clamp.
    int v = (8 * u[k] + w * (f - u[k]) + 4) >> 3;
    // The end samples move only about half way, which softens the join to the unfiltered
    // neighbours.
    if (k == 0 || k == 7) v = Avg(v, u[k]);
    u0[k * step] = static_cast<uint8_t>(v);
  }
}

void DeblockFixedRows_C(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset) {
  const int edges = rows / 8 - 1;
  const int blocks = width / 8 - 1;
  if (edges <= 0 || blocks <= 0) return;
  // Each line covers rows e - 4 to e + 3, so the lines of neighbouring edges meet without
  // overlapping.
  for (int e = 8; e <= 8 * edges; e += 8) {
    uint8_t* u0 = p + (e - 4) * pitch;
    for (int x = int(offset); x < int(offset) + 8 * blocks; ++x) FixedFilterLine_C(u0 + x, pitch);
  }
}

void DeblockFixedCols_C(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset) {
  const int edges = rows / 8 - 1;
  const int blocks = width / 8 - 1;
  if (edges <= 0 || blocks <= 0) return;
  for (int y = int(offset); y < int(offset) + 8 * edges; ++y) {
    uint8_t* row = p + y * pitch;
    for (int e = 8; e <= 8 * blocks; e += 8) FixedFilterLine_C(row + e - 4, 1);
  }
}

void DeringBlocks_C(const uint8_t* src, ptrdiff_t srcPitch, uint8_t* dst, ptrdiff_t dstPitch,
                    int width, uint32_t yBegin, uint32_t yEnd, const QpLookup& qp) {
  for (uint32_t y = yBegin; y < yEnd; y += 8) {
    for (int x = 8; x < width - 8; x += 8) {
      const uint8_t* b = src + y * srcPitch + x;
      uint8_t* out = dst + (y - yBegin) * dstPitch + x;
      int lo = 255, hi = 0;
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          lo = std::min<int>(lo, b[i * srcPitch + j]);
          hi = std::max<int>(hi, b[i * srcPitch + j]);
        }
      }
      // The threshold comes from the block's own 64 samples, though the 3x3 windows below also
      // read its neighbours.
      const DeringBlock blk = {(hi + lo + 1) >> 1, qp.Qp(y, x) >> 1};
      auto P = [&](int i, int j) { return int(b[i * srcPitch + j]); };
      auto h = [&](int i, int j) { return Avg(Avg(P(i, j - 1), P(i, j + 1)), P(i, j)); };
      for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
          const int v = P(i, j);
          int above = 0;
          for (int di = -1; di <= 1; ++di) {
            for (int dj = -1; dj <= 1; ++dj) above += P(i + di, j + dj) >= blk.Threshold;
          }
          int result = v;
          // A count of 0 or 9 puts the whole window on one side of the threshold; a mixed window
          // straddles an edge and keeps its sample.
          if (blk.MaxDiff > 0 && (above == 0 || above == 9)) {
            // Avg rounds up at each step, so the nesting order is part of the result.
            const int f = Avg(Avg(h(i - 1, j), h(i + 1, j)), h(i, j));
            // With QP 9 the limit is 4: v = 100 and f = 107 give 104.
            result = std::clamp(f, v - blk.MaxDiff, v + blk.MaxDiff);
          }
          out[i * dstPitch + j] = static_cast<uint8_t>(result);
        }
      }
    }
  }
}

// Order must follow the DeblockKernels fields; the two fixed passes share a type, so swapping them
// would still compile.
const DeblockKernels kDeblockKernels_C = {DeblockVerticalEdges_C, DeblockHorizontalEdge_C,
                                          DeblockFixedRows_C, DeblockFixedCols_C, DeringBlocks_C};

}  // namespace TalZorvex
