// The band walks of the spatial denoise kernels, written once: which rows a
// slice member computes, copies or reads beyond its band, and how samples
// beyond the picture are supplied. A tier passes its row operations in as
// Ops; the scalar pixel rules here are the definition that the vector rows
// follow and finish their rows with.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "filters/common/slice_kind.h"
#include "filters/denoise/spatial_kernels.h"

namespace TalZorvex {
namespace denoise_spatial {
// Internal to each file that includes it: a tier compiled with vector flags
// keeps its own copy, never shared with the baseline's.
namespace {

// A neighbouring band lies above (below) the band.
constexpr bool HasAbove(SliceKind k) { return k == SLICE_MIDDLE || k == SLICE_BOTTOM; }
constexpr bool HasBelow(SliceKind k) { return k == SLICE_TOP || k == SLICE_MIDDLE; }

constexpr int32_t kSigmaLimit = 16;  // a neighbour counts when |n - c| is below this
constexpr uint32_t kWeightMin = 12, kWeightMax = 28;

inline uint32_t AbsDiff(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// The weight 0..16 of a cell from the sum of its four covering activities.
inline uint8_t CellWeight(uint32_t sum) {
  return static_cast<uint8_t>(std::min(std::max(sum >> 7, kWeightMin), kWeightMax) - kWeightMin);
}

// Cells c0 .. cells - 1 of a cell row from the activity rows above and below
// it (the block to the left of cell 0 is taken to be block 0), written to
// the cell row's four pixel rows.
inline void CellRowFrom(const uint32_t* above, const uint32_t* below, uint8_t* map,
                        int32_t mapPitch, uint32_t c0, uint32_t cells) {
  for (uint32_t c = c0; c < cells; ++c) {
    const uint32_t left = c ? c - 1 : 0;
    const uint8_t w = CellWeight(above[left] + above[c] + below[left] + below[c]);
    for (int r = 0; r < 4; ++r) std::memset(map + r * mapPitch + 4 * c, w, 4);
  }
}

// The sigma filter of sample x of a row, the edge column standing in for the
// columns beyond the picture.
inline uint8_t SigmaPixel(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                          uint32_t x, uint32_t width) {
  const uint32_t l = x ? x - 1 : 0, r = x + 1 < width ? x + 1 : width - 1;
  const int32_t c = row[x];
  const uint8_t n[8] = {above[l], above[x], above[r], row[l], row[r], below[l], below[x], below[r]};
  static constexpr int32_t kWeight[8] = {1, 2, 1, 2, 2, 1, 2, 1};
  int32_t sum = 0, weights = 0;
  for (int i = 0; i < 8; ++i) {
    if (static_cast<int32_t>(AbsDiff(n[i], static_cast<uint32_t>(c))) < kSigmaLimit) {
      sum += kWeight[i] * n[i];
      weights += kWeight[i];
    }
  }
  return static_cast<uint8_t>((sum + (16 - weights) * c) >> 4);
}

inline uint8_t BlendPixel(uint32_t o, uint32_t f, uint32_t w) {
  const int32_t k = static_cast<int32_t>(((14 * w + 8) >> 4) + 2);
  return static_cast<uint8_t>((16 * static_cast<int32_t>(f) + 8 +
                               (static_cast<int32_t>(o) - static_cast<int32_t>(f)) * k) >> 4);
}

// The horizontal 1-2-1 sum of weight x of a row of wd weights, the edge
// weight repeated on both sides.
inline int16_t PreBlurSum(const uint8_t* m, uint32_t x, uint32_t wd) {
  const uint32_t l = x ? x - 1 : 0, r = x + 1 < wd ? x + 1 : wd - 1;
  return static_cast<int16_t>(m[l] + 2 * m[x] + m[r]);
}

inline uint8_t PreBlurMix(int32_t a, int32_t m, int32_t b) {
  return static_cast<uint8_t>((a + 2 * m + b + 8) >> 4);
}

template <class Ops>
void WeightMapShape(SliceKind kind, uint32_t rows, uint32_t* activity, uint8_t* weights,
                    const uint8_t* source, uint32_t width, int32_t sourcePitch, int32_t weightPitch,
                    int32_t activityPitch) {
  const uint32_t r8 = (rows + 7) & ~7u, w8 = (width + 7) & ~7u;
  if (r8 / 8 < 2 || w8 / 8 < 2) return;
  const int32_t cellRows = static_cast<int32_t>(r8 / 4);
  const uint32_t cells = w8 / 4;
  const uint32_t cellsWritten = (cells + 3) & ~3u;  // whole groups of four, inside the pitch
  const bool above = HasAbove(kind), below = HasBelow(kind);
  const int32_t y0 = above ? -8 : 0;
  const int32_t lastTop = below ? 4 * cellRows : 4 * (cellRows - 2);
  // The band's last row is the picture's where no band lies below.
  const int32_t lastRow = below ? INT_MAX : static_cast<int32_t>(rows) - 1;
  const int32_t lastColumn = static_cast<int32_t>(width) - 1;
  auto activityRow = [&](int32_t i) {
    return activity + static_cast<intptr_t>(i) * (activityPitch / 4);
  };

  for (int32_t top = y0, i = 0; top <= lastTop; top += 4, ++i) {
    uint32_t* a = activityRow(i);
    for (uint32_t j = 0; j + 2 <= cells; ++j) {
      const int32_t left = static_cast<int32_t>(4 * j);
      if (top + 7 <= lastRow && left + 8 <= lastColumn) {
        a[j] = Ops::Activity(source + static_cast<intptr_t>(top) * sourcePitch + left, sourcePitch);
        continue;
      }
      // A block that reaches past the picture reads its last row and column.
      uint8_t block[8][16];
      for (int32_t r = 0; r < 8; ++r) {
        const uint8_t* row = source + static_cast<intptr_t>(std::min(top + r, lastRow)) * sourcePitch;
        for (int32_t c = 0; c < 9; ++c) block[r][c] = row[std::min(left + c, lastColumn)];
      }
      a[j] = Ops::Activity(&block[0][0], 16);
    }
    a[width / 4 - 1] = a[width / 4 - 2];
  }

  const int32_t firstCell = above ? -1 : 1, lastCell = below ? cellRows : cellRows - 2;
  const int32_t mapFirstCell = above ? -1 : 0;
  auto cellRow = [&](int32_t r) {
    return weights + static_cast<intptr_t>(r - mapFirstCell) * 4 * weightPitch;
  };
  for (int32_t r = firstCell; r <= lastCell; ++r) {
    const int32_t i = r - 1 - y0 / 4;
    uint8_t* map = cellRow(r);
    Ops::CellRow(activityRow(i), activityRow(i + 1), map, weightPitch, cellsWritten);
    if (r == 1 && !above) {
      // The first computed row of a band at the picture's top keeps its edge
      // cells at weight 0.
      for (int k = 0; k < 4; ++k) {
        std::memset(map + k * weightPitch, 0, 4);
        std::memset(map + k * weightPitch + 4 * (cells - 1), 0, 4);
      }
    }
  }
  auto copyCellRow = [&](int32_t to, int32_t from) {
    for (int k = 0; k < 4; ++k)
      std::memcpy(cellRow(to) + k * weightPitch, cellRow(from) + k * weightPitch, 4 * cellsWritten);
  };
  if (!above) copyCellRow(0, 1);
  if (!below) copyCellRow(cellRows - 1, cellRows - 2);
}

template <class Ops>
void PreBlurShape(SliceKind kind, uint8_t* weights, int16_t* rowStore, uint32_t width,
                  uint32_t rows, int32_t weightPitch, int32_t rowStorePitch) {
  const uint32_t wd = width & ~7u;
  if (wd == 0 || rows == 0) return;
  const int32_t first = HasAbove(kind) ? -1 : 0;
  const int32_t last = HasBelow(kind) ? static_cast<int32_t>(rows) : static_cast<int32_t>(rows) - 1;
  auto sums = [&](int32_t y) {
    return rowStore + static_cast<intptr_t>(std::min(std::max(y, first), last) - first) * rowStorePitch;
  };
  for (int32_t y = first; y <= last; ++y)
    Ops::PreBlurRow(weights + static_cast<intptr_t>(y) * weightPitch, sums(y), wd);
  for (int32_t y = 0; y < static_cast<int32_t>(rows); ++y)
    Ops::PreBlurColumn(sums(y - 1), sums(y), sums(y + 1), weights + static_cast<intptr_t>(y) * weightPitch, wd);
}

template <class Ops>
void SigmaShape(SliceKind kind, const uint8_t* source, uint8_t* filtered, uint32_t width,
                uint32_t rows, int32_t sourcePitch, int32_t filteredPitch) {
  const int32_t n = static_cast<int32_t>(rows);
  int32_t first = HasAbove(kind) ? 0 : 2, last = HasBelow(kind) ? n - 1 : n - 3;
  if (rows <= 4) first = n, last = n - 1;
  for (int32_t y = 0; y < n; ++y) {
    const uint8_t* row = source + static_cast<intptr_t>(y) * sourcePitch;
    uint8_t* out = filtered + static_cast<intptr_t>(y) * filteredPitch;
    if (y < first || y > last) {
      std::memcpy(out, row, width);
    } else {
      Ops::SigmaRow(row - sourcePitch, row, row + sourcePitch, out, width);
    }
  }
}

template <class Ops>
void BlendShape(uint8_t* destination, const uint8_t* source, const uint8_t* filtered,
                const uint8_t* weights, uint32_t width, uint32_t rows, int32_t sourcePitch,
                int32_t destinationPitch, int32_t filteredPitch, int32_t weightPitch) {
  for (uint32_t y = 0; y < rows; ++y) {
    Ops::BlendRow(destination + static_cast<intptr_t>(y) * destinationPitch,
                  source + static_cast<intptr_t>(y) * sourcePitch,
                  filtered + static_cast<intptr_t>(y) * filteredPitch,
                  weights + static_cast<intptr_t>(y) * weightPitch, width);
  }
}

}  // namespace
}  // namespace denoise_spatial
}  // namespace TalZorvex

// The members and the kernel table of one tier from its Ops: each slice
// member is its family's shape run with its slice kind.
#define ZV_DENOISE_WEIGHT_MAP_MEMBER(kind, KIND, tier, Ops)                                   \
  void DenoiseWeightMap##kind##_##tier(uint32_t n, uint32_t* a, uint8_t* w, const uint8_t* s,  \
                                       uint32_t wd, int32_t sp, int32_t wp, int32_t ap) {      \
    denoise_spatial::WeightMapShape<Ops>(KIND, n, a, w, s, wd, sp, wp, ap);                    \
  }
#define ZV_DENOISE_PRE_BLUR_MEMBER(kind, KIND, tier, Ops)                                      \
  void DenoisePreBlur##kind##_##tier(uint8_t* w, int16_t* h, uint32_t wd, uint32_t n,          \
                                     int32_t wp, int32_t hp) {                                 \
    denoise_spatial::PreBlurShape<Ops>(KIND, w, h, wd, n, wp, hp);                             \
  }
#define ZV_DENOISE_SIGMA_MEMBER(kind, KIND, tier, Ops)                                         \
  void DenoiseSigma##kind##_##tier(const uint8_t* s, uint8_t* f, uint32_t wd, uint32_t n,      \
                                   int32_t sp, int32_t fp) {                                   \
    denoise_spatial::SigmaShape<Ops>(KIND, s, f, wd, n, sp, fp);                               \
  }
#define ZV_DENOISE_SLICE_MEMBERS(member, tier, Ops) \
  member(Whole, SLICE_WHOLE, tier, Ops)             \
  member(Top, SLICE_TOP, tier, Ops)                 \
  member(Middle, SLICE_MIDDLE, tier, Ops)           \
  member(Bottom, SLICE_BOTTOM, tier, Ops)
#define ZV_DEFINE_DENOISE_SPATIAL_TIER(tier, Ops)                                                 \
  namespace TalZorvex {                                                                          \
  ZV_DENOISE_SLICE_MEMBERS(ZV_DENOISE_WEIGHT_MAP_MEMBER, tier, Ops)                              \
  ZV_DENOISE_SLICE_MEMBERS(ZV_DENOISE_PRE_BLUR_MEMBER, tier, Ops)                                \
  ZV_DENOISE_SLICE_MEMBERS(ZV_DENOISE_SIGMA_MEMBER, tier, Ops)                                   \
  void DenoiseBlendWeighted_##tier(uint8_t* d, const uint8_t* s, const uint8_t* f,               \
                                   const uint8_t* w, uint32_t wd, uint32_t n, int32_t sp,        \
                                   int32_t dp, int32_t fp, int32_t wp) {                         \
    denoise_spatial::BlendShape<Ops>(d, s, f, w, wd, n, sp, dp, fp, wp);                         \
  }                                                                                              \
  const DenoiseSpatialKernels kDenoiseSpatial_##tier = {                                         \
      BlockActivity8x8_##tier,                                                                   \
      {DenoiseWeightMapWhole_##tier, DenoiseWeightMapTop_##tier, DenoiseWeightMapMiddle_##tier,  \
       DenoiseWeightMapBottom_##tier},                                                           \
      {DenoisePreBlurWhole_##tier, DenoisePreBlurTop_##tier, DenoisePreBlurMiddle_##tier,        \
       DenoisePreBlurBottom_##tier},                                                             \
      {DenoiseSigmaWhole_##tier, DenoiseSigmaTop_##tier, DenoiseSigmaMiddle_##tier,              \
       DenoiseSigmaBottom_##tier},                                                               \
      DenoiseBlendWeighted_##tier,                                                               \
  };                                                                                             \
  }
