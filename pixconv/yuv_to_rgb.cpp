// Portable YUV-to-RGB kernels and the install of the whole family: every
// pixel by the table form, through the row loops the vector tiers share.
#include "pixconv/yuv_to_rgb.h"

#include "pixconv/pixel_conv_install.h"
#include "pixconv/yuv_to_rgb_rows.h"

using namespace pixconv;

// The row loops take these arguments by position, and the names must match those in the header's
// parameter macros. The three plane pointers share one type, so swapping two of them would still
// compile and only show as wrong colours.
#define PIXCONV_YUV420_ARGS dst, dstStride, srcY, srcU, srcV, srcYStride, srcUVStride, width, height
// Serves the NV12 kernels too, whose parameter macro is an alias of the packed 4:2:2 one.
#define PIXCONV_YUV422_ARGS dst, dstStride, src, srcStride, width, height

// The step is one pixel pair where the SSE2 kernels pass 8, so no pairs are left over after the
// blocks. Layout is pasted into both names: RGB565 yields ConvPlanar420ToRGB565_C writing through
// PackRGB565.
#define PIXCONV_PLANAR420_TO_RGB_C(Layout)                                                 \
  void ConvPlanar420To##Layout##_C(PIXCONV_YUV420_TO_RGB_PARAMS) {                         \
    const Pack##Layout pack{};                                                             \
    Planar420ToRgb<1>(PIXCONV_YUV420_ARGS, pack, PortableBlock420<1, Pack##Layout>{pack}); \
  }
PIXCONV_PLANAR420_TO_RGB_C(RGB32)
PIXCONV_PLANAR420_TO_RGB_C(RGB24)
PIXCONV_PLANAR420_TO_RGB_C(RGB565)
PIXCONV_PLANAR420_TO_RGB_C(RGB555)
PIXCONV_PLANAR420_TO_RGB_C(RGB32LumaAlpha)

void ConvPlanar420ToRGB32KeyedAlpha_C(PIXCONV_YUV420_TO_RGB_KEYED_PARAMS) {
  // Written out because this writer holds a run-time threshold, while the macro default-constructs
  // its writer.
  const PackRGB32KeyedAlpha pack(keyThreshold);
  // The loop and the block each receive the writer, and both must carry the same threshold.
  Planar420ToRgb<1>(PIXCONV_YUV420_ARGS, pack, PortableBlock420<1, PackRGB32KeyedAlpha>{pack});
}

// The byte order goes to both the row loop and the block; the two must agree on which bytes are
// luma and which chroma.
#define PIXCONV_PACKED422_TO_RGB_C_ONE(Src, Layout)                                  \
  void Conv##Src##To##Layout##_C(PIXCONV_YUV422_TO_RGB_PARAMS) {                     \
    const Pack##Layout pack{};                                                       \
    Packed422ToRgb<1, Order##Src>(PIXCONV_YUV422_ARGS, pack,                         \
                                  PortableBlock422<Order##Src, Pack##Layout>{pack}); \
  }
#define PIXCONV_PACKED422_TO_RGB_C(Src)       \
  PIXCONV_PACKED422_TO_RGB_C_ONE(Src, RGB32)  \
  PIXCONV_PACKED422_TO_RGB_C_ONE(Src, RGB24)  \
  PIXCONV_PACKED422_TO_RGB_C_ONE(Src, RGB565) \
  PIXCONV_PACKED422_TO_RGB_C_ONE(Src, RGB555)
PIXCONV_PACKED422_TO_RGB_C(YUY2)
PIXCONV_PACKED422_TO_RGB_C(YVYU)
PIXCONV_PACKED422_TO_RGB_C(UYVY)
PIXCONV_PACKED422_TO_RGB_C(VYUY)

void ConvNV12ToRGB24_C(PIXCONV_NV12_TO_RGB_PARAMS) {
  // The 2 is the chroma step: NV12 interleaves U and V, so samples of one kind lie two bytes
  // apart, against 1 for separate planes.
  NV12ToRgb24<1>(PIXCONV_YUV422_ARGS, PortableBlock420<2, PackRGB24>{});
}

void ConvNV12FieldsToRGB24_C(PIXCONV_NV12_TO_RGB_PARAMS) {
  // Same block as the kernel above; only the row loop differs.
  NV12FieldsToRgb24<1>(PIXCONV_YUV422_ARGS, PortableBlock420<2, PackRGB24>{});
}

// Only Plain slots: the Deint slots of these pairs belong to the blend
// families. YVYU and VYUY keep their portable kernels on every tier.
void PixconvInstallYuvToRgb(PixelConvPair* t, uint32_t flags) {
  // The tests are independent and run in rising order, so with both bits set the SSE2 kernels must
  // come second to win their 13 slots, leaving three to MMX. With neither bit set, nothing is
  // written here.
  if (flags & CPUF_MMX) {
    PixconvSetPlain(t, PCT_NV12_TO_RGB24, ConvNV12ToRGB24_MMX);
    PixconvSetPlain(t, PCT_NV12FIELDS_TO_RGB24, ConvNV12FieldsToRGB24_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB32, ConvPlanar420ToRGB32_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB24, ConvPlanar420ToRGB24_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB565, ConvPlanar420ToRGB565_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB555, ConvPlanar420ToRGB555_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB32LUMAALPHA, ConvPlanar420ToRGB32LumaAlpha_MMX);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB32KEYEDALPHA, ConvPlanar420ToRGB32KeyedAlpha_MMX);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB32, ConvYUY2ToRGB32_MMX);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB24, ConvYUY2ToRGB24_MMX);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB565, ConvYUY2ToRGB565_MMX);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB555, ConvYUY2ToRGB555_MMX);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB32, ConvUYVYToRGB32_MMX);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB24, ConvUYVYToRGB24_MMX);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB565, ConvUYVYToRGB565_MMX);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB555, ConvUYVYToRGB555_MMX);
  }
  // The SSE tier has none of these Plain kernels. NV12, NV12Fields and the
  // keyed alpha layout have no SSE2 kernel and keep the MMX one.
  if (flags & CPUF_SSE2) {
    // Output changes visibly with the tier here, as this kernel interpolates chroma: with 4 row
    // pairs, rows 1 to 3 are interpolated and rows 0 and 4 to 7 are not.
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB32, ConvPlanar420ToRGB32_SSE2);
    // A picture of one or two row pairs, such as height 4, never reaches this kernel's vector
    // block.
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB24, ConvPlanar420ToRGB24_SSE2);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB565, ConvPlanar420ToRGB565_SSE2);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB555, ConvPlanar420ToRGB555_SSE2);
    PixconvSetPlain(t, PCT_PLANAR420_TO_RGB32LUMAALPHA, ConvPlanar420ToRGB32LumaAlpha_SSE2);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB32, ConvYUY2ToRGB32_SSE2);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB24, ConvYUY2ToRGB24_SSE2);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB565, ConvYUY2ToRGB565_SSE2);
    PixconvSetPlain(t, PCT_YUY2_TO_RGB555, ConvYUY2ToRGB555_SSE2);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB32, ConvUYVYToRGB32_SSE2);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB24, ConvUYVYToRGB24_SSE2);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB565, ConvUYVYToRGB565_SSE2);
    PixconvSetPlain(t, PCT_UYVY_TO_RGB555, ConvUYVYToRGB555_SSE2);
  }
}
