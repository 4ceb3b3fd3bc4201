// MMX conversions to the single-buffer planar layouts and NV12. The
// single-buffer ones are the MMX plane copies run on each plane. NV12
// interleaves 16 chroma pairs per step; its blend keeps the MMX plane blend
// for luma and blends chroma exactly, 8 pairs per step.
#include "pixconv/planar_buffers.h"

#include "pixconv/copy_kernels.h"
#include "pixconv/mmx/fetch_mmx.h"
#include "pixconv/planar_buffer_walk.h"

using namespace pixconv;

namespace {

using Tier = SingleBufferTier<CopyPlane_MMX>;

// Overloaded on the row type: plain chroma rows are only interleaved, while blended ones are
// computed first and take smaller steps.
struct InterleaveRowMMX {
  void operator()(uint8_t* dst, const RowPlain& u, const RowPlain& v, uint32_t pairs) const {
    // A chroma row of 20 pairs takes one step for pairs 0 to 15 and leaves 16 to 19 to
    // InterleavePair.
    StepsThenTail<16>(
        pairs,
        [&](uint32_t q) {
          const __m64 u0 = LoadU8(u.p + q), u1 = LoadU8(u.p + q + 8);
          const __m64 v0 = LoadU8(v.p + q), v1 = LoadU8(v.p + q + 8);
          uint8_t* out = dst + 2 * static_cast<size_t>(q);
          // Unpacking with U as the first operand gives u0 v0 u1 v1 and so on, the U-first order
          // of NV12. Swapping the operands would produce NV21.
          StoreU8(out, _mm_unpacklo_pi8(u0, v0));
          StoreU8(out + 8, _mm_unpackhi_pi8(u0, v0));
          StoreU8(out + 16, _mm_unpacklo_pi8(u1, v1));
          StoreU8(out + 24, _mm_unpackhi_pi8(u1, v1));
        },
        [&](uint32_t q) { InterleavePair(dst, u, v, q); });
  }
  void operator()(uint8_t* dst, const RowBlend& u, const RowBlend& v, uint32_t pairs) const {
    StepsThenTail<8>(
        pairs,
        [&](uint32_t q) {
          // The exact form keeps the steps equal to the scalar tail, so no seam shows where they
          // meet. For a = 1, b = 2, c = 4, avg(1, 4) is 3 and avg(3, 2) is 3, whereas BlendMmx
          // would give 1 + 1 = 2.
          const __m64 bu = Blend121ExactMmx(LoadU8(u.a + q), LoadU8(u.b + q), LoadU8(u.c + q));
          const __m64 bv = Blend121ExactMmx(LoadU8(v.a + q), LoadU8(v.b + q), LoadU8(v.c + q));
          uint8_t* out = dst + 2 * static_cast<size_t>(q);
          StoreU8(out, _mm_unpacklo_pi8(bu, bv));
          StoreU8(out + 8, _mm_unpackhi_pi8(bu, bv));
        },
        [&](uint32_t q) { InterleavePair(dst, u, v, q); });
  }
};

}  // namespace

void ConvPlanar420ToYV12Buffer_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height) {
  // No _mm_empty is needed after this call, because CopyPlane_MMX empties the MMX state at the end
  // of each row it copies.
  Tier::YV12(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToI420Buffer_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height) {
  // I420 stores the U plane before the V plane and YV12 the reverse; the source pointers are
  // passed in the same order for both, and the Tier function places them.
  Tier::I420(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
}

void ConvPlanar420ToYV12BufferBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                        const uint8_t* srcU, const uint8_t* srcV,
                                        int32_t srcYStride, int32_t srcUVStride,
                                        uint32_t width, int32_t height) {
  // The blend kernel is given in addition to the CopyPlane_MMX that Tier is built on. It also
  // empties the MMX state after each blended row.
  Tier::YV12Blend<CopyPlaneBlend_MMX>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                      width, height);
}

void ConvPlanar420ToI420BufferBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                        const uint8_t* srcU, const uint8_t* srcV,
                                        int32_t srcYStride, int32_t srcUVStride,
                                        uint32_t width, int32_t height) {
  Tier::I420Blend<CopyPlaneBlend_MMX>(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                                      width, height);
}

void ConvPlanar420ToNV12_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                             const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                             int32_t srcUVStride, uint32_t width, int32_t height) {
  // Luma goes through the plane copy, and false asks for unblended chroma, which InterleaveRowMMX
  // then interleaves.
  WalkNV12(CopyPlane_MMX, false, dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
           width, height, InterleaveRowMMX{});
  // Unlike the plane copies, InterleaveRowMMX does not empty the MMX state itself, so it has to
  // happen here after the last chroma row.
  _mm_empty();
}

void ConvPlanar420ToNV12Blend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height) {
  // Decided once from the height and used for both the luma kernel and the chroma flag, so the two
  // are blended together or not at all.
  const bool blend = BlendHeightFits(height);
  WalkNV12(blend ? CopyPlaneBlend_MMX : CopyPlane_MMX, blend, dst, dstStride, srcY, srcU, srcV,
           srcYStride, srcUVStride, width, height, InterleaveRowMMX{});
  _mm_empty();
}
