// 8-byte loads of the row fetches of pixconv/row_ops.h for the SSE tier,
// which works in the MMX registers with the SSE rounding byte average: each
// computes for eight bytes exactly what At() computes for one.
#pragma once

#include <xmmintrin.h>

#include "pixconv/mmx/m64_ops.h"
#include "pixconv/sse/prefetch_sse.h"

namespace pixconv {
namespace {

inline __m64 Load8(const RowMean& r, size_t x) {
  return _mm_avg_pu8(LoadU8(r.a + x), LoadU8(r.b + x));
}
inline __m64 Load8(const RowBlend& r, size_t x) {
  return _mm_avg_pu8(_mm_avg_pu8(LoadU8(r.a + x), LoadU8(r.c + x)), LoadU8(r.b + x));
}

// The even bytes (low byte of each 16-bit word) or the odd bytes of two
// registers, packed into one.
inline __m64 EvenBytes8(__m64 lo, __m64 hi) {
  const __m64 mask = _mm_set1_pi16(0x00FF);
  return _mm_packs_pu16(_mm_and_si64(lo, mask), _mm_and_si64(hi, mask));
}
inline __m64 OddBytes8(__m64 lo, __m64 hi) {
  return _mm_packs_pu16(_mm_srli_pi16(lo, 8), _mm_srli_pi16(hi, 8));
}

}  // namespace
}  // namespace pixconv
