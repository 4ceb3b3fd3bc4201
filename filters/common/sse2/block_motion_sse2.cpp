/*
 * Computes the gradient activity of a 16x16 block with SSE2, sixteen pixels per step.
 */
#include <emmintrin.h>

#include "filters/common/block_motion.h"

namespace TalZorvex {

uint32_t BlockActivity16x16_SSE2(const uint8_t* block, int32_t pitch) {
  __m128i acc = _mm_setzero_si128();
  __m128i row = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  for (int y = 0; y < 15; ++y, block += pitch) {
    const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
    const __m128i below = _mm_load_si128(reinterpret_cast<const __m128i*>(block + pitch));
    acc = _mm_add_epi32(acc, _mm_sad_epu8(row, right));
    acc = _mm_add_epi32(acc, _mm_sad_epu8(row, below));
    // The lower row serves as the next upper row, so each aligned row is loaded once, row 15 only
    // as a lower neighbour.
    row = below;
  }
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc)) +
         static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(acc, 8)));
}

}  // namespace TalZorvex
