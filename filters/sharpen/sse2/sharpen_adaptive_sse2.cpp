// The adaptive sharpening kernel, eight pixels at a time in 16-bit lanes;
// the columns past the last whole group of eight are computed one by one.
#include <emmintrin.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "filters/sharpen/sharpen_kernels.h"

namespace TalZorvex {

namespace {

__m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// P(x - 1) + 2 P(x) + P(x + 1) over one row, the pixel itself standing in
// for its missing neighbour at either end.
void HorizontalSums(int16_t* h, const uint8_t* s, uint32_t width) {
  const int last = static_cast<int>(width) - 1;
  auto scalar = [&](int x) {
    h[x] = static_cast<int16_t>(s[std::max(x - 1, 0)] + 2 * s[x] + s[std::min(x + 1, last)]);
  };
  scalar(0);
  int x = 1;
  const __m128i zero = _mm_setzero_si128();
  // Each step reads s[x - 1] .. s[x + 16].
  for (; x + 16 <= last; x += 16) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x - 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x + 1));
    auto sum = [&](__m128i (*unpack)(__m128i, __m128i)) {
      const __m128i cw = unpack(c, zero);
      return _mm_add_epi16(_mm_add_epi16(unpack(l, zero), unpack(r, zero)), _mm_add_epi16(cw, cw));
    };
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + x), sum(_mm_unpacklo_epi8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(h + x + 8), sum(_mm_unpackhi_epi8));
  }
  for (; x <= last; ++x) scalar(x);
}

// The blurred row (16 times the 3x3 binomial mean, plus 8) in place of the
// upper of its three rows of sums, over whole groups of eight words; the
// words past the width carry nothing that is read.
void BlurInPlace(int16_t* upper, const int16_t* mid, const int16_t* lower, uint32_t groups) {
  const __m128i eight = _mm_set1_epi16(8);
  auto* up = reinterpret_cast<__m128i*>(upper);
  const auto* m = reinterpret_cast<const __m128i*>(mid);
  const auto* down = reinterpret_cast<const __m128i*>(lower);
  for (uint32_t g = 0; g < groups; ++g) {
    const __m128i c = _mm_load_si128(m + g);
    const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_load_si128(up + g), _mm_load_si128(down + g)),
                                    _mm_add_epi16(_mm_add_epi16(c, c), eight));
    _mm_store_si128(up + g, v);
  }
}

}  // namespace

// The same sums and blurs as the portable kernel, kept in five rows of the
// scratch that roll down the band, so they stay in the first-level cache:
// row j's sums live in slot (j + 2) mod 5 until the blur of row j + 1
// replaces them.
void SharpenAdaptive_SSE2(const SharpenAdaptiveArgs& args) {
  uint8_t* const dst = args.Dst;
  const uint8_t* const src = args.Src;
  int16_t* const scratch = args.Scratch;
  const int32_t srcPitch = args.SrcPitch, dstPitch = args.DstPitch, strength = args.Strength;
  const uint32_t width = args.Width, rows = args.Rows, scratchPitch = args.ScratchPitch;
  if (rows == 0 || width == 0) return;
  const int n = static_cast<int>(rows);
  const int above = static_cast<int>(std::min(args.Halo.Above, 2u));
  const int below = static_cast<int>(std::min(args.Halo.Below, 2u));
  auto slot = [&](int j) { return scratch + static_cast<intptr_t>((j + 7) % 5) * scratchPitch; };
  // Halo rows the band may not read repeat the nearest row it reads.
  auto sums = [&](int j) {
    const int row = std::clamp(j, -above, n - 1 + below);
    HorizontalSums(slot(j), src + static_cast<intptr_t>(row) * srcPitch, width);
  };
  const int last = static_cast<int>(width) - 1;
  const uint32_t groups = (width + 7) / 8;

  for (int j = -2; j <= 1; ++j) sums(j);
  BlurInPlace(slot(-2), slot(-1), slot(0), groups);  // blur of row -1
  BlurInPlace(slot(-1), slot(0), slot(1), groups);   // blur of row 0
  auto blur = [&](int y) { return slot(y - 1); };

  const int first = above == 0 ? 1 : 0;
  const int end = below == 0 ? n - 1 : n;
  const int vectorEnd = static_cast<int>(width & ~7u);
  const __m128i k = _mm_set1_epi16(static_cast<int16_t>(strength));
  const __m128i c256 = _mm_set1_epi16(256), c128 = _mm_set1_epi16(128);
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < n; ++y) {
    const uint8_t* s = src + static_cast<intptr_t>(y) * srcPitch;
    uint8_t* d = dst + static_cast<intptr_t>(y) * dstPitch;
    // The sums of row y + 2 take the slot of the blur of row y - 2, which
    // no row needs any more; then the blur of row y + 1 replaces the sums
    // of row y.
    sums(y + 2);
    BlurInPlace(slot(y), slot(y + 1), slot(y + 2), groups);
    if (y < first || y >= end) {
      std::memcpy(d, s, width);
      continue;
    }
    const int16_t* b = blur(y);
    const int16_t* bu = blur(y - 1);
    const int16_t* bd = blur(y + 1);
    for (int x = 0; x < vectorEnd; x += 8) {
      const __m128i c = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)), zero);
      const __m128i centre = _mm_load_si128(reinterpret_cast<const __m128i*>(b + x));
      // The row's first and last pixels are their own missing neighbours.
      const __m128i left =
          x == 0 ? _mm_insert_epi16(_mm_slli_si128(centre, 2), b[0], 0)
                 : _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x - 1));
      const __m128i right =
          x + 8 < static_cast<int>(width)
              ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x + 1))
              : _mm_insert_epi16(_mm_srli_si128(centre, 2), b[x + 7], 7);
      const __m128i vertical = _mm_sub_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(bd + x)),
                                             _mm_load_si128(reinterpret_cast<const __m128i*>(bu + x)));
      const __m128i e = _mm_max_epi16(Abs16(vertical), Abs16(_mm_sub_epi16(right, left)));
      const __m128i gain = _mm_max_epi16(_mm_sub_epi16(c256, Abs16(_mm_sub_epi16(e, c256))), c128);
      const __m128i detail = _mm_sub_epi16(_mm_slli_epi16(c, 4), centre);
      // The high half of the product is its floor: a flat v >= 1 becomes
      // v - 1 in these columns (the tail below keeps it).
      const __m128i t = _mm_mulhi_epi16(detail, _mm_mullo_epi16(gain, k));
      const __m128i out = _mm_packus_epi16(_mm_add_epi16(c, t), zero);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(d + x), out);
    }
    for (int x = vectorEnd; x <= last; ++x) d[x] = AdaptivePixel(s[x], bu, b, bd, x, last, strength, false);
  }
}

}  // namespace TalZorvex
