// The 64-bit blocks of the YUV-to-RGB blend kernels: the row fetches of
// pixconv/yuv_to_rgb_blend_rows.h read eight (luma, packed bytes) or four
// (4:2:0 chroma) bytes at a time, then the MMX colour computation of
// pixconv/mmx/yuv_to_rgb_mmx.h. Shared by the MMX tier and the SSE tier,
// which work in the same registers and differ only in how they average:
// Forms supplies Mean(a, b) and Blend(a, b, c) on eight bytes, and
// Prefetch(row, x) (which may do nothing).
//
// Every kernel that uses these blocks must end with _mm_empty().
#pragma once

#include <mmintrin.h>

#include <cstring>

#include "pixconv/mmx/yuv_to_rgb_mmx.h"
#include "pixconv/yuv_to_rgb_blend_rows.h"

namespace pixconv {
namespace {

// The MMX tier's forms: halving before adding, no rounding.
struct MmxForms {
  static __m64 Mean(__m64 a, __m64 b) { return MeanMmx(a, b); }
  static __m64 Blend(__m64 a, __m64 b, __m64 c) { return BlendMmx(a, b, c); }
  template <class Row>
  static void Prefetch(const Row&, size_t) {}
};

inline __m64 LoadU4(const uint8_t* p) {
  int32_t w;
  std::memcpy(&w, p, 4);
  return _mm_cvtsi32_si64(w);
}

// A fetch of `kBytes` (4 or 8) bytes from byte x of a fetched row.
template <class Forms, int kBytes>
struct Fetch64 {
  static __m64 Load(const uint8_t* p) { return kBytes == 8 ? LoadU8(p) : LoadU4(p); }
  static __m64 At(const RowPlain& r, size_t x) { return Load(r.p + x); }
  static __m64 At(const RowMean& r, size_t x) { return Forms::Mean(Load(r.a + x), Load(r.b + x)); }
  static __m64 At(const RowBlend& r, size_t x) {
    return Forms::Blend(Load(r.a + x), Load(r.b + x), Load(r.c + x));
  }
};

// Planar 4:2:0 row pair: four chroma samples serve eight pixels of each row.
template <class Forms, class Pack>
struct BlendBlock420x64 {
  static constexpr uint32_t kPairs = 4;
  StoreMMX<Pack> store;
  explicit BlendBlock420x64(const Pack& pack) : store(pack) {}

  template <class RowPair>
  void operator()(const RowPair& rp, uint32_t j) const {
    const __m64 zero = _mm_setzero_si64();
    const __m64 u = _mm_unpacklo_pi8(Fetch64<Forms, 4>::At(rp.u, j), zero);
    const __m64 v = _mm_unpacklo_pi8(Fetch64<Forms, 4>::At(rp.v, j), zero);
    const PixelTermsMMX t = PairTermsMMX(ChromaTermsOfMMX(u, v));
    const size_t x = 2 * static_cast<size_t>(j);
    Forms::Prefetch(rp.y0, x + 64);
    Forms::Prefetch(rp.y1, x + 64);
    const __m64 y0 = Fetch64<Forms, 8>::At(rp.y0, x);
    const __m64 y1 = Fetch64<Forms, 8>::At(rp.y1, x);
    store(rp.dst0 + x * Pack::kBytes, ConvertPixels8MMX(y0, t), y0);
    store(rp.dst1 + x * Pack::kBytes, ConvertPixels8MMX(y1, t), y1);
  }
};

// Packed 4:2:2 row: 16 fetched bytes, the luma in one byte of each 16-bit
// lane and the chroma in the other.
template <class Forms, class Order, class Pack>
struct BlendBlock422x64 {
  static constexpr uint32_t kPairs = 4;
  StoreMMX<Pack> store;
  explicit BlendBlock422x64(const Pack& pack) : store(pack) {}

  template <class Row>
  void operator()(uint8_t* dst, const Row& src, uint32_t j) const {
    const __m64 mask = ConstMMX(PCC_LOW_BYTE_MASK);
    const size_t g = 4 * static_cast<size_t>(j);
    Forms::Prefetch(src, g + 64);
    const __m64 a = Fetch64<Forms, 8>::At(src, g);
    const __m64 b = Fetch64<Forms, 8>::At(src, g + 8);
    const __m64 lowBytes = _mm_packs_pu16(_mm_and_si64(a, mask), _mm_and_si64(b, mask));
    const __m64 highBytes = _mm_packs_pu16(_mm_srli_pi16(a, 8), _mm_srli_pi16(b, 8));
    const __m64 y8 = Order::kLumaFirst ? lowBytes : highBytes;
    const __m64 c8 = Order::kLumaFirst ? highBytes : lowBytes;
    const __m64 first = _mm_and_si64(c8, mask), second = _mm_srli_pi16(c8, 8);
    const PixelTermsMMX t = PairTermsMMX(
        Order::kVFirst ? ChromaTermsOfMMX(second, first) : ChromaTermsOfMMX(first, second));
    store(dst + 2 * static_cast<size_t>(j) * Pack::kBytes, ConvertPixels8MMX(y8, t), y8);
  }
};

}  // namespace
}  // namespace pixconv
