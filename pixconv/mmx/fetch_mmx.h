// The row fetches of pixconv/row_ops.h as 8-byte MMX loads in the MMX forms
// of pixconv/mmx/m64_ops.h (rounding down), and the exact rounded means
// built from MMX instructions alone for the kernels that must be exact
// without the SSE byte average.
#pragma once

#include <cstring>

#include "pixconv/mmx/m64_ops.h"

namespace pixconv {
namespace {

inline __m64 Load8(const RowMean& r, size_t x) { return MeanMmx(LoadU8(r.a + x), LoadU8(r.b + x)); }
inline __m64 Load8(const RowBlend& r, size_t x) {
  return BlendMmx(LoadU8(r.a + x), LoadU8(r.b + x), LoadU8(r.c + x));
}

// The low four bytes of v.
inline void StoreU4(uint8_t* p, __m64 v) {
  const int32_t low = _mm_cvtsi64_si32(v);
  std::memcpy(p, &low, 4);
}

// a + b = 2 (a | b) - (a ^ b), so (a + b + 1) >> 1 = (a | b) - ((a ^ b) >> 1).
inline __m64 AvgExactMmx(__m64 a, __m64 b) {
  return _mm_sub_pi8(_mm_or_si64(a, b), HalveMmx(_mm_xor_si64(a, b)));
}
inline __m64 Blend121ExactMmx(__m64 a, __m64 b, __m64 c) {
  return AvgExactMmx(AvgExactMmx(a, c), b);
}

}  // namespace
}  // namespace pixconv
