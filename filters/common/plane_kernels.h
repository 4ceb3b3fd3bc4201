// The plane copy and the 16x16 block difference that the denoiser, the
// stabiliser and the 2D-to-3D converter call directly. The engine runs only
// on processors with SSE2, so the filters call the SSE2 kernels; the
// portable twins define them and serve the tests.
#pragma once

#include <cstdint>

namespace TalZorvex {

// Copies |rows| rows of rowBytes bytes, each row at its own pitch; a negative
// rows reads the source bottom-up (destination row 0 from source row
// |rows| - 1). Source and destination do not overlap; nothing need be
// aligned.
void CopyPlaneDirect_C(uint8_t* dst, int32_t srcPitch, int32_t dstPitch, const uint8_t* src,
                       uint32_t rowBytes, int32_t rows);
void CopyPlaneDirect_SSE2(uint8_t* dst, int32_t srcPitch, int32_t dstPitch, const uint8_t* src,
                          uint32_t rowBytes, int32_t rows);

// The sum of |a - b| over a 16x16 block, 0 to 65280. The SSE2 kernel needs
// every row of the first block on a 16-byte boundary; the second block may
// lie anywhere.
uint32_t Sad16x16_C(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch);
uint32_t Sad16x16Aligned_SSE2(const uint8_t* aligned, int32_t alignedPitch, const uint8_t* b,
                              int32_t bPitch);

}  // namespace TalZorvex
