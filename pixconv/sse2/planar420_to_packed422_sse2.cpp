// SSE2 planar 4:2:0 to packed 4:2:2 kernels: 16 pixel pairs per step, one
// step of 8 where at least 8 remain, the rest of each row by the portable
// pair rule from the same rows. No prefetch hints: with five source rows in
// flight they measured slower than the hardware prefetcher alone.
#include "pixconv/conv420_walk.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/sse2/pack422_sse2.h"

using namespace pixconv;

namespace {

// Two interpolated rows at once: the mean of the two chroma rows is formed
// once, and each row takes the rounded mean of it and its nearer row.
template <typename Order>
struct PackInterpRowsSse2 {
  // dst1 lies nearer to chroma row 1 and dst2 nearer to row 2. With chroma 100 and 104 the shared
  // mean is 102, so dst1 gets 101 and dst2 gets 103. Each average rounds up: 100 and 101 give a
  // mean of 101, and then 101 in both rows.
  void operator()(uint8_t* dst1, uint8_t* dst2, RowPlain y1, RowPlain y2, RowPlain u1,
                  RowPlain u2, RowPlain v1, RowPlain v2, uint32_t pairs) const {
    // 25 pairs, for example, run as one step of 16, one of 8 and one tail pair.
    StepsHalfStepThenTail<16>(
        pairs,
        [&](uint32_t q) {
          const __m128i ua = Load16(u1, q), ub = Load16(u2, q), um = _mm_avg_epu8(ua, ub);
          const __m128i va = Load16(v1, q), vb = Load16(v2, q), vm = _mm_avg_epu8(va, vb);
          // q counts pixel pairs: chroma is read at q, luma at 2q and output written at 4q, which
          // is 2 * x. Widening q first keeps the products from wrapping at 32 bits.
          const size_t x = 2 * size_t{q};
          StorePairs16<Order>(dst1 + 2 * x, Load16(y1, x), Load16(y1, x + 16),
                              _mm_avg_epu8(ua, um), _mm_avg_epu8(va, vm));
          StorePairs16<Order>(dst2 + 2 * x, Load16(y2, x), Load16(y2, x + 16),
                              _mm_avg_epu8(ub, um), _mm_avg_epu8(vb, vm));
        },
        [&](uint32_t q) {
          // Eight pairs need only 8 bytes of each chroma row, and a 16-byte load could run past
          // the row's end. Luma still fills a whole register, two bytes per pair.
          const __m128i ua = Load8(u1, q), ub = Load8(u2, q), um = _mm_avg_epu8(ua, ub);
          const __m128i va = Load8(v1, q), vb = Load8(v2, q), vm = _mm_avg_epu8(va, vb);
          const size_t x = 2 * size_t{q};
          StorePairs8<Order>(dst1 + 2 * x, Load16(y1, x), _mm_avg_epu8(ua, um),
                             _mm_avg_epu8(va, vm));
          StorePairs8<Order>(dst2 + 2 * x, Load16(y2, x), _mm_avg_epu8(ub, um),
                             _mm_avg_epu8(vb, vm));
        },
        [&](uint32_t q) {
          // RowInterp does the same two averages a byte at a time, so the tail matches the vector
          // steps. The nearer row comes first, hence the swapped pointers for dst2; equal order in
          // both calls would give both rows the same chroma.
          PackPair<Order>(dst1, y1, RowInterp{u1.p, u2.p}, RowInterp{v1.p, v2.p}, q);
          PackPair<Order>(dst2, y2, RowInterp{u2.p, u1.p}, RowInterp{v2.p, v1.p}, q);
        });
  }
};

template <typename Order>
void Repeat(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
            const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
            int32_t height) {
  // PackSse2 is a template on its fetch types, so the walk decides which rows, averaged or not,
  // feed each output row, and the packer only interleaves.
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
  // The walk gets a one-row packer beside the two-row one. Both must keep the same rounding, so
  // that a row does not depend on which of them packs it. The YUY2 bob conversions call this
  // function for pictures under four rows, so a change here shows there too.
  WalkPlanarToPackedInterp(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width,
                           height, PackSse2<OrderYUY2>(), PackInterpRowsSse2<OrderYUY2>());
}

// Unlike the plain YUY2 conversion, this one uses no two-row interpolation, so the two outputs can
// differ in more than byte order.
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

// The planes are still passed as U, then V; the order type alone puts V first. Swapping the
// pointers as well would cancel that.
void ConvPlanar420ToVYUY_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height) {
  Repeat<OrderVYUY>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

// The blend takes the same path for YUY2 as for the other orders, with no two-row packer.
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
