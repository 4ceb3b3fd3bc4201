// RGB32 and RGB24 to Planar420, SSE2: four pixels of each row of a row pair
// per step, the same integer equations as the portable kernels and so the
// same bytes.
#include <emmintrin.h>

#include <cstring>

#include "pixconv/rgb_source.h"
#include "pixconv/rgb_source_pixel.h"

using namespace pixconv;

namespace {

// Coefficients in B, G, R, X lane order, twice per register. Built inside
// the kernels (the compiler keeps them as constant data): a namespace-scope
// vector could need an initialiser that runs SSE2 code at load time.
inline __m128i RgbToYCoefs() { return _mm_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0); }
inline __m128i RgbToUCoefs() { return _mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0); }
inline __m128i RgbToVCoefs() { return _mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0); }

// Sums the two 32-bit halves of each pixel's multiply-add: lo holds the
// halves of pixels 0 and 1, hi of pixels 2 and 3; the result lanes 0..3.
inline __m128i AddHalves(__m128i lo, __m128i hi) {
  const __m128 a = _mm_castsi128_ps(lo), b = _mm_castsi128_ps(hi);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Four luma values of one row, from its pixels widened to 16-bit lanes.
inline __m128i LumaOf(__m128i lo, __m128i hi) {
  const __m128i sum =
      AddHalves(_mm_madd_epi16(lo, RgbToYCoefs()), _mm_madd_epi16(hi, RgbToYCoefs()));
  return _mm_add_epi32(_mm_srli_epi32(sum, 8), _mm_set1_epi32(16));
}

// Converts 4 pixels (2 blocks of 2 x 2) given as BGRX bytes of each row.
inline void Step(__m128i upper, __m128i lower, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a_lo = _mm_unpacklo_epi8(upper, zero), a_hi = _mm_unpackhi_epi8(upper, zero);
  const __m128i b_lo = _mm_unpacklo_epi8(lower, zero), b_hi = _mm_unpackhi_epi8(lower, zero);

  const __m128i luma = _mm_packs_epi32(LumaOf(a_lo, a_hi), LumaOf(b_lo, b_hi));
  const __m128i luma8 = _mm_packus_epi16(luma, luma);
  const uint32_t upperY = static_cast<uint32_t>(_mm_cvtsi128_si32(luma8));
  const uint32_t lowerY = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(luma8, 4)));
  std::memcpy(y0, &upperY, 4);
  std::memcpy(y1, &lowerY, 4);

  // Channel sums of each 2 x 2 block: block 0 in lanes 0..3, block 1 in 4..7.
  const __m128i col_lo = _mm_add_epi16(a_lo, b_lo), col_hi = _mm_add_epi16(a_hi, b_hi);
  const __m128i sums = _mm_unpacklo_epi64(_mm_add_epi16(col_lo, _mm_srli_si128(col_lo, 8)),
                                          _mm_add_epi16(col_hi, _mm_srli_si128(col_hi, 8)));
  // Lanes U0, U1, V0, V1; the arithmetic shift floors as the portable rule.
  const __m128i uv = _mm_add_epi32(
      _mm_srai_epi32(
          AddHalves(_mm_madd_epi16(sums, RgbToUCoefs()), _mm_madd_epi16(sums, RgbToVCoefs())), 10),
      _mm_set1_epi32(128));
  const __m128i uv16 = _mm_packs_epi32(uv, uv);
  const uint32_t uv8 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(uv16, uv16)));
  u[0] = static_cast<uint8_t>(uv8);
  u[1] = static_cast<uint8_t>(uv8 >> 8);
  v[0] = static_cast<uint8_t>(uv8 >> 16);
  v[1] = static_cast<uint8_t>(uv8 >> 24);
}

inline __m128i Load16Bytes(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four RGB24 pixels of a 16-byte load (bytes 0..11) moved into 4-byte lanes,
// their fourth byte cleared.
inline __m128i Rgb24ToLanes(__m128i p) {
  const __m128i mask = _mm_setr_epi32(0x00FFFFFF, 0, 0, 0);
  __m128i lanes = _mm_and_si128(p, mask);
  lanes = _mm_or_si128(lanes, _mm_and_si128(_mm_slli_si128(p, 1), _mm_slli_si128(mask, 4)));
  lanes = _mm_or_si128(lanes, _mm_and_si128(_mm_slli_si128(p, 2), _mm_slli_si128(mask, 8)));
  return _mm_or_si128(lanes, _mm_and_si128(_mm_slli_si128(p, 3), _mm_slli_si128(mask, 12)));
}

}  // namespace

void ConvRGB32ToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                               int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                               uint32_t width, int32_t height) {
  RgbToPlanar420Rows<SrcRGB32>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width,
                               height,
                               [](uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                                  const uint8_t* s0, const uint8_t* s1, uint32_t pairs) {
                                 const uint32_t steps = pairs / 2;
                                 for (uint32_t i = 0; i < steps; ++i) {
                                   Step(Load16Bytes(s0 + 16 * i), Load16Bytes(s1 + 16 * i),
                                        y0 + 4 * i, y1 + 4 * i, u + 2 * i, v + 2 * i);
                                 }
                                 return 2 * steps;
                               });
}

// A step reads 16 bytes for the 12 it converts, so it runs only where those
// bytes lie inside the row; the last pixels of every row go by the portable
// rule. That keeps every read inside the picture whichever way it is walked.
void ConvRGB24ToPlanar420_SSE2(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                               int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                               uint32_t width, int32_t height) {
  RgbToPlanar420Rows<SrcRGB24>(
      dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height,
      [width](uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0,
              const uint8_t* s1, uint32_t pairs) {
        const uint32_t rowBytes = 3 * width;
        uint32_t steps = pairs / 2;
        if (steps > 0 && 12 * (steps - 1) + 16 > rowBytes) --steps;
        for (uint32_t i = 0; i < steps; ++i) {
          Step(Rgb24ToLanes(Load16Bytes(s0 + 12 * i)), Rgb24ToLanes(Load16Bytes(s1 + 12 * i)),
               y0 + 4 * i, y1 + 4 * i, u + 2 * i, v + 2 * i);
        }
        return 2 * steps;
      });
}
