// Portable planar 4:2:0 to packed 4:2:2 kernels and their family's table
// entries.
#include "pixconv/planar420_to_packed422.h"

#include "pixconv/conv420_walk.h"
#include "pixconv/pixel_conv_install.h"

using namespace pixconv;

namespace {

// Row packer handed to both walkers, so the repeat and blend kernels of one byte order share the
// same packing code and differ in how their rows are supplied.
template <typename Order>
struct PackScalar {
  // Luma and the two chroma sources have separate type parameters because a walker may supply each
  // in a different form. The count is in pixel pairs, each producing four bytes: 8 pairs write 32
  // bytes at dst.
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                  uint32_t pairs) const {
    PackRowScalar<Order>(dst, y, u, v, pairs);
  }
};

// Common body of the four plain kernels. U and V are passed in the same places for every order;
// Order alone decides which bytes they land in, so callers must not exchange the planes for YVYU
// or VYUY.
template <typename Order>
void RepeatC(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
             const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
             int32_t height) {
  // The braces fill the source description by position. The three plane pointers have one type, as
  // do the two strides, so a wrong order here would still compile.
  WalkPlanarToPackedRepeat(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                           height, PackScalar<Order>());
}

// Counterpart of RepeatC for the Deint kernels, with the same parameters and row packer but the
// walker that blends vertically first.
template <typename Order>
void BlendC(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
            const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
            int32_t height) {
  WalkPlanarToPackedBlend(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                          height, PackScalar<Order>());
}

}  // namespace

void ConvPlanar420ToYUY2_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height) {
  RepeatC<OrderYUY2>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

// Same signature as the plain kernel, so a caller can choose between an entry's Plain and Deint
// slots without changing its arguments.
void ConvPlanar420ToYUY2Blend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height) {
  BlendC<OrderYUY2>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYVYU_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height) {
  RepeatC<OrderYVYU>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYVYUBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height) {
  BlendC<OrderYVYU>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToUYVY_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height) {
  RepeatC<OrderUYVY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToUYVYBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height) {
  BlendC<OrderUYVY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToVYUY_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height) {
  RepeatC<OrderVYUY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToVYUYBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height) {
  BlendC<OrderVYUY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

// The tiers run from oldest to newest and each overwrites the slots it improves, so the last
// matching step wins. Each bit is tested on its own; with no bits set, the table keeps its
// portable kernels.
void PixconvInstallPlanar420ToPacked422(PixelConvPair* t, uint32_t flags) {
  // The MMX tier leaves the two bob pairs' Plain slots to the portable kernel.
  if (flags & CPUF_MMX) PixconvInstallPlanar420ToPacked422_MMX(t);
  // There are no plain SSE kernels in this family, so the Plain slots pass through this step
  // unchanged.
  if (flags & CPUF_SSE) {
    PixconvSetDeint(t, PCT_PLANAR420_TO_YUY2, ConvPlanar420ToYUY2Blend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_YVYU, ConvPlanar420ToYVYUBlend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_UYVY, ConvPlanar420ToUYVYBlend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_VYUY, ConvPlanar420ToVYUYBlend_SSE);
  }
  if (flags & CPUF_SSE2) {
    // This changes more than speed: the plain YUY2 kernel here interpolates chroma between rows,
    // while the portable one repeats it. The other three orders repeat chroma on this tier too.
    PixconvSet(t, PCT_PLANAR420_TO_YUY2, ConvPlanar420ToYUY2_SSE2, ConvPlanar420ToYUY2Blend_SSE2);
    PixconvSet(t, PCT_PLANAR420_TO_YVYU, ConvPlanar420ToYVYU_SSE2, ConvPlanar420ToYVYUBlend_SSE2);
    PixconvSet(t, PCT_PLANAR420_TO_UYVY, ConvPlanar420ToUYVY_SSE2, ConvPlanar420ToUYVYBlend_SSE2);
    PixconvSet(t, PCT_PLANAR420_TO_VYUY, ConvPlanar420ToVYUY_SSE2, ConvPlanar420ToVYUYBlend_SSE2);
    // PixconvSetPlain rather than PixconvSet, because the Deint slots of the bob pairs belong to
    // PixconvInstallPlanar420ToYUY2Bob. Writing them here would make the result depend on which
    // family runs first. Top and bottom share one kernel, since the plain conversion does not
    // choose a field.
    PixconvSetPlain(t, PCT_PLANAR420_TO_YUY2_BOB_BOTTOM, ConvPlanar420ToYUY2_SSE2);
    PixconvSetPlain(t, PCT_PLANAR420_TO_YUY2_BOB_TOP, ConvPlanar420ToYUY2_SSE2);
  }
}
