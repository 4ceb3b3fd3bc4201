// SSE2 bob conversions from planar 4:2:0 to YUY2: 16 pixel pairs per step,
// the rebuilt rows by the byte average, then the rest of each row by the
// portable pair rule from the same rows. Both fields take the kept field's
// chroma rows, so the bottom field differs in chroma from its portable twin.
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/planar420_to_yuy2_bob.h"
#include "pixconv/sse2/vec_sse2.h"
#include "pixconv/yuy2_bob_walk.h"

using namespace pixconv;

namespace {

constexpr size_t kPrefetchAhead = 256;

struct PackRowYUY2Sse2 {
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                  uint32_t pairs) const {
    StepsThenTail<16>(
        pairs,
        [&](uint32_t q) {
          Prefetch(y, 2 * size_t{q} + kPrefetchAhead);
          Prefetch(u, q + kPrefetchAhead / 2);
          Prefetch(v, q + kPrefetchAhead / 2);
          const __m128i cu = Load16(u, q), cv = Load16(v, q);
          const __m128i c0 = _mm_unpacklo_epi8(cu, cv), c1 = _mm_unpackhi_epi8(cu, cv);
          const __m128i y0 = Load16(y, 2 * size_t{q}), y1 = Load16(y, 2 * size_t{q} + 16);
          uint8_t* g = dst + 4 * size_t{q};
          StoreU16(g, _mm_unpacklo_epi8(y0, c0));
          StoreU16(g + 16, _mm_unpackhi_epi8(y0, c0));
          StoreU16(g + 32, _mm_unpacklo_epi8(y1, c1));
          StoreU16(g + 48, _mm_unpackhi_epi8(y1, c1));
        },
        [&](uint32_t q) { PackPair<OrderYUY2>(dst, y, u, v, q); });
  }
};

void Bob(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
         const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
         int32_t height, BobField field) {
  if (RowCount(height) < 4)
    return ConvPlanar420ToYUY2_SSE2(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                    width, height);
  WalkPlanarToYUY2Bob(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width, height,
                      field, BobChroma::FieldRows, PackRowYUY2Sse2{});
}

}  // namespace

void ConvPlanar420ToYUY2BobTop_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                    int32_t srcUVStride, uint32_t width, int32_t height) {
  Bob(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height, BobField::Top);
}

void ConvPlanar420ToYUY2BobBottom_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                       const uint8_t* srcU, const uint8_t* srcV,
                                       int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                                       int32_t height) {
  Bob(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height,
      BobField::Bottom);
}
