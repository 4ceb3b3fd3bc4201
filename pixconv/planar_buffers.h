// Planar 4:2:0 to the single-buffer layouts YV12Buffer (luma, V, U) and
// I420Buffer (luma, U, V) and to NV12 (luma, then one plane of U V pairs),
// every tier. Shape PlanarToPackedFn.
//
// Single-buffer layouts: n = |height| luma rows at the destination stride s,
// the first chroma plane at byte n x s, the second at n x s + (n x s) / 4,
// both with stride s / 2. A negative height stores all three planes
// bottom-up. Blend kernels blend each plane 1-2-1 by itself (first and last
// rows copied) and need |height| >= 4; the bob kernels rebuild a full
// picture from the even luma rows (top) or the odd luma rows (bottom; a
// positive even height), the chroma planes from their even rows. Outside
// those heights a deinterlacing kernel gives the plain conversion.
//
// NV12: the chroma plane starts at row (height + 15) & ~15 with the same
// stride. NV12 needs height >= 0: a negative height writes nothing. The
// blend kernels copy the first and last chroma rows and blend the others
// exactly; they need height >= 4 and below that give the plain conversion.
//
// The MMX blends (and ConvPlanar420ToNV12Blend_MMX's luma, which the SSE
// entry forwards to) round down in their 8-byte steps, 0 to 2 below the
// exact blend; every other kernel here gives the portable kernel's bytes.
#pragma once

#include <cstdint>

#define PIXCONV_DECLARE_PLANAR_BUFFER(name)                                                   \
  void name(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,       \
            const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,    \
            int32_t height)

// Portable.
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12Buffer_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420Buffer_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBlend_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420BufferBlend_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBobTop_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBobBottom_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToNV12_C);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToNV12Blend_C);

// MMX.
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12Buffer_MMX);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420Buffer_MMX);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBlend_MMX);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420BufferBlend_MMX);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToNV12_MMX);
// MMX-form luma, exact chroma. The table reaches it through the SSE entry.
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToNV12Blend_MMX);

// SSE.
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBlend_SSE);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420BufferBlend_SSE);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToNV12Blend_SSE);

// SSE2.
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12Buffer_SSE2);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420Buffer_SSE2);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBlend_SSE2);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToI420BufferBlend_SSE2);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBobTop_SSE2);
PIXCONV_DECLARE_PLANAR_BUFFER(ConvPlanar420ToYV12BufferBobBottom_SSE2);

#undef PIXCONV_DECLARE_PLANAR_BUFFER
