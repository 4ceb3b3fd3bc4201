// SSE conversions to the single-buffer planar layouts: the exact SSE plane
// blend on each plane. The NV12 blend entry is the MMX kernel, whose chroma
// blend is already exact.
#include "pixconv/planar_buffers.h"

#include "pixconv/copy_kernels.h"
#include "pixconv/planar_buffer_walk.h"

using namespace pixconv;

namespace {
using Tier = SingleBufferTier<CopyPlane_MMX>;
}  // namespace

// Tier is built on the MMX plane copy, and the SSE blend is passed in as the template argument. No
// _mm_empty is needed here for the blend, since CopyPlaneBlend_SSE empties the MMX state after
// each row it blends.
void ConvPlanar420ToYV12BufferBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                        const uint8_t* srcU, const uint8_t* srcV,
                                        int32_t srcYStride, int32_t srcUVStride,
                                        uint32_t width, int32_t height) {
  Tier::YV12Blend<CopyPlaneBlend_SSE>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                      width, height);
}

// Passes srcU and srcV in the same order as the YV12 entry; the order of the chroma planes in the
// buffer is decided by the Tier member called, so do not swap the arguments here.
void ConvPlanar420ToI420BufferBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                        const uint8_t* srcU, const uint8_t* srcV,
                                        int32_t srcYStride, int32_t srcUVStride,
                                        uint32_t width, int32_t height) {
  Tier::I420Blend<CopyPlaneBlend_SSE>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                      width, height);
}

// Arguments go through unchanged, so any change to the MMX kernel's output changes this entry as
// well.
void ConvPlanar420ToNV12Blend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height) {
  ConvPlanar420ToNV12Blend_MMX(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width,
                               height);
}
