// The motion-compensated stage of the denoiser: the prefilter that smooths
// flat areas of the luma before the motion search, the per-block blending of
// the prefiltered frame with the motion-compensated history, and the final
// mix of the temporal result with the base picture by the user's strength.
#pragma once

#include <cstdint>

#include "filters/common/block_motion.h"

namespace TalZorvex {

// One pass of the activity-adaptive smoothing, pass constant k (4 or 6):
// source -> destination (different planes), w x h. The neighbours three
// columns right of column w - 3 lie past the row: the last column stands in.
void PrefilterLumaPass_C(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                         uint32_t k, const uint8_t* src, int32_t srcPitch);
void PrefilterLumaPass_SSE2(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                            uint32_t k, const uint8_t* src, int32_t srcPitch);

// Strength above 128: one pass (k = 4) into the working luma; else three
// (k = 6, 4, 4), the second's result left in scratch. The chroma is copied.
void PrefilterFrame(const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                    int32_t srcPitchY, int32_t srcPitchUV, uint32_t width, uint32_t height,
                    uint8_t* workY, uint8_t* workU, uint8_t* workV, int32_t workPitch,
                    uint8_t* scratch, uint32_t strength);

// A block kernel: the current block (also the destination) mixed with the
// history block at the same place, each result within s of the current
// sample. Luma kernels take 16x16 blocks, chroma kernels 8x8.
using TemporalBlendFn = void (*)(uint8_t* current, int32_t currentPitch, const uint8_t* history,
                                 int32_t historyPitch, uint16_t limit);

#define ZV_TEMPORAL_BLEND_MEMBERS(tier)                                                   \
  void TemporalBlendLumaStill_##tier(uint8_t*, int32_t, const uint8_t*, int32_t, uint16_t);  \
  void TemporalBlendLumaMoving_##tier(uint8_t*, int32_t, const uint8_t*, int32_t, uint16_t); \
  void TemporalBlendLumaPoor_##tier(uint8_t*, int32_t, const uint8_t*, int32_t, uint16_t);   \
  void TemporalBlendChromaStill_##tier(uint8_t*, int32_t, const uint8_t*, int32_t, uint16_t); \
  void TemporalBlendChromaNear_##tier(uint8_t*, int32_t, const uint8_t*, int32_t, uint16_t); \
  void TemporalBlendChromaMoving_##tier(uint8_t*, int32_t, const uint8_t*, int32_t,         \
                                        uint16_t);                                          \
  void TemporalBlendChromaPoor_##tier(uint8_t*, int32_t, const uint8_t*, int32_t, uint16_t);
ZV_TEMPORAL_BLEND_MEMBERS(C)
ZV_TEMPORAL_BLEND_MEMBERS(SSE2)
#undef ZV_TEMPORAL_BLEND_MEMBERS

enum TemporalLumaKernel : uint32_t { LUMA_STILL, LUMA_MOVING, LUMA_POOR, LUMA_SKIP };
enum TemporalChromaKernel : uint32_t { CHROMA_STILL, CHROMA_NEAR, CHROMA_MOVING, CHROMA_POOR };

// One tier's seven kernels, indexed by the enums above.
struct TemporalBlendKernels {
  TemporalBlendFn Luma[3];
  TemporalBlendFn Chroma[4];
};
extern const TemporalBlendKernels kTemporalBlend_C;
extern const TemporalBlendKernels kTemporalBlend_SSE2;

// What a block gets from its match quality and the size of its vector: the
// kernels (LUMA_SKIP leaves it as it is), whether the history is taken moved
// by the vector or in place, and the limits from its activity.
struct TemporalBlendChoice {
  TemporalLumaKernel Luma;
  TemporalChromaKernel Chroma;
  bool Moved;
  uint16_t LumaLimit;
  uint16_t ChromaLimit;
};
TemporalBlendChoice ChooseTemporalBlend(const BlockMotionRecord& record);

// Blends the slice's whole blocks (wb wide, rows a multiple of 16) in place
// in the working frame with the history; reads the history up to 15 rows
// outside the slice. Chroma pitches are half the luma pitches.
void TemporalBlendBlocks(uint32_t wb, uint32_t rows, uint8_t* workY, uint8_t* workU,
                         uint8_t* workV, const uint8_t* historyY, const uint8_t* historyU,
                         const uint8_t* historyV, const BlockMotionRecord* field,
                         int32_t workPitch, int32_t historyPitch);

// out = (a x (256 - s) + b x s) >> 8 with a the base and b the working
// sample: width x rows luma, (width / 2) x (rows / 2) chroma with the source
// chroma as the base. The working chroma pitch is half workPitch.
using StrengthBlendSliceFn = void (*)(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                                      int32_t dstPitchY, int32_t dstPitchUV, const uint8_t* workY,
                                      const uint8_t* workU, const uint8_t* workV,
                                      int32_t workPitch, const uint8_t* baseY, int32_t basePitch,
                                      const uint8_t* srcU, const uint8_t* srcV, int32_t srcPitchUV,
                                      uint32_t width, uint32_t rows, uint32_t strength);
void StrengthBlendSlice_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstPitchY,
                          int32_t dstPitchUV, const uint8_t* workY, const uint8_t* workU,
                          const uint8_t* workV, int32_t workPitch, const uint8_t* baseY,
                          int32_t basePitch, const uint8_t* srcU, const uint8_t* srcV,
                          int32_t srcPitchUV, uint32_t width, uint32_t rows, uint32_t strength);
void StrengthBlendSlice_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstPitchY,
                             int32_t dstPitchUV, const uint8_t* workY, const uint8_t* workU,
                             const uint8_t* workV, int32_t workPitch, const uint8_t* baseY,
                             int32_t basePitch, const uint8_t* srcU, const uint8_t* srcV,
                             int32_t srcPitchUV, uint32_t width, uint32_t rows, uint32_t strength);

}  // namespace TalZorvex
