/*
 * Turns a BGR24 picture into what the logo overlay draws from: ResampleBgr24 scales it with a
 * cubic B-spline, and Bgr24ToYv12 splits it into luma and quarter-size chroma planes. The overlay
 * resamples first, then converts. The functions share no state and write only to the caller's
 * buffers.
 */
#include "filters/logo/logo_picture.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace TalZorvex {

namespace {

float Cube(float u) { return u > 0.0f ? u * u * u : 0.0f; }

const uint8_t* Pixel(const ConstPlaneView& picture, int32_t row, int32_t column) {
  return picture.Row(row) + static_cast<size_t>(column) * 3;
}

}  // namespace

// Sums truncated cubes, where Cube drops negative arguments: t = 0 gives (8 - 4) / 6 = 2/3, t = 1
// gives (27 - 32 + 6) / 6 = 1/6. The early return is needed because the sum does not fall back to
// 0 beyond 2.
float CubicBSplineWeight(float t) {
  if (t > 2.0f) return 0.0f;
  constexpr float kSixth = 1.0f / 6.0f;
  return (Cube(t + 2.0f) - 4.0f * Cube(t + 1.0f) + 6.0f * Cube(t) - 4.0f * Cube(t - 1.0f)) * kSixth;
}

void Bgr24ToYv12(const uint8_t* src, int32_t srcPitch, uint32_t width, int32_t height, const Yv12Planes& dst) {
  const int32_t rows = height < 0 ? -height : height;
  const uint32_t pairs = width / 2;
  auto sourceRow = [&](int32_t r) {
    // A negative height means the bottom row is stored first, so output row 0 reads the last
    // source row.
    return src + static_cast<ptrdiff_t>(height < 0 ? rows - 1 - r : r) * srcPitch;
  };
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* s = sourceRow(r);
    uint8_t* y = dst.Y + static_cast<ptrdiff_t>(r) * dst.PitchY;
    for (uint32_t x = 0; x < 2 * pairs; ++x, s += 3) {
      // The factors add up to 220, so black gives 16 and white 219 + 16 = 235. Black logo pixels
      // thus fall below the overlay's transparency limit of 26.
      y[x] = static_cast<uint8_t>(((25 * s[0] + 129 * s[1] + 66 * s[2]) >> 8) + 16);
    }
  }
  for (int32_t k = 0; k < rows / 2; ++k) {
    const uint8_t* a = sourceRow(2 * k);
    const uint8_t* b = sourceRow(2 * k + 1);
    uint8_t* cb = dst.U + static_cast<ptrdiff_t>(k) * dst.PitchUV;
    uint8_t* cr = dst.V + static_cast<ptrdiff_t>(k) * dst.PitchUV;
    for (uint32_t p = 0; p < pairs; ++p, a += 6, b += 6) {
      const int32_t sb = a[0] + a[3] + b[0] + b[3];
      const int32_t sg = a[1] + a[4] + b[1] + b[4];
      const int32_t sr = a[2] + a[5] + b[2] + b[5];
      // The shift by 10 divides by 256 and by the four pixels summed. Each row of factors adds up
      // to 0, so grey gives exactly 128.
      cb[p] = static_cast<uint8_t>(((112 * sb - 74 * sg - 38 * sr) >> 10) + 128);
      cr[p] = static_cast<uint8_t>(((112 * sr - 94 * sg - 18 * sb) >> 10) + 128);
    }
  }
}

void ResampleBgr24(const ConstPlaneView& src, float scale, const PlaneView& dst) {
  const int32_t lastRow = static_cast<int32_t>(src.Rows) - 1;
  const int32_t lastColumn = static_cast<int32_t>(src.Width) - 1;
  for (uint32_t i = 0; i < dst.Rows; ++i) {
    // At scale 0.5, output row 3 maps to 5.5: source rows 4 to 7 are weighted, with dy = 0.5.
    const float sy = static_cast<float>(i) / scale - 0.5f;
    const float fy = std::floor(sy);
    const int32_t iy = static_cast<int32_t>(fy);
    const float dy = sy - fy;
    float wy[4];
    for (int m = -1; m <= 2; ++m) wy[m + 1] = CubicBSplineWeight(static_cast<float>(m) - dy);
    uint8_t* out = dst.Row(i);
    for (uint32_t j = 0; j < dst.Width; ++j, out += 3) {
      const float sx = static_cast<float>(j) / scale - 0.5f;
      const float fx = std::floor(sx);
      const int32_t ix = static_cast<int32_t>(fx);
      const float dx = sx - fx;
      float wx[4];
      for (int n = -1; n <= 2; ++n) wx[n + 1] = CubicBSplineWeight(dx - static_cast<float>(n));
      float sum[3] = {0.0f, 0.0f, 0.0f};
      for (int m = -1; m <= 2; ++m) {
        // Positions outside the picture repeat its edge pixels, so the source needs at least one
        // row and one column.
        const int32_t row = std::clamp(iy + m, 0, lastRow);
        for (int n = -1; n <= 2; ++n) {
          const float w = wy[m + 1] * wx[n + 1];
          const uint8_t* p = Pixel(src, row, std::clamp(ix + n, 0, lastColumn));
          for (int c = 0; c < 3; ++c) sum[c] += w * static_cast<float>(p[c]);
        }
      }
      // The weights sum to 1 up to rounding, which must not wrap a byte.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::min(sum[c], 255.0f));
    }
  }
}

}  // namespace TalZorvex
