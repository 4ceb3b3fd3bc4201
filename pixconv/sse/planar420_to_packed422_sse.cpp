// SSE planar 4:2:0 to packed 4:2:2 blend kernels: 8 pixel pairs per step in
// 8-byte registers with the exact blend, the rest of each row by the portable
// pair rule from the same rows.
#include "pixconv/conv420_walk.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/sse/vec_sse.h"

using namespace pixconv;

namespace {

// Distance in luma bytes. A pair has two luma bytes but one byte in each chroma row, so chroma
// uses half of it and all three hints point 64 pairs ahead.
constexpr size_t kPrefetchAhead = 128;

template <typename Order>
struct PackSse {
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                  uint32_t pairs) const {
    // With 13 pairs, one vector step covers pairs 0 to 7 and PackPair writes 8 to 12. Both read
    // through the same row objects, so blended values do not change at the seam.
    StepsThenTail<8>(
        pairs,
        [&](uint32_t q) {
          Prefetch(y, 2 * size_t{q} + kPrefetchAhead);
          Prefetch(u, q + kPrefetchAhead / 2);
          Prefetch(v, q + kPrefetchAhead / 2);
          // At q = 8 this reads luma bytes 16 to 31 and chroma bytes 8 to 15, and output starts at
          // byte 32. Widening q to size_t before multiplying keeps the offsets from wrapping at 32
          // bits where size_t is wider.
          StorePairs8<Order>(dst + 4 * size_t{q}, Load8(y, 2 * size_t{q}),
                             Load8(y, 2 * size_t{q} + 8), Load8(u, q), Load8(v, q));
        },
        [&](uint32_t q) { PackPair<Order>(dst, y, u, v, q); });
  }
};

// Shared body of the four entry points below, which differ only in Order. The walk supplies the
// rows and PackSse converts each one; an entry that bypassed this function would have to empty the
// MMX state itself.
template <typename Order>
void Blend(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
           const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
           int32_t height) {
  WalkPlanarToPackedBlend(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                          height, PackSse<Order>());
  // Comes after the walk because PackSse leaves the MMX registers in use, and x87 code in the
  // caller needs them released.
  _mm_empty();
}

}  // namespace

void ConvPlanar420ToYUY2Blend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderYUY2>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYVYUBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderYVYU>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToUYVYBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderUYVY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToVYUYBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderVYUY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}
