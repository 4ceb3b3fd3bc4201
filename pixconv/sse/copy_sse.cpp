// SSE copy kernels: the byte copy with streaming stores, and the exact blend
// copy in 8-byte steps.
#include <cstdint>
#include <cstring>

#include "pixconv/copy_kernels.h"
#include "pixconv/copy_walk.h"
#include "pixconv/sse/vec_sse.h"

using namespace pixconv;

namespace {

constexpr size_t kBlendPrefetchAhead = 64;

void BlendRowSse(uint8_t* dst, const RowBlend& r, uint32_t width) {
  StepsThenTail<8>(
      width,
      [&](uint32_t x) {
        Prefetch(r, x + kBlendPrefetchAhead);
        StoreU8(dst + x, Load8(r, x));
      },
      [&](uint32_t x) { dst[x] = r.At(x); });
  _mm_empty();  // the walk copies the last row with memcpy
}

}  // namespace

// 64-byte blocks stored past the cache; the fence makes them visible before
// the caller goes on, since streaming stores are weakly ordered. The stores
// take an __m64 pointer, so the bytes before the first 8-byte boundary of
// the destination go by memcpy first.
void CopyBytes_SSE(uint8_t* dst, const uint8_t* src, uint32_t byteCount) {
  const uint32_t toBoundary = static_cast<uint32_t>(-reinterpret_cast<uintptr_t>(dst) & 7);
  const uint32_t head = byteCount < toBoundary ? byteCount : toBoundary;
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  byteCount -= head;
  const uint32_t blocks = byteCount / 64;
  for (uint32_t b = 0; b < blocks; ++b, src += 64, dst += 64) {
    const __m64 v0 = LoadU8(src), v1 = LoadU8(src + 8), v2 = LoadU8(src + 16),
                v3 = LoadU8(src + 24), v4 = LoadU8(src + 32), v5 = LoadU8(src + 40),
                v6 = LoadU8(src + 48), v7 = LoadU8(src + 56);
    PrefetchNta(src, 64);
    __m64* d = reinterpret_cast<__m64*>(dst);
    _mm_stream_pi(d, v0);
    _mm_stream_pi(d + 1, v1);
    _mm_stream_pi(d + 2, v2);
    _mm_stream_pi(d + 3, v3);
    _mm_stream_pi(d + 4, v4);
    _mm_stream_pi(d + 5, v5);
    _mm_stream_pi(d + 6, v6);
    _mm_stream_pi(d + 7, v7);
  }
  _mm_sfence();
  _mm_empty();
  std::memcpy(dst, src, byteCount % 64);
}

void CopyPlaneBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height) {
  WalkPlaneBlend(dst, dstStride, src, srcStride, width, height, BlendRowSse);
}

void CopyPixels16Blend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height) {
  CopyPlaneBlend_SSE(dst, dstStride, src, srcStride, width * 2, height);
}
