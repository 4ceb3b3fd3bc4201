// YUV to RGB with the vertical deinterlacing blend, every tier: Planar420 to
// RGB32, RGB24, RGB565, RGB555 and the two alpha variants of RGB32, and YUY2
// and UYVY to the four RGB layouts. Each converts the picture as if it had
// first been blended 1-2-1 vertically; the blended rows are formed on the
// fly from three source rows.
//
// Planar420 (PlanarToPackedFn; keyed alpha PlanarToPackedKeyedFn): luma rows
// 1 to 2P - 2 of the P row pairs blended, the first and last unchanged;
// chroma blended at its own resolution, the first and last row pairs taking
// the rounded mean of their chroma row and its one neighbour; chroma shared
// by both rows and both columns of its pixels. The alpha variants key on, or
// store, the blended luma.
//
// Packed 4:2:2 (PackedToPackedFn): every byte of rows 1 to n - 2 blended with
// the bytes at the same offset in the rows above and below, the first and
// last rows unchanged, then converted.
//
// Portable, SSE and SSE2 kernels form the same blended samples with rounding
// means; the MMX kernels halve before they add in their vector steps (0 to 2
// below the rounded blend, 0 to 1 below the rounded mean) and round in their
// tails. The vector steps (8 pixels MMX and SSE, 16 SSE2) convert by the
// 6-bit vector form, the pixel pairs after them by the table form, so tiers
// differ by at most 2 levels where the forms differ.
// ConvPlanar420ToRGB24Blend_SSE2 converts its first and last row pairs
// wholly by the table form.
//
// With fewer than two row pairs (4:2:0) or three rows (4:2:2) there is
// nothing to blend: the kernels then give the plain conversion of their tier.
#pragma once

#include "pixconv/yuv_to_rgb.h"

#define PIXCONV_DECLARE_PLANAR420_TO_RGB_BLEND(Tier)                    \
  void ConvPlanar420ToRGB32Blend_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS);  \
  void ConvPlanar420ToRGB24Blend_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS);  \
  void ConvPlanar420ToRGB565Blend_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS); \
  void ConvPlanar420ToRGB555Blend_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS); \
  void ConvPlanar420ToRGB32LumaAlphaBlend_##Tier(PIXCONV_YUV420_TO_RGB_PARAMS)

#define PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(Src, Tier)             \
  void Conv##Src##ToRGB32Blend_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS);  \
  void Conv##Src##ToRGB24Blend_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS);  \
  void Conv##Src##ToRGB565Blend_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS); \
  void Conv##Src##ToRGB555Blend_##Tier(PIXCONV_YUV422_TO_RGB_PARAMS)

// Portable; the keyed-alpha blend has no other tier.
PIXCONV_DECLARE_PLANAR420_TO_RGB_BLEND(C);
void ConvPlanar420ToRGB32KeyedAlphaBlend_C(PIXCONV_YUV420_TO_RGB_KEYED_PARAMS);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(YUY2, C);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(UYVY, C);

// MMX. Every kernel empties the MMX state before it returns.
PIXCONV_DECLARE_PLANAR420_TO_RGB_BLEND(MMX);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(YUY2, MMX);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(UYVY, MMX);

// SSE: MMX registers with the SSE rounding byte average. Every kernel
// empties the MMX state before it returns.
PIXCONV_DECLARE_PLANAR420_TO_RGB_BLEND(SSE);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(YUY2, SSE);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(UYVY, SSE);

// SSE2.
PIXCONV_DECLARE_PLANAR420_TO_RGB_BLEND(SSE2);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(YUY2, SSE2);
PIXCONV_DECLARE_PACKED422_TO_RGB_BLEND(UYVY, SSE2);
