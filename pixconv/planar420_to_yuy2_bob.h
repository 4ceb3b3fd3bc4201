// Planar 4:2:0 to YUY2 by bob: a full-height frame from one field, its luma
// rows kept (the even rows for the top field, the odd rows for the bottom
// field) and the other field's rows rebuilt as the rounded mean of the kept
// rows above and below; the last kept row ends the picture twice. Shape
// PlanarToPackedFn; a negative height stores the destination bottom-up.
//
// Chroma: the top-field kernels and ConvPlanar420ToYUY2BobBottom_SSE2 take
// the kept field's chroma rows (0 for output rows 0 to 3, 2 for rows 4 to 7,
// ...); ConvPlanar420ToYUY2BobBottom_C takes chroma row k on output row 2k
// and the mean of chroma rows k and k+2 on row 2k+1. So the two bottom-field
// tiers agree on luma and may differ in chroma.
//
// Defined for |height| >= 4; below that they give the plain conversion of
// their tier. An odd last row is left alone.
#pragma once

#include <cstdint>

void ConvPlanar420ToYUY2BobTop_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride,
    uint32_t width, int32_t height);
void ConvPlanar420ToYUY2BobBottom_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride,
    uint32_t width, int32_t height);
void ConvPlanar420ToYUY2BobTop_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride,
    uint32_t width, int32_t height);
void ConvPlanar420ToYUY2BobBottom_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride,
    uint32_t width, int32_t height);
