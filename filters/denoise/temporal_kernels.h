// The motion-compensated stage of the denoiser: the prefilter that smooths
// flat areas of the luma before the motion search, the per-block blending of
// the prefiltered frame with the motion-compensated history, and the final
// mix of the temporal result with the base picture by the user's strength.
#pragma once

#include <cstdint>

#include "filters/common/block_motion.h"
#include "filters/common/plane_view.h"

namespace TalZorvex {

// One pass of the activity-adaptive smoothing, pass constant k (4 or 6):
// source -> destination (different planes), w x h. The neighbours three
// columns right of column w - 3 lie past the row: the last column stands in.
void PrefilterLumaPass_C(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                         uint32_t k, const uint8_t* src, int32_t srcPitch);
void PrefilterLumaPass_SSE2(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                            uint32_t k, const uint8_t* src, int32_t srcPitch);

// Strength above 128: one pass (k = 4) into the working luma; else three
// (k = 6, 4, 4), the second's result left in scratch (at the working luma
// pitch). The chroma is copied. width x height luma.
void PrefilterFrame(const ConstYv12Planes& src, const Yv12Planes& work, uint8_t* scratch,
                    uint32_t width, uint32_t height, uint32_t strength);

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
// outside the slice. field holds the slice's first block row.
void TemporalBlendBlocks(const Yv12Planes& work, const ConstYv12Planes& history,
                         const BlockMotionRecord* field, uint32_t wb, uint32_t rows);

// out = (a x (256 - s) + b x s) >> 8 with a the base and b the working
// sample: Width x Rows luma, (Width / 2) x (Rows / 2) chroma. The planes
// start at the band's first row.
struct StrengthBlendArgs {
  Yv12Planes Dst;
  ConstYv12Planes Work;
  ConstYv12Planes Base;  // the prefiltered or the source luma, the source chroma
  uint32_t Width;
  uint32_t Rows;
  uint32_t Strength;
};
using StrengthBlendSliceFn = void (*)(const StrengthBlendArgs& args);
void StrengthBlendSlice_C(const StrengthBlendArgs& args);
void StrengthBlendSlice_SSE2(const StrengthBlendArgs& args);

}  // namespace TalZorvex
