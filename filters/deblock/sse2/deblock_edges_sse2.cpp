// SSE2 per-macroblock edge filter: the classifiers compare 8 samples at a
// time in 8-bit lanes; across a horizontal edge the 8 columns of a segment
// run together in 16-bit lanes. Every load and store is 8 bytes, so nothing
// past a segment is touched.
#include <emmintrin.h>

#include <algorithm>

#include "filters/deblock/deblock_kernels.h"
#include "filters/deblock/sse2/deblock_sse2.h"

namespace TalZorvex {

namespace {

// Lanes where |a - b| <= 1, as 0xFF.
inline __m128i NearlyEqual(__m128i a, __m128i b) {
  return _mm_cmpeq_epi8(_mm_subs_epu8(sse2::AbsDiffU8(a, b), _mm_set1_epi8(1)),
                        _mm_setzero_si128());
}

// Sum of the low 8 byte lanes.
inline int SumLow8(__m128i v) {
  return _mm_cvtsi128_si32(_mm_sad_epu8(_mm_unpacklo_epi64(v, _mm_setzero_si128()),
                                        _mm_setzero_si128()));
}

// A vertical segment's rows as loaded: s1..s8 and s2..s9 of each of the 4
// rows. s0 is the previous edge's s8, just stored: it is read on its own as
// a byte, so that the load is served from that store instead of waiting for
// it.
struct VerticalRows {
  __m128i S1[4];
  __m128i S2[4];
};

VerticalRows LoadVerticalRows(const uint8_t* s0, ptrdiff_t pitch) {
  VerticalRows v;
  for (int r = 0; r < 4; ++r) {
    v.S1[r] = sse2::Load8(s0 + r * pitch + 1);
    v.S2[r] = sse2::Load8(s0 + r * pitch + 2);
  }
  return v;
}

int ClassifyEdgeV_SSE2(const VerticalRows& v) {
  // Two rows per register; lane 7 of each row is the pair (s8, s9), not counted.
  const __m128i counted = _mm_set_epi8(0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1);
  __m128i flat = _mm_setzero_si128();
  for (int r = 0; r < 4; r += 2) {
    const __m128i left = _mm_unpacklo_epi64(v.S1[r], v.S1[r + 1]);
    const __m128i right = _mm_unpacklo_epi64(v.S2[r], v.S2[r + 1]);
    flat = _mm_add_epi8(flat, _mm_and_si128(NearlyEqual(left, right), counted));
  }
  const __m128i sums = _mm_sad_epu8(flat, _mm_setzero_si128());
  const int count = _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
  if (count >= 20) return EDGE_DC;
  return count >= 4 ? EDGE_DEFAULT : EDGE_NONE;
}

int ClassifyEdgeH_SSE2(const __m128i s[10]) {
  __m128i flat = _mm_setzero_si128();
  for (int k = 1; k < 8; ++k) flat = _mm_sub_epi8(flat, NearlyEqual(s[k], s[k + 1]));
  const int count = SumLow8(flat);
  if (count > 40) return EDGE_DC;
  return count >= 8 ? EDGE_DEFAULT : EDGE_NONE;
}

// The DC range test on every line held in the byte lanes of s[0..9].
bool DcModeCheck_SSE2(const __m128i s[10], int qp) {
  // |a - b| < 2 QP, that is |a - b| - (2 QP - 1) saturates to 0; from QP
  // 128 on every difference passes.
  const __m128i limit = _mm_set1_epi8(char(std::min(2 * qp - 1, 255)));
  const int pairs[5][2] = {{0, 5}, {1, 8}, {1, 4}, {2, 7}, {3, 6}};
  __m128i over = _mm_setzero_si128();
  for (const auto& p : pairs) {
    over = _mm_or_si128(over, _mm_subs_epu8(sse2::AbsDiffU8(s[p[0]], s[p[1]]), limit));
  }
  return (_mm_movemask_epi8(_mm_cmpeq_epi8(over, _mm_setzero_si128())) & 0xFF) == 0xFF;
}

// DC mode on the lines in the byte lanes of s; the new s1..s8 go to
// out[0..7]. An outer sample pads the kernel where its difference to s1 or
// s8 is at most padLimit.
void DcModeFilter_SSE2(const __m128i s[10], int padLimit, __m128i out[8]) {
  const __m128i limit = _mm_set1_epi8(char(padLimit));
  const __m128i zero = _mm_setzero_si128();
  auto within = [&](__m128i a, __m128i b) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(sse2::AbsDiffU8(a, b), limit), zero);
  };
  const __m128i o0 = sse2::Select(within(s[0], s[1]), s[0], s[1]);
  const __m128i o9 = sse2::Select(within(s[8], s[9]), s[9], s[8]);
  // q[m + 3] for m = -3 .. 12, the line padded with the outer samples.
  __m128i q[16];
  for (int m = -3; m <= 12; ++m) {
    const __m128i v = m <= 0 ? o0 : m >= 9 ? o9 : s[m];
    q[m + 3] = _mm_unpacklo_epi8(v, zero);
  }
  // The kernel is a 9-tap box plus a 5-tap box plus twice the centre; both
  // boxes slide by one sample per output.
  const __m128i round = _mm_set1_epi16(8);
  __m128i box9 = q[0], box5 = q[2];
  for (int m = 1; m < 9; ++m) box9 = _mm_add_epi16(box9, q[m]);
  for (int m = 3; m < 7; ++m) box5 = _mm_add_epi16(box5, q[m]);
  for (int n = 1; n <= 8; ++n) {
    const __m128i* c = q + n + 3;
    const __m128i sum = _mm_add_epi16(_mm_add_epi16(box9, box5),
                                      _mm_add_epi16(_mm_slli_epi16(c[0], 1), round));
    out[n - 1] = _mm_packus_epi16(_mm_srli_epi16(sum, 4), zero);
    if (n == 8) break;
    box9 = _mm_add_epi16(box9, _mm_sub_epi16(c[5], c[-4]));
    box5 = _mm_add_epi16(box5, _mm_sub_epi16(c[3], c[-2]));
  }
}

inline __m128i Abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// 2 (a - d) - 5 (b - c)
inline __m128i Measure(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i outer = _mm_sub_epi16(a, d);
  const __m128i inner = _mm_sub_epi16(b, c);
  return _mm_sub_epi16(_mm_add_epi16(outer, outer),
                       _mm_add_epi16(_mm_slli_epi16(inner, 2), inner));
}

// Default mode on the lines in the byte lanes of s; the new s1..s8 go to
// out[0..7] (only s4 and s5 change).
void DefaultMode_SSE2(const __m128i s8[10], int qp, __m128i out[8]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i s[10];
  for (int k = 1; k <= 8; ++k) s[k] = _mm_unpacklo_epi8(s8[k], zero);
  const __m128i a0 = Measure(s[3], s[4], s[5], s[6]);
  const __m128i a1 = Measure(s[1], s[2], s[3], s[4]);
  const __m128i a2 = Measure(s[5], s[6], s[7], s[8]);
  const __m128i step = _mm_sub_epi16(s[4], s[5]);
  // (s4 - s5) / 2, truncated toward zero.
  const __m128i d = _mm_srai_epi16(_mm_add_epi16(step, _mm_srli_epi16(step, 15)), 1);
  const __m128i absA0 = Abs16(a0);
  const __m128i m = _mm_sub_epi16(absA0, _mm_min_epi16(Abs16(a1), Abs16(a2)));
  const __m128i active = _mm_and_si128(_mm_cmpgt_epi16(_mm_set1_epi16(short(8 * qp)), absA0),
                                       _mm_cmpgt_epi16(m, zero));
  const __m128i c = _mm_and_si128(
      active, _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(m, _mm_set1_epi16(5)),
                                           _mm_set1_epi16(32)), 6));
  const __m128i down = _mm_and_si128(_mm_cmpgt_epi16(d, zero), _mm_cmpgt_epi16(zero, a0));
  const __m128i up = _mm_and_si128(_mm_cmpgt_epi16(zero, d), _mm_cmpgt_epi16(a0, zero));
  const __m128i delta =
      _mm_or_si128(_mm_and_si128(down, _mm_min_epi16(c, d)),
                   _mm_and_si128(up, _mm_max_epi16(_mm_sub_epi16(zero, c), d)));
  for (int k = 1; k <= 8; ++k) out[k - 1] = s8[k];
  out[3] = _mm_packus_epi16(_mm_sub_epi16(s[4], delta), zero);
  out[4] = _mm_packus_epi16(_mm_add_epi16(s[5], delta), zero);
}

// A vertical segment's 4 rows of s0..s9 as ten vectors whose byte lanes are
// the rows (lanes 4..7 repeat lanes 0..3, so a test on all 8 lanes is a test
// on the 4 rows).
void TransposeVerticalSegment(const uint8_t* s0, ptrdiff_t pitch, const VerticalRows& v,
                              __m128i s[10]) {
  const __m128i* a = v.S1;
  const __m128i* b = v.S2;
  uint32_t first = 0;
  for (int r = 0; r < 4; ++r) first |= uint32_t(s0[r * pitch]) << (8 * r);
  const __m128i a01 = _mm_unpacklo_epi8(a[0], a[1]), a23 = _mm_unpacklo_epi8(a[2], a[3]);
  const __m128i b01 = _mm_unpacklo_epi8(b[0], b[1]), b23 = _mm_unpacklo_epi8(b[2], b[3]);
  const __m128i lo = _mm_unpacklo_epi16(a01, a23);    // s1 .. s4, 4 rows each
  const __m128i hi = _mm_unpackhi_epi16(a01, a23);    // s5 .. s8
  const __m128i tail = _mm_unpackhi_epi16(b01, b23);  // s6 .. s9
  s[0] = _mm_shuffle_epi32(_mm_cvtsi32_si128(int(first)), 0x00);
  s[1] = _mm_shuffle_epi32(lo, 0x00);
  s[2] = _mm_shuffle_epi32(lo, 0x55);
  s[3] = _mm_shuffle_epi32(lo, 0xAA);
  s[4] = _mm_shuffle_epi32(lo, 0xFF);
  s[5] = _mm_shuffle_epi32(hi, 0x00);
  s[6] = _mm_shuffle_epi32(hi, 0x55);
  s[7] = _mm_shuffle_epi32(hi, 0xAA);
  s[8] = _mm_shuffle_epi32(hi, 0xFF);
  s[9] = _mm_shuffle_epi32(tail, 0xFF);
}

// Writes s1..s8 of each of the 4 rows back from the lanes of out[0..7].
void StoreVerticalSegment(const __m128i out[8], uint8_t* s0, ptrdiff_t pitch) {
  const __m128i o12 = _mm_unpacklo_epi8(out[0], out[1]), o34 = _mm_unpacklo_epi8(out[2], out[3]);
  const __m128i o56 = _mm_unpacklo_epi8(out[4], out[5]), o78 = _mm_unpacklo_epi8(out[6], out[7]);
  const __m128i first = _mm_unpacklo_epi16(o12, o34);  // s1..s4 of rows 0..3
  const __m128i second = _mm_unpacklo_epi16(o56, o78);  // s5..s8
  const __m128i rows01 = _mm_unpacklo_epi32(first, second);
  const __m128i rows23 = _mm_unpackhi_epi32(first, second);
  sse2::Store8(s0 + 1, rows01);
  sse2::Store8(s0 + pitch + 1, _mm_srli_si128(rows01, 8));
  sse2::Store8(s0 + 2 * pitch + 1, rows23);
  sse2::Store8(s0 + 3 * pitch + 1, _mm_srli_si128(rows23, 8));
}

void StoreHorizontalSegment(const __m128i out[8], uint8_t* s0, ptrdiff_t pitch, int first, int last) {
  for (int k = first; k <= last; ++k) sse2::Store8(s0 + k * pitch, out[k - 1]);
}

}  // namespace

void DeblockVerticalEdges_SSE2(uint8_t* row0, int width, ptrdiff_t pitch, const QpLookup& qp,
                               uint32_t pictureRow) {
  ForEachVerticalSegment(row0, width, qp, pictureRow, [pitch](uint8_t* s0, int q) {
    const VerticalRows rows = LoadVerticalRows(s0, pitch);
    const int mode = ClassifyEdgeV_SSE2(rows);
    if (mode == EDGE_NONE) return;
    __m128i s[10], out[8];
    TransposeVerticalSegment(s0, pitch, rows, s);
    if (mode == EDGE_DC) {
      if (!DcModeCheck_SSE2(s, q)) return;
      DcModeFilter_SSE2(s, q - 1, out);  // across vertical edges only a difference below QP pads
    } else {
      DefaultMode_SSE2(s, q, out);
    }
    StoreVerticalSegment(out, s0, pitch);
  });
}

void DeblockHorizontalEdge_SSE2(uint8_t* rowE, int width, ptrdiff_t pitch, const QpLookup& qp,
                                uint32_t pictureRow) {
  ForEachHorizontalSegment(rowE, width, pitch, qp, pictureRow, [pitch](uint8_t* s0, int q) {
    __m128i s[10], out[8];
    for (int k = 0; k < 10; ++k) s[k] = sse2::Load8(s0 + k * pitch);
    const int mode = ClassifyEdgeH_SSE2(s);
    if (mode == EDGE_DC) {
      if (!DcModeCheck_SSE2(s, q)) return;
      DcModeFilter_SSE2(s, q, out);
      StoreHorizontalSegment(out, s0, pitch, 1, 8);
    } else if (mode == EDGE_DEFAULT) {
      DefaultMode_SSE2(s, q, out);
      StoreHorizontalSegment(out, s0, pitch, 4, 5);
    }
  });
}

}  // namespace TalZorvex
