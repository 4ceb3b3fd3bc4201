// Inside the conversion library: how InitPixelConv fills the kernel table.
//
// The table holds every slot's portable kernel from load (portable_table.inc),
// so no slot is ever null before the setup. The setup then upgrades it family
// by family: each family's install function overwrites its entries tier by
// tier (MMX, then SSE, then SSE2) as `flags` allows, leaving every entry that
// a tier does not improve to the tier before it. A family writes only its own
// entries, so the order in which families run does not matter.
//
// A family lives in its own files: its portable kernels and its install
// function in pixconv/<family>.cpp, its tier kernels in pixconv/mmx/,
// pixconv/sse/ and pixconv/sse2/.
#pragma once

#include <cstdint>

#include "pixconv/pixel_conv.h"

// Copies: PCT_COPY_BYTES, PCT_COPY_PLANE and the same-format diagonals of the
// grid (YUY2, YVYU, UYVY, VYUY, RGB32, RGB24, RGB565, RGB555 to themselves).
void PixconvInstallCopies(PixelConvPair* table, uint32_t flags);

// Planar 4:2:0 to YV12Buffer, I420Buffer and NV12, and both slots of the two
// YV12Buffer bob pairs: entries 4, 5, 15, 16, 19.
void PixconvInstallPlanarBuffers(PixelConvPair* table, uint32_t flags);

// Planar 4:2:0 to packed 4:2:2 in the four byte orders (entries 6 to 9) and
// the Plain slots of the two YUY2 bob pairs (17, 20).
void PixconvInstallPlanar420ToPacked422(PixelConvPair* table, uint32_t flags);
// Its MMX tier, called by the above when flags has CPUF_MMX.
void PixconvInstallPlanar420ToPacked422_MMX(PixelConvPair* table);

// The Deint (bob) slots of the two YUY2 bob pairs (17, 20).
void PixconvInstallPlanar420ToYUY2Bob(PixelConvPair* table, uint32_t flags);

// Packed 4:2:2 to planar 4:2:0: grid column PLANAR420 of the four 4:2:2 rows
// (21, 30, 39, 48).
void PixconvInstallPacked422ToPlanar420(PixelConvPair* table, uint32_t flags);
// Its MMX tier, called by the above when flags has CPUF_MMX.
void PixconvInstallPacked422ToPlanar420_MMX(PixelConvPair* table);

// Packed 4:2:2 byte-order conversions: the grid entries between two different
// 4:2:2 orders.
void PixconvInstallPacked422Reorders(PixelConvPair* table, uint32_t flags);

// YUV to RGB without blend: the Plain slots of 2, 3, 10 to 14 and 18, and of
// the grid entries from a 4:2:2 order to an RGB layout.
void PixconvInstallYuvToRgb(PixelConvPair* table, uint32_t flags);

// Planar 4:2:0 to RGB with the vertical blend: the Deint slots of 10 to 14
// and 18.
void PixconvInstallPlanar420ToRgbBlend(PixelConvPair* table, uint32_t flags);

// Packed 4:2:2 to RGB with the vertical blend: the Deint slots of the YUY2
// and UYVY rows' RGB columns (26 to 29, 44 to 47).
void PixconvInstallPacked422ToRgbBlend(PixelConvPair* table, uint32_t flags);

// RGB sources: the grid rows RGB32, RGB24, RGB565 and RGB555 except their
// same-format diagonals.
void PixconvInstallRgbSources(PixelConvPair* table, uint32_t flags);

// Fills `table` (kPixelConvEntryCount entries) with the portable kernels and
// upgrades it as InitPixelConv would on a processor reporting `flags`. For tests, which run every tier on
// one machine; the process-wide table is not touched.
void PixconvFillTableForTesting(PixelConvPair* table, uint32_t flags);

// Used by InitPixelConv and the test hook: runs every family's install over a
// table that holds the portable kernels.
void PixconvFillTable(PixelConvPair* table, uint32_t flags);

// Convenience for install functions.
template <typename PlainFn, typename DeintFn>
inline void PixconvSet(PixelConvPair* table, PixelConvIndex entry, PlainFn plain, DeintFn deint) {
  table[entry].Plain = ToPixelConvFn(plain);
  table[entry].Deint = ToPixelConvFn(deint);
}
template <typename Fn>
inline void PixconvSetPlain(PixelConvPair* table, PixelConvIndex entry, Fn plain) {
  table[entry].Plain = ToPixelConvFn(plain);
}
template <typename Fn>
inline void PixconvSetDeint(PixelConvPair* table, PixelConvIndex entry, Fn deint) {
  table[entry].Deint = ToPixelConvFn(deint);
}
