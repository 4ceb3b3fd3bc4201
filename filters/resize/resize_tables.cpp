/*
 * Turns fixed-point positions into weights for the scaler. The cubic weights are computed once per
 * process for 256 phases, and BuildLumaTapTable then copies the phase each output column needs
 * into the order the vector code loads. The bilinear table is computed directly from the full
 * 20-bit fraction.
 */
#include "filters/resize/resize_tables.h"

#include <cmath>

namespace TalZorvex {

namespace {

constexpr double kCubicA = -0.75;

// The four Keys weights of phase t in 14 bits, the rounding loss spread
// evenly (for a = -0.75 there is none to spread: sums stay 16383..16385).
void CubicWeights(uint32_t phase, double a, int32_t w[4]) {
  const double t = phase / static_cast<double>(kCubicPhases);
  const double t2 = t * t, t3 = t2 * t;
  const double f[4] = {
      a * (t3 - 2 * t2 + t),
      (a + 2) * t3 - (a + 3) * t2 + 1,
      -(a + 2) * t3 + (2 * a + 3) * t2 - a * t,
      a * t2 - a * t3,
  };
  int32_t sum = 0;
  for (int i = 0; i < 4; ++i) {
    // Adding 0.5 before the floor rounds to nearest for negative taps too. Phase 128 gives -1536,
    // 9728, 9728, -1536, which is 512 times the (-3, 19, 19, -3) of HalfSampleValue, so both paths
    // agree there.
    w[i] = static_cast<int32_t>(std::floor(f[i] * kWeightOne + 0.5));
    sum += w[i];
  }
  const int32_t correction = (kWeightOne - sum) / 4;
  for (int i = 0; i < 4; ++i) w[i] += correction;
}

}  // namespace

void BuildCubicTable(void* table, uint32_t unpacked, double a) {
  for (uint32_t p = 0; p < kCubicPhases; ++p) {
    int32_t w[4];
    CubicWeights(p, a, w);
    if (unpacked) {
      int32_t* row = static_cast<int32_t*>(table) + 4 * p;
      for (int i = 0; i < 4; ++i) row[i] = w[i];
    } else {
      int16_t* row = static_cast<int16_t*>(table) + 8 * p;
      for (int i = 0; i < 8; ++i) row[i] = static_cast<int16_t>(w[i % 4]);
    }
  }
}

const CubicTables& EnsureCubicTables() {
  // A function-local static is built exactly once, and every other caller
  // waits until it is complete.
  static const CubicTables tables = [] {
    CubicTables t;
    BuildCubicTable(t.Packed, 0, kCubicA);
    BuildCubicTable(t.Unpacked, 1, kCubicA);
    return t;
  }();
  return tables;
}

void BuildLumaTapTable(int16_t* taps, uint32_t n, uint32_t step) {
  const CubicTables& cubic = EnsureCubicTables();
  uint32_t p = 0;
  for (uint32_t c = 0; c < n; ++c) {
    const int16_t* w = cubic.Packed[p >> 12];
    // Column 5 lands in the second half of group 0 with k = 1, so its taps go to taps[18], [19],
    // [26] and [27]. LumaTapsOf repeats this arithmetic and must change with it.
    int16_t* group = taps + (c / 8) * 32 + ((c % 8) / 4) * 16;
    const uint32_t k = c % 4;
    group[2 * k] = w[0];
    group[2 * k + 1] = w[1];
    group[8 + 2 * k] = w[2];
    group[8 + 2 * k + 1] = w[3];
    // Only the fraction is kept; a wrap of the 32-bit sum drops a multiple of 2^20 and leaves it
    // intact.
    p = (p + step) & kFractionMask;
  }
}

void BuildLinearTable(uint16_t* table, uint32_t count, uint32_t step) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t position = static_cast<uint64_t>(i) * step;
    const double f = static_cast<double>(position & kFractionMask) / (1u << kPositionBits);
    table[2 * i] = static_cast<uint16_t>(std::floor((1 - f) * kWeightOne + 0.5));
    // Both weights round up on a tie: a fraction of 32 / 2^20 gives 16384 and 1, a sum of 16385.
    table[2 * i + 1] = static_cast<uint16_t>(std::floor(f * kWeightOne + 0.5));
  }
}

}  // namespace TalZorvex
