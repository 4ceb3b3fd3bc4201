/*
 * Runs the prefilter, the block blending and the strength mix on SSE2 registers, taking the
 * numbers and the row walks from temporal_rules.h. The pass shapes call a lambda for each row,
 * which handles as many samples as fit in registers and leaves the rest to the scalar rule for the
 * same pixel. Block kernels need no such tail, because their widths are exactly 16 or 8. Bytes are
 * widened to 16 bits wherever products are formed, and nothing is kept between calls. Loads and
 * stores accept unaligned addresses.
 */
#include <emmintrin.h>

#include "filters/denoise/temporal_kernels.h"
#include "filters/denoise/temporal_rules.h"

namespace TalZorvex {

namespace dt = denoise_temporal;

namespace {

__m128i AbsDiffU8(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }
__m128i AbsDiff16(__m128i a, __m128i b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); }
__m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
__m128i LoadU(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The weights of a mix add up to at most 16, so the sum peaks at 16 x 255 + 8 = 4088 and fits a
// lane. With weights 1 and 7, c = 100 and h = 108 give (100 + 756 + 4) >> 3 = 107.
template <const dt::Mix& M>
__attribute__((always_inline)) inline __m128i MixOf(__m128i c, __m128i h) {
  const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(M.Current)),
                                                _mm_mullo_epi16(h, _mm_set1_epi16(M.History))),
                                  _mm_set1_epi16(M.Round));
  return _mm_srli_epi16(v, M.Shift);
}

// Eight samples of a block kernel in 16-bit lanes, masks in place of
// branches.
template <class R>
__attribute__((always_inline)) inline __m128i BlendLanes(__m128i c, __m128i h, __m128i limit) {
  const __m128i d = AbsDiff16(c, h);
  const __m128i far = _mm_cmpgt_epi16(d, _mm_set1_epi16(dt::kFarDifference));
  __m128i lower = _mm_cmplt_epi16(d, _mm_set1_epi16(R::kBand + 1));
  if (R::kDark) lower = _mm_and_si128(lower, _mm_cmpgt_epi16(c, _mm_set1_epi16(dt::kDarkLuma - 1)));
  // Both mixes are computed for all lanes and the masks pick one. The far mask is applied
  // afterwards, so it overrides either choice and leaves c.
  __m128i v = Select(lower, MixOf<R::kLower>(c, h), MixOf<R::kMiddle>(c, h));
  v = Select(far, c, v);
  // Keeps the result within limit of the current sample. For LumaStill, c = 100 and h = 116 differ
  // by 16, still inside the band, and mix to 114; a limit of 8 then brings that down to 108.
  const __m128i lo = _mm_max_epi16(_mm_sub_epi16(c, limit), _mm_setzero_si128());
  return _mm_min_epi16(_mm_max_epi16(v, lo), _mm_add_epi16(c, limit));
}

// Works in place: each row is loaded in full before its result is stored. The size is a constant
// of the rule, and the 8-wide branch loads and stores just 8 bytes, so samples beside a chroma
// block are not touched.
template <class R>
void BlendBlock(uint8_t* current, int32_t currentPitch, const uint8_t* history,
                int32_t historyPitch, uint16_t limit) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i s = _mm_set1_epi16(static_cast<int16_t>(limit));
  for (int y = 0; y < R::kSize; ++y, current += currentPitch, history += historyPitch) {
    if (R::kSize == 16) {
      const __m128i c = LoadU(current), h = LoadU(history);
      const __m128i lo = BlendLanes<R>(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(h, zero), s);
      const __m128i hi = BlendLanes<R>(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(h, zero), s);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(current), _mm_packus_epi16(lo, hi));
    } else {
      const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(current)), zero);
      const __m128i h = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(history)), zero);
      const __m128i v = BlendLanes<R>(c, h, s);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(current), _mm_packus_epi16(v, v));
    }
  }
}

// The prefilter on 16 columns of a row: byte means and saturating
// differences, the final mix in 16-bit lanes.
__m128i PrefilterLanes(const uint8_t* p, intptr_t pitch, __m128i limit) {
  auto s = [&](int dx, int dy) { return LoadU(p + dy * pitch + dx); };
  const __m128i one = _mm_set1_epi8(1);
  const __m128i c = s(0, 0);
  // Adds four differences taken three samples apart, two down and two across. Saturation at 255
  // here and in the tripling below gives the same t as the scalar min(255, 3 x g).
  __m128i g = _mm_adds_epu8(_mm_adds_epu8(AbsDiffU8(s(-1, 0), s(-1, 3)), AbsDiffU8(c, s(0, 3))),
                            _mm_adds_epu8(AbsDiffU8(s(0, -1), s(3, -1)), AbsDiffU8(c, s(3, 0))));
  const __m128i t = _mm_adds_epu8(_mm_adds_epu8(g, g), g);
  // SSE2 has no unsigned byte comparison, so t >= limit is tested as max(t, limit) == t.
  const __m128i keep = _mm_cmpeq_epi8(_mm_max_epu8(t, limit), t);
  // The byte average rounds up just as Mean does, and the saturating subtraction of 1 stops at
  // zero like the scalar max. The nesting must match PrefilterPixel, since every level rounds and
  // another order could change the result.
  const __m128i m1 = _mm_subs_epu8(
      _mm_avg_epu8(_mm_avg_epu8(_mm_avg_epu8(s(0, -2), s(0, 2)), _mm_avg_epu8(s(-2, 0), s(2, 0))),
                   _mm_avg_epu8(s(0, -1), s(0, 1))),
      one);
  const __m128i m2 = _mm_subs_epu8(
      _mm_avg_epu8(_mm_avg_epu8(_mm_avg_epu8(s(-1, -1), s(1, -1)), _mm_avg_epu8(s(-1, 1), s(1, 1))),
                   _mm_avg_epu8(s(-1, 0), s(1, 0))),
      one);
  const __m128i m = _mm_avg_epu8(m1, m2);
  const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256), round = _mm_set1_epi16(128);
  // Moves the sample toward c as the activity t grows. With t = 45, m = 100 and c = 110 the sum is
  // 21100 + 4950 + 128 = 26178, which gives 102.
  auto mix = [&](__m128i m16, __m128i c16, __m128i t16) {
    const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(m16, _mm_sub_epi16(full, t16)),
                                                  _mm_mullo_epi16(c16, t16)),
                                    round);
    return _mm_srli_epi16(v, 8);  // up to 65408: unsigned
  };
  const __m128i lo = mix(_mm_unpacklo_epi8(m, zero), _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(t, zero));
  const __m128i hi = mix(_mm_unpackhi_epi8(m, zero), _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(t, zero));
  // Lanes at or above the limit take c unmixed. With k = 4 the limit is 48, so a difference sum of
  // 16 keeps the sample and 15 smooths it.
  return Select(keep, c, _mm_packus_epi16(lo, hi));
}

// 16 samples of the strength mix: a x (256 - s) + b x s reaches 65280, so
// the sum is taken modulo 2^16 and shifted as unsigned.
__m128i StrengthLanes(__m128i a, __m128i b, __m128i s, __m128i rest) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, rest), _mm_mullo_epi16(b, s)), 8);
}

}  // namespace

void PrefilterLumaPass_SSE2(uint8_t* dst, int32_t dstPitch, uint32_t width, uint32_t height,
                            uint32_t k, const uint8_t* src, int32_t srcPitch) {
  // The vector limit is one unsigned byte, so 12 k must not exceed 255, which allows k up to 21.
  const int limit = static_cast<int>(12 * k);
  const __m128i vlimit = _mm_set1_epi8(static_cast<char>(limit));
  // The shape calls the lambda only for rows 2 to height - 4 of planes at least 5 wide, so the two
  // rows above and three below that PrefilterLanes reads exist.
  dt::PrefilterPassShape(dst, dstPitch, width, height, src, srcPitch, [&](uint8_t* d, const uint8_t* s) {
    uint32_t x = 2;
    // The vectors read up to column x + 18, which stays inside the row.
    for (; x + 19 <= width; x += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), PrefilterLanes(s + x, srcPitch, vlimit));
    // Finishes the columns the vectors cannot reach. At width 40 the vectors start at 2 and 18,
    // and columns 34 to 37 are done here.
    for (; x + 2 < width; ++x)
      d[x] = dt::PrefilterPixel(s, srcPitch, static_cast<int>(x), static_cast<int>(width), limit);
  });
}

// Strength runs from 0, which returns the base a, to 256, which returns the working sample b; a
// larger value would make rest negative.
void StrengthBlendSlice_SSE2(const StrengthBlendArgs& args) {
  const uint32_t strength = args.Strength;
  const __m128i s = _mm_set1_epi16(static_cast<int16_t>(strength));
  const __m128i rest = _mm_set1_epi16(static_cast<int16_t>(256 - strength));
  const __m128i zero = _mm_setzero_si128();
  dt::StrengthShape(args, [&](uint8_t* d, const uint8_t* b, const uint8_t* a, uint32_t n) {
    uint32_t x = 0;
    for (; x + 16 <= n; x += 16) {
      const __m128i va = LoadU(a + x), vb = LoadU(b + x);
      const __m128i lo = StrengthLanes(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero), s, rest);
      const __m128i hi = StrengthLanes(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero), s, rest);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
    }
    // Takes at most one group of eight after the 16-wide loop, which also serves narrow chroma
    // rows. For n = 45 the split is 32, 8 and 5 samples.
    for (; x + 8 <= n; x += 8) {
      const __m128i va = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)), zero);
      const __m128i vb = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x)), zero);
      const __m128i v = StrengthLanes(va, vb, s, rest);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(v, v));
    }
    for (; x < n; ++x) d[x] = dt::StrengthSample(a[x], b[x], strength);
  });
}

}  // namespace TalZorvex

// The macro opens the namespace itself, so it stands outside it, and it must follow BlendBlock,
// which is visible only in this file.
ZV_DEFINE_TEMPORAL_BLEND_TIER(SSE2, BlendBlock)
