// Portable YUV-to-RGB blend kernels and the install of both blend families:
// every pixel of the blended picture by the table form, through the walks
// the vector tiers share.
#include "pixconv/yuv_to_rgb_blend.h"

#include "pixconv/pixel_conv_install.h"
#include "pixconv/yuv_to_rgb_blend_rows.h"

using namespace pixconv;

// Forwards the kernel's parameters by name, in the order the picture walk takes them. Several
// neighbours share a type (srcU and srcV, the three strides), so a swapped pair would still
// compile and give wrong pictures.
#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

// Layout is pasted into both the function name and the writer type, so each use needs a Pack type
// of that name that can be built without arguments. The block converts one pixel pair at a time
// over width / 2 pairs: at width 5, pixels 0 to 3 are written and pixel 4 is left alone.
#define PIXCONV_PLANAR420_TO_RGB_BLEND_C(Layout)                                                   \
  void ConvPlanar420To##Layout##Blend_C(PIXCONV_YUV420_TO_RGB_PARAMS) {                            \
    Planar420ToRgbBlend<PortableBlendBlock420<Pack##Layout>>(PIXCONV_YUV420_ARGS, Pack##Layout{}); \
  }
PIXCONV_PLANAR420_TO_RGB_BLEND_C(RGB32)
PIXCONV_PLANAR420_TO_RGB_BLEND_C(RGB24)
PIXCONV_PLANAR420_TO_RGB_BLEND_C(RGB565)
PIXCONV_PLANAR420_TO_RGB_BLEND_C(RGB555)
PIXCONV_PLANAR420_TO_RGB_BLEND_C(RGB32LumaAlpha)

// Keyed on the blended luma.
void ConvPlanar420ToRGB32KeyedAlphaBlend_C(PIXCONV_YUV420_TO_RGB_KEYED_PARAMS) {
  // Written out because this writer carries state and has no default constructor. With
  // keyThreshold 16, a luma of 16 between two rows of 32 blends to 24 and so gets alpha 255; a
  // threshold above 255 makes every pixel opaque.
  Planar420ToRgbBlend<PortableBlendBlock420<PackRGB32KeyedAlpha>>(
      PIXCONV_YUV420_ARGS, PackRGB32KeyedAlpha(keyThreshold));
}

// The byte order is passed twice: the block reads its samples through it, and the walk needs it
// again for pairs left over after the blocks.
#define PIXCONV_PACKED422_TO_RGB_BLEND_C_ONE(Src, Layout)                             \
  void Conv##Src##To##Layout##Blend_C(PIXCONV_YUV422_TO_RGB_PARAMS) {                 \
    Packed422ToRgbBlend<PortableBlendBlock422<Order##Src, Pack##Layout>, Order##Src>( \
        PIXCONV_YUV422_ARGS, Pack##Layout{});                                         \
  }
#define PIXCONV_PACKED422_TO_RGB_BLEND_C(Src)       \
  PIXCONV_PACKED422_TO_RGB_BLEND_C_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_C_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_C_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_BLEND_C_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_BLEND_C(YUY2)
PIXCONV_PACKED422_TO_RGB_BLEND_C(UYVY)

// Only Deint slots: the Plain slots of these pairs belong to the plain
// YUV-to-RGB family. The keyed-alpha blend stays portable on every tier.
void PixconvInstallPlanar420ToRgbBlend(PixelConvPair* t, uint32_t flags) {
  // The tiers are tested independently, narrowest first, so where several flags are set the widest
  // kernel is stored last and stays in the slot. With none set, the table is left as it came.
  if (flags & CPUF_MMX) {
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB32, ConvPlanar420ToRGB32Blend_MMX);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB24, ConvPlanar420ToRGB24Blend_MMX);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB565, ConvPlanar420ToRGB565Blend_MMX);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB555, ConvPlanar420ToRGB555Blend_MMX);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB32LUMAALPHA, ConvPlanar420ToRGB32LumaAlphaBlend_MMX);
  }
  if (flags & CPUF_SSE) {
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB32, ConvPlanar420ToRGB32Blend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB24, ConvPlanar420ToRGB24Blend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB565, ConvPlanar420ToRGB565Blend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB555, ConvPlanar420ToRGB555Blend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB32LUMAALPHA, ConvPlanar420ToRGB32LumaAlphaBlend_SSE);
  }
  // Has to stay last: set earlier, these 16-pixel kernels would be replaced by the 8-pixel ones.
  if (flags & CPUF_SSE2) {
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB32, ConvPlanar420ToRGB32Blend_SSE2);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB24, ConvPlanar420ToRGB24Blend_SSE2);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB565, ConvPlanar420ToRGB565Blend_SSE2);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB555, ConvPlanar420ToRGB555Blend_SSE2);
    PixconvSetDeint(t, PCT_PLANAR420_TO_RGB32LUMAALPHA, ConvPlanar420ToRGB32LumaAlphaBlend_SSE2);
  }
}

// The do/while (0) makes the eight calls one statement, so an if without braces guards them all.
// Tier is pasted as the kernel suffix.
#define PIXCONV_SET_PACKED422_BLEND(t, Tier)                              \
  do {                                                                    \
    PixconvSetDeint(t, PCT_YUY2_TO_RGB32, ConvYUY2ToRGB32Blend_##Tier);   \
    PixconvSetDeint(t, PCT_YUY2_TO_RGB24, ConvYUY2ToRGB24Blend_##Tier);   \
    PixconvSetDeint(t, PCT_YUY2_TO_RGB565, ConvYUY2ToRGB565Blend_##Tier); \
    PixconvSetDeint(t, PCT_YUY2_TO_RGB555, ConvYUY2ToRGB555Blend_##Tier); \
    PixconvSetDeint(t, PCT_UYVY_TO_RGB32, ConvUYVYToRGB32Blend_##Tier);   \
    PixconvSetDeint(t, PCT_UYVY_TO_RGB24, ConvUYVYToRGB24Blend_##Tier);   \
    PixconvSetDeint(t, PCT_UYVY_TO_RGB565, ConvUYVYToRGB565Blend_##Tier); \
    PixconvSetDeint(t, PCT_UYVY_TO_RGB555, ConvUYVYToRGB555Blend_##Tier); \
  } while (0)

// Only Deint slots, as above; YVYU and VYUY have no blend.
void PixconvInstallPacked422ToRgbBlend(PixelConvPair* t, uint32_t flags) {
  // Same narrow-to-wide order as for Planar420, for the same reason.
  if (flags & CPUF_MMX) PIXCONV_SET_PACKED422_BLEND(t, MMX);
  if (flags & CPUF_SSE) PIXCONV_SET_PACKED422_BLEND(t, SSE);
  if (flags & CPUF_SSE2) PIXCONV_SET_PACKED422_BLEND(t, SSE2);
}
