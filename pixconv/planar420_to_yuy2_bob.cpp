// Portable bob conversions from planar 4:2:0 to YUY2, and the family's table
// entries (the Deint slots of the two YUY2 bob pairs).
#include "pixconv/planar420_to_yuy2_bob.h"

#include "pixconv/pixel_conv_install.h"
#include "pixconv/planar420_to_packed422.h"
#include "pixconv/yuy2_bob_walk.h"

using namespace pixconv;

namespace {

// Builds a full-height YUY2 frame from one field of a planar 4:2:0 picture in portable code. The
// two public kernels differ only in the field and chroma mode they hand to Bob, which sends short
// pictures to the plain conversion and the rest to the shared row walk. The walk gets PackRowC as
// its row packer; the fetch types are template parameters, so the packer need not know how a row
// is fetched. The installer writes table entries only when the SSE2 flag is set.
struct PackRowC {
  template <typename Luma, typename ChromaU, typename ChromaV>
  void operator()(uint8_t* dst, const Luma& y, const ChromaU& u, const ChromaV& v,
                  uint32_t pairs) const {
    PackRowScalar<OrderYUY2>(dst, y, u, v, pairs);
  }
};

void Bob(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
         const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
         int32_t height, BobField field, BobChroma chroma) {
  // The test ignores the sign, so heights from -3 to 3 take the plain path, and height itself is
  // passed on signed.
  if (RowCount(height) < 4)
    return ConvPlanar420ToYUY2_C(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                 width, height);
  WalkPlanarToYUY2Bob(dst, dstStride, {srcY, srcU, srcV, srcYStride, srcUVStride}, width, height,
                      field, chroma, PackRowC{});
}

}  // namespace

void ConvPlanar420ToYUY2BobTop_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                 const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                 int32_t srcUVStride, uint32_t width, int32_t height) {
  Bob(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height, BobField::Top,
      BobChroma::FieldRows);
}

void ConvPlanar420ToYUY2BobBottom_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                    const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                    int32_t srcUVStride, uint32_t width, int32_t height) {
  Bob(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height, BobField::Bottom,
      BobChroma::Staggered);
}

// The MMX and SSE blocks leave these slots alone.
void PixconvInstallPlanar420ToYUY2Bob(PixelConvPair* t, uint32_t flags) {
  if (flags & CPUF_SSE2) {
    PixconvSetDeint(t, PCT_PLANAR420_TO_YUY2_BOB_TOP, ConvPlanar420ToYUY2BobTop_SSE2);
    // By the header's chroma rules this entry differs from the portable kernel in output: row 5
    // gets chroma row 2 here, but the mean of rows 2 and 4 there.
    PixconvSetDeint(t, PCT_PLANAR420_TO_YUY2_BOB_BOTTOM, ConvPlanar420ToYUY2BobBottom_SSE2);
  }
}
