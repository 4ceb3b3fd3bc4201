// The picture walk of the bob conversions from planar 4:2:0 to YUY2, shared
// by every tier: one field's luma rows kept, the other field's rows rebuilt
// as the mean of the kept rows above and below. The tier passes in how it
// packs one row, as for the other planar to packed walks.
#pragma once

#include "pixconv/conv420_walk.h"

namespace pixconv {
namespace {

enum class BobField { Top, Bottom };

// Which chroma rows a bob output row takes.
enum class BobChroma {
  // Output row pairs 0 and 1 take chroma row 0, pairs 2 and 3 chroma row 2,
  // and so on (the chroma of the kept field); the last pair takes the row
  // after the one of the pair before it.
  FieldRows,
  // Output row 2k takes chroma row k; the rebuilt row 2k+1 the mean of chroma
  // rows k and k+2 (chroma row k alone on the last rebuilt row); the last pair
  // the last chroma row. The portable bottom-field kernel's rule; its SSE2
  // twin takes FieldRows, so the two tiers differ in chroma there.
  Staggered,
};

// Defined for n = |height| >= 4; an odd last row is left alone. A negative
// height stores the destination bottom-up.
template <typename PackRow>
inline void WalkPlanarToYUY2Bob(uint8_t* dst, int32_t dstStride, const PlanarSource& s,
                                uint32_t width, int32_t height, BobField field, BobChroma chroma,
                                PackRow packRow) {
  const uint32_t n = RowCount(height), pairRows = n / 2, pairs = width / 2;
  if (pairRows < 2 || pairs == 0) return;
  const RowWalk<uint8_t> d = Walk(dst, dstStride, n, height < 0);
  const uint32_t first = field == BobField::Bottom ? 1 : 0;
  for (uint32_t k = 0; k + 1 < pairRows; ++k) {
    const RowPlain kept{s.Y(2 * k + first)};
    const RowMean rebuilt{s.Y(2 * k + first), s.Y(2 * k + 2 + first)};
    if (chroma == BobChroma::FieldRows) {
      const uint32_t j = 2 * (k / 2);
      packRow(d.Row(2 * k), kept, s.U(j), s.V(j), pairs);
      packRow(d.Row(2 * k + 1), rebuilt, s.U(j), s.V(j), pairs);
    } else {
      packRow(d.Row(2 * k), kept, s.U(k), s.V(k), pairs);
      if (k + 2 < pairRows)
        packRow(d.Row(2 * k + 1), rebuilt, RowMean{s.U(k).p, s.U(k + 2).p},
                RowMean{s.V(k).p, s.V(k + 2).p}, pairs);
      else
        packRow(d.Row(2 * k + 1), rebuilt, s.U(k), s.V(k), pairs);
    }
  }
  const uint32_t last = pairRows - 1;
  const RowPlain lastKept{s.Y(2 * last + first)};
  const uint32_t j = chroma == BobChroma::FieldRows ? 2 * ((pairRows - 2) / 2) + 1 : last;
  packRow(d.Row(2 * last), lastKept, s.U(j), s.V(j), pairs);
  packRow(d.Row(2 * last + 1), lastKept, s.U(j), s.V(j), pairs);
}

}  // namespace
}  // namespace pixconv
