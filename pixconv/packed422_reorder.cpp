// Portable 4:2:2 reorders and the reorder family's table entries.
#include "pixconv/packed422_reorder.h"

#include "pixconv/pixel_conv_install.h"
#include "pixconv/reorder422_walk.h"

using namespace pixconv;

namespace {

// WalkReorder takes its row kernel as an object, and a function template cannot be passed as one,
// so this stateless functor carries Perm in its type.
template <typename Perm>
struct ScalarReorder {
  // Row stays a template parameter so that one functor serves whatever row type the walk hands
  // over, plain or blended.
  template <typename Row>
  void operator()(uint8_t* dst, const Row& row, uint32_t pairs) const {
    ReorderRowScalar<Perm>(dst, row, pairs);
  }
};

}  // namespace

// Defines the plain and the Blend kernel of one permutation. They differ only in the bool given to
// WalkReorder, so both share the same byte moves.
#define PIXCONV_DEFINE_REORDER_C(base, Perm)                                                  \
  void base##_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,       \
                uint32_t width, int32_t height) {                                             \
    WalkReorder(dst, dstStride, src, srcStride, width, height, false, ScalarReorder<Perm>{}); \
  }                                                                                           \
  void base##Blend_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,  \
                     uint32_t width, int32_t height) {                                        \
    WalkReorder(dst, dstStride, src, srcStride, width, height, true, ScalarReorder<Perm>{});  \
  }

// A permutation lists, for each output byte, the source byte it takes: 3, 0, 1, 2 turns Y0 U Y1 V
// into V Y0 U Y1.
PIXCONV_DEFINE_REORDER_C(ConvYUY2ToYVYU, ReorderSwapChromaOfLumaFirst)
PIXCONV_DEFINE_REORDER_C(ConvYUY2ToUYVY, ReorderSwapBytePairs)
PIXCONV_DEFINE_REORDER_C(ConvYUY2ToVYUY, ReorderRotateRight)
PIXCONV_DEFINE_REORDER_C(ConvUYVYToYVYU, ReorderRotateLeft)
PIXCONV_DEFINE_REORDER_C(ConvUYVYToVYUY, ReorderSwapChromaOfChromaFirst)

#undef PIXCONV_DEFINE_REORDER_C

void PixconvInstallPacked422Reorders(PixelConvPair* t, uint32_t flags) {
  // YVYU and VYUY sources have no blend and keep the portable kernels on
  // every tier.
  if (flags & CPUF_MMX) {
    // The three tests are independent and run from the oldest tier to the newest, each overwriting
    // the cells set before it. Their order is therefore the preference: with all three flags set,
    // the SSE2 kernels remain.
    PixconvSet(t, PCT_YUY2_TO_YVYU, ConvYUY2ToYVYU_MMX, ConvYUY2ToYVYUBlend_MMX);
    PixconvSet(t, PCT_YUY2_TO_UYVY, ConvYUY2ToUYVY_MMX, ConvYUY2ToUYVYBlend_MMX);
    PixconvSet(t, PCT_YUY2_TO_VYUY, ConvYUY2ToVYUY_MMX, ConvYUY2ToVYUYBlend_MMX);
    // Swapping the bytes of each 16-bit half undoes itself: U Y0 V Y1 becomes Y0 U Y1 V, so the
    // opposite direction's kernel fits this cell.
    PixconvSet(t, PCT_UYVY_TO_YUY2, ConvYUY2ToUYVY_MMX, ConvYUY2ToUYVYBlend_MMX);
    PixconvSet(t, PCT_UYVY_TO_YVYU, ConvUYVYToYVYU_MMX, ConvUYVYToYVYUBlend_MMX);
    PixconvSet(t, PCT_UYVY_TO_VYUY, ConvUYVYToVYUY_MMX, ConvUYVYToVYUYBlend_MMX);
  }
  // Only the blend entries change here, since there are no plain SSE reorders; with MMX and SSE
  // but no SSE2, the plain cells keep their MMX kernels. The gain is exact blending in place of
  // the MMX steps that round down.
  if (flags & CPUF_SSE) {
    PixconvSetDeint(t, PCT_YUY2_TO_YVYU, ConvYUY2ToYVYUBlend_SSE);
    PixconvSetDeint(t, PCT_YUY2_TO_UYVY, ConvYUY2ToUYVYBlend_SSE);
    PixconvSetDeint(t, PCT_YUY2_TO_VYUY, ConvYUY2ToVYUYBlend_SSE);
    PixconvSetDeint(t, PCT_UYVY_TO_YUY2, ConvYUY2ToUYVYBlend_SSE);
    PixconvSetDeint(t, PCT_UYVY_TO_YVYU, ConvUYVYToYVYUBlend_SSE);
    PixconvSetDeint(t, PCT_UYVY_TO_VYUY, ConvUYVYToVYUYBlend_SSE);
  }
  // Replaces both entries of all six cells, so nothing from the two tiers above survives in them.
  if (flags & CPUF_SSE2) {
    PixconvSet(t, PCT_YUY2_TO_YVYU, ConvYUY2ToYVYU_SSE2, ConvYUY2ToYVYUBlend_SSE2);
    PixconvSet(t, PCT_YUY2_TO_UYVY, ConvYUY2ToUYVY_SSE2, ConvYUY2ToUYVYBlend_SSE2);
    PixconvSet(t, PCT_YUY2_TO_VYUY, ConvYUY2ToVYUY_SSE2, ConvYUY2ToVYUYBlend_SSE2);
    PixconvSet(t, PCT_UYVY_TO_YUY2, ConvYUY2ToUYVY_SSE2, ConvYUY2ToUYVYBlend_SSE2);
    PixconvSet(t, PCT_UYVY_TO_YVYU, ConvUYVYToYVYU_SSE2, ConvUYVYToYVYUBlend_SSE2);
    PixconvSet(t, PCT_UYVY_TO_VYUY, ConvUYVYToVYUY_SSE2, ConvUYVYToVYUYBlend_SSE2);
  }
}
