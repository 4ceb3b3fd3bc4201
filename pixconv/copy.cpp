// Portable copy kernels and the copy family's table entries.
#include <cstring>

#include "pixconv/copy_kernels.h"
#include "pixconv/copy_walk.h"
#include "pixconv/pixel_conv_install.h"

using namespace pixconv;

namespace {

// Row callback for WalkPlaneCopy. width counts bytes, a zero width copies nothing, and the two
// rows must not overlap because memcpy requires that.
void CopyRow(uint8_t* dst, const uint8_t* src, uint32_t width) { std::memcpy(dst, src, width); }

// Row is RowBlend for the blend and RowMean for the bob: At(x) computes one output byte from the
// source rows it holds, so a single loop serves both walks.
template <typename Row>
void ScalarRow(uint8_t* dst, const Row& row, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x) dst[x] = row.At(x);
}

}  // namespace

void CopyBytes_C(uint8_t* dst, const uint8_t* src, uint32_t byteCount) {
  std::memcpy(dst, src, byteCount);
}

void CopyPlane_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                 uint32_t width, int32_t height) {
  WalkPlaneCopy(dst, dstStride, src, srcStride, width, height, CopyRow);
}

void CopyPlaneBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      uint32_t width, int32_t height) {
  // With 4 rows, rows 0 and 3 are copied and rows 1 and 2 go through ScalarRow. With 2 rows the
  // walk's loop never runs and both are copied.
  WalkPlaneBlend(dst, dstStride, src, srcStride, width, height, ScalarRow<RowBlend>);
}

void CopyPlaneBob_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height) {
  // With 5 rows, row 1 is the mean of rows 0 and 2, and row 3 the mean of 2 and 4. With 4 rows,
  // source row 2 fills both rows 2 and 3.
  WalkPlaneBob(dst, dstStride, src, srcStride, width, height, ScalarRow<RowMean>);
}

void CopyPixels16_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height) {
  // Turns pixels into bytes in 32-bit unsigned arithmetic, so width must stay below 2^31 or the
  // product wraps. The strides are in bytes already and pass through unchanged.
  CopyPlane_C(dst, dstStride, src, srcStride, width * 2, height);
}

void CopyPixels24_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height) {
  CopyPlane_C(dst, dstStride, src, srcStride, width * 3, height);
}

void CopyPixels32_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height) {
  CopyPlane_C(dst, dstStride, src, srcStride, width * 4, height);
}

void CopyPixels16Blend_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height) {
  // Blending bytes suits packed 4:2:2, since a byte meets only the bytes at its own offset in the
  // neighbouring rows: luma blends with luma, and chroma with the same chroma.
  CopyPlaneBlend_C(dst, dstStride, src, srcStride, width * 2, height);
}

// The tiers run from oldest to newest and write the same cells, so the last one whose flag is set
// wins. Reordering the blocks would let a slower tier replace a newer one.
void PixconvInstallCopies(PixelConvPair* t, uint32_t flags) {
  // The other same-format cells keep their portable copies on every tier.
  if (flags & CPUF_MMX) {
    PixconvSetPlain(t, PCT_COPY_BYTES, CopyBytes_MMX);
    PixconvSet(t, PCT_COPY_PLANE, CopyPlane_MMX, CopyPlaneBlend_MMX);
    // YUY2 and UYVY share these kernels because a same-format copy or blend leaves every byte in
    // its place, whatever the byte order.
    PixconvSet(t, PCT_YUY2_TO_YUY2, CopyPixels16_MMX, CopyPixels16Blend_MMX);
    PixconvSet(t, PCT_UYVY_TO_UYVY, CopyPixels16_MMX, CopyPixels16Blend_MMX);
  }
  if (flags & CPUF_SSE) {
    PixconvSetPlain(t, PCT_COPY_BYTES, CopyBytes_SSE);
    // This tier passes only a blend kernel for the plane and 4:2:2 cells; it has no plain plane
    // copy to offer.
    PixconvSetDeint(t, PCT_COPY_PLANE, CopyPlaneBlend_SSE);
    PixconvSetDeint(t, PCT_YUY2_TO_YUY2, CopyPixels16Blend_SSE);
    PixconvSetDeint(t, PCT_UYVY_TO_UYVY, CopyPixels16Blend_SSE);
  }
  if (flags & CPUF_SSE2) {
    PixconvSetPlain(t, PCT_COPY_BYTES, CopyBytes_SSE2);
    PixconvSet(t, PCT_COPY_PLANE, CopyPlane_SSE2, CopyPlaneBlend_SSE2);
    PixconvSet(t, PCT_YUY2_TO_YUY2, CopyPixels16_SSE2, CopyPixels16Blend_SSE2);
    PixconvSet(t, PCT_UYVY_TO_UYVY, CopyPixels16_SSE2, CopyPixels16Blend_SSE2);
  }
}
