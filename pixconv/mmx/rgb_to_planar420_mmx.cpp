// RGB32 and RGB24 to Planar420, MMX: one 2 x 2 block per step, the same
// integer equations as the portable kernels and so the same bytes.
#include <mmintrin.h>

#include <cstring>

#include "pixconv/mmx/m64_ops.h"
#include "pixconv/rgb_source.h"
#include "pixconv/rgb_source_pixel.h"

using namespace pixconv;

namespace {

// Coefficients in B, G, R, X lane order, built where they are used so that
// no initialiser runs MMX code at load time.
inline __m64 RgbToYCoefs() { return _mm_setr_pi16(25, 129, 66, 0); }
inline __m64 RgbToUCoefs() { return _mm_setr_pi16(112, -74, -38, 0); }
inline __m64 RgbToVCoefs() { return _mm_setr_pi16(-18, -94, 112, 0); }

// The two 32-bit halves of the multiply-adds of a and b, summed: [a, b].
inline __m64 DotPair(__m64 a, __m64 b, __m64 coefs) {
  const __m64 ma = _mm_madd_pi16(a, coefs), mb = _mm_madd_pi16(b, coefs);
  return _mm_add_pi32(_mm_unpacklo_pi32(ma, mb), _mm_unpackhi_pi32(ma, mb));
}

inline __m64 LumaPair(__m64 a, __m64 b) {
  return _mm_add_pi32(_mm_srli_pi32(DotPair(a, b, RgbToYCoefs()), 8), _mm_set1_pi32(16));
}

// One 2 x 2 block: each row's two pixels as BGRX bytes.
inline void Block(__m64 upper, __m64 lower, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 a = _mm_unpacklo_pi8(upper, zero), b = _mm_unpackhi_pi8(upper, zero);
  const __m64 c = _mm_unpacklo_pi8(lower, zero), d = _mm_unpackhi_pi8(lower, zero);

  const __m64 luma16 = _mm_packs_pi32(LumaPair(a, b), LumaPair(c, d));
  const uint32_t luma = static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_packs_pu16(luma16, luma16)));
  y0[0] = static_cast<uint8_t>(luma);
  y0[1] = static_cast<uint8_t>(luma >> 8);
  y1[0] = static_cast<uint8_t>(luma >> 16);
  y1[1] = static_cast<uint8_t>(luma >> 24);

  // SB, SG, SR at most 1020 each; the arithmetic shift floors.
  const __m64 sums = _mm_add_pi16(_mm_add_pi16(a, b), _mm_add_pi16(c, d));
  const __m64 mu = _mm_madd_pi16(sums, RgbToUCoefs()), mv = _mm_madd_pi16(sums, RgbToVCoefs());
  const __m64 uv = _mm_add_pi32(
      _mm_srai_pi32(_mm_add_pi32(_mm_unpacklo_pi32(mu, mv), _mm_unpackhi_pi32(mu, mv)), 10),
      _mm_set1_pi32(128));
  const __m64 uv16 = _mm_packs_pi32(uv, uv);
  const uint32_t uv8 = static_cast<uint32_t>(_mm_cvtsi64_si32(_mm_packs_pu16(uv16, uv16)));
  *u = static_cast<uint8_t>(uv8);
  *v = static_cast<uint8_t>(uv8 >> 8);
}

// Two RGB24 pixels, each read as 4 bytes from its first byte and masked.
inline __m64 LoadRgb24Pair(const uint8_t* p) {
  uint32_t first, second;
  std::memcpy(&first, p, 4);
  std::memcpy(&second, p + 3, 4);
  return _mm_unpacklo_pi32(_mm_cvtsi32_si64(static_cast<int>(first & 0x00FFFFFFu)),
                           _mm_cvtsi32_si64(static_cast<int>(second & 0x00FFFFFFu)));
}

}  // namespace

void ConvRGB32ToPlanar420_MMX(PIXCONV_RGB_TO_PLANAR420_PARAMS) {
  RgbToPlanar420Rows<SrcRGB32>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width,
                               height,
                               [](uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                                  const uint8_t* s0, const uint8_t* s1, uint32_t pairs) {
                                 for (uint32_t j = 0; j < pairs; ++j) {
                                   Block(LoadU8(s0 + 8 * j), LoadU8(s1 + 8 * j), y0 + 2 * j,
                                         y1 + 2 * j, u + j, v + j);
                                 }
                                 return pairs;
                               });
  _mm_empty();
}

// A block's 4-byte read of its second pixel reaches the byte after its pair:
// past the row at an even width, the odd last pixel at an odd one. So the
// last pair goes by the portable rule, and only whole pixel pairs are read,
// whichever way the picture is walked.
void ConvRGB24ToPlanar420_MMX(PIXCONV_RGB_TO_PLANAR420_PARAMS) {
  RgbToPlanar420Rows<SrcRGB24>(
      dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height,
      [](uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const uint8_t* s0, const uint8_t* s1,
         uint32_t pairs) {
        const uint32_t blocks = pairs > 0 ? pairs - 1 : 0;
        for (uint32_t j = 0; j < blocks; ++j) {
          Block(LoadRgb24Pair(s0 + 6 * j), LoadRgb24Pair(s1 + 6 * j), y0 + 2 * j, y1 + 2 * j, u + j,
                v + j);
        }
        return blocks;
      });
  _mm_empty();
}
