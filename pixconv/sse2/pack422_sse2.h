// The SSE2 packers of planar 4:2:0 rows into packed 4:2:2 rows, shared by the
// plain, blend and bob conversions: 16 pixel pairs per step, one step of 8
// where at least 8 remain, the rest of the row by the portable pair rule.
#pragma once

#include "pixconv/sse2/vec_sse2.h"

namespace pixconv {
namespace {

// Interleaves 16 pixel pairs of chroma with their luma and stores 64 bytes.
template <typename Order>
inline void StorePairs16(uint8_t* g, __m128i y0, __m128i y1, __m128i u, __m128i v) {
  const __m128i first = Order::kVFirst ? v : u, second = Order::kVFirst ? u : v;
  const __m128i c0 = _mm_unpacklo_epi8(first, second), c1 = _mm_unpackhi_epi8(first, second);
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
}

// The same for 8 pixel pairs (32 bytes), chroma in the low half of u and v.
template <typename Order>
inline void StorePairs8(uint8_t* g, __m128i y, __m128i u, __m128i v) {
  const __m128i c = Order::kVFirst ? _mm_unpacklo_epi8(v, u) : _mm_unpacklo_epi8(u, v);
  if (Order::kLumaFirst) {
    StoreU16(g, _mm_unpacklo_epi8(y, c));
    StoreU16(g + 16, _mm_unpackhi_epi8(y, c));
  } else {
    StoreU16(g, _mm_unpacklo_epi8(c, y));
    StoreU16(g + 16, _mm_unpackhi_epi8(c, y));
  }
}

// One packed row. The fetches are taken by value so that their row pointers
// stay in registers across the stores, which could otherwise alias them.
// kPrefetchAhead > 0 hints the luma that many bytes ahead of each step (the
// chroma half as far); 0 leaves it to the hardware prefetcher.
template <typename Order, size_t kPrefetchAhead = 0>
struct PackSse2 {
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, Luma y, ChromaU u, ChromaV v, uint32_t pairs) const {
    StepsHalfStepThenTail<16>(
        pairs,
        [&](uint32_t q) {
          if constexpr (kPrefetchAhead > 0) {
            Prefetch(y, 2 * size_t{q} + kPrefetchAhead);
            Prefetch(u, q + kPrefetchAhead / 2);
            Prefetch(v, q + kPrefetchAhead / 2);
          }
          StorePairs16<Order>(dst + 4 * size_t{q}, Load16(y, 2 * size_t{q}),
                              Load16(y, 2 * size_t{q} + 16), Load16(u, q), Load16(v, q));
        },
        [&](uint32_t q) {
          StorePairs8<Order>(dst + 4 * size_t{q}, Load16(y, 2 * size_t{q}), Load8(u, q),
                             Load8(v, q));
        },
        [&](uint32_t q) { PackPair<Order>(dst, y, u, v, q); });
  }
};

}  // namespace
}  // namespace pixconv
