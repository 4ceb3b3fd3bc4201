// The per-macroblock edge filter: a strong low-pass (DC mode) where both
// blocks are flat, a gentle correction of the two samples at the edge
// (default mode) elsewhere, nothing where the line is busy.
#include <algorithm>
#include <cstdlib>

#include "filters/deblock/deblock_kernels.h"

namespace TalZorvex {

namespace {

// Segment thresholds: a vertical segment counts 4 lines x 7 pairs, a
// horizontal one 8 x 7.
constexpr int kDcCountV = 20;
constexpr int kDefaultCountV = 4;
constexpr int kDcCountH = 40;  // DC mode above this
constexpr int kDefaultCountH = 8;

// One line of ten samples crossing the edge, step apart.
struct Line {
  uint8_t* s0;
  ptrdiff_t step;
  int operator[](int k) const { return s0[k * step]; }
  void Set(int k, int v) const { s0[k * step] = static_cast<uint8_t>(v); }
};

int FlatPairs(const Line& s) {
  int count = 0;
  for (int k = 1; k < 8; ++k) count += std::abs(s[k] - s[k + 1]) <= 1;
  return count;
}

bool DcRangeOk(const Line& s, int qp) {
  const int limit = 2 * qp;
  return std::abs(s[0] - s[5]) < limit && std::abs(s[1] - s[8]) < limit &&
         std::abs(s[1] - s[4]) < limit && std::abs(s[2] - s[7]) < limit &&
         std::abs(s[3] - s[6]) < limit;
}

// The outer samples that pad the nine-tap kernel: the sample past s1 or s8
// only where it continues the block. Across horizontal edges a difference
// equal to QP still counts.
void OuterSamples(const Line& s, int qp, bool inclusive, int* o0, int* o9) {
  const int d0 = std::abs(s[0] - s[1]);
  const int d9 = std::abs(s[8] - s[9]);
  *o0 = (inclusive ? d0 <= qp : d0 < qp) ? s[0] : s[1];
  *o9 = (inclusive ? d9 <= qp : d9 < qp) ? s[9] : s[8];
}

// The nine-tap kernel 1 1 2 2 4 2 2 1 1 / 16 on s1..s8, padded with the
// outer samples.
void DcFilter(const int v[8], int o0, int o9, int out[8]) {
  auto q = [&](int m) { return m <= 0 ? o0 : m >= 9 ? o9 : v[m - 1]; };
  for (int n = 1; n <= 8; ++n) {
    const int sum = q(n - 4) + q(n - 3) + 2 * q(n - 2) + 2 * q(n - 1) + 4 * q(n) +
                    2 * q(n + 1) + 2 * q(n + 2) + q(n + 3) + q(n + 4);
    out[n - 1] = (sum + 8) >> 4;
  }
}

void DcFilterLine(const Line& s, int qp, bool inclusive) {
  int o0, o9;
  OuterSamples(s, qp, inclusive, &o0, &o9);
  int v[8], out[8];
  for (int k = 0; k < 8; ++k) v[k] = s[k + 1];
  DcFilter(v, o0, o9, out);
  for (int k = 0; k < 8; ++k) s.Set(k + 1, out[k]);
}

void DefaultLine(const Line& s, int qp) {
  const int a0 = 2 * (s[3] - s[6]) - 5 * (s[4] - s[5]);
  const int a1 = 2 * (s[1] - s[4]) - 5 * (s[2] - s[3]);
  const int a2 = 2 * (s[5] - s[8]) - 5 * (s[6] - s[7]);
  const int d = (s[4] - s[5]) / 2;
  if (d == 0 || std::abs(a0) >= 8 * qp) return;
  const int m = std::abs(a0) - std::min(std::abs(a1), std::abs(a2));
  if (m <= 0) return;
  const int c = (5 * m + 32) >> 6;
  if (c == 0) return;
  int delta = 0;
  if (d > 0 && a0 < 0) delta = std::min(c, d);
  if (d < 0 && a0 > 0) delta = std::max(-c, d);
  s.Set(4, s[4] - delta);
  s.Set(5, s[5] + delta);
}

int ModeOf(int count, int dcAbove, int defaultFrom) {
  if (count > dcAbove) return EDGE_DC;
  return count >= defaultFrom ? EDGE_DEFAULT : EDGE_NONE;
}

// Vertical segments: line r starts at s0 + r * pitch and runs along the row.
Line RowLine(const uint8_t* s0, ptrdiff_t pitch, int r) {
  return {const_cast<uint8_t*>(s0) + r * pitch, 1};
}
// Horizontal segments: line c runs down column c.
Line ColumnLine(const uint8_t* s0, ptrdiff_t pitch, int c) {
  return {const_cast<uint8_t*>(s0) + c, pitch};
}

}  // namespace

int ClassifyEdgeV_C(const uint8_t* s0, ptrdiff_t pitch) {
  int count = 0;
  for (int r = 0; r < 4; ++r) count += FlatPairs(RowLine(s0, pitch, r));
  return ModeOf(count, kDcCountV - 1, kDefaultCountV);
}

int DcModeCheckV_C(const uint8_t* s0, ptrdiff_t pitch, int qp) {
  for (int r = 0; r < 4; ++r) {
    if (!DcRangeOk(RowLine(s0, pitch, r), qp)) return 0;
  }
  return 1;
}

void DcModeFilterV_C(uint8_t* s0, ptrdiff_t pitch, int qp) {
  for (int r = 0; r < 4; ++r) DcFilterLine(RowLine(s0, pitch, r), qp, false);
}

void DefaultModeV_C(uint8_t* s0, ptrdiff_t pitch, int qp) {
  for (int r = 0; r < 4; ++r) DefaultLine(RowLine(s0, pitch, r), qp);
}

int ClassifyEdgeH_C(const uint8_t* s0, ptrdiff_t pitch) {
  int count = 0;
  for (int c = 0; c < 8; ++c) count += FlatPairs(ColumnLine(s0, pitch, c));
  return ModeOf(count, kDcCountH, kDefaultCountH);
}

int DcModeCheckH_C(const uint8_t* s0, ptrdiff_t pitch, int qp) {
  for (int c = 0; c < 8; ++c) {
    if (!DcRangeOk(ColumnLine(s0, pitch, c), qp)) return 0;
  }
  return 1;
}

void DcModePadH_C(const uint8_t* s0, ptrdiff_t pitch, int qp, int16_t outer[2][8]) {
  for (int c = 0; c < 8; ++c) {
    int o0, o9;
    OuterSamples(ColumnLine(s0, pitch, c), qp, true, &o0, &o9);
    outer[0][c] = static_cast<int16_t>(o0);
    outer[1][c] = static_cast<int16_t>(o9);
  }
}

void DcModeFilterH_C(const int16_t lines[8][8], const int16_t outer[2][8], uint8_t* s0,
                     ptrdiff_t pitch) {
  for (int c = 0; c < 8; ++c) {
    int v[8], out[8];
    for (int k = 0; k < 8; ++k) v[k] = lines[k][c];
    DcFilter(v, outer[0][c], outer[1][c], out);
    for (int k = 0; k < 8; ++k) s0[(k + 1) * pitch + c] = static_cast<uint8_t>(out[k]);
  }
}

void DefaultModeH_C(uint8_t* s0, ptrdiff_t pitch, int qp) {
  for (int c = 0; c < 8; ++c) DefaultLine(ColumnLine(s0, pitch, c), qp);
}

void DeblockVerticalEdges_C(uint8_t* row0, int width, ptrdiff_t pitch, const QpLookup& qp,
                            uint32_t pictureRow) {
  ForEachVerticalSegment(row0, width, qp, pictureRow, [pitch](uint8_t* s0, int q) {
    const int mode = ClassifyEdgeV_C(s0, pitch);
    if (mode == EDGE_DC) {
      if (DcModeCheckV_C(s0, pitch, q)) DcModeFilterV_C(s0, pitch, q);
    } else if (mode == EDGE_DEFAULT) {
      DefaultModeV_C(s0, pitch, q);
    }
  });
}

void DeblockHorizontalEdge_C(uint8_t* rowE, int width, ptrdiff_t pitch, const QpLookup& qp,
                             uint32_t pictureRow) {
  ForEachHorizontalSegment(rowE, width, pitch, qp, pictureRow, [pitch](uint8_t* s0, int q) {
    const int mode = ClassifyEdgeH_C(s0, pitch);
    if (mode == EDGE_DC) {
      if (!DcModeCheckH_C(s0, pitch, q)) return;
      int16_t outer[2][8];
      int16_t lines[8][8];
      DcModePadH_C(s0, pitch, q, outer);
      for (int k = 0; k < 8; ++k) {
        for (int c = 0; c < 8; ++c) lines[k][c] = s0[(k + 1) * pitch + c];
      }
      DcModeFilterH_C(lines, outer, s0, pitch);
    } else if (mode == EDGE_DEFAULT) {
      DefaultModeH_C(s0, pitch, q);
    }
  });
}

}  // namespace TalZorvex
