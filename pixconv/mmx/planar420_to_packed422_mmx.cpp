// MMX planar 4:2:0 to packed 4:2:2: 16 pixels per step, U and V interleaved
// by byte unpacking, then luma with the chroma bytes in the order's place.
// The blends of the steps are the MMX forms (0 to 2 below the exact blend,
// the edge chroma means 0 to 1 below); the tail pairs are exact.
#include "pixconv/conv420_walk.h"
#include "pixconv/mmx/fetch_mmx.h"
#include "pixconv/pixel_conv_install.h"
#include "pixconv/planar420_to_packed422.h"

using namespace pixconv;

namespace {

// Packs one output row. A pair is two pixels: two luma bytes and one byte each of U and V, making
// 4 output bytes.
template <typename Order>
struct PackRowMMX {
  // Luma and the two chroma rows have separate types so that a walk can combine, say, plain luma
  // with averaged chroma. The matching Load8 overload does the averaging or blending as it loads.
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                  uint32_t pairs) const {
    // The step count is in pairs, not pixels. A row of 20 pixels has 10 pairs: one step covers
    // pairs 0 to 7, and PackPair handles 8 and 9.
    StepsThenTail<8>(
        pairs,
        [&](uint32_t q) {
          // For q = 8 this reads luma at 16 and 24 and chroma at 8, then writes 32 bytes from dst
          // + 32. Widening q to size_t first keeps the products from wrapping at 32 bits.
          StorePairs8<Order>(dst + 4 * size_t{q}, Load8(y, 2 * size_t{q}),
                             Load8(y, 2 * size_t{q} + 8), Load8(u, q), Load8(v, q));
        },
        [&](uint32_t q) { PackPair<Order>(dst, y, u, v, q); });
  }
};

template <typename Order>
void ToPacked(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
              const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
              int32_t height) {
  WalkPlanarToPackedRepeat(dst, dstStride, PlanarSource{srcY, srcU, srcV, srcYStride, srcUVStride},
                           width, height, PackRowMMX<Order>{});
  // PackRowMMX leaves the MMX state in use after its rows, so it is emptied here once, after the
  // whole walk, before the caller can run x87 code.
  _mm_empty();
}

template <typename Order>
void ToPackedBlend(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
                   const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                   int32_t height) {
  // The row functor is the same as in ToPacked; only the walk differs, and the row types it passes
  // decide what gets blended.
  WalkPlanarToPackedBlend(dst, dstStride, PlanarSource{srcY, srcU, srcV, srcYStride, srcUVStride},
                          width, height, PackRowMMX<Order>{});
  _mm_empty();
}

}  // namespace

// name is pasted into the function names and Order picks the byte layout, so each use defines a
// plain kernel and its blend twin with the same signature.
#define PIXCONV_DEFINE_PLANAR_TO_PACKED_MMX(name, Order)                                      \
  void ConvPlanar420To##name##_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,     \
                                   const uint8_t* srcU, const uint8_t* srcV,                \
                                   int32_t srcYStride, int32_t srcUVStride, uint32_t width, \
                                   int32_t height) {                                        \
    ToPacked<Order>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height); \
  }                                                                                          \
  void ConvPlanar420To##name##Blend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, \
                                        const uint8_t* srcU, const uint8_t* srcV,           \
                                        int32_t srcYStride, int32_t srcUVStride,            \
                                        uint32_t width, int32_t height) {                   \
    ToPackedBlend<Order>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width,    \
                         height);                                                            \
  }

// The orders differ only in kLumaFirst and kVFirst, which StorePairs8 reads at compile time. For
// YVYU both are set: chroma is interleaved as v0 u0, then luma goes in front of each byte, giving
// y0 v0 y1 u0.
PIXCONV_DEFINE_PLANAR_TO_PACKED_MMX(YUY2, OrderYUY2)
PIXCONV_DEFINE_PLANAR_TO_PACKED_MMX(YVYU, OrderYVYU)
PIXCONV_DEFINE_PLANAR_TO_PACKED_MMX(UYVY, OrderUYVY)
PIXCONV_DEFINE_PLANAR_TO_PACKED_MMX(VYUY, OrderVYUY)

#undef PIXCONV_DEFINE_PLANAR_TO_PACKED_MMX

// The bob pairs' Plain entries keep the portable kernel on this tier.
void PixconvInstallPlanar420ToPacked422_MMX(PixelConvPair* t) {
  // Each call sets a cell's plain and blend kernels together, so the two must be for the same byte
  // order as the cell.
  PixconvSet(t, PCT_PLANAR420_TO_YUY2, ConvPlanar420ToYUY2_MMX, ConvPlanar420ToYUY2Blend_MMX);
  PixconvSet(t, PCT_PLANAR420_TO_YVYU, ConvPlanar420ToYVYU_MMX, ConvPlanar420ToYVYUBlend_MMX);
  PixconvSet(t, PCT_PLANAR420_TO_UYVY, ConvPlanar420ToUYVY_MMX, ConvPlanar420ToUYVYBlend_MMX);
  PixconvSet(t, PCT_PLANAR420_TO_VYUY, ConvPlanar420ToVYUY_MMX, ConvPlanar420ToVYUYBlend_MMX);
}
