// SSE2 4:2:2 reorders: 16 pixel pairs (64 bytes) per step through the lane
// moves of the permutation, the blend by two byte averages, then the
// remaining pairs one at a time; every byte equals the portable kernel's.
#include "pixconv/packed422_reorder.h"

#include "pixconv/reorder422_walk.h"
#include "pixconv/sse2/vec_sse2.h"

using namespace pixconv;

namespace {

// Each 32-bit lane holds one pixel pair. The result is the OR of up to three groups of bytes:
// those that stay, those a right shift moves to lower addresses and those a left shift moves to
// higher ones. The masks select destination bytes, so they apply after the shift, and the groups
// must not overlap, as OR would mix their bits.
template <typename Perm>
inline __m128i MoveLanes(__m128i x) {
  constexpr auto m = Perm::kMoves;
  __m128i out = _mm_setzero_si128();
  if constexpr (m.keep != 0)
    out = _mm_and_si128(x, _mm_set1_epi32(static_cast<int>(m.keep)));
  if constexpr (m.right != 0) {
    __m128i moved = _mm_srli_epi32(x, m.right);
    // The shift itself clears the top bits, so a mask that would clear only those is skipped: for
    // a right shift of 24 that mask is 0x000000FF.
    if constexpr (m.rightMask != (0xFFFFFFFFu >> m.right))
      moved = _mm_and_si128(moved, _mm_set1_epi32(static_cast<int>(m.rightMask)));
    out = _mm_or_si128(out, moved);
  }
  if constexpr (m.left != 0) {
    __m128i moved = _mm_slli_epi32(x, m.left);
    if constexpr (m.leftMask != (0xFFFFFFFFu << m.left))
      moved = _mm_and_si128(moved, _mm_set1_epi32(static_cast<int>(m.leftMask)));
    out = _mm_or_si128(out, moved);
  }
  return out;
}

template <typename Perm>
struct ReorderSSE2 {
  template <typename Row>
  void operator()(uint8_t* dst, const Row& row, uint32_t pairs) const {
    StepsThenTail<16>(
        pairs,
        [&](uint32_t q) {
          const size_t x = 4 * static_cast<size_t>(q);
          // A step consumes 64 bytes, so the hint reaches four steps ahead.
          Prefetch(row, x + 256);
          const __m128i v0 = Load16(row, x), v1 = Load16(row, x + 16), v2 = Load16(row, x + 32),
                        v3 = Load16(row, x + 48);
          StoreU16(dst + x, MoveLanes<Perm>(v0));
          StoreU16(dst + x + 16, MoveLanes<Perm>(v1));
          StoreU16(dst + x + 32, MoveLanes<Perm>(v2));
          StoreU16(dst + x + 48, MoveLanes<Perm>(v3));
        },
        [&](uint32_t q) { ReorderPair<Perm>(dst, row, q); });
  }
};

}  // namespace

// One functor serves both functions: its call operator is a template on the row fetch, so a
// blending fetch averages the source rows while loading and the byte moves stay the same.
#define PIXCONV_DEFINE_REORDER_SSE2(base, Perm)                                                 \
  void base##_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,     \
                   uint32_t width, int32_t height) {                                           \
    WalkReorder(dst, dstStride, src, srcStride, width, height, false, ReorderSSE2<Perm>{});    \
  }                                                                                            \
  void base##Blend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride, \
                        uint32_t width, int32_t height) {                                      \
    WalkReorder(dst, dstStride, src, srcStride, width, height, true, ReorderSSE2<Perm>{});     \
  }

// YUY2 holds Y0 U Y1 V and YVYU holds Y0 V Y1 U, so luma stays in place and the chroma bytes trade
// places.
PIXCONV_DEFINE_REORDER_SSE2(ConvYUY2ToYVYU, ReorderSwapChromaOfLumaFirst)
PIXCONV_DEFINE_REORDER_SSE2(ConvYUY2ToUYVY, ReorderSwapBytePairs)
PIXCONV_DEFINE_REORDER_SSE2(ConvYUY2ToVYUY, ReorderRotateRight)
PIXCONV_DEFINE_REORDER_SSE2(ConvUYVYToYVYU, ReorderRotateLeft)
PIXCONV_DEFINE_REORDER_SSE2(ConvUYVYToVYUY, ReorderSwapChromaOfChromaFirst)
