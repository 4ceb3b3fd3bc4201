// Test pictures for the deblocker: blocky content in which every edge mode
// and the fixed filter's lines occur.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace zvdeblock {

// 8x8 blocks of nearly equal levels: some flat, some with a little noise,
// some busy, so that DC mode, default mode and no filtering all happen.
inline void FillBlocky(uint8_t* p, ptrdiff_t pitch, int width, int rows, uint32_t seed) {
  std::mt19937 rng(seed);
  const int bw = (width + 7) / 8 + 1;
  std::vector<int> level(size_t(bw) * ((rows + 7) / 8 + 1));
  std::vector<int> noise(level.size());
  for (size_t i = 0; i < level.size(); ++i) {
    level[i] = 40 + int(rng() % 8) * 3 + int(rng() % 2) * 150;
    const uint32_t kind = rng() % 4;
    noise[i] = kind == 0 ? 0 : kind == 1 ? 2 : kind == 2 ? 4 : 40;
  }
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const size_t b = size_t(y / 8) * bw + x / 8;
      const int v = level[b] + (noise[b] ? int(rng() % (noise[b] + 1)) : 0);
      p[y * pitch + x] = uint8_t(v > 255 ? 255 : v);
    }
  }
}

// A quantiser table of entries 0..max (a few 0), one per macroblock.
inline std::vector<uint8_t> RandomTable(size_t entries, int max, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> t(entries);
  for (auto& e : t) e = uint8_t(rng() % 8 == 0 ? 0 : 1 + rng() % max);
  return t;
}

}  // namespace zvdeblock
