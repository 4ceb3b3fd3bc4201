// MMX YUV-to-RGB blend kernels: blocks of eight pixels blended by the MMX
// forms (halving before adding) and converted by the vector computation;
// at most three pixel pairs a row (pair) blended exactly and converted by
// the table form.
#include "pixconv/mmx/yuv_to_rgb_blend_mmx.h"

#include "pixconv/yuv_to_rgb_blend.h"

using namespace pixconv;

#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

// The pixel pairs after the last block of the first and the last row pair
// take the edge chroma as the portable kernels do, the rounded mean of the
// two chroma rows (not the first or last chroma row alone): every pixel pair
// outside the blocks is then exactly the portable kernel's, on every row,
// and the MMX picture departs from it only where its blocks halve before
// adding.
#define PIXCONV_PLANAR420_TO_RGB_BLEND_MMX(Layout)                                     \
  void ConvPlanar420To##Layout##Blend_MMX(PIXCONV_YUV420_TO_RGB_PARAMS) {              \
    Planar420ToRgbBlend<BlendBlock420x64<MmxForms, Pack##Layout>>(PIXCONV_YUV420_ARGS, \
                                                                  Pack##Layout{});     \
    _mm_empty();                                                                       \
  }
PIXCONV_PLANAR420_TO_RGB_BLEND_MMX(RGB32)
PIXCONV_PLANAR420_TO_RGB_BLEND_MMX(RGB24)
PIXCONV_PLANAR420_TO_RGB_BLEND_MMX(RGB565)
PIXCONV_PLANAR420_TO_RGB_BLEND_MMX(RGB555)
PIXCONV_PLANAR420_TO_RGB_BLEND_MMX(RGB32LumaAlpha)

#define PIXCONV_PACKED422_TO_RGB_BLEND_MMX_ONE(Src, Layout)                                \
  void Conv##Src##To##Layout##Blend_MMX(PIXCONV_YUV422_TO_RGB_PARAMS) {                    \
    Packed422ToRgbBlend<BlendBlock422x64<MmxForms, Order##Src, Pack##Layout>, Order##Src>( \
        PIXCONV_YUV422_ARGS, Pack##Layout{});                                              \
    _mm_empty();                                                                           \
  }
#define PIXCONV_PACKED422_TO_RGB_BLEND_MMX(Src)       \
  PIXCONV_PACKED422_TO_RGB_BLEND_MMX_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_MMX_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_MMX_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_BLEND_MMX_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_BLEND_MMX(YUY2)
PIXCONV_PACKED422_TO_RGB_BLEND_MMX(UYVY)
