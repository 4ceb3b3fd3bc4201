// The scaler's row kernels. The portable versions (_C) define them; the SSE2
// versions give the same bytes. Every kernel writes exactly n output bytes
// and reads only the samples its definition names.
#pragma once

#include <cstdint>

namespace TalZorvex {

// 4-tap cubic, horizontal: out[c] = clamp((sum of p[x + k] w_k + 8192) >> 14)
// with x = (c step) >> 20 and w the taps of column c; p[0] is source column
// -1 of a row padded by 1 sample on the left and 2 on the right.
void HScaleCubicLuma_C(const uint8_t* p, uint8_t* dst, const int16_t* taps, uint32_t step,
                       uint32_t n);
// 2-tap bilinear, horizontal: out[c] = (p[x] w0 + p[x + 1] w1 + 8192) >> 14,
// x as above, {w0, w1} = weights[2c], weights[2c + 1].
void HScaleLinearChroma_C(const uint8_t* p, uint8_t* dst, const uint16_t* weights, uint32_t step,
                          uint32_t n);
// Exact 2x over a padded luma row: out[2i] = s[i], out[2i + 1] = the half
// sample of s[i - 1 .. i + 2].
void HScale2xLuma_C(const uint8_t* s, uint8_t* dst, uint32_t n);
// Exact 2x over a padded chroma row: out[2k] = s[k], out[2k + 1] = s[k + 1].
void HScale2xChroma_C(const uint8_t* s, uint8_t* dst, uint32_t n);
// Exact 2x of a row of width samples read in place: groups of 16 samples,
// the first group and the last two doubled, the others followed by their
// half samples (no sample outside the row is read).
void HScale2xLumaHalfPel_C(const uint8_t* s, uint8_t* dst, uint32_t width, uint32_t n);
// Vertical 4-tap: out[c] = clamp((sum of rows[k][c] w[k] + 8192) >> 14).
void VScaleCubic_C(const uint8_t* const rows[4], uint8_t* dst, const int32_t w[4], uint32_t n);
// Vertical 2-tap: out[c] = clamp((r0[c] w0 + r1[c] w1 + 8192) >> 14).
void VScaleLinear_C(const uint8_t* r0, const uint8_t* r1, uint8_t* dst, uint32_t w0, uint32_t w1,
                    uint32_t n);
// Vertical half sample of four rows, column by column.
void HalfSampleRows_C(const uint8_t* const rows[4], uint8_t* dst, uint32_t n);
// Rounded-up average of two rows: (a + b + 1) >> 1.
void AverageRows_C(const uint8_t* a, const uint8_t* b, uint8_t* dst, uint32_t n);
// The average of the horizontal doublings H(x0) and H(x1) of two rows of
// width samples, H[2i] = x[i], H[2i + 1] = (x[i] + x[i + 1] + 1) >> 1 with
// x[width] = x[width - 1]. With x1 == x0 it is H(x0) itself.
void Upsample2xAverageRow_C(const uint8_t* x0, const uint8_t* x1, uint8_t* dst, uint32_t width,
                            uint32_t n);

void HScaleCubicLuma_SSE2(const uint8_t* p, uint8_t* dst, const int16_t* taps, uint32_t step,
                          uint32_t n);
void HScaleLinearChroma_SSE2(const uint8_t* p, uint8_t* dst, const uint16_t* weights, uint32_t step,
                             uint32_t n);
void HScale2xLuma_SSE2(const uint8_t* s, uint8_t* dst, uint32_t n);
void HScale2xChroma_SSE2(const uint8_t* s, uint8_t* dst, uint32_t n);
void HScale2xLumaHalfPel_SSE2(const uint8_t* s, uint8_t* dst, uint32_t width, uint32_t n);
void VScaleCubic_SSE2(const uint8_t* const rows[4], uint8_t* dst, const int32_t w[4], uint32_t n);
void VScaleLinear_SSE2(const uint8_t* r0, const uint8_t* r1, uint8_t* dst, uint32_t w0, uint32_t w1,
                       uint32_t n);
void HalfSampleRows_SSE2(const uint8_t* const rows[4], uint8_t* dst, uint32_t n);
void AverageRows_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* dst, uint32_t n);
void Upsample2xAverageRow_SSE2(const uint8_t* x0, const uint8_t* x1, uint8_t* dst, uint32_t width,
                               uint32_t n);

// One tier's kernels, so that the strategy and the tests can run either.
struct ResizeKernels {
  decltype(&HScaleCubicLuma_C) HScaleCubicLuma;
  decltype(&HScaleLinearChroma_C) HScaleLinearChroma;
  decltype(&HScale2xLuma_C) HScale2xLuma;
  decltype(&HScale2xChroma_C) HScale2xChroma;
  decltype(&HScale2xLumaHalfPel_C) HScale2xLumaHalfPel;
  decltype(&VScaleCubic_C) VScaleCubic;
  decltype(&VScaleLinear_C) VScaleLinear;
  decltype(&HalfSampleRows_C) HalfSampleRows;
  decltype(&AverageRows_C) AverageRows;
  decltype(&Upsample2xAverageRow_C) Upsample2xAverageRow;
};

const ResizeKernels& ResizeKernelsC();
const ResizeKernels& ResizeKernelsSSE2();

// What the portable kernels and the SSE2 tails share: columns first .. n - 1
// of the kernels whose columns depend on the column number.
inline uint8_t ClampWeighted(int32_t sum) {
  const int32_t v = (sum + 8192) >> 14;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline const uint8_t* SourceAt(const uint8_t* p, uint32_t c, uint32_t step) {
  return p + ((static_cast<uint64_t>(c) * step) >> 20);
}
void HScaleCubicLumaColumns(const uint8_t* p, uint8_t* dst, const int16_t* taps, uint32_t step,
                            uint32_t first, uint32_t n);
void HScaleLinearChromaColumns(const uint8_t* p, uint8_t* dst, const uint16_t* weights,
                               uint32_t step, uint32_t first, uint32_t n);
void HScale2xLumaHalfPelColumns(const uint8_t* s, uint8_t* dst, uint32_t width, uint32_t first,
                                uint32_t n);
// Whether the 16-sample group g of a row of width samples is doubled by the
// half-sample 2x row.
inline bool HalfPelGroupDoubled(uint32_t g, uint32_t width) {
  const uint32_t groups = (width + 15) / 16;
  return g == 0 || g + 2 >= groups;
}

}  // namespace TalZorvex
