// 8-byte register helpers for the MMX tier (and the SSE tier, which works in
// the same registers): unaligned loads and stores, the packed 4:2:2 store of
// 8 pixel pairs, and the MMX form of the vertical blend that the MMX blend
// kernels use in their vector steps.
//
// The MMX form halves before it adds, so it never rounds: each halving masks
// every byte with 0xFE and shifts the whole register right by one bit, so no
// bit crosses into the next byte, and the saturating byte additions never
// saturate (the largest sum is 254).
//   BlendMmx(a, b, c) = (((a >> 1) + (c >> 1)) >> 1) + (b >> 1)
//     0 to 2 below the exact blend avg(avg(a, c), b);
//   MeanMmx(a, b) = (a >> 1) + (b >> 1)
//     0 to 1 below the exact mean avg(a, b).
// The scalar tails of those kernels use the exact forms of pixconv/row_ops.h.
#pragma once

#include <mmintrin.h>

#include "pixconv/row_ops.h"

namespace pixconv {
namespace {

inline __m64 LoadU8(const uint8_t* p) { return *reinterpret_cast<const __m64_u*>(p); }
inline void StoreU8(uint8_t* p, __m64 v) { *reinterpret_cast<__m64_u*>(p) = v; }

inline __m64 Load8(const RowPlain& r, size_t x) { return LoadU8(r.p + x); }

// Interleaves 8 pixel pairs of chroma with their 16 luma bytes (y0, y1) in
// the byte order of Order and stores 32 bytes.
template <typename Order>
inline void StorePairs8(uint8_t* g, __m64 y0, __m64 y1, __m64 u, __m64 v) {
  const __m64 first = Order::kVFirst ? v : u, second = Order::kVFirst ? u : v;
  const __m64 c0 = _mm_unpacklo_pi8(first, second), c1 = _mm_unpackhi_pi8(first, second);
  if constexpr (Order::kLumaFirst) {
    StoreU8(g, _mm_unpacklo_pi8(y0, c0));
    StoreU8(g + 8, _mm_unpackhi_pi8(y0, c0));
    StoreU8(g + 16, _mm_unpacklo_pi8(y1, c1));
    StoreU8(g + 24, _mm_unpackhi_pi8(y1, c1));
  } else {
    StoreU8(g, _mm_unpacklo_pi8(c0, y0));
    StoreU8(g + 8, _mm_unpackhi_pi8(c0, y0));
    StoreU8(g + 16, _mm_unpacklo_pi8(c1, y1));
    StoreU8(g + 24, _mm_unpackhi_pi8(c1, y1));
  }
}

// Every byte 0xFE: clears the bit that a 64-bit shift would carry into the
// byte below.
inline __m64 HalveMaskMmx() { return _mm_set1_pi32(static_cast<int>(0xFEFEFEFEu)); }

inline __m64 HalveMmx(__m64 v) { return _mm_srli_si64(_mm_and_si64(v, HalveMaskMmx()), 1); }

inline __m64 MeanMmx(__m64 a, __m64 b) { return _mm_adds_pu8(HalveMmx(a), HalveMmx(b)); }

inline __m64 BlendMmx(__m64 a, __m64 b, __m64 c) {
  return _mm_adds_pu8(HalveMmx(MeanMmx(a, c)), HalveMmx(b));
}

}  // namespace
}  // namespace pixconv
