// RGB32 and RGB24 to Planar420, SSE2: eight pixels of each row of a row pair
// per step, the same integer equations as the portable kernels and so the
// same bytes.
#include <emmintrin.h>

#include <cstring>

#include "pixconv/rgb_source.h"
#include "pixconv/rgb_source_pixel.h"
#include "pixconv/sse2/vec_sse2.h"

using namespace pixconv;

namespace {

// Coefficients in B, G, R, X lane order, twice per register. Built inside
// the kernels (the compiler keeps them as constant data): a namespace-scope
// vector could need an initialiser that runs SSE2 code at load time.
inline __m128i RgbToYCoefs() { return _mm_setr_epi16(25, 129, 66, 0, 25, 129, 66, 0); }
inline __m128i RgbToUCoefs() { return _mm_setr_epi16(112, -74, -38, 0, 112, -74, -38, 0); }
inline __m128i RgbToVCoefs() { return _mm_setr_epi16(-18, -94, 112, 0, -18, -94, 112, 0); }

// The two 32-bit halves of each item's multiply-add summed: lo holds the
// halves of items 0 and 1, hi of items 2 and 3; the result has lanes 0..3.
inline __m128i AddHalves(__m128i lo, __m128i hi) {
  const __m128 a = _mm_castsi128_ps(lo), b = _mm_castsi128_ps(hi);
  return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Four pixels of one row as BGRX bytes, widened to 16-bit lanes.
struct Pixels4 {
  __m128i lo, hi;  // pixels 0, 1 and 2, 3
};
inline Pixels4 Widen(__m128i bgrx) {
  const __m128i zero = _mm_setzero_si128();
  return {_mm_unpacklo_epi8(bgrx, zero), _mm_unpackhi_epi8(bgrx, zero)};
}

// Their four luma values in 32-bit lanes.
inline __m128i LumaOf(const Pixels4& p) {
  const __m128i sum =
      AddHalves(_mm_madd_epi16(p.lo, RgbToYCoefs()), _mm_madd_epi16(p.hi, RgbToYCoefs()));
  return _mm_add_epi32(_mm_srli_epi32(sum, 8), _mm_set1_epi32(16));
}

// The channel sums of the two 2 x 2 blocks of four pixels of each row:
// block 0 in lanes 0..3, block 1 in lanes 4..7 (each at most 1020).
inline __m128i BlockSums(const Pixels4& a, const Pixels4& b) {
  const __m128i lo = _mm_add_epi16(a.lo, b.lo), hi = _mm_add_epi16(a.hi, b.hi);
  return _mm_unpacklo_epi64(_mm_add_epi16(lo, _mm_srli_si128(lo, 8)),
                            _mm_add_epi16(hi, _mm_srli_si128(hi, 8)));
}

// U or V of four blocks from their sums; the arithmetic shift floors as the
// portable rule does.
inline __m128i ChromaOf(__m128i sums01, __m128i sums23, __m128i coefs) {
  const __m128i sum = AddHalves(_mm_madd_epi16(sums01, coefs), _mm_madd_epi16(sums23, coefs));
  return _mm_add_epi32(_mm_srai_epi32(sum, 10), _mm_set1_epi32(128));
}

// Eight pixels of each row of a row pair, given as BGRX bytes, four to a
// register: upper0, upper1 of the upper row, lower0, lower1 of the lower.
inline void Step(__m128i upper0, __m128i upper1, __m128i lower0, __m128i lower1, uint8_t* y0,
                 uint8_t* y1, uint8_t* u, uint8_t* v) {
  const Pixels4 a0 = Widen(upper0), a1 = Widen(upper1);
  const Pixels4 b0 = Widen(lower0), b1 = Widen(lower1);

  const __m128i luma = _mm_packus_epi16(_mm_packs_epi32(LumaOf(a0), LumaOf(a1)),
                                        _mm_packs_epi32(LumaOf(b0), LumaOf(b1)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y0), luma);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(y1), _mm_srli_si128(luma, 8));

  const __m128i sums01 = BlockSums(a0, b0), sums23 = BlockSums(a1, b1);
  const __m128i uv16 = _mm_packs_epi32(ChromaOf(sums01, sums23, RgbToUCoefs()),
                                       ChromaOf(sums01, sums23, RgbToVCoefs()));
  const __m128i uv = _mm_packus_epi16(uv16, uv16);
  const int32_t u4 = _mm_cvtsi128_si32(uv), v4 = _mm_cvtsi128_si32(_mm_srli_si128(uv, 4));
  std::memcpy(u, &u4, 4);
  std::memcpy(v, &v4, 4);
}

// Four RGB24 pixels of a 16-byte load (bytes 0..11) moved into 4-byte lanes,
// their fourth byte cleared: pixels 0, 1 in the low half and 2, 3 (bytes 6
// to 11) in the high half, then in each half the second pixel moved up one
// byte.
inline __m128i Rgb24ToLanes(__m128i p) {
  const __m128i first = _mm_set_epi32(0, 0x00FFFFFF, 0, 0x00FFFFFF);
  const __m128i second = _mm_slli_epi64(first, 32);
  const __m128i halves = _mm_unpacklo_epi64(p, _mm_srli_si128(p, 6));
  return _mm_or_si128(_mm_and_si128(halves, first),
                      _mm_and_si128(_mm_slli_epi64(halves, 8), second));
}

}  // namespace

void ConvRGB32ToPlanar420_SSE2(PIXCONV_RGB_TO_PLANAR420_PARAMS) {
  RgbToPlanar420Rows<SrcRGB32>(
      dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height,
      [](uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0, const uint8_t* s1,
         uint32_t pairs) {
        const uint32_t steps = pairs / 4;
        for (uint32_t i = 0; i < steps; ++i) {
          const uint8_t* a = s0 + 32 * i;
          const uint8_t* b = s1 + 32 * i;
          Step(LoadU16(a), LoadU16(a + 16), LoadU16(b), LoadU16(b + 16), y0 + 8 * i,
               y1 + 8 * i, u + 4 * i, v + 4 * i);
        }
        return 4 * steps;
      });
}

// A step reads 28 bytes for the 24 it converts, so it runs only where those
// bytes lie inside the row; the last pixels of every row go by the portable
// rule. That keeps every read inside the picture whichever way it is walked.
void ConvRGB24ToPlanar420_SSE2(PIXCONV_RGB_TO_PLANAR420_PARAMS) {
  RgbToPlanar420Rows<SrcRGB24>(
      dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height,
      [width](uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0,
              const uint8_t* s1, uint32_t pairs) {
        uint32_t steps = pairs / 4;
        if (steps > 0 && 24 * steps + 4 > 3 * width) --steps;
        for (uint32_t i = 0; i < steps; ++i) {
          const uint8_t* a = s0 + 24 * i;
          const uint8_t* b = s1 + 24 * i;
          Step(Rgb24ToLanes(LoadU16(a)), Rgb24ToLanes(LoadU16(a + 12)),
               Rgb24ToLanes(LoadU16(b)), Rgb24ToLanes(LoadU16(b + 12)), y0 + 8 * i,
               y1 + 8 * i, u + 4 * i, v + 4 * i);
        }
        return 4 * steps;
      });
}
