/*
 * Portable loops that measure block differences, halve rows and mix two pictures; each works only
 * on the buffers passed in and keeps no state.
 */
#include "temporal/fru/mv_kernels.h"

#include <cstddef>
#include <cstdlib>

namespace TalZorvex {

uint32_t Sad8x8_C(const uint8_t* a, const uint8_t* b, int32_t stride) {
  uint32_t sum = 0;
  for (int y = 0; y < 8; ++y, a += stride, b += stride) {
    for (int x = 0; x < 8; ++x) sum += static_cast<uint32_t>(std::abs(a[x] - b[x]));
  }
  return sum;
}

void Downsample2xRow_C(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    const int sum = row0[2 * x] + row0[2 * x + 1] + row1[2 * x] + row1[2 * x + 1];
    // Adding 2 rounds to the nearest value: 1, 2, 2, 2 gives 9 >> 2 = 2, where truncation would
    // give 1.
    dst[x] = static_cast<uint8_t>((sum + 2) >> 2);
  }
}

void BlendRow53_C(uint8_t* out, const uint8_t* cur, const uint8_t* prev, int32_t width) {
  for (int32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>((5 * cur[x] + 3 * prev[x]) >> 3);
}

void AverageChromaUp_C(const ChromaMeanArgs& args) {
  for (int32_t j = 0; j < args.Rows; ++j) {
    const ptrdiff_t o = static_cast<ptrdiff_t>(j) * args.OutPitch, s = static_cast<ptrdiff_t>(j) * args.Pitch;
    for (int32_t i = 0; i < args.Width; ++i) {
      // Halves round up here, 100 and 101 giving 101, unlike the truncating chroma mean in
      // BlendFrames.
      args.OutU[o + i] = static_cast<uint8_t>((args.PrevU[s + i] + args.CurU[s + i] + 1) >> 1);
      args.OutV[o + i] = static_cast<uint8_t>((args.PrevV[s + i] + args.CurV[s + i] + 1) >> 1);
    }
  }
}

}  // namespace TalZorvex
