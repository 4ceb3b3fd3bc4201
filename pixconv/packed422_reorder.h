// Conversions between the packed 4:2:2 byte orders YUY2 (Y0 U Y1 V), YVYU
// (Y0 V Y1 U), UYVY (U Y0 V Y1) and VYUY (V Y0 U Y1), every tier. Shape
// PackedToPackedFn with the width in pixels; a negative height reads the
// source bottom-up. Each kernel moves the four bytes of every pixel pair by
// one permutation; several table cells share a kernel where their
// permutations are the same (YUY2 to UYVY is also UYVY to YUY2, YVYU to VYUY
// and VYUY to YVYU).
//
// Blend kernels blend every row but the first and last 1-2-1 with the rows
// above and below, each byte with the bytes of its own column, then reorder.
// The MMX blend rounds down in its 8-pair steps (0 to 2 below the exact
// blend) and is exact in its tail; the other tiers are exact everywhere.
#pragma once

#include <cstdint>

#define PIXCONV_DECLARE_REORDER(name)                                               \
  void name(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, \
            uint32_t width, int32_t height)

// Permutation 0, 3, 2, 1.
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYU_C);
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYU_MMX);
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYU_SSE2);
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYUBlend_C);
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYUBlend_MMX);
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYUBlend_SSE);
PIXCONV_DECLARE_REORDER(ConvYUY2ToYVYUBlend_SSE2);
// Permutation 1, 0, 3, 2.
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVY_C);
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVY_MMX);
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVY_SSE2);
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVYBlend_C);
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVYBlend_MMX);
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVYBlend_SSE);
PIXCONV_DECLARE_REORDER(ConvYUY2ToUYVYBlend_SSE2);
// Permutation 3, 0, 1, 2.
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUY_C);
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUY_MMX);
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUY_SSE2);
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUYBlend_C);
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUYBlend_MMX);
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUYBlend_SSE);
PIXCONV_DECLARE_REORDER(ConvYUY2ToVYUYBlend_SSE2);
// Permutation 1, 2, 3, 0.
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYU_C);
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYU_MMX);
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYU_SSE2);
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYUBlend_C);
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYUBlend_MMX);
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYUBlend_SSE);
PIXCONV_DECLARE_REORDER(ConvUYVYToYVYUBlend_SSE2);
// Permutation 2, 1, 0, 3.
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUY_C);
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUY_MMX);
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUY_SSE2);
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUYBlend_C);
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUYBlend_MMX);
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUYBlend_SSE);
PIXCONV_DECLARE_REORDER(ConvUYVYToVYUYBlend_SSE2);

#undef PIXCONV_DECLARE_REORDER
