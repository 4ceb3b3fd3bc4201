/*
 * Computes the scaler's rows one byte at a time. The weighted kernels sum samples times 14-bit
 * weights and pass the sum to ClampWeighted, while the exact-2x kernels copy, average or take half
 * samples without a weight table. Three kernels do their work in a Columns function with a start
 * column, so that a vector version can finish its row there. ResizeKernelsC gathers the whole-row
 * functions in one constant table.
 */
#include "filters/resize/resize_kernels.h"

#include "filters/resize/resize_tables.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kGroup = 16;  // source samples per group of the exact-2x rows

uint8_t Average(uint8_t a, uint8_t b) { return static_cast<uint8_t>((a + b + 1) >> 1); }

}  // namespace

// Column numbers count from the start of the row even when first is not 0, because both the source
// position and the tap slot come from c. A tail call must therefore pass p, dst and taps
// unshifted.
void HScaleCubicLumaColumns(const uint8_t* p, uint8_t* dst, const int16_t* taps, uint32_t step,
                            uint32_t first, uint32_t n) {
  for (uint32_t c = first; c < n; ++c) {
    const uint8_t* s = SourceAt(p, c, step);
    int32_t w[4];
    LumaTapsOf(taps, c, w);
    dst[c] = ClampWeighted(s[0] * w[0] + s[1] * w[1] + s[2] * w[2] + s[3] * w[3]);
  }
}

void HScaleLinearChromaColumns(const uint8_t* p, uint8_t* dst, const uint16_t* weights,
                               uint32_t step, uint32_t first, uint32_t n) {
  for (uint32_t c = first; c < n; ++c) {
    const uint8_t* s = SourceAt(p, c, step);
    dst[c] = ClampWeighted(s[0] * weights[2 * c] + s[1] * weights[2 * c + 1]);
  }
}

void HScale2xLumaHalfPelColumns(const uint8_t* s, uint8_t* dst, uint32_t width, uint32_t first,
                                uint32_t n) {
  for (uint32_t c = first; c < n; ++c) {
    const uint8_t* q = s + c / 2;
    // A width of 64 makes 4 groups, of which only group 1 is interpolated: output columns 32..63
    // read s[15] to s[33]. Groups 0, 2 and 3 repeat samples, which keeps q[-1], q[1] and q[2]
    // inside the row.
    const bool half = (c & 1) && !HalfPelGroupDoubled(c / 2 / kGroup, width);
    dst[c] = half ? HalfSampleValue(q[-1], q[0], q[1], q[2]) : q[0];
  }
}

void HScaleCubicLuma_C(const uint8_t* p, uint8_t* dst, const int16_t* taps, uint32_t step,
                       uint32_t n) {
  HScaleCubicLumaColumns(p, dst, taps, step, 0, n);
}

void HScaleLinearChroma_C(const uint8_t* p, uint8_t* dst, const uint16_t* weights, uint32_t step,
                          uint32_t n) {
  HScaleLinearChromaColumns(p, dst, weights, step, 0, n);
}

void HScale2xLuma_C(const uint8_t* s, uint8_t* dst, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) {
    const uint8_t* q = s + c / 2;
    dst[c] = (c & 1) ? HalfSampleValue(q[-1], q[0], q[1], q[2]) : q[0];
  }
}

void HScale2xChroma_C(const uint8_t* s, uint8_t* dst, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) dst[c] = s[(c + 1) / 2];
}

void HScale2xLumaHalfPel_C(const uint8_t* s, uint8_t* dst, uint32_t width, uint32_t n) {
  HScale2xLumaHalfPelColumns(s, dst, width, 0, n);
}

void VScaleCubic_C(const uint8_t* const rows[4], uint8_t* dst, const int32_t w[4], uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) {
    dst[c] = ClampWeighted(rows[0][c] * w[0] + rows[1][c] * w[1] + rows[2][c] * w[2] +
                           rows[3][c] * w[3]);
  }
}

void VScaleLinear_C(const uint8_t* r0, const uint8_t* r1, uint8_t* dst, uint32_t w0, uint32_t w1,
                    uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) {
    dst[c] = ClampWeighted(static_cast<int32_t>(r0[c] * w0 + r1[c] * w1));
  }
}

void HalfSampleRows_C(const uint8_t* const rows[4], uint8_t* dst, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) {
    dst[c] = HalfSampleValue(rows[0][c], rows[1][c], rows[2][c], rows[3][c]);
  }
}

void AverageRows_C(const uint8_t* a, const uint8_t* b, uint8_t* dst, uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) dst[c] = Average(a[c], b[c]);
}

void Upsample2xAverageRow_C(const uint8_t* x0, const uint8_t* x1, uint8_t* dst, uint32_t width,
                            uint32_t n) {
  for (uint32_t c = 0; c < n; ++c) {
    const uint32_t i = c / 2;
    const uint32_t j = i + 1 < width ? i + 1 : width - 1;
    const uint8_t h0 = (c & 1) ? Average(x0[i], x0[j]) : x0[i];
    const uint8_t h1 = (c & 1) ? Average(x1[i], x1[j]) : x1[i];
    // Rounding up happens twice, across and then down, and the order matters: samples 0, 1 above
    // 0, 0 give Average(1, 0) = 1, where a single rounded division by four gives 0.
    dst[c] = Average(h0, h1);
  }
}

const ResizeKernels& ResizeKernelsC() {
  // The entries are matched to the fields of ResizeKernels by position. Several kernels share a
  // signature, so a swapped pair would still compile.
  static constexpr ResizeKernels kC = {
      HScaleCubicLuma_C,     HScaleLinearChroma_C,   HScale2xLuma_C, HScale2xChroma_C,
      HScale2xLumaHalfPel_C, VScaleCubic_C,          VScaleLinear_C, HalfSampleRows_C,
      AverageRows_C,         Upsample2xAverageRow_C,
  };
  return kC;
}

}  // namespace TalZorvex
