// The enhancer library (libTalEnhancer.so, beside the engine) and the
// engine's lighting-curve filter: the records they exchange, the library's
// result codes and its four entry points, which the engine resolves by name
// at run time. Both sides include this header and nothing else of each
// other. Each entry point is exported under the name of its type below
// without "Fn", uses the C calling convention and returns an int32; the
// instance handle is a 32-bit id, never a pointer.
//
// Per frame the engine fills the histogram of its luma (the means of groups
// of four pixels, one group in sixteen) and the control record; the library
// answers with a luma table, a chroma table, a chroma gain per luma value and
// a global chroma factor. The engine maps every pixel through them as
//   Y' = LumaLut[Y]
//   k  = ((ChromaGain[Y] >> 6) * ChromaFactor) >> 5       (256 = unity)
//   C' = ChromaLut[clamp(128 + (k * (C - 128) + 128) / 256, 0, 255)]
// with Y the top-left luma of each 2x2 block and the division truncating.
#pragma once

#include <cstdint>

extern "C" {

enum : int32_t {
  ENHANCER_BIN_COUNT = 256,
  // The first argument of VXE_InitEnhancer: the library enhances video.
  ENHANCER_MODE_VIDEO = 0,
  // The last argument of VXE_InitEnhancer: the layout of these records. A
  // library that does not speak it refuses to start.
  ENHANCER_INTERFACE_REVISION = 9,
  // A ChromaGain entry of 1.0 and a ChromaFactor of 1.0.
  ENHANCER_GAIN_UNITY = 16384,
  ENHANCER_CHROMA_FACTOR_UNITY = 32,
};

// Results of the entry points: 0 success, every other value failure.
enum : int32_t {
  ENHANCER_OK = 0,
  ENHANCER_BAD_ARGUMENT = 1,
  ENHANCER_NO_ROOM = 3,       // every instance of the library's table is taken
  ENHANCER_BAD_HANDLE = 4,
  ENHANCER_CANNOT_RUN = 7,    // the enhancer cannot run on this machine
};

// The curve settings, written by the engine.
struct EnhancerControl {
  int32_t Strength;  // 0 (no lift) .. 100; the engine's levels give 20 to 80
  int32_t Param1;    // the chroma factor in 1/32: 32 keeps the saturation the gains give
  int32_t Param2;    // reserved, 0
  int32_t Param3;    // nonzero: the curve is smoothed from frame to frame
};

// This frame's luma histogram, written by the engine.
struct EnhancerHistogram {
  uint32_t BinCount;     // ENHANCER_BIN_COUNT
  uint32_t* Bins;        // BinCount counts
  uint32_t SampleCount;  // the counts the engine's picture size gives
};

// One frame's exchange, passed to VXE_VideoEnhancer.
struct EnhancerParams {
  EnhancerControl* Control;      // engine
  EnhancerHistogram* Histogram;  // engine
  int32_t ChromaFactor;          // library
  int32_t* ChromaGain;           // library fills 256 entries, per luma value
  uint8_t* LumaLut;              // library fills 256 entries, per luma value
  uint8_t* ChromaLut;            // library fills 256 entries, per chroma value
};

// The entry points. A handle is the library's own id of an instance, 0 for
// none.
using VXE_InitEnhancerFn = int32_t (*)(int32_t mode, uint32_t* handle, int32_t width, int32_t height,
                                       int32_t revision);
using VXE_UninitEnhancerFn = int32_t (*)(uint32_t* handle);
using VXE_ResetEnhancerFn = int32_t (*)(uint32_t handle);
using VXE_VideoEnhancerFn = int32_t (*)(uint32_t handle, int32_t reserved1, int32_t reserved2,
                                        EnhancerParams* params);

}  // extern "C"
