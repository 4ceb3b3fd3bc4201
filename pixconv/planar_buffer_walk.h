// The layouts of the single-buffer planar pictures (YV12Buffer, I420Buffer)
// and of NV12, and the walks that fill them, shared by every tier. A
// single-buffer conversion is one plane kernel (copy, blend or bob) run on
// each of the three planes; the NV12 walk takes the tier's chroma interleave.
#pragma once

#include "pixconv/pixel_conv.h"
#include "pixconv/row_ops.h"

namespace pixconv {
namespace {

// Heights inside the limits of the deinterlacing kernels. Outside them a
// kernel falls back to the plain conversion of its pair rather than read or
// write rows that are not there.
// Blend: each chroma plane needs two rows, so four luma rows.
inline bool BlendHeightFits(int32_t height) { return RowCount(height) >= 4; }
// Bob keeping the even rows: each chroma plane needs one row.
inline bool BobTopHeightFits(int32_t height) { return RowCount(height) >= 2; }
// Bob keeping the odd rows: it walks the luma plane from row 1, which stays
// inside the plane only for an even row count read top-down.
inline bool BobBottomHeightFits(int32_t height) { return height > 0 && height % 2 == 0; }

// Where the planes of a single-buffer picture of n luma rows lie: luma at
// the start, the first chroma plane after n rows, the second a quarter of
// the luma size after it; chroma rows at half the stride. The offsets are
// signed and wide, so a negative stride lays the planes out as the mirror
// image of a positive one instead of wrapping through 32 bits.
struct SingleBufferPlanes {
  uint8_t* first;
  uint8_t* second;
  int32_t chromaStride;
};
inline SingleBufferPlanes SingleBufferLayout(uint8_t* dst, int32_t stride, uint32_t n) {
  const int64_t lumaBytes = static_cast<int64_t>(n) * stride;
  return {dst + static_cast<ptrdiff_t>(lumaBytes),
          dst + static_cast<ptrdiff_t>(lumaBytes + lumaBytes / 4), stride / 2};
}

// lumaPlane on the luma plane, chromaPlane on each chroma plane (widths in
// bytes); firstChroma goes to the first chroma plane of the layout. A
// negative height reaches every plane with its sign, so all three come out
// bottom-up.
inline void WalkSingleBuffer(PackedToPackedFn lumaPlane, PackedToPackedFn chromaPlane,
                             uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                             const uint8_t* firstChroma, const uint8_t* secondChroma,
                             int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                             int32_t height) {
  const SingleBufferPlanes p = SingleBufferLayout(dst, dstStride, RowCount(height));
  lumaPlane(dst, dstStride, srcY, srcYStride, width, height);
  chromaPlane(p.first, p.chromaStride, firstChroma, srcUVStride, width / 2, height / 2);
  chromaPlane(p.second, p.chromaStride, secondChroma, srcUVStride, width / 2, height / 2);
}

// The single-buffer conversions of one tier from its plane kernels. Each
// deinterlacing kernel outside its height limits gives the plain conversion.
template <PackedToPackedFn kCopy>
struct SingleBufferTier {
  static void YV12(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
                   const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                   int32_t height) {
    WalkSingleBuffer(kCopy, kCopy, dst, dstStride, srcY, srcV, srcU, srcYStride, srcUVStride,
                     width, height);
  }
  static void I420(uint8_t* dst, int32_t dstStride, const uint8_t* srcY, const uint8_t* srcU,
                   const uint8_t* srcV, int32_t srcYStride, int32_t srcUVStride, uint32_t width,
                   int32_t height) {
    WalkSingleBuffer(kCopy, kCopy, dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride,
                     width, height);
  }
  template <PackedToPackedFn kBlend>
  static void YV12Blend(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                        const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                        int32_t srcUVStride, uint32_t width, int32_t height) {
    const PackedToPackedFn k = BlendHeightFits(height) ? kBlend : kCopy;
    WalkSingleBuffer(k, k, dst, dstStride, srcY, srcV, srcU, srcYStride, srcUVStride, width,
                     height);
  }
  template <PackedToPackedFn kBlend>
  static void I420Blend(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                        const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                        int32_t srcUVStride, uint32_t width, int32_t height) {
    const PackedToPackedFn k = BlendHeightFits(height) ? kBlend : kCopy;
    WalkSingleBuffer(k, k, dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width,
                     height);
  }
  // Luma and chroma bobbed from their even rows.
  template <PackedToPackedFn kBob>
  static void YV12BobTop(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                         const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                         int32_t srcUVStride, uint32_t width, int32_t height) {
    const PackedToPackedFn k = BobTopHeightFits(height) ? kBob : kCopy;
    WalkSingleBuffer(k, k, dst, dstStride, srcY, srcV, srcU, srcYStride, srcUVStride, width,
                     height);
  }
  // Luma bobbed from its odd rows (the walk starts one row down), chroma
  // from its even rows as in the top-field kernel.
  template <PackedToPackedFn kBob>
  static void YV12BobBottom(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                            const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                            int32_t srcUVStride, uint32_t width, int32_t height) {
    if (!BobBottomHeightFits(height))
      return YV12(dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height);
    WalkSingleBuffer(kBob, kBob, dst, dstStride, srcY + srcYStride, srcV, srcU, srcYStride,
                     srcUVStride, width, height);
  }
};

// ---- NV12 -------------------------------------------------------------------

// The interleaved chroma plane starts at row (height + 15) & ~15.
inline uint8_t* NV12ChromaPlane(uint8_t* dst, int32_t stride, int32_t height) {
  const int64_t row = (static_cast<int64_t>(height) + 15) & ~int64_t{15};
  return dst + static_cast<ptrdiff_t>(row * stride);
}

// lumaPlane on the luma plane; interleaveRow(dstRow, u, v, pairs) for each
// chroma row, with `blend` the rows but the first and last fetched as the
// 1-2-1 blend of the chroma rows around them. NV12 is laid out for a
// picture stored top-down only: a negative height writes nothing.
template <typename InterleaveRow>
inline void WalkNV12(PackedToPackedFn lumaPlane, bool blend, uint8_t* dst, int32_t dstStride,
                     const uint8_t* srcY, const uint8_t* srcU, const uint8_t* srcV,
                     int32_t srcYStride, int32_t srcUVStride, uint32_t width, int32_t height,
                     InterleaveRow interleaveRow) {
  if (height < 0) return;
  lumaPlane(dst, dstStride, srcY, srcYStride, width, height);
  const RowWalk<const uint8_t> u = Walk(srcU, srcUVStride, static_cast<uint32_t>(height) / 2, false);
  const RowWalk<const uint8_t> v = Walk(srcV, srcUVStride, u.n, false);
  const RowWalk<uint8_t> d = Walk(NV12ChromaPlane(dst, dstStride, height), dstStride, u.n, false);
  const uint32_t pairs = width / 2;
  if (pairs == 0) return;
  for (uint32_t r = 0; r < u.n; ++r) {
    if (blend && r > 0 && r + 1 < u.n)
      interleaveRow(d.Row(r), RowBlend{u.Row(r - 1), u.Row(r), u.Row(r + 1)},
                    RowBlend{v.Row(r - 1), v.Row(r), v.Row(r + 1)}, pairs);
    else
      interleaveRow(d.Row(r), RowPlain{u.Row(r)}, RowPlain{v.Row(r)}, pairs);
  }
}

template <typename ChromaU, typename ChromaV>
inline void InterleavePair(uint8_t* dst, const ChromaU& u, const ChromaV& v, uint32_t q) {
  dst[2 * static_cast<size_t>(q)] = u.At(q);
  dst[2 * static_cast<size_t>(q) + 1] = v.At(q);
}

}  // namespace
}  // namespace pixconv
