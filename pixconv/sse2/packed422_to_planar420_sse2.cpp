// SSE2 packed 4:2:2 to planar 4:2:0 kernels: 8 pixel pairs (32 bytes of each
// source row) per step, the rest of each row pair by the portable pair rule
// from the same rows.
#include "pixconv/conv420_walk.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/sse2/vec_sse2.h"

using namespace pixconv;

namespace {

constexpr size_t kPrefetchAhead = 256;

// The even bytes (low byte of each 16-bit word) or the odd bytes of two
// registers, packed into one.
inline __m128i EvenBytes(__m128i lo, __m128i hi) {
  const __m128i mask = _mm_set1_epi16(0x00FF);
  return _mm_packus_epi16(_mm_and_si128(lo, mask), _mm_and_si128(hi, mask));
}
inline __m128i OddBytes(__m128i lo, __m128i hi) {
  return _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8));
}

template <typename Order>
struct UnpackSse2 {
  template <typename RowA, typename RowB>
  // The fetches by value keep their row pointers in registers across the
  // stores, which could otherwise alias them.
  void operator()(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, RowA a, RowB b,
                  uint32_t pairs) const {
    StepsThenTail<8>(
        pairs,
        [&](uint32_t q) {
          const size_t g = 4 * size_t{q};
          Prefetch(a, g + kPrefetchAhead);
          Prefetch(b, g + kPrefetchAhead);
          const __m128i a0 = Load16(a, g), a1 = Load16(a, g + 16);
          const __m128i b0 = Load16(b, g), b1 = Load16(b, g + 16);
          const __m128i m0 = _mm_avg_epu8(a0, b0), m1 = _mm_avg_epu8(a1, b1);
          __m128i chroma;  // U and V of 8 pairs, alternating
          if (Order::kLumaFirst) {
            StoreU16(y0 + 2 * size_t{q}, EvenBytes(a0, a1));
            StoreU16(y1 + 2 * size_t{q}, EvenBytes(b0, b1));
            chroma = OddBytes(m0, m1);
          } else {
            StoreU16(y0 + 2 * size_t{q}, OddBytes(a0, a1));
            StoreU16(y1 + 2 * size_t{q}, OddBytes(b0, b1));
            chroma = EvenBytes(m0, m1);
          }
          const __m128i zero = _mm_setzero_si128();
          const __m128i even = EvenBytes(chroma, zero), odd = OddBytes(chroma, zero);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(u + q), Order::kVFirst ? odd : even);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(v + q), Order::kVFirst ? even : odd);
        },
        [&](uint32_t q) { UnpackPair<Order>(y0, y1, u, v, a, b, q); });
  }
};

}  // namespace

void ConvYUY2ToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                              int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                              uint32_t width, int32_t height) {
  WalkPackedToPlanar({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width, height,
                     UnpackSse2<OrderYUY2>());
}

void ConvUYVYToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                              int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                              uint32_t width, int32_t height) {
  WalkPackedToPlanar({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width, height,
                     UnpackSse2<OrderUYVY>());
}

void ConvYUY2ToPlanar420Blend_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                   int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                   uint32_t width, int32_t height) {
  WalkPackedToPlanarBlend({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                          height, UnpackSse2<OrderYUY2>());
}

void ConvUYVYToPlanar420Blend_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                   int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                   uint32_t width, int32_t height) {
  WalkPackedToPlanarBlend({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                          height, UnpackSse2<OrderUYVY>());
}
