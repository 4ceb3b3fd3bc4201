// Copy kernels: byte copy, plane copy, plane copy with the vertical 1-2-1
// blend, the bob line doubler, and the width adapters that serve the
// same-format cells of the format grid. Every tier's kernels are declared
// here; other kernels call the plane copies directly.
//
// Plane kernels take the width in bytes, the adapters in pixels. A negative
// height reads the source bottom-up; the destination is written top-down.
// The blend copies blend every row but the first and last with the rows
// above and below; with fewer than three rows they are plain copies.
#pragma once

#include <cstdint>

// Portable.
void CopyBytes_C(uint8_t* dst, const uint8_t* src, uint32_t byteCount);
void CopyPlane_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                 uint32_t width, int32_t height);
void CopyPlaneBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      uint32_t width, int32_t height);
// Keeps the source's even rows and rebuilds the odd ones as the mean of the
// kept rows around them; an even row count ends on the last kept row twice.
void CopyPlaneBob_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height);
void CopyPixels16_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height);
void CopyPixels24_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height);
void CopyPixels32_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height);
void CopyPixels16Blend_C(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);

// MMX. The blend works in 8-byte steps without rounding, ((a >> 1) + (c >> 1))
// >> 1 + (b >> 1), 0 to 2 below the exact blend; its byte tail is exact.
void CopyBytes_MMX(uint8_t* dst, const uint8_t* src, uint32_t byteCount);
void CopyPlane_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                   uint32_t width, int32_t height);
void CopyPlaneBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void CopyPixels16_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                      uint32_t width, int32_t height);
void CopyPixels16Blend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height);

// SSE (64-bit registers with the SSE byte average and streaming stores).
void CopyBytes_SSE(uint8_t* dst, const uint8_t* src, uint32_t byteCount);
void CopyPlaneBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                        uint32_t width, int32_t height);
void CopyPixels16Blend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                           uint32_t width, int32_t height);

// SSE2.
void CopyBytes_SSE2(uint8_t* dst, const uint8_t* src, uint32_t byteCount);
void CopyPlane_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height);
void CopyPlaneBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                         uint32_t width, int32_t height);
void CopyPlaneBob_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void CopyPixels16_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                       uint32_t width, int32_t height);
void CopyPixels16Blend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                            uint32_t width, int32_t height);
