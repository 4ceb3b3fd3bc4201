// SSE2 planar 4:2:0 to packed 4:2:2 kernels: 16 pixel pairs per step, the
// rest of each row by the portable pair rule from the same rows.
#include "pixconv/conv420_walk.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/sse2/vec_sse2.h"

using namespace pixconv;

namespace {

// How far ahead the source rows are hinted, in luma bytes.
constexpr size_t kPrefetchAhead = 256;

template <typename Order>
struct PackSse2 {
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                  uint32_t pairs) const {
    StepsThenTail<16>(
        pairs,
        [&](uint32_t q) {
          Prefetch(y, 2 * size_t{q} + kPrefetchAhead);
          Prefetch(u, q + kPrefetchAhead / 2);
          Prefetch(v, q + kPrefetchAhead / 2);
          const __m128i cu = Load16(u, q), cv = Load16(v, q);
          const __m128i first = Order::kVFirst ? cv : cu, second = Order::kVFirst ? cu : cv;
          const __m128i c0 = _mm_unpacklo_epi8(first, second);
          const __m128i c1 = _mm_unpackhi_epi8(first, second);
          const __m128i y0 = Load16(y, 2 * size_t{q}), y1 = Load16(y, 2 * size_t{q} + 16);
          uint8_t* g = dst + 4 * size_t{q};
          if (Order::kLumaFirst) {
            StoreU16(g, _mm_unpacklo_epi8(y0, c0));
            StoreU16(g + 16, _mm_unpackhi_epi8(y0, c0));
            StoreU16(g + 32, _mm_unpacklo_epi8(y1, c1));
            StoreU16(g + 48, _mm_unpackhi_epi8(y1, c1));
          } else {
            StoreU16(g, _mm_unpacklo_epi8(c0, y0));
            StoreU16(g + 16, _mm_unpackhi_epi8(c0, y0));
            StoreU16(g + 32, _mm_unpacklo_epi8(c1, y1));
            StoreU16(g + 48, _mm_unpackhi_epi8(c1, y1));
          }
        },
        [&](uint32_t q) { PackPair<Order>(dst, y, u, v, q); });
  }
};

template <typename Order>
void Repeat(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
            const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
            int32_t height) {
  WalkPlanarToPackedRepeat(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                           height, PackSse2<Order>());
}

template <typename Order>
void Blend(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
           const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
           int32_t height) {
  WalkPlanarToPackedBlend(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                          height, PackSse2<Order>());
}

}  // namespace

// The engine's output conversion: chroma interpolated between chroma rows.
void ConvPlanar420ToYUY2_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height) {
  WalkPlanarToPackedInterp(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                           height, PackSse2<OrderYUY2>());
}

void ConvPlanar420ToYVYU_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height) {
  Repeat<OrderYVYU>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToUYVY_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height) {
  Repeat<OrderUYVY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToVYUY_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height) {
  Repeat<OrderVYUY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYUY2Blend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderYUY2>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYVYUBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderYVYU>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToUYVYBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderUYVY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToVYUYBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height) {
  Blend<OrderVYUY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}
