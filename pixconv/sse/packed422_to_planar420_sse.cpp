// SSE packed 4:2:2 to planar 4:2:0 blend kernels: 4 pixel pairs (16 bytes of
// each source row) per step in 8-byte registers with the exact blend, the
// rest of each row pair by the portable pair rule from the same rows.
#include <cstring>

#include "pixconv/conv420_walk.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/sse/vec_sse.h"

using namespace pixconv;

namespace {

// Bytes, not pairs: a vector step reads 16 bytes of each row, so the hint runs eight steps ahead
// of the loads.
constexpr size_t kPrefetchAhead = 128;

// Writes exactly four bytes, the low half of v, so a chroma store never touches bytes beyond its
// four samples. Going through memcpy lets p have any alignment.
inline void Store4(uint8_t* p, __m64 v) {
  const int32_t low = _mm_cvtsi64_si32(v);
  std::memcpy(p, &low, 4);
}

template <typename Order>
struct UnpackSse {
  template <typename RowA, typename RowB>
  void operator()(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const RowA& a, const RowB& b,
                  uint32_t pairs) const {
    // With 10 pairs, steps run at q = 0 and 4 and the tail takes pairs 8 and 9. The tail only does
    // integer work, so it may run before the MMX state is emptied.
    StepsThenTail<4>(
        pairs,
        [&](uint32_t q) {
          const size_t g = 4 * size_t{q};
          Prefetch(a, g + kPrefetchAhead);
          Prefetch(b, g + kPrefetchAhead);
          const __m64 a0 = Load8(a, g), a1 = Load8(a, g + 8);
          const __m64 b0 = Load8(b, g), b1 = Load8(b, g + 8);
          // Same rounding as Avg in UnpackPair, e.g. 10 and 13 give 12, which keeps steps and tail
          // in agreement. Luma bytes are averaged too, but the selection below drops them; stored
          // luma comes from the unaveraged a and b.
          const __m64 m0 = _mm_avg_pu8(a0, b0), m1 = _mm_avg_pu8(a1, b1);
          __m64 chroma;  // U and V of 4 pairs, alternating
          if (Order::kLumaFirst) {
            StoreU8(y0 + 2 * size_t{q}, EvenBytes8(a0, a1));
            StoreU8(y1 + 2 * size_t{q}, EvenBytes8(b0, b1));
            chroma = OddBytes8(m0, m1);
          } else {
            StoreU8(y0 + 2 * size_t{q}, OddBytes8(a0, a1));
            StoreU8(y1 + 2 * size_t{q}, OddBytes8(b0, b1));
            chroma = EvenBytes8(m0, m1);
          }
          const __m64 zero = _mm_setzero_si64();
          // For YUY2, chroma holds U0 V0 U1 V1 U2 V2 U3 V3, so even becomes U0 U1 U2 U3 followed
          // by four zero bytes, which Store4 leaves out.
          const __m64 even = EvenBytes8(chroma, zero), odd = OddBytes8(chroma, zero);
          Store4(u + q, Order::kVFirst ? odd : even);
          Store4(v + q, Order::kVFirst ? even : odd);
        },
        [&](uint32_t q) { UnpackPair<Order>(y0, y1, u, v, a, b, q); });
  }
};

}  // namespace

void ConvYUY2ToPlanar420Blend_SSE(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height) {
  WalkPackedToPlanarBlend({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                          height, UnpackSse<OrderYUY2>());
  // MMX registers share the x87 register file, so without this the caller's next x87 arithmetic
  // could go wrong. Once after the whole walk is enough.
  _mm_empty();
}

void ConvUYVYToPlanar420Blend_SSE(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height) {
  WalkPackedToPlanarBlend({dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                          height, UnpackSse<OrderUYVY>());
  _mm_empty();
}
