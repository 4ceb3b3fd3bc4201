// SSE2 copy kernels.
#include <cstring>

#include "pixconv/copy_kernels.h"
#include "pixconv/copy_walk.h"
#include "pixconv/sse2/vec_sse2.h"

using namespace pixconv;

namespace {

// 128-byte blocks, all eight loads before the stores (a prefetch hint for the
// next block measured slower: the hardware prefetcher already follows rows);
// then 16-byte steps, the last one ending at the last byte (it may copy some
// bytes twice, with the same values); a range under 16 bytes by memcpy.
void CopyBlocks128(uint8_t* dst, const uint8_t* src, uint32_t byteCount) {
  const uint32_t blocks = byteCount / 128;
  for (uint32_t b = 0; b < blocks; ++b, src += 128, dst += 128) {
    const __m128i v0 = LoadU16(src), v1 = LoadU16(src + 16), v2 = LoadU16(src + 32),
                  v3 = LoadU16(src + 48), v4 = LoadU16(src + 64), v5 = LoadU16(src + 80),
                  v6 = LoadU16(src + 96), v7 = LoadU16(src + 112);
    StoreU16(dst, v0);
    StoreU16(dst + 16, v1);
    StoreU16(dst + 32, v2);
    StoreU16(dst + 48, v3);
    StoreU16(dst + 64, v4);
    StoreU16(dst + 80, v5);
    StoreU16(dst + 96, v6);
    StoreU16(dst + 112, v7);
  }
  const uint32_t rest = byteCount % 128;
  if (byteCount < 16) {
    std::memcpy(dst, src, rest);
    return;
  }
  for (uint32_t x = 0; x + 16 < rest; x += 16) StoreU16(dst + x, LoadU16(src + x));
  if (rest) StoreU16(dst + rest - 16, LoadU16(src + rest - 16));
}

}  // namespace

void CopyBytes_SSE2(uint8_t* dst, const uint8_t* src, uint32_t byteCount) {
  CopyBlocks128(dst, src, byteCount);
}

void CopyPlane_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height) {
  WalkPlaneCopy(dst, dstStride, src, srcStride, width, height, CopyBlocks128);
}

void CopyPlaneBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height) {
  WalkPlaneBlend(dst, dstStride, src, srcStride, width, height, FetchRow16<RowBlend>);
}

void CopyPlaneBob_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height) {
  WalkPlaneBob(dst, dstStride, src, srcStride, width, height, FetchRow16<RowMean>);
}

void CopyPixels16_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height) {
  CopyPlane_SSE2(dst, dstStride, src, srcStride, width * 2, height);
}

void CopyPixels16Blend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                            uint32_t width, int32_t height) {
  CopyPlaneBlend_SSE2(dst, dstStride, src, srcStride, width * 2, height);
}
