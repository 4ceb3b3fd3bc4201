// SSE2 YUV-to-RGB blend kernels: blocks of sixteen pixels blended with the
// rounding byte average (the portable kernels' samples) and converted by the
// vector computation of the plain kernels; at most seven pixel pairs a row
// (pair) by the table form. The RGB24 kernel converts its first and last
// row pairs wholly by the table form, as the plain RGB24 kernel of this tier
// does.
#include "pixconv/sse2/yuv_to_rgb_sse2.h"
#include "pixconv/yuv_to_rgb_blend.h"
#include "pixconv/yuv_to_rgb_blend_rows.h"

using namespace pixconv;

#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

namespace {

// Planar 4:2:0 row pair: the plain kernels' block on the fetched samples,
// eight chroma samples serving sixteen pixels of each row. A chroma row is
// only as long as its samples, so the chroma fetches read 8 bytes, no more
// than the block converts.
template <class Pack>
struct BlendBlock420SSE2 {
  static constexpr uint32_t kPairs = 8;
  Block420SSE2<Pack> block;
  explicit BlendBlock420SSE2(const Pack& pack) : block(pack) {}

  template <class RowPair>
  void operator()(const RowPair& rp, uint32_t j) const {
    const size_t x = 2 * static_cast<size_t>(j);
    Prefetch(rp.y0, x + 64);
    Prefetch(rp.y1, x + 64);
    block.Convert(rp.dst0 + x * Pack::kBytes, rp.dst1 + x * Pack::kBytes, Load8(rp.u, j),
                  Load8(rp.v, j), Load16(rp.y0, x), Load16(rp.y1, x));
  }
};

// Packed 4:2:2 row: the plain kernels' block on the 32 fetched bytes, which
// it reads from the source row itself where that is taken as it is.
template <class Order, class Pack>
struct BlendBlock422SSE2 {
  static constexpr uint32_t kPairs = 8;
  Block422SSE2<Order, Pack> block;
  explicit BlendBlock422SSE2(const Pack& pack) : block(pack) {}

  void operator()(uint8_t* dst, const RowPlain& src, uint32_t j) const { block(dst, src.p, j); }
  template <class Row>
  void operator()(uint8_t* dst, const Row& src, uint32_t j) const {
    alignas(16) uint8_t bytes[32];
    const size_t g = 4 * static_cast<size_t>(j);
    Prefetch(src, g + 64);
    StoreU16(bytes, Load16(src, g));
    StoreU16(bytes + 16, Load16(src, g + 16));
    block(dst + 2 * static_cast<size_t>(j) * Pack::kBytes, bytes, 0);
  }
};

}  // namespace

#define PIXCONV_PLANAR420_TO_RGB_BLEND_SSE2(Layout)                                            \
  void ConvPlanar420To##Layout##Blend_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {                     \
    Planar420ToRgbBlend<BlendBlock420SSE2<Pack##Layout>>(PIXCONV_YUV420_ARGS, Pack##Layout{}); \
  }
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE2(RGB32)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE2(RGB565)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE2(RGB555)
PIXCONV_PLANAR420_TO_RGB_BLEND_SSE2(RGB32LumaAlpha)

void ConvPlanar420ToRGB24Blend_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbBlend<BlendBlock420SSE2<PackRGB24>, PortableBlendBlock420<PackRGB24>>(
      PIXCONV_YUV420_ARGS, PackRGB24{});
}

#define PIXCONV_PACKED422_TO_RGB_BLEND_SSE2_ONE(Src, Layout)                      \
  void Conv##Src##To##Layout##Blend_SSE2(PIXCONV_YUV422_TO_RGB_PARAMS) {          \
    Packed422ToRgbBlend<BlendBlock422SSE2<Order##Src, Pack##Layout>, Order##Src>( \
        PIXCONV_YUV422_ARGS, Pack##Layout{});                                     \
  }
#define PIXCONV_PACKED422_TO_RGB_BLEND_SSE2(Src)       \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE2_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE2_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE2_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_BLEND_SSE2_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_BLEND_SSE2(YUY2)
PIXCONV_PACKED422_TO_RGB_BLEND_SSE2(UYVY)
