// MMX 4:2:2 reorders. The blend of the 8-pair steps is the MMX form, 0 to 2
// below the exact blend; the tail pairs are exact.
#include "pixconv/mmx/fetch_mmx.h"
#include "pixconv/mmx/reorder_lanes_mmx.h"
#include "pixconv/packed422_reorder.h"

using namespace pixconv;

namespace {

// Perm is fixed by the type while the call operator stays a template over the row type, so one
// object can be handed to WalkReorder for both plain and blended rows.
template <typename Perm>
struct ReorderMMX {
  template <typename Row>
  void operator()(uint8_t* dst, const Row& row, uint32_t pairs) const {
    // Load8 is an overload set and cannot be passed by name, so the lambda defers the choice: a
    // RowPlain is just loaded, a RowBlend is blended during the load.
    ReorderRow64<Perm>(dst, row, pairs, [](const auto& r, size_t x) { return Load8(r, x); });
  }
};

template <typename Perm>
void Reorder(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, uint32_t width,
             int32_t height, bool blend) {
  WalkReorder(dst, dstStride, src, srcStride, width, height, blend, ReorderMMX<Perm>{});
  // MMX shares its registers with the x87 unit, so floating-point code run after this would
  // misbehave if the state were left in use.
  _mm_empty();
}

}  // namespace

#define PIXCONV_DEFINE_REORDER_MMX(base, Perm)                                                 \
  void base##_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,      \
                  uint32_t width, int32_t height) {                                            \
    Reorder<Perm>(dst, dstStride, src, srcStride, width, height, false);                       \
  }                                                                                            \
  void base##Blend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, \
                       uint32_t width, int32_t height) {                                       \
    Reorder<Perm>(dst, dstStride, src, srcStride, width, height, true);                        \
  }

// Each Perm acts on the 4-byte group of two pixels. From YUY2 (Y0 U Y1 V), rotating right by one
// byte gives V Y0 U Y1, which is VYUY; swapping within byte pairs gives U Y0 V Y1, which is UYVY.
PIXCONV_DEFINE_REORDER_MMX(ConvYUY2ToYVYU, ReorderSwapChromaOfLumaFirst)
PIXCONV_DEFINE_REORDER_MMX(ConvYUY2ToUYVY, ReorderSwapBytePairs)
PIXCONV_DEFINE_REORDER_MMX(ConvYUY2ToVYUY, ReorderRotateRight)
PIXCONV_DEFINE_REORDER_MMX(ConvUYVYToYVYU, ReorderRotateLeft)
PIXCONV_DEFINE_REORDER_MMX(ConvUYVYToVYUY, ReorderSwapChromaOfChromaFirst)
