/*
 * Measures local activity in 8x8 blocks and runs the row steps of the spatial filter on SSE2
 * registers. CellRow turns two rows of 32-bit activity values into rows of weights, the two
 * PreBlur steps smooth bytes through a shared row of 16-bit sums, SigmaRow averages a sample with
 * its similar neighbours, and BlendRow mixes two rows by a row of weights. Sse2Ops only has static
 * members and keeps no state, so all data passes through the callers' buffers. Where a step needs
 * a neighbour past the row, or too few samples are left for a register, the scalar rules take
 * over.
 */
#include <emmintrin.h>

#include "filters/denoise/spatial_kernels.h"
#include "filters/denoise/spatial_shapes.h"

namespace TalZorvex {

namespace {

__m128i Load8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
void Store8(uint8_t* p, __m128i words) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(words, words));
}
// One of the two differences is negative unless the inputs are equal, so the signed maximum is the
// distance. This holds for widened bytes, whose differences fit 16 bits.
__m128i AbsDiff16(__m128i a, __m128i b) {
  return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a));
}

}  // namespace

// Sums the distances of each sample in rows 0 to 6 to its right and lower neighbours. The load at
// block + 1 reaches column 8, so one column right of the block must be readable, while row 7
// serves only as the lower neighbour. The largest result is 7 x 16 x 255 = 28560.
uint32_t BlockActivity8x8_SSE2(const uint8_t* block, int32_t pitch) {
  __m128i acc = _mm_setzero_si128();
  __m128i row = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block));
  for (int r = 0; r < 7; ++r, block += pitch) {
    const __m128i right = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 1));
    const __m128i below = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + pitch));
    acc = _mm_add_epi32(acc, _mm_add_epi32(_mm_sad_epu8(row, right), _mm_sad_epu8(row, below)));
    row = below;
  }
  // The 8-byte loads clear the upper half, so the whole sum lies in the low lane.
  return static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
}

namespace {

struct Sse2Ops {
  static uint32_t Activity(const uint8_t* block, int32_t pitch) {
    return BlockActivity8x8_SSE2(block, pitch);
  }

  // Four cells per step: 32-bit sums, a shift, two saturating packs and the
  // byte-wise limits, each weight then widened to its cell's four columns.
  static void CellRow(const uint32_t* above, const uint32_t* below, uint8_t* map, int32_t pitch,
                      uint32_t cells) {
    const __m128i lo = _mm_set1_epi8(denoise_spatial::kWeightMin);
    const __m128i hi = _mm_set1_epi8(denoise_spatial::kWeightMax);
    // Each step reads four values and writes 16 map columns even when fewer cells remain: with 5
    // cells the second step fills columns 16 to 31. Both the activity rows and the map need room
    // for a cell count rounded up to four.
    for (uint32_t c = 0; c < cells; c += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + c));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + c));
      __m128i al, bl;
      // The first cell has no left neighbour, so its own value is repeated: lanes a0 a1 a2 a3 give
      // a0 a0 a1 a2. Loading from c - 1 here would read before the array.
      if (c == 0) {
        al = _mm_shuffle_epi32(a, _MM_SHUFFLE(2, 1, 0, 0));
        bl = _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 1, 0, 0));
      } else {
        al = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + c - 1));
        bl = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + c - 1));
      }
      const __m128i sum = _mm_add_epi32(_mm_add_epi32(a, al), _mm_add_epi32(b, bl));
      __m128i w = _mm_packs_epi32(_mm_srli_epi32(sum, 7), _mm_setzero_si128());
      w = _mm_packus_epi16(w, _mm_setzero_si128());
      // Clamping comes before the subtraction, so the byte cannot wrap, and the stored weight runs
      // from 0 to kWeightMax - kWeightMin.
      w = _mm_sub_epi8(_mm_min_epu8(_mm_max_epu8(w, lo), hi), lo);
      w = _mm_unpacklo_epi8(w, w);
      w = _mm_unpacklo_epi16(w, w);
      for (int r = 0; r < 4; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(map + r * pitch + 4 * c), w);
    }
  }

  static void PreBlurRow(const uint8_t* m, int16_t* sums, uint32_t wd) {
    sums[0] = denoise_spatial::PreBlurSum(m, 0, wd);
    uint32_t x = 1;
    // The right neighbours reach column x + 8, which must exist. With wd = 10 one step covers
    // columns 1 to 8 and column 9 is left to the scalar rule.
    for (; x + 8 < wd; x += 8) {
      const __m128i l = Load8(m + x - 1), c = Load8(m + x), r = Load8(m + x + 1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + x),
                       _mm_add_epi16(_mm_add_epi16(l, r), _mm_add_epi16(c, c)));
    }
    for (; x < wd; ++x) sums[x] = denoise_spatial::PreBlurSum(m, x, wd);
  }

  // Adds three rows of sums with weights 1, 2, 1. PreBlurRow already weighted the columns the same
  // way, so the total weight is 16, removed by the shift after adding 8 for rounding. The peak of
  // 16 x 255 + 8 = 4088 fits a lane. Whole groups of eight are read and written, so all four
  // buffers need room up to wd rounded up to eight.
  static void PreBlurColumn(const int16_t* a, const int16_t* m, const int16_t* b, uint8_t* out,
                            uint32_t wd) {
    const __m128i eight = _mm_set1_epi16(8);
    for (uint32_t x = 0; x < wd; x += 8) {
      const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
      const __m128i vm = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + x));
      const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
      const __m128i s = _mm_add_epi16(_mm_add_epi16(va, vb), _mm_add_epi16(_mm_add_epi16(vm, vm), eight));
      Store8(out + x, _mm_srli_epi16(s, 4));
    }
  }

  // Eight samples per step from column 1 while column x + 8 is in the row;
  // column 0 and the rest by the scalar rule, which repeats the edge column.
  static void SigmaRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                       uint8_t* out, uint32_t width) {
    if (width == 0) return;
    out[0] = denoise_spatial::SigmaPixel(above, row, below, 0, width);
    const __m128i limit = _mm_set1_epi16(denoise_spatial::kSigmaLimit);
    const __m128i sixteen = _mm_set1_epi16(16);
    uint32_t x = 1;
    for (; x + 8 < width; x += 8) {
      const __m128i c = Load8(row + x);
      __m128i sum1 = _mm_setzero_si128(), sum2 = _mm_setzero_si128();
      __m128i count1 = _mm_setzero_si128(), count2 = _mm_setzero_si128();
      auto take = [&](__m128i n, __m128i& sum, __m128i& count) {
        // The comparison is strict: a neighbour exactly kSigmaLimit away is dropped.
        const __m128i keep = _mm_cmplt_epi16(AbsDiff16(n, c), limit);
        sum = _mm_add_epi16(sum, _mm_and_si128(keep, n));
        count = _mm_add_epi16(count, keep);  // -1 per neighbour kept
      };
      take(Load8(above + x - 1), sum1, count1);
      take(Load8(above + x + 1), sum1, count1);
      take(Load8(below + x - 1), sum1, count1);
      take(Load8(below + x + 1), sum1, count1);
      take(Load8(above + x), sum2, count2);
      take(Load8(row + x - 1), sum2, count2);
      take(Load8(row + x + 1), sum2, count2);
      take(Load8(below + x), sum2, count2);
      const __m128i sum = _mm_add_epi16(sum1, _mm_add_epi16(sum2, sum2));
      // The counts are negative, so adding them takes the weight of the kept neighbours from 16
      // and gives the rest to the centre. With all eight kept it is 16 - 4 - 8 = 4; with none it
      // is 16 and the sample comes back unchanged. The weights thus always total 16.
      const __m128i centre = _mm_add_epi16(sixteen, _mm_add_epi16(count1, _mm_add_epi16(count2, count2)));
      Store8(out + x, _mm_srli_epi16(_mm_add_epi16(sum, _mm_mullo_epi16(centre, c)), 4));
    }
    for (; x < width; ++x) out[x] = denoise_spatial::SigmaPixel(above, row, below, x, width);
  }

  static void BlendRow(uint8_t* d, const uint8_t* o, const uint8_t* f, const uint8_t* w,
                       uint32_t width) {
    const __m128i fourteen = _mm_set1_epi16(14), eight = _mm_set1_epi16(8), two = _mm_set1_epi16(2);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
      const __m128i vo = Load8(o + x), vf = Load8(f + x), vw = Load8(w + x);
      // Maps a weight of 0 to 16 onto a share of o between 2 and 16 sixteenths, so some of o
      // remains even at weight 0. Weight 8 gives (112 + 8) >> 4 = 7, plus 2 = 9; with o = 100 and
      // f = 84 the result is (1344 + 8 + 144) >> 4 = 93.
      const __m128i k = _mm_add_epi16(_mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(vw, fourteen), eight), 4), two);
      const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(vf, 4), eight),
                                      _mm_mullo_epi16(_mm_sub_epi16(vo, vf), k));
      Store8(d + x, _mm_srai_epi16(s, 4));
    }
    for (; x < width; ++x) d[x] = denoise_spatial::BlendPixel(o[x], f[x], w[x]);
  }
};

}  // namespace
}  // namespace TalZorvex

ZV_DEFINE_DENOISE_SPATIAL_TIER(SSE2, Sse2Ops)
