// MMX YUV-to-RGB kernels: blocks of eight pixels by the vector computation,
// at most three pixel pairs a row by the table form.
#include "pixconv/mmx/yuv_to_rgb_mmx.h"

#include "pixconv/yuv_to_rgb.h"

using namespace pixconv;

// These lists forward a kernel's parameters by name, so every use must sit where exactly these
// names are in scope. The 4:2:2 list also serves the NV12 kernels below, which take a single src
// as well.
#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

namespace {

// pack goes in twice: as itself for the pixel pairs left after the last block, and inside the
// block, whose StoreMMX is built from it. Both must describe the same layout, and the same key
// where there is one, or a row's tail would differ from its blocks. The 4 has to match the block's
// kPairs: four chroma samples, eight luma bytes a row.
template <class Pack>
void Planar420ToRgbMMX(PIXCONV_YUV420_TO_RGB_PARAMS, const Pack& pack) {
  Planar420ToRgb<4>(PIXCONV_YUV420_ARGS, pack, Block420MMX<1, Pack>(pack));
  // MMX registers overlay the x87 stack, so floating-point code run later would fail without this.
  // Once after the whole picture is enough.
  _mm_empty();
}

// Order appears in no parameter, so callers must name it. Pack is default-constructed here, so a
// layout that needs a run-time value, such as the keyed alpha, cannot come this way.
template <class Order, class Pack>
void Packed422ToRgbMMX(PIXCONV_YUV422_TO_RGB_PARAMS) {
  const Pack pack{};
  Packed422ToRgb<4, Order>(PIXCONV_YUV422_ARGS, pack, Block422MMX<Order, Pack>(pack));
  _mm_empty();
}

}  // namespace

void ConvPlanar420ToRGB32_MMX(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB32{});
}
void ConvPlanar420ToRGB24_MMX(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB24{});
}
void ConvPlanar420ToRGB565_MMX(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB565{});
}
void ConvPlanar420ToRGB555_MMX(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB555{});
}
void ConvPlanar420ToRGB32LumaAlpha_MMX(PIXCONV_YUV420_TO_RGB_PARAMS) {
  Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB32LumaAlpha{});
}

// The key rule is decided once: above 255 nothing is keyed out.
void ConvPlanar420ToRGB32KeyedAlpha_MMX(PIXCONV_YUV420_TO_RGB_KEYED_PARAMS) {
  // StoreMMX<PackRGB32KeyedAlpha> holds its key in single bytes, so a larger threshold would be
  // cut to its low eight bits there.
  if (keyThreshold > 255) {
    Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB32Opaque{});
  } else {
    Planar420ToRgbMMX(PIXCONV_YUV420_ARGS, PackRGB32KeyedAlpha(keyThreshold));
  }
}

// Each argument is pasted twice, into the kernel's name and into a type: (YUY2, RGB24) defines
// ConvYUY2ToRGB24_MMX over OrderYUY2 and PackRGB24.
#define PIXCONV_PACKED422_TO_RGB_MMX_ONE(Src, Layout)                      \
  void Conv##Src##To##Layout##_MMX(PIXCONV_YUV422_TO_RGB_PARAMS) {         \
    Packed422ToRgbMMX<Order##Src, Pack##Layout>(PIXCONV_YUV422_ARGS);      \
  }
#define PIXCONV_PACKED422_TO_RGB_MMX(Src)      \
  PIXCONV_PACKED422_TO_RGB_MMX_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_MMX_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_MMX_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_MMX_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_MMX(YUY2)
PIXCONV_PACKED422_TO_RGB_MMX(UYVY)

void ConvNV12ToRGB24_MMX(PIXCONV_NV12_TO_RGB_PARAMS) {
  // Chroma step 2 makes the block load eight interleaved bytes at rp.u + 2 * j and split them into
  // four u from the low bytes and four v from the high ones.
  NV12ToRgb24<4>(PIXCONV_YUV422_ARGS, Block420MMX<2, PackRGB24>(PackRGB24{}));
  _mm_empty();
}

void ConvNV12FieldsToRGB24_MMX(PIXCONV_NV12_TO_RGB_PARAMS) {
  // The block is the same as above; only the row walk differs.
  NV12FieldsToRgb24<4>(PIXCONV_YUV422_ARGS, Block420MMX<2, PackRGB24>(PackRGB24{}));
  _mm_empty();
}
