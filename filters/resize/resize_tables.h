// The scaler's weight tables: the process-wide cubic tables (Keys, a = -0.75,
// 256 phases), the per-strategy luma tap layout and the bilinear pairs.
// Positions are 12.20 fixed point, weights 14-bit (16384 = 1.0).
#pragma once

#include <cstdint>

namespace TalZorvex {

constexpr uint32_t kCubicPhases = 256;
constexpr int32_t kWeightOne = 16384;
constexpr uint32_t kPositionBits = 20;
constexpr uint32_t kFractionMask = (1u << kPositionBits) - 1;

// Packed: per phase eight int16 w0, w1, w2, w3, w0, w1, w2, w3.
// Unpacked: per phase four int32 w0, w1, w2, w3.
struct CubicTables {
  int16_t Packed[kCubicPhases][8];
  int32_t Unpacked[kCubicPhases][4];
};

// Fills one table of 256 phases: packed (int16[256][8]) when unpacked is 0,
// else int32[256][4].
void BuildCubicTable(void* table, uint32_t unpacked, double a);

// Builds both tables the first time any engine asks (thread-safe one-time
// initialisation) and returns them; they never change afterwards.
const CubicTables& EnsureCubicTables();

// The phase (0..255) of a 12.20 position.
constexpr uint32_t PhaseOf(uint64_t position) {
  return static_cast<uint32_t>(position >> 12) & 0xFF;
}

// The luma taps of n columns (n a multiple of 16) for a 12.20 column step:
// n / 8 groups of 32 int16, each holding for columns 8g..8g+3 their (w0, w1)
// pairs, then their (w2, w3) pairs, then the same for columns 8g+4..8g+7, the
// order in which one 16-bit multiply-add meets four columns' source pairs.
void BuildLumaTapTable(int16_t* taps, uint32_t n, uint32_t step);

// The four taps of column c in that layout.
inline void LumaTapsOf(const int16_t* taps, uint32_t c, int32_t w[4]) {
  const int16_t* group = taps + (c / 8) * 32 + ((c % 8) / 4) * 16;
  const uint32_t k = c % 4;
  w[0] = group[2 * k];
  w[1] = group[2 * k + 1];
  w[2] = group[8 + 2 * k];
  w[3] = group[8 + 2 * k + 1];
}

// count bilinear pairs {weight of sample x, weight of sample x + 1} for the
// positions i x step: the weight comes from the same 12.20 position as the
// sample index the passes take, so the two never disagree.
void BuildLinearTable(uint16_t* table, uint32_t count, uint32_t step);

// The value half way between b and c: (-3, 19, 19, -3) / 32, rounded.
constexpr uint8_t HalfSampleValue(int a, int b, int c, int d) {
  const int v = (-3 * a + 19 * b + 19 * c - 3 * d + 16) >> 5;
  return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace TalZorvex
