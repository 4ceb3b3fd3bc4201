// Portable packed 4:2:2 to planar 4:2:0 kernels and their family's table
// entries.
#include "pixconv/packed422_to_planar420.h"

#include "pixconv/conv420_walk.h"
#include "pixconv/pixel_conv_install.h"

using namespace pixconv;

namespace {

// Wraps the row function template in an object that the walkers can take as an argument. It holds
// no state, so each kernel passes a fresh temporary, and Order fixes the byte order at compile
// time.
template <typename Order>
struct UnpackScalar {
  // RowA and RowB are deduced separately, so the two source rows may be of different types. One
  // call fills two luma rows but a single U and a single V row: 8 pairs give 16 luma bytes per row
  // and 8 bytes of each chroma.
  template <typename RowA, typename RowB>
  void operator()(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const RowA& a, const RowB& b,
                  uint32_t pairs) const {
    UnpackRowsScalar<Order>(y0, y1, u, v, a, b, pairs);
  }
};

}  // namespace

void ConvYUY2ToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height) {
  WalkPackedToPlanar({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width, height,
                     UnpackScalar<OrderYUY2>());
}

void ConvUYVYToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height) {
  WalkPackedToPlanar({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width, height,
                     UnpackScalar<OrderUYVY>());
}

// YVYU and VYUY hold U where YUY2 and UYVY hold V: the same kernels with the
// chroma planes exchanged.
void ConvYVYUToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height) {
  // Both chroma planes share dstUVStride, so exchanging the two pointers is enough.
  ConvYUY2ToPlanar420_C(dstY, dstV, dstU, dstYStride, dstUVStride, src, srcStride, width, height);
}

// Byte 0 of a VYUY group is V. The UYVY kernel takes it for U and stores it through its dstU
// parameter, which here is the caller's dstV.
void ConvVYUYToPlanar420_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                           int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height) {
  ConvUYVYToPlanar420_C(dstY, dstV, dstU, dstYStride, dstUVStride, src, srcStride, width, height);
}

// Blending comes before the chroma mean. Chroma rows 16, 32, 64, 80 become 16, 36, 60, 80, so the
// first output row is 26 rather than 24.
void ConvYUY2ToPlanar420Blend_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                uint32_t width, int32_t height) {
  WalkPackedToPlanarBlend({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                          height, UnpackScalar<OrderYUY2>());
}

void ConvUYVYToPlanar420Blend_C(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                uint32_t width, int32_t height) {
  WalkPackedToPlanarBlend({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                          height, UnpackScalar<OrderUYVY>());
}

void PixconvInstallPacked422ToPlanar420(PixelConvPair* t, uint32_t flags) {
  // YVYU and VYUY sources keep their portable kernels on every tier.
  if (flags & CPUF_MMX) PixconvInstallPacked422ToPlanar420_MMX(t);
  // Sets Deint alone, so each Plain slot keeps what the earlier tier left there.
  if (flags & CPUF_SSE) {
    PixconvSetDeint(t, PCT_YUY2_TO_PLANAR420, ConvYUY2ToPlanar420Blend_SSE);
    PixconvSetDeint(t, PCT_UYVY_TO_PLANAR420, ConvUYVYToPlanar420Blend_SSE);
  }
  // Must stay last: it overwrites both slots, including the Deint kernels just set by the SSE
  // step.
  if (flags & CPUF_SSE2) {
    PixconvSet(t, PCT_YUY2_TO_PLANAR420, ConvYUY2ToPlanar420_SSE2, ConvYUY2ToPlanar420Blend_SSE2);
    PixconvSet(t, PCT_UYVY_TO_PLANAR420, ConvUYVYToPlanar420_SSE2, ConvUYVYToPlanar420Blend_SSE2);
  }
}
