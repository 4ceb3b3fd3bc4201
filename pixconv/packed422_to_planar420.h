// Packed 4:2:2 (YUY2, UYVY, YVYU, VYUY) to planar 4:2:0, every tier. Shape
// PackedToPlanarFn; a negative height reads the source bottom-up. Luma is
// copied; each chroma sample is the rounded mean of the two rows of its row
// pair.
//
// Blend kernels first blend the source rows 1-2-1 (first and last rows
// unchanged), then convert. With fewer than four rows there is nothing to
// blend and they give the plain conversion.
#pragma once

#include <cstdint>

// Portable. The YVYU and VYUY kernels are the YUY2 and UYVY ones with U and V
// exchanged.
void ConvYUY2ToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height);
void ConvYVYUToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height);
void ConvUYVYToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height);
void ConvVYUYToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height);
void ConvYUY2ToPlanar420Blend_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                uint32_t width, int32_t height);
void ConvUYVYToPlanar420Blend_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                uint32_t width, int32_t height);

// MMX.
void ConvYUY2ToPlanar420_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                             int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                             uint32_t width, int32_t height);
void ConvUYVYToPlanar420_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                             int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                             uint32_t width, int32_t height);
void ConvYUY2ToPlanar420Blend_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height);
void ConvUYVYToPlanar420Blend_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height);

// SSE: blend only.
void ConvYUY2ToPlanar420Blend_SSE(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height);
void ConvUYVYToPlanar420Blend_SSE(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height);

// SSE2.
void ConvYUY2ToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                              int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                              uint32_t width, int32_t height);
void ConvUYVYToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                              int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                              uint32_t width, int32_t height);
void ConvYUY2ToPlanar420Blend_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                   int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                   uint32_t width, int32_t height);
void ConvUYVYToPlanar420Blend_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                   int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                   uint32_t width, int32_t height);
