// The block differences and the 2x2 downsampling row of the frame-rate
// up-converter's motion planes. The portable twins define the kernels; the
// SIMD versions live in sse2/ and give the same results bit for bit.
#pragma once

#include <cstdint>

namespace TalZorvex {

// The sum of |a - b| over an 8x8 block, both blocks at one stride; nothing
// need be aligned. At most 16320.
uint32_t Sad8x8_C(const uint8_t* a, const uint8_t* b, int32_t stride);
// The same with the 64-bit multimedia registers; it empties their state
// before it returns.
uint32_t Sad8x8_SSE(const uint8_t* a, const uint8_t* b, int32_t stride);

// The sum of |a - b| over a 16x16 block, both blocks at one stride, either
// unaligned; the portable twin is Sad16x16_C with the stride given twice.
uint32_t Sad16x16_SSE2(const uint8_t* a, const uint8_t* b, int32_t stride);

// One destination row of the 2x2 downsampling: dst[x] is the rounded mean
// (a + b + c + d + 2) >> 2 of row0[2x], row0[2x + 1], row1[2x], row1[2x + 1]
// for x < width. Reads 2 * width bytes of each row, writes width bytes.
void Downsample2xRow_C(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int32_t width);
void Downsample2xRow_SSE2(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int32_t width);

// The compositing's luma blend of one row: out[x] = (5 * cur[x] + 3 * prev[x])
// >> 3 for x < width; never above 255.
void BlendRow53_C(uint8_t* out, const uint8_t* cur, const uint8_t* prev, int32_t width);
void BlendRow53_SSE2(uint8_t* out, const uint8_t* cur, const uint8_t* prev, int32_t width);

// An area of both chroma planes that the compositing averages from the two
// frames: the two frames' four planes share one pitch, as the pyramids'
// chroma planes do.
struct ChromaMeanArgs {
  uint8_t* OutU;
  uint8_t* OutV;
  int32_t OutPitch;
  const uint8_t* PrevU;  // the area's first sample in each source plane
  const uint8_t* PrevV;
  const uint8_t* CurU;
  const uint8_t* CurV;
  int32_t Pitch;
  int32_t Width;  // samples a row
  int32_t Rows;
};
// out = (prev + cur + 1) >> 1 over the area, U and V; the tiers give the same
// bytes.
void AverageChromaUp_C(const ChromaMeanArgs& args);
void AverageChromaUp_SSE2(const ChromaMeanArgs& args);

}  // namespace TalZorvex
