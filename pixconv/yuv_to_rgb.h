// YUV to RGB without deinterlacing: Planar420, the packed 4:2:2 byte orders
// and NV12 to RGB32, RGB24, RGB565, RGB555 and the two alpha variants of
// RGB32, every tier.
//
// Portable kernels convert every pixel by the table form (13-bit fixed
// point through YuvToRgbTables). The vector kernels convert blocks of 8
// (MMX) or 16 (SSE2) pixels by the 6-bit vector form and the pixel pairs
// after the last block by the table form; the two forms differ by at most 2
// levels, so one row may show a small step where the blocks end. Two SSE2
// kernels go further:
//   ConvPlanar420ToRGB24_SSE2 converts the first and last row pairs of the
//     picture wholly by the table form;
//   ConvPlanar420ToRGB32_SSE2 interpolates chroma in rows 1 to 2K - 5 (K row
//     pairs): column 0 and the pairs after the blocks take chroma sample j of
//     the upper chroma row unfiltered, by the table form; the pixel pairs
//     (2j + 1, 2j + 2) of the blocks take chroma filtered 3:1 across and then
//     3:1 down (both truncating), by the vector form. Its other rows convert
//     as ConvPlanar420ToRGB565_SSE2 does. Where the last block reaches the
//     row's end, the sample after the last one is the last one again.
//
// Every kernel converts whole pixel pairs (an odd last column is left alone)
// and, for 4:2:0 sources, whole row pairs (an odd last row is left alone),
// and writes nothing but the converted pixels' own bytes. Shapes:
// Planar420 PlanarToPackedFn (keyed alpha PlanarToPackedKeyedFn), packed
// sources PackedToPackedFn, NV12 and NV12Fields NV12ToRGB24Fn.
#pragma once

#include <cstdint>

#define PIXCONV_YUV420_TO_RGB_PARAMS                                                              \
  uint8_t *dst, int32_t dstStride, const uint8_t *srcY, const uint8_t *srcU, const uint8_t *srcV, \
      int32_t srcYStride, int32_t srcUVStride, uint32_t width, int32_t height
#define PIXCONV_YUV420_TO_RGB_KEYED_PARAMS PIXCONV_YUV420_TO_RGB_PARAMS, uint32_t keyThreshold
#define PIXCONV_YUV422_TO_RGB_PARAMS                                                      \
  uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride, uint32_t width, \
      int32_t height
#define PIXCONV_NV12_TO_RGB_PARAMS PIXCONV_YUV422_TO_RGB_PARAMS

// Planar420 to the RGB layouts of one tier.
#define PIXCONV_DECLARE_PLANAR420_TO_RGB(Tier)                     \
  void ConvPlanar420ToRGB32_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS);  \
  void ConvPlanar420ToRGB24_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS);  \
  void ConvPlanar420ToRGB565_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS); \
  void ConvPlanar420ToRGB555_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS); \
  void ConvPlanar420ToRGB32LumaAlpha_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS)

// One packed 4:2:2 byte order to the four RGB layouts.
#define PIXCONV_DECLARE_PACKED422_TO_RGB(Src, Tier)              \
  void Conv##Src##ToRGB32_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS);  \
  void Conv##Src##ToRGB24_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS);  \
  void Conv##Src##ToRGB565_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS); \
  void Conv##Src##ToRGB555_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS)

// Portable.
PIXCONV_DECLARE_PLANAR420_TO_RGB(C);
void ConvPlanar420ToRGB32KeyedAlpha_C(PIXCONV_YUV420_TO_RGB_KEYED_PARAMS);
PIXCONV_DECLARE_PACKED422_TO_RGB(YUY2, C);
PIXCONV_DECLARE_PACKED422_TO_RGB(YVYU, C);
PIXCONV_DECLARE_PACKED422_TO_RGB(UYVY, C);
PIXCONV_DECLARE_PACKED422_TO_RGB(VYUY, C);
void ConvNV12ToRGB24_C(PIXCONV_NV12_TO_RGB_PARAMS);
void ConvNV12FieldsToRGB24_C(PIXCONV_NV12_TO_RGB_PARAMS);

// MMX. Every kernel empties the MMX state before it returns.
PIXCONV_DECLARE_PLANAR420_TO_RGB(MMX);
void ConvPlanar420ToRGB32KeyedAlpha_MMX(PIXCONV_YUV420_TO_RGB_KEYED_PARAMS);
PIXCONV_DECLARE_PACKED422_TO_RGB(YUY2, MMX);
PIXCONV_DECLARE_PACKED422_TO_RGB(UYVY, MMX);
void ConvNV12ToRGB24_MMX(PIXCONV_NV12_TO_RGB_PARAMS);
void ConvNV12FieldsToRGB24_MMX(PIXCONV_NV12_TO_RGB_PARAMS);

// SSE2.
PIXCONV_DECLARE_PLANAR420_TO_RGB(SSE2);
PIXCONV_DECLARE_PACKED422_TO_RGB(YUY2, SSE2);
PIXCONV_DECLARE_PACKED422_TO_RGB(UYVY, SSE2);
