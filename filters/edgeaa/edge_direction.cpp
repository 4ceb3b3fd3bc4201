// The edge direction pass: Sobel gradients of the band, their direction
// looked up in a table, one code bit per 22.5-degree bin.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "filters/edgeaa/edge_kernels.h"
#include "filters/edgeaa/edge_passes.h"

namespace TalZorvex {

namespace {

constexpr int32_t kMinGradient2 = 3600;  // a gradient magnitude above 60
constexpr int32_t kTableBias = 1022;     // maps -1020 .. 1020 to 0 .. 510 after >> 2

// Bin bounds in degrees and their codes; the ninth bin folds 180 onto 0.
constexpr float kBinBound[8] = {11.25f, 33.75f, 56.25f, 78.75f, 101.25f, 123.75f, 146.25f, 168.75f};

}  // namespace

// The row's first and last pixels are repeated beyond it.
void HorizontalStepSpan_C(const uint8_t* p, uint32_t w, int16_t* sum, int16_t* diff, uint32_t from,
                          uint32_t to) {
  for (uint32_t x = from; x < to; ++x) {
    const int32_t l = p[x == 0 ? 0 : x - 1], r = p[x + 1 < w ? x + 1 : w - 1];
    sum[x] = static_cast<int16_t>(l + 2 * p[x] + r);
    diff[x] = static_cast<int16_t>(l - r);
  }
}

void GradientSpan_C(const GradientRows& rows, const uint8_t* table, uint8_t* out, uint32_t from, uint32_t to) {
  const int16_t *au = rows.SumAbove, *ad = rows.SumBelow;
  const int16_t *bu = rows.DiffAbove, *bc = rows.DiffAt, *bd = rows.DiffBelow;
  for (uint32_t x = from; x < to; ++x) {
    const int32_t gv = au[x] - ad[x];
    const int32_t gh = bu[x] + 2 * bc[x] + bd[x];
    out[x] = gv * gv + gh * gh > kMinGradient2
                 ? table[((gv + kTableBias) >> 2) * kDirectionTableSide + ((gh + kTableBias) >> 2)]
                 : 0;
  }
}

void BuildDirectionTable(uint8_t* table) {
  std::memset(table, 0, kDirectionTableSide * kDirectionTableSide);
  for (int32_t i = 0; i <= 510; ++i)
    for (int32_t j = 0; j <= 510; ++j) {
      if (i == 255 && j == 255) continue;
      float theta = static_cast<float>(std::atan2(double(j - 255), double(i - 255)) * 180.0 /
                                       3.141592653589793);
      if (theta < 0) theta = static_cast<float>(theta + 180.0f);
      uint8_t code = 1;
      for (int b = 0; b < 8; ++b) {
        if (theta <= kBinBound[b]) {
          code = static_cast<uint8_t>(1u << b);
          break;
        }
      }
      table[i * kDirectionTableSide + j] = code;
    }
}

// The work planes hold one row per picture row the codes need; a gradient
// reads only their first w columns, so nothing else of them is cleared.
void RunEdgeDirection(const EdgeDirectionArgs& a, const EdgeRowKernels& k) {
  const EdgeWindow& win = a.Window;
  const uint32_t w = a.Width, ap = a.AlignedPitch;
  const int32_t codeRows = win.CodeRows(), workRows = codeRows + 2;
  // Every byte past the picture's columns reads as no code.
  std::memset(a.CodeMap, 0, size_t(codeRows) * ap);
  // Work row j holds band row j - Above - 1; the rows beyond the picture
  // repeat its edge row.
  const int32_t first = -win.Above, last = win.Rows + win.Below - 1;
  for (int32_t j = 0; j < workRows; ++j) {
    const int32_t y = std::clamp(j - win.Above - 1, win.PictureTop ? first : first - 1,
                                 win.PictureBottom ? last : last + 1);
    k.HorizontalStep(a.Src + intptr_t(y) * a.SrcPitch, w, a.WorkA + size_t(j) * ap, a.WorkB + size_t(j) * ap);
  }
  for (int32_t c = 0; c < codeRows; ++c) {
    const int16_t* au = a.WorkA + size_t(c) * ap;
    const int16_t* bu = a.WorkB + size_t(c) * ap;
    k.Gradient({au, au + 2 * ap, bu, bu + ap, bu + 2 * ap}, w, a.Table, a.CodeMap + size_t(c) * ap);
  }
}

void EdgeDirection_C(const EdgeDirectionArgs& a) { RunEdgeDirection(a, kEdgeRowKernels_C); }

}  // namespace TalZorvex
