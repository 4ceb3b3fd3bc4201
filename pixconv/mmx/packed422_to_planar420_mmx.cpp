// MMX packed 4:2:2 to planar 4:2:0: 8 pixels per step. Luma and chroma bytes
// are split within each 16-bit lane and packed back with unsigned
// saturation. The plain kernels take the rounded mean of the two rows'
// chroma in 16-bit lanes and give the portable bytes; the blend kernels
// blend the rows in the MMX form and take the MMX mean (0 to 3 below the
// exact result in their steps), and are exact in the tail pairs.
#include "pixconv/conv420_walk.h"
#include "pixconv/mmx/fetch_mmx.h"
#include "pixconv/packed422_to_planar420.h"
#include "pixconv/pixel_conv_install.h"

using namespace pixconv;

namespace {

template <typename Order, bool kMmxMean>
struct UnpackRowsMMX {
  static __m64 Luma(__m64 w) {
    return Order::kLumaFirst ? _mm_and_si64(w, _mm_set1_pi16(0x00FF)) : _mm_srli_pi16(w, 8);
  }
  static __m64 Chroma(__m64 w) {
    return Order::kLumaFirst ? _mm_srli_pi16(w, 8) : _mm_and_si64(w, _mm_set1_pi16(0x00FF));
  }
  // Chroma of one step of both rows as 16-bit lanes, first chroma byte of
  // each group in the even lanes.
  static __m64 ChromaMean(__m64 a, __m64 b) {
    if constexpr (kMmxMean) return Chroma(MeanMmx(a, b));
    return _mm_srli_pi16(_mm_add_pi16(_mm_add_pi16(Chroma(a), Chroma(b)), _mm_set1_pi16(1)), 1);
  }

  template <typename RowA, typename RowB>
  void operator()(uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, const RowA& a, const RowB& b,
                  uint32_t pairs) const {
    uint8_t* const firstChroma = Order::kVFirst ? v : u;
    uint8_t* const secondChroma = Order::kVFirst ? u : v;
    StepsThenTail<4>(
        pairs,
        [&](uint32_t q) {
          const size_t x = 4 * static_cast<size_t>(q);
          const __m64 a0 = Load8(a, x), a1 = Load8(a, x + 8);
          const __m64 b0 = Load8(b, x), b1 = Load8(b, x + 8);
          StoreU8(y0 + 2 * static_cast<size_t>(q), _mm_packs_pu16(Luma(a0), Luma(a1)));
          StoreU8(y1 + 2 * static_cast<size_t>(q), _mm_packs_pu16(Luma(b0), Luma(b1)));
          const __m64 chroma = _mm_packs_pu16(ChromaMean(a0, b0), ChromaMean(a1, b1));
          const __m64 zero = _mm_setzero_si64();
          StoreU4(firstChroma + q,
                  _mm_packs_pu16(_mm_and_si64(chroma, _mm_set1_pi16(0x00FF)), zero));
          StoreU4(secondChroma + q, _mm_packs_pu16(_mm_srli_pi16(chroma, 8), zero));
        },
        [&](uint32_t q) { UnpackPair<Order>(y0, y1, u, v, a, b, q); });
  }
};

template <typename Order>
void ToPlanar(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
              int32_t dstUVStride, const uint8_t* src, int32_t srcStride, uint32_t width,
              int32_t height) {
  WalkPackedToPlanar(PlanarDest{dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride, width,
                     height, UnpackRowsMMX<Order, false>{});
  _mm_empty();
}

template <typename Order>
void ToPlanarBlend(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                   int32_t dstUVStride, const uint8_t* src, int32_t srcStride, uint32_t width,
                   int32_t height) {
  WalkPackedToPlanarBlend(PlanarDest{dstY, dstU, dstV, dstYStride, dstUVStride}, src, srcStride,
                          width, height, UnpackRowsMMX<Order, true>{});
  _mm_empty();
}

}  // namespace

void ConvYUY2ToPlanar420_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                             int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                             uint32_t width, int32_t height) {
  ToPlanar<OrderYUY2>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height);
}

void ConvUYVYToPlanar420_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                             int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                             uint32_t width, int32_t height) {
  ToPlanar<OrderUYVY>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height);
}

void ConvYUY2ToPlanar420Blend_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                                  int32_t dstYStride, int32_t dstUVStride, const uint8_t* src,
                                  int32_t srcStride, uint32_t width, int32_t height) {
  ToPlanarBlend<OrderYUY2>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width,
                           height);
}

void ConvUYVYToPlanar420Blend_MMX(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV,
                                  int32_t dstYStride, int32_t dstUVStride, const uint8_t* src,
                                  int32_t srcStride, uint32_t width, int32_t height) {
  ToPlanarBlend<OrderUYVY>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width,
                           height);
}

// YVYU and VYUY sources keep their portable kernels on this tier.
void PixconvInstallPacked422ToPlanar420_MMX(PixelConvPair* t) {
  PixconvSet(t, PCT_YUY2_TO_PLANAR420, ConvYUY2ToPlanar420_MMX, ConvYUY2ToPlanar420Blend_MMX);
  PixconvSet(t, PCT_UYVY_TO_PLANAR420, ConvUYVYToPlanar420_MMX, ConvUYVYToPlanar420Blend_MMX);
}
