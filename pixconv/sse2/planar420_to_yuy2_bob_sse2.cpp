// SSE2 bob conversions from planar 4:2:0 to YUY2: the packer of the plain
// conversions, with prefetch hints, on the kept rows and on the rebuilt rows
// (by the byte average). Both fields take the kept field's chroma rows, so
// the bottom field differs in chroma from its portable twin.
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/planar420_to_yuy2_bob.h"
#include "pixconv/sse2/pack422_sse2.h"
#include "pixconv/yuy2_bob_walk.h"

using namespace pixconv;

namespace {

// Prefetch hints 256 bytes of luma ahead.
using PackRowYUY2Sse2 = PackSse2<OrderYUY2, 256>;

void Bob(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
         const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
         int32_t height, BobField field) {
  if (RowCount(height) < 4)
    return ConvPlanar420ToYUY2_SSE2(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                    width, height);
  WalkPlanarToYUY2Bob(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width, height,
                      field, BobChroma::FieldRows, PackRowYUY2Sse2{});
}

}  // namespace

void ConvPlanar420ToYUY2BobTop_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                    int32_t srcUVStride, uint32_t width, int32_t height) {
  Bob(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height, BobField::Top);
}

void ConvPlanar420ToYUY2BobBottom_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                       const uint8_t* srcU, const uint8_t* srcV,
                                       int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                                       int32_t height) {
  Bob(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height,
      BobField::Bottom);
}
