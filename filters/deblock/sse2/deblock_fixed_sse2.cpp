// SSE2 fixed filter and deringing. The fixed filter runs 8 lines at once in
// 16-bit lanes (8 columns across a horizontal edge; across a vertical edge
// an 8x8 block is transposed, filtered as columns and transposed back) and
// leaves a group alone when none of its lines qualifies. The deringing runs
// one 8-sample block row at a time in 8-bit lanes, where the rounded
// averages are exactly pavgb.
#include <emmintrin.h>

#include "filters/deblock/deblock_kernels.h"
#include "filters/deblock/sse2/deblock_sse2.h"

namespace TalZorvex {

namespace {

// Filters the 8 lines whose samples u[0..7] hold in 16-bit lanes; false
// when no line qualifies (u is then unchanged).
bool FixedFilterLines(__m128i u[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i flat = zero;
  __m128i lo = u[0], hi = u[0];
  for (int k = 0; k < 8; ++k) {
    if (k < 7) {
      const __m128i d = _mm_sub_epi16(u[k + 1], u[k]);
      const __m128i ad = _mm_max_epi16(d, _mm_sub_epi16(zero, d));
      // A true compare is -1 in its lane, so subtracting it counts up: flat ends as the number of
      // neighbour steps, out of seven, smaller than 3.
      flat = _mm_sub_epi16(flat, _mm_cmplt_epi16(ad, _mm_set1_epi16(3)));
    }
    lo = _mm_min_epi16(lo, u[k]);
    hi = _mm_max_epi16(hi, u[k]);
  }
  const __m128i spread = _mm_sub_epi16(hi, lo);
  // A line needs at least six small steps and a spread of 1 to 19: at zero spread the filter would
  // change nothing, and a larger spread is kept as picture detail.
  const __m128i qualifies =
      _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi16(flat, _mm_set1_epi16(5)),
                                  _mm_cmpgt_epi16(spread, zero)),
                    _mm_cmplt_epi16(spread, _mm_set1_epi16(20)));
  if (_mm_movemask_epi8(qualifies) == 0) return false;
  const __m128i step = _mm_sub_epi16(u[3], u[4]);
  const __m128i absStep = _mm_max_epi16(step, _mm_sub_epi16(zero, step));
  // The weight, 0 to 8, falls as the spread exceeds the step between samples 3 and 4. Spread 6
  // with step 4 gives 8 - 2 = 6; an excess of 8 or more gives 0, which leaves the line as it is.
  const __m128i w =
      _mm_max_epi16(zero, _mm_sub_epi16(_mm_set1_epi16(8), _mm_sub_epi16(spread, absStep)));
  // Taps beyond the eight samples repeat the end sample, so the filter never needs more than u
  // holds.
  auto q = [&](int m) { return u[m < 0 ? 0 : m > 7 ? 7 : m]; };
  __m128i out[8];
  for (int k = 0; k < 8; ++k) {
    const __m128i ones = _mm_add_epi16(_mm_add_epi16(q(k - 4), q(k - 3)),
                                       _mm_add_epi16(q(k + 3), q(k + 4)));
    const __m128i twos = _mm_add_epi16(_mm_add_epi16(q(k - 2), q(k - 1)),
                                       _mm_add_epi16(q(k + 1), q(k + 2)));
    // The taps weigh 1 1 2 2 4 2 2 1 1, sixteen in all; the sum is at most 16 * 255 + 8 and fits a
    // signed lane.
    const __m128i f = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(ones, _mm_slli_epi16(twos, 1)),
                      _mm_add_epi16(_mm_slli_epi16(u[k], 2), _mm_set1_epi16(8))),
        4);
    // Moves u[k] by w eighths of the way to f: 100 with f 103 and w 6 gives (800 + 18 + 4) >> 3 =
    // 102.
    __m128i v = _mm_srai_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(u[k], 3),
                                    _mm_mullo_epi16(w, _mm_sub_epi16(f, u[k]))),
                      _mm_set1_epi16(4)),
        3);
    // The two outermost samples move only about half as far, which softens the join with the
    // unfiltered samples beyond.
    if (k == 0 || k == 7) v = _mm_avg_epu16(v, u[k]);
    out[k] = sse2::Select(qualifies, v, u[k]);
  }
  // Written back only now, because the taps of later samples still read the unfiltered u.
  for (int k = 0; k < 8; ++k) u[k] = out[k];
  return true;
}

}  // namespace

// Each group spans four rows either side of an edge, so 32 rows give edges 8, 16 and 24 and touch
// rows 4 to 27. Groups never overlap. Here offset shifts the groups sideways, in columns.
void DeblockFixedRows_SSE2(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset) {
  const int edges = rows / 8 - 1;
  const int blocks = width / 8 - 1;
  if (edges <= 0 || blocks <= 0) return;
  const __m128i zero = _mm_setzero_si128();
  for (int e = 8; e <= 8 * edges; e += 8) {
    uint8_t* u0 = p + (e - 4) * pitch + offset;
    for (int g = 0; g < blocks; ++g) {
      uint8_t* col = u0 + 8 * g;
      __m128i u[8];
      for (int k = 0; k < 8; ++k) u[k] = _mm_unpacklo_epi8(sse2::Load8(col + k * pitch), zero);
      if (!FixedFilterLines(u)) continue;
      for (int k = 0; k < 8; ++k) sse2::Store8(col + k * pitch, _mm_packus_epi16(u[k], zero));
    }
  }
}

// Here offset counts rows, and the loop names cross over: g steps down the block rows while e
// walks the vertical edges.
void DeblockFixedCols_SSE2(uint8_t* p, int width, int rows, ptrdiff_t pitch, uint32_t offset) {
  const int edges = rows / 8 - 1;
  const int blocks = width / 8 - 1;
  if (edges <= 0 || blocks <= 0) return;
  const __m128i zero = _mm_setzero_si128();
  for (int g = 0; g < edges; ++g) {
    uint8_t* row = p + (offset + 8 * g) * pitch;
    for (int e = 8; e <= 8 * blocks; e += 8) {
      uint8_t* u0 = row + e - 4;
      __m128i t[8];
      for (int r = 0; r < 8; ++r) t[r] = sse2::Load8(u0 + r * pitch);
      // After this t[k] holds column k of the eight rows, the layout FixedFilterLines expects; the
      // same call undoes it before the store.
      sse2::Transpose8x8(t);
      __m128i u[8];
      for (int k = 0; k < 8; ++k) u[k] = _mm_unpacklo_epi8(t[k], zero);
      if (!FixedFilterLines(u)) continue;
      for (int k = 0; k < 8; ++k) t[k] = _mm_packus_epi16(u[k], zero);
      sse2::Transpose8x8(t);
      for (int r = 0; r < 8; ++r) sse2::Store8(u0 + r * pitch, t[r]);
    }
  }
}

// Row yBegin of src lands in row 0 of dst, which must be a separate buffer. The rows above and
// below the range are read too, and the outer block columns are not written.
void DeringBlocks_SSE2(const uint8_t* src, ptrdiff_t srcPitch, uint8_t* dst, ptrdiff_t dstPitch,
                       int width, uint32_t yBegin, uint32_t yEnd, const QpLookup& qp) {
  for (uint32_t y = yBegin; y < yEnd; y += 8) {
    for (int x = 8; x < width - 8; x += 8) {
      const uint8_t* b = src + y * srcPitch + x;
      uint8_t* out = dst + (y - yBegin) * dstPitch + x;
      // Rows -1 .. 8 of the block, each with its left and right neighbours.
      __m128i left[10], mid[10], right[10];
      for (int i = 0; i < 10; ++i) {
        const uint8_t* r = b + (i - 1) * srcPitch;
        left[i] = sse2::Load8(r - 1);
        mid[i] = sse2::Load8(r);
        right[i] = sse2::Load8(r + 1);
      }
      __m128i hi = mid[1], lo = mid[1];
      for (int i = 2; i <= 8; ++i) {
        hi = _mm_max_epu8(hi, mid[i]);
        lo = _mm_min_epu8(lo, mid[i]);
      }
      // Reduce the low 8 lanes; the high lanes repeat them so the minimum
      // never sees the zeros of the 8-byte loads.
      hi = _mm_unpacklo_epi64(hi, hi);
      lo = _mm_unpacklo_epi64(lo, lo);
      // Folding by 4, 2 and 1 bytes leaves the block's extreme in lane 0; the other lanes are
      // leftovers, hence the 0xFF masks below.
      hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
      lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
      hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 2));
      lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 2));
      hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 1));
      lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 1));
      const int threshold =
          ((_mm_cvtsi128_si32(hi) & 0xFF) + (_mm_cvtsi128_si32(lo) & 0xFF) + 1) >> 1;
      const int maxDiff = qp.Qp(y, x) >> 1;
      // A qp of 0 or 1 allows no change, but the block must still be copied, as dst holds nothing
      // of it yet.
      if (maxDiff == 0) {
        for (int i = 0; i < 8; ++i) sse2::Store8(out + i * dstPitch, mid[i + 1]);
        continue;
      }
      const __m128i thr = _mm_set1_epi8(char(threshold));
      // SSE2 has no unsigned byte compare; max(v, thr) equals v exactly when v >= thr.
      auto atLeast = [&](__m128i v) { return _mm_cmpeq_epi8(_mm_max_epu8(v, thr), v); };
      __m128i allHigh[10], allLow[10], h[10];
      for (int i = 0; i < 10; ++i) {
        const __m128i gl = atLeast(left[i]), gm = atLeast(mid[i]), gr = atLeast(right[i]);
        allHigh[i] = _mm_and_si128(_mm_and_si128(gl, gm), gr);
        allLow[i] = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(gl, gm), gr), _mm_set1_epi8(-1));
        h[i] = _mm_avg_epu8(_mm_avg_epu8(left[i], right[i]), mid[i]);
      }
      const __m128i limit = _mm_set1_epi8(char(maxDiff));
      for (int i = 1; i <= 8; ++i) {
        // A sample is smoothed only if its whole 3x3 neighbourhood lies on one side of the
        // threshold, so edges inside the block stay sharp.
        const __m128i uniform =
            _mm_or_si128(_mm_and_si128(_mm_and_si128(allHigh[i - 1], allHigh[i]), allHigh[i + 1]),
                         _mm_and_si128(_mm_and_si128(allLow[i - 1], allLow[i]), allLow[i + 1]));
        // With h this makes a 1 2 1 kernel in both directions, each average rounding up.
        __m128i f = _mm_avg_epu8(_mm_avg_epu8(h[i - 1], h[i + 1]), h[i]);
        // Saturating arithmetic keeps the bounds in range: sample 3 with limit 5 may become 0 to
        // 8.
        f = _mm_min_epu8(_mm_max_epu8(f, _mm_subs_epu8(mid[i], limit)),
                         _mm_adds_epu8(mid[i], limit));
        sse2::Store8(out + (i - 1) * dstPitch, sse2::Select(uniform, f, mid[i]));
      }
    }
  }
}

// The entries are matched by position, and the fixed rows and columns kernels share a signature,
// so swapping them would still compile.
const DeblockKernels kDeblockKernels_SSE2 = {DeblockVerticalEdges_SSE2, DeblockHorizontalEdge_SSE2,
                                             DeblockFixedRows_SSE2, DeblockFixedCols_SSE2,
                                             DeringBlocks_SSE2};

}  // namespace TalZorvex
