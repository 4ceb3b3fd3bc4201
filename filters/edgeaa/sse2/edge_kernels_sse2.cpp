// The edge passes' row kernels, 8 or 16 pixels at a time. Each handles the
// columns whose neighbours all lie inside the picture and whose loads stay
// inside the row; column 0, the last column and the ragged tail run the
// portable spans, so the vector code needs no edge rule of its own.
#include <emmintrin.h>

#include <cstring>

#include "filters/edgeaa/edge_kernels.h"
#include "filters/edgeaa/edge_passes.h"

namespace TalZorvex {

namespace {

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline bool AllZero(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0xffff; }
inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The 16-pixel loops start at column 1 and run while x < End16(w): a block
// and its right neighbours end before the row's last column.
inline uint32_t End16(uint32_t w) { return w >= 18 ? w - 16 : 1; }

// Per byte: the neighbours along the edge of a direction code, 0 for any
// other byte.
inline __m128i MaskOf(__m128i code) {
  __m128i m = _mm_setzero_si128();
#pragma GCC unroll 8
  for (int b = 0; b < 8; ++b) {
    const __m128i bit = _mm_cmpeq_epi8(code, _mm_set1_epi8(char(1 << b)));
    m = _mm_or_si128(m, _mm_and_si128(bit, _mm_set1_epi8(char(DirectionMaskTable[1 << b]))));
  }
  return m;
}

void HorizontalStep_SSE2(const uint8_t* p, uint32_t w, int16_t* sum, int16_t* diff) {
  const uint32_t end = End16(w);
  HorizontalStepSpan_C(p, w, sum, diff, 0, 1);
  const __m128i zero = _mm_setzero_si128();
  uint32_t x = 1;
  for (; x < end; x += 16) {
    const __m128i l = Load(p + x - 1), c = Load(p + x), r = Load(p + x + 1);
    const __m128i l0 = _mm_unpacklo_epi8(l, zero), l1 = _mm_unpackhi_epi8(l, zero);
    const __m128i c0 = _mm_unpacklo_epi8(c, zero), c1 = _mm_unpackhi_epi8(c, zero);
    const __m128i r0 = _mm_unpacklo_epi8(r, zero), r1 = _mm_unpackhi_epi8(r, zero);
    Store(sum + x, _mm_add_epi16(_mm_add_epi16(l0, r0), _mm_add_epi16(c0, c0)));
    Store(sum + x + 8, _mm_add_epi16(_mm_add_epi16(l1, r1), _mm_add_epi16(c1, c1)));
    Store(diff + x, _mm_sub_epi16(l0, r0));
    Store(diff + x + 8, _mm_sub_epi16(l1, r1));
  }
  HorizontalStepSpan_C(p, w, sum, diff, x, w);
}

// The squares are summed in 32 bits and narrowed with signed saturation:
// every sum above 32767 becomes 32767, still above the threshold.
void Gradient_SSE2(const GradientRows& rows, uint32_t w, const uint8_t* table, uint8_t* out) {
  const int16_t *au = rows.SumAbove, *ad = rows.SumBelow;
  const int16_t *bu = rows.DiffAbove, *bc = rows.DiffAt, *bd = rows.DiffBelow;
  const __m128i threshold = _mm_set1_epi16(3600), bias = _mm_set1_epi16(1022);
  uint32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    const __m128i gv = _mm_sub_epi16(Load(au + x), Load(ad + x));
    const __m128i c = Load(bc + x);
    const __m128i gh = _mm_add_epi16(_mm_add_epi16(Load(bu + x), Load(bd + x)), _mm_add_epi16(c, c));
    const __m128i lo = _mm_unpacklo_epi16(gv, gh), hi = _mm_unpackhi_epi16(gv, gh);
    const __m128i mag = _mm_packs_epi32(_mm_madd_epi16(lo, lo), _mm_madd_epi16(hi, hi));
    const __m128i strong = _mm_cmpgt_epi16(mag, threshold);
    if (!_mm_movemask_epi8(strong)) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_setzero_si128());
      continue;
    }
    // Table lookups only for runs with a pixel that passes, then without a
    // branch per pixel: the horizontal step's ranges keep every index inside
    // the table, and the lanes that fail are masked to 0. madd forms
    // row * 512 + column in 32 bits.
    const __m128i row = _mm_srai_epi16(_mm_add_epi16(gv, bias), 2);
    const __m128i col = _mm_srai_epi16(_mm_add_epi16(gh, bias), 2);
    const __m128i scale = _mm_set1_epi32(int32_t(kDirectionTableSide) << 16 | 1);
    alignas(16) int32_t index[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_madd_epi16(_mm_unpacklo_epi16(col, row), scale));
    _mm_store_si128(reinterpret_cast<__m128i*>(index + 4), _mm_madd_epi16(_mm_unpackhi_epi16(col, row), scale));
    const __m128i codes = _mm_setr_epi16(table[index[0]], table[index[1]], table[index[2]], table[index[3]],
                                         table[index[4]], table[index[5]], table[index[6]], table[index[7]]);
    const __m128i masked = _mm_and_si128(codes, strong);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(masked, masked));
  }
  GradientSpan_C(rows, table, out, x, w);
}

void Vote_SSE2(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint32_t w, uint8_t* weight,
               uint8_t* vote) {
  const uint32_t end = End16(w);
  VoteSpan_C(up, mid, down, w, weight, vote, 0, 1);
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi8(2);
  uint32_t x = 1;
  for (; x < end; x += 16) {
    const __m128i c = Load(mid + x);
    if (AllZero(c)) {
      Store(weight + x, two);
      Store(vote + x, zero);
      continue;
    }
    const __m128i q[9] = {Load(up + x - 1),   Load(up + x),   Load(up + x + 1),
                          Load(mid + x - 1),  c,              Load(mid + x + 1),
                          Load(down + x - 1), Load(down + x), Load(down + x + 1)};
    __m128i any = zero, none = zero;  // none: minus the count of empty window bytes
#pragma GCC unroll 9
    for (const __m128i& v : q) {
      any = _mm_or_si128(any, v);
      none = _mm_add_epi8(none, _mm_cmpeq_epi8(v, zero));
    }
    const __m128i total = _mm_add_epi8(_mm_set1_epi8(9), none);
    __m128i distinct = zero, max = zero, best = zero;
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
      const __m128i bit = _mm_set1_epi8(char(1 << b));
      const __m128i has = _mm_cmpeq_epi8(_mm_and_si128(any, bit), bit);
      // A code in no window of the run has count 0 everywhere.
      if (!_mm_movemask_epi8(has)) continue;
      distinct = _mm_sub_epi8(distinct, has);
      __m128i count = zero;
#pragma GCC unroll 9
      for (const __m128i& v : q) count = _mm_sub_epi8(count, _mm_cmpeq_epi8(v, bit));
      // Strictly more: ties keep the lower code.
      const __m128i more = _mm_cmpgt_epi8(count, max);
      max = _mm_max_epu8(max, count);
      best = Select(more, bit, best);
    }
    const __m128i edge = _mm_xor_si128(_mm_cmpeq_epi8(c, zero), _mm_set1_epi8(-1));
    const __m128i noisy = _mm_and_si128(edge, _mm_cmpgt_epi8(distinct, _mm_set1_epi8(3)));
    const __m128i keep = _mm_cmpgt_epi8(total, _mm_add_epi8(max, max));
    const __m128i voted = Select(keep, c, best);
    Store(weight + x, _mm_andnot_si128(noisy, two));
    Store(vote + x, _mm_andnot_si128(noisy, _mm_and_si128(edge, voted)));
  }
  VoteSpan_C(up, mid, down, w, weight, vote, x, w);
}

void Continuity_SSE2(const uint8_t* voteUp, const uint8_t* vote, const uint8_t* voteDown, uint32_t w,
                     uint8_t* code, uint8_t* weight) {
  const uint32_t end = End16(w);
  ContinuitySpan_C(voteUp, vote, voteDown, w, code, weight, 0, 1);
  const __m128i zero = _mm_setzero_si128(), nonEdge = _mm_set1_epi8(char(kNonEdge));
  const uint8_t* votes[3] = {voteUp, vote, voteDown};
  uint32_t x = 1;
  for (; x < end; x += 16) {
    const __m128i v = Load(vote + x), old = Load(code + x);
    // Unconfirmed: a former edge pixel loses its weight.
    const __m128i lost = _mm_xor_si128(_mm_cmpeq_epi8(old, zero), _mm_set1_epi8(-1));
    if (AllZero(v)) {
      Store(code + x, nonEdge);
      Store(weight + x, _mm_andnot_si128(lost, Load(weight + x)));
      continue;
    }
    // The neighbour bits whose vote is not 0, against the bits along the edge.
    __m128i voted = zero;
#pragma GCC unroll 8
    for (int n = 0; n < 8; ++n) {
      const NeighbourOffset o = NeighbourOffsetTable[n];
      const __m128i q = Load(votes[1 + o.Dy] + x + o.Dx);
      voted = _mm_or_si128(voted, _mm_andnot_si128(_mm_cmpeq_epi8(q, zero), _mm_set1_epi8(char(1 << n))));
    }
    const __m128i unconfirmed = _mm_cmpeq_epi8(_mm_and_si128(voted, MaskOf(v)), zero);
    Store(code + x, Select(unconfirmed, nonEdge, v));
    Store(weight + x, _mm_andnot_si128(_mm_and_si128(unconfirmed, lost), Load(weight + x)));
  }
  ContinuitySpan_C(voteUp, vote, voteDown, w, code, weight, x, w);
}

// Eight pixels of one half of a 16-pixel run, in 16 bits: sum the sum of
// the neighbours along the edge, m their bits, four the lanes that average
// four.
inline __m128i SmoothHalf(__m128i sum, __m128i c, __m128i m, __m128i four, __m128i weight) {
  const __m128i mean2 = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(1)), 1);
  const __m128i mean4 = _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(2)), 2);
  const __m128i mean = Select(four, mean4, mean2);
  const __m128i d = _mm_sub_epi16(mean, c);
  const __m128i far = _mm_cmpgt_epi16(_mm_max_epi16(d, _mm_sub_epi16(_mm_setzero_si128(), d)), _mm_set1_epi16(50));
  const __m128i skip = _mm_or_si128(far, _mm_cmpeq_epi16(m, _mm_setzero_si128()));
  const __m128i c4 = _mm_slli_epi16(c, 2);
  const __m128i out =
      _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(c4, _mm_mullo_epi16(weight, d)), _mm_set1_epi16(2)), 2);
  return Select(skip, c, out);
}

void Smooth_SSE2(const uint8_t* s, intptr_t pitch, uint32_t w, const uint8_t* code, const uint8_t* weight,
                 uint8_t* d) {
  const uint32_t end = End16(w);
  SmoothSpan_C(s, pitch, w, code, weight, d, 0, 1);
  const __m128i zero = _mm_setzero_si128();
  uint32_t x = 1;
  for (; x < end; x += 16) {
    const __m128i cv = Load(code + x), m = MaskOf(cv);
    const __m128i c = Load(s + x);
    if (AllZero(m)) {
      Store(d + x, c);
      continue;
    }
    // Each neighbour's bytes where the edge selects it, added in 16 bits.
    __m128i lo = zero, hi = zero;
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) {
      const NeighbourOffset o = NeighbourOffsetTable[b];
      const __m128i bit = _mm_set1_epi8(char(1 << b));
      const __m128i v = _mm_and_si128(Load(s + o.Dy * pitch + intptr_t(x) + o.Dx),
                                      _mm_cmpeq_epi8(_mm_and_si128(m, bit), bit));
      lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(v, zero));
      hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(v, zero));
    }
    // The in-between directions (2, 8, 32, 128) select four neighbours.
    const __m128i inBetween = _mm_and_si128(cv, _mm_set1_epi8(char(kInBetweenDirections)));
    const __m128i four = _mm_xor_si128(_mm_cmpeq_epi8(inBetween, zero), _mm_set1_epi8(-1));
    const __m128i wv = Load(weight + x);
    const __m128i outLo = SmoothHalf(lo, _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(m, zero),
                                     _mm_unpacklo_epi8(four, four), _mm_unpacklo_epi8(wv, zero));
    const __m128i outHi = SmoothHalf(hi, _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(m, zero),
                                     _mm_unpackhi_epi8(four, four), _mm_unpackhi_epi8(wv, zero));
    Store(d + x, _mm_packus_epi16(outLo, outHi));
  }
  SmoothSpan_C(s, pitch, w, code, weight, d, x, w);
}

// A code with its two adjacent bins (1 and 128 are adjacent), per byte.
inline uint8_t Widened(uint8_t c) {
  return uint8_t(c | uint8_t(c << 1 | c >> 7) | uint8_t(c >> 1 | c << 7));
}
inline __m128i Widened(__m128i c) {
  const __m128i left = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c, 1), _mm_set1_epi8(char(0xfe))),
                                    _mm_and_si128(_mm_srli_epi16(c, 7), _mm_set1_epi8(1)));
  const __m128i right = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(c, 1), _mm_set1_epi8(0x7f)),
                                     _mm_and_si128(_mm_slli_epi16(c, 7), _mm_set1_epi8(char(0x80))));
  return _mm_or_si128(c, _mm_or_si128(left, right));
}
// bit where a AND b is not 0.
inline __m128i LinkBit(__m128i a, __m128i b, uint8_t bit) {
  return _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(a, b), _mm_setzero_si128()), _mm_set1_epi8(char(bit)));
}

// The link bits of one pixel gathered from the pairs that the links rule
// tests from the pixel itself (right and the row below) and from its left
// and upper neighbours; up, y and down are the code rows around it, w the
// width and w16 the last centre column plus one.
uint8_t LinkAt(const uint8_t* up, const uint8_t* y, const uint8_t* down, int32_t x, int32_t w, int32_t w16) {
  const uint8_t c = y[x], cx = Widened(c);
  const bool left = x >= 1, right = x + 1 < w;
  uint8_t link = 0;
  if (right && (cx & y[x + 1])) link |= NEIGHBOUR_RIGHT;
  if (left && (cx & down[x - 1])) link |= NEIGHBOUR_DOWN_LEFT;
  if (cx & down[x]) link |= NEIGHBOUR_DOWN;
  if (right && (cx & down[x + 1])) link |= NEIGHBOUR_DOWN_RIGHT;
  if (left && (Widened(y[x - 1]) & c)) link |= NEIGHBOUR_LEFT;
  if (x + 1 < w16 && (Widened(up[x + 1]) & c)) link |= NEIGHBOUR_UP_RIGHT;
  if (Widened(up[x]) & c) link |= NEIGHBOUR_UP;
  if (left && (Widened(up[x - 1]) & c)) link |= NEIGHBOUR_UP_LEFT;
  return link;
}

void LinkRow(const uint8_t* up, const uint8_t* y, const uint8_t* down, int32_t w, int32_t w16, uint8_t* link) {
  link[0] = LinkAt(up, y, down, 0, w, w16);
  int32_t x = 1;
  for (; x + 17 <= w16; x += 16) {
    const __m128i c = Load(y + x), cx = Widened(c);
    __m128i l = LinkBit(cx, Load(y + x + 1), NEIGHBOUR_RIGHT);
    l = _mm_or_si128(l, LinkBit(cx, Load(down + x - 1), NEIGHBOUR_DOWN_LEFT));
    l = _mm_or_si128(l, LinkBit(cx, Load(down + x), NEIGHBOUR_DOWN));
    l = _mm_or_si128(l, LinkBit(cx, Load(down + x + 1), NEIGHBOUR_DOWN_RIGHT));
    l = _mm_or_si128(l, LinkBit(Widened(Load(y + x - 1)), c, NEIGHBOUR_LEFT));
    l = _mm_or_si128(l, LinkBit(Widened(Load(up + x + 1)), c, NEIGHBOUR_UP_RIGHT));
    l = _mm_or_si128(l, LinkBit(Widened(Load(up + x)), c, NEIGHBOUR_UP));
    l = _mm_or_si128(l, LinkBit(Widened(Load(up + x - 1)), c, NEIGHBOUR_UP_LEFT));
    Store(link + x, l);
  }
  for (; x < w16; ++x) link[x] = LinkAt(up, y, down, x, w, w16);
}

// One update of a run on its 16 target bytes: a non-edge target takes the
// code of a full pixel. c and full are shifted so that lane j holds the
// pixel that targets column x0 + j.
inline __m128i Hand(__m128i target, __m128i c, __m128i full) {
  const __m128i take = _mm_and_si128(_mm_cmpeq_epi8(target, _mm_set1_epi8(char(kNonEdge))), full);
  return Select(take, c, target);
}
inline void HandOne(uint8_t* target, uint8_t c, bool full) {
  *target = *target == kNonEdge && full ? c : *target;
}

// The widening: links gathered per pixel from the codes as the continuity
// left them, then the spreading run by run, each of the nine updates on the
// run's aligned 16 target bytes, with the one pixel that reaches past them
// (left of column x0, right of column x0 + 15) handed on alone.
void Widening_SSE2(const EdgeSmoothArgs& a) {
  const EdgeWindow& win = a.Window;
  const int32_t w = int32_t(a.Width), w16 = w & ~15;
  if (w16 < 16) return;
  auto code = [&](int32_t y) { return a.CodeMap + intptr_t(y + win.Above) * a.AlignedPitch; };
  auto map = [&](uint8_t* m, int32_t y) { return m + intptr_t(y + win.Above + 1) * a.AlignedPitch; };
  const RowRange rows = win.Spreading();
  // Links and snapshot of each spreading row, before any spreading.
  for (int32_t y = rows.From; y <= rows.To; ++y) {
    LinkRow(code(y - 1), code(y), code(y + 1), w, w16, map(a.LinkMap, y));
    std::memcpy(map(a.VoteMap, y), code(y), a.Width);
  }
  const __m128i nonEdge = _mm_set1_epi8(char(kNonEdge));
  for (int32_t y = rows.From; y <= rows.To; ++y) {
    const uint8_t* snap = map(a.VoteMap, y);
    const uint8_t* link = map(a.LinkMap, y);
    // The previous run's last pixel hands on to this run's first column
    // in each of the three rows; carried in a register, not stored, so the
    // run's loads never wait on a byte store.
    uint8_t carryCode = kNonEdge;
    bool carryFull = false;
    for (int32_t x0 = 0; x0 < w16; x0 += 16) {
      const __m128i c = Load(snap + x0);
      // A run of non-edge pixels changes nothing of its own.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(c, nonEdge)) == 0xffff) {
        for (int32_t dy = -1; dy <= 1; ++dy) HandOne(code(y + dy) + x0, carryCode, carryFull);
        carryFull = false;
        continue;
      }
      const __m128i m = MaskOf(c);
      const __m128i full = _mm_cmpeq_epi8(_mm_and_si128(Load(link + x0), m), m);
      const int fullBits = _mm_movemask_epi8(full);
      const __m128i cFromRight = _mm_srli_si128(c, 1), fullFromRight = _mm_srli_si128(full, 1);
      const __m128i cFromLeft = _mm_or_si128(_mm_slli_si128(c, 1), _mm_cvtsi32_si128(carryCode));
      const __m128i fullFromLeft = _mm_or_si128(_mm_slli_si128(full, 1), _mm_cvtsi32_si128(carryFull ? 0xff : 0));
      const bool spillLeft = x0 >= 1;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        uint8_t* row = code(y + dy) + x0;
        // The carried hand-on belongs to the previous run: first.
        __m128i t = Hand(Load(row), cFromLeft, _mm_and_si128(fullFromLeft, _mm_cvtsi32_si128(0xff)));
        t = Hand(t, cFromRight, fullFromRight);  // the pixels' left neighbours
        if (dy == 0) {
          t = Select(full, t, nonEdge);  // the centre: a missing link drops the code
        } else {
          t = Hand(t, c, full);
        }
        // The pixels' right neighbours (the first lane's is already done).
        t = Hand(t, cFromLeft, _mm_andnot_si128(_mm_cvtsi32_si128(0xff), fullFromLeft));
        Store(row, t);
        if (spillLeft) HandOne(row - 1, snap[x0], fullBits & 1);
      }
      carryCode = snap[x0 + 15];
      carryFull = (fullBits & 0x8000) != 0;
    }
    if (w16 < w)
      for (int32_t dy = -1; dy <= 1; ++dy) HandOne(code(y + dy) + w16, carryCode, carryFull);
  }
}

}  // namespace

const EdgeRowKernels kEdgeRowKernels_SSE2 = {HorizontalStep_SSE2, Gradient_SSE2, Vote_SSE2, Continuity_SSE2,
                                             Widening_SSE2,      Smooth_SSE2};

void EdgeDirection_SSE2(const EdgeDirectionArgs& a) { RunEdgeDirection(a, kEdgeRowKernels_SSE2); }
void EdgeSmooth_SSE2(const EdgeSmoothArgs& a) { RunEdgeSmooth(a, kEdgeRowKernels_SSE2); }

}  // namespace TalZorvex
