// MMX copy kernels: 64-byte blocks through eight registers, the blend in
// 8-byte steps of its MMX form with an exact byte tail.
#include <cstring>

#include "pixconv/copy_kernels.h"
#include "pixconv/copy_walk.h"
#include "pixconv/mmx/m64_ops.h"

using namespace pixconv;

namespace {

// All eight loads of a block before its stores; the rest by memcpy, called
// with the MMX state emptied as every call must be.
void CopyBlocks64(uint8_t* dst, const uint8_t* src, uint32_t byteCount) {
  const uint32_t blocks = byteCount / 64;
  for (uint32_t b = 0; b < blocks; ++b, src += 64, dst += 64) {
    const __m64 v0 = LoadU8(src), v1 = LoadU8(src + 8), v2 = LoadU8(src + 16),
                v3 = LoadU8(src + 24), v4 = LoadU8(src + 32), v5 = LoadU8(src + 40),
                v6 = LoadU8(src + 48), v7 = LoadU8(src + 56);
    StoreU8(dst, v0);
    StoreU8(dst + 8, v1);
    StoreU8(dst + 16, v2);
    StoreU8(dst + 24, v3);
    StoreU8(dst + 32, v4);
    StoreU8(dst + 40, v5);
    StoreU8(dst + 48, v6);
    StoreU8(dst + 56, v7);
  }
  _mm_empty();
  std::memcpy(dst, src, byteCount % 64);
}

// Empties the MMX state at the end of the row, since the walk copies the
// last row with memcpy.
void BlendRowMmx(uint8_t* dst, const RowBlend& r, uint32_t width) {
  StepsThenTail<8>(
      width,
      [&](uint32_t x) {
        StoreU8(dst + x, BlendMmx(LoadU8(r.a + x), LoadU8(r.b + x), LoadU8(r.c + x)));
      },
      [&](uint32_t x) { dst[x] = r.At(x); });
  _mm_empty();
}

}  // namespace

// Every row leaves the MMX state empty.
void CopyBytes_MMX(uint8_t* dst, const uint8_t* src, uint32_t byteCount) {
  CopyBlocks64(dst, src, byteCount);
}

void CopyPlane_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                   uint32_t width, int32_t height) {
  WalkPlaneCopy(dst, dstStride, src, srcStride, width, height, CopyBlocks64);
}

void CopyPlaneBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height) {
  WalkPlaneBlend(dst, dstStride, src, srcStride, width, height, BlendRowMmx);
}

void CopyPixels16_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      uint32_t width, int32_t height) {
  CopyPlane_MMX(dst, dstStride, src, srcStride, width * 2, height);
}

void CopyPixels16Blend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height) {
  CopyPlaneBlend_MMX(dst, dstStride, src, srcStride, width * 2, height);
}
