/*
 * Copies planes and sums 16x16 block differences with SSE2. The copy moves 128 bytes per step with
 * unaligned loads and stores and leaves the rest of each row to memcpy. The difference kernel
 * keeps two partial sums in one register and joins them at the end.
 */
#include <emmintrin.h>

#include <cstring>

#include "filters/common/plane_kernels.h"

namespace TalZorvex {

void CopyPlaneDirect_SSE2(uint8_t* dst, int32_t srcPitch, int32_t dstPitch, const uint8_t* src,
                          uint32_t rowBytes, int32_t rows) {
  const intptr_t sp = rows < 0 ? -intptr_t{srcPitch} : intptr_t{srcPitch};
  // Negating as unsigned stays defined even for the lowest int32_t. For rows = -3 the count is 3,
  // and the source starts at its row 2 and steps upwards.
  const uint32_t count = rows < 0 ? 0u - static_cast<uint32_t>(rows) : static_cast<uint32_t>(rows);
  // Signed arithmetic throughout: on a 32-bit build a pitch times an
  // unsigned count would wrap instead of going backwards.
  if (rows < 0) src += intptr_t{srcPitch} * static_cast<intptr_t>(count - 1);
  // A row of 300 bytes gives two blocks and a tail of 44; a row below 128 bytes is all tail.
  const uint32_t blocks = rowBytes / 128;
  const uint32_t tail = rowBytes % 128;
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* s = src;
    uint8_t* d = dst;
    for (uint32_t b = 0; b < blocks; ++b, s += 128, d += 128) {
      const __m128i* sv = reinterpret_cast<const __m128i*>(s);
      const __m128i x0 = _mm_loadu_si128(sv + 0), x1 = _mm_loadu_si128(sv + 1);
      const __m128i x2 = _mm_loadu_si128(sv + 2), x3 = _mm_loadu_si128(sv + 3);
      const __m128i x4 = _mm_loadu_si128(sv + 4), x5 = _mm_loadu_si128(sv + 5);
      const __m128i x6 = _mm_loadu_si128(sv + 6), x7 = _mm_loadu_si128(sv + 7);
      // A hint only: it never faults, even past the row.
      _mm_prefetch(reinterpret_cast<const char*>(s + 128), _MM_HINT_NTA);
      __m128i* dv = reinterpret_cast<__m128i*>(d);
      _mm_storeu_si128(dv + 0, x0), _mm_storeu_si128(dv + 1, x1);
      _mm_storeu_si128(dv + 2, x2), _mm_storeu_si128(dv + 3, x3);
      _mm_storeu_si128(dv + 4, x4), _mm_storeu_si128(dv + 5, x5);
      _mm_storeu_si128(dv + 6, x6), _mm_storeu_si128(dv + 7, x7);
    }
    if (tail) std::memcpy(d, s, tail);
    src += sp;
    dst += dstPitch;
  }
}

uint32_t Sad16x16Aligned_SSE2(const uint8_t* aligned, int32_t alignedPitch, const uint8_t* b,
                              int32_t bPitch) {
  __m128i acc = _mm_setzero_si128();
  for (int y = 0; y < 16; ++y, aligned += alignedPitch, b += bPitch) {
    // This load faults off a 16-byte boundary, so alignedPitch must be a multiple of 16 too.
    const __m128i va = _mm_load_si128(reinterpret_cast<const __m128i*>(aligned));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // Each 8-byte half adds at most 2040 per row, 32640 over the block, so the 32-bit lanes cannot
    // overflow.
    acc = _mm_add_epi32(acc, _mm_sad_epu8(va, vb));
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

}  // namespace TalZorvex
