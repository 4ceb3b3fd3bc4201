// 16-byte loads of the row fetches of pixconv/row_ops.h for the SSE2 tier,
// computing in one step what At() computes for one byte.
#pragma once

#include <emmintrin.h>

#include "pixconv/row_ops.h"
#include "pixconv/sse/prefetch_sse.h"

namespace pixconv {
namespace {

inline __m128i LoadU16(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void StoreU16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i Load16(const RowPlain& r, size_t x) { return LoadU16(r.p + x); }
inline __m128i Load16(const RowMean& r, size_t x) {
  return _mm_avg_epu8(LoadU16(r.a + x), LoadU16(r.b + x));
}
inline __m128i Load16(const RowBlend& r, size_t x) {
  return _mm_avg_epu8(_mm_avg_epu8(LoadU16(r.a + x), LoadU16(r.c + x)), LoadU16(r.b + x));
}
inline __m128i Load16(const RowInterp& r, size_t x) {
  const __m128i nearRow = LoadU16(r.nearRow + x);
  return _mm_avg_epu8(nearRow, _mm_avg_epu8(nearRow, LoadU16(r.farRow + x)));
}

// The same fetches for 8 bytes, in the low half of the register.
inline __m128i LoadU8(const uint8_t* p) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
inline __m128i Load8(const RowPlain& r, size_t x) { return LoadU8(r.p + x); }
inline __m128i Load8(const RowMean& r, size_t x) {
  return _mm_avg_epu8(LoadU8(r.a + x), LoadU8(r.b + x));
}
inline __m128i Load8(const RowBlend& r, size_t x) {
  return _mm_avg_epu8(_mm_avg_epu8(LoadU8(r.a + x), LoadU8(r.c + x)), LoadU8(r.b + x));
}
inline __m128i Load8(const RowInterp& r, size_t x) {
  const __m128i nearRow = LoadU8(r.nearRow + x);
  return _mm_avg_epu8(nearRow, _mm_avg_epu8(nearRow, LoadU8(r.farRow + x)));
}

// A row of any fetch, 16 bytes per step and a byte tail.
template <typename Row>
inline void FetchRow16(uint8_t* dst, const Row& row, uint32_t width) {
  StepsThenTail<16>(
      width, [&](uint32_t x) { StoreU16(dst + x, Load16(row, x)); },
      [&](uint32_t x) { dst[x] = row.At(x); });
}

}  // namespace
}  // namespace pixconv
