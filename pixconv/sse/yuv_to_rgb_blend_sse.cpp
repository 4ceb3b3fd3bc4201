// SSE YUV-to-RGB blend kernels: the 64-bit blocks of the MMX tier with the
// SSE rounding byte average, so the blended samples equal the portable
// kernels'; at most three pixel pairs a row (pair) by the table form.
#include <xmmintrin.h>

#include "pixconv/mmx/yuv_to_rgb_blend_mmx.h"
#include "pixconv/sse/vec_sse.h"
#include "pixconv/yuv_to_rgb_blend.h"

using namespace pixconv;

#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

namespace {

// Rounding means, as avg() of the portable kernels.
struct SseForms {
  static __m64 Mean(__m64 a, __m64 b) { return _mm_avg_pu8(a, b); }
  static __m64 Blend(__m64 a, __m64 b, __m64 c) { return _mm_avg_pu8(_mm_avg_pu8(a, c), b); }
  template <class Row>
  static void Prefetch(const Row& r, size_t x) {
    pixconv::Prefetch(r, x);
  }
};

}  // namespace

#define PIXCONV_PLANAR420_TO_RGB_BLEND_SSE(Layout)                                     \
  void ConvPlanar420To##Layout##Blend_SSE(PIXCONV_YUV420_TO_RGB_PARAMS) {              \
    Planar420ToRgbBlend<BlendBlock420x64<SseForms, Pack##Layout>>(PIXCONV_YUV420_ARGS, \
                                                                  Pack##Layout{});     \
    _mm_empty();                                                                       \
  }
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE(RGB32)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE(RGB24)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE(RGB565)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE(RGB555)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE(RGB32LumaAlpha)

#define PIXCONV_PACKED422_TO_RGB_BLEND_SSE_ONE(Src, Layout)                                \
  void Conv##Src##To##Layout##Blend_SSE(PIXCONV_YUV422_TO_RGB_PARAMS) {                    \
    Packed422ToRgbBlend<BlendBlock422x64<SseForms, Order##Src, Pack##Layout>, Order##Src>( \
        PIXCONV_YUV422_ARGS, Pack##Layout{});                                              \
    _mm_empty();                                                                           \
  }
#define PIXCONV_PACKED422_TO_RGB_BLEND_SSE(Src)       \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_BLEND_SSE(YUY2)
PIXCONV_PACKED422_TO_RGB_BLEND_SSE(UYVY)
