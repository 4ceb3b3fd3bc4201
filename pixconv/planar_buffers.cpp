// Portable conversions to the single-buffer planar layouts and NV12, and the
// family's table entries.
#include "pixconv/planar_buffers.h"

#include "pixconv/copy_kernels.h"
#include "pixconv/pixel_conv_install.h"
#include "pixconv/planar_buffer_walk.h"

using namespace pixconv;

namespace {

using Tier = SingleBufferTier<CopyPlane_C>;

// Fills single-buffer planar and NV12 pictures with portable plane kernels. The single-buffer
// functions pick a Tier method, which runs one kernel over luma and both chroma planes, while the
// NV12 functions give WalkNV12 a luma kernel and InterleaveRowC for the chroma rows. The installer
// then puts faster kernels into the table, later flag blocks overwriting earlier ones.
struct InterleaveRowC {
  template <typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const ChromaU& u, const ChromaV& v, uint32_t pairs) const {
    // Two pairs come out as U0 V0 U1 V1. Reading through At lets the same loop serve plain and
    // blended fetches.
    for (uint32_t q = 0; q < pairs; ++q) InterleavePair(dst, u, v, q);
  }
};

}  // namespace

void ConvPlanar420ToYV12Buffer_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                 const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                 int32_t srcUVStride, uint32_t width, int32_t height) {
  // The arguments stay in U, V order here; Tier::YV12 does the swap that stores V first. With
  // stride 640 and height 480, V starts at byte 307200 and U at 384000, both with stride 320.
  Tier::YV12(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToI420Buffer_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                 const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                 int32_t srcUVStride, uint32_t width, int32_t height) {
  Tier::I420(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYV12BufferBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                      const uint8_t* srcU, const uint8_t* srcV,
                                      int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                                      int32_t height) {
  // One height test picks the kernel for all three planes, so a height of 3 copies luma as well as
  // chroma, and -4 still blends.
  Tier::YV12Blend<CopyPlaneBlend_C>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                    width, height);
}

void ConvPlanar420ToI420BufferBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                      const uint8_t* srcU, const uint8_t* srcV,
                                      int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                                      int32_t height) {
  Tier::I420Blend<CopyPlaneBlend_C>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                    width, height);
}

void ConvPlanar420ToYV12BufferBobTop_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                       const uint8_t* srcU, const uint8_t* srcV,
                                       int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                                       int32_t height) {
  Tier::YV12BobTop<CopyPlaneBob_C>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                   width, height);
}

void ConvPlanar420ToYV12BufferBobBottom_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                          const uint8_t* srcU, const uint8_t* srcV,
                                          int32_t srcYStride, int32_t srcUVStride,
                                          uint32_t width, int32_t height) {
  // Luma starts at source row 1, hence the even-height rule: with 5 rows, the kept rows 0, 2 and 4
  // of the shifted walk would be source rows 1, 3 and 5, the last one past the plane. Zero,
  // negative and odd heights give the plain YV12 conversion.
  Tier::YV12BobBottom<CopyPlaneBob_C>(dst, dstStride, srcY, srcU, srcV, srcYStride,
                                      srcUVStride, width, height);
}

void ConvPlanar420ToNV12_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height) {
  // For height 1080 the chroma plane starts at row 1088 and has 540 rows. Each row holds width / 2
  // pairs of two bytes, which is why it can share the luma stride.
  WalkNV12(CopyPlane_C, false, dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width,
           height, InterleaveRowC{});
}

void ConvPlanar420ToNV12Blend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height) {
  const bool blend = BlendHeightFits(height);
  // The same flag selects the luma kernel and the chroma fetch, keeping both planes on one side of
  // the height limit. At height 4 only luma can change, since both chroma rows are end rows; at
  // height 6 chroma row 1 is blended from rows 0, 1 and 2.
  WalkNV12(blend ? CopyPlaneBlend_C : CopyPlane_C, blend, dst, dstStride, srcY, srcU, srcV,
           srcYStride, srcUVStride, width, height, InterleaveRowC{});
}

void PixconvInstallPlanarBuffers(PixelConvPair* t, uint32_t flags) {
  // The bob pairs have no MMX or SSE kernels. The MMX block leaves the NV12
  // blend alone: only the SSE block installs it.
  if (flags & CPUF_MMX) {
    PixconvSet(t, PCT_PLANAR420_TO_YV12BUFFER, ConvPlanar420ToYV12Buffer_MMX,
               ConvPlanar420ToYV12BufferBlend_MMX);
    PixconvSet(t, PCT_PLANAR420_TO_I420BUFFER, ConvPlanar420ToI420Buffer_MMX,
               ConvPlanar420ToI420BufferBlend_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_NV12, ConvPlanar420ToNV12_MMX);
  }
  // These are separate tests, not an else chain: only the blend entries are replaced, so the plain
  // MMX entries set above stay in use until the SSE2 block runs.
  if (flags & CPUF_SSE) {
    PixconvSetDeint(t, PCT_PLANAR420_TO_YV12BUFFER, ConvPlanar420ToYV12BufferBlend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_I420BUFFER, ConvPlanar420ToI420BufferBlend_SSE);
    PixconvSetDeint(t, PCT_PLANAR420_TO_NV12, ConvPlanar420ToNV12Blend_SSE);
  }
  // SSE2 has no NV12 kernels of its own: both entries go back to portable.
  if (flags & CPUF_SSE2) {
    PixconvSet(t, PCT_PLANAR420_TO_YV12BUFFER, ConvPlanar420ToYV12Buffer_SSE2,
               ConvPlanar420ToYV12BufferBlend_SSE2);
    PixconvSet(t, PCT_PLANAR420_TO_I420BUFFER, ConvPlanar420ToI420Buffer_SSE2,
               ConvPlanar420ToI420BufferBlend_SSE2);
    PixconvSet(t, PCT_PLANAR420_TO_YV12BUFFER_BOB_TOP, ConvPlanar420ToYV12Buffer_SSE2,
               ConvPlanar420ToYV12BufferBobTop_SSE2);
    PixconvSet(t, PCT_PLANAR420_TO_YV12BUFFER_BOB_BOTTOM, ConvPlanar420ToYV12Buffer_SSE2,
               ConvPlanar420ToYV12BufferBobBottom_SSE2);
    // This has to be an explicit write after the other blocks, because the MMX plain kernel and
    // the SSE blend may already be in these slots.
    PixconvSet(t, PCT_PLANAR420_TO_NV12, ConvPlanar420ToNV12_C, ConvPlanar420ToNV12Blend_C);
  }
}
