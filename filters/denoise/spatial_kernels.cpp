/*
 * Supplies the scalar row operations of the spatial denoiser; the macro on the last line runs the
 * shared band walks with them to define this tier's slice members and its kernel table.
 */
#include "filters/denoise/spatial_kernels.h"

#include "filters/denoise/spatial_shapes.h"

namespace TalZorvex {

// A vertical edge of height 100 inside the block gives 7 x 100 = 700. A cell covered by four such
// blocks gets 2800 >> 7 = 21, less 12, so weight 9.
uint32_t BlockActivity8x8_C(const uint8_t* block, int32_t pitch) {
  uint32_t sum = 0;
  for (int r = 0; r < 7; ++r, block += pitch) {
    for (int c = 0; c < 8; ++c) {
      sum += denoise_spatial::AbsDiff(block[c + 1], block[c]);
      sum += denoise_spatial::AbsDiff(block[c + pitch], block[c]);
    }
  }
  return sum;
}

namespace {

struct PortableOps {
  static uint32_t Activity(const uint8_t* block, int32_t pitch) {
    return BlockActivity8x8_C(block, pitch);
  }
  static void CellRow(const uint32_t* above, const uint32_t* below, uint8_t* map, int32_t pitch,
                      uint32_t cells) {
    denoise_spatial::CellRowFrom(above, below, map, pitch, 0, cells);
  }
  static void PreBlurRow(const uint8_t* m, int16_t* sums, uint32_t wd) {
    for (uint32_t x = 0; x < wd; ++x) sums[x] = denoise_spatial::PreBlurSum(m, x, wd);
  }
  static void PreBlurColumn(const int16_t* a, const int16_t* m, const int16_t* b, uint8_t* out,
                            uint32_t wd) {
    for (uint32_t x = 0; x < wd; ++x) out[x] = denoise_spatial::PreBlurMix(a[x], m[x], b[x]);
  }
  static void SigmaRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                       uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x) out[x] = denoise_spatial::SigmaPixel(above, row, below, x, width);
  }
  static void BlendRow(uint8_t* d, const uint8_t* o, const uint8_t* f, const uint8_t* w,
                       uint32_t width) {
    // With o = 200 and f = 100, weight 0 gives 113 and weight 16 gives 200.
    for (uint32_t x = 0; x < width; ++x) d[x] = denoise_spatial::BlendPixel(o[x], f[x], w[x]);
  }
};

}  // namespace
}  // namespace TalZorvex

// Stands outside the namespace because the macro opens it itself.
ZV_DEFINE_DENOISE_SPATIAL_TIER(C, PortableOps)
