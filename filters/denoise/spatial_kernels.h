// The kernels of the spatial denoiser, run by every worker on its own band
// of the luma plane: a weight map from 8x8 block activity (constant over 4x4
// cells, 0 flat .. 16 busy), an optional pre-blur of the map, a 3x3 sigma
// filter, and the blend that puts the unfiltered picture back where the
// neighbourhood is busy. The map, pre-blur and sigma members differ only in
// how they meet the band's first and last rows (SliceKind): they read the
// neighbouring band where there is one and handle the picture's edge where
// there is none. Samples beyond the picture's last row or column are the
// last row or column repeated.
#pragma once

#include <cstdint>

#include "filters/common/slice_kind.h"

namespace TalZorvex {

// Sum over rows 0..6 of |p[r][c+1] - p[r][c]| + |p[r+1][c] - p[r][c]|,
// c = 0..7: 0..28560. Reads 8 rows, and column 8 in rows 0..6.
using BlockActivity8x8Fn = uint32_t (*)(const uint8_t* block, int32_t pitch);
uint32_t BlockActivity8x8_C(const uint8_t* block, int32_t pitch);
uint32_t BlockActivity8x8_SSE2(const uint8_t* block, int32_t pitch);

// The band's weight map from its source rows. For SLICE_MIDDLE and
// SLICE_BOTTOM the map starts one cell (4 rows) above the band. The activity
// store and the map are zero on entry; both pitches are the scratch pitch.
using DenoiseWeightMapFn = void (*)(uint32_t rows, uint32_t* activity, uint8_t* weights,
                                    const uint8_t* source, uint32_t width, int32_t sourcePitch,
                                    int32_t weightPitch, int32_t activityPitch);
// The weight map blurred 1-2-1 both ways in place over columns 0 .. W8 - 1
// (W8 = width rounded down to 8), weights at the band's first row; rowStore
// holds (rows + 2) rows of rowStorePitch 16-bit sums.
using DenoisePreBlurFn = void (*)(uint8_t* weights, int16_t* rowStore, uint32_t width,
                                  uint32_t rows, int32_t weightPitch, int32_t rowStorePitch);
// The 3x3 sigma filter of the band's source rows into filtered.
using DenoiseSigmaFn = void (*)(const uint8_t* source, uint8_t* filtered, uint32_t width,
                                uint32_t rows, int32_t sourcePitch, int32_t filteredPitch);
// destination = filtered + (source - filtered) x k / 16, k = 2 .. 16 from the
// weight, weights at the band's first row.
using DenoiseBlendWeightedFn = void (*)(uint8_t* destination, const uint8_t* source,
                                        const uint8_t* filtered, const uint8_t* weights,
                                        uint32_t width, uint32_t rows, int32_t sourcePitch,
                                        int32_t destinationPitch, int32_t filteredPitch,
                                        int32_t weightPitch);

#define ZV_DENOISE_SPATIAL_MEMBERS(tier)                                                        \
  void DenoiseWeightMapWhole_##tier(uint32_t, uint32_t*, uint8_t*, const uint8_t*, uint32_t,    \
                                    int32_t, int32_t, int32_t);                                 \
  void DenoiseWeightMapTop_##tier(uint32_t, uint32_t*, uint8_t*, const uint8_t*, uint32_t,      \
                                  int32_t, int32_t, int32_t);                                   \
  void DenoiseWeightMapMiddle_##tier(uint32_t, uint32_t*, uint8_t*, const uint8_t*, uint32_t,   \
                                     int32_t, int32_t, int32_t);                                \
  void DenoiseWeightMapBottom_##tier(uint32_t, uint32_t*, uint8_t*, const uint8_t*, uint32_t,   \
                                     int32_t, int32_t, int32_t);                                \
  void DenoisePreBlurWhole_##tier(uint8_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t);    \
  void DenoisePreBlurTop_##tier(uint8_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t);      \
  void DenoisePreBlurMiddle_##tier(uint8_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t);   \
  void DenoisePreBlurBottom_##tier(uint8_t*, int16_t*, uint32_t, uint32_t, int32_t, int32_t);   \
  void DenoiseSigmaWhole_##tier(const uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t, int32_t); \
  void DenoiseSigmaTop_##tier(const uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t, int32_t);   \
  void DenoiseSigmaMiddle_##tier(const uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t,          \
                                 int32_t);                                                       \
  void DenoiseSigmaBottom_##tier(const uint8_t*, uint8_t*, uint32_t, uint32_t, int32_t,          \
                                 int32_t);                                                       \
  void DenoiseBlendWeighted_##tier(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*,    \
                                   uint32_t, uint32_t, int32_t, int32_t, int32_t, int32_t);

ZV_DENOISE_SPATIAL_MEMBERS(C)
ZV_DENOISE_SPATIAL_MEMBERS(SSE2)
#undef ZV_DENOISE_SPATIAL_MEMBERS

// One tier's kernels, the slice members indexed by SliceKind.
struct DenoiseSpatialKernels {
  BlockActivity8x8Fn Activity;
  DenoiseWeightMapFn WeightMap[4];
  DenoisePreBlurFn PreBlur[4];
  DenoiseSigmaFn Sigma[4];
  DenoiseBlendWeightedFn Blend;
};
extern const DenoiseSpatialKernels kDenoiseSpatial_C;
extern const DenoiseSpatialKernels kDenoiseSpatial_SSE2;

}  // namespace TalZorvex
