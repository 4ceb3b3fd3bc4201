// SSE2 versions of the scaler's row kernels: whole vector steps, then the
// portable kernel for the columns that remain, so both give the same bytes.
#include <emmintrin.h>

#include <cstring>

#include "filters/resize/resize_kernels.h"
#include "filters/resize/resize_tables.h"

namespace TalZorvex {

namespace {

constexpr uint32_t kGroup = 16;

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Copying through memcpy allows any alignment and reads exactly four bytes, so a gather touches no
// sample beyond the ones its column needs.
inline int32_t Load32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline int16_t Load16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// One dword of a gather: the four source bytes x - 1 .. x + 2 of one
// column, or the sample pairs (x, x + 1) of two columns.
inline int32_t LoadQuad(const uint8_t* p, uint64_t& position, uint32_t step) {
  const int32_t v = Load32(p + (position >> kPositionBits));
  position += step;
  return v;
}
inline int32_t LoadPairs(const uint8_t* p, uint64_t& position, uint32_t step) {
  // The cast to uint16_t stops a sample pair with its top bit set from being sign-extended, which
  // would overwrite the second column's half of the dword in the OR below.
  const uint32_t a = static_cast<uint16_t>(Load16(p + (position >> kPositionBits)));
  position += step;
  const uint32_t b = static_cast<uint16_t>(Load16(p + (position >> kPositionBits)));
  position += step;
  return static_cast<int32_t>(a | (b << 16));
}

// Four dwords gathered straight into a register (through memory the vector
// load would wait for four separate stores).
template <typename Load>
inline __m128i GatherDwords(const uint8_t* p, uint64_t& position, uint32_t step, Load load) {
  // Each load advances position through the reference, so the four calls stand in separate
  // statements. As nested arguments their order would be unspecified and columns could change
  // places.
  const __m128i a = _mm_cvtsi32_si128(load(p, position, step));
  const __m128i b = _mm_cvtsi32_si128(load(p, position, step));
  const __m128i c = _mm_cvtsi32_si128(load(p, position, step));
  const __m128i d = _mm_cvtsi32_si128(load(p, position, step));
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d));
}

// The rounded, clamped 14-bit results of two sets of four sums as 8 bytes in
// the low half.
inline __m128i Narrow(__m128i lo, __m128i hi) {
  const __m128i round = _mm_set1_epi32(8192);
  lo = _mm_srai_epi32(_mm_add_epi32(lo, round), 14);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, round), 14);
  // The signed pack to 16 bits and the unsigned pack to 8 bits together clamp to 0..255, the same
  // result as ClampWeighted: a negative sum ends as 0 and one above 255 as 255.
  const __m128i words = _mm_packs_epi32(lo, hi);
  return _mm_packus_epi16(words, words);
}

// Four columns' source quads (x - 1 .. x + 2, one per dword) times their taps:
// the (x - 1, x) pairs meet (w0, w1) and the (x + 1, x + 2) pairs (w2, w3).
inline __m128i CubicSums(__m128i quads, const int16_t* taps) {
  const __m128i zero = _mm_setzero_si128();
  // After widening, the dwords are column 0's two pairs followed by column 1's two pairs. The
  // shuffle swaps the middle two, so that the 64-bit unpacks below can collect the first pairs of
  // all four columns in one register and the second pairs in the other.
  const __m128i lo = _mm_shuffle_epi32(_mm_unpacklo_epi8(quads, zero), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i hi = _mm_shuffle_epi32(_mm_unpackhi_epi8(quads, zero), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i pairs01 = _mm_unpacklo_epi64(lo, hi);
  const __m128i pairs23 = _mm_unpackhi_epi64(lo, hi);
  const __m128i w01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps));
  const __m128i w23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps + 8));
  return _mm_add_epi32(_mm_madd_epi16(pairs01, w01), _mm_madd_epi16(pairs23, w23));
}

// Two rows' samples of columns 0..3 (part 0) .. 12..15 (part 3) interleaved
// as 16-bit pairs, times a (w0, w1) pair.
inline __m128i PairSums(__m128i interleavedBytes, bool high, __m128i weights) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i words =
      high ? _mm_unpackhi_epi8(interleavedBytes, zero) : _mm_unpacklo_epi8(interleavedBytes, zero);
  // Widened samples are 0..255 and so non-negative as signed words. The weights must fit a signed
  // 16-bit word as well, which the largest one, 16384, does.
  return _mm_madd_epi16(words, weights);
}

// Puts w0 in the low word and w1 in the high word of each dword, matching r0 before r1 in the
// interleaved rows. The mask matters for a negative w0: -1536 and 9728 give 0x2600FA00, while an
// unmasked -1536 would fill the high word with ones.
inline __m128i WeightPair(int32_t w0, int32_t w1) {
  return _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(w1) << 16) |
                                             (static_cast<uint32_t>(w0) & 0xFFFF)));
}

// The 16 results of two rows weighted by one pair, added to acc[4].
inline void AddRowPair(__m128i r0, __m128i r1, __m128i weights, __m128i acc[4]) {
  // Interleaving the bytes puts the two rows' samples of one column side by side, so one
  // multiply-add yields that column's partial sum. acc[0] to acc[3] then hold columns 0..3, 4..7,
  // 8..11 and 12..15, the order NarrowAll relies on.
  const __m128i lo = _mm_unpacklo_epi8(r0, r1);
  const __m128i hi = _mm_unpackhi_epi8(r0, r1);
  acc[0] = _mm_add_epi32(acc[0], PairSums(lo, false, weights));
  acc[1] = _mm_add_epi32(acc[1], PairSums(lo, true, weights));
  acc[2] = _mm_add_epi32(acc[2], PairSums(hi, false, weights));
  acc[3] = _mm_add_epi32(acc[3], PairSums(hi, true, weights));
}

inline __m128i NarrowAll(const __m128i acc[4]) {
  return _mm_unpacklo_epi64(Narrow(acc[0], acc[1]), Narrow(acc[2], acc[3]));
}

// The half samples of 16 columns: (19 (b + c) - 3 (a + d) + 16) >> 5, in
// shifts and adds; the sum always fits a signed 16-bit lane.
inline __m128i HalfSampleHalf(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i bc = _mm_add_epi16(b, c);
  const __m128i ad = _mm_add_epi16(a, d);
  // 16 + 2 + 1 = 19 times the inner sum. The extremes after rounding is added are 19 * 510 + 16 =
  // 9706 and -3 * 510 + 16 = -1514, both well inside a signed word.
  const __m128i bc19 =
      _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(bc, 4), _mm_slli_epi16(bc, 1)), bc);
  const __m128i ad3 = _mm_add_epi16(_mm_slli_epi16(ad, 1), ad);
  // The shift has to be arithmetic: a negative result keeps its sign and becomes 0 in the unsigned
  // pack in HalfSample, as in HalfSampleValue.
  return _mm_srai_epi16(_mm_add_epi16(_mm_sub_epi16(bc19, ad3), _mm_set1_epi16(16)), 5);
}

inline __m128i HalfSample(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = HalfSampleHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                    _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero));
  const __m128i hi = HalfSampleHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                    _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero));
  return _mm_packus_epi16(lo, hi);
}

// 32 output bytes: each of the 16 samples followed by its partner.
inline void StoreInterleaved(uint8_t* dst, __m128i even, __m128i odd) {
  Store(dst, _mm_unpacklo_epi8(even, odd));
  Store(dst + 16, _mm_unpackhi_epi8(even, odd));
}

}  // namespace

void HScaleCubicLuma_SSE2(const uint8_t* p, uint8_t* dst, const int16_t* taps, uint32_t step,
                          uint32_t n) {
  uint64_t position = 0;
  uint32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    // Eight columns own 32 tap words: the first 16 serve columns c..c + 3 and the next 16 columns
    // c + 4..c + 7. The running position equals c * step in 64 bits, so it picks the same samples
    // as SourceAt.
    const int16_t* group = taps + (c / 8) * 32;
    const __m128i lo = CubicSums(GatherDwords(p, position, step, LoadQuad), group);
    const __m128i hi = CubicSums(GatherDwords(p, position, step, LoadQuad), group + 16);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c), Narrow(lo, hi));
  }
  // The pointers stay unshifted and c is passed as the start column, because the tail finds its
  // taps and source position by absolute column number.
  HScaleCubicLumaColumns(p, dst, taps, step, c, n);
}

void HScaleLinearChroma_SSE2(const uint8_t* p, uint8_t* dst, const uint16_t* weights, uint32_t step,
                             uint32_t n) {
  const __m128i zero = _mm_setzero_si128();
  uint64_t position = 0;
  uint32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    const __m128i pairs = GatherDwords(p, position, step, LoadPairs);
    // One register holds the weight pairs of four columns, so the eight columns need two loads, 8
    // words apart. LoadPairs has packed the samples in the same column order.
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 2 * c));
    const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + 2 * c + 8));
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(pairs, zero), w);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(pairs, zero), w2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + c), Narrow(lo, hi));
  }
  HScaleLinearChromaColumns(p, dst, weights, step, c, n);
}

void HScale2xLuma_SSE2(const uint8_t* s, uint8_t* dst, uint32_t n) {
  uint32_t i = 0;
  // Each step turns 16 samples into 32 bytes and reads s[i - 1] to s[i + 17]. With n twice the row
  // width, the last step reaches two samples past the row, just what the right padding supplies.
  for (; 2 * i + 32 <= n; i += kGroup) {
    const __m128i b = Load(s + i);
    StoreInterleaved(dst + 2 * i, b,
                     HalfSample(Load(s + i - 1), b, Load(s + i + 1), Load(s + i + 2)));
  }
  // Shifting both pointers is fine here, since an output byte depends only on its neighbours and
  // on odd or even, and 2 * i is even.
  HScale2xLuma_C(s + i, dst + 2 * i, n - 2 * i);
}

void HScale2xChroma_SSE2(const uint8_t* s, uint8_t* dst, uint32_t n) {
  uint32_t i = 0;
  for (; 2 * i + 32 <= n; i += kGroup) StoreInterleaved(dst + 2 * i, Load(s + i), Load(s + i + 1));
  HScale2xChroma_C(s + i, dst + 2 * i, n - 2 * i);
}

void HScale2xLumaHalfPel_SSE2(const uint8_t* s, uint8_t* dst, uint32_t width, uint32_t n) {
  uint32_t g = 0;
  // The second condition stops before a partial last group, whose 16-byte load would run past the
  // row; the tail handles it sample by sample.
  for (; 32 * g + 32 <= n && 16 * g + 16 <= width; ++g) {
    const uint8_t* q = s + 16 * g;
    const __m128i b = Load(q);
    StoreInterleaved(
        dst + 32 * g, b,
        HalfPelGroupDoubled(g, width) ? b : HalfSample(Load(q - 1), b, Load(q + 1), Load(q + 2)));
  }
  // Unlike HScale2xLuma_SSE2, the tail gets the unshifted row and absolute columns, because
  // whether a sample is doubled depends on its group number within the whole width.
  HScale2xLumaHalfPelColumns(s, dst, width, 32 * g, n);
}

void VScaleCubic_SSE2(const uint8_t* const rows[4], uint8_t* dst, const int32_t w[4], uint32_t n) {
  const __m128i w01 = WeightPair(w[0], w[1]);
  const __m128i w23 = WeightPair(w[2], w[3]);
  uint32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};
    // The four rows are added as two pairs, (0, 1) with w01 and (2, 3) with w23. Rounding and
    // clamping wait until both are in, since a partial sum may be negative or exceed the final
    // range.
    AddRowPair(Load(rows[0] + c), Load(rows[1] + c), w01, acc);
    AddRowPair(Load(rows[2] + c), Load(rows[3] + c), w23, acc);
    Store(dst + c, NarrowAll(acc));
  }
  // The portable kernel counts from column 0, so the remaining columns are handed over through
  // advanced row pointers.
  const uint8_t* const rest[4] = {rows[0] + c, rows[1] + c, rows[2] + c, rows[3] + c};
  VScaleCubic_C(rest, dst + c, w, n - c);
}

void VScaleLinear_SSE2(const uint8_t* r0, const uint8_t* r1, uint8_t* dst, uint32_t w0, uint32_t w1,
                       uint32_t n) {
  const __m128i weights = WeightPair(static_cast<int32_t>(w0), static_cast<int32_t>(w1));
  uint32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    __m128i acc[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                      _mm_setzero_si128()};
    AddRowPair(Load(r0 + c), Load(r1 + c), weights, acc);
    Store(dst + c, NarrowAll(acc));
  }
  VScaleLinear_C(r0 + c, r1 + c, dst + c, w0, w1, n - c);
}

void HalfSampleRows_SSE2(const uint8_t* const rows[4], uint8_t* dst, uint32_t n) {
  uint32_t c = 0;
  for (; c + 16 <= n; c += 16) {
    Store(dst + c,
          HalfSample(Load(rows[0] + c), Load(rows[1] + c), Load(rows[2] + c), Load(rows[3] + c)));
  }
  const uint8_t* const rest[4] = {rows[0] + c, rows[1] + c, rows[2] + c, rows[3] + c};
  HalfSampleRows_C(rest, dst + c, n - c);
}

void AverageRows_SSE2(const uint8_t* a, const uint8_t* b, uint8_t* dst, uint32_t n) {
  uint32_t c = 0;
  // _mm_avg_epu8 computes (a + b + 1) >> 1 without overflow, the same rounding as the portable
  // Average.
  for (; c + 16 <= n; c += 16) Store(dst + c, _mm_avg_epu8(Load(a + c), Load(b + c)));
  AverageRows_C(a + c, b + c, dst + c, n - c);
}

void Upsample2xAverageRow_SSE2(const uint8_t* x0, const uint8_t* x1, uint8_t* dst, uint32_t width,
                               uint32_t n) {
  uint32_t i = 0;
  // Whole groups whose right neighbours all lie inside the row.
  for (; 2 * i + 32 <= n && i + kGroup < width; i += kGroup) {
    const __m128i a = Load(x0 + i);
    const __m128i b = Load(x1 + i);
    const __m128i ah = _mm_avg_epu8(a, Load(x0 + i + 1));
    const __m128i bh = _mm_avg_epu8(b, Load(x1 + i + 1));
    // Interleaving samples with their horizontal averages gives the two doubled rows, which are
    // averaged only then. This keeps the portable order of roundings, across first and down
    // second.
    Store(dst + 2 * i, _mm_avg_epu8(_mm_unpacklo_epi8(a, ah), _mm_unpacklo_epi8(b, bh)));
    Store(dst + 2 * i + 16, _mm_avg_epu8(_mm_unpackhi_epi8(a, ah), _mm_unpackhi_epi8(b, bh)));
  }
  // Passing width - i keeps the clamp at the true end of the row; the loop condition leaves it at
  // least 1 for a non-empty row.
  Upsample2xAverageRow_C(x0 + i, x1 + i, dst + 2 * i, width - i, n - 2 * i);
}

const ResizeKernels& ResizeKernelsSSE2() {
  // Positional like the portable table, so the two must list their kernels in the same field
  // order.
  static constexpr ResizeKernels kSSE2 = {
      HScaleCubicLuma_SSE2,     HScaleLinearChroma_SSE2,   HScale2xLuma_SSE2, HScale2xChroma_SSE2,
      HScale2xLumaHalfPel_SSE2, VScaleCubic_SSE2,          VScaleLinear_SSE2, HalfSampleRows_SSE2,
      AverageRows_SSE2,         Upsample2xAverageRow_SSE2,
  };
  return kSSE2;
}

}  // namespace TalZorvex
