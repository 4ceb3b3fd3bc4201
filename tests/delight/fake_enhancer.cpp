// A stand-in enhancer library whose answers a test chooses: a lighting
// curve that inverts luma, or the failures a real library may give. Built
// once whole, once without VXE_ResetEnhancer, and twice with a start-up that
// refuses until a test says otherwise (7: it cannot run on this machine; 1:
// it fails).
#include <cstring>

#include "siblings/enhancer/enhancer_library.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef FAKE_INIT_ANSWER
#define FAKE_INIT_ANSWER 0
#endif

namespace {
int32_t g_initAnswer = FAKE_INIT_ANSWER;
int32_t g_videoAnswer = 0;
int32_t g_calls[4] = {};  // init, uninit, reset, video
}  // namespace

FAKE_EXPORT void FakeEnhancerAnswers(int32_t init, int32_t video) {
  g_initAnswer = init;
  g_videoAnswer = video;
  std::memset(g_calls, 0, sizeof g_calls);
}
FAKE_EXPORT int32_t FakeEnhancerCalls(int32_t entry) { return g_calls[entry]; }

FAKE_EXPORT int32_t VXE_InitEnhancer(int32_t, uint32_t* handle, int32_t, int32_t, int32_t) {
  ++g_calls[0];
  if (g_initAnswer != 0) return g_initAnswer;
  *handle = 77;
  return 0;
}

FAKE_EXPORT int32_t VXE_UninitEnhancer(uint32_t* handle) {
  ++g_calls[1];
  *handle = 0;
  return 0;
}

#ifndef FAKE_WITHOUT_RESET
FAKE_EXPORT int32_t VXE_ResetEnhancer(uint32_t) {
  ++g_calls[2];
  return 0;
}
#endif

FAKE_EXPORT int32_t VXE_VideoEnhancer(uint32_t, int32_t, int32_t, EnhancerParams* p) {
  ++g_calls[3];
  // A failing call may leave its tables half written.
  for (int v = 0; v < 128; ++v) p->LumaLut[v] = static_cast<uint8_t>(255 - v);
  if (g_videoAnswer != 0) return g_videoAnswer;
  for (int v = 0; v < 256; ++v) {
    p->LumaLut[v] = static_cast<uint8_t>(255 - v);
    p->ChromaLut[v] = static_cast<uint8_t>(v);
    p->ChromaGain[v] = ENHANCER_GAIN_UNITY;
  }
  p->ChromaFactor = ENHANCER_CHROMA_FACTOR_UNITY;
  return 0;
}
