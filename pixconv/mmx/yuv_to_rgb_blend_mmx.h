// The 64-bit blocks of the YUV-to-RGB blend kernels: the row fetches of
// pixconv/yuv_to_rgb_blend_rows.h read eight (luma, packed bytes) or four
// (4:2:0 chroma) bytes at a time, then the plain kernels' blocks of
// pixconv/mmx/yuv_to_rgb_mmx.h convert them (4:2:0 from the fetched
// registers, packed 4:2:2 from the fetched bytes). Shared by the MMX tier
// and the SSE tier, which work in the same registers and differ only in how
// they average:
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

// Planar 4:2:0 row pair: the plain kernels' block on the fetched samples,
// four chroma samples serving eight pixels of each row.
template <class Forms, class Pack>
struct BlendBlock420x64 {
  static constexpr uint32_t kPairs = 4;
  Block420MMX<1, Pack> block;
  explicit BlendBlock420x64(const Pack& pack) : block(pack) {}

  template <class RowPair>
  void operator()(const RowPair& rp, uint32_t j) const {
    const __m64 zero = _mm_setzero_si64();
    const __m64 u = _mm_unpacklo_pi8(Fetch64<Forms, 4>::At(rp.u, j), zero);
    const __m64 v = _mm_unpacklo_pi8(Fetch64<Forms, 4>::At(rp.v, j), zero);
    const size_t x = 2 * static_cast<size_t>(j);
    Forms::Prefetch(rp.y0, x + 64);
    Forms::Prefetch(rp.y1, x + 64);
    block.Convert(rp.dst0 + x * Pack::kBytes, rp.dst1 + x * Pack::kBytes, u, v,
                  Fetch64<Forms, 8>::At(rp.y0, x), Fetch64<Forms, 8>::At(rp.y1, x));
  }
};

// Packed 4:2:2 row: the plain kernels' block on the 16 fetched bytes, which
// it reads from the source row itself where that is taken as it is.
template <class Forms, class Order, class Pack>
struct BlendBlock422x64 {
  static constexpr uint32_t kPairs = 4;
  Block422MMX<Order, Pack> block;
  explicit BlendBlock422x64(const Pack& pack) : block(pack) {}

  void operator()(uint8_t* dst, const RowPlain& src, uint32_t j) const { block(dst, src.p, j); }
  template <class Row>
  void operator()(uint8_t* dst, const Row& src, uint32_t j) const {
    alignas(8) uint8_t bytes[16];
    const size_t g = 4 * static_cast<size_t>(j);
    Forms::Prefetch(src, g + 64);
    StoreU8(bytes, Fetch64<Forms, 8>::At(src, g));
    StoreU8(bytes + 8, Fetch64<Forms, 8>::At(src, g + 8));
    block(dst + 2 * static_cast<size_t>(j) * Pack::kBytes, bytes, 0);
  }
};

}  // namespace
}  // namespace pixconv
