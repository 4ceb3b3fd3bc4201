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

// (3 near + far) >> 2 on 16-bit lanes.
inline __m128i Weigh31(__m128i nearer, __m128i farther) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(nearer, nearer), _mm_add_epi16(nearer, farther)),
                        2);
}

// Samples j to j + 7 of one chroma row filtered across for the pixels
// 2j + 1 + 2m (odd) and 2j + 2 + 2m (even). atRowEnd: sample j + 8 lies past
// the row and sample j + 7 stands in for it.
struct AcrossSSE2 {
  __m128i odd, even;
};
inline AcrossSSE2 FilterAcross(const uint8_t* row, uint32_t j, bool atRowEnd) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = LoadU8Bytes(row + j);
  const __m128i b = atRowEnd
                        ? _mm_or_si128(_mm_srli_epi64(a, 8), _mm_slli_epi64(_mm_srli_epi64(a, 56), 56))
                        : LoadU8Bytes(row + j + 1);
  const __m128i a16 = _mm_unpacklo_epi8(a, zero), b16 = _mm_unpacklo_epi8(b, zero);
  return {Weigh31(a16, b16), Weigh31(b16, a16)};
}

// One plane's chroma of the sixteen pixels 2j + 1 to 2j + 16, in pixel
// order: lo for the first eight, hi for the last eight.
struct Chroma16SSE2 {
  __m128i lo, hi;
};
inline Chroma16SSE2 InterpolateChroma(const uint8_t* upper, const uint8_t* lower, uint32_t j,
                                      bool atRowEnd, bool nearUpper) {
  const AcrossSSE2 t = FilterAcross(upper, j, atRowEnd);
  const AcrossSSE2 d = FilterAcross(lower, j, atRowEnd);
  const __m128i odd = nearUpper ? Weigh31(t.odd, d.odd) : Weigh31(d.odd, t.odd);
  const __m128i even = nearUpper ? Weigh31(t.even, d.even) : Weigh31(d.even, t.even);
  return {_mm_unpacklo_epi16(odd, even), _mm_unpackhi_epi16(odd, even)};
}

// One row between chroma rows (u0, v0) above and (u1, v1) below, nearer the
// upper one when nearUpper. Column 0 and the pairs after the blocks take
// the upper row's sample unfiltered; the pairs (2j + 1, 2j + 2) run up to
// column 2 (width / 2) - 1, so the row ends where the other rows end.
void InterpolatedRowRGB32(uint8_t* dst, const uint8_t* y, const uint8_t* u0, const uint8_t* v0,
                          const uint8_t* u1, const uint8_t* v1, uint32_t width, bool nearUpper) {
  const uint32_t pairs = width / 2;
  if (pairs == 0) return;
  const PackRGB32 pack;
  const StoreSSE2<PackRGB32> store(pack);
  pack(dst, ConvertPixel(y[0], LookUpChroma(u0[0], v0[0])), y[0]);
  StepsThenTail<8>(
      pairs,
      [&](uint32_t j) {
        // The last pair of the row has one pixel only; in the last block
        // that leaves fifteen, and the luma is loaded from one byte before
        // so as not to read past the row.
        const bool atRowEnd = j + 8 == pairs;
        const Chroma16SSE2 u = InterpolateChroma(u0, u1, j, atRowEnd, nearUpper);
        const Chroma16SSE2 v = InterpolateChroma(v0, v1, j, atRowEnd, nearUpper);
        const PixelTermsSSE2 t{ChromaTermsOfSSE2(u.lo, v.lo), ChromaTermsOfSSE2(u.hi, v.hi)};
        const size_t x = 2 * static_cast<size_t>(j) + 1;
        const __m128i y16 = atRowEnd ? _mm_srli_si128(LoadU16(y + x - 1), 1) : LoadU16(y + x);
        store(dst + 4 * x, ConvertPixels16SSE2(y16, t), y16, atRowEnd ? 15 : 16);
      },
      [&](uint32_t j) {
        const ChromaTerms c = LookUpChroma(u0[j], v0[j]);
        const size_t x = 2 * static_cast<size_t>(j) + 1;
        pack(dst + 4 * x, ConvertPixel(y[x], c), y[x]);
        if (j + 1 < pairs) pack(dst + 4 * (x + 1), ConvertPixel(y[x + 1], c), y[x + 1]);
      });
}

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
    for (uint32_t r = 1; r + 5 <= 2 * rowPairs; ++r) {
      const uint32_t i = (r - 1) / 2;
      InterpolatedRowRGB32(out.Row(r), luma.Row(r), chromaU.Row(i), chromaV.Row(i),
                           chromaU.Row(i + 1), chromaV.Row(i + 1), width, r % 2 == 1);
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
