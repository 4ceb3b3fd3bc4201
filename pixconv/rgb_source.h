// Conversions whose source is one of the four RGB layouts: to Planar420
// (PackedToPlanarFn), to the four packed 4:2:2 byte orders and to the other
// RGB layouts (PackedToPackedFn). A negative height reads the source
// bottom-up; destinations are written top-down. None has a deinterlacing
// twin. Only RGB32 and RGB24 to Planar420 have vector versions, and every
// tier gives the same bytes.
#pragma once

#include <cstdint>

#define PIXCONV_RGB_TO_PLANAR420_PARAMS                                                 \
  uint8_t *dstY, uint8_t *dstU, uint8_t *dstV, int32_t dstYStride, int32_t dstUVStride, \
      const uint8_t *src, int32_t srcStride, uint32_t width, int32_t height
#define PIXCONV_RGB_TO_PACKED_PARAMS                                                      \
  uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, uint32_t width, \
      int32_t height

// One RGB source to Planar420 and the four packed 4:2:2 orders.
#define PIXCONV_DECLARE_RGB_TO_YUV(Src)                           \
  void Conv##Src##ToPlanar420_C(PIXCONV_RGB_TO_PLANAR420_PARAMS); \
  void Conv##Src##ToYUY2_C(PIXCONV_RGB_TO_PACKED_PARAMS);         \
  void Conv##Src##ToYVYU_C(PIXCONV_RGB_TO_PACKED_PARAMS);         \
  void Conv##Src##ToUYVY_C(PIXCONV_RGB_TO_PACKED_PARAMS);         \
  void Conv##Src##ToVYUY_C(PIXCONV_RGB_TO_PACKED_PARAMS)
#define PIXCONV_DECLARE_RGB_TO_RGB(Src, Dst) \
  void Conv##Src##To##Dst##_C(PIXCONV_RGB_TO_PACKED_PARAMS)

PIXCONV_DECLARE_RGB_TO_YUV(RGB32);
PIXCONV_DECLARE_RGB_TO_YUV(RGB24);
PIXCONV_DECLARE_RGB_TO_YUV(RGB565);
PIXCONV_DECLARE_RGB_TO_YUV(RGB555);

PIXCONV_DECLARE_RGB_TO_RGB(RGB32, RGB24);
PIXCONV_DECLARE_RGB_TO_RGB(RGB32, RGB565);
PIXCONV_DECLARE_RGB_TO_RGB(RGB32, RGB555);
PIXCONV_DECLARE_RGB_TO_RGB(RGB24, RGB32);
PIXCONV_DECLARE_RGB_TO_RGB(RGB24, RGB565);
PIXCONV_DECLARE_RGB_TO_RGB(RGB24, RGB555);
PIXCONV_DECLARE_RGB_TO_RGB(RGB565, RGB32);
PIXCONV_DECLARE_RGB_TO_RGB(RGB565, RGB24);
PIXCONV_DECLARE_RGB_TO_RGB(RGB565, RGB555);
PIXCONV_DECLARE_RGB_TO_RGB(RGB555, RGB32);
PIXCONV_DECLARE_RGB_TO_RGB(RGB555, RGB24);
PIXCONV_DECLARE_RGB_TO_RGB(RGB555, RGB565);

// Vector tiers of RGB32 and RGB24 to Planar420. The MMX kernels empty the
// MMX state before they return.
void ConvRGB32ToPlanar420_MMX(PIXCONV_RGB_TO_PLANAR420_PARAMS);
void ConvRGB24ToPlanar420_MMX(PIXCONV_RGB_TO_PLANAR420_PARAMS);
void ConvRGB32ToPlanar420_SSE2(PIXCONV_RGB_TO_PLANAR420_PARAMS);
void ConvRGB24ToPlanar420_SSE2(PIXCONV_RGB_TO_PLANAR420_PARAMS);
