// SSE2 conversions to the single-buffer planar layouts: the SSE2 plane
// copy, blend and bob on each plane.
#include "pixconv/planar_buffers.h"

#include "pixconv/copy_kernels.h"
#include "pixconv/planar_buffer_walk.h"

using namespace pixconv;

namespace {
using Tier = SingleBufferTier<CopyPlane_SSE2>;
}  // namespace

// The output has one pointer and one stride, so the places of the chroma planes must be worked out
// inside Tier. In YV12 the V plane follows luma and U comes last.
void ConvPlanar420ToYV12Buffer_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                    int32_t srcUVStride, uint32_t width, int32_t height) {
  Tier::YV12(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

// The source arguments keep the order of the YV12 function; only the Tier function called decides
// that U precedes V in the buffer.
void ConvPlanar420ToI420Buffer_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                    int32_t srcUVStride, uint32_t width, int32_t height) {
  Tier::I420(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

// The row kernel is a template argument, fixed at compile time. It weighs the middle of three rows
// by about a half and the outer two by about a quarter each: outer bytes 10 and 13 average to 12,
// and with a middle byte of 20 the result is 16.
void ConvPlanar420ToYV12BufferBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                         const uint8_t* srcU, const uint8_t* srcV,
                                         int32_t srcYStride, int32_t srcUVStride,
                                         uint32_t width, int32_t height) {
  Tier::YV12Blend<CopyPlaneBlend_SSE2>(dst, dstStride, srcY, srcU, srcV, srcYStride,
                                       srcUVStride, width, height);
}

void ConvPlanar420ToI420BufferBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                         const uint8_t* srcU, const uint8_t* srcV,
                                         int32_t srcYStride, int32_t srcUVStride,
                                         uint32_t width, int32_t height) {
  Tier::I420Blend<CopyPlaneBlend_SSE2>(dst, dstStride, srcY, srcU, srcV, srcYStride,
                                       srcUVStride, width, height);
}

// The bob kernel forms a byte as the rounded-up mean of two rows, so 10 and 13 give 12.
void ConvPlanar420ToYV12BufferBobTop_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                          const uint8_t* srcU, const uint8_t* srcV,
                                          int32_t srcYStride, int32_t srcUVStride,
                                          uint32_t width, int32_t height) {
  Tier::YV12BobTop<CopyPlaneBob_SSE2>(dst, dstStride, srcY, srcU, srcV, srcYStride,
                                      srcUVStride, width, height);
}

// The kernel is the one used for the top field and has no field parameter, so the choice of field
// must reach it through the pointers, strides and heights that Tier passes.
void ConvPlanar420ToYV12BufferBobBottom_SSE2(uint8_t* dst, int32_t dstStride,
                                             const uint8_t* srcY, const uint8_t* srcU,
                                             const uint8_t* srcV, int32_t srcYStride,
                                             int32_t srcUVStride, uint32_t width,
                                             int32_t height) {
  Tier::YV12BobBottom<CopyPlaneBob_SSE2>(dst, dstStride, srcY, srcU, srcV, srcYStride,
                                         srcUVStride, width, height);
}
