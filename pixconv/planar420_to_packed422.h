// Planar 4:2:0 to packed 4:2:2 in the byte orders YUY2 (Y0 U Y1 V), YVYU
// (Y0 V Y1 U), UYVY (U Y0 V Y1) and VYUY (V Y0 U Y1), every tier. Shape
// PlanarToPackedFn; a negative height stores the destination bottom-up.
//
// Plain kernels repeat chroma row k on output rows 2k and 2k+1, except
// ConvPlanar420ToYUY2_SSE2, which interpolates chroma vertically: output rows
// 2j+1 and 2j+2 take avg(near, avg(c[j], c[j+1])) of the nearer chroma row,
// the first and last output rows their own chroma row.
//
// Blend kernels blend luma 1-2-1 (first and last rows unchanged) and chroma
// 1-2-1 at its own resolution (first and last chroma rows the mean with their
// one neighbour), then repeat chroma. With fewer than four rows there is
// nothing to blend and they give the plain conversion with repeated chroma.
#pragma once

#include <cstdint>

// Portable.
void ConvPlanar420ToYUY2_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height);
// The source planes are still passed U first, then V; the kernel puts V in byte 1 and U in byte 3
// of each group. Exchanging the arguments as well would undo that and give YUY2.
void ConvPlanar420ToYVYU_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height);
// Luma sits at the odd byte offsets here, at the even ones in YUY2 and YVYU. A width of 7 holds 3
// whole pairs, so 12 bytes are written per row.
void ConvPlanar420ToUYVY_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height);
// With a height of -4, source row 0 ends up in destination row 3, while dst still points at row 0
// of the buffer.
void ConvPlanar420ToVYUY_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                           const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                           int32_t srcUVStride, uint32_t width, int32_t height);
// For four luma rows of 16, 32, 64 and 80 the blend gives 16, 36, 60 and 80: row 1 is (16 + 2 x 32
// + 64) / 4. The two chroma rows have just each other as neighbour, so values of 100 and 120 both
// become 110.
void ConvPlanar420ToYUY2Blend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height);
// With six rows there are three chroma rows. Values 100, 120 and 160 blend to 110, 125 and 140,
// and each is then repeated on two output rows.
void ConvPlanar420ToYVYUBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height);
// Chroma is blended among chroma rows, not after being repeated to full height. Repeating first
// would make many neighbours equal and weaken the blend.
void ConvPlanar420ToUYVYBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height);
// Chroma rows are half as many as luma rows, so srcUVStride steps once for every two output rows.
void ConvPlanar420ToVYUYBlend_C(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                int32_t srcUVStride, uint32_t width, int32_t height);

// MMX.
void ConvPlanar420ToYUY2_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                             const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                             int32_t srcUVStride, uint32_t width, int32_t height);
// The SSE step does not touch Plain slots, so on a processor with SSE but no SSE2 the plain
// conversion stays at the MMX tier.
void ConvPlanar420ToYVYU_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                             const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                             int32_t srcUVStride, uint32_t width, int32_t height);
// The signature must match PlanarToPackedFn exactly. ToPixelConvFn accepts a function of any type
// and casts it, so the compiler would not report a mismatch when the kernel is installed.
void ConvPlanar420ToUYVY_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                             const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                             int32_t srcUVStride, uint32_t width, int32_t height);
// Needs a processor that reports CPUF_MMX. The table takes care of that for its callers; code that
// calls a tier kernel by name must check the bit itself.
void ConvPlanar420ToVYUY_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                             const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                             int32_t srcUVStride, uint32_t width, int32_t height);
void ConvPlanar420ToYUY2Blend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
// Belongs in a Deint slot, where the SSE and SSE2 steps replace it if their bits are set.
void ConvPlanar420ToYVYUBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
void ConvPlanar420ToUYVYBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
// Blends and then repeats chroma as the portable kernel does, so the tiers agree on how rows are
// combined.
void ConvPlanar420ToVYUYBlend_MMX(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);

// SSE: blend only.
void ConvPlanar420ToYUY2Blend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
// Installed with PixconvSetDeint, which leaves the Plain slot alone. PixconvSet with a null first
// argument would not do, as it would clear the Plain kernel.
void ConvPlanar420ToYVYUBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
void ConvPlanar420ToUYVYBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
// Serves as the Deint kernel when CPUF_SSE is set and CPUF_SSE2 is not.
void ConvPlanar420ToVYUYBlend_SSE(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);

// SSE2.
void ConvPlanar420ToYUY2_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height);
// Repeats chroma, unlike the YUY2 kernel of this tier. With chroma rows 100 and 120, output rows 1
// and 2 take 100 and 120 here; the YUY2 kernel gives 105 and 115, from avg(100, 110) and avg(120,
// 110).
void ConvPlanar420ToYVYU_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height);
// Because of that difference, reordering the bytes of the SSE2 YUY2 output does not reproduce this
// kernel's picture.
void ConvPlanar420ToUYVY_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height);
void ConvPlanar420ToVYUY_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                              const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                              int32_t srcUVStride, uint32_t width, int32_t height);
// Repeats the blended chroma, without the interpolation of the plain SSE2 YUY2 kernel. Below four
// rows it therefore does not match that kernel but the portable plain one.
void ConvPlanar420ToYUY2Blend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height);
void ConvPlanar420ToYVYUBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height);
// Installed together with its plain counterpart by one PixconvSet call, so both slots of the entry
// reach this tier at once.
void ConvPlanar420ToUYVYBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height);
void ConvPlanar420ToVYUYBlend_SSE2(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                   const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                   int32_t srcUVStride, uint32_t width, int32_t height);
