// SSE2 YUV-to-RGB kernels: blocks of sixteen pixels by the vector
// computation, at most seven pixel pairs a row by the table form; the
// RGB24 kernel's first and last row pairs wholly by the table form, and the
// RGB32 kernel with chroma interpolated in its inner rows.
#include "pixconv/sse2/yuv_to_rgb_sse2.h"

#include "pixconv/yuv_to_rgb.h"

using namespace pixconv;

#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

namespace {

template <class Pack>
void Planar420ToRgbSSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  const Pack pack{};
  Planar420ToRgb<8>(PIXCONV_YUV420_ARGS, pack, Block420SSE2<Pack>(pack));
}

template <class Order, class Pack>
void Packed422ToRgbSSE2(PIXCONV_YUV422_TO_RGB_PARAMS) {
  const Pack pack{};
  Packed422ToRgb<8, Order>(PIXCONV_YUV422_ARGS, pack, Block422SSE2<Order, Pack>(pack));
}

// ---- Interpolated chroma --------------------------------------------------------

// (3 near + far) >> 2 on 16-bit lanes, from sum = near + far, which the
// two weightings of one pair of values share.
inline __m128i Weigh31(__m128i nearer, __m128i sum) {
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_add_epi16(nearer, nearer)), 2);
}

// Samples j to j + 7 of one chroma row filtered across for the pixels
// 2j + 1 + 2m (odd) and 2j + 2 + 2m (even). atRowEnd: sample j + 8 lies past
// the row and sample j + 7 stands in for it.
struct AcrossSSE2 {
  __m128i odd, even;
};
inline AcrossSSE2 FilterAcross(const uint8_t* row, uint32_t j, bool atRowEnd) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = LoadU8(row + j);
  const __m128i b = atRowEnd
                        ? _mm_or_si128(_mm_srli_epi64(a, 8), _mm_slli_epi64(_mm_srli_epi64(a, 56), 56))
                        : LoadU8(row + j + 1);
  const __m128i a16 = _mm_unpacklo_epi8(a, zero), b16 = _mm_unpacklo_epi8(b, zero);
  const __m128i sum = _mm_add_epi16(a16, b16);
  return {Weigh31(a16, sum), Weigh31(b16, sum)};
}
inline AcrossSSE2 Sum(const AcrossSSE2& t, const AcrossSSE2& d) {
  return {_mm_add_epi16(t.odd, d.odd), _mm_add_epi16(t.even, d.even)};
}

// One plane's chroma of the sixteen pixels 2j + 1 to 2j + 16 of a row, in
// pixel order (lo the first eight, hi the last eight): filtered down 3:1
// towards `nearer`, the across result of the nearer chroma row, with `sum`
// that of both rows.
struct Chroma16SSE2 {
  __m128i lo, hi;
};
inline Chroma16SSE2 FilterDown(const AcrossSSE2& nearer, const AcrossSSE2& sum) {
  const __m128i odd = Weigh31(nearer.odd, sum.odd), even = Weigh31(nearer.even, sum.even);
  return {_mm_unpacklo_epi16(odd, even), _mm_unpackhi_epi16(odd, even)};
}

// The rows between chroma rows i (u0, v0) and i + 1 (u1, v1): row 2i + 1,
// nearer the upper one, and row 2i + 2 unless it is not interpolated (dst2
// null). Both take their chroma from the same across results. Column 0
// and the pairs after the blocks take sample j of row i unfiltered; the
// pairs (2j + 1, 2j + 2) run up to column 2 (width / 2) - 1, so the rows
// end where the other rows end.
class InterpolatedRowsRGB32 {
 public:
  InterpolatedRowsRGB32(uint8_t* dst1, uint8_t* dst2, const uint8_t* y1, const uint8_t* y2,
                        const uint8_t* u0, const uint8_t* v0, const uint8_t* u1, const uint8_t* v1)
      : dst_{dst1, dst2}, y_{y1, y2}, u0_(u0), v0_(v0), u1_(u1), v1_(v1) {}

  void Convert(uint32_t width) const {
    const uint32_t pairs = width / 2;
    if (pairs == 0) return;
    const ChromaTerms c0 = LookUpChroma(u0_[0], v0_[0]);
    for (int r = 0; r < Rows(); ++r) pack_(dst_[r], ConvertPixel(y_[r][0], c0), y_[r][0]);
    StepsThenTail<8>(
        pairs, [&](uint32_t j) { Block(j, j + 8 == pairs); },
        [&](uint32_t j) { TailPair(j, j + 1 == pairs); });
  }

 private:
  int Rows() const { return dst_[1] ? 2 : 1; }

  // atRowEnd: the block holds the row's last pair, which has one pixel, so
  // fifteen pixels are written and the luma is loaded from one byte before
  // so as not to read past the row.
  void Block(uint32_t j, bool atRowEnd) const {
    const AcrossSSE2 ut = FilterAcross(u0_, j, atRowEnd), ud = FilterAcross(u1_, j, atRowEnd);
    const AcrossSSE2 vt = FilterAcross(v0_, j, atRowEnd), vd = FilterAcross(v1_, j, atRowEnd);
    const AcrossSSE2 uSum = Sum(ut, ud), vSum = Sum(vt, vd);
    const size_t x = 2 * static_cast<size_t>(j) + 1;
    for (int r = 0; r < Rows(); ++r) {
      const Chroma16SSE2 u = FilterDown(r == 0 ? ut : ud, uSum);
      const Chroma16SSE2 v = FilterDown(r == 0 ? vt : vd, vSum);
      const PixelTermsSSE2 t{ChromaTermsOfSSE2(u.lo, v.lo), ChromaTermsOfSSE2(u.hi, v.hi)};
      if (atRowEnd) {
        const __m128i y16 = _mm_srli_si128(LoadU16(y_[r] + x - 1), 1);
        store_(dst_[r] + 4 * x, ConvertPixels16SSE2(y16, t), y16, 15);
      } else {
        const __m128i y16 = LoadU16(y_[r] + x);
        store_(dst_[r] + 4 * x, ConvertPixels16SSE2(y16, t), y16, 16);
      }
    }
  }

  void TailPair(uint32_t j, bool last) const {
    const ChromaTerms c = LookUpChroma(u0_[j], v0_[j]);
    const size_t x = 2 * static_cast<size_t>(j) + 1;
    for (int r = 0; r < Rows(); ++r) {
      pack_(dst_[r] + 4 * x, ConvertPixel(y_[r][x], c), y_[r][x]);
      if (!last) pack_(dst_[r] + 4 * (x + 1), ConvertPixel(y_[r][x + 1], c), y_[r][x + 1]);
    }
  }

  uint8_t* dst_[2];
  const uint8_t* y_[2];
  const uint8_t *u0_, *v0_, *u1_, *v1_;
  PackRGB32 pack_;
  StoreSSE2<PackRGB32> store_{pack_};
};

}  // namespace

// With K row pairs: rows 1 to 2K - 5 interpolated, row 0 and the last two
// row pairs plain. Fewer than three row pairs leave no row to interpolate.
void ConvPlanar420ToRGB32_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  const uint32_t rows = RowCount(height);
  const uint32_t rowPairs = rows / 2;
  const RowWalk<uint8_t> out = Walk(dst, dstStride, rows, height < 0);
  const RowWalk<const uint8_t> luma{srcY, srcYStride, rows};
  const RowWalk<const uint8_t> chromaU{srcU, srcUVStride, rowPairs};
  const RowWalk<const uint8_t> chromaV{srcV, srcUVStride, rowPairs};
  const PackRGB32 pack;
  const Block420SSE2<PackRGB32> block(pack);
  auto plain = [&](uint32_t r0, uint32_t r1, uint32_t k) {
    ConvertRowPair420<8, 1>(RowPair420{out.Row(r0), out.Row(r1), luma.Row(r0), luma.Row(r1),
                                       chromaU.Row(k), chromaV.Row(k)},
                            width, pack, block);
  };

  if (rowPairs >= 3) {
    plain(0, 0, 0);  // row 0 by itself: given as both rows of the pair
    // Rows 2i + 1 and 2i + 2 lie between chroma rows i and i + 1; the last
    // interpolated row, 2K - 5, has no partner.
    for (uint32_t i = 0; i + 3 <= rowPairs; ++i) {
      const uint32_t r = 2 * i + 1;
      const bool both = i + 4 <= rowPairs;
      InterpolatedRowsRGB32(out.Row(r), both ? out.Row(r + 1) : nullptr, luma.Row(r),
                            both ? luma.Row(r + 1) : nullptr, chromaU.Row(i), chromaV.Row(i),
                            chromaU.Row(i + 1), chromaV.Row(i + 1))
          .Convert(width);
    }
  }
  for (uint32_t k = rowPairs >= 2 ? rowPairs - 2 : 0; k < rowPairs; ++k) plain(2 * k, 2 * k + 1, k);
}

void ConvPlanar420ToRGB24_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  const PackRGB24 pack;
  const Block420SSE2<PackRGB24> block(pack);
  const PortableBlock420<1, PackRGB24> portable{pack};
  ForEachRowPairPlanar420(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, height,
                          [&](const RowPair420& rp, uint32_t k, uint32_t rowPairs) {
                            if (k == 0 || k + 1 == rowPairs) {
                              ConvertRowPair420<1, 1>(rp, width, pack, portable);
                            } else {
                              ConvertRowPair420<8, 1>(rp, width, pack, block);
                            }
                          });
}

void ConvPlanar420ToRGB565_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbSSE2<PackRGB565>(PIXCONV_YUV420_ARGS);
}
void ConvPlanar420ToRGB555_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbSSE2<PackRGB555>(PIXCONV_YUV420_ARGS);
}
void ConvPlanar420ToRGB32LumaAlpha_SSE2(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbSSE2<PackRGB32LumaAlpha>(PIXCONV_YUV420_ARGS);
}

#define PIXCONV_PACKED422_TO_RGB_SSE2_ONE(Src, Layout)                      \
  void Conv##Src##To##Layout##_SSE2(PIXCONV_YUV422_TO_RGB_PARAMS) {         \
    Packed422ToRgbSSE2<Order##Src, Pack##Layout>(PIXCONV_YUV422_ARGS);      \
  }
#define PIXCONV_PACKED422_TO_RGB_SSE2(Src)      \
  PIXCONV_PACKED422_TO_RGB_SSE2_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_SSE2_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_SSE2_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_SSE2_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_SSE2(YUY2)
PIXCONV_PACKED422_TO_RGB_SSE2(UYVY)
