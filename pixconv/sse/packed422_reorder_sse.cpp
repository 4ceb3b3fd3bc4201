// SSE 4:2:2 blend reorders: the MMX tier's 8-pair steps with the exact blend
// of the SSE byte average, so every byte equals the portable kernel's.
#include "pixconv/mmx/reorder_lanes_mmx.h"
#include "pixconv/packed422_reorder.h"
#include "pixconv/sse/vec_sse.h"

using namespace pixconv;

namespace {

template <typename Perm>
struct ReorderSSE {
  template <typename Row>
  void operator()(uint8_t* dst, const Row& row, uint32_t pairs) const {
    ReorderRow64<Perm>(dst, row, pairs, [](const auto& r, size_t x) { return Load8(r, x); });
  }
};

}  // namespace

#define PIXCONV_DEFINE_REORDER_SSE(base, Perm)                                                 \
  void base##Blend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, \
                       uint32_t width, int32_t height) {                                       \
    WalkReorder(dst, dstStride, src, srcStride, width, height, true, ReorderSSE<Perm>{});      \
    _mm_empty();                                                                               \
  }

PIXCONV_DEFINE_REORDER_SSE(ConvYUY2ToYVYU, ReorderSwapChromaOfLumaFirst)
PIXCONV_DEFINE_REORDER_SSE(ConvYUY2ToUYVY, ReorderSwapBytePairs)
PIXCONV_DEFINE_REORDER_SSE(ConvYUY2ToVYUY, ReorderRotateRight)
PIXCONV_DEFINE_REORDER_SSE(ConvUYVYToYVYU, ReorderRotateLeft)
PIXCONV_DEFINE_REORDER_SSE(ConvUYVYToVYUY, ReorderSwapChromaOfChromaFirst)
