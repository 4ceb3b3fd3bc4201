// Conversions whose source is one of the four RGB layouts: to Planar420
// (PackedToPlanarFn), to the four packed 4:2:2 byte orders and to the other
// RGB layouts (PackedToPackedFn). A negative height reads the source
// bottom-up; destinations are written top-down. None has a deinterlacing
// twin. Only RGB32 and RGB24 to Planar420 have vector versions, and every
// tier gives the same bytes.
#pragma once

#include <cstdint>

// Source RGB32.
void ConvRGB32ToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                            int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                            uint32_t width, int32_t height);
void ConvRGB32ToYUY2_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB32ToYVYU_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB32ToUYVY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB32ToVYUY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB32ToRGB24_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB32ToRGB565_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void ConvRGB32ToRGB555_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);

// Source RGB24.
void ConvRGB24ToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                            int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                            uint32_t width, int32_t height);
void ConvRGB24ToYUY2_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB24ToYVYU_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB24ToUYVY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB24ToVYUY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void ConvRGB24ToRGB32_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB24ToRGB565_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void ConvRGB24ToRGB555_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);

// Source RGB565.
void ConvRGB565ToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                             int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                             uint32_t width, int32_t height);
void ConvRGB565ToYUY2_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB565ToYVYU_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB565ToUYVY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB565ToVYUY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB565ToRGB32_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void ConvRGB565ToRGB24_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void ConvRGB565ToRGB555_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                          uint32_t width, int32_t height);

// Source RGB555.
void ConvRGB555ToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                             int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                             uint32_t width, int32_t height);
void ConvRGB555ToYUY2_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB555ToYVYU_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB555ToUYVY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB555ToVYUY_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void ConvRGB555ToRGB32_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void ConvRGB555ToRGB24_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void ConvRGB555ToRGB565_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                          uint32_t width, int32_t height);

// Vector tiers of RGB32 and RGB24 to Planar420.
void ConvRGB32ToPlanar420_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                              int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                              uint32_t width, int32_t height);
void ConvRGB24ToPlanar420_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                              int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                              uint32_t width, int32_t height);
void ConvRGB32ToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                               int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                               uint32_t width, int32_t height);
void ConvRGB24ToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                               int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                               uint32_t width, int32_t height);
