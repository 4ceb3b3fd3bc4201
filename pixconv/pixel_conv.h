// The pixel-format conversion library: the process-wide table of whole-picture
// conversion and copy kernels, the processor probe that picks their tier, and
// the YUV-to-RGB lookup tables.
//
// A caller runs InitPixelConv() once (any number of calls is fine, from any
// thread), then reaches a kernel through its table entry, for example
//
//   PixelConvTable[PCT_COPY_PLANE].PlainAs<PackedToPackedFn>()(
//       dst, dstStride, src, srcStride, widthBytes, height);
//
// which is the same as reinterpret_cast<PackedToPackedFn>(
// PixelConvTable[PCT_COPY_PLANE].Plain)(...). Each entry's shape is listed
// with the enumeration below.
//
// Kernel conventions: widths are unsigned pixel counts (bytes for
// PCT_COPY_PLANE), strides signed byte distances, heights signed row counts;
// a negative height converts |height| rows and mirrors the picture (the source
// is read bottom-up for PackedToPacked and PackedToPlanar shapes, the
// destination is stored bottom-up for the PlanarToPacked, keyed and NV12
// shapes). Every pointer addresses row 0 of its buffer. 4:2:2 and 4:2:0
// kernels work in whole pixel pairs (and 4:2:0 kernels in whole row pairs); an
// odd last column or row is left alone.
#pragma once

#include <cstdint>

// ---- Kernel shapes --------------------------------------------------------

using ByteCopyFn = void (*)(uint8_t* dst, const uint8_t* src, uint32_t byteCount);
using PackedToPackedFn = void (*)(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                                  int32_t srcStride, uint32_t width, int32_t height);
using PackedToPlanarFn = void (*)(uint8_t* dstY, uint8_t* dstU, uint8_t* dstV, int32_t dstYStride,
                                  int32_t dstUVStride, const uint8_t* src, int32_t srcStride,
                                  uint32_t width, int32_t height);
using PlanarToPackedFn = void (*)(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                  const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                  int32_t srcUVStride, uint32_t width, int32_t height);
using PlanarToPackedKeyedFn = void (*)(uint8_t* dst, int32_t dstStride, const uint8_t* srcY,
                                       const uint8_t* srcU, const uint8_t* srcV, int32_t srcYStride,
                                       int32_t srcUVStride, uint32_t width, int32_t height,
                                       uint32_t keyThreshold);
using NV12ToRGB24Fn = void (*)(uint8_t* dst, int32_t dstStride, const uint8_t* src,
                               int32_t srcStride, uint32_t width, int32_t height);

// A table slot holds a kernel of its pair's shape behind this generic pointer
// type; PlainAs/DeintAs turn it back into the shape.
using PixelConvFn = void (*)();

template <typename Fn>
inline PixelConvFn ToPixelConvFn(Fn fn) {
  return reinterpret_cast<PixelConvFn>(fn);
}

// One conversion: Plain, and Deint, the same conversion with vertical
// deinterlacing (a 1-2-1 blend of neighbouring lines, or a bob for the four
// bob pairs); Deint is null where the pair has none.
struct PixelConvPair {
  PixelConvFn Plain;
  PixelConvFn Deint;

  template <typename Fn>
  Fn PlainAs() const {
    return reinterpret_cast<Fn>(Plain);
  }
  template <typename Fn>
  Fn DeintAs() const {
    return reinterpret_cast<Fn>(Deint);
  }
};

// ---- Table entries --------------------------------------------------------
//
// Shapes: 0 ByteCopyFn; 1 PackedToPackedFn with the width in bytes; 2, 3
// NV12ToRGB24Fn; 4 to 17, 19, 20 PlanarToPackedFn; 18 PlanarToPackedKeyedFn;
// grid column PLANAR420 (21, 30, ..., 84) PackedToPlanarFn; every other grid
// entry PackedToPackedFn with the width in pixels.
enum PixelConvIndex : uint32_t {
  PCT_COPY_BYTES = 0,
  PCT_COPY_PLANE = 1,
  PCT_NV12_TO_RGB24 = 2,
  PCT_NV12FIELDS_TO_RGB24 = 3,
  PCT_PLANAR420_TO_YV12BUFFER = 4,
  PCT_PLANAR420_TO_I420BUFFER = 5,
  PCT_PLANAR420_TO_YUY2 = 6,
  PCT_PLANAR420_TO_YVYU = 7,
  PCT_PLANAR420_TO_UYVY = 8,
  PCT_PLANAR420_TO_VYUY = 9,
  PCT_PLANAR420_TO_RGB32 = 10,
  PCT_PLANAR420_TO_RGB24 = 11,
  PCT_PLANAR420_TO_RGB565 = 12,
  PCT_PLANAR420_TO_RGB555 = 13,
  PCT_PLANAR420_TO_RGB32LUMAALPHA = 14,
  PCT_PLANAR420_TO_NV12 = 15,
  PCT_PLANAR420_TO_YV12BUFFER_BOB_BOTTOM = 16,
  PCT_PLANAR420_TO_YUY2_BOB_BOTTOM = 17,
  PCT_PLANAR420_TO_RGB32KEYEDALPHA = 18,
  PCT_PLANAR420_TO_YV12BUFFER_BOB_TOP = 19,
  PCT_PLANAR420_TO_YUY2_BOB_TOP = 20,
  // The format grid: 21 + 9 x source + destination.
  // Source YUY2.
  PCT_YUY2_TO_PLANAR420 = 21,
  PCT_YUY2_TO_YUY2 = 22,
  PCT_YUY2_TO_YVYU = 23,
  PCT_YUY2_TO_UYVY = 24,
  PCT_YUY2_TO_VYUY = 25,
  PCT_YUY2_TO_RGB32 = 26,
  PCT_YUY2_TO_RGB24 = 27,
  PCT_YUY2_TO_RGB565 = 28,
  PCT_YUY2_TO_RGB555 = 29,
  // Source YVYU.
  PCT_YVYU_TO_PLANAR420 = 30,
  PCT_YVYU_TO_YUY2 = 31,
  PCT_YVYU_TO_YVYU = 32,
  PCT_YVYU_TO_UYVY = 33,
  PCT_YVYU_TO_VYUY = 34,
  PCT_YVYU_TO_RGB32 = 35,
  PCT_YVYU_TO_RGB24 = 36,
  PCT_YVYU_TO_RGB565 = 37,
  PCT_YVYU_TO_RGB555 = 38,
  // Source UYVY.
  PCT_UYVY_TO_PLANAR420 = 39,
  PCT_UYVY_TO_YUY2 = 40,
  PCT_UYVY_TO_YVYU = 41,
  PCT_UYVY_TO_UYVY = 42,
  PCT_UYVY_TO_VYUY = 43,
  PCT_UYVY_TO_RGB32 = 44,
  PCT_UYVY_TO_RGB24 = 45,
  PCT_UYVY_TO_RGB565 = 46,
  PCT_UYVY_TO_RGB555 = 47,
  // Source VYUY.
  PCT_VYUY_TO_PLANAR420 = 48,
  PCT_VYUY_TO_YUY2 = 49,
  PCT_VYUY_TO_YVYU = 50,
  PCT_VYUY_TO_UYVY = 51,
  PCT_VYUY_TO_VYUY = 52,
  PCT_VYUY_TO_RGB32 = 53,
  PCT_VYUY_TO_RGB24 = 54,
  PCT_VYUY_TO_RGB565 = 55,
  PCT_VYUY_TO_RGB555 = 56,
  // Source RGB32.
  PCT_RGB32_TO_PLANAR420 = 57,
  PCT_RGB32_TO_YUY2 = 58,
  PCT_RGB32_TO_YVYU = 59,
  PCT_RGB32_TO_UYVY = 60,
  PCT_RGB32_TO_VYUY = 61,
  PCT_RGB32_TO_RGB32 = 62,
  PCT_RGB32_TO_RGB24 = 63,
  PCT_RGB32_TO_RGB565 = 64,
  PCT_RGB32_TO_RGB555 = 65,
  // Source RGB24.
  PCT_RGB24_TO_PLANAR420 = 66,
  PCT_RGB24_TO_YUY2 = 67,
  PCT_RGB24_TO_YVYU = 68,
  PCT_RGB24_TO_UYVY = 69,
  PCT_RGB24_TO_VYUY = 70,
  PCT_RGB24_TO_RGB32 = 71,
  PCT_RGB24_TO_RGB24 = 72,
  PCT_RGB24_TO_RGB565 = 73,
  PCT_RGB24_TO_RGB555 = 74,
  // Source RGB565.
  PCT_RGB565_TO_PLANAR420 = 75,
  PCT_RGB565_TO_YUY2 = 76,
  PCT_RGB565_TO_YVYU = 77,
  PCT_RGB565_TO_UYVY = 78,
  PCT_RGB565_TO_VYUY = 79,
  PCT_RGB565_TO_RGB32 = 80,
  PCT_RGB565_TO_RGB24 = 81,
  PCT_RGB565_TO_RGB565 = 82,
  PCT_RGB565_TO_RGB555 = 83,
  // Source RGB555.
  PCT_RGB555_TO_PLANAR420 = 84,
  PCT_RGB555_TO_YUY2 = 85,
  PCT_RGB555_TO_YVYU = 86,
  PCT_RGB555_TO_UYVY = 87,
  PCT_RGB555_TO_VYUY = 88,
  PCT_RGB555_TO_RGB32 = 89,
  PCT_RGB555_TO_RGB24 = 90,
  PCT_RGB555_TO_RGB565 = 91,
  PCT_RGB555_TO_RGB555 = 92,
};

constexpr uint32_t kPixelConvEntryCount = 93;

// The process-wide kernel table. From load every slot holds its portable
// kernel (or null where a pair has no Deint kernel); once InitPixelConv() has
// run it holds the best kernel for this processor, for the rest of the
// process.
extern PixelConvPair PixelConvTable[kPixelConvEntryCount];

// ---- Processor probe ------------------------------------------------------

// The processor's cpuid leaf 1 EDX bits that the library keeps.
constexpr uint32_t CPUF_TSC = 0x10;
constexpr uint32_t CPUF_CMOV = 0x8000;
constexpr uint32_t CPUF_MMX = 0x800000;
constexpr uint32_t CPUF_FXSR = 0x1000000;
constexpr uint32_t CPUF_SSE = 0x2000000;
constexpr uint32_t CPUF_SSE2 = 0x4000000;
constexpr uint32_t CPUF_HTT = 0x10000000;
constexpr uint32_t CPUF_KEPT_MASK =
    CPUF_TSC | CPUF_CMOV | CPUF_MMX | CPUF_FXSR | CPUF_SSE | CPUF_SSE2 | CPUF_HTT;

// The probed feature word; 0 until InitPixelConv() has run on a processor that
// reports any kept bit. Non-zero means the table is complete. Read it with
// platform::AtomicLoad.
extern uint32_t CpuFeatureFlags;

// cpuid leaf 1 EDX under CPUF_KEPT_MASK; 0 when the processor has no cpuid.
uint32_t DetectCpuFeatures();

// Makes the table and the lookup tables ready for this processor. Safe to call
// any number of times from any threads at once; the first call does the work
// and every call returns only once it is done.
void InitPixelConv();

// ---- YUV to RGB lookup tables ---------------------------------------------

// ITU-R BT.601 limited-range coefficients in units of 1/8192, indexed by the
// sample value: TabY[i] = 9535 (i - 16), TabUB[i] = 16531 (i - 128),
// TabUG[i] = 3203 (i - 128), TabVG[i] = 6660 (i - 128), TabVR[i] = 13074 (i - 128).
// Filled by InitPixelConv() before any kernel is installed; read-only after.
struct YuvToRgbLookup {
  int32_t TabY[256];
  int32_t TabUB[256];
  int32_t TabUG[256];
  int32_t TabVG[256];
  int32_t TabVR[256];
};
extern YuvToRgbLookup YuvToRgbTables;
