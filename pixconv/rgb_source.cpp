// Portable conversions from the RGB layouts. One row walker per kind of
// destination (planar 4:2:0, packed 4:2:2, RGB); the source decode and the
// destination writer are template parameters.
#include "pixconv/rgb_source.h"

#include "pixconv/pixel_conv_install.h"
#include "pixconv/rgb_source_pixel.h"

using namespace pixconv;

namespace {

template <class Src>
void RgbToPlanar420(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                    int32_t dstUVStride, const uint8_t* src, int32_t srcStride, uint32_t width,
                    int32_t height) {
  RgbToPlanar420Rows<Src>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, height,
                          [](uint8_t*, uint8_t*, uint8_t*, uint8_t*, const uint8_t*, const uint8_t*,
                             uint32_t) { return 0u; });
}

// convertRow(dstRow, srcRow) for each row, the source oriented by the sign of
// the height, the destination top-down.
template <class ConvertRow>
void WalkRows(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
              int32_t height, ConvertRow convertRow) {
  const RowWalk<const uint8_t> s = Walk(src, srcStride, RowCount(height), height < 0);
  const RowWalk<uint8_t> d = Walk(dst, dstStride, s.n, false);
  for (uint32_t r = 0; r < s.n; ++r) convertRow(d.Row(r), s.Row(r));
}

template <class Src, class Order>
void RgbToPacked422(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
                    uint32_t width, int32_t height) {
  WalkRows(dst, dstStride, src, srcStride, height, [width](uint8_t* d, const uint8_t* s) {
    for (uint32_t k = 0; k < width / 2; ++k, s += 2 * Src::kBytes, d += 4) {
      const Rgb a = Src::Load(s);
      const Rgb b = Src::Load(s + Src::kBytes);
      const Rgb sum = Sum(a, b);
      d[Order::kY0] = RgbToY(a);
      d[Order::kY1] = RgbToY(b);
      d[Order::kU] = SumsToU(sum, 9);
      d[Order::kV] = SumsToV(sum, 9);
    }
  });
}

// Every pixel of the row, an odd last one included. Decoding to 8-bit
// channels and packing again gives exactly the bit moves of the 16-bit
// repackings (RGB555 <-> RGB565).
template <class Src, class Pack>
void RgbToRgb(uint8_t* dst, int32_t dstStride, const uint8_t* src, int32_t srcStride,
              uint32_t width, int32_t height) {
  const Pack pack{};
  WalkRows(dst, dstStride, src, srcStride, height, [&](uint8_t* d, const uint8_t* s) {
    for (uint32_t x = 0; x < width; ++x, s += Src::kBytes, d += Pack::kBytes) {
      pack(d, ToBgr(Src::Load(s)), 0);
    }
  });
}

}  // namespace

// The five kernels of one RGB source that produce YUV.
#define PIXCONV_RGB_TO_YUV_KERNELS(S)                                                        \
  void Conv##S##ToPlanar420_C(PIXCONV_RGB_TO_PLANAR420_PARAMS) {                             \
    RgbToPlanar420<Src##S>(dstY, dstU, dstV, dstYStride, dstUVStride, src, srcStride, width, \
                           height);                                                          \
  }                                                                                          \
  void Conv##S##ToYUY2_C(PIXCONV_RGB_TO_PACKED_PARAMS) {                                     \
    RgbToPacked422<Src##S, OrderYUY2>(dst, dstStride, src, srcStride, width, height);        \
  }                                                                                          \
  void Conv##S##ToYVYU_C(PIXCONV_RGB_TO_PACKED_PARAMS) {                                     \
    RgbToPacked422<Src##S, OrderYVYU>(dst, dstStride, src, srcStride, width, height);        \
  }                                                                                          \
  void Conv##S##ToUYVY_C(PIXCONV_RGB_TO_PACKED_PARAMS) {                                     \
    RgbToPacked422<Src##S, OrderUYVY>(dst, dstStride, src, srcStride, width, height);        \
  }                                                                                          \
  void Conv##S##ToVYUY_C(PIXCONV_RGB_TO_PACKED_PARAMS) {                                     \
    RgbToPacked422<Src##S, OrderVYUY>(dst, dstStride, src, srcStride, width, height);        \
  }

#define PIXCONV_RGB_TO_RGB_KERNEL(S, D)                                       \
  void Conv##S##To##D##_C(PIXCONV_RGB_TO_PACKED_PARAMS) {                     \
    RgbToRgb<Src##S, Pack##D>(dst, dstStride, src, srcStride, width, height); \
  }

PIXCONV_RGB_TO_YUV_KERNELS(RGB32)
PIXCONV_RGB_TO_YUV_KERNELS(RGB24)
PIXCONV_RGB_TO_YUV_KERNELS(RGB565)
PIXCONV_RGB_TO_YUV_KERNELS(RGB555)

PIXCONV_RGB_TO_RGB_KERNEL(RGB32, RGB24)
PIXCONV_RGB_TO_RGB_KERNEL(RGB32, RGB565)
PIXCONV_RGB_TO_RGB_KERNEL(RGB32, RGB555)
PIXCONV_RGB_TO_RGB_KERNEL(RGB24, RGB32)
PIXCONV_RGB_TO_RGB_KERNEL(RGB24, RGB565)
PIXCONV_RGB_TO_RGB_KERNEL(RGB24, RGB555)
PIXCONV_RGB_TO_RGB_KERNEL(RGB565, RGB32)
PIXCONV_RGB_TO_RGB_KERNEL(RGB565, RGB24)
PIXCONV_RGB_TO_RGB_KERNEL(RGB565, RGB555)
PIXCONV_RGB_TO_RGB_KERNEL(RGB555, RGB32)
PIXCONV_RGB_TO_RGB_KERNEL(RGB555, RGB24)
PIXCONV_RGB_TO_RGB_KERNEL(RGB555, RGB565)

// The four RGB rows of the format grid but the same-format diagonal, whose
// copies belong to the copy kernels. Only the two planar conversions from
// RGB32 and RGB24 have tiers of their own; no tier has a deinterlacing twin.
void PixconvInstallRgbSources(PixelConvPair* table, uint32_t flags) {
  if (flags & CPUF_MMX) {
    PixconvSetPlain(table, PCT_RGB32_TO_PLANAR420, ConvRGB32ToPlanar420_MMX);
    PixconvSetPlain(table, PCT_RGB24_TO_PLANAR420, ConvRGB24ToPlanar420_MMX);
  }
  if (flags & CPUF_SSE2) {
    PixconvSetPlain(table, PCT_RGB32_TO_PLANAR420, ConvRGB32ToPlanar420_SSE2);
    PixconvSetPlain(table, PCT_RGB24_TO_PLANAR420, ConvRGB24ToPlanar420_SSE2);
  }
}
